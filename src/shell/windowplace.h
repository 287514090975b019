#pragma once
// Where windows appear.

class QWidget;

namespace orv {

// Moves a shown window to the centre of its screen's available area.
void CentreOnScreen(QWidget& window);

} // namespace orv
