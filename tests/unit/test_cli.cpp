// orvanta-tlm csv and report, run as the user runs them.

#include "beacon_generator.h"
#include "exports.h"
#include "fileload.h"
#include "recordingdisplay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Closing the write channel gives the tool end of input after the data, so a tool reading
    // standard input is not left waiting; with empty input it sees end of input at once.
    p.write(input);
    p.closeWriteChannel();
    ToolRun r;
    // After a minute the child is killed and reaped; exitCode then stays -1 with empty output.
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

// Returns the path so a call can be written straight into an argument list.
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
    // SortedPaths gives the order the desktop program loads files of one open command in; the last
    // argument is true only for SatNOGS files.
    EXPECT_TRUE(LoadFiles(state, display, kind, SortedPaths(paths), kind == FileKind::Satnogs));
    // The status has the form "<path> has been written"; the path is what remains after cutting
    // that suffix, whose length is the literal's size minus its terminating NUL.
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
    // A lone data frame is put in front of a's log.
    a = BeaconGenerator::DataFrame(gen.Beacons(1)[0].Frame, 0x19) + a;
    // Both folders get the same bytes so the tool's output and the desktop export can be compared
    // byte for byte.
    for (const QTemporaryDir* d : {&cli, &desk}) {
        WriteFile(QDir(d->path()).filePath("B.kss"), b);
        WriteFile(QDir(d->path()).filePath("a.kss"), a);
    }
    const QByteArray expected = DesktopCsv(desk.path(), FileKind::Kiss, {"B.kss", "a.kss"});
    const ToolRun r =
        Tlm({"csv", QDir(cli.path()).filePath("B.kss"), QDir(cli.path()).filePath("a.kss")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A header line plus 40 + 30 + 1 = 71 beacon lines.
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
    // x has LF line ends and lowercase hex; y repeats lines, and the expected count of 1 + 120 +
    // 50 shows the repeats add no rows.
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
    // With -o the output goes only to the file, so standard output stays empty.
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
    // Files are named against their content so the kind chosen from the name is the wrong one.
    const QString kissAsCsv = WriteFile(dir.filePath("log.csv"), BeaconGenerator::KissLog(beacons));
    const QString csvAsLog =
        WriteFile(dir.filePath("export.txt"), BeaconGenerator::SatnogsCsv(beacons));
    struct Case {
        QStringList args;
        int lines;
    };
    // Without an option the kind follows the extension: a KISS log named .csv and an export named
    // .txt give only the header. With --satnogs for two files, only the real export yields its 10
    // beacons.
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
        // The same bytes are read once from a file and once from a pipe through /dev/stdin; more
        // than 25 lines proves something was decoded, and the outputs must match.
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
    // RecordCapacity + 25 beacons: more than the desktop program holds.
    const std::string log = BeaconGenerator::KissLog(gen.Beacons(RecordCapacity + 25));
    WriteFile(QDir(cli.path()).filePath("big.kss"), log);
    WriteFile(QDir(desk.path()).filePath("big.kss"), log);
    const ToolRun r = Tlm({"csv", QDir(cli.path()).filePath("big.kss")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count("\r\n"), 1 + RecordCapacity + 25);
    // Its first 10000 records are the desktop program's.
    const QByteArray desktop = DesktopCsv(desk.path(), FileKind::Kiss, {"big.kss"});
    EXPECT_EQ(desktop.count("\r\n"), 1 + RecordCapacity);
    // The desktop export stops at RecordCapacity records, and the tool's longer output must begin
    // with exactly those bytes.
    EXPECT_TRUE(r.out.startsWith(desktop));
}

namespace {

// Runs the tool while reading what it writes into the FIFO at fifo.
ToolRun TlmIntoFifo(const QStringList& args, const QString& fifo, QByteArray& received) {
    // The read end is opened non-blocking before the tool starts: with a reader present, the
    // tool's opening of the FIFO for writing neither waits nor fails, and this open itself does
    // not wait for a writer.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    QProcess p;
    p.start(QStringLiteral(ORV_BUILD_DIR "/orvanta-tlm"), args);
    p.closeWriteChannel();
    QElapsedTimer clock;
    clock.start();
    char part[1 << 16];
    // Reads until read returns 0 (no writer) or -1 (nothing there just now), appending everything
    // received.
    const auto drain = [&] {
        ssize_t n;
        while ((n = ::read(fd, part, sizeof part)) > 0) received.append(part, n);
    };
    // Draining every 10 ms keeps the FIFO's buffer from filling and stalling the tool; the loop
    // stops when the tool ends or after a minute.
    while (p.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        drain();
        p.waitForFinished(10);
    }
    // A last drain picks up what the tool wrote just before it ended.
    drain();
    ::close(fd);
    ToolRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

// -o names where the output goes. A regular file, a link to one or a new name
// is written beside and renamed over it, keeping the old file's mode; "-" and
// the standard output's own names are standard output; a device or a FIFO,
// or a link to one, is written into and stays what it is.
TEST(CliCsv, OutputsOfEveryKind) {
    QTemporaryDir dir;
    BeaconGenerator gen(15);
    const QString log =
        WriteFile(dir.filePath("pass.kss"), BeaconGenerator::KissLog(gen.Beacons(20)));
    // The run without -o gives the reference output: a header plus 20 beacon lines.
    const ToolRun plain = Tlm({"csv", log});
    ASSERT_EQ(plain.exitCode, 0);
    ASSERT_EQ(plain.out.count("\r\n"), 21);
    const QString regular = WriteFile(dir.filePath("old.csv"), "old\r\n");
    // The mode is set so the check below can show that replacing the file keeps it.
    ASSERT_TRUE(QFile::setPermissions(regular, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadGroup));
    const QString regularLink = dir.filePath("old-link.csv");
    ASSERT_TRUE(QFile::link(regular, regularLink));
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoLink = dir.filePath("fifo-link");
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    const QString nullLink = dir.filePath("null-link");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), nullLink));

    enum class Where { StandardOutput, File, Fifo, Nowhere };
    struct Case {
        QString output;
        Where where;
        QString node; // the file that must still be what it was, or be replaced in place
    };
    const Case cases[] = {
        {"-", Where::StandardOutput, {}},
        {"/dev/stdout", Where::StandardOutput, {}},
        {dir.filePath("new.csv"), Where::File, dir.filePath("new.csv")},
        {regular, Where::File, regular},
        {regularLink, Where::File, regular},
        {fifo, Where::Fifo, fifo},
        {fifoLink, Where::Fifo, fifo},
        {"/dev/null", Where::Nowhere, "/dev/null"},
        {nullLink, Where::Nowhere, "/dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        struct stat before {};
        // new.csv does not exist yet, so its mode is not compared.
        const bool existed = ::stat(QFile::encodeName(c.node).constData(), &before) == 0;
        // Whether the output name is a link is taken before the run, so the check below can show
        // the run kept the link.
        const QFileInfo link(c.output);
        const QStringList args{"csv", "-o", c.output, log};
        QByteArray received;
        // A FIFO needs a reader while the tool writes, so those cases read it through TlmIntoFifo.
        const ToolRun r = c.where == Where::Fifo ? TlmIntoFifo(args, c.node, received) : Tlm(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, c.where == Where::StandardOutput ? plain.out : QByteArray());
        if (c.where == Where::Fifo) {
            EXPECT_EQ(received, plain.out);
        }
        if (c.where == Where::File) {
            EXPECT_EQ(ReadFile(c.node), plain.out);
        }
        // "-" and /dev/stdout have no node to inspect.
        if (c.node.isEmpty()) continue;
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(c.node).constData(), &after), 0);
        if (existed) {
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
        // A FIFO or /dev/null must be written in place: its inode and device number stay the same,
        // while a regular file may get a new inode from the rename.
        if (c.where != Where::File) {
            EXPECT_EQ(after.st_ino, before.st_ino); // never replaced
            EXPECT_EQ(after.st_rdev, before.st_rdev);
        }
        // Writing through a link replaces the file it points to, not the link itself.
        if (link.isSymLink()) {
            EXPECT_TRUE(QFileInfo(c.output).isSymLink());
        }
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("-")));
    // Seven entries: pass.kss, old.csv, old-link.csv, fifo, fifo-link, null-link and new.csv, so
    // no file made beside an output was left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files | QDir::System).size(), 7);
}

