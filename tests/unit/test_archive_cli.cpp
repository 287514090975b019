// orvanta-tlm archive and listen's archive, run as the user runs them:
// import, export, passes, stats, rebuild, two programs at once, kill -9.

#include "archive.h"
#include "archivequery.h"
#include "beacon_generator.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace orv;
using orv::test::BeaconGenerator;
using orv::test::WaitUntil;

namespace {

// Built from the ORV_BUILD_DIR macro at compile time; SetUp checks this path and skips every test
// of the fixture when the executable is absent.
const QString Program = QStringLiteral(ORV_BUILD_DIR "/orvanta-tlm");

// ExitCode stays -1 when the run timed out or ended abnormally, so an expected 0, 1 or 2 can never
// match a crashed or hung tool.
struct ToolRun {
    int ExitCode = -1;
    QByteArray Out, Err;
};

// An unopenable file yields the text "<unreadable>" rather than an empty array, so a comparison
// with expected content fails instead of matching an empty file.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Members are initialised in declaration order, so argc and argv exist before app is built from
// them and outlive it; each test gets its own QTemporaryDir, so archive.sqlite starts out absent.
class ArchiveCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP inside SetUp skips the whole test body, not only SetUp.
        if (!QFile::exists(Program)) GTEST_SKIP() << "orvanta-tlm is not built";
    }
    QString File(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QString Archive() const { return File("archive.sqlite"); }
    // Uses EXPECT rather than ASSERT because the helper returns a value; a failed open is recorded
    // but the path is still returned to the caller.
    QString Write(const char* name, const std::string& bytes) const {
        QFile f(File(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return f.fileName();
    }
    // orvanta-tlm archive COMMAND --archive <the test's archive> ARGS...
    ToolRun Tlm(const QString& command, const QStringList& args, bool withArchive = true) {
        QProcess p;
        QStringList all{QStringLiteral("archive"), command};
        // The unknown-command case passes false here, so the tool sees "remove" with no other
        // argument.
        if (withArchive) all << QStringLiteral("--archive") << Archive();
        p.start(Program, all + args);
        ToolRun r;
        // On a two-minute timeout the child is killed and reaped before returning, so no process
        // outlives the QProcess; the result then keeps ExitCode -1 and empty output.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // A crash or kill is not a NormalExit, so it maps to -1 instead of whatever exitCode()
        // reports.
        r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.Out = p.readAllStandardOutput();
        r.Err = p.readAllStandardError();
        return r;
    }
    // Opens the archive read-only so counting neither creates nor changes it; -1 means it could
    // not be opened or its stats not read, which stays distinct from an archive of 0 beacons.
    std::int64_t Beacons() {
        ArchiveOpenOptions read;
        read.Write = false;
        ArchiveError error;
        auto a = orv::Archive::Open(Archive(), read, error);
        ArchiveStats stats;
        if (!a || !ReadStats(*a, stats)) return -1;
        return stats.Beacons;
    }

    int argc = 1;
    char name[20] = "test_archive_cli";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    BeaconGenerator gen{31};
};

TEST_F(ArchiveCli, ImportStatsPassesExportAndRebuild) {
    // Beacons 0..39 go into the KISS log and 29..59 into the SatNOGS export, so beacons 29..39 are
    // in both files.
    const auto beacons = gen.Beacons(60);
    const std::vector<test::GeneratedBeacon> first(beacons.begin(), beacons.begin() + 40);
    const QString kiss = Write("pass.kss", BeaconGenerator::KissLog(first));
    // The export has the last 31 beacons, 20 of them new.
    std::vector<test::GeneratedBeacon> exported(beacons.begin() + 29, beacons.end());
    const QString csv = Write("satnogs.csv", BeaconGenerator::SatnogsCsv(exported));

    // Both files are imported in one run; the tool prints one summary line per file, in argument
    // order.
    ToolRun r = Tlm(QStringLiteral("import"),
                    {kiss, QStringLiteral("--station"), QStringLiteral("SN-7"), csv});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The CSV's 31 beacons minus the 11 already taken from the KISS log give 20 new beacons, yet
    // all 31 receptions are new because each came from another source, so "already archived" is 0.
    EXPECT_EQ(r.Out, QByteArray(qPrintable(kiss) +
                                QByteArray(": 40 beacons: 40 new beacons, 40 new receptions, 0 "
                                           "already archived\n") +
                                qPrintable(csv) +
                                QByteArray(": 31 beacons: 20 new beacons, 31 new receptions, 0 "
                                           "already archived\n")));
    // Importing the same log with the same station again adds nothing: all 40 of its receptions
    // are reported as already archived.
    r = Tlm(QStringLiteral("import"), {kiss, QStringLiteral("--station"), QStringLiteral("SN-7")});
    EXPECT_TRUE(r.Out.endsWith(": 40 beacons: 0 new beacons, 0 new receptions, 40 already "
                               "archived\n"))
        << r.Out.toStdString();

    // 60 beacons is 40 from the log plus 20 new from the CSV; 71 receptions is 40 kiss-file plus
    // 31 satnogs-file, and live is 0 because nothing was received over the network.
    r = Tlm(QStringLiteral("stats"), {});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains("beacons     60\n")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("receptions  71 (live 0, kiss-file 40, satnogs-file 31; 0 without "
                               "a known time)\n"))
        << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("stations    1\n"));
    // The first line must name the time of beacon 0, the earliest in the archive.
    EXPECT_TRUE(r.Out.contains(QByteArray("first       ") +
                               BeaconGenerator::UtcText(beacons[0].RxMs).c_str() + " UTC\n"))
        << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("bytes per beacon"));

    // The generated beacons are about a minute apart: one pass.
    r = Tlm(QStringLiteral("passes"), {});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // Splitting on '\n' gives the header, one pass row and the empty piece after the final
    // newline: three pieces for one pass.
    const QList<QByteArray> lines = r.Out.split('\n');
    ASSERT_EQ(lines.size(), 3) << r.Out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("start (UTC)"));
    EXPECT_TRUE(lines[1].startsWith(BeaconGenerator::UtcText(beacons[0].RxMs).c_str()));
    // The single pass must cover all 60 beacons and 71 receptions from one station.
    EXPECT_TRUE(lines[1].endsWith("      60          71         1")) << lines[1].toStdString();

    // Export of a range to a file, two channels.
    const QString out = File("range.csv");
    // --from is given as two words and --to in its joined --to= form, so both spellings are
    // exercised in one run.
    r = Tlm(QStringLiteral("export"),
            {QStringLiteral("--from"),
             QString::fromStdString(BeaconGenerator::UtcText(beacons[10].RxMs)),
             QStringLiteral("--to=") +
                 QString::fromStdString(BeaconGenerator::UtcText(beacons[13].RxMs)),
             QStringLiteral("--channels"), QStringLiteral("battery_voltage,Batt_OverTemp"),
             QStringLiteral("-o"), out});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QList<QByteArray> csvLines = ReadFile(out).split('\n');
    ASSERT_EQ(csvLines.size(), 5);
    // The channel was given as Batt_OverTemp and still accepted, yet the header spells it
    // lowercase; the first column is always the reception time.
    EXPECT_EQ(csvLines[0], "received_utc,battery_voltage,batt_overtemp");
    EXPECT_TRUE(csvLines[1].startsWith(BeaconGenerator::UtcText(beacons[10].RxMs).c_str()));
    // A boolean channel is written as True or False.
    EXPECT_TRUE(csvLines[3].endsWith(",True") || csvLines[3].endsWith(",False"));

    // Rebuild: a new archive from the folder's KISS logs.
    QDir(dir.path()).remove(QStringLiteral("archive.sqlite"));
    r = Tlm(QStringLiteral("rebuild"), {QStringLiteral("--from-logs"), dir.path()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(Beacons(), 40);
}

// Usage mistakes end with exit code 2 and failures at run time, such as a missing archive or file,
// with 1.
TEST_F(ArchiveCli, MistakesGiveTheirMessagesAndExitCodes) {
    const QString kiss = Write("a.kss", BeaconGenerator::KissLog(gen.Beacons(3)));
    struct Case {
        QString Command;
        QStringList Args;
        int Exit;
        const char* Says;
    };
    // The cases run in order against the same folder, and none may create the archive: the stats
    // case later in the list relies on there still being no archive. 2021-02-30 is rejected
    // because the day does not exist.
    const Case cases[] = {
        {QStringLiteral("export"),
         {QStringLiteral("--channels"), QStringLiteral("voltage")},
         2,
         "unknown channel 'voltage'"},
        {QStringLiteral("export"),
         {QStringLiteral("--from"), QStringLiteral("yesterday")},
         2,
         "is no UTC time"},
        {QStringLiteral("import"), {}, 2, "no input FILE given"},
        {QStringLiteral("rebuild"), {}, 2, "--from-logs DIR is missing"},
        {QStringLiteral("stats"), {QStringLiteral("extra")}, 2, "unknown argument 'extra'"},
        {QStringLiteral("remove"), {}, 2, "unknown command 'remove'"},
        {QStringLiteral("stats"), {}, 1, "there is no archive at"},
        {QStringLiteral("export"),
         {QStringLiteral("--to"), QStringLiteral("2021-02-30")},
         2,
         "is no UTC time"},
        {QStringLiteral("import"), {File("missing.kss")}, 1, "no such file"},
    };
    for (const Case& c : cases) {
        // Only the unknown command runs without --archive.
        const ToolRun r = Tlm(c.Command, c.Args, c.Command != QStringLiteral("remove"));
        EXPECT_EQ(r.ExitCode, c.Exit) << c.Says;
        EXPECT_TRUE(r.Err.contains(c.Says)) << r.Err.toStdString();
    }
    // A file that is no archive is never written.
    QFile notes(Archive());
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("my notes\n");
    notes.close();
    const ToolRun r = Tlm(QStringLiteral("import"), {kiss});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.contains("is not an archive of this program")) << r.Err.toStdString();
    EXPECT_EQ(ReadFile(Archive()), QByteArray("my notes\n"));
    EXPECT_EQ(Tlm(QStringLiteral("export"), {QStringLiteral("-o"), Archive()}).ExitCode, 1);
    EXPECT_EQ(ReadFile(Archive()), QByteArray("my notes\n"));
}

