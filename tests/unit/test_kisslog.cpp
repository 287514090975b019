// The KISS log format: unescape, timestamp frames, data frames, the daily log.

#include "beacon_generator.h"
#include "beacondecoder.h"
#include "fixedclock.h"
#include "kissescape.h"
#include "kisslog.h"
#include "recordingdisplay.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace orv;
using orv::test::BeaconGenerator;
using orv::test::KissEscape;

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

const std::string Fend(1, static_cast<char>(FEND));

// A beacon whose battery voltage (channel 29) carries a marker value.
std::string MarkedBeacon(int marker) {
    std::string f = BeaconGenerator(7).Beacons(1)[0].Frame;
    f[58] = static_cast<char>(marker & 0xFF);
    f[59] = static_cast<char>(marker >> 8);
    return f;
}

struct Loaded {
    ProgramState state{QLocale(QStringLiteral("sv_SE"))};
    test::RecordingDisplay display;
    void Load(const std::string& bytes) { LoadKissBytes(state, display, bytes); }
    double Marker(int n) const { return state.Records[static_cast<std::size_t>(n)].Values[29]; }
    const std::string& RxTime(int n) const {
        return state.Records[static_cast<std::size_t>(n)].RxTime;
    }
};

} // namespace

// Each case pairs an input of KissUnescape with the output it must give. A FESC followed by
// neither TFEND nor TFESC passes through unchanged, even as the last byte, and the empty string
// stays empty.
TEST(KissUnescape, TwoPassesInOrder) {
    struct Case {
        std::string in, out;
    };
    // Worked case {DB DB DC}: the first DB is followed by DB, so it stays. The second DB with DC
    // becomes C0, giving DB C0. A pair is only found when FESC comes first.
    const Case cases[] = {
        {Bytes({0xDB, 0xDC}), Bytes({0xC0})},
        {Bytes({0xDB, 0xDD}), Bytes({0xDB})},
        // FESC TFESC TFEND is the escaped form of FESC TFEND, never FEND.
        {Bytes({0xDB, 0xDD, 0xDC}), Bytes({0xDB, 0xDC})},
        {Bytes({0x41, 0xDB, 0x42}), Bytes({0x41, 0xDB, 0x42})}, // lone FESC stays
        {Bytes({0xDB}), Bytes({0xDB})},
        {Bytes({0xDB, 0xDB, 0xDC}), Bytes({0xDB, 0xC0})},
        {Bytes({0xDC, 0xDD, 0x00}), Bytes({0xDC, 0xDD, 0x00})},
        {Bytes({0xDB, 0xDC, 0xDC}), Bytes({0xC0, 0xDC})},
        {"", ""},
    };
    // HexText of the input is streamed into the failure message so that a failing case shows its
    // raw bytes.
    for (const Case& c : cases)
        EXPECT_EQ(KissUnescape(c.in), c.out) << BeaconGenerator::HexText(c.in);
}

// The lambda is a reference for one pass: each FESC directly followed by `second` becomes
// `result`, and the pair is consumed. The expectation runs the TFEND pass before the TFESC pass,
// so KissUnescape must agree with that order on every input.
TEST(KissUnescape, SameAsTwoPlainPasses) {
    // Each pass written out byte by byte, for short strings of the bytes that
    // matter.
    auto pass = [](const std::string& s, unsigned char second, unsigned char result) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            // The check i + 1 < s.size() lets a trailing FESC fall through to the else branch
            // unchanged instead of reading past the end.
            if (static_cast<unsigned char>(s[i]) == FESC && i + 1 < s.size() &&
                static_cast<unsigned char>(s[i + 1]) == second) {
                out.push_back(static_cast<char>(result));
                // The second byte of a replaced pair is skipped, so it cannot start another pair
                // in the same pass.
                ++i;
            } else {
                out.push_back(s[i]);
            }
        }
        return out;
    };
    // Only the four KISS special bytes and one ordinary letter are drawn, so the random strings
    // often hold overlapping pairs such as FESC FESC TFEND.
    const char alphabet[] = {static_cast<char>(FESC), static_cast<char>(TFEND),
                             static_cast<char>(TFESC), static_cast<char>(FEND), 'a'};
    // Seed 3 fixes the 20000 strings, so a failure repeats on every run.
    std::mt19937 rng(3);
    for (int round = 0; round < 20000; ++round) {
        // rng() % 14 gives lengths from 0 to 13, and length 0 covers the empty input.
        std::string in(rng() % 14, ' ');
        for (char& c : in) c = alphabet[rng() % sizeof alphabet];
        EXPECT_EQ(KissUnescape(in), pass(pass(in, TFEND, FEND), TFESC, FESC))
            << BeaconGenerator::HexText(in);
    }
}

