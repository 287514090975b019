/*
 * Writes the screenshot as a Windows bitmap, then builds a PNG of at most 256 colours from that
 * bitmap file through ToPalette256, so the bitmap must exist on disk before the conversion runs.
 */
#include "screenshotfiles.h"

#include "colourreduction.h"
#include "exports.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace orv {

bool SaveBitmap(const QImage& image, const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, "bmp");
    if (!writer.write(image)) {
        if (error) *error = writer.errorString();
        file.close();
        // A failed write removes the partial file, so no broken bitmap remains at path.
        file.remove();
        return false;
    }
    file.close();
    // Errors of the final flush show only after close, so they are checked here.
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = file.errorString();
        file.remove();
        return false;
    }
    return true;
}

bool ConvertToPalettePng(const QString& bitmapPath, const QString& pngPath, QString* error) {
    QImageReader reader(bitmapPath, "bmp");
    const QImage picture = reader.read();
    if (picture.isNull()) {
        if (error) *error = reader.errorString();
        return false;
    }
    const QImage indexed = ToPalette256(picture);
    if (indexed.isNull()) {
        if (error) *error = QStringLiteral("colour reduction failed");
        return false;
    }
    // The PNG is encoded into memory first: if encoding fails, pngPath is never touched.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(indexed)) {
        if (error) *error = writer.errorString();
        return false;
    }
    return WriteExportFile(pngPath, png.toStdString(), error);
}

} // namespace orv
