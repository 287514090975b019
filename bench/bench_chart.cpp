// The chart: rebuild (DrawChart / DrawChartTriple) plus one paint of the
// 681 x 305 control, at 100, 1000 and 10000 rows, bars and lines; reading it
// at 10000 rows and three series (a mouse move with the readout, a zoom step
// of the wheel); the whole end-of-load refresh of the main window with 10000
// beacons loaded; and, once at start, the memory that 10000 loaded beacons
// add to the empty window.
#include "beacon_generator.h"
#include "beacondecoder.h"
#include "channelcharts.h"
#include "kisslog.h"
#include "mainwindow.h"
#include "procstatus.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using orv::test::BeaconGenerator;
using orv::test::StatusKb;

class BenchHost : public orv::ChartHost {
  public:
    bool BarsChecked() const override { return bars; }
    QString OptionCaption(int index) const override {
        if (index < 0 || index >= orv::ChannelCount) return {};
        return QString::fromLatin1(orv::ChannelTable[static_cast<std::size_t>(index)].Caption);
    }
    void ShowRecord(int) override {}
    void BrowseToRecord(int) override {}
    int ShownRecord() const override { return 0; }
    bool bars = true;
};

void FillStore(orv::ProgramState& state, int count) {
    orv::NullDisplay display;
    BeaconGenerator gen(5);
    for (const auto& b : gen.Beacons(count)) {
        orv::DecodeBeacon(state, display, {b.Frame, BeaconGenerator::UtcText(b.RxMs)});
    }
}

// A store of `rows` beacons and the 681 x 305 chart drawing from it.
struct ChartBench {
    ChartBench(int rows, bool bars) : charts(chart, keys, state, host) {
        FillStore(state, rows);
        chart.resize(681, 305);
        host.bars = bars;
    }
    orv::ProgramState state{QLocale::c()};
    orv::ChartWidget chart;
    orv::KeyPressTracker keys;
    BenchHost host;
    orv::ChannelCharts charts;
    QImage image{681, 305, QImage::Format_RGB32};
};

// Args: rows, bars (1) or line (0), series (1 or 3).
void BM_ChartRebuildAndPaint(benchmark::State& st) {
    ChartBench b(static_cast<int>(st.range(0)), st.range(1) != 0);
    for (auto _ : st) {
        if (st.range(2) == 3)
            b.charts.DrawChartTriple(0, 1, 2);
        else
            b.charts.DrawChart(3);
        b.chart.render(&b.image);
    }
    benchmark::DoNotOptimize(b.image.constBits());
    st.SetLabel(b.host.bars ? "bars" : "line");
}
BENCHMARK(BM_ChartRebuildAndPaint)
    ->ArgsProduct({{100, 1000, 10000}, {1, 0}, {1, 3}})
    ->ArgNames({"rows", "bars", "series"})
    ->Unit(benchmark::kMillisecond);

// The paint without the rebuild: after the first, the cached chart copied.
void BM_ChartPaintOnly(benchmark::State& st) {
    ChartBench b(static_cast<int>(st.range(0)), st.range(1) != 0);
    b.charts.DrawChart(3);
    for (auto _ : st) b.chart.render(&b.image);
    benchmark::DoNotOptimize(b.image.constBits());
}
BENCHMARK(BM_ChartPaintOnly)
    ->ArgsProduct({{100, 10000}, {1, 0}})
    ->ArgNames({"rows", "bars"})
    ->Unit(benchmark::kMillisecond);

// Counts the paints of a widget.
class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    long paints = 0;
};

// The triple chart of 10000 rows on screen (offscreen), painted once.
struct ShownChart : ChartBench {
    explicit ShownChart(bool bars) : ChartBench(10000, bars) {
        charts.DrawChartTriple(0, 1, 2);
        chart.show();
        chart.installEventFilter(&counter);
        QCoreApplication::processEvents();
    }
    // Sends the event as the window system would, then lets the chart paint
    // what it asked to.
    void Send(QEvent& event) {
        QApplication::sendEvent(&chart, &event);
        QCoreApplication::processEvents();
    }
    void Report(benchmark::State& st) {
        st.counters["paints"] = benchmark::Counter(static_cast<double>(counter.paints),
                                                   benchmark::Counter::kAvgIterations);
        st.SetLabel(host.bars ? "bars" : "line");
    }
    PaintCounter counter;
};

