// The live client: arrivals, the daily log and the connection states, against
// a KISS server made here on 127.0.0.1.

#include "beacondecoder.h"
#include "fixedclock.h"
#include "kisslog.h"
#include "liveclient.h"
#include "programinfo.h"
#include "reconnectbackoff.h"
#include "recordingdisplay.h"
#include "storecount.h"
#include "utcclock.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sys/resource.h>
#include <vector>

using namespace orv;
using orv::test::WaitUntil;
using namespace std::string_literals;

namespace {

// The date and time given are taken as UTC. The clock's offset is passed separately to
// FixedClock::Set.
std::int64_t LocalMs(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

// A 90-byte beacon told apart by its first solar panel current (offset 30).
std::string Beacon(int id, bool withSpecialBytes = false) {
    // Bytes 0 to 15 are a fixed header. The rest follow a pattern masked with 0x3F, so these
    // filler bytes stay between 0 and 63 and are never FEND or FESC.
    std::string f(BeaconLength, '\0');
    const int addr[16] = {0x86, 0xA2, 0x40, 0x40, 0x40, 0x40, 0xE0, 0x9E,
                          0xA4, 0x62, 0xAC, 0x9C, 0xA8, 0x61, 0x03, 0xF0};
    for (int k = 0; k < 16; ++k) f[static_cast<std::size_t>(k)] = static_cast<char>(addr[k]);
    for (std::size_t k = 16; k < f.size(); ++k) f[k] = static_cast<char>((k * 7 + id) & 0x3F);
    // The id is stored low byte first in bytes 30 and 31, and Values[0] reads it back. An id whose
    // low byte is 0xC0 or 0xDB still gets escaped by KissFrame.
    f[30] = static_cast<char>(id & 0xFF);
    f[31] = static_cast<char>(id >> 8);
    // The special bytes put a FEND and FESC TFEND at 40 to 42 and FESC TFESC at 60 to 61. A FEND
    // in the last byte, 89, checks escaping right at the frame's end.
    if (withSpecialBytes) {
        f[40] = static_cast<char>(0xC0);
        f[41] = static_cast<char>(0xDB);
        f[42] = static_cast<char>(0xDC);
        f[60] = static_cast<char>(0xDB);
        f[61] = static_cast<char>(0xDD);
        f[89] = static_cast<char>(0xC0);
    }
    return f;
}

// HexByte per byte gives the same hex form that the frame log shows.
std::string Hex(std::string_view bytes) {
    std::string out;
    for (char c : bytes) out += HexByte(static_cast<std::uint8_t>(c));
    return out;
}

// Each byte is looked at once, so the two bytes produced for FEND or FESC are never escaped again.
std::string Escape(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == FEND)
            out += "\xDB\xDC";
        else if (b == FESC)
            out += "\xDB\xDD";
        else
            out.push_back(c);
    }
    return out;
}

// FEND, command byte, escaped frame, FEND: what a KISS server sends.
std::string KissFrame(std::string_view frame, char command = 0) {
    // A plain beacon gives 1 + 1 + 90 + 1 = 93 bytes. Escaping makes a frame with special bytes
    // longer.
    std::string out = "\xC0";
    out.push_back(command);
    out += Escape(frame);
    out.push_back('\xC0');
    return out;
}

std::string ReadAll(const QString& path) {
    QFile f(path);
    // A log that cannot be opened reads as the empty string.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// Everything the receiver works on, with a fixed clock and a fresh log folder.
class Arrivals : public ::testing::Test {
  protected:
    // The clock is fixed at 2026-12-13 10:00:00.042, and each test logs into its own temporary
    // folder.
    Arrivals() {
        clock.Set(LocalMs(2026, 12, 13, 10, 0, 0, 42), 0);
        logDir = tmp.path();
    }

    // The log entry of one accepted frame at the fixed time.
    std::string Entry(std::string_view sent) const {
        // An entry is the timestamp frame the receiver writes first, followed by the received
        // frame exactly as it arrived, still escaped.
        std::string entry = "\xC0\x09";
        entry += UtcTimestamp(clock);
        entry += " UTC\xC0";
        entry += sent;
        return entry;
    }
    // The first 10 characters of UtcTimestamp are the UTC date. The path is worked out from the
    // clock at each call, so after clock.Set it names the new day's file.
    QString LogPath() const {
        return logDir + QLatin1Char('/') +
               QString::fromStdString(UtcTimestamp(clock).substr(0, 10)) +
               QStringLiteral("_tessik.kss");
    }

    QTemporaryDir tmp;
    QString logDir;
    ProgramState state{QLocale::c()};
    test::RecordingDisplay display;
    test::FixedClock clock;
};

} // namespace