// The input holds every byte value from 0 to 255, followed by sequences that already look escaped.
TEST(KissUnescape, UndoesTheUsualEscape) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    all += Bytes({0xDB, 0xDC, 0xDB, 0xDD, 0xC0, 0xDB, 0xDB, 0xDC});
    const std::string escaped = KissEscape(all);
    // No FEND may remain after escaping, because FEND is what separates frames in a log.
    EXPECT_EQ(escaped.find(static_cast<char>(FEND)), std::string::npos);
    EXPECT_EQ(KissUnescape(escaped), all);
}

// MsDigits keeps ms % 1000 as three zero-padded digits. For example, 1000005 leaves 5 and gives
// "005", and 1999 gives "999".
TEST(MsDigits, ThreeDigitsOfTheRemainder) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {5, "005"}, {45, "045"}, {789, "789"}, {0, "000"}, {1000005, "005"}, {1999, "999"}};
    for (auto [ms, text] : cases) EXPECT_EQ(MsDigits(ms), text) << ms;
}

// DataFrame wraps the beacon in a FEND at each end, and inner is the same frame without them. Only
// bytes enclosed by two FENDs can become a record.
TEST(KissLog, PiecesBetweenFendBytesOnly) {
    const std::string frame = BeaconGenerator::DataFrame(MarkedBeacon(1));
    const std::string inner = frame.substr(1, frame.size() - 2); // without its FENDs
    struct Case {
        const char* what;
        std::string bytes;
        int records;
    };
    // In "cut off in the middle", the trailing 40 bytes start with a FEND but never get a closing
    // one, so they are dropped. In "shared FEND", the closing FEND of the first frame also opens
    // inner, which the final Fend closes.
    const Case cases[] = {
        {"no FEND", inner, 0},
        {"one FEND", Fend + inner, 0},
        {"frame before the first FEND", inner + Fend + Fend, 0},
        {"frame after the last FEND", Fend + Fend + inner, 0},
        {"cut off in the middle", frame + frame.substr(0, 40), 1},
        {"complete frame", frame, 1},
        {"FEND FEND between frames", frame + Fend + frame, 2},
        {"shared FEND", frame + inner + Fend, 2},
    };
    for (const Case& c : cases) {
        Loaded l;
        l.Load(c.bytes);
        EXPECT_EQ(l.state.RecordCount(), c.records) << c.what;
    }
}

// The command byte plays no part in deciding that a frame is data: 0x00, 0x19, 0x10 and 0xFF all
// decode. Payloads one byte shorter or longer than the beacon are rejected, so the length must
// match exactly.
TEST(KissLog, DataFramesByLengthAfterUnescape) {
    // Beacon bytes that need escaping: the frame is 91 bytes only after unescaping.
    std::string beacon = MarkedBeacon(0xC0DB);
    // Placing FEND, FESC and TFEND at bytes 20 to 22 makes the frame longer on the wire, while
    // bytes 58 and 59 keep the marker.
    beacon[20] = static_cast<char>(FEND);
    beacon[21] = static_cast<char>(FESC);
    beacon[22] = static_cast<char>(TFEND);
    struct Case {
        unsigned char command;
        std::string payload;
        int records;
    };
    const Case cases[] = {
        {0x00, beacon, 1},
        {0x19, beacon, 1},
        {0x10, beacon, 1},
        {0xFF, beacon, 1},
        {0x00, beacon.substr(0, 89), 0},
        {0x00, beacon + "x", 0},
        {0x00, beacon.substr(0, 8), 0}, // 9 bytes with command 0: data, not a timestamp
    };
    for (const Case& c : cases) {
        Loaded l;
        // A data frame must neither change the stamp nor lose it. Each record and frame log line
        // carries whatever RxTimestamp held before the frame.
        l.state.RxTimestamp = "before";
        l.Load(BeaconGenerator::DataFrame(c.payload, c.command));
        EXPECT_EQ(l.state.RecordCount(), c.records) << int(c.command) << " " << c.payload.size();
        EXPECT_EQ(l.state.RxTimestamp, "before");
        if (c.records) {
            // Bytes 58 and 59 read 0xDB and 0xC0, and 0xC0DB is 49371 unsigned, so the expected
            // value is 49371 - 65536 = -16165.
            EXPECT_EQ(l.Marker(1), 0xC0DB - 0x10000); // signed channel
            // A frame log line is the current stamp, " | ", the hex of the unescaped beacon, and
            // CRLF.
            EXPECT_EQ(l.display.frameLog, "before | " + BeaconGenerator::HexText(beacon) + "\r\n");
        } else {
            EXPECT_EQ(l.display.frameLog, "");
        }
    }
}

