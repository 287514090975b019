// The history window over an archive of 1,000,000 beacons over three years
// (passes of 60 beacons, 10 s apart, every 95 minutes; made once and kept in
// /tmp). Targets: opening the window on "all" with one channel, the archive
// out of the page cache, to the first full paint in at most 300 ms; a zoom or
// pan step with three series in at most 16 ms; a hover readout in at most
// 2 ms; at most 100 MB more memory for three channels.
#include "gui_bench_main.h"
#include "historyarchive.h"
#include "historywindow.h"
#include "procstatus.h"
#include "waituntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::int64_t Beacons = 1'000'000;

orv::test::HistoryArchiveOptions Options() {
    orv::test::HistoryArchiveOptions o;
    o.Beacons = Beacons;
    o.StartUtcMs = 1609459200000; // 2021-01-01
    o.PassStepMs = 95 * 60'000;   // 16,667 passes: 3 years
    return o;
}

const QString& ArchivePath() {
    static const QString path = [] {
        const QString p = QStringLiteral("/tmp/orv_bench_history_1m_v3s.sqlite");
        if (!QFileInfo::exists(p)) {
            QElapsedTimer t;
            t.start();
            const QString error =
                orv::test::MakeHistoryArchive(p + QStringLiteral(".part"), Options());
            if (!error.isEmpty()) qFatal("%s", qPrintable(error));
            QFile::rename(p + QStringLiteral(".part"), p);
            QFile::remove(p + QStringLiteral(".part-wal"));
            QFile::remove(p + QStringLiteral(".part-shm"));
            fprintf(stderr, "made %s in %lld ms\n", qPrintable(p),
                    static_cast<long long>(t.elapsed()));
        }
        return p;
    }();
    return path;
}

// Drops the archive's pages from the page cache: the next read is cold.
void DropFromCache(const QString& path) {
    for (const QString& p : {path, path + QStringLiteral("-wal")}) {
        const int fd = ::open(p.toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

std::unique_ptr<orv::HistoryWindow> OpenWindow(const QTemporaryDir& dir,
                                               std::vector<int> channels) {
    const QString settings = dir.filePath(QStringLiteral("history.ini"));
    QFile::remove(settings);
    {
        QSettings s(settings, QSettings::IniFormat);
        QVariantList list;
        for (int c : channels) list << c;
        s.setValue(QStringLiteral("history/channels"), list);
        s.setValue(QStringLiteral("history/range"), static_cast<int>(orv::HistoryRange::All));
        s.setValue(QStringLiteral("history/size"), QSize(1280, 720));
    }
    auto w = std::make_unique<orv::HistoryWindow>(ArchivePath(), nullptr, settings);
    return w;
}

// From nothing to the window's first full paint on "all", one channel.
void BM_ColdOpenAllOneChannel(benchmark::State& st) {
    ArchivePath();
    QTemporaryDir dir;
    double toFull = 0;
    for (auto _ : st) {
        st.PauseTiming();
        DropFromCache(ArchivePath());
        QElapsedTimer t;
        st.ResumeTiming();
        t.start();
        auto w = OpenWindow(dir, {29});
        w->show();
        w->repaint(); // the first full paint, from the summary
        st.PauseTiming();
        orv::test::WaitUntil([&] { return w->FullResolution(); }, 60000);
        toFull = static_cast<double>(t.elapsed());
        w.reset();
        st.ResumeTiming();
    }
    st.counters["beacons_ms"] = toFull; // the beacons themselves replace the summary
}
BENCHMARK(BM_ColdOpenAllOneChannel)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

struct Loaded {
    QTemporaryDir Dir;
    std::unique_ptr<orv::HistoryWindow> Window;
    long RssBeforeKb = 0;
    long RssAfterKb = 0;
    Loaded() {
        ArchivePath();
        RssBeforeKb = orv::test::StatusKb("VmRSS");
        Window = OpenWindow(Dir, {29, 8, 9}); // battery voltage and two temperatures
        Window->show();
        orv::test::WaitUntil([&] { return Window->FullResolution(); }, 60000);
        QCoreApplication::processEvents();
        RssAfterKb = orv::test::StatusKb("VmRSS");
    }
};

Loaded& ThreeSeries() {
    static Loaded loaded;
    return loaded;
}

// One zoom or pan step and the paint of the plot, three series of 1,000,000
// beacons: from everything to one pass and back, panning on the way.
void BM_ZoomPanStep3Series(benchmark::State& st) {
    Loaded& l = ThreeSeries();
    orv::HistoryPlot& plot = l.Window->Plot();
    plot.ShowAll();
    const orv::TimeView all = plot.View();
    QImage image(plot.size(), QImage::Format_RGB32);
    std::vector<orv::TimeView> views;
    orv::TimeView v = all;
    const std::int64_t centre = all.FromMs + (all.ToMs - all.FromMs) * 3 / 7;
    while (v.ToMs - v.FromMs > 20 * 60'000) {
        views.push_back(v);
        const std::int64_t span = (v.ToMs - v.FromMs) * 4 / 5;
        v = {centre - span / 2, centre + span / 2};
        views.push_back({v.FromMs + span / 10, v.ToMs + span / 10}); // a pan
    }
    std::size_t k = 0;
    for (auto _ : st) {
        plot.SetView(views[k % views.size()]);
        QPainter p(&image);
        plot.Render(p, plot.size());
        ++k;
    }
    st.counters["views"] = static_cast<double>(views.size());
}
BENCHMARK(BM_ZoomPanStep3Series)->Unit(benchmark::kMillisecond)->UseRealTime();

// One mouse move: the nearest beacon, its readout (with its receptions from
// the archive) and the paint of the plot.
void BM_Hover(benchmark::State& st) {
    Loaded& l = ThreeSeries();
    orv::HistoryPlot& plot = l.Window->Plot();
    plot.ShowAll();
    const QRect r = plot.PlotRect();
    int x = r.left();
    for (auto _ : st) {
        plot.PointAt(x);
        benchmark::DoNotOptimize(plot.ReadoutText());
        x = x >= r.right() ? r.left() : x + 7;
    }
}
BENCHMARK(BM_Hover)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MemoryThreeChannels(benchmark::State& st) {
    Loaded& l = ThreeSeries();
    for (auto _ : st) benchmark::DoNotOptimize(l.RssAfterKb);
    st.counters["MB_above_start"] = static_cast<double>(l.RssAfterKb - l.RssBeforeKb) / 1024.0;
}
BENCHMARK(BM_MemoryThreeChannels)->Iterations(1);

} // namespace

ORV_GUI_BENCHMARK_MAIN()
