// The station archive: its schema as plain SQL sees it, what goes in from
// every source and what is kept once, and a file that is no archive.

#include "archive.h"
#include "archivequery.h"
#include "archivewriter.h"
#include "beacon_generator.h"
#include "confini.h"
#include "fixedclock.h"
#include "kisslog.h"
#include "liveclient.h"
#include "satnogs.h"
#include "sqlrows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

using namespace orv;
using orv::test::BeaconGenerator;

namespace {

using Rows = test::SqlRows;

} // namespace

// Prints a QString readably in GoogleTest failure messages. It sits in Qt's namespace so
// argument-dependent lookup finds it.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Plain SQL on the file, as any other program reads it ("" for NULL); a
// statement that cannot be run fails the test.
Rows Query(const QString& path, const std::string& sql) {
    // Only an error row that is not the open failure fails the test; a file that cannot be opened
    // just returns its marker row. A real single-value row that starts with "<error: " would be
    // taken as an error too.
    Rows rows = test::QueryRows(path, sql);
    if (rows.size() == 1 && rows[0].size() == 1 && rows[0][0].starts_with("<error: ") &&
        rows[0][0] != "<error: cannot open>")
        ADD_FAILURE() << rows[0][0] << " in " << sql;
    return rows;
}

// Like QueryOne, except that SQL which cannot be run fails the test.
std::string One(const QString& path, const std::string& sql) {
    const Rows rows = Query(path, sql);
    return rows.empty() || rows[0].empty() ? "<none>" : rows[0][0];
}

// An unreadable file gives a marker rather than an empty array, so it never compares equal to an
// empty file.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // An ASSERT inside a void helper returns only from the helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets its own QCoreApplication and temporary folder, and the archive file lives and
// vanishes with that folder. The generator's fixed seed gives the same beacons on every run.
class ArchiveTest : public ::testing::Test {
  protected:
    QString Path() const { return dir.filePath(QStringLiteral("archive.sqlite")); }
    // Every writer in a test uses the same path, so several writers, or a reopening, reach the
    // same file.
    std::unique_ptr<ArchiveWriter> Writer(const QString& station = QStringLiteral("OH2ABC")) {
        ArchiveWriterOptions o;
        o.Path = Path();
        o.Station = station;
        return std::make_unique<ArchiveWriter>(o);
    }
    // Loads a KISS log (or a SatNOGS export) through the frame sources into
    // the archive, as a window or orvanta-tlm does.
    // True when every beacon was archived.
    bool LoadKiss(ArchiveWriter& writer, const std::string& bytes, const QString& name,
                  ProgramState* state = nullptr) {
        // Receptions points at the writer only for the load and is cleared afterwards, so the
        // state never keeps a pointer to it. The result is that of Flush.
        ProgramState own;
        ProgramState& s = state ? *state : own;
        s.Receptions = &writer;
        NullDisplay display;
        LoadKissBytes(s, display, bytes, dir.filePath(name));
        s.Receptions = nullptr;
        return writer.Flush();
    }
    void LoadSatnogs(ArchiveWriter& writer, const std::string& bytes, const QString& name) {
        ProgramState s;
        s.Receptions = &writer;
        NullDisplay display;
        LoadSatnogsBytes(s, display, QByteArray::fromStdString(bytes), dir.filePath(name));
        s.Receptions = nullptr;
        EXPECT_TRUE(writer.Flush());
    }
    std::int64_t Count(const char* table) {
        return std::stoll(One(Path(), std::string("SELECT count(*) FROM ") + table));
    }

    int argc = 1;
    char name[16] = "test_archive";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    BeaconGenerator gen{21};
};

// ---------------------------------------------------------------- the schema

