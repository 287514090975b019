#pragma once
// Where the screenshot goes: the image directory and a name taken from the
// input file. No widgets and no images here: the names alone.

#include "utcclock.h"

#include <QString>
#include <QStringList>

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

} // namespace orv
