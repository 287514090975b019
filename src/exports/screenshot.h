#pragma once
// The screenshot command: the window's client area as a 256-colour PNG in the
// image directory, named after the input file.

#include "display.h"
#include "programstate.h"
#include "utcclock.h"

#include <QString>
#include <QStringList>

class QImage;
class QWidget;

namespace orv {

// Base name of the screenshot: InputPath after its last directory separator,
// up to its last ".". Without an input name (or when nothing is left of it) the
// name is "screenshot_" and the UTC date-time yyyy-MM-dd_HHmmss.
QString ScreenshotBaseName(const QString& inputPath, const ClockSource& clock);

struct ScreenshotPaths {
    QString Bitmap; // ImageDir + base + ".bmp"
    QString Png;    // ImageDir + base + ".png"
};

// ImageDir is a plain prefix: no separator is inserted. Neither path names the
// input file or one of the kept files.
ScreenshotPaths ScreenshotPathsFor(const QString& imageDir, const QString& inputPath,
                                   const ClockSource& clock, const QStringList& kept = {});

// The picture with at most 256 colours as a palette image: exact when it has
// no more, otherwise by median cut, without dithering; flat areas keep their
// exact colour.
QImage ToPalette256(const QImage& picture);

// Writes image as a Windows bitmap; false with the reason in error.
bool SaveBitmap(const QImage& image, const QString& path, QString* error);

// Reads the bitmap and writes it as a palette PNG of at most 256 colours
// (replaced as a whole, never half-written); false with the reason in error.
bool ConvertToPalettePng(const QString& bitmapPath, const QString& pngPath, QString* error);

// The click of the "S" button: hides check1 and command1, lets the window
// repaint, grabs clientArea, saves the bitmap, shows both controls again,
// converts the bitmap into the PNG and removes the bitmap. Every step is
// reported on the status line; a failed conversion also in an "Error" box.
// The controls are visible again however it ends, and the keyboard focus is
// where it was. Neither file replaces the input or one of the kept files.
void SaveScreenshot(QWidget& clientArea, QWidget& check1, QWidget& command1,
                    const ProgramState& state, Display& display, const ClockSource& clock,
                    const QStringList& kept = {});

} // namespace orv