// Two imports at once into one archive: every beacon once.
TEST_F(ArchiveCli, TwoProgramsImportAtOnce) {
    // File a holds beacons 0..3999 and b holds 2000..5999, so 2000 beacons are inserted by both
    // processes while they run.
    const auto beacons = gen.Beacons(6000);
    const QString a =
        Write("a.kss", BeaconGenerator::KissLog({beacons.begin(), beacons.begin() + 4000}));
    const QString b =
        Write("b.kss", BeaconGenerator::KissLog({beacons.begin() + 2000, beacons.end()}));
    // Both processes are started before either is waited for, so their imports overlap in time;
    // both must succeed and the archive must hold each of the 6000 beacons once.
    QProcess p1, p2;
    p1.start(Program, {QStringLiteral("archive"), QStringLiteral("import"),
                       QStringLiteral("--archive"), Archive(), a});
    p2.start(Program, {QStringLiteral("archive"), QStringLiteral("import"),
                       QStringLiteral("--archive"), Archive(), b});
    ASSERT_TRUE(p1.waitForFinished(120000));
    ASSERT_TRUE(p2.waitForFinished(120000));
    EXPECT_EQ(p1.exitCode(), 0) << p1.readAllStandardError().toStdString();
    EXPECT_EQ(p2.exitCode(), 0) << p2.readAllStandardError().toStdString();
    EXPECT_EQ(Beacons(), 6000);
}