// Values[0] of each record is the id from bytes 30 and 31. A record's RxTime is the bare
// UtcTimestamp, while state.RxTimestamp adds " UTC".
TEST_F(Arrivals, BeaconIsDecodedAndLoggedAsItCame) {
    KissReceiver rx(state, display, clock, logDir);
    const std::string plain = KissFrame(Beacon(1));
    const std::string special = KissFrame(Beacon(2, true));
    ASSERT_EQ(plain.size(), 93u);
    ASSERT_GT(special.size(), 93u);

    rx.HandleRead(plain);
    EXPECT_EQ(state.RecordCount(), 1);
    EXPECT_EQ(state.Records[1].Values[0], 1);
    EXPECT_EQ(state.Records[1].RxTime, UtcTimestamp(clock));
    // The status counts the frame's bytes as received (93 here) and shows the path with native
    // separators.
    EXPECT_EQ(display.status.last(), LogAddedText(93, LogPath()));
    EXPECT_EQ(display.status.last(),
              QStringLiteral("93 bytes has been added to ") + QDir::toNativeSeparators(LogPath()));
    EXPECT_EQ(state.RxTimestamp, UtcTimestamp(clock) + " UTC");
    EXPECT_EQ(display.arrivalRefreshes, 1);

    // 0xC0 and 0xDB in the beacon: decoded after unescaping, logged escaped.
    rx.HandleRead(special);
    ASSERT_EQ(state.RecordCount(), 2);
    FrameBuffer fb{};
    const std::string b2 = Beacon(2, true);
    std::copy(b2.begin(), b2.end(), fb.begin() + 1);
    TelemetryRecord expected;
    DecodeValues(fb, state.DateText, expected);
    EXPECT_EQ(state.Records[2].Values, expected.Values);
    // The frame log shows the unescaped beacon in hex.
    const std::string logLine = UtcTimestamp(clock) + " | " + Hex(b2) + "\r\n";
    ASSERT_GE(display.frameLog.size(), logLine.size());
    EXPECT_EQ(display.frameLog.substr(display.frameLog.size() - logLine.size()), logLine);

    // The log keeps frames escaped as they came, while decoding works on the unescaped bytes.
    EXPECT_EQ(ReadAll(LogPath()), Entry(plain) + Entry(special));
}

// Two bare FENDs come first. The frame with 9 bytes after the command is neither logged nor
// decoded, while the 10-byte one is logged but is not a beacon.
TEST_F(Arrivals, ShortAndOtherFramesOfOneRead) {
    KissReceiver rx(state, display, clock, logDir);
    const std::string shortFrame = "\xC0\x00"
                                   "123456789\xC0"s; // 9 bytes after the command
    const std::string tenBytes = "\xC0\x00"
                                 "0123456789\xC0"s; // logged, not decoded
    const std::string twoBeacons = KissFrame(Beacon(3)) + KissFrame(Beacon(4, true));
    rx.HandleRead(std::string("\xC0\xC0", 2) + shortFrame + tenBytes);
    // The five noise bytes come after the last FEND of the previous read, so the next FEND closes
    // them as a 5-byte frame that is too short for the log.
    rx.HandleRead(std::string("\x01\x02\x03\x04\x05", 5)); // noise of 5 bytes
    rx.HandleRead(twoBeacons);

    EXPECT_EQ(state.RecordCount(), 2);
    EXPECT_EQ(state.Records[1].Values[0], 3);
    EXPECT_EQ(state.Records[2].Values[0], 4);
    EXPECT_EQ(display.arrivalRefreshes, 3); // once per read
    EXPECT_EQ(ReadAll(LogPath()),
              Entry(tenBytes) + Entry(KissFrame(Beacon(3))) + Entry(KissFrame(Beacon(4, true))));
}

// The frame is fed one byte per read. Every read triggers a refresh, yet the frame is decoded once
// and logged as one entry.
TEST_F(Arrivals, FrameInPiecesIsOneArrival) {
    KissReceiver rx(state, display, clock, logDir);
    const std::string frame = KissFrame(Beacon(5, true));
    for (char c : frame) rx.HandleRead(std::string_view(&c, 1));
    EXPECT_EQ(state.RecordCount(), 1);
    EXPECT_EQ(display.arrivalRefreshes, static_cast<int>(frame.size()));
    EXPECT_EQ(ReadAll(LogPath()), Entry(frame));
}

TEST_F(Arrivals, NewUtcDayStartsTheNextFile) {
    KissReceiver rx(state, display, clock, logDir);
    clock.Set(LocalMs(2026, 12, 13, 23, 59, 59, 999), 0);
    const QString first = LogPath();
    rx.HandleRead(KissFrame(Beacon(1)));
    const std::string firstBytes = ReadAll(first);

    // Local time in a zone two hours east: the UTC date decides.
    clock.Set(LocalMs(2026, 12, 14, 2, 0, 0, 5), 120);
    const QString second = LogPath();
    ASSERT_NE(first, second);
    EXPECT_TRUE(second.endsWith(QStringLiteral("2026-12-14_tessik.kss")));
    rx.HandleRead(KissFrame(Beacon(2)));
    // Once the UTC date changes, the earlier file must stay exactly as it was. The new file holds
    // only the new entry.
    EXPECT_EQ(ReadAll(first), firstBytes);
    EXPECT_EQ(ReadAll(second), Entry(KissFrame(Beacon(2))));
}