TEST_F(ArchiveTest, PlainSqlReadsTheSchemaWithChannelNames) {
    const auto beacons = gen.Beacons(3);
    {
        auto w = Writer();
        EXPECT_TRUE(LoadKiss(*w, BeaconGenerator::KissLog(beacons, {.BinaryTimestampEvery = 0}),
                             QStringLiteral("pass.kss")));
    }
    std::array<std::int64_t, ChannelCount> values{};
    // The values decoded from the frame are what each column must hold. Indices 29, 42 and 0 match
    // the column names checked in ColumnNamesAreTheCaptionsInSnakeCase.
    DecodeChannelValues(beacons[1].Frame, values);
    const Rows rows = Query(Path(), "SELECT received_utc, battery_voltage, uhf_timestamp, "
                                    "batt_overtemp, solar_panel_1_curr FROM beacons ORDER BY id");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], std::to_string(beacons[1].RxMs));
    EXPECT_EQ(rows[1][1], std::to_string(values[29]));
    EXPECT_EQ(rows[1][2], std::to_string(values[42]));
    EXPECT_EQ(rows[1][3], std::to_string(values[18]));
    EXPECT_EQ(rows[1][4], std::to_string(values[0]));

    // The channels in panel order, each naming its column, unit and group.
    const Rows channels = Query(Path(), "SELECT channel, name, column_name, unit, group_name, "
                                        "kind FROM channels ORDER BY channel");
    ASSERT_EQ(channels.size(), static_cast<std::size_t>(ChannelCount));
    EXPECT_EQ(channels[29], (std::vector<std::string>{"29", "Battery Voltage", "battery_voltage",
                                                      "mV", "Voltages", "number"}));
    EXPECT_EQ(channels[12][5], "flag");
    // count() skips NULLs, so a result of 3 means every channel column holds a value in all three
    // beacons.
    for (int i = 0; i < ChannelCount; ++i)
        EXPECT_EQ(One(Path(), "SELECT count(" + channels[static_cast<std::size_t>(i)][2] +
                                  ") FROM beacons"),
                  "3");

    // The views give readable UTC text and names.
    EXPECT_EQ(One(Path(), "SELECT received_utc_text FROM beacons_readable WHERE id = 2"),
              BeaconGenerator::UtcText(beacons[1].RxMs));
    // The reception row names the source kind, the file name as it was passed (without the folder)
    // and the writer's station.
    EXPECT_EQ(Query(Path(), "SELECT source, origin, station, received_utc_text FROM "
                            "receptions_readable WHERE beacon_id = 1")[0],
              (std::vector<std::string>{"kiss-file", "pass.kss", "OH2ABC",
                                        BeaconGenerator::UtcText(beacons[0].RxMs)}));
    EXPECT_EQ(One(Path(), "SELECT version FROM schema_version"),
              std::to_string(ArchiveSchemaVersion));
    EXPECT_EQ(One(Path(), "PRAGMA application_id"), std::to_string(ArchiveApplicationId));
    EXPECT_EQ(One(Path(), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(One(Path(), "SELECT hex(frame) FROM beacons WHERE id = 3"),
              BeaconGenerator::HexText(beacons[2].Frame));

    // Debian's sqlite3 tool reads it too.
    QProcess tool;
    // The command-line tool is optional: when it cannot be run the check is left out rather than
    // failed. "3|1" means three rows, with min ≤ max true.
    tool.start(QStringLiteral("sqlite3"), {Path(), QStringLiteral("SELECT count(*), "
                                                                  "min(battery_voltage) <= "
                                                                  "max(battery_voltage) FROM "
                                                                  "beacons")});
    if (tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit) {
        EXPECT_EQ(tool.readAllStandardOutput().trimmed(), QByteArray("3|1"));
    }
}

TEST_F(ArchiveTest, ColumnNamesAreTheCaptionsInSnakeCase) {
    // The mapping is checked both ways: each name uses only lower-case letters, digits and
    // underscores, maps back to its channel, and no two channels share a name.
    EXPECT_EQ(ChannelColumnName(29), "battery_voltage");
    EXPECT_EQ(ChannelColumnName(42), "uhf_timestamp");
    EXPECT_EQ(ChannelColumnName(0), "solar_panel_1_curr");
    EXPECT_EQ(ChannelColumnName(36), "rx_rssi");
    std::set<std::string> names;
    for (int i = 0; i < ChannelCount; ++i) {
        const std::string n = ChannelColumnName(i);
        EXPECT_EQ(n.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos)
            << n;
        EXPECT_EQ(ChannelOfColumn(n), i);
        names.insert(n);
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(ChannelCount));
}

// ------------------------------------------------------------- reception times

TEST(ArchiveTimes, TextsThatGiveAUtcTime) {
    // Milliseconds carry through: 10:13:19.123 ends in 123.
    EXPECT_EQ(UtcMsFromTimestampText("2021-04-21 10:13:19.123 UTC"), 1618999999123);
    EXPECT_EQ(UtcMsFromTimestampText("1970-01-01 00:00:00.000 UTC"), 0);
    EXPECT_EQ(UtcMsFromTimestampText("2024-02-29 23:59:59.999 UTC"), 1709251199999);
    EXPECT_EQ(UtcMsFromSatnogsTime("2021-04-21 10:13:19"), 1618999999000);
    // The rejected forms: no " UTC", a trailing space, day first with a comma, a leap day in a
    // year without one, hour 24, and a letter among the digits.
    for (const char* bad : {"2021-04-21 10:13:19.123", "2021-04-21 10:13:19.123 UTC ",
                            "21.04.2021 10:13:19,123 UTC", "2021-02-29 10:13:19.123 UTC",
                            "2021-04-21 24:00:00.000 UTC", "2021-04-21 10:13:1x.123 UTC"})
        EXPECT_FALSE(UtcMsFromTimestampText(bad)) << bad;
    for (const char* bad : {"2021-04-21T10:13:19", "2021-04-21 10:13", "2021-13-01 00:00:00", ""})
        EXPECT_FALSE(UtcMsFromSatnogsTime(bad)) << bad;
    EXPECT_EQ(UtcText(1709251199999), "2024-02-29 23:59:59.999");
    // A date alone means midnight, and the T…Z form with minutes only gives zero seconds.
    EXPECT_EQ(ParseUtcArgument("2021-04-21"), UtcMsFromSatnogsTime("2021-04-21 00:00:00"));
    EXPECT_EQ(ParseUtcArgument("2021-04-21T10:13Z"), UtcMsFromSatnogsTime("2021-04-21 10:13:00"));
    EXPECT_EQ(ParseUtcArgument("2021-04-21 10:13:19.123"),
              UtcMsFromTimestampText("2021-04-21 10:13:19.123 UTC"));
    EXPECT_FALSE(ParseUtcArgument("yesterday"));
    // A month written with one digit is refused.
    EXPECT_FALSE(ParseUtcArgument("2021-4-21"));
}

TEST_F(ArchiveTest, KissFilesGiveExactTimesAndNeverMakeOneUp) {
    const auto b = gen.Beacons(6);
    const auto data = [](const test::GeneratedBeacon& g) {
        return BeaconGenerator::DataFrame(g.Frame);
    };
    // A frame between FEND bytes whose text holds no time that can be read.
    std::string timestampFrame(1, '\xC0');
    timestampFrame += "\x09no time here UTC-ish";
    timestampFrame += '\xC0';
    // File a: a beacon before any timestamp frame, one after a binary and
    // one after a text timestamp frame, then one after a timestamp frame
    // whose text is no time.
    const std::string a = data(b[0]) + BeaconGenerator::BinaryTimestampFrame(b[1].RxMs + 1) +
                          data(b[1]) + BeaconGenerator::TextTimestampFrame(b[2].RxMs) + data(b[2]) +
                          timestampFrame + data(b[3]);
    // File b: its first beacon comes before its first timestamp frame; the
    // display still carries file a's time over to it, the archive does not.
    const std::string bb = data(b[4]) + BeaconGenerator::TextTimestampFrame(b[5].RxMs) + data(b[5]);
    auto w = Writer();
    // Both files load into one state, so file b's display records see file a's last time.
    ProgramState state;
    EXPECT_TRUE(LoadKiss(*w, a, QStringLiteral("a.kss"), &state));
    EXPECT_TRUE(LoadKiss(*w, bb, QStringLiteral("b.kss"), &state));
    EXPECT_EQ(state.Records[5].RxTime, state.Records[3].RxTime); // carried over for the display
    // Rows 0 and 3 have no time: the first came before any stamp and the fourth after a stamp with
    // no time. Row 4, file b's first beacon, stays NULL too.
    const Rows rows = Query(Path(), "SELECT ifnull(received_utc, 'NULL') FROM beacons ORDER BY id");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0][0], "NULL");
    EXPECT_EQ(rows[1][0], std::to_string(b[1].RxMs + 1));
    EXPECT_EQ(rows[2][0], std::to_string(b[2].RxMs));
    EXPECT_EQ(rows[3][0], "NULL");
    EXPECT_EQ(rows[4][0], "NULL");
    EXPECT_EQ(rows[5][0], std::to_string(b[5].RxMs));
}

