/*
 * Saves the window's client area as a screenshot. SaveScreenshot hides two controls and runs
 * pending events so the grab does not show them, then chooses paths with ScreenshotPathsFor. It
 * writes the grab as a BMP with SaveBitmap and shows the controls again. ConvertToPalettePng then
 * reads that BMP back and writes the PNG through WriteFileAtomically, and the BMP is removed only
 * after that succeeds. Display reports each stage.
 */
#include "screenshot.h"

#include "exports.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QWidget>

namespace orv {

namespace {

// "screenshot_yyyy-MM-dd_HHmmss" from the UTC timestamp text.
QString TimestampName(const ClockSource& clock) {
    const std::string stamp = UtcTimestamp(clock); // yyyy-MM-dd HH:mm:ss.fff
    QString name = QStringLiteral("screenshot_") + QString::fromLatin1(stamp.data(), 10) + u'_';
    // The stamp is "yyyy-MM-dd HH:mm:ss.fff": the date is its first 10 characters, then the two
    // digits at 11, 14 and 17 give HHmmss; the milliseconds are dropped.
    for (const int at : {11, 14, 17}) name += QString::fromLatin1(stamp.data() + at, 2);
    return name;
}

QString NotWritten(const QString& path, const QString& reason) {
    return QStringLiteral("%1 could not be written: %2").arg(path, reason);
}

// Both name one existing file.
bool SameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    // Both must exist, so a path not yet written never counts as the input.
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

// Hides a control for the lifetime of the guard, then restores it.
class HiddenWhileAlive {
  public:
    // The earlier hidden state is kept so that a control hidden before is not shown on restore.
    explicit HiddenWhileAlive(QWidget& widget) : widget_(widget), wasHidden_(widget.isHidden()) {
        widget_.hide();
    }
    ~HiddenWhileAlive() { Restore(); }
    HiddenWhileAlive(const HiddenWhileAlive&) = delete;
    HiddenWhileAlive& operator=(const HiddenWhileAlive&) = delete;

    void Restore() {
        // Restore acts once, so the explicit call and the destructor never restore twice.
        if (restored_) return;
        restored_ = true;
        widget_.setHidden(wasHidden_);
    }

  private:
    QWidget& widget_;
    bool wasHidden_;
    bool restored_ = false;
};

} // namespace

QString ScreenshotBaseName(const QString& inputPath, const ClockSource& clock) {
    const QChar native = QDir::separator();
    const qsizetype slash = std::max(inputPath.lastIndexOf(u'/'), inputPath.lastIndexOf(native));
    QString name = inputPath.mid(slash + 1);
    // The last dot of the file name alone: "pass.2021.kss" gives "pass.2021", and dots in folders
    // are cut off with the folder.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) name.truncate(dot);
    // Nothing left ("", "dir/", ".kss"): a hidden ".png" would be no use.
    if (name.isEmpty()) return TimestampName(clock);
    return name;
}

ScreenshotPaths ScreenshotPathsFor(const QString& imageDir, const QString& inputPath,
                                   const ClockSource& clock) {
    QString base = imageDir + ScreenshotBaseName(inputPath, clock);
    // An input file that is itself a .bmp or .png in the image directory is
    // never overwritten or removed.
    if (!inputPath.isEmpty()) {
        // "_screen" is added until neither name is the input: input "img/x.png" with image
        // directory "img/" gives "img/x_screen".
        while (SameFile(base + QStringLiteral(".bmp"), inputPath) ||
               SameFile(base + QStringLiteral(".png"), inputPath))
            base += QStringLiteral("_screen");
    }
    return {base + QStringLiteral(".bmp"), base + QStringLiteral(".png")};
}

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
        // A failed write removes the partial file.
        file.remove();
        return false;
    }
    file.close();
    // Closing flushes the data, so write errors may show only after close.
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
    // At most 256 colours: exact when the picture has no more, dithered
    // otherwise.
    const QImage indexed = picture.convertToFormat(QImage::Format_Indexed8, Qt::AutoColor);
    if (indexed.isNull()) {
        if (error) *error = QStringLiteral("colour reduction failed");
        return false;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(indexed)) {
        if (error) *error = writer.errorString();
        return false;
    }
    return WriteFileAtomically(pngPath, png.toStdString(), error);
}

void SaveScreenshot(QWidget& clientArea, QWidget& check1, QWidget& command1,
                    const ProgramState& state, Display& display, const ClockSource& clock) {
    HiddenWhileAlive hideCheck(check1);
    HiddenWhileAlive hideCommand(command1);
    // The pending events repaint the window without the hidden controls before the grab.
    display.ProcessPendingEvents();

    // Named after the input as it is after the pending events have run.
    const ScreenshotPaths paths = ScreenshotPathsFor(state.ImageDir, state.InputPath, clock);
    const QImage picture = clientArea.grab().toImage();

    QString error;
    const bool saved = SaveBitmap(picture, paths.Bitmap, &error);
    display.SetStatusText(saved ? paths.Bitmap + QStringLiteral(" saved")
                                : NotWritten(paths.Bitmap, error));
    // The controls come back before the conversion, whichever way it ends.
    hideCheck.Restore();
    hideCommand.Restore();
    if (!saved) return;

    if (!ConvertToPalettePng(paths.Bitmap, paths.Png, &error)) {
        // The bitmap stays; the status keeps " saved".
        display.ShowMessage(QStringLiteral("Error"), NotWritten(paths.Png, error));
        return;
    }
    // The bitmap is removed only once the PNG has been written.
    QFile::remove(paths.Bitmap);
    display.SetStatusText(paths.Png + QStringLiteral(" converted and saved"));
}

} // namespace orv
