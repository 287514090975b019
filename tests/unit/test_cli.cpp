// orvanta-tlm csv and report, run as the user runs them.

#include "beacon_generator.h"
#include "exports.h"
#include "fileload.h"
#include "recordingdisplay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orv;
using orv::test::BeaconGenerator;

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray out, err;
};

// Runs the tool with input, if any, on its standard input (a pipe).
ToolRun Tlm(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(ORV_BUILD_DIR "/orvanta-tlm"), args);
    p.write(input);
    p.closeWriteChannel();
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString WriteFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// What the desktop program's "Write CSV File" writes after loading the files
// of dir with one open command.
QByteArray DesktopCsv(const QString& dir, FileKind kind, const QStringList& names) {
    ProgramState state;
    test::RecordingDisplay display;
    QStringList paths;
    for (const QString& n : names) paths << QDir(dir).filePath(n);
    EXPECT_TRUE(LoadFiles(state, display, kind, SortedPaths(paths), kind == FileKind::Satnogs));
    const QString status = WriteCsvCommand(state);
    EXPECT_TRUE(status.endsWith(QStringLiteral(" has been written"))) << status.toStdString();
    return ReadFile(status.left(status.size() - int(sizeof(" has been written") - 1)));
}

} // namespace

TEST(CliCsv, SameBytesAsTheDesktopExport) {
    QTemporaryDir cli, desk;
    BeaconGenerator gen(5);
    const std::string b = BeaconGenerator::KissLog(gen.Beacons(40));
    // The first file has no timestamp frame of its own before its second beacon.
    std::string a = BeaconGenerator::KissLog(gen.Beacons(30));
    a = BeaconGenerator::DataFrame(gen.Beacons(1)[0].Frame, 0x19) + a;
    for (const QTemporaryDir* d : {&cli, &desk}) {
        WriteFile(QDir(d->path()).filePath("B.kss"), b);
        WriteFile(QDir(d->path()).filePath("a.kss"), a);
    }
    const QByteArray expected = DesktopCsv(desk.path(), FileKind::Kiss, {"B.kss", "a.kss"});
    const ToolRun r =
        Tlm({"csv", QDir(cli.path()).filePath("B.kss"), QDir(cli.path()).filePath("a.kss")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count("\r\n"), 1 + 71);
    EXPECT_EQ(r.out, expected);
}

TEST(CliCsv, SatnogsExportsReadAsTheDesktopReadsThem) {
    QTemporaryDir cli, desk;
    BeaconGenerator gen(6);
    test::SatnogsOptions lf;
    lf.CrLf = false;
    lf.LowerCaseHex = true;
    test::SatnogsOptions repeats;
    repeats.RepeatEvery = 4;
    const std::string x = BeaconGenerator::SatnogsCsv(gen.Beacons(120), lf);
    const std::string y = BeaconGenerator::SatnogsCsv(gen.Beacons(50), repeats);
    for (const QTemporaryDir* d : {&cli, &desk}) {
        WriteFile(QDir(d->path()).filePath("x.csv"), x);
        WriteFile(QDir(d->path()).filePath("Y.CSV"), y);
    }
    const QByteArray expected = DesktopCsv(desk.path(), FileKind::Satnogs, {"x.csv", "Y.CSV"});
    const QString out = QDir(cli.path()).filePath("out.txt");
    const ToolRun r = Tlm(
        {"csv", "-o", out, QDir(cli.path()).filePath("x.csv"), QDir(cli.path()).filePath("Y.CSV")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(ReadFile(out), expected);
    // Every line a beacon, the first one included.
    EXPECT_EQ(ReadFile(out).count("\r\n"), 1 + 120 + 50);
    // The input keeps its LF line ends.
    EXPECT_EQ(ReadFile(QDir(cli.path()).filePath("x.csv")).toStdString(), x);
}

TEST(CliCsv, KindByOptionOrName) {
    QTemporaryDir dir;
    BeaconGenerator gen(8);
    const auto beacons = gen.Beacons(10);
    const QString kissAsCsv = WriteFile(dir.filePath("log.csv"), BeaconGenerator::KissLog(beacons));
    const QString csvAsLog =
        WriteFile(dir.filePath("export.txt"), BeaconGenerator::SatnogsCsv(beacons));
    struct Case {
        QStringList args;
        int lines;
    };
    const Case cases[] = {
        {{"csv", kissAsCsv}, 1},
        {{"csv", "--kiss", kissAsCsv}, 11},
        {{"csv", csvAsLog}, 1},
        {{"csv", "--satnogs", csvAsLog}, 11},
        {{"csv", "--satnogs", kissAsCsv, csvAsLog}, 11},
    };
    for (const Case& c : cases) {
        const ToolRun r = Tlm(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.out.count("\r\n"), c.lines) << c.args.join(' ').toStdString();
    }
}

TEST(CliCsv, InputsFromAPipe) {
    QTemporaryDir dir;
    BeaconGenerator gen(14);
    const auto beacons = gen.Beacons(30);
    struct Case {
        const char* kind;
        std::string bytes;
        const char* name;
    };
    const Case cases[] = {{"--kiss", BeaconGenerator::KissLog(beacons), "a.kss"},
                          {"--satnogs", BeaconGenerator::SatnogsCsv(beacons), "a.csv"}};
    for (const Case& c : cases) {
        const ToolRun fromFile = Tlm({"csv", WriteFile(dir.filePath(c.name), c.bytes)});
        const ToolRun fromPipe =
            Tlm({"csv", c.kind, "/dev/stdin"}, QByteArray::fromStdString(c.bytes));
        ASSERT_EQ(fromPipe.exitCode, 0) << c.kind << fromPipe.err.toStdString();
        EXPECT_GT(fromFile.out.count("\r\n"), 25) << c.kind;
        EXPECT_EQ(fromPipe.out, fromFile.out) << c.kind;
    }
}

TEST(CliCsv, NoRecordLimit) {
    QTemporaryDir cli, desk;
    BeaconGenerator gen(9);
    const std::string log = BeaconGenerator::KissLog(gen.Beacons(RecordCapacity + 25));
    WriteFile(QDir(cli.path()).filePath("big.kss"), log);
    WriteFile(QDir(desk.path()).filePath("big.kss"), log);
    const ToolRun r = Tlm({"csv", QDir(cli.path()).filePath("big.kss")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count("\r\n"), 1 + RecordCapacity + 25);
    // Its first 10000 records are the desktop program's.
    const QByteArray desktop = DesktopCsv(desk.path(), FileKind::Kiss, {"big.kss"});
    EXPECT_EQ(desktop.count("\r\n"), 1 + RecordCapacity);
    EXPECT_TRUE(r.out.startsWith(desktop));
}

TEST(CliReport, RecordAsThePanelShowsIt) {
    QTemporaryDir dir;
    BeaconGenerator gen(10);
    const QString path =
        WriteFile(dir.filePath("pass.kss"), BeaconGenerator::KissLog(gen.Beacons(5)));
    ProgramState state;
    test::RecordingDisplay display;
    LoadFiles(state, display, FileKind::Kiss, {path}, false);
    for (int n : {1, 2, 5}) {
        const ToolRun r =
            n == 1 ? Tlm({"report", path}) : Tlm({"report", "-n", QString::number(n), path});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(),
                  TlmReportText(PanelCellsOf(state.Records[static_cast<std::size_t>(n)])));
    }
    const QString out = dir.filePath("r.tlm");
    const ToolRun r = Tlm({"report", "--record=3", "-o", out, path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray text = ReadFile(out);
    EXPECT_TRUE(text.startsWith("Orvanta Telemetry Decoder\r\n=========================\r\n\r\n"));
    EXPECT_EQ(text.toStdString(), TlmReportText(PanelCellsOf(state.Records[3])));
    EXPECT_TRUE(text.contains("\r\nCritical Batt Volt    "));
    EXPECT_TRUE(text.contains("True") || text.contains("False"));
}

TEST(Cli, ClearMessagesAndExitStatus) {
    QTemporaryDir dir;
    BeaconGenerator gen(12);
    const QString log =
        WriteFile(dir.filePath("pass.kss"), BeaconGenerator::KissLog(gen.Beacons(3)));
    const QString missing = dir.filePath("missing.kss");
    QDir(dir.path()).mkdir(QStringLiteral("sub.kss"));
    struct Case {
        QStringList args;
        int exitCode;
        QStringList inErr; // each must appear on standard error
    };
    const Case cases[] = {
        {{"csv", log, missing}, 1, {missing, "no such file"}},
        {{"csv", dir.filePath("sub.kss")}, 1, {dir.filePath("sub.kss"), "directory"}},
        {{"csv"}, 2, {"no input FILE"}},
        {{"csv", "--bogus", log}, 2, {"--bogus"}},
        {{"csv", "--kiss", "--satnogs", log}, 2, {"--kiss"}},
        {{"csv", log, "-o"}, 2, {"-o"}},
        {{"csv", "-o", log, log}, 1, {log, "input"}},
        {{"report", "-n", "0", log}, 2, {"-n", "0"}},
        {{"report", "-n", "x", log}, 2, {"'x'"}},
        {{"report", "-n", "4", log}, 1, {"no record 4", "3 record"}},
        {{"report", "-o", dir.filePath("nodir/r.tlm"), log}, 1, {dir.filePath("nodir/r.tlm")}},
        {{"frobnicate"}, 2, {"frobnicate"}},
        {{"csv", "--kiss=yes", log}, 2, {"--kiss", "no value"}},
        {{"csv", "--output=", log}, 2, {"--output", "file name"}},
        {{"report", log, "--record"}, 2, {"--record", "record number"}},
        // After "--" every argument is a file, even one that looks like an option.
        {{"csv", "--", "-o"}, 1, {"-o", "no such file"}},
    };
    const QByteArray before = ReadFile(log);
    for (const Case& c : cases) {
        const ToolRun r = Tlm(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << what;
        for (const QString& s : c.inErr)
            EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(s))
                << what << ": " << r.err.toStdString();
    }
    EXPECT_EQ(ReadFile(log), before);
    EXPECT_FALSE(QFile::exists(dir.filePath("nodir")));

    // The help is given whatever else the line holds.
    for (const QStringList& help :
         {QStringList{"--help"}, QStringList{"csv", "--help"}, QStringList{"report", "-h"},
          QStringList{"csv", "--bogus", "-h"}, QStringList{"listen", "--port", "x", "--help"}}) {
        const ToolRun r = Tlm(help);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.contains("Usage")) << help.join(' ').toStdString();
    }
}

TEST(CliCsv, SingleByteTextPassesThrough) {
    QTemporaryDir dir;
    BeaconGenerator gen(13);
    const auto beacons = gen.Beacons(2);
    const std::string hex = BeaconGenerator::HexText(beacons[0].Frame);
    const QString csv =
        WriteFile(dir.filePath("a.csv"), "h\r\n\xE4\t21-04-21 10:13:19\xFF" + hex + "\r\n");
    // A text timestamp with bytes above 0x7F, "UTC" at position 26.
    const QString kss =
        WriteFile(dir.filePath("b.kss"), "\xC0\x09\xB5\xE9\xFF\t-04-21 10:13:19.123 UTC\xC0" +
                                             BeaconGenerator::DataFrame(beacons[1].Frame));
    const ToolRun r = Tlm({"csv", kss, csv});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].startsWith("\xE4\t21-04-21 10:13:19;")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("\xB5\xE9\xFF\t-04-21 10:13:19.123 UTC;"))
        << lines[2].toStdString();
}
