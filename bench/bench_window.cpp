// The main window as the display of a 10000-frame load: browser maximum per
// frame, the frame log, the end-of-load refresh; and browsing one record.
#include "beacon_generator.h"
#include "gui_bench_main.h"
#include "kisslog.h"
#include "mainwindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using orv::test::BeaconGenerator;

// A window without conf.ini, on the offscreen platform.
std::unique_ptr<orv::MainWindow> MakeWindow(const QTemporaryDir& dir) {
    // The path points into the caller's fresh temporary directory, where no conf.ini exists yet.
    // The caller must keep dir alive for as long as the window.
    return std::make_unique<orv::MainWindow>(nullptr, dir.filePath(QStringLiteral("conf.ini")));
}

void BM_WindowLoadKiss10000(benchmark::State& st) {
    QTemporaryDir dir;
    auto w = MakeWindow(dir);
    auto* frameLog = w->findChild<QPlainTextEdit*>(QStringLiteral("Text5"));
    // Arg(0) leaves the window hidden and Arg(1) shows it, so the two runs differ only in whether
    // the widgets are visible.
    if (st.range(0)) w->show();
    BeaconGenerator gen(1);
    const std::string log = BeaconGenerator::KissLog(gen.Beacons(10000));
    for (auto _ : st) {
        // Each iteration starts from an empty store and an empty frame log, so every iteration
        // decodes the same 10000 frames, and the checks after the loop see one load's result.
        w->State().Records.Clear();
        frameLog->clear();
        orv::LoadKissBytes(w->State(), *w, log);
        w->EndOfLoadRefresh();
        // Work the window queued during the load runs inside the timed loop, so it counts toward
        // each iteration.
        QCoreApplication::processEvents();
    }
    if (w->State().RecordCount() != 10000) st.SkipWithError("not every beacon decoded");
    // At least one log line per frame is required; the log may hold more lines than that.
    if (frameLog->document()->blockCount() < 10000) st.SkipWithError("frame log incomplete");
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * 10000);
}
BENCHMARK(BM_WindowLoadKiss10000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The frame log alone: 10000 lines collected and written to it at once.
void BM_FrameLog10000(benchmark::State& st) {
    QTemporaryDir dir;
    auto w = MakeWindow(dir);
    auto* frameLog = w->findChild<QPlainTextEdit*>(QStringLiteral("Text5"));
    // One line of about 210 bytes ending in CR LF, the same for every append.
    const std::string line = "2021-04-21 10:13:19.123 UTC | " + std::string(180, 'A') + "\r\n";
    for (auto _ : st) {
        frameLog->clear();
        for (int i = 0; i < 10000; ++i) w->AppendFrameLog(line);
        // Reading the log back, and keeping its size from being optimised away, puts the cost of
        // getting the text out into the measurement as well.
        benchmark::DoNotOptimize(w->FrameLogText().size());
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * 10000);
}
BENCHMARK(BM_FrameLog10000)->Unit(benchmark::kMillisecond);

void BM_BrowseRecord(benchmark::State& st) {
    QTemporaryDir dir;
    auto w = MakeWindow(dir);
    BeaconGenerator gen(2);
    orv::LoadKissBytes(w->State(), *w, BeaconGenerator::KissLog(gen.Beacons(1000)));
    w->EndOfLoadRefresh();
    auto* recordScroller = w->findChild<QScrollBar*>(QStringLiteral("HScroll1"));
    int n = 1;
    for (auto _ : st) {
        // n goes 2, 3, …, 1000, 1, 2, … (1000 % 1000 + 1 gives 1), so each setValue differs from
        // the one before and moves the scroller every time.
        n = n % 1000 + 1;
        recordScroller->setValue(n);
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()));
}
BENCHMARK(BM_BrowseRecord)->Unit(benchmark::kMicrosecond);

} // namespace

ORV_GUI_BENCHMARK_MAIN()