TEST_F(ArchiveTest, SatnogsLinesGiveWholeSecondsOrNothing) {
    const auto b = gen.Beacons(3);
    // The header line adds nothing. The day-first time cannot be read, so that beacon is stored
    // without a time, while the ISO line gives whole seconds.
    const std::string csv = "header\r\n2021-04-21 10:13:19|" +
                            BeaconGenerator::HexText(b[0].Frame) + "\r\n21/04/2021 10:13:20|" +
                            BeaconGenerator::HexText(b[1].Frame) + "\r\n";
    auto w = Writer();
    LoadSatnogs(*w, csv, QStringLiteral("export.csv"));
    EXPECT_EQ(Query(Path(), "SELECT ifnull(b.received_utc, 'NULL'), source, origin FROM beacons b "
                            "JOIN receptions_readable r ON r.beacon_id = b.id ORDER BY b.id"),
              (Rows{{"NULL", "satnogs-file", "export.csv"},
                    {std::to_string(*UtcMsFromSatnogsTime("2021-04-21 10:13:19")), "satnogs-file",
                     "export.csv"}}));
}

// ------------------------------------------------------------- kept once

TEST_F(ArchiveTest, EachBeaconOnceEachReceptionOncePerStation) {
    const auto b = gen.Beacons(2);
    const std::string frame = b[0].Frame;
    const std::int64_t t = b[0].RxMs;
    const ReceptionOrigin live{ReceptionSource::Live, "127.0.0.1:8001"};
    const ReceptionOrigin kiss{ReceptionSource::KissFile, "x.kss"};
    const ReceptionOrigin satnogs{ReceptionSource::SatnogsFile, "x.csv"};
    struct Case {
        const char* What;
        const ReceptionOrigin& Origin;
        std::optional<std::int64_t> Time;
        const char* Station;
        Archive::Added Expected;
    };
    // A second reception with the same time from the same station adds nothing, whatever its
    // source. An earlier time adds a reception and moves the beacon's time to it. Unknown times
    // are counted once per station. Tally: 1 new beacon with its reception, plus 5 receptions,
    // plus the new beacon below, gives 7 receptions and 2 beacons.
    const Case cases[] = {
        {"first reception", live, t, "A", Archive::Added::BeaconAndReception},
        {"same time, same station, from a file", kiss, t, "A", Archive::Added::Nothing},
        {"same time, same station, from SatNOGS", satnogs, t, "A", Archive::Added::Nothing},
        {"same time, another station", satnogs, t, "B", Archive::Added::Reception},
        {"earlier time: the beacon's time moves", kiss, t - 5000, "A", Archive::Added::Reception},
        {"unknown time", kiss, std::nullopt, "A", Archive::Added::Reception},
        {"unknown again, same station", satnogs, std::nullopt, "A", Archive::Added::Nothing},
        {"unknown, another station", kiss, std::nullopt, "B", Archive::Added::Reception},
        {"later time", kiss, t + 1, "A", Archive::Added::Reception},
    };
    ArchiveError error;
    auto archive = Archive::Open(Path(), {}, error);
    ASSERT_TRUE(archive) << error.Text.toStdString();
    ASSERT_TRUE(archive->BeginWrite());
    for (const Case& c : cases) {
        const auto origin = archive->OriginId(c.Origin);
        const auto station = archive->StationId(c.Station);
        ASSERT_TRUE(origin && station);
        EXPECT_EQ(archive->Add(frame, c.Time, *origin, *station), c.Expected) << c.What;
    }
    // Another frame without a time is a beacon of its own.
    EXPECT_EQ(archive->Add(b[1].Frame, std::nullopt, 1, 1), Archive::Added::BeaconAndReception);
    ASSERT_TRUE(archive->CommitWrite());
    archive.reset();
    EXPECT_EQ(Count("beacons"), 2);
    EXPECT_EQ(Count("receptions"), 7);
    EXPECT_EQ(One(Path(), "SELECT received_utc FROM beacons WHERE id = 1"),
              std::to_string(t - 5000));
    EXPECT_EQ(One(Path(), "SELECT ifnull(received_utc, 'NULL') FROM beacons WHERE id = 2"), "NULL");
}