// The file is created with other bytes before the receiver exists. The receiver must append after
// them, not replace them.
TEST_F(Arrivals, LogIsAppendedNeverTruncated) {
    const std::string earlier = "earlier bytes";
    {
        QFile f(LogPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier.data(), static_cast<qint64>(earlier.size()));
    }
    KissReceiver rx(state, display, clock, logDir);
    rx.HandleRead(KissFrame(Beacon(1)));
    EXPECT_EQ(ReadAll(LogPath()), earlier + Entry(KissFrame(Beacon(1))));
}

TEST_F(Arrivals, LogFailureShowsOneBoxPerEpisode) {
    const QString missing = tmp.path() + QStringLiteral("/gone");
    // The log folder does not exist, so every log write fails while decoding goes on.
    KissReceiver rx(state, display, clock, missing);
    rx.HandleRead(KissFrame(Beacon(1)));
    rx.HandleRead(KissFrame(Beacon(2)));
    EXPECT_EQ(state.RecordCount(), 2); // the records stay
    // Two failures in a row show one box.
    ASSERT_EQ(display.messages.size(), 1);
    EXPECT_TRUE(display.messages[0].endsWith(QStringLiteral("File Not Found")));
    EXPECT_TRUE(display.status.last().startsWith(QStringLiteral("frame not logged")));

    // A write that succeeds ends the episode; the next failure shows again.
    ASSERT_TRUE(QDir().mkpath(missing));
    // After mkpath the write succeeds, which ends the episode. Once the folder is removed again,
    // the next failure shows a second box.
    rx.HandleRead(KissFrame(Beacon(3)));
    EXPECT_TRUE(display.status.last().startsWith(QStringLiteral("93 bytes has been added")));
    ASSERT_TRUE(QDir(missing).removeRecursively());
    rx.HandleRead(KissFrame(Beacon(4)));
    EXPECT_EQ(display.messages.size(), 2);
    EXPECT_EQ(state.RecordCount(), 4);
}

TEST_F(Arrivals, FullDiskShowsDiskNotReady) {
    if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
    // Writes to /dev/full fail with ENOSPC. The symlink makes the daily log path point there.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), LogPath()));
    KissReceiver rx(state, display, clock, logDir);
    rx.HandleRead(KissFrame(Beacon(1)));
    rx.HandleRead(KissFrame(Beacon(2)));
    EXPECT_EQ(state.RecordCount(), 2);
    ASSERT_EQ(display.messages.size(), 1);
    EXPECT_TRUE(display.messages[0].endsWith(QStringLiteral("Disk Not Ready")));
    EXPECT_TRUE(display.status.last().startsWith(QStringLiteral("frame not logged")));
}

