// The CSV export and the TLM report.

#include "beacon_generator.h"
#include "beacondecoder.h"
#include "exports.h"
#include "fieldreaders.h"
#include "storecount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orv;

namespace {

// A time column, then one name per telemetry channel, each followed by a semicolon including the
// last, with CRLF at the end. CsvText of a state with no records must equal this alone.
const char* const Header =
    "time;Solar Panel 1 Curr;Solar Panel 2 Curr;Solar Panel 3 Curr;Battery Curr;Channel 1 Curr;"
    "Channel 2 Curr;Channel 3 Curr;Channel 4 Curr;Battery Temp 1;Battery Temp 2;Battery Temp 3;"
    "Battery Temp 4;Critical Batt Volt;Minimal Batt Volt;Heater 2 Man Ctrl;Heater 1 Man Ctrl;"
    "Heater 2 in on;Heater 1 is on;Batt OverTemp;Batt UnderTemp;Channel 4 is on;Channel 3 is on;"
    "Channel 2 is on;Channel 1 is on;Ch 4 Curr limit;Ch 3 Curr limit;Ch 2 Curr limit;"
    "Ch 1 Curr limit;Charging Voltage;Battery Voltage;PSS Tlm Number;PSS Timestamp;"
    "PSS Reset Count;PS Flags;UHF PA Temp;UHF Temp;RX RSSI;Idle RSSI;Forward Power;"
    "Reflected Power;UHF Reset Count;UHF Flags;UHF Timestamp;Uptime;UHF Current;UHF Voltage;\r\n";

// Channel i holds i * 10, apart from a negative current, two flag channels set to 1 and 0, the
// signed 32-bit minimum, the unsigned 32-bit maximum and a 13-digit value. The CSV must print all
// of them as plain integers, with no exponent and no rounding.
TelemetryRecord Sample() {
    TelemetryRecord r;
    for (int i = 0; i < ChannelCount; ++i) r.Values[static_cast<std::size_t>(i)] = i * 10;
    r.Values[3] = -200;
    r.Values[12] = 1;
    r.Values[13] = 0;
    r.Values[31] = -2147483648.0;
    r.Values[30] = 4294967295.0;
    r.Values[43] = 1234567890123.0; // longer than the value column
    r.RxTime = "2021-04-21 10:13:19.123 UTC";
    return r;
}

// A marker instead of empty bytes means a file that cannot be opened never passes for an empty
// one.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A failed ASSERT_TRUE here returns only from this helper; the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Runs the body with the current directory set to dir.
template <typename F> void InDirectory(const QString& dir, F body) {
    // The current directory is shared by the whole process, so it is set back after body and later
    // tests resolve relative paths as before.
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir);
    body();
    QDir::setCurrent(old);
}

} // namespace

TEST(OutputPath, UpToTheFirstDotOfTheFileName) {
    struct Case {
        const char* input;
        const char* extension;
        const char* expected;
    };
    // The file name is cut at its first dot and the extension appended, given with or without its
    // dot. Only when the result equals the input does _export go before the extension: pass.csv.gz
    // becomes pass.csv, but pass.csv becomes pass_export.csv.
    const Case cases[] = {
        {"/data/pass.kss", "csv", "/data/pass.csv"},
        {"/data/pass.kss", "tlm", "/data/pass.tlm"},
        {"/data/21.04.2021.kss", "csv", "/data/21.csv"},
        // Dots in folder names stay: the output lies beside its input.
        {"/data/v1.2/pass.kss", "csv", "/data/v1.2/pass.csv"},
        {"/home/first.last/.local/b.kss", "tlm", "/home/first.last/.local/b.tlm"},
        {"/data/v1.2/capture", "csv", "/data/v1.2/capture.csv"},
        {"/data/v1.2/.kss", "csv", "/data/v1.2/.csv"},
        {"pass.2021.04.21.kss", "csv", "pass.csv"},
        {"/data/pass", "csv", "/data/pass.csv"},
        {"/data/pass", ".tlm", "/data/pass.tlm"},
        // Never the input itself.
        {"/data/pass.csv", "csv", "/data/pass_export.csv"},
        {"/data/pass.csv.gz", "csv", "/data/pass.csv"},
        {"/data/pass.tlm", "tlm", "/data/pass_export.tlm"},
    };
    // The input is printed with each failure to tell the cases apart.
    for (const Case& c : cases)
        EXPECT_EQ(OutputPath(QString::fromUtf8(c.input), QString::fromUtf8(c.extension)),
                  QString::fromUtf8(c.expected))
            << c.input;
}