TEST_F(ArchiveTest, LoadingAFileAgainAddsNothing) {
    const auto beacons = gen.Beacons(300);
    const std::string log = BeaconGenerator::KissLog(beacons);
    const std::string csv = BeaconGenerator::SatnogsCsv(beacons);
    auto w = Writer();
    EXPECT_TRUE(LoadKiss(*w, log, QStringLiteral("a.kss")));
    // The copy under another name matches every beacon and every reception, so it adds nothing.
    EXPECT_TRUE(LoadKiss(*w, log, QStringLiteral("copy.kss")));
    // The export of the same beacons has their times to the second only:
    // receptions of their own, but no beacon twice. The first beacon was
    // received on a whole second, so its line in the export is the reception
    // the logs hold already.
    LoadSatnogs(*w, csv, QStringLiteral("export.csv"));
    LoadSatnogs(*w, csv, QStringLiteral("export.csv"));
    EXPECT_EQ(Count("beacons"), 300);
    // The first export load adds 299 receptions and one duplicate. Duplicates: 300 from the copied
    // log + 1 + 300 from the second export load.
    EXPECT_EQ(Count("receptions"), 300 + 299);
    const ArchiveWriterCounts c = w->Counts();
    EXPECT_EQ(c.Beacons, 300);
    EXPECT_EQ(c.Duplicates, 300 + 1 + 300);
    EXPECT_EQ(c.NotArchived, 0);
}

// One reading of the clock per live frame: the daily log holds the very time
// the archive has, so loading the log afterwards adds nothing.
TEST_F(ArchiveTest, ADailyLogLoadedAfterLiveReceptionAddsNothing) {
    const auto beacons = gen.Beacons(5);
    auto w = Writer();
    {
        ProgramState state;
        state.Receptions = w.get();
        NullDisplay display;
        test::FixedClock clock;
        KissReceiver receiver(state, display, clock, dir.path());
        receiver.SetOrigin(QStringLiteral("127.0.0.1:8001"));
        for (std::size_t i = 0; i < beacons.size(); ++i) {
            // 02:00 local, UTC+2, and each reading a different millisecond.
            clock.Set(1619000000123 + static_cast<std::int64_t>(i) * 60001 + 2 * 3600000, 120);
            receiver.HandleRead(BeaconGenerator::DataFrame(beacons[i].Frame));
        }
        state.Receptions = nullptr;
    }
    ASSERT_TRUE(w->Flush());
    EXPECT_EQ(Count("receptions"), 5);
    EXPECT_EQ(One(Path(), "SELECT received_utc FROM beacons WHERE id = 2"),
              std::to_string(1619000000123 + 60001));
    // The receiver writes exactly one daily log in the folder, with a name ending in _tessik.kss.
    const QStringList logs = QDir(dir.path()).entryList({QStringLiteral("*_tessik.kss")});
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(LoadKiss(*w, ReadFile(dir.filePath(logs[0])).toStdString(), logs[0]));
    EXPECT_EQ(Count("beacons"), 5);
    EXPECT_EQ(Count("receptions"), 5);
    // The writer's count covers the five log beacons found already stored.
    EXPECT_EQ(w->Counts().Duplicates, 5);
    EXPECT_EQ(One(Path(), "SELECT group_concat(DISTINCT source || ' ' || origin) FROM "
                          "receptions_readable"),
              "live 127.0.0.1:8001");
}

// Beacons that a full store refuses still reach the archive.
TEST_F(ArchiveTest, BeaconsPastAFullStoreAreArchived) {
    // The store stops at RecordCapacity while the archive takes all the beacons.
    const auto beacons = gen.Beacons(RecordCapacity + 20);
    auto w = Writer();
    ProgramState state;
    EXPECT_TRUE(LoadKiss(*w, BeaconGenerator::KissLog(beacons), QStringLiteral("big.kss"), &state));
    EXPECT_EQ(state.RecordCount(), RecordCapacity);
    EXPECT_EQ(Count("beacons"), RecordCapacity + 20);
}

// A file load is one transaction: a reader never sees half a file.
TEST_F(ArchiveTest, AFileLoadIsOneTransaction) {
    const auto beacons = gen.Beacons(2000);
    auto w = Writer();
    // WaitUntilOpen gives an error that is false once the open succeeded. Waiting first means the
    // reader's queries find a complete archive.
    ASSERT_FALSE(w->WaitUntilOpen());
    std::atomic<bool> done{false};
    std::vector<std::int64_t> seen;
    std::thread reader([&] {
        while (!done) {
            const std::string n = One(Path(), "SELECT count(*) FROM beacons");
            if (n != "<none>") seen.push_back(std::stoll(n));
        }
    });
    EXPECT_TRUE(LoadKiss(*w, BeaconGenerator::KissLog(beacons), QStringLiteral("one.kss")));
    done = true;
    reader.join();
    // Any count other than 0 or 2000 would mean a reader saw part of a file.
    for (std::int64_t n : seen) EXPECT_TRUE(n == 0 || n == 2000) << n;
}