// A disk that fills or fails while an entry is written: the log keeps only
// whole entries, the status line gives the system's reason, and the first
// failure of the episode shows its box.
TEST_F(Arrivals, FailedWriteLeavesOnlyWholeEntries) {
    // Each case makes log writes fail in its own way, with a partial write first where takes
    // allows it.
    struct Case {
        const char* name;
        // Bytes the first failing call still takes (-1: none, 0: returns 0).
        int takes;
        int error;
        const char* caption; // empty: no box
    };
    const Case cases[] = {
        {"full after part of the entry", 40, ENOSPC, "Disk Not Ready"},
        {"full at once", -1, ENOSPC, "Disk Not Ready"},
        {"a write that takes nothing", 0, ENOSPC, "Disk Not Ready"},
        {"quota exceeded halfway", 100, EDQUOT, "Disk Not Ready"},
        {"device failed", 7, EIO, "Disk Not Ready"},
        {"file too large", 29, EFBIG, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // The fixture's logDir is pointed at this case's own folder before the receiver is built,
        // so LogPath names the file the receiver writes.
        logDir = dir.path();
        test::RecordingDisplay shown;
        ProgramState st{QLocale::c()};
        KissReceiver rx(st, shown, clock, logDir);
        bool failing = false;
        bool failedOnce = false; // within the current entry
        // The hook stands in for the system write call. It passes writes through until failing is
        // set.
        rx.SetLogWriteCall([&](int fd, const void* data, std::size_t size) -> ssize_t {
            if (!failing) return ::write(fd, data, size);
            // The first call of each entry either returns 0 or writes at most takes bytes. Every
            // later call fails with c.error. With takes = -1, the first call fails too.
            if (!failedOnce && c.takes >= 0) {
                failedOnce = true;
                if (c.takes == 0) return 0;
                return ::write(fd, data, std::min(size, static_cast<std::size_t>(c.takes)));
            }
            errno = c.error;
            return -1;
        });
        rx.HandleRead(KissFrame(Beacon(1)));
        failing = true;
        for (int id = 2; id <= 4; ++id) {
            failedOnce = false;
            rx.HandleRead(KissFrame(Beacon(id)));
            // The status gives the frame's 93 bytes, the path and the system's text for the error.
            EXPECT_EQ(shown.status.last(), LogFailedText(93, LogPath(), SystemErrorText(c.error)));
        }
        EXPECT_FALSE(shown.status.join(u'\n').contains(QStringLiteral("Unknown error")));
        // After three failed entries, the log still reads as entry 1 alone, so bytes a partial
        // write got in must not stay.
        EXPECT_EQ(ReadAll(LogPath()), Entry(KissFrame(Beacon(1))));
        const QStringList boxes = *c.caption
                                      ? QStringList{QString::fromLatin1(ProgramTitle) +
                                                    QStringLiteral(": ") + QLatin1String(c.caption)}
                                      : QStringList{};
        // Only ENOSPC, EDQUOT and EIO show a "Disk Not Ready" box, once for the three failures.
        // EFBIG shows none.
        EXPECT_EQ(shown.messages, boxes);

        // Space returns: logging goes on after the whole entries.
        failing = false;
        rx.HandleRead(KissFrame(Beacon(5)));
        EXPECT_EQ(shown.status.last(), LogAddedText(93, LogPath()));
        // The entry for beacon 5 must start right after entry 1, with no gap or leftover bytes.
        EXPECT_EQ(ReadAll(LogPath()), Entry(KissFrame(Beacon(1))) + Entry(KissFrame(Beacon(5))));
        EXPECT_EQ(st.RecordCount(), 5);
    }
}

// The same with the kernel's own partial write: a file size limit that the
// second entry crosses halfway.
TEST_F(Arrivals, PartialWriteOfTheKernelIsTakenBack) {
    // The current file size limit is saved, so the same values can be restored.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    KissReceiver rx(state, display, clock, logDir);
    rx.HandleRead(KissFrame(Beacon(1)));
    const std::string first = ReadAll(LogPath());
    rlimit limit = before;
    // The limit is 50 bytes past the current size. The next entry needs more than that (a 30-byte
    // stamp plus 93 bytes), so the kernel writes only part of it.
    limit.rlim_cur = first.size() + 50;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // Both the limit and the signal handler are restored before any expectation is checked.
    rx.HandleRead(KissFrame(Beacon(2)));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(display.status.last(), LogFailedText(93, LogPath(), SystemErrorText(EFBIG)));
    // The log must equal its state before the failed entry, so the kernel's partial bytes were
    // removed.
    EXPECT_EQ(ReadAll(LogPath()), first);
    rx.HandleRead(KissFrame(Beacon(3)));
    EXPECT_EQ(ReadAll(LogPath()), first + Entry(KissFrame(Beacon(3))));
}

TEST_F(Arrivals, FullStoreRollsAndStillLogs) {
    // The store is filled to RecordCapacity, and record 2 is marked so its move can be seen.
    test::SetStoreCount(state.Records, RecordCapacity);
    state.Records[2].RxTime = "second";
    KissReceiver rx(state, display, clock, logDir);
    rx.HandleRead(KissFrame(Beacon(1)));
    EXPECT_EQ(state.RecordCount(), RecordCapacity);
    // With the store full, one new beacon drops record 1. Old record 2 moves to slot 1 and the new
    // beacon takes the last slot, while the count stays at RecordCapacity.
    EXPECT_EQ(state.Records[1].RxTime, "second");
    EXPECT_EQ(state.Records[RecordCapacity].Values[0], 1);
    EXPECT_EQ(display.counts, std::vector<int>{RecordCapacity});
    EXPECT_EQ(display.address, "OR1VNT->CQ");
    EXPECT_EQ(ReadAll(LogPath()), Entry(KissFrame(Beacon(1))));
    // The status list holds only the log line and no store-full text.
    EXPECT_EQ(display.status, QStringList{LogAddedText(93, LogPath())});
}

TEST_F(Arrivals, MonthsOfBeaconsAllReachTheLogAndTheNewestStay) {
    // More beacons than the store holds, in reads of 500 frames.
    const int total = RecordCapacity + 1234;
    // Frames are collected in reads of 500, and the last read takes whatever is left.
    KissReceiver rx(state, display, clock, logDir);
    std::string log, read;
    for (int id = 1; id <= total; ++id) {
        const std::string frame = KissFrame(Beacon(id));
        log += Entry(frame);
        read += frame;
        if (id % 500 == 0 || id == total) {
            rx.HandleRead(read);
            read.clear();
        }
    }
    // EXPECT_TRUE on == prints no dump of the large strings on failure.
    EXPECT_TRUE(ReadAll(LogPath()) == log);
    ASSERT_EQ(state.RecordCount(), RecordCapacity);
    int wrong = 0;
    // Only the newest RecordCapacity beacons stay. Record n holds id total - RecordCapacity + n,
    // so record 1 holds 1235.
    for (int n = 1; n <= RecordCapacity; ++n)
        if (state.Records[static_cast<std::size_t>(n)].Values[0] != total - RecordCapacity + n)
            ++wrong;
    EXPECT_EQ(wrong, 0);
    // The store rolls over quietly, and no status ever reports it full.
    EXPECT_FALSE(display.status.join(QLatin1Char('\n')).contains(StoreFullText()));
}

TEST_F(Arrivals, OversizedFrameIsDroppedWithAStatus) {
    KissReceiver rx(state, display, clock, logDir);
    // The frame is a FEND followed by MaxKissFrameBytes + 1 'x' bytes, and no closing FEND ever
    // arrives.
    std::string oversized(MaxKissFrameBytes + 2, 'x');
    oversized[0] = '\xC0';
    rx.HandleRead(oversized);
    // The status names 4096. The held bytes stay at or below the cap.
    EXPECT_TRUE(display.status.last().contains(QStringLiteral("4096")));
    EXPECT_LE(rx.Pending(), MaxKissFrameBytes);
    // The beacon's opening FEND ends the oversized run, which is dropped with the 100 extra bytes.
    // Only the beacon reaches the store and the log.
    rx.HandleRead(std::string(100, 'x') + KissFrame(Beacon(1)));
    EXPECT_EQ(state.RecordCount(), 1);
    EXPECT_EQ(ReadAll(LogPath()), Entry(KissFrame(Beacon(1))));
}

// The delays before successive tries: doubling up to the last, and from the
// first again after a connection came up, however briefly.
TEST(ReconnectBackoff, Sequences) {
    // Try asks for the next delay, and Up reports a connection that came up.
    enum Step { Try, Up };
    struct Case {
        const char* name;
        ReconnectBackoff backoff;
        std::vector<Step> steps;
        std::vector<int> delays; // one per Try
    };
    // Each delay doubles the one before, up to the last. When last is below first, first repeats.
    // A zero delay becomes 1. Doubling 1 << 30 would go past the largest int, so the delay stops
    // at 2147483647.
    const Case cases[] = {
        {"default: 1 s doubling to 30 s",
         ReconnectBackoff(),
         {Try, Try, Try, Try, Try, Try, Try},
         {1000, 2000, 4000, 8000, 16000, 30000, 30000}},
        {"a connection that came up starts again",
         ReconnectBackoff(),
         {Try, Try, Try, Up, Try, Try},
         {1000, 2000, 4000, 1000, 2000}},
        {"a connection that dropped at once still starts again",
         ReconnectBackoff(),
         {Up, Try, Up, Try, Up, Try},
         {1000, 1000, 1000}},
        {"short delays for tests",
         ReconnectBackoff(50, 200),
         {Try, Try, Try, Try},
         {50, 100, 200, 200}},
        {"last below first", ReconnectBackoff(500, 100), {Try, Try}, {500, 500}},
        {"no zero delay", ReconnectBackoff(0, 0), {Try, Try}, {1, 1}},
        {"no overflow near the largest int",
         ReconnectBackoff(1 << 30, 2147483647),
         {Try, Try, Try},
         {1 << 30, 2147483647, 2147483647}},
    };
    // Each case is taken by value, so its backoff can change while cases stays const.
    for (Case c : cases) {
        std::vector<int> delays;
        for (Step s : c.steps) {
            if (s == Try)
                delays.push_back(c.backoff.NextDelayMs());
            else
                c.backoff.ConnectionUp();
        }
        EXPECT_EQ(delays, c.delays) << c.name;
    }
}

TEST(ConnectionStates, Texts) {
    // Values 0 to 9 have texts. 10 and -1 give the empty text.
    const std::pair<int, const char*> cases[] = {
        {0, "Closed"},
        {1, "Open"},
        {2, "Listening"},
        {3, "Connection pending"},
        {4, "Resolving host"},
        {5, "Host resolved"},
        {6, "Connecting"},
        {7, "Connected"},
        {8, "Peer is closing the connection"},
        {9, "Error"},
        {10, ""},
        {-1, ""},
    };
    for (const auto& [state, text] : cases)
        EXPECT_EQ(ConnectionStateText(state), QString::fromLatin1(text)) << state;
    using S = QAbstractSocket;
    // The first flag gives Error even on a connected socket. The second flag gives PeerClosing on
    // an unconnected one.
    EXPECT_EQ(ConnectionStateOf(S::UnconnectedState, false, false), ConnectionState::Closed);
    EXPECT_EQ(ConnectionStateOf(S::HostLookupState, false, false), ConnectionState::ResolvingHost);
    EXPECT_EQ(ConnectionStateOf(S::ConnectingState, false, false), ConnectionState::Connecting);
    EXPECT_EQ(ConnectionStateOf(S::ConnectedState, false, false), ConnectionState::Connected);
    EXPECT_EQ(ConnectionStateOf(S::UnconnectedState, false, true), ConnectionState::PeerClosing);
    EXPECT_EQ(ConnectionStateOf(S::UnconnectedState, true, false), ConnectionState::Error);
    EXPECT_EQ(ConnectionStateOf(S::ConnectedState, true, false), ConnectionState::Error);
}

namespace {

// A KISS server on 127.0.0.1 that plays a script of writes to each client,
// one write per event-loop turn with a pause between, and may close after it.
class KissServer : public QObject {
  public:
    // The server listens on port 0, so the system picks a free port, which Port reports. Each new
    // client plays the script from step 0.
    explicit KissServer(std::vector<std::string> script, bool closeAtEnd = true)
        : script_(std::move(script)), closeAtEnd_(closeAtEnd) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) Play(s, 0);
        });
    }
    quint16 Port() const { return server_.serverPort(); }
    bool Listening() const { return server_.isListening(); }
    int Finished() const { return finished_; }
    // script_ is public, so a test can change what the next connection gets.
    std::vector<std::string> script_;

  private:
    // Each step writes one part, then a 15 ms timer plays the next, so the parts reach the client
    // in separate reads.
    void Play(QTcpSocket* s, std::size_t step) {
        // QPointer becomes null if the socket is destroyed, and the timer's lambda checks it
        // before playing on.
        QPointer<QTcpSocket> socket(s);
        if (step == script_.size()) {
            ++finished_;
            if (closeAtEnd_) socket->disconnectFromHost();
            return;
        }
        socket->write(script_[step].data(), static_cast<qint64>(script_[step].size()));
        socket->flush();
        QTimer::singleShot(15, this, [this, socket, step] {
            if (socket) Play(socket, step + 1);
        });
    }

    QTcpServer server_;
    bool closeAtEnd_;
    // finished_ counts clients that reached the end of the script.
    int finished_ = 0;
};