namespace {

// The number of entries of the folder, counted by their bytes (Qt's listing
// merges names that decode alike).
int EntriesIn(const QByteArray& folder) {
    int n = 0;
    DIR* dir = ::opendir(folder.constData());
    // A folder that cannot be opened counts as 0 entries; "." and ".." are not counted.
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr)
        n += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
    if (dir) ::closedir(dir);
    return n;
}

} // namespace

// A file name that is no UTF-8 reaches its own file or none: never the file
// whose name decoding it would give (U+FFFD for each bad byte).
TEST(Cli, NamesThatAreNoUtf8) {
    QTemporaryDir dir;
    BeaconGenerator gen(16);
    const std::string log = BeaconGenerator::KissLog(gen.Beacons(4));
    const QByteArray folder = QFile::encodeName(dir.path());
    // The files that the decoded names would hit.
    const QString victim =
        WriteFile(QString::fromUtf8(folder + "/victim\xEF\xBF\xBD.csv"), "keep\r\n");
    const QString inputTwin = WriteFile(QString::fromUtf8(folder + "/in\xEF\xBF\xBD.kss"), log);
    WriteFile(dir.filePath("pass.kss"), log);
    // The raw name with byte 0xE9 is made through POSIX calls, since a QString cannot hold it; the
    // guard removes it however the test ends.
    const QByteArray rawInput = folder + "/in\xE9.kss";
    const auto removeRawInput = qScopeGuard([&] { ::unlink(rawInput.constData()); });
    const int fd = ::open(rawInput.constData(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) GTEST_SKIP() << "the file system takes no names that are no UTF-8";
    ::close(fd);

    struct Case {
        const char* line; // shell words; printf turns \351 into the byte 0xE9
        int exitCode;
        QString inErr;
    };
    // Messages show the bad byte as \xE9; csv and report fail with 1, while listen's bad log
    // directory is a usage error with 2.
    const Case cases[] = {
        {"csv -o \"$(printf 'victim\\351.csv')\" pass.kss", 1,
         "cannot write victim\\xE9.csv: the file name is not valid UTF-8"},
        {"csv \"$(printf 'in\\351.kss')\"", 1,
         QStringLiteral("cannot read %1/in\\xE9.kss: the file name is not valid UTF-8")
             .arg(dir.path())},
        {"report -o \"$(printf 'r\\351.tlm')\" pass.kss", 1,
         "cannot write r\\xE9.tlm: the file name is not valid UTF-8"},
        {"listen --server 127.0.0.1 --port 9 --log-dir \"$(printf 'logs\\351')\"", 2,
         "log directory 'logs\\xE9': the file name is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QProcess p;
        p.setWorkingDirectory(dir.path());
        // The shell's printf produces the raw byte in the argument, and exec makes the exit code
        // the tool's own.
        p.start(QStringLiteral("/bin/sh"),
                {"-c", QStringLiteral("exec '%1' %2")
                           .arg(QStringLiteral(ORV_BUILD_DIR "/orvanta-tlm"),
                                QString::fromLatin1(c.line))});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.exitCode);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(c.inErr)) << err.toStdString();
    }
    // Neither file whose name decoding would give was touched; the folder still holds only the
    // victim, the input twin, pass.kss and the raw-named file.
    EXPECT_EQ(ReadFile(victim), "keep\r\n");
    EXPECT_EQ(ReadFile(inputTwin).toStdString(), log);
    // Nothing was made under the names given.
    EXPECT_EQ(EntriesIn(folder), 4);

    // A name that is valid UTF-8 reaches its file, U+FFFD or not.
    const ToolRun r = Tlm({"csv", "-o", victim, inputTwin});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The header plus the four beacons of the twin's log.
    EXPECT_EQ(ReadFile(victim).count("\r\n"), 5);
}