TEST(CsvExport, HeaderAndOneLinePerRecord) {
    ProgramState state;
    // With no records only the header is written.
    EXPECT_EQ(CsvText(state), Header);

    state.Records[1] = Sample();
    state.Records[2] = Sample();
    // Raw bytes and a tab in the time text are written as they are, with no quoting or escaping.
    state.Records[2].RxTime = "\xE4\t\xFF";
    state.Records[3] = Sample(); // beyond the count: not written
    // The store count, not the filled slots, decides how many records are written, so slot 3 is
    // left out.
    test::SetStoreCount(state.Records, 2);
    // Fields follow channel order: channel 30 prints 4294967295 and channel 31 prints -2147483648
    // as whole numbers.
    std::string line = "2021-04-21 10:13:19.123 UTC;0;10;20;-200;40;50;60;70;80;90;100;110;1;0;140;"
                       "150;160;170;180;190;200;210;220;230;240;250;260;270;280;290;4294967295;"
                       "-2147483648;320;330;340;350;360;370;380;390;400;410;420;1234567890123;"
                       "440;450;\r\n";
    const std::string text = CsvText(state);
    // Taking line from its first semicolon keeps every field after the time, so the second record
    // differs only in its time text.
    EXPECT_EQ(text, Header + line + "\xE4\t\xFF" + line.substr(line.find(';')));
}

TEST(TlmReport, FixedColumns) {
    const std::string text = TlmReportText(PanelCellsOf(Sample()));
    std::vector<std::string> lines;
    // The split requires a CRLF after every line, the last included; a final fragment without one
    // fails the ASSERT.
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t at = text.find("\r\n", from);
        ASSERT_NE(at, std::string::npos);
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    // The title, a rule and a blank line come first, then 23 rows of two cells: 46 cells, one for
    // each header column after time.
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[0], "Orvanta Telemetry Decoder");
    EXPECT_EQ(lines[1], std::string(25, '='));
    EXPECT_EQ(lines[2], "");
    // The left name is padded to 22 characters and value plus unit to 13, then a bar and two
    // spaces follow. The right cell is its name padded to 22, then value, space and unit with
    // nothing after. For example, "0 mA" plus nine spaces makes 13.
    EXPECT_EQ(lines[3], "Solar Panel 1 Curr    0 mA         |  Solar Panel 2 Curr    10 mA");
    EXPECT_EQ(lines[4], "Solar Panel 3 Curr    20 mA        |  Battery Curr          -200 mA");
    EXPECT_EQ(lines[8], "Battery Temp 3        100 C        |  Battery Temp 4        110 C");
    // Flag channels print True or False with an empty unit, so the space before the unit is left
    // at the end of the line.
    EXPECT_EQ(lines[9], "Critical Batt Volt    True         |  Minimal Batt Volt     False ");
    EXPECT_EQ(lines[17], "Charging Voltage      True         |  Battery Voltage       290 mV");
    EXPECT_EQ(lines[24],
              "UHF Timestamp         420          |  Uptime                1234567890123 sec");
    EXPECT_EQ(lines[25], "UHF Current           440          |  UHF Voltage           450 ");
}

TEST(TlmReport, EmptyAndLongValues) {
    // Every value is cleared, so only names, units and padding remain.
    PanelCells cells = PanelCellsOf(TelemetryRecord{});
    for (PanelCell& c : cells) c.Value.clear();
    cells[42].Value = QStringLiteral("12345678901");
    const std::string text = TlmReportText(cells);
    // An empty value still keeps the space before its unit: " mA" is padded out to 13.
    EXPECT_NE(text.find("\r\nSolar Panel 1 Curr     mA          |  Solar Panel 2 Curr     mA\r\n"),
              std::string::npos);
    // A value and unit longer than 12 characters push the rest to the right.
    EXPECT_NE(text.find("\r\nUHF Timestamp         12345678901  |  Uptime                 sec\r\n"),
              std::string::npos);
    // With neither value nor unit, the left column is 13 spaces and the right cell ends in a
    // single space.
    EXPECT_NE(text.find("\r\nUHF Current                        |  UHF Voltage            \r\n"),
              std::string::npos);
}