// ----------------------------------------------------------- two writers

TEST_F(ArchiveTest, TwoWritersOnOneArchive) {
    // Both writers load beacons 500 to 999. Receptions are kept once per station, so A's 1000 and
    // B's 1000 make 2000, and each repeat of a load adds nothing.
    const auto beacons = gen.Beacons(1500);
    // Overlapping thirds: 0..999 by the first, 500..1499 by the second.
    const std::vector<test::GeneratedBeacon> first(beacons.begin(), beacons.begin() + 1000);
    const std::vector<test::GeneratedBeacon> second(beacons.begin() + 500, beacons.end());
    auto a = Writer(QStringLiteral("A"));
    auto b = Writer(QStringLiteral("B"));
    std::thread ta([&] {
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(LoadKiss(*a, BeaconGenerator::KissLog(first), "a.kss"));
    });
    std::thread tb([&] {
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(LoadKiss(*b, BeaconGenerator::KissLog(second), "b.kss"));
    });
    ta.join();
    tb.join();
    EXPECT_EQ(a->Problem(), QString());
    EXPECT_EQ(b->Problem(), QString());
    EXPECT_EQ(Count("beacons"), 1500);
    EXPECT_EQ(Count("receptions"), 2000);
    EXPECT_EQ(a->Counts().NotArchived + b->Counts().NotArchived, 0);
    EXPECT_EQ(One(Path(), "PRAGMA integrity_check"), "ok");
}

// ------------------------------------------------------- versions

TEST_F(ArchiveTest, MigrationsBringOlderArchivesUpAndLeaveNewerOnesAlone) {
    {
        auto w = Writer();
        EXPECT_TRUE(
            LoadKiss(*w, BeaconGenerator::KissLog(gen.Beacons(4)), QStringLiteral("a.kss")));
    }
    // The built-in steps plus one beyond the current version, which adds a column and fills it.
    std::vector<ArchiveMigration> steps(ArchiveMigrations().begin(), ArchiveMigrations().end());
    const int next = ArchiveSchemaVersion + 1;
    steps.push_back({next, "ALTER TABLE beacons ADD COLUMN note TEXT; "
                           "UPDATE beacons SET note = 'kept';"});
    ArchiveOpenOptions two;
    two.Migrations = steps;
    ArchiveError error;
    ASSERT_TRUE(Archive::Open(Path(), two, error)) << error.Text.toStdString();
    EXPECT_EQ(One(Path(), "SELECT version FROM schema_version"), std::to_string(next));
    EXPECT_EQ(One(Path(), "SELECT count(*) FROM beacons WHERE note = 'kept'"), "4");
    // Opening it again runs nothing twice.
    ASSERT_TRUE(Archive::Open(Path(), two, error)) << error.Text.toStdString();

    // A step that fails leaves the archive as it was.
    std::vector<ArchiveMigration> failing = steps;
    // The failing step first changes the table, so the test shows that the change is rolled back
    // with it.
    failing.push_back(
        {next + 1, "ALTER TABLE beacons ADD COLUMN extra INTEGER; SELECT * FROM nowhere;"});
    ArchiveOpenOptions three;
    three.Migrations = failing;
    EXPECT_FALSE(Archive::Open(Path(), three, error));
    EXPECT_EQ(One(Path(), "SELECT version FROM schema_version"), std::to_string(next));
    EXPECT_EQ(One(Path(), "SELECT count(*) FROM pragma_table_info('beacons') WHERE name = "
                          "'extra'"),
              "0");

    // A file of a version this program does not know is left alone.
    Archive::Open(Path(), two, error).reset(); // checkpointed and closed
    // The default options know only ArchiveSchemaVersion, so this file is newer to them and its
    // bytes must stay as they are.
    const QByteArray before = ReadFile(Path());
    EXPECT_FALSE(Archive::Open(Path(), {}, error));
    EXPECT_EQ(error.Kind, ArchiveErrorKind::Newer);
    EXPECT_TRUE(error.Text.contains(QStringLiteral("newer version"))) << error.Text.toStdString();
    EXPECT_EQ(ReadFile(Path()), before);
}

// ------------------------------------------------------- files left alone

