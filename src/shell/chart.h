#pragma once
// The chart of the main window: the chart control MSChart1, the key-press
// tracker for Shift and the right mouse button, and the chart step that draws
// the single chart of a channel or the group chart of its group.

#include "programstate.h"

#include <QObject>
#include <QString>
#include <QWidget>

namespace orv {

// The chart control: keeps every setting until it is set again.
class MSChart1 : public QWidget {
    Q_OBJECT
public:
    explicit MSChart1(QWidget* parent = nullptr);
};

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
};

// What a chart needs from the window.
class ChartHost {
public:
    virtual ~ChartHost() = default;
    virtual bool BarsChecked() const = 0;            // Check1
    virtual QString OptionCaption(int index) const = 0; // caption of Option1(index)
    virtual void ShowRecord(int n) = 0;
};

class Charts {
public:
    Charts(MSChart1& chart, KeyPressTracker& keys, const ProgramState& state, ChartHost& host);

    // Last step of Option1_Click: queries Shift, then the right button, and
    // draws the single chart or the group chart.
    void ChartStep(int index);
    void DrawChart(int channel);
    void DrawChartPair(int first, int second);
    void DrawChartTriple(int first, int second, int third);
    // Check1 toggled: the single chart of the selected channel, no key query.
    void Check1_Click();

private:
    MSChart1& chart_;
    KeyPressTracker& keys_;
    const ProgramState& state_;
    ChartHost& host_;
};

} // namespace orv