class Loopback : public Arrivals {
  protected:
    int argc = 1;
    char name[16] = "test_liveclient";
    char* argv[2] = {name, nullptr};
    // Loopback adds the QCoreApplication whose event loop the sockets and timers need. argc and
    // argv come before it so they exist when it is built.
    QCoreApplication app{argc, argv};
};

} // namespace

TEST_F(Loopback, EveryBeaconOnceWhateverTheSegmentation) {
    const std::string f1 = KissFrame(Beacon(1));
    const std::string f2 = KissFrame(Beacon(2, true));
    const std::string f3 = KissFrame(Beacon(3));
    const std::string f4 = KissFrame(Beacon(4, true));
    const std::string f5 = KissFrame(Beacon(5));
    const std::string f6 = KissFrame(Beacon(6));
    // The 28-byte non-beacon frame is logged but adds no record.
    const std::string other = KissFrame("a frame that is not a beacon");
    const std::string shortFrame = "\xC0\x00"
                                   "ack\xC0"s;
    const std::string bare = "\xC0";
    // Beacon 7 is cut off when the server closes, so it is neither decoded nor logged. The 3-byte
    // "ack" frame is too short for the log.
    KissServer server({
        "noise" + f1,                                     // one per write, after noise
        f2.substr(0, 7), f2.substr(7, 50), f2.substr(57), // in pieces
        f3 + other + f4,                                  // several per write
        bare + bare + shortFrame,                         // bare FENDs and a short frame
        f5.substr(0, 40) + "", f5.substr(40) + f6.substr(0, 1), f6.substr(1),
        KissFrame(Beacon(7)).substr(0, 60), // closes mid-frame
    });
    ASSERT_TRUE(server.Listening());

    LiveClient client(state, display, clock, logDir);
    EXPECT_EQ(client.State(), ConnectionState::Closed);
    client.SetRemoteHost(QStringLiteral("127.0.0.1"));
    client.SetRemotePort(server.Port());
    client.Connect();
    // The server closes after its script, and the client must report PeerClosing.
    ASSERT_TRUE(WaitUntil([&] { return client.State() == ConnectionState::PeerClosing; }));

    ASSERT_EQ(state.RecordCount(), 6);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(state.Records[static_cast<std::size_t>(i)].Values[0], i);
    // The log keeps arrival order, with the non-beacon frame between beacons 3 and 4.
    EXPECT_EQ(ReadAll(LogPath()),
              Entry(f1) + Entry(f2) + Entry(f3) + Entry(other) + Entry(f4) + Entry(f5) + Entry(f6));
    EXPECT_EQ(ConnectionStateText(static_cast<int>(client.State())),
              QStringLiteral("Peer is closing the connection"));

    client.Close();
    EXPECT_EQ(client.State(), ConnectionState::Closed);
}