// Each case builds a binary timestamp frame: command byte 9 followed by the millisecond count as 8
// bytes, escaped and put between FENDs. A data frame follows, and its record must take the new
// stamp.
TEST(KissLog, BinaryTimestamps) {
    const DateTextFormat sv(QLocale(QStringLiteral("sv_SE")));
    struct Case {
        std::uint64_t ms;
        std::string expected;
    };
    // The stamp is the sv_SE date-time text, a dot, MsDigits and " UTC". For 2^64 - 1 =
    // 18446744073709551615, the remainder is 615, so only ".615 UTC" remains once the date text is
    // empty.
    const Case cases[] = {
        {1000005, "1970-01-01 00:16:40.005 UTC"},
        {1618999999999ULL, "2021-04-21 10:13:19.999 UTC"},
        {0, "1970-01-01.000 UTC"}, // midnight: the date alone
        {86400000ULL * 3 + 7, "1970-01-04.007 UTC"},
        // Far beyond the representable dates: the date text is empty.
        {0xFFFFFFFFFFFFFFFFULL, ".615 UTC"},
        {400000000000000ULL, ".000 UTC"},
    };
    for (const Case& c : cases) {
        std::string body = Bytes({9});
        // The loop runs k from 7 down to 0, so the highest byte is pushed first and the count is
        // written big-endian.
        for (int k = 7; k >= 0; --k) body.push_back(static_cast<char>((c.ms >> (8 * k)) & 0xFF));
        Loaded l;
        l.Load(Fend + KissEscape(body) + Fend + BeaconGenerator::DataFrame(MarkedBeacon(1)));
        EXPECT_EQ(l.state.RxTimestamp, c.expected) << c.ms;
        ASSERT_EQ(l.state.RecordCount(), 1);
        EXPECT_EQ(l.RxTime(1), c.expected);
    }
}

// With en_US the date part comes from state.DateText for that locale, so the stamp no longer
// starts with the year as the sv_SE form does. The millisecond digits are still 1618999999123 %
// 1000 = 123.
TEST(KissLog, BinaryTimestampFollowsTheRegionalForm) {
    ProgramState state{QLocale(QStringLiteral("en_US"))};
    NullDisplay display;
    LoadKissBytes(state, display, BeaconGenerator::BinaryTimestampFrame(1618999999123LL));
    EXPECT_EQ(state.RxTimestamp, state.DateText.Text(UnixToDate(1618999999.0)) + ".123 UTC");
    EXPECT_NE(state.RxTimestamp.substr(0, 4), "2021");
}

