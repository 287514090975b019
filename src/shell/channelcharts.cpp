// The chart step and the single, pair and triple charts of the channels.
#include "channelcharts.h"

#include "exports.h"
#include "rowlabel.h"

#include <algorithm>

namespace orv {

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

ChannelCharts::ChannelCharts(ChartWidget& chart, KeyPressTracker& keys, const ProgramState& state,
                             ChartHost& host)
    : chart_(chart), keys_(keys), state_(state), host_(host) {
    chart_.SetReadout(this);
}

ChannelCharts::~ChannelCharts() {
    chart_.SetReadout(nullptr);
}

ChannelCharts::Group ChannelCharts::GroupOf(int index) {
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

QString ChannelCharts::ValueText(int series, double value) const {
    const auto k = static_cast<std::size_t>(series - 1);
    if (k >= channels_.size() || channels_[k] < 0 || channels_[k] >= ChannelCount)
        return QString::number(value, 'g', 15);
    const Channel& channel = ChannelTable[channels_[k]];
    const QString text = orv::ValueText(value, channel.Kind);
    return *channel.Unit ? text + QLatin1Char(' ') + QString::fromLatin1(channel.Unit) : text;
}

void ChannelCharts::RowChosen(int row) {
    host_.BrowseToRecord(row);
}

int ChannelCharts::ShownRow() const {
    return host_.ShownRecord();
}

void ChannelCharts::SetCategoryAxis(int rows) {
    const int c = CategorySpacingFor(rows);
    if (c == 0)
        chart_.SetCategorySpacingAuto();
    else
        chart_.SetCategorySpacing(c, c);
}

void ChannelCharts::HandOverGrid(int rows, const int* channels, int count) {
    const std::uint64_t rolls = state_.Records.Rolls();
    chart_.RowsLeft(static_cast<int>(std::min<std::uint64_t>(rolls - rollsDrawn_, RecordCapacity)));
    rollsDrawn_ = rolls;
    ChartGrid grid(rows, count);
    for (int k = 0; k < count; ++k) {
        const int channel = channels[k];
        // Indexes outside the channels (the blank slots) leave their cells empty.
        if (channel < 0 || channel >= ChannelCount) continue;
        for (int i = 0; i < rows; ++i) grid.At(i, k) = state_.Records[i + 1].Values[channel];
    }
    chart_.SetData(std::move(grid));
}

void ChannelCharts::SetRowLabels(int rows) {
    for (int i = 1; i <= rows; ++i) chart_.SetRowLabel(i, RowLabelOf(state_.Records[i].RxTime));
}

void ChannelCharts::DrawChart(int channel) {
    // Without records the single chart changes nothing at all.
    if (state_.RecordCount() == 0) return;
    channels_ = {channel};
    const int rows = state_.RecordCount();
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

void ChannelCharts::DrawGroup(const int* channels, int count) {
    // No check of the record count: without records a group chart still sets
    // its series, colours and legend texts, and shows record 1. Chart type
    // and pen width stay as the last single chart set them.
    channels_.assign(channels, channels + count);
    const int rows = state_.RecordCount();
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

void ChannelCharts::DrawChartPair(int first, int second) {
    const int channels[2] = {first, second};
    DrawGroup(channels, 2);
}

void ChannelCharts::DrawChartTriple(int first, int second, int third) {
    const int channels[3] = {first, second, third};
    DrawGroup(channels, 3);
}

void ChannelCharts::ChartStep(int index) {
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

void ChannelCharts::BarsToggled() {
    DrawChart(state_.SelectedChannel);
}

} // namespace orv