TEST_F(ArchiveTest, AForeignOrDamagedFileIsReportedAndLeftAlone) {
    // Another program's SQLite database.
    const QString otherDb = dir.filePath(QStringLiteral("other.sqlite"));
    {
        // A plain SQLite database with a table of its own and no application id set.
        sqlite3* db = nullptr;
        sqlite3_open(otherDb.toUtf8().constData(), &db);
        sqlite3_exec(db, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // One with another application id.
    const QString otherId = dir.filePath(QStringLiteral("otherid.sqlite"));
    QFile::copy(otherDb, otherId);
    {
        sqlite3* db = nullptr;
        sqlite3_open(otherId.toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA application_id = 42", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // An archive whose schema page is damaged.
    const QString damaged = dir.filePath(QStringLiteral("damaged.sqlite"));
    {
        ArchiveWriterOptions o;
        o.Path = damaged;
        ArchiveWriter w(o);
        ASSERT_TRUE(w.Flush());
    }
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Overwrites 400 bytes right after SQLite's 100-byte file header, on the first page where
        // the schema starts. The file still has SQLite's header, but its schema cannot be read.
        f.seek(100);
        f.write(QByteArray(400, '\x5A'));
    }
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    WriteFile(text, "my notes, not an archive\n");
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);

    struct Case {
        QString Path;
        ArchiveErrorKind Kind;
    };
    // Damaged is expected only for the broken archive; the other database, the other application
    // id, the text file and the folder are all Foreign.
    for (const Case& c :
         {Case{otherDb, ArchiveErrorKind::Foreign}, Case{otherId, ArchiveErrorKind::Foreign},
          Case{damaged, ArchiveErrorKind::Damaged}, Case{text, ArchiveErrorKind::Foreign},
          Case{folder, ArchiveErrorKind::Foreign}}) {
        const QByteArray before = ReadFile(c.Path);
        ArchiveError error;
        EXPECT_FALSE(Archive::Open(c.Path, {}, error)) << c.Path.toStdString();
        EXPECT_EQ(error.Kind, c.Kind) << c.Path.toStdString() << error.Text.toStdString();
        EXPECT_TRUE(error.Text.contains(QStringLiteral("left as it is")));
        // The writer reports it, and writes nothing there.
        ArchiveWriterOptions o;
        o.Path = c.Path;
        ArchiveWriter w(o);
        EXPECT_EQ(w.WaitUntilOpen().Kind, c.Kind);
        ProgramState state;
        state.Receptions = &w;
        NullDisplay display;
        LoadKissBytes(state, display, BeaconGenerator::KissLog(gen.Beacons(3)), text);
        state.Receptions = nullptr;
        EXPECT_FALSE(w.Flush());
        EXPECT_TRUE(w.Problem().contains(QStringLiteral("left as it is")));
        EXPECT_EQ(ReadFile(c.Path), before) << c.Path.toStdString();
        // No write-ahead log file appears beside it either.
        EXPECT_FALSE(QFile::exists(c.Path + QStringLiteral("-wal")));
    }
    EXPECT_EQ(One(otherDb, "SELECT text FROM notes"), "mine");
}

TEST_F(ArchiveTest, AnEmptyFileBecomesAnArchive) {
    // A zero-length file is taken as a new archive, not as a foreign file.
    WriteFile(Path(), {});
    auto w = Writer();
    EXPECT_TRUE(LoadKiss(*w, BeaconGenerator::KissLog(gen.Beacons(2)), QStringLiteral("a.kss")));
    EXPECT_EQ(Count("beacons"), 2);
}

// The queue's depth, for callers that hand beacons over only while it has
// room: it empties as the thread takes it, and a wait for room ends then.
TEST_F(ArchiveTest, QueueDepthFallsAsTheWriterTakesTheQueue) {
    ArchiveWriterOptions o;
    o.Path = Path();
    o.QueueCapacity = 64;
    ArchiveWriter w(o);
    EXPECT_EQ(w.QueueCapacity(), 64u);
    ProgramState state;
    state.Receptions = &w;
    NullDisplay display;
    ASSERT_FALSE(w.WaitUntilOpen());
    LoadKissBytes(state, display, BeaconGenerator::KissLog(gen.Beacons(40)), "a.kss");
    EXPECT_LE(w.QueueDepth(), 64u);
    // Waiting for a depth below 1 means waiting for an empty queue, for up to 30 s.
    EXPECT_TRUE(w.WaitForQueueBelow(1, std::chrono::seconds(30)));
    EXPECT_EQ(w.QueueDepth(), 0u);
    EXPECT_TRUE(w.Flush());
    EXPECT_EQ(Count("receptions"), 40);
    state.Receptions = nullptr;
}

// ------------------------------------------------------- full and read-only

TEST_F(ArchiveTest, AFullDiskLosesOnlyWhatDidNotFitAndIsToldOnce) {
    {
        auto w = Writer();
        EXPECT_TRUE(
            LoadKiss(*w, BeaconGenerator::KissLog(gen.Beacons(10)), QStringLiteral("first.kss")));
    }
    const std::int64_t pages = std::stoll(One(Path(), "PRAGMA page_count"));
    ArchiveWriterOptions o;
    o.Path = Path();
    // A limit two pages above the current size leaves almost no room, so nearly all of the 3000
    // file beacons and 3 live ones fail.
    o.Open.MaxPageCount = pages + 2;
    ArchiveWriter w(o);
    std::vector<QString> problems;
    // A direct connection runs the lambda on whichever thread emits, with no event loop needed.
    // problems must get exactly one entry however many writes fail.
    QObject::connect(
        &w, &ArchiveWriter::ProblemChanged, &w, [&](const QString& t) { problems.push_back(t); },
        Qt::DirectConnection);
    ProgramState state;
    state.Receptions = &w;
    NullDisplay display;
    LoadKissBytes(state, display, BeaconGenerator::KissLog(gen.Beacons(3000)), "big.kss");
    // Live beacons too, each in its own second.
    test::FixedClock clock;
    KissReceiver receiver(state, display, clock, dir.path());
    for (const auto& b : gen.Beacons(3)) {
        // Each live frame is read one second later on the fixed clock.
        clock.reading.LocalMs += 1000;
        receiver.HandleRead(BeaconGenerator::DataFrame(b.Frame));
    }
    state.Receptions = nullptr;
    EXPECT_FALSE(w.Flush());
    // All 3003 new beacons are lost at least; none of them reach the archive, which keeps its
    // first 10.
    EXPECT_GE(w.Counts().NotArchived, 3003);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("disk is full"))) << problems[0].toStdString();
    // The daily log went on; the archive kept what it had.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*_tessik.kss")}).size(), 1);
    EXPECT_EQ(Count("beacons"), 10);
    EXPECT_EQ(One(Path(), "PRAGMA integrity_check"), "ok");
}

