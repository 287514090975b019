// Forwarding. Target: a backlog of 10,000 waiting receptions drains at 500
// requests/s or more against a local server that answers at once, with the
// caller's event loop free throughout (its longest stall is reported). The
// machinery is measured without the per-URL limit of 10 requests a second,
// which alone would make it 10/s; BM_ForwardRateLimited shows that limit.
#include "archivewriter.h"
#include "beacon_generator.h"
#include "forwarder.h"
#include "httpfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

using orv::test::BeaconGenerator;

// An archive with n live receptions waiting for url.
void MakeBacklog(const QString& path, const QString& url, int n) {
    orv::ArchiveWriterOptions options;
    options.Path = path;
    options.Station = QStringLiteral("OH2ABC");
    options.ForwardUrls = {url};
    options.WaitWhenFull = true;
    orv::ArchiveWriter writer(options);
    const orv::ReceptionOrigin live{orv::ReceptionSource::Live, "127.0.0.1:8001"};
    BeaconGenerator gen(5);
    for (const auto& b : gen.Beacons(n)) writer.Receive({b.Frame, b.RxMs, live});
    writer.Flush();
}

orv::ForwarderOptions Options(const QString& path, const QString& url, double perSecond) {
    orv::ForwarderOptions o;
    o.ArchivePath = path;
    o.Settings.Callsign = QStringLiteral("OH2ABC");
    o.Settings.NoradId = QStringLiteral("99999");
    o.Settings.Latitude = QStringLiteral("60.1699N");
    o.Settings.Longitude = QStringLiteral("24.9384E");
    o.Settings.Urls = {url};
    o.MaxPerSecond = perSecond;
    return o;
}

// Runs this thread's loop until sent receptions were sent; the longest gap
// between two turns of a 5 ms timer on this thread, in ms.
double Drain(orv::Forwarder& forwarder, std::int64_t sent) {
    QEventLoop loop;
    QElapsedTimer since;
    since.start();
    double worst = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worst = std::max(worst, static_cast<double>(since.nsecsElapsed()) / 1e6);
        since.restart();
        const auto status = forwarder.Status();
        if (!status.empty() && status[0].Known && status[0].Sent >= sent) loop.quit();
    });
    tick.start(5);
    loop.exec();
    return worst;
}

void BM_ForwardBacklog10000(benchmark::State& st) {
    constexpr int N = 10000;
    orv::test::HttpFixtureThread server;
    if (!server.Listening()) st.SkipWithError("no server");
    double stall = 0;
    for (auto _ : st) {
        st.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
        MakeBacklog(path, server.Url(), N);
        st.ResumeTiming();
        orv::Forwarder forwarder(Options(path, server.Url(), 0));
        stall = std::max(stall, Drain(forwarder, N));
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * N);
    st.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(st.iterations()) * N, benchmark::Counter::kIsRate);
    st.counters["loop_stall_ms"] = stall;
}
BENCHMARK(BM_ForwardBacklog10000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ForwardRateLimited(benchmark::State& st) {
    constexpr int N = 30;
    orv::test::HttpFixtureThread server;
    for (auto _ : st) {
        st.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
        MakeBacklog(path, server.Url(), N);
        st.ResumeTiming();
        orv::Forwarder forwarder(Options(path, server.Url(), 10));
        Drain(forwarder, N);
    }
    st.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(st.iterations()) * N, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ForwardRateLimited)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same loop for 3 s with nothing forwarded: the machine's own stalls, to
// hold loop_stall_ms above against.
void BM_LoopStallWithoutForwarding(benchmark::State& st) {
    double stall = 0;
    for (auto _ : st) {
        QEventLoop loop;
        QElapsedTimer since;
        since.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            stall = std::max(stall, static_cast<double>(since.nsecsElapsed()) / 1e6);
            since.restart();
        });
        tick.start(5);
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    st.counters["loop_stall_ms"] = stall;
}
BENCHMARK(BM_LoopStallWithoutForwarding)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
