#pragma once
// Shift and the right mouse button as the chart step asks for them: each query
// reports "down now and pressed since the previous query" and clears the
// press mark.

#include <QObject>

namespace orv {

// Watches the keys and buttons from an application-wide event filter.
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

} // namespace orv
