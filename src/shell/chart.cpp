// The chart step and the three charts, and the press tracker behind the
// Shift / right-button query.
#include "chart.h"

#include "exports.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <string_view>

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

Charts::Charts(ChartWidget& chart, KeyPressTracker& keys, const ProgramState& state,
               ChartHost& host)
    : chart_(chart), keys_(keys), state_(state), host_(host) {
    chart_.SetReadout(this);
}

Charts::~Charts() {
    chart_.SetReadout(nullptr);
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\xA0';
}

bool IsLetter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0xC0;
}

// Two digits at text[at] forming a number below limit.
bool TwoDigitsBelow(std::string_view text, std::size_t at, int limit) {
    return at + 1 < text.size() && IsDigit(text[at]) && IsDigit(text[at + 1]) &&
           (text[at] - '0') * 10 + (text[at + 1] - '0') < limit;
}

// Where the label's text lies in the reception time.
struct Span {
    std::size_t At = std::string_view::npos;
    std::size_t Length = 0;
};

// hh:mm:ss at characters 12 to 19, where the timestamps of the frame sources
// put it after a 10-character date and a blank.
bool TimeAtTwelve(std::string_view text) {
    return text.size() >= 19 && IsDigit(text[11]) && IsDigit(text[12]) && text[13] == ':' &&
           IsDigit(text[14]) && IsDigit(text[15]) && text[16] == ':' && IsDigit(text[17]) &&
           IsDigit(text[18]);
}

// The first time of day as the regional forms write it: an hour of one or
// two digits, minutes and seconds of two, joined by ":" or, after a blank
// (as in "21.4.2021 13.35.10"), by "."; not part of a longer number.
Span FindTimeOfDay(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsDigit(text[i]) || (i > 0 && IsDigit(text[i - 1]))) continue;
        const bool twoDigitHour = i + 1 < text.size() && IsDigit(text[i + 1]);
        const int hour = twoDigitHour ? (text[i] - '0') * 10 + (text[i + 1] - '0') : text[i] - '0';
        const std::size_t sep = i + (twoDigitHour ? 2 : 1);
        if (hour > 23 || sep + 5 >= text.size()) continue;
        const char s = text[sep];
        if (s != ':' && (s != '.' || i == 0 || !IsBlank(text[i - 1]))) continue;
        if (!TwoDigitsBelow(text, sep + 1, 60) || text[sep + 3] != s ||
            !TwoDigitsBelow(text, sep + 4, 61))
            continue;
        const std::size_t end = sep + 6;
        if (end < text.size() && IsDigit(text[end])) continue;
        return {i, end - i};
    }
    return {};
}

// Length of an AM/PM marker after a time of day that ends at end: an optional
// blank, then "AM", "PM", "a.m." or "p.m." in either case, not followed by a
// letter; 0 without one.
std::size_t MarkerLength(std::string_view text, std::size_t end) {
    std::size_t at = end;
    if (at < text.size() && IsBlank(text[at])) ++at;
    for (const std::string_view marker : {"a.m.", "p.m.", "am", "pm"}) {
        if (at + marker.size() > text.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < marker.size() && same; ++k) {
            const char c = text[at + k];
            const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
            same = lower == marker[k];
        }
        const std::size_t after = at + marker.size();
        if (same && (after == text.size() || !IsLetter(text[after]))) return after - end;
    }
    return 0;
}

} // namespace

QString Charts::RowLabelOf(const std::string& rxTime) {
    const std::string_view text = rxTime;
    Span time;
    if (TimeAtTwelve(text))
        time = {11, 8};
    else
        time = FindTimeOfDay(text);
    if (time.At == std::string_view::npos) {
        // No time of day in the text: characters 12 to 19, whatever they are.
        if (text.size() < 12) return QString();
        time = {11, std::min<std::size_t>(8, text.size() - 11)};
    } else {
        time.Length += MarkerLength(text, time.At + time.Length);
    }
    return QString::fromLatin1(text.data() + time.At, static_cast<qsizetype>(time.Length));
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

QString Charts::ValueText(int series, double value) const {
    const auto k = static_cast<std::size_t>(series - 1);
    if (k >= channels_.size() || channels_[k] < 0 || channels_[k] >= ChannelCount)
        return QString::number(value, 'g', 15);
    const Channel& channel = ChannelTable[static_cast<std::size_t>(channels_[k])];
    const QString text = orv::ValueText(value, channel.Kind);
    return *channel.Unit ? text + QLatin1Char(' ') + QString::fromLatin1(channel.Unit) : text;
}

void Charts::RowChosen(int row) {
    host_.BrowseToRecord(row);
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
    // Without records the single chart changes nothing at all.
    if (state_.RecordCount <= 0) return;
    channels_ = {channel};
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
    // No series colour: series 1 keeps the one the last group chart gave it.
    HandOverGrid(rows, &channel, 1);
    SetRowLabels(rows);
    // Every chart ends on record 1, wherever the record browser stands.
    host_.ShowRecord(1);
}

void Charts::DrawGroup(const int* channels, int count) {
    // No check of the record count: without records a group chart still sets
    // its series, colours and legend texts, and shows record 1. Chart type
    // and pen width stay as the last single chart set them.
    channels_.assign(channels, channels + count);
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

void Charts::BarsToggled() {
    DrawChart(state_.SelectedChannel);
}

} // namespace orv