// Read-only for the program: permissions for a user, the immutable flag for
// root (whom permissions do not stop).
class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const QString& path) : path_(path) {
        // For a user, only the owner may read. For root, the file is marked immutable with chattr.
        // The destructor clears that flag only when it was set, then gives the owner read and
        // write back so the temporary folder can be removed.
        if (geteuid() != 0) {
            ok_ = QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser);
        } else {
            ok_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
            chattr_ = ok_;
        }
    }
    ~ReadOnlyFile() {
        if (chattr_) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    bool Ok() const { return ok_; }

  private:
    QString path_;
    bool ok_ = false;
    bool chattr_ = false;
};

TEST_F(ArchiveTest, AReadOnlyArchiveIsToldAndLeftAsItIs) {
    {
        auto w = Writer();
        EXPECT_TRUE(
            LoadKiss(*w, BeaconGenerator::KissLog(gen.Beacons(5)), QStringLiteral("a.kss")));
    }
    ReadOnlyFile readOnly(Path());
    // Skipped when neither way works, for example when chattr is missing or fails.
    if (!readOnly.Ok()) GTEST_SKIP() << "cannot make a file read-only here";
    const QByteArray before = ReadFile(Path());
    ArchiveError error;
    EXPECT_FALSE(Archive::Open(Path(), {}, error));
    EXPECT_EQ(error.Kind, ArchiveErrorKind::ReadOnly) << error.Text.toStdString();
    auto w = Writer();
    // The flush fails and all 3 beacons are counted as not archived.
    EXPECT_FALSE(LoadKiss(*w, BeaconGenerator::KissLog(gen.Beacons(3)), QStringLiteral("b.kss")));
    EXPECT_EQ(w->Counts().NotArchived, 3);
    EXPECT_EQ(w->Problem(), QStringLiteral("the archive %1 is read-only; beacons are not archived")
                                .arg(QDir::toNativeSeparators(Path())));
    EXPECT_EQ(ReadFile(Path()), before);
    // Reading still works.
    ArchiveOpenOptions read;
    // With Write false the archive is opened only for reading, which still works on a read-only
    // file.
    read.Write = false;
    auto archive = Archive::Open(Path(), read, error);
    ASSERT_TRUE(archive) << error.Text.toStdString();
    ArchiveStats stats;
    ASSERT_TRUE(ReadStats(*archive, stats));
    EXPECT_EQ(stats.Beacons, 5);
}

// ------------------------------------------------------- passes and export

