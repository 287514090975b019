#pragma once
// The record browser: a scroll bar whose position is the number of the record
// the value panel is meant to show, and beside it a box with
// "#position / maximum".

#include <QObject>
#include <QString>

class QLineEdit;
class QScrollBar;
class QWidget;

namespace orv {

class RecordBrowser : public QObject {
    Q_OBJECT
  public:
    // Builds the position box and the scroll bar on the client area.
    RecordBrowser(QWidget& client, QObject* parent);

    int Position() const;
    // The maximum may be 0, while the scroll bar itself never goes below its
    // minimum 1; the position text shows the maximum as set. A maximum below
    // the position moves the position (PositionChanged).
    void SetMaximum(int maximum);
    // "#position / maximum" into the position box.
    void ShowPosition();
    // "#position / count" into the position box.
    void ShowPosition(int count);
    // Moves the position to n; PositionChanged also where it stands already.
    void MoveTo(int n);
    // Any other text into the position box (the progress of an import).
    void ShowText(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  signals:
    // The user or a lower maximum moved the position.
    void PositionChanged();

  private:
    QLineEdit* positionBox_ = nullptr;
    QScrollBar* recordScroller_ = nullptr;
    // The scroll bar's own default maximum until the first record arrives.
    int maximum_ = 32767;
};

} // namespace orv