// The frame is command byte 9 followed by the text, and the command byte counts as position 0. A
// stamp is taken only when the first "UTC" starts at index 24 or later; the 27 bytes ending with
// that UTC become the stamp, whatever they hold. Otherwise the earlier stamp stays.
TEST(KissLog, TextTimestamps) {
    const std::string ts = "2021-04-21 10:13:19.123 UTC";
    struct Case {
        const char* what;
        std::string text; // after the command byte
        std::string expected;
    };
    // In "as written", UTC starts at frame index 25, so indices 1 to 27 are taken. In "UTC at
    // position 24", it starts at index 23, too early, so "kept" remains. In "first UTC counts",
    // the UTC at index 1 decides, and the later one is never looked at.
    const Case cases[] = {
        {"as written", ts, ts},
        // The command byte itself is then the first of the 27 characters.
        {"UTC at position 25", ts.substr(1), "\x09" + ts.substr(1)},
        {"UTC at position 24", ts.substr(2), "kept"},
        {"no UTC", "2021-04-21 10:13:19.123 utc", "kept"},
        {"text before", "rx at 2021-04-21 10:13:19.123 UTC+0", ts},
        {"first UTC counts", "UTC 2021-04-21 10:13:19.123 UTC", "kept"},
        {"high bytes and TAB", "\xE4\t2021-04-21 10:13:19.1 UTC",
         "\xE4\t2021-04-21 10:13:19.1 UTC"},
        {"short, with UTC", "1234UTC", "kept"},
    };
    for (const Case& c : cases) {
        Loaded l;
        l.state.RxTimestamp = "kept";
        // The data frame after the text stamp shows that its record takes the same text as
        // RxTimestamp.
        l.Load(Fend + KissEscape("\x09" + c.text) + Fend +
               BeaconGenerator::DataFrame(MarkedBeacon(3)));
        EXPECT_EQ(l.state.RxTimestamp, c.expected) << c.what;
        EXPECT_EQ(l.RxTime(1), c.expected) << c.what;
    }
}

// A data frame that comes before any stamp in the load keeps the stamp the state already had. Each
// stamp then applies to every following data frame until the next stamp replaces it.
TEST(KissLog, TimestampAppliesUntilTheNextOne) {
    const std::int64_t t1 = 1618999200123LL, t2 = 1618999260456LL;
    Loaded l;
    l.state.RxTimestamp = "earlier";
    l.Load(BeaconGenerator::DataFrame(MarkedBeacon(1)) + BeaconGenerator::TextTimestampFrame(t1) +
           BeaconGenerator::DataFrame(MarkedBeacon(2)) +
           BeaconGenerator::DataFrame(MarkedBeacon(3)) + BeaconGenerator::TextTimestampFrame(t2) +
           BeaconGenerator::DataFrame(MarkedBeacon(4)));
    ASSERT_EQ(l.state.RecordCount(), 4);
    const std::string s1 = BeaconGenerator::UtcText(t1) + " UTC";
    const std::string s2 = BeaconGenerator::UtcText(t2) + " UTC";
    // Text stamps read back as UtcText of the time plus " UTC".
    const std::string expected[] = {"earlier", s1, s1, s2};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(l.RxTime(n), expected[n - 1]);
        EXPECT_EQ(l.Marker(n), n);
    }
}

// File a sets a text stamp. The first frame of b comes before b's own stamp, so it must carry a's
// stamp, because the state outlives each LoadKissFile call.
TEST(KissLog, FilesCarryTheTimestampOverAndRefreshEach) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file closes when f leaves the lambda, so its bytes are on disk before LoadKissFile reads
    // it.
    auto write = [&](const QString& name, const std::string& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return f.fileName();
    };
    const std::int64_t t1 = 1618999200123LL;
    const QString a = write("a.kss", BeaconGenerator::TextTimestampFrame(t1) +
                                         BeaconGenerator::DataFrame(MarkedBeacon(1)));
    const QString b = write("b.kss", BeaconGenerator::DataFrame(MarkedBeacon(2)) +
                                         BeaconGenerator::BinaryTimestampFrame(t1 + 1000) +
                                         BeaconGenerator::DataFrame(MarkedBeacon(3)));
    Loaded l;
    LoadKissFile(l.state, l.display, a);
    LoadKissFile(l.state, l.display, dir.filePath("missing.kss"));
    LoadKissFile(l.state, l.display, b);
    // The three LoadKissFile calls, the missing file among them, give three refreshes.
    EXPECT_EQ(l.display.refreshes, 3);
    ASSERT_EQ(l.state.RecordCount(), 3);
    EXPECT_EQ(l.RxTime(2), BeaconGenerator::UtcText(t1) + " UTC");
    // The binary stamp t1 + 1000 is one second after t1's 10:00:00.123, which gives 10:00:01.123.
    EXPECT_EQ(l.RxTime(3), "2021-04-21 10:00:01.123 UTC");
}