TEST_F(ArchiveTest, PassesAreRunsWithoutGapsLongerThanFifteenMinutes) {
    const auto b = gen.Beacons(8);
    const std::int64_t t0 = 1619000000000;
    const std::int64_t minute = 60000;
    ArchiveError error;
    auto archive = Archive::Open(Path(), {}, error);
    ASSERT_TRUE(archive);
    ASSERT_TRUE(archive->BeginWrite());
    const std::int64_t o = *archive->OriginId({ReceptionSource::KissFile, "x"});
    const std::int64_t a = *archive->StationId("A");
    const std::int64_t s2 = *archive->StationId("B");
    // Pass 1: 0, 15 (a gap of exactly 15 minutes keeps it one), 16 min, the
    // second beacon also by station B. Pass 2 after 16 minutes: two beacons.
    // Pass 3 a day later. And one reception without a time.
    archive->Add(b[0].Frame, t0, o, a);
    archive->Add(b[1].Frame, t0 + 15 * minute, o, a);
    archive->Add(b[1].Frame, t0 + 15 * minute + 900, o, s2);
    archive->Add(b[2].Frame, t0 + 16 * minute, o, a);
    archive->Add(b[3].Frame, t0 + 32 * minute + 1, o, a);
    archive->Add(b[4].Frame, t0 + 33 * minute, o, a);
    archive->Add(b[5].Frame, t0 + 24 * 60 * minute, o, a);
    archive->Add(b[6].Frame, std::nullopt, o, a);
    ASSERT_TRUE(archive->CommitWrite());

    std::vector<ArchivePass> passes;
    ASSERT_TRUE(ReadPasses(*archive, {}, passes));
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[0].StartUtcMs, t0);
    EXPECT_EQ(passes[0].EndUtcMs, t0 + 16 * minute);
    EXPECT_EQ(passes[0].Beacons, 3);
    EXPECT_EQ(passes[0].Receptions, 4);
    EXPECT_EQ(passes[0].Stations, 2);
    EXPECT_EQ(passes[1].StartUtcMs, t0 + 32 * minute + 1);
    EXPECT_EQ(passes[1].Receptions, 2);
    EXPECT_EQ(passes[1].Stations, 1);
    EXPECT_EQ(passes[2].Receptions, 1);
    // A range inside a pass gives the whole pass; one between passes none.
    ASSERT_TRUE(ReadPasses(*archive, {t0 + 10 * minute, t0 + 11 * minute}, passes));
    ASSERT_EQ(passes.size(), 0u);
    ASSERT_TRUE(ReadPasses(*archive, {t0 + 15 * minute, t0 + 15 * minute + 1}, passes));
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].StartUtcMs, t0);
    EXPECT_EQ(passes[0].EndUtcMs, t0 + 16 * minute);
    // From 16 min on, b[2] still brings pass 1, so all three passes come back.
    ASSERT_TRUE(ReadPasses(*archive, {t0 + 16 * minute, std::nullopt}, passes));
    EXPECT_EQ(passes.size(), 3u);

    // The beacons of a pass, for the record store.
    std::vector<std::int64_t> ids;
    // The end is 1 ms past b[2]'s time so that b[2] falls inside; ids come back in order.
    ASSERT_TRUE(ForEachBeacon(*archive, {t0, t0 + 16 * minute + 1}, 10000,
                              [&](const ArchivedBeacon& beacon) {
                                  EXPECT_EQ(beacon.Frame.size(), 90u);
                                  ids.push_back(beacon.Id);
                              }));
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(ArchiveTest, ExportWritesTheRangeWithThePanelsValueTexts) {
    auto beacons = gen.Beacons(5);
    beacons[0].Frame[58] = '\x10'; // battery voltage 0xFF10: -240 mV
    beacons[0].Frame[59] = '\xFF';
    beacons[0].Frame[54] = '\x80'; // critical battery voltage set
    // Beacon 0 comes without a time, beacon 2 with beacon 1's.
    const auto data = [&](int i) {
        return BeaconGenerator::DataFrame(beacons[static_cast<std::size_t>(i)].Frame);
    };
    const auto stamp = [&](int i) {
        return BeaconGenerator::TextTimestampFrame(beacons[static_cast<std::size_t>(i)].RxMs);
    };
    // Beacon 0 comes before any stamp, so it has no time. Beacon 2 follows beacon 1 without a new
    // stamp, so it gets beacon 1's time.
    const std::string log =
        data(0) + stamp(1) + data(1) + data(2) + stamp(3) + data(3) + stamp(4) + data(4);
    {
        auto w = Writer();
        EXPECT_TRUE(LoadKiss(*w, log, QStringLiteral("a.kss")));
    }
    ArchiveError error;
    ArchiveOpenOptions read;
    read.Write = false;
    auto archive = Archive::Open(Path(), read, error);
    ASSERT_TRUE(archive);
    const auto exportText = [&](const UtcRange& range, std::vector<int> channels) {
        std::string out;
        EXPECT_TRUE(ExportCsv(*archive, {range, std::move(channels)}, [&](std::string_view t) {
            out += t;
            return true;
        }));
        return out;
    };
    std::array<std::int64_t, ChannelCount> v{};
    // The expected export line for one beacon, with only channel 29 and the given time.
    const auto line = [&](int i, std::optional<std::int64_t> t) {
        DecodeChannelValues(beacons[static_cast<std::size_t>(i)].Frame, v);
        std::string s;
        AppendExportLine(s, t, &v[29], {29});
        return s;
    };
    const std::string all = exportText({}, {29, 12});
    EXPECT_EQ(all.substr(0, all.find('\n')), "received_utc,battery_voltage,critical_batt_volt");
    // The untimed beacon has an empty time field and comes last. The flag channel is written as
    // True or False.
    EXPECT_NE(all.find("\n,-240,True\n"), std::string::npos) << all; // no time: last
    EXPECT_NE(all.find(BeaconGenerator::UtcText(beacons[1].RxMs) + ","), std::string::npos);
    EXPECT_NE(all.find(",False\n"), std::string::npos);
    // The header plus five beacon lines make six line ends.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 6);

    // --from includes, --to does not; beacons without a time stay out.
    const std::int64_t t1 = beacons[1].RxMs, t3 = beacons[3].RxMs;
    // The range [t1, t3) takes beacons 1 and 2, both at t1, and leaves out beacon 3 at t3.
    EXPECT_EQ(exportText({t1, t3}, {29}),
              "received_utc,battery_voltage\n" + line(1, t1) + line(2, t1));
    EXPECT_EQ(exportText({t3, std::nullopt}, {29}),
              "received_utc,battery_voltage\n" + line(3, t3) + line(4, beacons[4].RxMs));
    // An empty channel list exports every channel, so the header has one comma per channel after
    // the time. The range [0, 1) holds no beacon.
    const std::string header = exportText({0, 1}, {});
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), ChannelCount);
}

// ------------------------------------------------------- conf.ini

TEST(ArchiveConf, CallsignAndTheArchiveSwitch) {
    // With empty text the archive is on. Keys and values match in any case, and the callsign is
    // trimmed of spaces and CR.
    EXPECT_TRUE(ParseConfIni(QString()).ArchiveOn);
    EXPECT_TRUE(ParseConfIni(QStringLiteral("ARCHIVE = YES\n")).ArchiveOn);
    EXPECT_FALSE(ParseConfIni(QStringLiteral("archive = no\n")).ArchiveOn);
    EXPECT_EQ(ParseConfIni(QStringLiteral("CALLSIGN = OH2ABC-1 \r\n")).Callsign,
              QStringLiteral("OH2ABC-1"));
}

} // namespace