// One mouse move over the plot: the readout moves to the next pixel column
// (another row) and is painted over the cached chart. Arg: bars (1) or line (0).
void BM_ChartMouseMoveReadout(benchmark::State& st) {
    ShownChart b(st.range(0) != 0);
    const QRect plot = b.chart.PlotArea();
    const double y = plot.center().y();
    int dx = 0;
    b.counter.paints = 0;
    for (auto _ : st) {
        const QPointF at(plot.left() + dx + 0.5, y);
        QMouseEvent move(QEvent::MouseMove, at, b.chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        b.Send(move);
        dx = (dx + 1) % plot.width();
    }
    if (b.chart.ReadoutRow() == 0) st.SkipWithError("no readout");
    b.Report(st);
}
BENCHMARK(BM_ChartMouseMoveReadout)->Arg(1)->Arg(0)->ArgName("bars")->Unit(benchmark::kMillisecond);

// One step of the wheel over the plot's middle, in and out by turns, with
// the repaint: Arg 0 between all 10000 rows and 8000, Arg 1 about 100 rows.
void BM_ChartZoomStep(benchmark::State& st) {
    ShownChart b(st.range(1) != 0);
    const QPointF at = b.chart.PlotArea().center();
    auto wheel = [&](int delta) {
        QWheelEvent e(at, b.chart.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        b.Send(e);
    };
    if (st.range(0) == 1)
        for (int i = 0; i < 20; ++i) wheel(120);
    int direction = 120;
    b.counter.paints = 0;
    for (auto _ : st) {
        wheel(direction);
        direction = -direction;
    }
    st.counters["rows"] = b.chart.LastShownRow() - b.chart.FirstShownRow() + 1;
    b.Report(st);
}
BENCHMARK(BM_ChartZoomStep)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"deep", "bars"})
    ->Unit(benchmark::kMillisecond);

std::unique_ptr<orv::MainWindow> MakeWindow(const QTemporaryDir& dir) {
    return std::make_unique<orv::MainWindow>(nullptr, dir.filePath(QStringLiteral("conf.ini")));
}

// Arg 0: the refresh itself (selection, chart rebuild, record shown);
// Arg 1: the refresh and the repaint of the whole window it causes.
void BM_EndOfLoadRefresh10000(benchmark::State& st) {
    QTemporaryDir dir;
    auto w = MakeWindow(dir);
    w->show();
    BeaconGenerator gen(1);
    orv::LoadKissBytes(w->State(), *w, BeaconGenerator::KissLog(gen.Beacons(10000)));
    QCoreApplication::processEvents();
    for (auto _ : st) {
        w->EndOfLoadRefresh();
        if (st.range(0)) w->repaint();
    }
    if (w->State().RecordCount() != 10000) st.SkipWithError("not every beacon decoded");
}
BENCHMARK(BM_EndOfLoadRefresh10000)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("repaint")
    ->Unit(benchmark::kMillisecond);

// Empty start: the window shown and painted. Then 10000 beacons loaded from a
// KISS log file, the end-of-load refresh and a repaint.
void ReportMemory() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pass.kss"));
    {
        BeaconGenerator gen(1);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return;
        const std::string log = BeaconGenerator::KissLog(gen.Beacons(10000));
        f.write(log.data(), static_cast<qint64>(log.size()));
    }
    auto w = MakeWindow(dir);
    w->show();
    QCoreApplication::processEvents();
    w->repaint();
    const long emptyRss = StatusKb("VmRSS");
    const long emptyPeak = StatusKb("VmHWM");
    orv::LoadKissFile(w->State(), *w, path);
    QCoreApplication::processEvents();
    w->repaint();
    const long loadedRss = StatusKb("VmRSS");
    const long loadedPeak = StatusKb("VmHWM");
    std::printf("memory: empty start RSS %.1f MB (peak %.1f MB); with %d records RSS %.1f MB, "
                "peak %.1f MB: %.1f MB above the empty start\n",
                emptyRss / 1024.0, emptyPeak / 1024.0, w->State().RecordCount(), loadedRss / 1024.0,
                loadedPeak / 1024.0, (loadedPeak - emptyRss) / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ReportMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