// The log has noise before its first FEND, 60 beacons, and an unfinished frame at the end. Fed in
// pieces, it must give the same records, frame log and stamp as one load, so the reader must keep
// partial frames between Feed calls.
TEST(KissLog, ReadInPartsAsIfWhole) {
    BeaconGenerator gen(8);
    // Noise before the first FEND and an unfinished frame after the last.
    const std::string log = "noise" + BeaconGenerator::KissLog(gen.Beacons(60)) +
                            BeaconGenerator::DataFrame(MarkedBeacon(5)).substr(0, 40);
    Loaded whole;
    whole.Load(log);
    ASSERT_EQ(whole.state.RecordCount(), 60);
    std::mt19937 rng(2);
    // With longest = 1, every piece is one byte. With 200, pieces often span several frames.
    for (std::size_t longest : {std::size_t{1}, std::size_t{7}, std::size_t{200}}) {
        Loaded parts;
        KissLogReader reader(parts.state, parts.display);
        for (std::size_t at = 0; at < log.size();) {
            // Each piece has 1 + rng() % longest bytes, capped by what is left of the log.
            const std::size_t n = std::min(log.size() - at, 1 + rng() % longest);
            reader.Feed(std::string_view(log).substr(at, n));
            at += n;
        }
        ASSERT_EQ(parts.state.RecordCount(), 60) << longest;
        for (int n = 1; n <= 60; ++n) {
            const auto& a = whole.state.Records[static_cast<std::size_t>(n)];
            const auto& b = parts.state.Records[static_cast<std::size_t>(n)];
            EXPECT_EQ(a.Values, b.Values) << n;
            EXPECT_EQ(a.RxTime, b.RxTime) << n;
        }
        // The frame log must match too, so no frame may be logged twice or split across pieces.
        EXPECT_EQ(parts.display.frameLog, whole.display.frameLog) << longest;
        EXPECT_EQ(parts.state.RxTimestamp, whole.state.RxTimestamp) << longest;
    }
}

// Each record is checked against DecodeValues run on the generated beacon, copied into the
// FrameBuffer from index 1 with index 0 left zero.
TEST(KissLog, GeneratedLogLoadsEveryBeacon) {
    BeaconGenerator gen(42);
    const auto beacons = gen.Beacons(300);
    Loaded l;
    l.Load(BeaconGenerator::KissLog(beacons));
    ASSERT_EQ(l.state.RecordCount(), 300);
    for (int n = 1; n <= 300; ++n) {
        const auto& b = beacons[static_cast<std::size_t>(n - 1)];
        FrameBuffer fb{};
        std::copy(b.Frame.begin(), b.Frame.end(), fb.begin() + 1);
        TelemetryRecord expected;
        DecodeValues(fb, l.state.DateText, expected);
        EXPECT_EQ(l.state.Records[static_cast<std::size_t>(n)].Values, expected.Values) << n;
        const std::string rx = l.RxTime(n);
        // Only the last 8 characters are compared: the dot, three millisecond digits and " UTC".
        // The date text depends on the locale form; these do not.
        EXPECT_EQ(rx.substr(rx.size() - 8), BeaconGenerator::UtcText(b.RxMs).substr(19) + " UTC");
    }
    EXPECT_EQ(l.display.address, "OR4VTA-5->CQ");
}

// The buffer already holds "old", so the frame is appended after it. That puts FEND at byte 3,
// command 9 at byte 4, the 27-character stamp at bytes 5 to 31, and FEND at byte 32, for 33 bytes
// in all.
TEST(TimestampFrame, WritesThirtyBytesAndReadsBack) {
    test::FixedClock clock;
    // 2021-04-21 01:30:00.042 local, two hours east on daylight time.
    clock.Set(1618968600042LL, 60, 60, true);
    ProgramState state;
    QBuffer log;
    log.open(QIODevice::ReadWrite);
    log.write("old");
    ASSERT_TRUE(WriteTimestampFrame(log, state, clock));
    // The stamp is in UTC, so local 01:30 on the 21st becomes 23:30 on the 20th.
    EXPECT_EQ(state.RxTimestamp, "2021-04-20 23:30:00.042 UTC");
    const QByteArray bytes = log.data();
    ASSERT_EQ(bytes.size(), 33);
    EXPECT_EQ(static_cast<unsigned char>(bytes[3]), FEND);
    EXPECT_EQ(bytes[4], '\x09');
    EXPECT_EQ(bytes.mid(5, 27).toStdString(), state.RxTimestamp);
    EXPECT_EQ(static_cast<unsigned char>(bytes[32]), FEND);

    // Reading the buffer back ignores "old", since it comes before the first FEND, and yields the
    // same stamp text.
    ProgramState reader;
    NullDisplay display;
    LoadKissBytes(reader, display, std::string_view(bytes.constData(), bytes.size()));
    EXPECT_EQ(reader.RxTimestamp, state.RxTimestamp);

    // The daily file takes its name from the UTC date, 2021-04-20, not from the local date.
    EXPECT_EQ(DailyLogPath(QStringLiteral("/opt/orv"), clock),
              QStringLiteral("/opt/orv/2021-04-20_tessik.kss"));
}

