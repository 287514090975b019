#pragma once
// The screenshot of the main window: its client area without the controls
// that have no place in the picture, as a 256-colour PNG in the image
// directory.

#include "display.h"
#include "programstate.h"
#include "utcclock.h"

#include <QStringList>
#include <vector>

class QWidget;

namespace orv {

// Hides the left-out controls, lets the window repaint, grabs clientArea,
// saves the bitmap, shows the controls again, converts the bitmap into the
// PNG and removes the bitmap. Every step is reported on the status line; a
// failed conversion also in an "Error" box. The controls are visible again
// however it ends, and the keyboard focus is where it was. Neither file
// replaces the input or one of the kept files.
void SaveScreenshot(QWidget& clientArea, const std::vector<QWidget*>& leftOut,
                    const ProgramState& state, Display& display, const ClockSource& clock,
                    const QStringList& kept = {});

} // namespace orv
