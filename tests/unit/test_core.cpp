// Field readers, conversions, date-time text, clock and the beacon decoder.

#include "beacondecoder.h"
#include "bytestonumber.h"
#include "datetext.h"
#include "fieldreaders.h"
#include "fileaccess.h"
#include "fixedclock.h"
#include "programstate.h"
#include "recordingdisplay.h"
#include "storecount.h"
#include "utcclock.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <random>

using namespace orv;
using orv::test::BytesToNumber;
using orv::test::NumberRead;
using orv::test::RangeRefusedText;

namespace {

FrameBuffer Buffer(std::initializer_list<int> bytesAtPos1) {
    FrameBuffer fb{};
    int pos = 1;
    for (int b : bytesAtPos1) fb[static_cast<std::size_t>(pos++)] = static_cast<std::uint8_t>(b);
    return fb;
}

std::int64_t Secs(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

// A 90-byte beacon with the address of the examples and the given bytes set.
std::string Beacon(std::initializer_list<std::pair<int, int>> offsetBytes = {}) {
    std::string f(BeaconLength, '\0');
    const int addr[14] = {0x86, 0xA2, 0x40, 0x40, 0x40, 0x40, 0xE0,
                          0xB0, 0xB0, 0x62, 0xB0, 0xB0, 0x40, 0x6B};
    for (int k = 0; k < 14; ++k) f[static_cast<std::size_t>(k)] = static_cast<char>(addr[k]);
    for (auto [off, b] : offsetBytes) f[static_cast<std::size_t>(off)] = static_cast<char>(b);
    return f;
}

} // namespace

TEST(FieldReaders, ReadTheirBytes) {
    struct Case {
        std::initializer_list<int> bytes;
        std::int64_t (*read)(const FrameBuffer&, int);
        std::int64_t expected;
    };
    const Case cases[] = {
        {{0x38, 0xFF}, GetU16LE, 65336},
        {{0x38, 0xFF}, GetS16LE, -200},
        {{0x00, 0x00, 0x00, 0x80}, GetS32LE, -2147483648LL},
        {{0xFF, 0xFF, 0xFF, 0xFF}, GetU32LE, 4294967295LL},
        {{0xFF, 0xFF, 0xFF, 0x7F}, GetS32LE, 2147483647},
        {{0x10, 0x79, 0x7F, 0x60}, GetS32LE, 1618966800},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(Buffer(c.bytes), 1), c.expected);

    const FrameBuffer fb = Buffer({0x80, 0x7F});
    EXPECT_EQ(GetS8(fb, 1), -128);
    EXPECT_EQ(GetS8(fb, 2), 127);
    EXPECT_EQ(GetU8(fb, 1), 128);
    EXPECT_EQ(GetBit(fb, 1, 7), 1);
    EXPECT_EQ(GetBit(fb, 1, 0), 0);
    // Readers at the top of the buffer stay inside it.
    FrameBuffer top{};
    top[252] = 1;
    top[255] = 0x80;
    EXPECT_EQ(GetS32LE(top, 252), -2147483647);
}

TEST(FieldReaders, FixedWidthReadersAgreeWithBytesToNumber) {
    std::mt19937 rng(5);
    for (int round = 0; round < 2000; ++round) {
        FrameBuffer fb{};
        for (int k = 1; k <= 4; ++k)
            fb[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(rng());
        const std::span<const std::uint8_t> two(&fb[1], 2), four(&fb[1], 4);
        EXPECT_EQ(GetU16LE(fb, 1), BytesToNumber(two, 1, 2, -1).Value);
        EXPECT_EQ(GetS16LE(fb, 1), BytesToNumber(two, 1, 2, 0).Value);
        EXPECT_EQ(GetU32LE(fb, 1), BytesToNumber(four, 1, 4, -1).Value);
        EXPECT_EQ(GetS32LE(fb, 1), BytesToNumber(four, 1, 4, 0).Value);
    }
}

TEST(FieldReaders, BytesToNumberRanges) {
    const std::uint8_t bytes[] = {0x01, 0xFF, 0x80};
    struct Case {
        std::int32_t start, end;
        std::int16_t unsignedFlag;
        double value;
        bool refused;
    };
    const Case cases[] = {
        {2, 2, 0, 255, false}, // a single byte is unsigned whatever the flag
        {1, 3, 0, 0x01 + 0xFF * 256.0 - 128 * 65536.0, false},
        {1, 0, -1, 0x01 + 0xFF * 256.0 + 128 * 65536.0, false}, // end < 1: the last index
        {0, 2, 0, 0, false},                                    // index 0 does not exist
        {1, 9, 0, 0, false},                                    // beyond the last index
        {3, 2, 0, -1, true},                                    // reversed
        {-1, 2, 0, -1, true},                                   // negative start
    };
    for (const Case& c : cases) {
        const NumberRead r = BytesToNumber(bytes, c.start, c.end, c.unsignedFlag);
        EXPECT_EQ(r.Value, c.value) << c.start << ".." << c.end;
        EXPECT_EQ(r.RangeRefused, c.refused) << c.start << ".." << c.end;
    }
    EXPECT_STREQ(RangeRefusedText, "Start record can not be greater then End record...!");
}

TEST(Conversions, HexAndPadding) {
    EXPECT_EQ(HexByte(0), "00");
    EXPECT_EQ(HexByte(10), "0A");
    EXPECT_EQ(HexByte(16), "10");
    EXPECT_EQ(HexByte(255), "FF");
    const std::pair<const char*, int> hex[] = {
        {"0x1f", 31}, {"0X1F", 31}, {"&HFF", 255}, {"&hff", 255}, {"A5", 165},
        {"", 0},      {"G1", 0},    {"1G", 1},     {"a", 10},     {"FFFFFFFF", -1}};
    for (auto [text, value] : hex) EXPECT_EQ(HexToLong(text), value) << text;
    EXPECT_EQ(PadRight("abc", 5), "abc  ");
    EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
    EXPECT_EQ(PadRight("", 2), "  ");
}

TEST(Conversions, UnixToDate) {
    EXPECT_EQ(UnixToDate(0), Secs(1970, 1, 1, 0, 0, 0));
    EXPECT_EQ(UnixToDate(-1), Secs(1969, 12, 31, 23, 59, 59));
    EXPECT_EQ(UnixToDate(1618966800), Secs(2021, 4, 21, 1, 0, 0));
    EXPECT_EQ(UnixToDate(-2147483648.0), Secs(1901, 12, 13, 20, 45, 52));
    EXPECT_EQ(UnixToDate(253402300799.0), Secs(9999, 12, 31, 23, 59, 59));
    EXPECT_FALSE(UnixToDate(253402300800.0));
    EXPECT_FALSE(UnixToDate(1.8e16));
}

TEST(DateText, SwedishForm) {
    const DateTextFormat sv(QLocale(QStringLiteral("sv_SE")));
    EXPECT_EQ(sv.Text(UnixToDate(1618966800)), "2021-04-21 01:00:00");
    EXPECT_EQ(sv.Text(UnixToDate(1618963200)), "2021-04-21"); // midnight: the date alone
    EXPECT_EQ(sv.Text(UnixToDate(0)), "1970-01-01");
    EXPECT_EQ(sv.Text(std::nullopt), "");
}

TEST(DateText, SystemLocaleFollowsEnvironment) {
    // The test main sets LC_ALL=sv_SE.UTF-8 before anything reads the locale.
    if (qgetenv("LC_ALL") != "sv_SE.UTF-8") GTEST_SKIP() << "needs LC_ALL=sv_SE.UTF-8";
    EXPECT_EQ(DateTextFormat().Text(UnixToDate(1618966800)), "2021-04-21 01:00:00");
}

TEST(DateText, OtherLocalesUseTheirOwnForms) {
    const QLocale us(QStringLiteral("en_US"));
    const QDateTime dt(QDate(2021, 4, 21), QTime(13, 5, 9), Qt::UTC);
    const std::string expected =
        (us.toString(dt.date(), us.dateFormat(QLocale::ShortFormat)) + u' ' +
         us.toString(dt.time(), WithoutTimeZone(us.timeFormat(QLocale::LongFormat))))
            .toLatin1()
            .toStdString();
    EXPECT_EQ(DateTextFormat(us).Text(dt.toSecsSinceEpoch()), expected);
    EXPECT_EQ(expected.find("UTC"), std::string::npos);
    EXPECT_NE(expected.find("PM"), std::string::npos);
}

TEST(DateText, AgreesWithQtForEveryLocale) {
    // The fast formatter must give exactly what Qt gives for the same patterns.
    QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    locales.append(QLocale::c()); // "d MMM yyyy": month names
    const std::int64_t samples[] = {Secs(2021, 4, 21, 1, 0, 0), Secs(2021, 12, 3, 13, 45, 7),
                                    Secs(1999, 1, 9, 0, 0, 1), Secs(2005, 7, 30, 12, 0, 0),
                                    Secs(1901, 12, 13, 20, 45, 52)};
    ASSERT_GT(locales.size(), 300);
    for (const QLocale& loc : locales) {
        const DateTextFormat f(loc);
        for (std::int64_t s : samples) {
            const QDateTime dt = QDateTime::fromSecsSinceEpoch(s, Qt::UTC);
            const std::string expected = (loc.toString(dt.date(), f.DatePattern()) + u' ' +
                                          loc.toString(dt.time(), f.TimePattern()))
                                             .toLatin1()
                                             .toStdString();
            ASSERT_EQ(f.Text(s), expected) << loc.name().toStdString();
        }
    }
}

TEST(DateText, TimeZoneFieldRemoved) {
    EXPECT_EQ(WithoutTimeZone(QStringLiteral("HH:mm:ss t")), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(WithoutTimeZone(QStringLiteral("h:mm:ss AP t")), QStringLiteral("h:mm:ss AP"));
    EXPECT_EQ(WithoutTimeZone(QStringLiteral("tHH:mm:ss")), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(WithoutTimeZone(QStringLiteral("HH 'h' mm 'min' t")),
              QStringLiteral("HH' h 'mm' min'"));
}

TEST(Clock, ZoneOffsetAndUtc) {
    test::FixedClock clock;
    const std::int64_t local = Secs(2021, 4, 21, 1, 30, 0) * 1000;
    clock.Set(local, 60, 60, true); // one hour east, on daylight time: two hours
    EXPECT_EQ(ZoneOffsetMinutes(clock), 120);
    EXPECT_EQ(UtcNow(clock), Secs(2021, 4, 20, 23, 30, 0));
    EXPECT_EQ(UtcTimestamp(clock), "2021-04-20 23:30:00.000");
    clock.Set(local, 60, 60, false); // same zone in winter
    EXPECT_EQ(ZoneOffsetMinutes(clock), 60);
    clock.Set(local + 7, -300); // five hours west, no daylight rules
    EXPECT_EQ(ZoneOffsetMinutes(clock), -300);
    EXPECT_EQ(UtcTimestamp(clock), "2021-04-21 06:30:00.007");
    clock.reading.Zone = ZoneInfo{300, 0, -60, false}; // daylight bias unused out of season
    EXPECT_EQ(ZoneOffsetMinutes(clock), -300);
    clock.Set(Secs(2021, 1, 2, 3, 4, 5) * 1000 + 42, 0);
    const std::string ts = UtcTimestamp(clock);
    EXPECT_EQ(ts, "2021-01-02 03:04:05.042");
    EXPECT_EQ(ts.size(), 23u);
    // The machine's own clock gives the same form.
    SystemClock sys;
    EXPECT_EQ(UtcTimestamp(sys).size(), 23u);
}

namespace {

// TZ set for the test process, and the C library told; the old value comes
// back at the end of the scope.
class ScopedTz {
  public:
    explicit ScopedTz(const QByteArray& tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz.constData(), 1);
        ::tzset();
    }
    ~ScopedTz() {
        if (old_)
            ::setenv("TZ", old_->constData(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::optional<QByteArray> old_;
};

void PutBigEndian(QByteArray& out, std::int64_t value, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) out.append(static_cast<char>((value >> (8 * k)) & 0xFF));
}

// A zone file of our own (TZif version 2): one zone type of utcOffset seconds
// from 1970 on, and after that the rule of posixTz, as zone files written by
// the usual tools carry it. The test does not depend on the zone files
// installed on the machine.
QString WriteZoneFile(const QString& path, int utcOffset, const QByteArray& abbreviation,
                      const QByteArray& posixTz) {
    const auto block = [&](int timeBytes) {
        QByteArray b("TZif2");
        b.append(15, '\0');
        for (int count : {0, 0, 0, 1, 1, int(abbreviation.size()) + 1}) PutBigEndian(b, count, 4);
        PutBigEndian(b, 0, timeBytes); // one transition, at 1970-01-01 00:00:00 UTC
        b.append('\0');                // to type 0
        PutBigEndian(b, utcOffset, 4);
        b.append('\0'); // no daylight time
        b.append('\0'); // abbreviation at index 0
        b.append(abbreviation);
        b.append('\0');
        return b;
    };
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(block(4) + block(8) + '\n' + posixTz + '\n');
    return path;
}

std::string QtUtcText(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        .toStdString();
}

} // namespace

// The offset is the one the system applies under every form of TZ: zone
// names, paths to zone files with and without ':', rules written out, and
// daylight time on either side of its changes. UTC is then right: against a
// reference for fixed instants, and against Qt's UTC clock now.
TEST(Clock, UtcUnderEveryFormOfTz) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fixed =
        QFile::encodeName(WriteZoneFile(dir.filePath("Fixed"), 20700, "+0545", "<+0545>-5:45"));
    const QByteArray europe = QFile::encodeName(
        WriteZoneFile(dir.filePath("Europe"), 3600, "CET", "CET-1CEST,M3.5.0,M10.5.0/3"));
    const std::int64_t winter = Secs(2021, 1, 15, 12, 0, 0) * 1000 + 7;
    const std::int64_t summer = Secs(2021, 7, 1, 23, 30, 0) * 1000 + 999;
    // Daylight time in Europe began 2021-03-28 01:00 UTC and ended 2021-10-31
    // 01:00 UTC.
    const std::int64_t springChange = Secs(2021, 3, 28, 1, 0, 0) * 1000;
    const std::int64_t autumnChange = Secs(2021, 10, 31, 1, 0, 0) * 1000;
    struct Case {
        QByteArray tz;
        std::int64_t utcMs;
        int offset; // minutes east of UTC
    };
    std::vector<Case> cases = {
        {"UTC0", summer, 0},
        {"IST-5:30", winter, 330},
        {"<-0330>3:30", summer, -210},
        {"<+000030>-0:0:30", summer, 0}, // seconds of offset: UTC stays exact
        {"CET-1CEST,M3.5.0,M10.5.0/3", winter, 60},
        {"CET-1CEST,M3.5.0,M10.5.0/3", summer, 120},
        {"CET-1CEST,M3.5.0,M10.5.0/3", springChange - 1, 60},
        {"CET-1CEST,M3.5.0,M10.5.0/3", springChange, 120},
        {"CET-1CEST,M3.5.0,M10.5.0/3", autumnChange - 1, 120},
        {"CET-1CEST,M3.5.0,M10.5.0/3", autumnChange, 60},
        {"EST5EDT,M3.2.0,M11.1.0", summer, -240},
        {"EST5EDT,M3.2.0,M11.1.0", winter, -300},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", winter, 660}, // the southern summer
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", summer, 600},
        {fixed, winter, 345},
        {":" + fixed, summer, 345},
        {europe, winter, 60},
        {europe, summer, 120},
        {":" + europe, springChange, 120},
        {":" + europe, autumnChange, 60},
    };
    // The machine's own zone files, where it has them.
    if (QFile::exists(QStringLiteral("/usr/share/zoneinfo/Asia/Kolkata"))) {
        for (const char* tz : {"Asia/Kolkata", ":Asia/Kolkata", "/usr/share/zoneinfo/Asia/Kolkata",
                               ":/usr/share/zoneinfo/Asia/Kolkata"})
            cases.push_back({tz, winter, 330});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz.toStdString() + " at " + QtUtcText(c.utcMs));
        const ScopedTz tz(c.tz);
        const ClockReading reading = SystemClock::ReadingAt(c.utcMs);
        EXPECT_EQ(ZoneOffsetMinutes(reading.Zone), c.offset);
        EXPECT_EQ(UtcTimestamp(reading), QtUtcText(c.utcMs));

        // Now: the time stamp lies between two readings of Qt's UTC clock.
        const std::string before = QtUtcText(QDateTime::currentMSecsSinceEpoch());
        const std::string now = UtcTimestamp(SystemClock());
        const std::string after = QtUtcText(QDateTime::currentMSecsSinceEpoch());
        EXPECT_LE(before, now);
        EXPECT_LE(now, after);
    }
}

// A name given as bytes reaches exactly the file with those bytes, or is
// refused: valid UTF-8 decodes as Qt decodes it; every byte that is no part
// of a UTF-8 character is kept and shown as \xHH, never turned into U+FFFD.
TEST(FileNames, BytesKeptOrRefused) {
    struct Case {
        QByteArray bytes;
        bool usable;
        QString text; // as messages show it
    };
    const Case cases[] = {
        {"pass.kss", true, QStringLiteral("pass.kss")},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80.kss", true, QString::fromUtf8("ä€😀.kss")},
        {"in\xEF\xBF\xBD.kss", true, QString::fromUtf8("in\xEF\xBF\xBD.kss")}, // U+FFFD itself
        {"in\xE9.kss", false, QStringLiteral("in\\xE9.kss")},
        {"a\xFF\xC3\xA4", false, QStringLiteral("a\\xFF") + QChar(0xE4)},
        {"\xC0\xAF", false, QStringLiteral("\\xC0\\xAF")},                   // overlong '/'
        {"\xED\xA0\x80", false, QStringLiteral("\\xED\\xA0\\x80")},          // a surrogate
        {"\xF4\x90\x80\x80", false, QStringLiteral("\\xF4\\x90\\x80\\x80")}, // past U+10FFFF
        {"x\xE2\x82", false, QStringLiteral("x\\xE2\\x82")},                 // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const QString name = FileNameFromBytes(c.bytes);
        EXPECT_EQ(IsUsableFileName(name), c.usable);
        EXPECT_EQ(FileNameText(name), c.text);
        if (c.usable) {
            EXPECT_EQ(QFile::encodeName(name), c.bytes);
        } else {
            EXPECT_EQ(ReadRefusal(name), QLatin1String(NotUtf8Reason));
            // Made absolute, the name keeps its bytes.
            const QString absolute = AbsoluteFilePath(name);
            EXPECT_FALSE(IsUsableFileName(absolute));
            EXPECT_TRUE(absolute.endsWith(u'/' + name));
        }
    }
    const char* argv[] = {"orvanta-tlm", "csv", "in\xE9.kss"};
    EXPECT_EQ(ArgumentsFromArgv(3, argv),
              QStringList({QStringLiteral("csv"), FileNameFromBytes("in\xE9.kss")}));
}

TEST(Decoder, ExampleBeacon) {
    ProgramState state(QLocale(QStringLiteral("sv_SE")));
    test::RecordingDisplay d;
    const std::string beacon = Beacon({{36, 0x38},
                                       {37, 0xFF},
                                       {30, 0x38},
                                       {31, 0xFF},
                                       {78, 0x10},
                                       {79, 0x79},
                                       {80, 0x7F},
                                       {81, 0x60},
                                       {54, 0x80}});
    EXPECT_TRUE(DecodeBeacon(state, d, {beacon, "2021-04-21 10:13:19", "abcd"}));
    EXPECT_EQ(d.address, "XX1XX-5->CQ");
    // A hex text of the source's own goes to the frame log as it is.
    EXPECT_EQ(d.frameLog, "2021-04-21 10:13:19 | abcd\r\n");
    EXPECT_EQ(d.counts, std::vector<int>{1});
    EXPECT_EQ(d.events, (std::vector<std::string>{"count", "log", "address"}));
    ASSERT_EQ(state.RecordCount(), 1);
    const TelemetryRecord& r = state.Records[1];
    EXPECT_EQ(r.Values[3], -200);
    EXPECT_EQ(r.Values[0], 65336);
    EXPECT_EQ(r.Values[42], 1618966800);
    EXPECT_EQ(r.UhfTime, "2021-04-21 01:00:00");
    EXPECT_EQ(r.RxTime, "2021-04-21 10:13:19");
    EXPECT_EQ(r.Values[12], 1);
    for (int i = 13; i <= 28; ++i) EXPECT_EQ(r.Values[static_cast<std::size_t>(i)], 0) << i;

    // Without one, the frame log shows the bytes in upper-case hex.
    d.frameLog.clear();
    DecodeBeacon(state, d, {Beacon(), "T"});
    EXPECT_EQ(state.Records[2].UhfTime, "1970-01-01");
    ASSERT_EQ(d.frameLog.size(), 4 + 2 * BeaconLength + 2);
    EXPECT_EQ(d.frameLog.substr(0, 12), "T | 86A24040");
}

TEST(Decoder, NoFrameTextsForADisplayWithout) {
    struct Quiet : test::RecordingDisplay {
        bool ShowsFrameTexts() const override { return false; }
    } d;
    ProgramState state(QLocale(QStringLiteral("sv_SE")));
    DecodeBeacon(state, d, {Beacon({{30, 7}}), "T1"});
    EXPECT_EQ(d.events, std::vector<std::string>{"count"});
    ASSERT_EQ(state.RecordCount(), 1);
    EXPECT_EQ(state.Records[1].Values[0], 7);
    EXPECT_EQ(state.Records[1].RxTime, "T1");
    EXPECT_EQ(state.Records[1].UhfTime, "1970-01-01");
}

TEST(Decoder, AddressTexts) {
    struct Case {
        int destByte, destSsid, srcSsid;
        const char* expected;
    };
    const Case cases[] = {
        {0x86, 0x1E, 0x7E, "XX1XX-15->C-15"}, {0x86, 0x00, 0x01, "XX1XX->C"},
        {0x86, 0x60, 0xE1, "XX1XX->C"},       {0x61, 0x00, 0x00, "XX1XX->0"},
        {0x63, 0x00, 0x00, "XX1XX->2"},       {0x40, 0x00, 0x00, "XX1XX->"},
    };
    for (const Case& c : cases) {
        FrameBuffer fb{};
        for (int k = 1; k <= 6; ++k) fb[static_cast<std::size_t>(k)] = 0x40;
        fb[1] = static_cast<std::uint8_t>(c.destByte);
        fb[7] = static_cast<std::uint8_t>(c.destSsid);
        const int src[6] = {0xB0, 0xB0, 0x62, 0xB0, 0xB0, 0x40};
        for (int k = 0; k < 6; ++k)
            fb[static_cast<std::size_t>(8 + k)] = static_cast<std::uint8_t>(src[k]);
        fb[14] = static_cast<std::uint8_t>(c.srcSsid);
        EXPECT_EQ(AddressText(fb), c.expected);
    }
    FrameBuffer odd{};
    odd[1] = 255;
    for (int k = 2; k <= 6; ++k) odd[static_cast<std::size_t>(k)] = 0x40;
    for (int k = 8; k <= 13; ++k) odd[static_cast<std::size_t>(k)] = 0x40;
    EXPECT_EQ(AddressText(odd), std::string("->") + '\x80');
}

TEST(Decoder, RecordsInCallOrderWithTheirTimestamps) {
    ProgramState state;
    test::RecordingDisplay d;
    DecodeBeacon(state, d, {Beacon({{30, 1}}), "T1"});
    DecodeBeacon(state, d, {Beacon({{30, 2}}), "T1"});
    DecodeBeacon(state, d, {Beacon({{30, 3}, {0, 0x88}}), "T2"});
    EXPECT_EQ(state.RecordCount(), 3);
    EXPECT_EQ(d.counts, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(state.Records[1].Values[0], 1);
    EXPECT_EQ(state.Records[3].Values[0], 3);
    EXPECT_EQ(state.Records[2].RxTime, "T1");
    EXPECT_EQ(state.Records[3].RxTime, "T2");
    EXPECT_EQ(d.address, "XX1XX-5->DQ");
    EXPECT_EQ(std::count(d.frameLog.begin(), d.frameLog.end(), '\n'), 3);
}

TEST(Decoder, FrameBufferIsNeverCleared) {
    ProgramState state;
    NullDisplay d;
    // The decoder takes what it is given; a longer frame fills more of the
    // buffer, and a shorter one after it leaves the rest as it was.
    std::string longer = Beacon({{30, 1}}) + "\x11\x22\x33";
    DecodeBeacon(state, d, {longer, "T"});
    DecodeBeacon(state, d, {Beacon({{30, 2}}), "T"});
    const FrameBuffer& fb = state.Decoder.FrameBytes();
    EXPECT_EQ(fb[31], 2);
    EXPECT_EQ(fb[91], 0x11);
    EXPECT_EQ(fb[93], 0x33);
    EXPECT_EQ(fb[94], 0);
}

TEST(Decoder, FullStoreKeepsItsRecords) {
    ProgramState state;
    test::RecordingDisplay d;
    test::SetStoreCount(state.Records, RecordCapacity);
    state.Records[RecordCapacity].RxTime = "last";
    EXPECT_FALSE(DecodeBeacon(state, d, {Beacon({{30, 9}}), "late"}));
    EXPECT_EQ(state.RecordCount(), RecordCapacity);
    EXPECT_EQ(state.Records.Capacity(), RecordCapacity);
    EXPECT_EQ(state.Records[RecordCapacity].RxTime, "last");
    EXPECT_TRUE(d.counts.empty());
    ASSERT_EQ(d.status.size(), 1);
    EXPECT_EQ(d.status[0], "record store full (10000 records): frame not stored");
    EXPECT_EQ(d.frameLog.rfind("late | ", 0), 0u); // the frame still shows in the frame log
}

TEST(Decoder, StreamsToASinkWithoutLimit) {
    struct Count : RecordSink {
        int n = 0;
        std::int64_t last = 0;
        std::string uhfTime = "unset";
        bool needsUhfTime = true;
        void Take(const TelemetryRecord& r) override {
            ++n;
            last = r.Values[0];
            uhfTime = r.UhfTime;
        }
        bool NeedsUhfTime() const override { return needsUhfTime; }
    } sink;
    ProgramState state(sink, QLocale(QStringLiteral("sv_SE")));
    NullDisplay d;
    EXPECT_EQ(state.Records.Capacity(), 0); // no store to fill
    for (int i = 0; i < RecordCapacity + 5; ++i)
        EXPECT_TRUE(DecodeBeacon(state, d, {Beacon({{30, i & 0xFF}}), "T"}));
    EXPECT_EQ(sink.n, RecordCapacity + 5);
    EXPECT_EQ(sink.last, (RecordCapacity + 4) & 0xFF);
    EXPECT_EQ(sink.uhfTime, "1970-01-01");
    // A sink that shows no UHF time gets none.
    sink.needsUhfTime = false;
    DecodeBeacon(state, d, {Beacon({{30, 1}}), "T"});
    EXPECT_EQ(sink.last, 1);
    EXPECT_EQ(sink.uhfTime, "");
}
