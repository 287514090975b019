// The screenshot: the whole "S" command on the main window (grab, bitmap,
// palette PNG, bitmap removed) and the colour reduction alone.
#include "beacon_generator.h"
#include "colourreduction.h"
#include "gui_bench_main.h"
#include "kisslog.h"
#include "mainwindow.h"
#include "windowcommands.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using orv::test::BeaconGenerator;

// A shown window with 1000 records loaded and its image directory in dir.
std::unique_ptr<orv::MainWindow> MakeWindow(const QTemporaryDir& dir) {
    auto w = std::make_unique<orv::MainWindow>(nullptr, dir.filePath(QStringLiteral("conf.ini")));
    BeaconGenerator gen(3);
    orv::LoadKissBytes(w->State(), *w, BeaconGenerator::KissLog(gen.Beacons(1000)));
    w->State().InputPath = dir.filePath(QStringLiteral("pass.kss"));
    w->State().ImageDir = dir.path() + u'/';
    w->EndOfLoadRefresh();
    w->show();
    QCoreApplication::processEvents();
    return w;
}

void BM_ScreenshotCommand(benchmark::State& st) {
    QTemporaryDir dir;
    auto w = MakeWindow(dir);
    const QString png = dir.filePath(QStringLiteral("pass.png"));
    for (auto _ : st) w->Commands().TakeScreenshot();
    if (!QFile::exists(png)) st.SkipWithError("no PNG written");
    if (QFile::exists(dir.filePath(QStringLiteral("pass.bmp")))) st.SkipWithError("bitmap left");
}
BENCHMARK(BM_ScreenshotCommand)->Unit(benchmark::kMillisecond);

// Colour reduction of the window's picture (a few hundred colours) and of a
// picture with a gradient over most of it (tens of thousands of colours).
void BM_ToPalette256(benchmark::State& st) {
    QImage picture;
    QTemporaryDir dir;
    std::unique_ptr<orv::MainWindow> w;
    if (st.range(0) == 0) {
        w = MakeWindow(dir);
        picture = w->centralWidget()->grab().toImage();
    } else {
        picture = QImage(711, 742, QImage::Format_RGB32);
        picture.fill(QColor(240, 240, 240));
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 711, 742);
        gradient.setColorAt(0, Qt::red);
        gradient.setColorAt(0.3, Qt::yellow);
        gradient.setColorAt(0.6, Qt::cyan);
        gradient.setColorAt(1, Qt::blue);
        painter.fillRect(QRect(0, 100, 711, 600), gradient);
    }
    for (auto _ : st) {
        const QImage indexed = orv::ToPalette256(picture);
        benchmark::DoNotOptimize(indexed.constBits());
        if (indexed.colorCount() > 256) st.SkipWithError("more than 256 colours");
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * picture.width() *
                         picture.height());
}
BENCHMARK(BM_ToPalette256)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

ORV_GUI_BENCHMARK_MAIN()