TEST_F(Loopback, NewConnectionDropsTheUnfinishedFrame) {
    const std::string f1 = KissFrame(Beacon(1));
    // The first connection sends only the first 50 bytes of frame 1, and the server then closes.
    KissServer server({f1.substr(0, 50)});
    LiveClient client(state, display, clock, logDir);
    client.SetRemoteHost(QStringLiteral("127.0.0.1"));
    client.SetRemotePort(server.Port());
    client.Connect();
    // Pending > 0 shows the unfinished bytes are held when the second Connect starts.
    ASSERT_TRUE(
        WaitUntil([&] { return server.Finished() == 1 && client.Receiver().Pending() > 0; }));

    // The next connection starts with the frame's tail, then a whole frame.
    server.script_ = {f1.substr(50) + KissFrame(Beacon(2))};
    // Connect must drop the held bytes. The tail of f1 then sits before the first FEND of the new
    // stream and is ignored.
    client.Connect();
    ASSERT_TRUE(WaitUntil([&] { return state.RecordCount() == 1; }));
    EXPECT_EQ(state.Records[1].Values[0], 2);
    EXPECT_EQ(ReadAll(LogPath()), Entry(KissFrame(Beacon(2))));
}

TEST_F(Loopback, StatesFromConnectingToClosed) {
    // closeAtEnd is false, so the connection stays up after the beacon.
    KissServer server({KissFrame(Beacon(1))}, false);
    LiveClient client(state, display, clock, logDir);
    client.SetRemoteHost(QStringLiteral("127.0.0.1"));
    client.SetRemotePort(server.Port());
    client.Connect();
    // On loopback the connection may already be up by the time State is read, so any of the three
    // states is allowed.
    const ConnectionState first = client.State();
    EXPECT_TRUE(first == ConnectionState::Connecting || first == ConnectionState::ResolvingHost ||
                first == ConnectionState::Connected);
    ASSERT_TRUE(WaitUntil([&] { return state.RecordCount() == 1; }));
    EXPECT_EQ(client.State(), ConnectionState::Connected);
    client.Close();
    EXPECT_EQ(client.State(), ConnectionState::Closed);
}

