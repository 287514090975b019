#pragma once
// The charts of the main window: the chart step that draws the single chart
// of a channel or the group chart of its group into the chart widget.

#include "chartwidget.h"
#include "keypresstracker.h"
#include "programstate.h"

#include <QString>

#include <vector>

namespace orv {

// What a chart needs from the window.
class ChartHost {
  public:
    virtual ~ChartHost() = default;
    // Whether the check box "B" (bars) is ticked.
    virtual bool BarsChecked() const = 0;
    // The caption of the option button of a panel index: a channel's caption,
    // empty for a blank slot.
    virtual QString OptionCaption(int index) const = 0;
    virtual void ShowRecord(int n) = 0;
    // Moves the record browser to record n and shows it, as the user moving
    // the scroll bar there would.
    virtual void BrowseToRecord(int n) = 0;
    // The record the value panel shows; 0 for none.
    virtual int ShownRecord() const = 0;
};

// Draws the chart of a channel, or of its group of two or three channels,
// into the chart widget from the records of the store.
class ChannelCharts : private ChartReadout {
  public:
    ChannelCharts(ChartWidget& chart, KeyPressTracker& keys, const ProgramState& state,
                  ChartHost& host);
    ~ChannelCharts() override;
    ChannelCharts(const ChannelCharts&) = delete;
    ChannelCharts& operator=(const ChannelCharts&) = delete;

    // Last step of a channel selection: queries Shift, then the right button,
    // and draws the single chart or the group chart.
    void ChartStep(int index);
    void DrawChart(int channel);
    void DrawChartPair(int first, int second);
    void DrawChartTriple(int first, int second, int third);
    // The check box "B" toggled: the single chart of the selected channel,
    // with no key query.
    void BarsToggled();

    // The group chart of a clicked index: 0, 2 or 3 channels, lowest first.
    struct Group {
        int Count = 0;
        int Channels[3] = {0, 0, 0};
    };
    static Group GroupOf(int index);

  private:
    // The readout writes values as the value panel does, with the unit.
    QString ValueText(int series, double value) const override;
    // Clicking a row or stepping to it moves the record browser there.
    void RowChosen(int row) override;
    // The keys step from the record the panel shows.
    int ShownRow() const override;

    void SetCategoryAxis(int rows);
    void HandOverGrid(int rows, const int* channels, int count);
    void SetRowLabels(int rows);
    void DrawGroup(const int* channels, int count);

    ChartWidget& chart_;
    KeyPressTracker& keys_;
    const ProgramState& state_;
    ChartHost& host_;
    // The channel of each series of the chart drawn last (an index outside
    // the channels for a blank slot).
    std::vector<int> channels_;
    // The store's rolls when a grid was last handed over: a zoomed view
    // keeps the records it shows while live beacons roll a full store.
    std::uint64_t rollsDrawn_ = 0;
};

} // namespace orv