// kill -9 in the middle of an import: what was committed stays, the archive
// opens cleanly, and the import can simply run again.
TEST_F(ArchiveCli, KillDuringAnImportLosesNothingCommitted) {
    // The small file holds beacons 0..999 and the large one the other 199000, imported in that
    // order in one run.
    const auto beacons = gen.Beacons(200000);
    const QString small =
        Write("a.kss", BeaconGenerator::KissLog({beacons.begin(), beacons.begin() + 1000}));
    const QString large =
        Write("b.kss", BeaconGenerator::KissLog({beacons.begin() + 1000, beacons.end()}));
    QProcess p;
    p.start(Program, {QStringLiteral("archive"), QStringLiteral("import"),
                      QStringLiteral("--archive"), Archive(), small, large});
    QByteArray out;
    // The first summary line on standard output means the small file is done; the loop also stops
    // if the process has already ended by itself.
    ASSERT_TRUE(WaitUntil(
        [&] {
            out += p.readAllStandardOutput();
            return out.contains('\n') || p.state() == QProcess::NotRunning;
        },
        60000));
    p.kill(); // SIGKILL
    ASSERT_TRUE(p.waitForFinished(10000));
    const std::int64_t afterKill = Beacons();
    // 1000 means the small file was committed and none of the large one; 200000 means the import
    // finished before the kill; any count in between would be a partly stored file.
    EXPECT_TRUE(afterKill == 1000 || afterKill == 200000) << afterKill;

    // The archive is opened through SQLite directly, so the integrity check does not depend on the
    // program's own open code.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Archive().toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
    sqlite3_close(db);

    // Run again, the small file is all already archived and the large one is added in full.
    const ToolRun again = Tlm(QStringLiteral("import"), {small, large});
    EXPECT_EQ(again.ExitCode, 0) << again.Err.toStdString();
    EXPECT_EQ(Beacons(), 200000);
}

