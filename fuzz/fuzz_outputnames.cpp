// Any text as the input path: export names never name the input file, keep
// their extension and lie in the input's folder; screenshot names stay inside
// the image directory.
#include "exports.h"
#include "screenshotname.h"
#include "utcclock.h"

#include <QDir>
#include <cstdlib>

namespace {
class Clock : public orv::ClockSource {
  public:
    orv::ClockReading Now() const override { return {}; }
};
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}
} // namespace

// Qt warns about every path holding a NUL byte; a file dialog never gives one,
// and the warnings would bury libFuzzer's own output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler(Quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QString& ext : {QStringLiteral("csv"), QStringLiteral("tlm")}) {
        const QString out = orv::OutputPath(input, ext);
        if (!out.endsWith(u'.' + ext)) std::abort();
        // Beside the input: the same folder part.
        if (out.left(orv::FileNameStart(out)) != input.left(orv::FileNameStart(input)))
            std::abort();
        // Only a clean path can name an input file as it is ("a/./b", "x/..",
        // "dir/" name folders or need resolving first).
        if (!input.isEmpty() && QDir::cleanPath(input) == input && !input.endsWith(u'/') &&
            out == input)
            std::abort();
    }
    const Clock clock;
    const QString dir = QStringLiteral("/images/");
    const orv::ScreenshotPaths p = orv::ScreenshotPathsFor(dir, input, clock);
    const QString base = orv::ScreenshotBaseName(input, clock);
    if (base.isEmpty() || base.contains(u'/')) std::abort();
    // ImageDir + base name (+ "_screen" where the input itself would be hit).
    if (!p.Bitmap.startsWith(dir + base) || !p.Bitmap.endsWith(QStringLiteral(".bmp")))
        std::abort();
    if (p.Png != p.Bitmap.chopped(3) + QStringLiteral("png")) std::abort();
    if (p.Bitmap == input || p.Png == input) std::abort();
    return 0;
}