// Inputs are opened one at a time: far more of them than the process may have
// open files at once are decoded, in order.
TEST(CliCsv, ThousandsOfInputs) {
    QTemporaryDir dir;
    BeaconGenerator gen(17);
    const auto beacons = gen.Beacons(2000);
    QStringList args{"csv"};
    for (int i = 0; i < 2000; ++i) {
        const std::vector<test::GeneratedBeacon> one{beacons[static_cast<std::size_t>(i)]};
        // Every fourth file, i % 4 == 3, is a SatNOGS export and the rest are KISS logs;
        // zero-padded names make name order the same as i.
        const bool csv = i % 4 == 3;
        args << WriteFile(
            dir.filePath(
                QStringLiteral("%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(csv ? "csv" : "kss")),
            csv ? BeaconGenerator::SatnogsCsv(one) : BeaconGenerator::KissLog(one));
    }
    QProcess p;
    // The modifier runs in the child before exec, limiting it to 64 open files while 2000 inputs
    // are given.
    p.setChildProcessModifier([] {
        const rlimit few{64, 64};
        ::setrlimit(RLIMIT_NOFILE, &few);
    });
    p.start(QStringLiteral(ORV_BUILD_DIR "/orvanta-tlm"), args);
    ASSERT_TRUE(p.waitForFinished(120000));
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QList<QByteArray> lines = out.split('\n');
    // A header, 2000 beacon lines and the empty piece after the final newline.
    ASSERT_EQ(lines.size(), 1 + 2000 + 1);
    // In the files' order: the first and the last beacon.
    const auto timeOf = [&](int i) {
        return QByteArray::fromStdString(
            BeaconGenerator::UtcText(beacons[static_cast<std::size_t>(i)].RxMs));
    };
    EXPECT_TRUE(lines[1].startsWith(timeOf(0))) << lines[1].toStdString();
    // 1999 % 4 == 3, so the last beacon comes from a SatNOGS file and only the first 19 characters
    // of its time are compared.
    EXPECT_TRUE(lines[2000].startsWith(timeOf(1999).left(19))) << lines[2000].toStdString();
}

TEST(CliReport, RecordAsThePanelShowsIt) {
    QTemporaryDir dir;
    BeaconGenerator gen(10);
    const QString path =
        WriteFile(dir.filePath("pass.kss"), BeaconGenerator::KissLog(gen.Beacons(5)));
    ProgramState state;
    test::RecordingDisplay display;
    // The desktop loader gives the records the reports are checked against; records are numbered
    // from 1.
    LoadFiles(state, display, FileKind::Kiss, {path}, false);
    for (int n : {1, 2, 5}) {
        const ToolRun r =
            n == 1 ? Tlm({"report", path}) : Tlm({"report", "-n", QString::number(n), path});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(),
                  TlmReportText(PanelCellsOf(state.Records[static_cast<std::size_t>(n)])));
    }
    const QString out = dir.filePath("r.tlm");
    // The --record= form and -o are used together; the file must hold the same text standard
    // output would.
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
    // Usage mistakes give 2 and failures at run time give 1; writing over an input is refused, and
    // record 4 of a three-record log names both numbers.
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
        // Standard error is decoded in the local 8-bit encoding before the check.
        for (const QString& s : c.inErr)
            EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(s))
                << what << ": " << r.err.toStdString();
    }
    // No failing case changed the input or made the missing folder of the -o path.
    EXPECT_EQ(ReadFile(log), before);
    EXPECT_FALSE(QFile::exists(dir.filePath("nodir")));

    // The help is given whatever else the line holds.
    for (const QStringList& help :
         {QStringList{"--help"}, QStringList{"csv", "--help"}, QStringList{"report", "-h"},
          QStringList{"csv", "--bogus", "-h"}, QStringList{"listen", "--port", "x", "--help"}}) {
        // Help goes to standard output with exit code 0, even after a bogus option or a bad port
        // value.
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
    // A header, one line per beacon and the empty piece after the final newline.
    ASSERT_EQ(lines.size(), 4);
    // The line from a.csv comes first although b.kss was given first; both timestamps keep their
    // bytes above 0x7F unchanged, followed by ';'.
    EXPECT_TRUE(lines[1].startsWith("\xE4\t21-04-21 10:13:19;")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("\xB5\xE9\xFF\t-04-21 10:13:19.123 UTC;"))
        << lines[2].toStdString();
}

