#pragma once
// The screenshot's two files: the picture as a Windows bitmap, and the PNG of
// at most 256 colours made from that bitmap.

#include <QString>

class QImage;

namespace orv {

// Writes image as a Windows bitmap; false with the reason in error.
bool SaveBitmap(const QImage& image, const QString& path, QString* error);

// Reads the bitmap and writes it as a palette PNG of at most 256 colours
// (replaced as a whole, never half-written); false with the reason in error.
bool ConvertToPalettePng(const QString& bitmapPath, const QString& pngPath, QString* error);

} // namespace orv
