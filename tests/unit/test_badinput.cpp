// Broken files, a broken configuration and misbehaving KISS peers: the program
// goes on, tells the user, and keeps the records it had.

#include "beacon_generator.h"
#include "confini.h"
#include "fileload.h"
#include "fixedclock.h"
#include "kisslog.h"
#include "liveclient.h"
#include "recordingdisplay.h"
#include "storecount.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <random>

using namespace orv;
using orv::test::BeaconGenerator;

namespace {

// Each byte is the low 8 bits of one mt19937 output, so the same seed always gives the same bytes.
std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// ASSERT here only returns from this helper, not from the calling test, which goes on after a
// failed write.
void WriteFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

struct BadFile {
    const char* name;
    FileKind kind;
    std::string bytes;
    int extraRecords; // records the bad file itself gives
};

} // namespace

TEST(BadInput, FilesAfterAGoodOneLeaveItsRecords) {
    BeaconGenerator gen(11);
    const auto beacons = gen.Beacons(3);
    // SatNOGS files here start with a header line and use CR LF line ends.
    const std::string header = "timestamp,frame\r\n";
    // One frame field of a mebibyte of 'A'.
    const std::string hugeLine =
        header + "2021-04-21 10:13:19," + std::string(1 << 20, 'A') + "\r\n";
    // 'Z' is no hex digit, so the 180-character frame field is not valid hex.
    const std::string badHex = header + "2021-04-21 10:13:19," + std::string(180, 'Z') + "\r\n";
    const BadFile cases[] = {
        {"empty.kss", FileKind::Kiss, "", 0},
        {"random.kss", FileKind::Kiss, RandomBytes(1 << 16, 1), 0},
        {"nofend.kss", FileKind::Kiss, std::string(50u << 20, 'A'), 0},
        {"nuls.kss", FileKind::Kiss, std::string(1 << 20, '\0'), 0},
        {"onefend.kss", FileKind::Kiss, "\xC0", 0},
        // Cut inside the second beacon: the first one still counts.
        {"cut.kss", FileKind::Kiss, BeaconGenerator::KissLog(beacons).substr(0, 200), 1},
        {"empty.csv", FileKind::Satnogs, "", 0},
        // Its lines end at every CR or LF byte; one of them has the length
        // of a frame line and gives a record of what it holds.
        {"random.csv", FileKind::Satnogs, RandomBytes(1 << 16, 2), 1},
        {"hugeline.csv", FileKind::Satnogs, hugeLine, 0},
        {"nuls.csv", FileKind::Satnogs, std::string(1 << 20, '\0'), 0},
        // Digits that are no hex digits read as 0: a beacon of zero bytes.
        {"badhex.csv", FileKind::Satnogs, badHex, 1},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const bool kiss = c.kind == FileKind::Kiss;
        // The good file's "a_" prefix and the bad one's "b_" prefix make SortedPaths load the good
        // file first and the bad one last.
        const QString good = dir.filePath(kiss ? "a_good.kss" : "a_good.csv");
        const QString bad = dir.filePath(QStringLiteral("b_") + QString::fromLatin1(c.name));
        WriteFile(good,
                  kiss ? BeaconGenerator::KissLog(beacons) : BeaconGenerator::SatnogsCsv(beacons));
        WriteFile(bad, c.bytes);

        ProgramState state;
        test::RecordingDisplay display;
        // Loading the good file alone gives the record count that the second load must keep.
        ASSERT_TRUE(LoadFiles(state, display, c.kind, {good}, true));
        const int goodRecords = state.RecordCount();
        ASSERT_GT(goodRecords, 0);
        // Records and the recording display are reset so the second load is counted from nothing.
        state.Records.Clear();
        display = test::RecordingDisplay();
        ASSERT_TRUE(LoadFiles(state, display, c.kind, SortedPaths({bad, good}), true));
        // The bad file may only add its own extraRecords; the good file's records survive whatever
        // it holds.
        EXPECT_EQ(state.RecordCount(), goodRecords + c.extraRecords);
        EXPECT_EQ(display.refreshes, 2); // the panel was refreshed after each file
        EXPECT_EQ(state.InputPath, bad);
        EXPECT_EQ(display.status.last(), bad); // the status line names the file
        // SatNOGS loads report duplicate removal in the frame log even when the last file was bad.
        if (!kiss) {
            EXPECT_NE(display.frameLog.find("after removing duplicates: "), std::string::npos);
        }
    }
}

