// Placeholder until the chart lands: draws nothing but keeps the contract of
// ending a drawn chart with record 1.
#include "chart.h"

namespace orv {

MSChart1::MSChart1(QWidget* parent) : QWidget(parent) {}

KeyPressTracker::KeyPressTracker(QObject* parent) : QObject(parent) {}
bool KeyPressTracker::ShiftNewlyPressed() { return false; }
bool KeyPressTracker::RightButtonNewlyPressed() { return false; }
void KeyPressTracker::NoteRightClick() {}
bool KeyPressTracker::eventFilter(QObject* w, QEvent* e) { return QObject::eventFilter(w, e); }

Charts::Charts(MSChart1& chart, KeyPressTracker& keys, const ProgramState& state, ChartHost& host)
    : chart_(chart), keys_(keys), state_(state), host_(host) {}
void Charts::ChartStep(int index) {
    keys_.ShiftNewlyPressed();
    keys_.RightButtonNewlyPressed();
    DrawChart(index);
}
void Charts::DrawChart(int) {
    if (state_.RecordCount == 0) return;
    host_.ShowRecord(1);
}
void Charts::DrawChartPair(int, int) { host_.ShowRecord(1); }
void Charts::DrawChartTriple(int, int, int) { host_.ShowRecord(1); }
void Charts::Check1_Click() { DrawChart(state_.SelectedChannel); }

} // namespace orv
