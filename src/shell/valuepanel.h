#pragma once
// The value panel: one cell per channel on the "Beacon" tab (a button with the
// channel's caption, a box with its value, a label with its unit), 48 blank
// cells on "Extended Beacon", and the two timestamp lines of the record shown.

#include "exports.h"
#include "programstate.h"

#include <QObject>
#include <QString>
#include <array>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace orv {

// Indexes of the panel's cells: channels 0..45, blank cells 50..97.
inline constexpr int FirstBlankSlot = 50;
inline constexpr int LastBlankSlot = 97;
inline constexpr int PanelSlots = LastBlankSlot + 1;
constexpr bool IsPanelIndex(int i) {
    return (i >= 0 && i < ChannelCount) || (i >= FirstBlankSlot && i <= LastBlankSlot);
}

class ValuePanel : public QObject {
    Q_OBJECT
  public:
    // Builds the cells on the two tab pages and the timestamp lines on the
    // client area. All 94 buttons form one exclusive group across both tabs.
    ValuePanel(QWidget& beaconPage, QWidget& extendedPage, QWidget& client,
               const ProgramState& state, QObject* parent);

    // The cells' controls; nullptr outside 0..45 and 50..97.
    QRadioButton* ChannelButton(int i) const;
    QLineEdit* ChannelValue(int i) const;
    QLabel* ChannelUnit(int i) const;

    // Writes the channel captions and units into the cells; the blank cells'
    // captions become empty. Channels without a unit keep their empty label.
    void InitChannelLabels();
    // Record n of the store into the value boxes and the timestamp lines; 0 or
    // a number outside the store's slots leaves everything as it is.
    void ShowRecord(int n);
    // The record ShowRecord wrote last; 0 before any and after ClearValues.
    int ShownRecord() const { return shownRecord_; }
    // Empties the 46 value boxes.
    void ClearValues();
    // The button's caption of cell i; empty for no cell.
    QString Caption(int i) const;
    // The caption, with the unit in parentheses when there is one: the title
    // of the chart of cell i.
    QString CaptionWithUnit(int i) const;
    // Checks the button of cell i, as a click does.
    void CheckButton(int i);
    // The value box of cell i is highlighted, every other one white, and the
    // buttons of the other channels are unchecked. The button of i itself is
    // left as it is.
    void MarkSelected(int i);
    // The cells' texts as they stand, typed text included.
    PanelCells Cells() const;

  signals:
    // A cell's button was clicked with the left mouse button...
    void ChannelClicked(int index);
    // ... or with the right one; the button is checked already.
    void ChannelRightClicked(int index);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildCell(QWidget& page, int index, int row, int column);
    // An arrow key on the button of cell from.
    void MoveFocus(int from, int key);

    const ProgramState& state_;
    QButtonGroup* channelGroup_ = nullptr;
    std::array<QRadioButton*, PanelSlots> channelButtons_{};
    std::array<QLineEdit*, PanelSlots> channelValues_{};
    std::array<QLabel*, PanelSlots> channelUnits_{};
    QLabel* uhfTimeLabel_ = nullptr;
    QLabel* rxTimeLabel_ = nullptr;
    int shownRecord_ = 0;
};

} // namespace orv
