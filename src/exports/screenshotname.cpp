#include "screenshotname.h"

#include "exports.h"

namespace orv {

namespace {

// "screenshot_yyyy-MM-dd_HHmmss" from the UTC timestamp text.
QString TimestampName(const ClockSource& clock) {
    const std::string stamp = UtcTimestamp(clock); // yyyy-MM-dd HH:mm:ss.fff
    QString name = QStringLiteral("screenshot_") + QString::fromLatin1(stamp.data(), 10) + u'_';
    for (const int at : {11, 14, 17}) name += QString::fromLatin1(stamp.data() + at, 2);
    return name;
}

} // namespace

QString ScreenshotBaseName(const QString& inputPath, const ClockSource& clock) {
    QString name = inputPath.mid(FileNameStart(inputPath));
    // Unlike the exports, only the last dot counts: a date written with dots
    // stays in the name, so the pictures of several passes in one image
    // directory do not replace each other.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) name.truncate(dot);
    // Nothing left ("", "dir/", ".kss"): a hidden ".png" would be no use.
    if (name.isEmpty()) return TimestampName(clock);
    return name;
}

ScreenshotPaths ScreenshotPathsFor(const QString& imageDir, const QString& inputPath,
                                   const ClockSource& clock, const QStringList& kept) {
    QString base = imageDir + ScreenshotBaseName(inputPath, clock);
    // An input file that is itself a .bmp or .png in the image directory, or
    // one of the kept files, is never overwritten or removed.
    QStringList protectedFiles = kept;
    if (!inputPath.isEmpty()) protectedFiles << inputPath;
    while (SameFileAsAny(base + QStringLiteral(".bmp"), protectedFiles) ||
           SameFileAsAny(base + QStringLiteral(".png"), protectedFiles))
        base += QStringLiteral("_screen");
    return {base + QStringLiteral(".bmp"), base + QStringLiteral(".png")};
}

} // namespace orv