namespace {

// Whether the process has SIGINT and SIGTERM blocked: it then reads them
// between two parts of its work rather than being ended by them.
bool BlocksStopSignals(qint64 pid) {
    // Returns false when the status file cannot be opened, for example once the process has ended.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigBlk:")) continue;
        bool ok = false;
        // mid(7) skips "SigBlk:"; the rest is a hex mask in which signal n is bit n - 1.
        const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        const qulonglong both = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
        return ok && (mask & both) == both;
    }
    return false;
}

} // namespace

// Stopped mid-run, a command that replaces a file leaves it as it was and
// nothing of its own behind: neither the new file beside it nor the spool of
// an export read from a pipe. Its standard input is a pipe kept open, so a
// command reading it waits for more.
TEST(Cli, StoppedBySignalLeavesTheFileAsItWas) {
    BeaconGenerator gen(21);
    const auto beacons = gen.Beacons(20);
    const std::string satnogs = BeaconGenerator::SatnogsCsv(beacons);
    const std::string kiss = BeaconGenerator::KissLog(beacons);
    struct Case {
        QStringList args; // -o FILE is added
        std::string input;
        int signal;
    };
    const Case cases[] = {
        {{"csv", "--satnogs", "/dev/stdin"}, satnogs, SIGTERM},
        {{"csv", "--satnogs", "/dev/stdin"}, "", SIGINT},
        {{"csv", "--satnogs", "/dev/zero"}, "", SIGTERM},
        {{"csv", "--kiss", "/dev/stdin"}, kiss, SIGINT},
        {{"csv", "--kiss", "/dev/zero"}, "", SIGTERM},
        {{"report", "--satnogs", "/dev/stdin"}, satnogs, SIGTERM},
        {{"report", "--kiss", "/dev/zero"}, "", SIGINT},
    };
    for (const Case& c : cases) {
        const std::string what = c.args.join(' ').toStdString() + " signal " +
                                 std::to_string(c.signal) + (c.input.empty() ? "" : " after input");
        // tmp becomes the tool's TMPDIR, so any spool file it makes lands there and must be gone
        // at the end.
        QTemporaryDir dir, tmp;
        const QString out = WriteFile(dir.filePath("out.csv"), "what was there\r\n");
        QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORV_BUILD_DIR "/orvanta-tlm"), c.args + QStringList{"-o", out});
        ASSERT_TRUE(p.waitForStarted()) << what;
        // The write channel is never closed, so /dev/stdin never ends; /dev/zero never ends
        // either, so every case is still running when signalled.
        p.write(c.input.data(), static_cast<qint64>(c.input.size()));
        p.waitForBytesWritten(10000);
        QElapsedTimer clock;
        clock.start();
        // Polls every 10 ms for up to 10 seconds until the tool has both stop signals blocked, the
        // state in which it is doing its work.
        while (!BlocksStopSignals(p.processId()) && p.state() == QProcess::Running &&
               clock.elapsed() < 10000)
            QThread::msleep(10);
        EXPECT_TRUE(BlocksStopSignals(p.processId())) << what;
        ::kill(static_cast<pid_t>(p.processId()), c.signal);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << what << ": still running after the signal";
            continue;
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what;
        // The tool ends normally with 128 plus the signal number rather than being ended by the
        // signal.
        EXPECT_EQ(p.exitCode(), 128 + c.signal) << what;
        EXPECT_TRUE(p.readAllStandardError().contains(
            QStringLiteral("stopped by signal %1").arg(c.signal).toUtf8()))
            << what;
        EXPECT_EQ(ReadFile(out), QByteArray("what was there\r\n")) << what;
        // Only the owner, group and other read bits and the owner write bit are compared: the file
        // must keep its mode.
        EXPECT_EQ(QFileInfo(out).permissions() &
                      (QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther),
                  QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup)
            << what;
        // Nothing but out.csv is left in the folder: no new file beside it.
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"out.csv"})
            << what;
        EXPECT_TRUE(
            QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            << what;
    }
}