TEST(BadInput, ConfIniOfBinaryContentGivesUsableSettings) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        QTemporaryDir dir;
        const QString path = dir.filePath("conf.ini");
        std::string bytes = RandomBytes(4096, seed);
        // The leading newline makes the key start a line of its own, whatever the random bytes
        // ended with.
        bytes += "\nTCP_PORT = 8001\n";
        WriteFile(path, bytes);
        const ConfIni ini = ReadConfIni(path);
        EXPECT_EQ(ini.Port, 8001);
        EXPECT_TRUE(ini.PortValid);
    }
    // A file that does not exist gives a port of 0 and an empty server rather than an error.
    const ConfIni missing = ReadConfIni(QStringLiteral("/nonexistent/conf.ini"));
    EXPECT_EQ(missing.Port, 0);
    EXPECT_TRUE(missing.Server.isEmpty());
}

namespace {

// A misbehaving KISS peer on 127.0.0.1.
class Peer : public QObject {
  public:
    // The result of listen is not checked; the loop passes every queued connection to the handler,
    // not only the first one.
    explicit Peer(std::function<void(QTcpSocket*)> onConnect) : onConnect_(std::move(onConnect)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) onConnect_(s);
        });
    }
    quint16 Port() const { return server_.serverPort(); }

  private:
    QTcpServer server_;
    std::function<void(QTcpSocket*)> onConnect_;
};

class Peers : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The clock is fixed so every record's time comes from it; five records numbered 1 to 5
        // are marked "kept" so their later loss or overwrite shows.
        clock.Set(QDateTime(QDate(2021, 4, 21), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch(), 0);
        // Records the program already holds.
        test::SetStoreCount(state.Records, 5);
        for (int n = 1; n <= 5; ++n) state.Records[static_cast<std::size_t>(n)].RxTime = "kept";
    }
    // Records are indexed from 1, matching the numbers set in SetUp.
    void ExpectOldRecordsKept() {
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(state.Records[static_cast<std::size_t>(n)].RxTime, "kept");
    }

    int argc = 1;
    char name[16] = "test_badinput";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    test::FixedClock clock;
    ProgramState state;
    test::RecordingDisplay display;
};

} // namespace

TEST_F(Peers, EndlessFrameWithoutFendStaysBounded) {
    BeaconGenerator gen(5);
    const std::string beacon = BeaconGenerator::DataFrame(gen.Beacons(1)[0].Frame);
    qint64 sent = 0;
    const std::string junk(1 << 16, 'A');
    Peer peer([&](QTcpSocket* s) {
        s->write(beacon.data(), static_cast<qint64>(beacon.size()));
        // Then 8 MB that never end a frame, one block per event-loop turn.
        auto more = std::make_shared<std::function<void()>>();
        *more = [&, s, more] {
            if (sent >= (8 << 20)) return;
            sent += s->write(junk.data(), static_cast<qint64>(junk.size()));
            // With the socket as context, the next block is only queued while the socket exists.
            QTimer::singleShot(0, s, *more);
        };
        (*more)();
    });
    LiveClient client(state, display, clock, dir.path());
    client.SetRemoteHost(QStringLiteral("127.0.0.1"));
    client.SetRemotePort(peer.Port());
    client.Connect();
    std::size_t maxPending = 0;
    // Pending() is sampled at every poll to record the largest backlog the receiver held; the wait
    // ends once all junk is sent, the socket is drained and the status reports a drop.
    test::WaitUntil(
        [&] {
            maxPending = std::max(maxPending, client.Receiver().Pending());
            return sent >= (8 << 20) && client.Socket().bytesAvailable() == 0 &&
                   display.status.join('\n').contains("was dropped");
        },
        20000);
    // The backlog seen at the polls never exceeded MaxKissFrameBytes, although 8 MiB arrived
    // without a frame end.
    EXPECT_LE(maxPending, MaxKissFrameBytes);
    // Six records: the five kept ones plus the beacon sent before the junk.
    EXPECT_EQ(state.RecordCount(), 6); // the beacon before the junk was decoded
    EXPECT_TRUE(display.status.join('\n').contains("was dropped"));
    ExpectOldRecordsKept();
    client.Close();
}

TEST_F(Peers, PeerThatClosesAtOnce) {
    // The peer closes each connection as soon as it is accepted, before sending anything.
    Peer peer([](QTcpSocket* s) { s->disconnectFromHost(); });
    LiveClient client(state, display, clock, dir.path());
    client.SetRemoteHost(QStringLiteral("127.0.0.1"));
    client.SetRemotePort(peer.Port());
    client.Connect();
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            // Either state counts, since an immediate close may be reported as an orderly peer
            // close or as a socket error.
            return client.State() == ConnectionState::PeerClosing ||
                   client.State() == ConnectionState::Error;
        },
        5000))
        << ConnectionStateText(static_cast<int>(client.State())).toStdString();
    EXPECT_EQ(state.RecordCount(), 5);
    ExpectOldRecordsKept();
    client.Close();
    // Close() must bring the client to Closed from either state.
    EXPECT_EQ(client.State(), ConnectionState::Closed);
}
