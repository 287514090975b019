#pragma once
// What every window of the program uses to lay out its controls. Places and
// sizes are in twips (1/1440 inch; 15 twips are one pixel at 96 dots per
// inch), measured from the client area or, for a control inside a container,
// from the container.

#include <QColor>
#include <QFont>
#include <QLatin1String>
#include <QWidget>

class QLineEdit;

namespace orv {

// Twips to pixels at 96 dots per inch.
constexpr int Px(int twips) {
    return (twips + 7) / 15;
}

// Gives the control its objectName and its place: left, top, width x height.
template <class W>
W* Place(W* w, const char* objectName, int left, int top, int width, int height) {
    w->setObjectName(QLatin1String(objectName));
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return w;
}

// The background of the main window and of most of its controls.
inline constexpr QColor WindowGrey(240, 240, 240);
// The text of the status line and of the connection state.
inline constexpr QColor TextGrey(128, 128, 128);

// Text and background colours of a control; fill: the control paints its
// background.
void SetColours(QWidget* w, const QColor& text, const QColor& back, bool fill = true);

// The main window's own font: the default sans-serif at 8.25 pt.
inline constexpr double WindowFontPoints = 8.25;
// The default sans-serif font of the given size.
QFont SansFont(double points, bool bold);

// The width a single-line text box gives its text without scrolling it: its
// contents less the text margins and the box's own margin of 2 pixels on
// either side, less a pixel for the cursor.
int TextRoomOf(const QLineEdit& box);
// The box shows every text whole: a text that does not fit its TextRoomOf
// in the box's font is shown in a narrower one (down to half the width), and
// only if that is not enough in a smaller one. A text that fits has the box's
// font; an empty box looks as it did.
void KeepTextsWhole(QLineEdit& box);

// Moves a shown window to the centre of its screen's available area.
void CentreOnScreen(QWidget& window);

} // namespace orv
