#pragma once
// The charts of the main window: the key-press tracker for Shift and the
// right mouse button, and the chart step that draws the single chart of a
// channel or the group chart of its group into the chart control.

#include "chartwidget.h"
#include "programstate.h"

#include <QObject>
#include <QString>

#include <vector>

namespace orv {

// Tracks Shift and the right mouse button from an application-wide event
// filter: each query reports "down now and pressed since the previous query"
// and clears the press mark.
class KeyPressTracker : public QObject {
    Q_OBJECT
  public:
    explicit KeyPressTracker(QObject* parent = nullptr);
    bool ShiftNewlyPressed();
    bool RightButtonNewlyPressed();
    // A right-click on a channel counts as a newly pressed right button.
    void NoteRightClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetShift(bool down);
    void SetRight(bool down);

    bool shiftDown_ = false;
    bool shiftPressed_ = false;
    bool rightDown_ = false;
    bool rightPressed_ = false;
    bool rightClickNoted_ = false;
};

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
};

class Charts : private ChartReadout {
  public:
    Charts(ChartWidget& chart, KeyPressTracker& keys, const ProgramState& state, ChartHost& host);
    ~Charts() override;
    Charts(const Charts&) = delete;
    Charts& operator=(const Charts&) = delete;

    // Last step of a channel selection: queries Shift, then the right button,
    // and draws the single chart or the group chart.
    void ChartStep(int index);
    void DrawChart(int channel);
    void DrawChartPair(int first, int second);
    void DrawChartTriple(int first, int second, int third);
    // The check box "B" toggled: the single chart of the selected channel,
    // with no key query.
    void BarsToggled();

    // Label of a row: the time of day in the reception time, as that text
    // writes it. That is characters 12 to 19 where they hold hh:mm:ss (a
    // 10-character date and a blank before them); otherwise the first time
    // of day found in the text, for the date forms of other regions. An AM/PM
    // marker right after the time is part of the label. A text without a
    // time of day gives characters 12 to 19, whatever they hold.
    static QString RowLabelOf(const std::string& rxTime);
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

    int Rows() const;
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
};

} // namespace orv
