// One live arrival into a full store, which it rolls (the oldest record
// leaves, the beacon takes slot 10000): deframe, unescape, decode, daily log
// append (open, write, close) and the display refresh. Target: at most 5 ms
// per arrival, painted chart refresh included; and at most 100 ms for one
// slice of a flood (what the client takes in one turn of the event loop,
// the longest a click then waits); with the archive on as well
// (its writer takes the beacon; the disk is written on the writer's thread),
// and with forwarding on (the writer queues it; a forwarder on a thread of its
// own sends each to a local server on a thread of its own).
#include "archivewriter.h"
#include "beacon_generator.h"
#include "beacondecoder.h"
#include "forwarder.h"
#include "httpfixture.h"
#include "kisslog.h"
#include "liveclient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#if __has_include("mainwindow.h")
#include "liveconnectionview.h"
#include "longrun.h"
#include "mainwindow.h"
#include "stationarchive.h"

#include <QApplication>
#define ORV_BENCH_WINDOW 1
#endif

namespace {

// 10000 records in the store before the measured arrival.
void FillStore(orv::ProgramState& state) {
    orv::NullDisplay display;
    orv::test::BeaconGenerator gen(3);
    const std::string rxTime = "2021-04-21 10:13:19.123";
    for (const auto& b : gen.Beacons(orv::RecordCapacity))
        orv::DecodeBeacon(state, display, {b.Frame, rxTime});
}

void RunArrivals(benchmark::State& st, int framesPerRead) {
    orv::ProgramState state(QLocale(QStringLiteral("sv_SE")));
    FillStore(state);
    orv::NullDisplay display;
    orv::SystemClock clock;
    QTemporaryDir dir;
    orv::KissReceiver receiver(state, display, clock, dir.path());
    orv::test::BeaconGenerator gen(9);
    std::string read;
    for (const auto& b : gen.Beacons(framesPerRead))
        read += orv::test::BeaconGenerator::DataFrame(b.Frame);
    for (auto _ : st) receiver.HandleRead(read);
    if (state.RecordCount() != orv::RecordCapacity) st.SkipWithError("the store is not full");
    benchmark::DoNotOptimize(state.Records[orv::RecordCapacity].Values[0]);
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * framesPerRead);
}

void BM_ArrivalOneFrame(benchmark::State& st) {
    RunArrivals(st, 1);
}
void BM_ArrivalBurstOf20(benchmark::State& st) {
    RunArrivals(st, 20);
}

BENCHMARK(BM_ArrivalOneFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArrivalBurstOf20)->Unit(benchmark::kMicrosecond);

#ifdef ORV_BENCH_WINDOW
// The same arrival in the main window: the refresh shows the newest record and
// redraws the chart of the selected channel over all 10000 records. With
// paint, the window is shown and the pending paint events run after each read,
// which paints the chart anew.
// What one read of the socket holds: one beacon, or a whole slice (the most
// the client takes in one turn of the event loop) of beacons or of short
// frames that are logged but not decoded. A slice's time is the longest a
// click waits during a flood.
enum class Read { OneBeacon, SliceOfBeacons, SliceOfShortFrames };

std::string ReadOf(Read what) {
    orv::test::BeaconGenerator gen(9);
    if (what == Read::OneBeacon)
        return orv::test::BeaconGenerator::DataFrame(gen.Beacons(1)[0].Frame);
    std::string read;
    const auto limit = static_cast<std::size_t>(orv::LiveClient::ReadSliceBytes);
    if (what == Read::SliceOfShortFrames) {
        while (read.size() + 12 <= limit)
            read += std::string("\xC0\x00"
                                "0123456789",
                                12);
        return read;
    }
    for (const auto& b : gen.Beacons(400)) {
        const std::string frame = orv::test::BeaconGenerator::DataFrame(b.Frame);
        if (read.size() + frame.size() > limit) break;
        read += frame;
    }
    return read;
}