TEST_F(Loopback, ConnectionsThatCannotStartEndInError) {
    // A free port that nobody listens on.
    quint16 freePort = 0;
    {
        // Nothing listens on the probe's port once the probe closes.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    struct Case {
        QString host;
        qint64 port;
    };
    // The cases are port 0, a port above 65535, an empty host, the free port and a host name that
    // cannot be resolved. Each must end in Error with some status text.
    const Case cases[] = {
        {QStringLiteral("127.0.0.1"), 0},
        {QStringLiteral("127.0.0.1"), 70000},
        {QString(), 8001},
        {QStringLiteral("127.0.0.1"), freePort},
        {QStringLiteral("no-such-host.invalid"), 8001},
    };
    for (const Case& c : cases) {
        LiveClient client(state, display, clock, logDir);
        client.SetRemoteHost(c.host);
        client.SetRemotePort(c.port);
        display.status.clear();
        client.Connect();
        // The 30 s limit leaves time for the name lookup to fail.
        EXPECT_TRUE(WaitUntil([&] { return client.State() == ConnectionState::Error; }, 30000))
            << c.host.toStdString() << ":" << c.port;
        EXPECT_FALSE(display.status.isEmpty());
        EXPECT_EQ(ConnectionStateText(static_cast<int>(client.State())), QStringLiteral("Error"));
        client.Close();
        EXPECT_EQ(client.State(), ConnectionState::Closed);
    }
}

namespace {

// A clock that moves on by a millisecond at every reading.
class SteppingClock : public ClockSource {
  public:
    // Now is const but advances the mutable reading by 1 ms, so each arrival gets a different
    // stamp.
    ClockReading Now() const override {
        ClockReading r = reading;
        reading.LocalMs += 1;
        return r;
    }
    mutable ClockReading reading;
};

// A display whose modal box waits as a real one does: it runs the event loop
// until the test lets it close, and the handler that called it waits.
class WaitingDisplay : public test::RecordingDisplay {
  public:
    // The box is recorded and counted, then the event loop runs until closeWhen holds, for up to
    // 20 s.
    void ShowMessage(const QString& caption, const QString& text) override {
        RecordingDisplay::ShowMessage(caption, text);
        ++modal;
        WaitUntil(closeWhen, 20000);
    }
    std::function<bool()> closeWhen = [] { return true; };
    int modal = 0;
};

// Sends bytes to the first client and closes; later clients are closed at once.
class FloodServer : public QObject {
  public:
    // The server listens on a free port. Connections counts every client, so a value of 2 or more
    // shows the client reconnected.
    explicit FloodServer(QByteArray bytes) : bytes_(std::move(bytes)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                // Only the first client gets the bytes. disconnectFromHost closes the socket once
                // the queued bytes are written.
                if (connections_++ == 0) s->write(bytes_);
                s->disconnectFromHost();
            }
        });
    }
    quint16 Port() const { return server_.serverPort(); }
    int Connections() const { return connections_; }

  private:
    QTcpServer server_;
    QByteArray bytes_;
    int connections_ = 0;
};

} // namespace

