// A long run of the live client against a KISS server on 127.0.0.1 that splits
// and joins frames at random: no beacon lost, the daily log byte-exact, and the
// resident memory at the end within 5 % of what it was at a tenth of the run
// (the figures are printed; under AddressSanitizer, whose quarantine holds
// freed memory back, they are only printed).
// ORV_SOAK_BEACONS sets the number of beacons (default 50000).

#include "beacon_generator.h"
#include "beacondecoder.h"
#include "fixedclock.h"
#include "kisslog.h"
#include "liveclient.h"
#include "procstatus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
#define ORV_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_SOAK_ASAN 1
#endif
#endif

using namespace orv;
using orv::test::BeaconGenerator;
using orv::test::StatusKb;

namespace {

// Counts what the window would show, without keeping it.
class CountingDisplay : public NullDisplay {
  public:
    bool ShowsFrameTexts() const override { return true; }
    void AppendFrameLog(std::string_view) override { ++frameLogLines; }
    void SetStatusText(const QString& text) override { lastStatus = text; }
    long frameLogLines = 0;
    QString lastStatus;
};

// Compares each record with what its beacon decodes to, as it arrives.
class Check : public RecordSink {
  public:
    Check(const std::vector<test::GeneratedBeacon>& beacons, const DateTextFormat& dateText)
        : beacons_(beacons), dateText_(dateText) {}
    void Take(const TelemetryRecord& r) override {
        if (received < beacons_.size()) {
            const std::string& frame = beacons_[received].Frame;
            std::copy(frame.begin(), frame.end(), fb_.begin() + 1);
            DecodeValues(fb_, dateText_, expected_);
            if (r.Values != expected_.Values) ++mismatches;
        }
        ++received;
    }
    std::size_t received = 0;
    std::size_t mismatches = 0;

  private:
    const std::vector<test::GeneratedBeacon>& beacons_;
    const DateTextFormat& dateText_;
    FrameBuffer fb_{};
    TelemetryRecord expected_;
};

} // namespace

TEST(Soak, LiveClientLosesNothing) {
    int argc = 1;
    char name[] = "test_soak";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    const int count = qEnvironmentVariableIsSet("ORV_SOAK_BEACONS")
                          ? qEnvironmentVariableIntValue("ORV_SOAK_BEACONS")
                          : 50000;
    BeaconGenerator gen(99);
    const auto beacons = gen.Beacons(count);
    std::string stream;
    for (const auto& b : beacons) stream += BeaconGenerator::DataFrame(b.Frame);

    // The server writes the stream in random pieces of 1..700 bytes, a random
    // number of pieces per event-loop turn, so reads split and join frames.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    std::mt19937 rng(4);
    std::size_t sent = 0;
    QTcpSocket* peer = nullptr;
    std::function<void()> pump = [&] {
        if (!peer || sent >= stream.size()) return;
        if (peer->bytesToWrite() > (64 << 10)) { // let the client catch up
            QTimer::singleShot(1, peer, pump);
            return;
        }
        const int pieces = 1 + static_cast<int>(rng() % 8);
        for (int p = 0; p < pieces && sent < stream.size(); ++p) {
            const std::size_t len = std::min<std::size_t>(1 + rng() % 700, stream.size() - sent);
            peer->write(stream.data() + sent, static_cast<qint64>(len));
            sent += len;
        }
        peer->flush();
        QTimer::singleShot(0, peer, pump);
    };
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        pump();
    });

    QTemporaryDir dir;
    test::FixedClock clock;
    clock.Set(QDateTime(QDate(2021, 4, 21), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch(), 0);
    const DateTextFormat dateText;
    Check check(beacons, dateText);
    ProgramState state(check);
    CountingDisplay display;
    LiveClient client(state, display, clock, dir.path());
    client.SetRemoteHost(QStringLiteral("127.0.0.1"));
    client.SetRemotePort(server.serverPort());
    client.Connect();

    long rssStart = -1;
    QElapsedTimer t;
    t.start();
    while (check.received < beacons.size() && t.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (rssStart < 0 && check.received >= beacons.size() / 10) rssStart = StatusKb("VmRSS");
    }
    const long rssEnd = StatusKb("VmRSS");
    std::printf(
        "soak: %d beacons in %lld ms; RSS at 10%%: %ld kB, at the end: %ld kB, peak %ld kB\n",
        count, static_cast<long long>(t.elapsed()), rssStart, rssEnd, StatusKb("VmHWM"));
    client.Close();

    ASSERT_EQ(check.received, beacons.size());
    EXPECT_EQ(check.mismatches, 0u);
    EXPECT_EQ(display.frameLogLines, count);

    // Each frame is logged after its timestamp frame, exactly as it came.
    const std::string stamp = "\xC0\x09" + UtcTimestamp(clock) + " UTC\xC0";
    std::string log;
    log.reserve(stream.size() + beacons.size() * stamp.size());
    for (const auto& b : beacons) log += stamp + BeaconGenerator::DataFrame(b.Frame);
    QFile f(DailyLogPath(dir.path(), clock));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    ASSERT_EQ(written.size(), static_cast<qsizetype>(log.size()));
    EXPECT_TRUE(written == QByteArray::fromRawData(log.data(), static_cast<qsizetype>(log.size())));

    // Records go to the sink and frames to the log: nothing the client keeps
    // grows with the beacons.
#ifndef ORV_SOAK_ASAN
    ASSERT_GT(rssStart, 0);
    EXPECT_LE(rssEnd, rssStart + rssStart / 20)
        << "RSS " << rssEnd << " kB at the end, " << rssStart << " kB at a tenth of the run";
#endif
}