TEST(CsvCommand, WritesBesideTheInput) {
    QTemporaryDir dir;
    ProgramState state;
    // Without an input path the command returns a status text and creates no file.
    EXPECT_EQ(WriteCsvCommand(state), "no input file");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);

    // Only the part of the file name before its first dot is kept: pass.20210421.kss gives
    // pass.csv.
    state.InputPath = dir.filePath("pass.20210421.kss");
    state.Records[1] = Sample();
    test::SetStoreCount(state.Records, 1);
    const QString out = dir.filePath("pass.csv");
    EXPECT_EQ(WriteCsvCommand(state), out + " has been written");
    EXPECT_EQ(ReadFile(out).toStdString(), CsvText(state));

    // Written again: replaced without asking.
    state.Records.Clear();
    // Clear leaves no records, so the replacement holds only the header.
    EXPECT_EQ(WriteCsvCommand(state), out + " has been written");
    EXPECT_EQ(ReadFile(out), Header);
}

TEST(CsvCommand, NeverReplacesTheInput) {
    QTemporaryDir dir;
    const QString input = dir.filePath("satnogs.csv");
    WriteFile(input, "original\r\n");
    ProgramState state;
    state.InputPath = input;
    // Because the input is itself named .csv, the output gets _export and the input's bytes stay
    // untouched, even with no records in the state.
    const QString out = dir.filePath("satnogs_export.csv");
    EXPECT_EQ(WriteCsvCommand(state), out + " has been written");
    EXPECT_EQ(ReadFile(input), "original\r\n");
    EXPECT_EQ(ReadFile(out), Header);
}

TEST(CsvCommand, FailureNamesThePathAndLeavesNothing) {
    QTemporaryDir dir;
    ProgramState state;
    // The output's folder does not exist, so the status gives the path, then a reason from the
    // failed write.
    state.InputPath = dir.filePath("missing-dir/pass.kss");
    const QString status = WriteCsvCommand(state);
    EXPECT_TRUE(status.startsWith(dir.filePath("missing-dir/pass.csv") + " could not be written: "))
        << status.toStdString();
    // The reason after the colon must not be empty.
    EXPECT_GT(status.size(), dir.filePath("missing-dir/pass.csv could not be written: ").size());
    // No partial or temporary file may be left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 0);

    // A directory where the file should go.
    state.InputPath = dir.filePath("taken.kss");
    // With a directory at the output name the write fails, and the directory stays the only entry.
    QDir(dir.path()).mkdir(QStringLiteral("taken.csv"));
    EXPECT_TRUE(WriteCsvCommand(state).contains(QStringLiteral(" could not be written: ")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("taken.csv")});
}