void RunWindowArrivals(benchmark::State& st, bool paint, bool archive = false, bool forward = false,
                       Read what = Read::OneBeacon) {
    QTemporaryDir dir;
    // The window's own archive and forwarder, as conf.ini sets them up.
    std::unique_ptr<orv::test::HttpFixtureThread> server;
    QString conf = archive ? QString() : QStringLiteral("ARCHIVE = NO\n");
    if (forward) {
        server = std::make_unique<orv::test::HttpFixtureThread>();
        conf += QStringLiteral("FORWARD = YES\nCALLSIGN = OH2ABC\nLATITUDE = 60.1699\n"
                               "LONGITUDE = 24.9384\nNORAD_ID = 99999\nFORWARD_URL = %1\n")
                    .arg(server->Url());
    }
    {
        QFile file(dir.filePath(QStringLiteral("conf.ini")));
        if (!file.open(QIODevice::WriteOnly) || file.write(conf.toUtf8()) != conf.toUtf8().size())
            st.SkipWithError("conf.ini not written");
    }
    orv::MainWindow window(nullptr, dir.filePath(QStringLiteral("conf.ini")));
    window.SetLogDir(dir.path());
    orv::ProgramState& state = window.State();
    orv::ArchiveWriter* writer = window.Archiving().Writer();
    orv::Forwarder* forwarder = window.Archiving().Forwarding();
    if (archive && (!writer || writer->WaitUntilOpen())) st.SkipWithError("no archive");
    if (forward && !forwarder) st.SkipWithError("no forwarding");
    FillStore(state);
    window.RefreshAfterArrival();
    if (paint) {
        window.show();
        QCoreApplication::processEvents();
    }
    const std::string read = ReadOf(what);
    for (auto _ : st) {
        window.LiveConnection().Client().Receiver().HandleRead(read);
        if (paint) QCoreApplication::processEvents();
    }
    if (state.RecordCount() != orv::RecordCapacity) st.SkipWithError("the store is not full");
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()));
    if (writer) {
        window.Archiving().Flush();
        st.counters["archived"] = static_cast<double>(writer->Counts().Receptions);
    }
    if (forwarder) {
        // What was sent while the arrivals were timed (at most 10 a second).
        const auto status = forwarder->Status();
        st.counters["forwarded"] = status.empty() ? 0 : static_cast<double>(status[0].Sent);
        st.counters["queued"] = static_cast<double>(writer->Counts().Queued);
    }
}
void BM_ArrivalWindow(benchmark::State& st) {
    RunWindowArrivals(st, false);
}
void BM_ArrivalWindowPainted(benchmark::State& st) {
    RunWindowArrivals(st, true);
}
void BM_ArrivalWindowPaintedArchiveOn(benchmark::State& st) {
    RunWindowArrivals(st, true, true);
}
void BM_ArrivalWindowPaintedForwardOn(benchmark::State& st) {
    RunWindowArrivals(st, true, true, true);
}
// A flood: one slice per turn of the event loop, painted.
void BM_FloodSliceOfBeaconsWindowPainted(benchmark::State& st) {
    RunWindowArrivals(st, true, false, false, Read::SliceOfBeacons);
}
void BM_FloodSliceOfShortFramesWindowPainted(benchmark::State& st) {
    RunWindowArrivals(st, true, false, false, Read::SliceOfShortFrames);
}
// A flood from a server on 127.0.0.1 into the shown window: 100000 short
// frames, each logged. A timer that should fire at every turn measures the
// longest gap between two of its ticks while the flood runs: the longest a
// click waits (max_gap_ms).
void BM_FloodIntoWindowLongestWait(benchmark::State& st) {
    constexpr int Frames = 100000;
    QByteArray flood;
    for (int i = 0; i < Frames; ++i)
        flood.append("\xC0\x00"
                     "0123456789",
                     12);
    flood.append('\xC0');
    double longest = 0;
    for (auto _ : st) {
        QTemporaryDir dir;
        orv::MainWindow window(nullptr, dir.filePath(QStringLiteral("conf.ini")));
        window.SetLogDir(dir.path());
        window.show();
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            s->write(flood);
            s->disconnectFromHost();
        });
        orv::LiveClient& client = window.LiveConnection().Client();
        client.SetRemoteHost(QStringLiteral("127.0.0.1"));
        client.SetRemotePort(server.serverPort());
        QElapsedTimer clock;
        qint64 last = -1;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0) longest = std::max(longest, static_cast<double>(now - last) / 1e6);
            last = now;
        });
        client.Connect();
        clock.start();
        tick.start(0);
        while (client.State() != orv::ConnectionState::PeerClosing ||
               client.Socket().bytesAvailable() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        tick.stop();
    }
    st.counters["max_gap_ms"] = longest;
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * Frames);
}
BENCHMARK(BM_FloodIntoWindowLongestWait)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FloodSliceOfBeaconsWindowPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodSliceOfShortFramesWindowPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrivalWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArrivalWindowPainted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArrivalWindowPaintedArchiveOn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArrivalWindowPaintedForwardOn)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

int main(int argc, char** argv) {
#ifdef ORV_BENCH_WINDOW
    orv::ReturnLargeBlocksWhenFreed(); // as the program does at start
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