// A buffer opened read-only refuses the write, and WriteTimestampFrame reports that by returning
// false.
TEST(TimestampFrame, FailedWriteIsReported) {
    test::FixedClock clock;
    ProgramState state;
    QBuffer log;
    log.open(QIODevice::ReadOnly);
    EXPECT_FALSE(WriteTimestampFrame(log, state, clock));
}

// A run without FEND is never held, however long: only the cap's bytes wait
// for a FEND. The run is skipped with the frame it opened, and the frames
// after its closing FEND decode as ever. The beacon's 91 bytes, escaped to
// at most 182, stay far below the cap.
TEST(KissLog, RunWithoutFendIsSkippedUnheld) {
    const std::string stamp = BeaconGenerator::TextTimestampFrame(1618999200123LL);
    std::string escapedBeacon = MarkedBeacon(7);
    // Thirty FENDs in bytes 20 to 49 make the beacon's frame much longer on the wire. Bytes 58 and
    // 59 keep marker 7.
    std::fill(escapedBeacon.begin() + 20, escapedBeacon.begin() + 50, static_cast<char>(FEND));
    struct Case {
        const char* name;
        std::string head; // before the run
        std::size_t run;  // bytes without FEND
    };
    // A run of 3 << 20 bytes is 3 MiB. The last case is one byte over MaxKissFrameBytes.
    const std::vector<Case> cases = {
        {"run opens the log", "", std::size_t{3} << 20},
        {"run after a frame", BeaconGenerator::DataFrame(MarkedBeacon(1)), std::size_t{3} << 20},
        {"run just over the cap", BeaconGenerator::DataFrame(MarkedBeacon(1)),
         MaxKissFrameBytes + 1},
    };
    for (const Case& c : cases) {
        Loaded l;
        KissLogReader reader(l.state, l.display);
        // The head is fed alone, then a single FEND that opens a frame the run of 'x' bytes never
        // closes.
        reader.Feed(c.head);
        reader.Feed(std::string(1, static_cast<char>(FEND)));
        // The run is fed in 64 KiB pieces. Pending after each piece shows how many bytes the
        // reader still holds.
        const std::string part(std::size_t{1} << 16, 'x');
        std::size_t mostHeld = 0;
        for (std::size_t fed = 0; fed < c.run; fed += part.size()) {
            reader.Feed(std::string_view(part).substr(0, std::min(part.size(), c.run - fed)));
            mostHeld = std::max(mostHeld, reader.Pending());
        }
        EXPECT_LE(mostHeld, MaxKissFrameBytes) << c.name;
        // The stamp frame's opening FEND ends the run, and the run is dropped with its frame. The
        // stamp and both data frames then decode as usual.
        reader.Feed(stamp + BeaconGenerator::DataFrame(MarkedBeacon(2)) +
                    BeaconGenerator::DataFrame(escapedBeacon));
        // A non-empty head holds one data frame, which is already a record.
        const int before = c.head.empty() ? 0 : 1;
        ASSERT_EQ(l.state.RecordCount(), before + 2) << c.name;
        EXPECT_EQ(l.Marker(before + 1), 2) << c.name;
        EXPECT_EQ(l.Marker(before + 2), 7) << c.name;
        EXPECT_EQ(l.RxTime(before + 2), "2021-04-21 10:00:00.123 UTC") << c.name;
        EXPECT_EQ(reader.Pending(), 0u) << c.name;
    }
}