// A log folder that fails for 300 beacons: every beacon is decoded and stamped
// as it comes, one box shows and nothing waits for it. Then the folder is
// back and logging goes on.
TEST_F(Loopback, FailingLogHoldsUpNoArrival) {
    constexpr int Beacons = 300;
    std::vector<std::string> script;
    // The 300 beacons go out as ten writes of 30 frames each.
    for (int first = 1; first <= Beacons; first += 30) {
        std::string part;
        for (int id = first; id < first + 30; ++id) part += KissFrame(Beacon(id));
        script.push_back(part);
    }
    // The server keeps the connection open. closeWhen releases the box only once the whole script
    // has played.
    KissServer server(script, false);
    const QString folder = tmp.filePath(QStringLiteral("not-yet"));
    SteppingClock stepping;
    // The stepping clock starts from the fixture's fixed time.
    stepping.reading = clock.reading;
    WaitingDisplay shown;
    shown.closeWhen = [&] { return server.Finished() == 1; };
    LiveClient client(state, shown, stepping, folder);
    client.SetRemoteHost(QStringLiteral("127.0.0.1"));
    client.SetRemotePort(server.Port());
    client.Connect();

    // All 300 beacons must arrive while the log keeps failing.
    EXPECT_TRUE(WaitUntil([&] { return state.RecordCount() == Beacons; }));
    ASSERT_EQ(state.RecordCount(), Beacons);
    EXPECT_EQ(shown.modal, 0);
    ASSERT_EQ(shown.messages.size(), 1);
    EXPECT_TRUE(shown.messages[0].endsWith(QStringLiteral(": File Not Found")));
    std::set<std::string> times;
    for (int n = 1; n <= Beacons; ++n) {
        const TelemetryRecord& r = state.Records[static_cast<std::size_t>(n)];
        EXPECT_EQ(r.Values[0], n);
        times.insert(r.RxTime);
    }
    // 300 different stamps show each beacon was stamped as it came, one clock reading each.
    EXPECT_EQ(times.size(), static_cast<std::size_t>(Beacons));

    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder now exists, and the next connection brings beacon 301.
    server.script_ = {KissFrame(Beacon(Beacons + 1))};
    client.Connect();
    ASSERT_TRUE(WaitUntil([&] { return state.RecordCount() == Beacons + 1; }));
    EXPECT_TRUE(shown.status.last().startsWith(QStringLiteral("93 bytes has been added")));
    ProgramState back{QLocale::c()};
    NullDisplay quiet;
    // The daily log holds beacon 301 alone, since no earlier frame was ever written. Its path
    // comes from the stepping clock's reading.
    LoadKissFile(back, quiet, DailyLogPath(folder, stepping.reading));
    ASSERT_EQ(back.RecordCount(), 1);
    EXPECT_EQ(back.Records[1].Values[0], Beacons + 1);
    EXPECT_EQ(shown.messages.size(), 1);
}

// A server that sends far more than one turn of the event loop should take:
// the client handles it in slices of bounded size, other events run between
// two slices, the socket holds no more than its buffer, and every frame the
// server sent is handled, also after it closed and while a reconnect is due.
TEST_F(Loopback, FloodIsHandledInSlicesWithEventsBetween) {
    // Frames of 10 bytes after the command byte: each is logged, none decoded.
    const std::string small = "\xC0\x00"
                              "0123456789\xC0"s;
    // Each frame has 13 bytes on the wire: FEND, command, ten digits and FEND.
    constexpr int Frames = 60000;
    QByteArray flood;
    for (int i = 0; i < Frames; ++i)
        flood.append(small.data(), static_cast<qsizetype>(small.size()));
    FloodServer server(flood);

    // SetStatusText counts the log statuses of 13-byte frames. RefreshAfterArrival runs once per
    // handled slice.
    struct SliceDisplay : test::RecordingDisplay {
        void SetStatusText(const QString& text) override {
            if (text.startsWith(QStringLiteral("13 bytes has been added"))) ++logged;
        }
        void RefreshAfterArrival() override {
            ++slices;
            maxFramesPerSlice = std::max(maxFramesPerSlice, logged - loggedBefore);
            loggedBefore = logged;
            // A probe posted at the previous slice that has not yet run shows that no queued event
            // ran between the two slices.
            if (probesRun != probesPosted) ++slicesWithoutEvents;
            ++probesPosted;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this] { ++probesRun; }, Qt::QueuedConnection);
            // bytesAvailable is sampled after each slice to see how much the socket holds.
            if (socket) maxBuffered = std::max(maxBuffered, socket->bytesAvailable());
        }
        QTcpSocket* socket = nullptr;
        int logged = 0, loggedBefore = 0, slices = 0, maxFramesPerSlice = 0;
        int probesPosted = 0, probesRun = 0, slicesWithoutEvents = 0;
        qint64 maxBuffered = 0;
    } shown;

    LiveClient client(state, shown, clock, logDir);
    shown.socket = &client.Socket();
    // A 1 ms backoff with reconnect on makes the client connect again soon after the server
    // closes.
    client.SetBackoff(ReconnectBackoff(1, 1));
    client.SetReconnect(true);
    client.SetRemoteHost(QStringLiteral("127.0.0.1"));
    client.SetRemotePort(server.Port());
    client.Connect();
    // Two connections together with all frames logged show the frames already buffered when the
    // server closed were still handled.
    ASSERT_TRUE(
        WaitUntil([&] { return shown.logged >= Frames && server.Connections() >= 2; }, 60000))
        << shown.logged;
    client.Close();

    EXPECT_EQ(shown.logged, Frames);
    // Each frame adds a 30-byte stamp frame plus its 13 bytes.
    EXPECT_EQ(ReadAll(LogPath()).size(), static_cast<std::size_t>(Frames) * (30 + small.size()));
    // A slice can end inside a frame that the next slice finishes, so one frame more than
    // ReadSliceBytes / 13 is allowed per slice.
    const int perSlice =
        static_cast<int>(LiveClient::ReadSliceBytes) / static_cast<int>(small.size());
    EXPECT_LE(shown.maxFramesPerSlice, perSlice + 1);
    EXPECT_GE(shown.slices, Frames / (perSlice + 1));
    // A queued probe runs between every two slices, so other events are never held up by the
    // flood.
    EXPECT_EQ(shown.slicesWithoutEvents, 0);
    EXPECT_LE(shown.maxBuffered, LiveClient::SocketBufferBytes);
}
