/*
 * Centres a window, frame included, on the available area of its screen.
 */
#include "windowplace.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

namespace orv {

void CentreOnScreen(QWidget& window) {
    // Without a screen the window stays where it is.
    if (QScreen* s = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace orv