// What the output name already is decides how it is written: a regular file
// (or a link to one) is replaced whole and keeps its mode; a device or FIFO
// (or a link to one) is written into and stays what it is. The window never
// waits for a FIFO's reader.
TEST(CsvCommand, SpecialFilesWrittenIntoNeverReplaced) {
    ProgramState state;
    state.Records[1] = Sample();
    test::SetStoreCount(state.Records, 1);
    // The exact text each writable case must deliver.
    const QByteArray csv = QByteArray::fromStdString(CsvText(state));
    enum class Kind { Regular, Fifo, LinkToFifo, LinkToDevice, LinkToRegular };
    struct Case {
        const char* what;
        Kind kind;
        bool reader;         // a program reads the FIFO
        const char* outcome; // the end of the status text
        QByteArray received; // what the FIFO or the regular file holds afterwards
    };
    const Case cases[] = {
        {"regular file", Kind::Regular, false, " has been written", csv},
        {"link to a regular file", Kind::LinkToRegular, false, " has been written", csv},
        {"FIFO with a reader", Kind::Fifo, true, " has been written", csv},
        {"link to a FIFO with a reader", Kind::LinkToFifo, true, " has been written", csv},
        {"FIFO without a reader",
         Kind::Fifo,
         false,
         " could not be written: no program reads from the FIFO",
         {}},
        {"link to a device", Kind::LinkToDevice, false, " has been written", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        state.InputPath = dir.filePath("pass.kss");
        const QString out = dir.filePath("pass.csv");
        const QString fifo = dir.filePath("fifo");
        const QString regular = dir.filePath("target.csv");
        // target is the node the output name finally leads to: for a link, the file, FIFO or
        // device it points at. The stat, permission and content checks use it.
        QString target = out;
        switch (c.kind) {
        case Kind::Regular:
            WriteFile(out, "old\r\n");
            break;
        case Kind::LinkToRegular:
            WriteFile(regular, "old\r\n");
            ASSERT_TRUE(QFile::link(regular, out));
            target = regular;
            break;
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(QFile::encodeName(out).constData(), 0600), 0);
            break;
        case Kind::LinkToFifo:
            ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            ASSERT_TRUE(QFile::link(fifo, out));
            target = fifo;
            break;
        case Kind::LinkToDevice:
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), out));
            target = QStringLiteral("/dev/null");
            break;
        }
        const bool special =
            c.kind == Kind::Fifo || c.kind == Kind::LinkToFifo || c.kind == Kind::LinkToDevice;
        if (!special) {
            // A distinct mode set before the command must come back unchanged after the file is
            // replaced.
            ASSERT_TRUE(QFile::setPermissions(
                target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        }
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &before), 0);
        // The reader opens non-blocking so the test does not wait for a writer; the FIFO then has
        // a reader while the command runs.
        const int readEnd =
            c.reader ? ::open(QFile::encodeName(target).constData(), O_RDONLY | O_NONBLOCK) : -1;

        EXPECT_EQ(WriteCsvCommand(state), out + QLatin1String(c.outcome));

        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &after), 0);
        // The mode is kept for every kind. For special files, the same inode and device number
        // show the node was written into and not swapped for a new file.
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (special) {
            EXPECT_EQ(after.st_ino, before.st_ino); // the very same node
            EXPECT_EQ(after.st_rdev, before.st_rdev);
        }
        // Links stay links: the command writes through them instead of putting a file in their
        // place.
        if (c.kind != Kind::Regular && c.kind != Kind::Fifo) {
            EXPECT_TRUE(QFileInfo(out).isSymLink());
        }
        if (readEnd >= 0) {
            QByteArray received(1 << 16, '\0');
            // The non-blocking read takes what the command wrote, up to 64 KiB; a failed read
            // returns -1, which counts as nothing received.
            const ssize_t n = ::read(readEnd, received.data(), received.size());
            received.truncate(std::max<ssize_t>(n, 0));
            EXPECT_EQ(received, c.received);
            ::close(readEnd);
        } else if (!special) {
            // Regular targets are read back by path; the device case checks nothing beyond stat.
            EXPECT_EQ(ReadFile(target), c.received);
        }
        // Nothing left beside the output.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                  QDir(dir.path()).entryList(QDir::Files | QDir::System).size());
    }
}

// With no input path the report falls back to vornel.tlm, a relative name resolved in the current
// directory, hence InDirectory. That name is then stored as InputPath for later commands.
TEST(TlmCommand, FallsBackToVornelAndKeepsIt) {
    QTemporaryDir dir;
    InDirectory(dir.path(), [&] {
        ProgramState state;
        const PanelCells cells = PanelCellsOf(Sample());
        EXPECT_EQ(WriteTlmCommand(state, cells), "vornel.tlm has been written");
        EXPECT_EQ(state.InputPath, "vornel.tlm");
        EXPECT_EQ(ReadFile(dir.filePath("vornel.tlm")).toStdString(), TlmReportText(cells));
        // Again: the same name, replaced.
        EXPECT_EQ(WriteTlmCommand(state, cells), "vornel.tlm has been written");
        // The CSV export now takes its name from it.
        EXPECT_EQ(WriteCsvCommand(state), "vornel.csv has been written");
        // Only the header, since the state holds no records.
        EXPECT_EQ(ReadFile(dir.filePath("vornel.csv")), Header);
    });
}

TEST(TlmCommand, WritesBesideTheInput) {
    QTemporaryDir dir;
    ProgramState state;
    state.InputPath = dir.filePath("pass.kss");
    // pass.kss gives pass.tlm beside it.
    EXPECT_EQ(WriteTlmCommand(state, PanelCellsOf(Sample())),
              dir.filePath("pass.tlm") + " has been written");
    // A loaded file named .tlm is an input like any other.
    state.InputPath = dir.filePath("pass.tlm");
    EXPECT_EQ(WriteTlmCommand(state, PanelCellsOf(Sample())),
              dir.filePath("pass_export.tlm") + " has been written");
}
