// The press tracker behind the Shift / right-button query of the chart step.
#include "keypresstracker.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace orv {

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

} // namespace orv