// listen writes every beacon into the archive; its daily log, loaded
// afterwards, adds nothing.
TEST_F(ArchiveCli, ListenArchivesWhatItReceives) {
    const auto beacons = gen.Beacons(3);
    // Port 0 lets the system choose a free port, read back later with serverPort().
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // On each connection the server writes the three beacons as data frames and flushes; the
        // socket returned here belongs to the server.
        QTcpSocket* s = server.nextPendingConnection();
        for (const auto& b : beacons)
            s->write(QByteArray::fromStdString(BeaconGenerator::DataFrame(b.Frame)));
        s->flush();
    });
    const QString logs = File("logs");
    QDir().mkpath(logs);
    QProcess p;
    p.start(Program,
            {QStringLiteral("listen"), QStringLiteral("--server"), QStringLiteral("127.0.0.1"),
             QStringLiteral("--port"), QString::number(server.serverPort()),
             QStringLiteral("--log-dir"), logs, QStringLiteral("--archive"), Archive()});
    QByteArray out;
    ASSERT_TRUE(WaitUntil(
        [&] {
            out += p.readAllStandardOutput();
            // Waits for at least three lines on listen's standard output before stopping it.
            return out.count('\n') >= 3;
        },
        30000))
        << p.readAllStandardError().toStdString();
    // terminate() sends SIGTERM; the expected exit code 0 means listen treats it as an orderly
    // stop.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(Beacons(), 3);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Archive().toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // Only the first distinct row is read: it must say the reception came live from the test
    // server's address and port.
    sqlite3_prepare_v2(db, "SELECT DISTINCT source || ' ' || origin FROM receptions_readable", -1,
                       &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
              QStringLiteral("live 127.0.0.1:%1").arg(server.serverPort()));
    sqlite3_finalize(s);
    sqlite3_close(db);
    // listen must have written exactly one daily log ending in _tessik.kss into the log directory.
    const QStringList daily = QDir(logs).entryList({QStringLiteral("*_tessik.kss")});
    ASSERT_EQ(daily.size(), 1);
    // Importing that log adds nothing: its three beacons count as the receptions listen already
    // archived.
    const ToolRun r = Tlm(QStringLiteral("import"), {QDir(logs).filePath(daily[0])});
    EXPECT_TRUE(r.Out.endsWith(": 3 beacons: 0 new beacons, 0 new receptions, 3 already "
                               "archived\n"))
        << r.Out.toStdString();
}

} // namespace
