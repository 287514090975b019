// The chart step and the three charts, and the press tracker behind the
// Shift / right-button query.
#include "chart.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace orv {

// ---------------------------------------------------------------- key presses

KeyPressTracker::KeyPressTracker(QObject* parent) : QObject(parent) {}

void KeyPressTracker::SetShift(bool down) {
    if (down && !shiftDown_) shiftPressed_ = true;
    shiftDown_ = down;
}

void KeyPressTracker::SetRight(bool down) {
    if (down && !rightDown_) rightPressed_ = true;
    rightDown_ = down;
}

bool KeyPressTracker::ShiftNewlyPressed() {
    const bool result = shiftDown_ && shiftPressed_;
    shiftPressed_ = false;
    return result;
}

bool KeyPressTracker::RightButtonNewlyPressed() {
    // A noted right-click counts as down now: the click handler may run after
    // the button has come up again.
    const bool result = (rightDown_ && rightPressed_) || rightClickNoted_;
    rightPressed_ = false;
    rightClickNoted_ = false;
    return result;
}

void KeyPressTracker::NoteRightClick() {
    // The press itself may have been seen by the filter already: then the
    // query clears both marks and reports it once.
    rightClickNoted_ = true;
}

bool KeyPressTracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Shift) {
            if (!key->isAutoRepeat()) SetShift(event->type() == QEvent::KeyPress);
        } else {
            SetShift(key->modifiers().testFlag(Qt::ShiftModifier));
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Shift pressed while another program had the focus shows up here first.
        SetShift(mouse->modifiers().testFlag(Qt::ShiftModifier));
        if (mouse->button() == Qt::RightButton)
            SetRight(event->type() != QEvent::MouseButtonRelease);
        else
            SetRight(mouse->buttons().testFlag(Qt::RightButton));
        break;
    }
    case QEvent::ApplicationDeactivate:
        // Releases outside the program are not seen; assume both came up.
        shiftDown_ = false;
        rightDown_ = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the charts

namespace {

struct GroupRow {
    int Clicked[3];
    int ClickedCount;
    int Count;
    int Channels[3];
};

// clang-format off
constexpr GroupRow GroupTable[] = {
    {{0, 1, 2},  3, 3, {0, 1, 2}},
    {{4, 5, 6},  3, 3, {4, 5, 6}},
    {{8, 9, 10}, 3, 3, {8, 9, 10}},
    {{29, 45},   2, 2, {29, 45}},
    {{34, 35},   2, 2, {34, 35}},
    {{36, 37},   2, 2, {36, 37}},
    {{38, 39},   2, 2, {38, 39}},
};
// clang-format on

} // namespace

Charts::Charts(MSChart1& chart, KeyPressTracker& keys, const ProgramState& state, ChartHost& host)
    : chart_(chart), keys_(keys), state_(state), host_(host) {}

int Charts::CategorySpacingFor(int rows) {
    if (rows <= 100) return 0;
    // rows / 50 rounded to the nearest whole number, halves to the even one.
    const int whole = rows / 50;
    const int rest2 = (rows % 50) * 2;
    if (rest2 > 50 || (rest2 == 50 && whole % 2 == 1)) return whole + 1;
    return whole;
}

QString Charts::RowLabelOf(const std::string& rxTime) {
    if (rxTime.size() < 12) return QString();
    const auto length = std::min<std::size_t>(8, rxTime.size() - 11);
    return QString::fromLatin1(rxTime.data() + 11, static_cast<qsizetype>(length));
}

Charts::Group Charts::GroupOf(int index) {
    for (const GroupRow& row : GroupTable)
        for (int i = 0; i < row.ClickedCount; ++i)
            if (row.Clicked[i] == index) {
                Group g;
                g.Count = row.Count;
                std::copy(row.Channels, row.Channels + row.Count, g.Channels);
                return g;
            }
    return {};
}

int Charts::Rows() const {
    // The store bounds the row count.
    return std::clamp(state_.RecordCount, 0, RecordCapacity);
}

void Charts::SetCategoryAxis(int rows) {
    const int c = CategorySpacingFor(rows);
    if (c == 0)
        chart_.SetCategorySpacingAuto();
    else
        chart_.SetCategorySpacing(c, c);
}

void Charts::HandOverGrid(int rows, const int* channels, int count) {
    ChartGrid grid(rows, count);
    for (int k = 0; k < count; ++k) {
        const int channel = channels[k];
        // Indexes outside the channels (the blank slots) leave their cells empty.
        if (channel < 0 || channel >= ChannelCount) continue;
        for (int i = 0; i < rows; ++i)
            grid.At(i, k) = state_.Records[static_cast<std::size_t>(i) + 1].Values[channel];
    }
    chart_.SetData(std::move(grid));
}

void Charts::SetRowLabels(int rows) {
    for (int i = 1; i <= rows; ++i)
        chart_.SetRowLabel(i, RowLabelOf(state_.Records[static_cast<std::size_t>(i)].RxTime));
}

void Charts::DrawChart(int channel) {
    if (state_.RecordCount <= 0) return;
    const int rows = Rows();
    chart_.SetRowCount(rows);
    chart_.SetSeriesCount(1);
    chart_.SetLegendPlacement(LegendPlace::Bottom);
    chart_.SetLegendText(1, host_.OptionCaption(channel));
    SetCategoryAxis(rows);
    if (host_.BarsChecked()) {
        chart_.SetChartType(ChartType::Bar2d);
        chart_.SetPenWidth(1, 1);
    } else {
        chart_.SetChartType(ChartType::Line2d);
        chart_.SetPenWidth(1, 30);
    }
    HandOverGrid(rows, &channel, 1);
    SetRowLabels(rows);
    host_.ShowRecord(1);
}

void Charts::DrawGroup(const int* channels, int count) {
    const int rows = Rows();
    chart_.SetRowCount(rows);
    chart_.SetSeriesCount(count);
    chart_.SetLegendPlacement(LegendPlace::Bottom);
    SetCategoryAxis(rows);
    for (int k = 0; k < count; ++k) chart_.SetSeriesColor(k + 1, QColor(GroupColors[k]));
    for (int k = 0; k < count; ++k) chart_.SetLegendText(k + 1, host_.OptionCaption(channels[k]));
    HandOverGrid(rows, channels, count);
    SetRowLabels(rows);
    host_.ShowRecord(1);
}

void Charts::DrawChartPair(int first, int second) {
    const int channels[2] = {first, second};
    DrawGroup(channels, 2);
}

void Charts::DrawChartTriple(int first, int second, int third) {
    const int channels[3] = {first, second, third};
    DrawGroup(channels, 3);
}

void Charts::ChartStep(int index) {
    // Both queries every time, Shift first: each clears its press mark.
    const bool shift = keys_.ShiftNewlyPressed();
    const bool right = keys_.RightButtonNewlyPressed();
    if (!shift && !right) {
        DrawChart(index);
        return;
    }
    const Group g = GroupOf(index);
    if (g.Count == 3)
        DrawChartTriple(g.Channels[0], g.Channels[1], g.Channels[2]);
    else if (g.Count == 2)
        DrawChartPair(g.Channels[0], g.Channels[1]);
    // No group: nothing is drawn and the panel stays as it is.
}

void Charts::Check1_Click() {
    DrawChart(state_.SelectedChannel);
}

} // namespace orv
