// Build tool: writes the program's icon, as drawn by the program itself, for
// the icon theme: an SVG for scalable/apps and PNGs of the given sizes.
//   make_icons OUTDIR NAME SIZE...
// gives OUTDIR/scalable/apps/NAME.svg and OUTDIR/<n>x<n>/apps/NAME.png.
#include "artwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

namespace {

// Draws the icon into an SVG whose view box equals its size, so the drawing's coordinates map one
// to one. It returns false when painting cannot begin or cannot finish.
bool WriteSvg(const QString& path, int size) {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(size, size));
    svg.setViewBox(QRect(0, 0, size, size));
    svg.setTitle(QStringLiteral("Orvanta Telemetry Decoder"));
    svg.setDescription(QStringLiteral("A satellite sending its beacon"));
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    orv::DrawProgramIcon(painter, size);
    return painter.end();
}

bool WritePng(const QString& path, int size) {
    // Premultiplied ARGB filled with transparent, so every pixel the icon leaves unpainted stays
    // clear in the PNG.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        orv::DrawProgramIcon(painter, size);
    }
    return image.save(path, "PNG");
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    // At least one SIZE is required; without one the tool prints the usage and exits with 2.
    if (args.size() < 4) {
        std::fputs("usage: make_icons OUTDIR NAME SIZE...\n", stderr);
        return 2;
    }
    const QDir out(args[1]);
    const QString name = args[2];
    // The SVG is always drawn at 256. ok chains every step, so the first failure stops all later
    // writes.
    bool ok = out.mkpath(QStringLiteral("scalable/apps")) &&
              WriteSvg(out.filePath(QStringLiteral("scalable/apps/%1.svg").arg(name)), 256);
    for (qsizetype i = 3; ok && i < args.size(); ++i) {
        // A size that is not a number gives 0, which fails the size > 0 test and ends with exit
        // code 1. For example, "48" gives OUTDIR/48x48/apps/NAME.png.
        const int size = args[i].toInt();
        const QString dir = QStringLiteral("%1x%1/apps").arg(size);
        ok = size > 0 && out.mkpath(dir) &&
             WritePng(out.filePath(QStringLiteral("%1/%2.png").arg(dir, name)), size);
    }
    if (!ok) std::fputs("make_icons: cannot write the icons\n", stderr);
    return ok ? 0 : 1;
}
