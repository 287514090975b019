// SatNOGS exports, line-end normalisation and loading the files of one command.

#include "beacon_generator.h"
#include "beacondecoder.h"
#include "fileload.h"
#include "kisslog.h"
#include "recordingdisplay.h"
#include "satnogs.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace orv;
using orv::test::BeaconGenerator;

namespace {

// A beacon whose battery voltage (channel 29) carries a marker value.
std::string MarkedBeacon(int marker) {
    std::string f = BeaconGenerator(11).Beacons(1)[0].Frame;
    f[58] = static_cast<char>(marker & 0xFF);
    f[59] = static_cast<char>(marker >> 8);
    return f;
}

std::string Line(const std::string& time, int marker) {
    return time + "|" + BeaconGenerator::HexText(MarkedBeacon(marker));
}

struct Loaded {
    ProgramState state{QLocale(QStringLiteral("sv_SE"))};
    test::RecordingDisplay display;
    void Load(const std::string& text) {
        LoadSatnogsBytes(state, display, QByteArray::fromStdString(text));
    }
    std::vector<int> Markers() const {
        std::vector<int> m;
        for (int n = 1; n <= state.RecordCount(); ++n)
            m.push_back(static_cast<int>(state.Records[static_cast<std::size_t>(n)].Values[29]));
        return m;
    }
    // The two count lines at the start of the frame log.
    std::string Counts() const {
        const std::size_t second = display.frameLog.find("\r\n") + 2;
        return display.frameLog.substr(0, display.frameLog.find("\r\n", second) + 2);
    }
};

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(RemoveRepeatedLines, KeepsElementOneAndDropsAdjacentRepeats) {
    test::RecordingDisplay display;
    const std::vector<std::string> in = {"x", "a", "a", "b", "B", "b", "b", "a"};
    const std::vector<std::string> out = RemoveRepeatedLines(in, display);
    EXPECT_EQ(out, (std::vector<std::string>{"", "a", "b", "B", "b", "a"}));
    EXPECT_EQ(display.progress, QStringList({"2", "3", "4", "5", "6", "7"}));

    // Element 0 is never compared: a repeat of it in element 1 is kept.
    EXPECT_EQ(RemoveRepeatedLines({"a", "a"}, display), (std::vector<std::string>{"", "a"}));
    // Nothing to filter without element 1.
    EXPECT_EQ(RemoveRepeatedLines({"only"}, display), (std::vector<std::string>{"only"}));
    EXPECT_TRUE(RemoveRepeatedLines({}, display).empty());
}

TEST(SatnogsCsv, CountsAndBottomUpOrder) {
    const std::string t = "2021-04-21 10:13:19";
    struct Case {
        const char* what;
        std::string text;
        std::string counts;
        std::vector<int> markers;
    };
    const std::string a = Line(t, 1), b = Line(t, 2), c = Line(t, 3);
    const Case cases[] = {
        {"empty file", "", "records from SatNOGS: -1\r\nafter removing duplicates: -1\r\n", {}},
        // Exports have no header: a first line that holds a frame is decoded,
        // last of all.
        {"one line",
         a + "\r\n",
         "records from SatNOGS: 1\r\nafter removing duplicates: 1\r\n",
         {1}},
        {"first line, A, B, C",
         "time|frame\r\n" + a + "\r\n" + b + "\r\n" + c + "\r\n",
         "records from SatNOGS: 4\r\nafter removing duplicates: 4\r\n",
         {3, 2, 1}},
        {"first line is a frame line",
         a + "\r\n" + b + "\r\n",
         "records from SatNOGS: 2\r\nafter removing duplicates: 2\r\n",
         {2, 1}},
        {"second line repeats the first",
         a + "\r\n" + a + "\r\n" + b + "\r\n",
         "records from SatNOGS: 3\r\nafter removing duplicates: 2\r\n",
         {2, 1}},
        {"header line, then its repeat",
         "h\r\nh\r\n" + a + "\r\n",
         "records from SatNOGS: 3\r\nafter removing duplicates: 3\r\n",
         {1}},
        {"last line without CR LF",
         "h\r\n" + a + "\r\n" + b,
         "records from SatNOGS: 2\r\nafter removing duplicates: 2\r\n",
         {1}},
        {"adjacent repeats",
         "h\r\n" + a + "\r\n" + a + "\r\n" + b + "\r\n" + a + "\r\n",
         "records from SatNOGS: 5\r\nafter removing duplicates: 4\r\n",
         {1, 2, 1}},
        // Lines end in CR LF, LF or a lone CR, in any mixture.
        {"LF only",
         "h\n" + a + "\n" + b + "\n",
         "records from SatNOGS: 3\r\nafter removing duplicates: 3\r\n",
         {2, 1}},
        {"CR only",
         "h\r" + a + "\r" + b + "\r",
         "records from SatNOGS: 3\r\nafter removing duplicates: 3\r\n",
         {2, 1}},
        {"mixed line ends",
         a + "\n" + b + "\r\n" + c + "\r" + a + "\r\n",
         "records from SatNOGS: 4\r\nafter removing duplicates: 4\r\n",
         {1, 3, 2, 1}},
        {"CR CR LF is two line ends",
         "h\r\r\n" + a + "\r\r\n" + b + "\n\r",
         "records from SatNOGS: 6\r\nafter removing duplicates: 5\r\n",
         {2, 1}},
        {"a last line without a line end is never decoded",
         a + "\n" + b,
         "records from SatNOGS: 1\r\nafter removing duplicates: 1\r\n",
         {1}},
        {"one frame line without a line end",
         a,
         "records from SatNOGS: 0\r\nafter removing duplicates: 0\r\n",
         {}},
    };
    for (const Case& k : cases) {
        Loaded l;
        l.Load(k.text);
        EXPECT_EQ(l.Counts(), k.counts) << k.what;
        EXPECT_EQ(l.Markers(), k.markers) << k.what;
        EXPECT_EQ(l.display.refreshes, 1) << k.what;
    }
}

TEST(SatnogsCsv, HexLengthsAndTimes) {
    const std::string hex = BeaconGenerator::HexText(MarkedBeacon(9));
    std::string lower = hex;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    struct Case {
        const char* what;
        std::string line;
        int records;
        std::string rx;
    };
    const std::string t = "2021-04-21 10:13:19";
    const Case cases[] = {
        {"180 digits", t + "|" + hex, 1, t},
        {"lower case", t + ";" + lower, 1, t},
        // The last byte comes from the single final digit: 0x0 instead of 0x00.
        {"179 digits", t + "|" + hex.substr(0, 179), 1, t},
        {"178 digits", t + "|" + hex.substr(0, 178), 0, t},
        {"182 digits", t + "|" + hex + "00", 0, t},
        {"short line", "2021-04", 0, "2021-04"},
        {"high bytes and TAB in the time", "\xE4\t21-04-21 10:13:19\xFF" + hex, 1,
         "\xE4\t21-04-21 10:13:19"},
    };
    for (const Case& c : cases) {
        Loaded l;
        l.state.RxTimestamp = "before";
        l.Load("header\r\n" + c.line + "\r\n");
        EXPECT_EQ(l.state.RecordCount(), c.records) << c.what;
        EXPECT_EQ(l.state.RxTimestamp, c.rx) << c.what;
        if (c.records) {
            EXPECT_EQ(l.state.Records[1].RxTime, c.rx);
            EXPECT_EQ(l.state.Records[1].Values[29], 9) << c.what;
            // The frame log shows the line's own hex text, case and length kept.
            const std::string logLine = c.rx + " | " + c.line.substr(20) + "\r\n";
            EXPECT_EQ(l.display.frameLog.substr(l.display.frameLog.size() - logLine.size()),
                      logLine)
                << c.what;
        }
    }
}

// The first line counts as a frame line exactly when it holds a frame. Then it
// is decoded last, so the reception time stays its own; otherwise it is a
// header that sets nothing.
TEST(SatnogsCsv, FirstLineDecodedOnlyWhenItHoldsAFrame) {
    const std::string hex = BeaconGenerator::HexText(MarkedBeacon(7));
    const std::string frameLine = "2021-04-21 10:13:19|" + hex;
    struct Case {
        const char* what;
        std::string first;
        int records;
        std::string rx;
    };
    const Case cases[] = {
        {"180 digits", "2021-04-21 11:00:00|" + hex, 2, "2021-04-21 11:00:00"},
        {"179 digits", "2021-04-21 11:00:00|" + hex.substr(0, 179), 2, "2021-04-21 11:00:00"},
        {"damaged digits", "2021-04-21 11:00:00|" + std::string(180, 'Z'), 2,
         "2021-04-21 11:00:00"},
        {"178 digits", "2021-04-21 11:00:00|" + hex.substr(0, 178), 1, "2021-04-21 10:13:19"},
        {"a header", "timestamp|frame", 1, "2021-04-21 10:13:19"},
        {"an empty line", "", 1, "2021-04-21 10:13:19"},
    };
    for (const Case& c : cases) {
        Loaded l;
        l.Load(c.first + "\r\n" + frameLine + "\r\n");
        EXPECT_EQ(l.state.RecordCount(), c.records) << c.what;
        EXPECT_EQ(l.state.RxTimestamp, c.rx) << c.what;
        EXPECT_EQ(l.state.Records[1].Values[29], 7) << c.what;
        EXPECT_EQ(l.state.Records[static_cast<std::size_t>(c.records)].RxTime, c.rx) << c.what;
    }
}

TEST(SatnogsCsv, ProgressAtEveryHundredthLine) {
    BeaconGenerator gen(3);
    const std::string csv = BeaconGenerator::SatnogsCsv(gen.Beacons(250));
    Loaded l;
    l.Load(csv);
    EXPECT_EQ(l.state.RecordCount(), 250);
    // Removal shows 2..250, then the loop 200 and 100, each with pending events.
    ASSERT_EQ(l.display.progress.size(), 249 + 2);
    EXPECT_EQ(l.display.progress.mid(249), QStringList({"200", "100"}));
    EXPECT_EQ(l.display.pendingEvents, 2);
    // Bottom-up: the first record is the file's last line.
    EXPECT_EQ(l.state.Records[1].RxTime, csv.substr(csv.rfind("\r\n", csv.size() - 3) + 2, 19));
    // The first line, the newest beacon, is decoded last: RxTimestamp holds
    // its time.
    EXPECT_EQ(l.state.RxTimestamp, csv.substr(0, 19));
    EXPECT_EQ(l.state.Records[250].RxTime, csv.substr(0, 19));
}

TEST(SatnogsCsv, FileLoaderShowsBusyAndReadsUnreadableAsEmpty) {
    QTemporaryDir dir;
    Loaded l;
    LoadSatnogsCsv(l.state, l.display, dir.filePath("missing.csv"));
    EXPECT_EQ(l.display.busy, std::vector<bool>{true});
    EXPECT_EQ(l.display.events.front(), "events");
    EXPECT_EQ(l.Counts(), "records from SatNOGS: -1\r\nafter removing duplicates: -1\r\n");
    EXPECT_EQ(l.display.refreshes, 1);
}

TEST(NormaliseLineEnds, OnlyWithoutAnyCrLf) {
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\n", "a\r\nb\n"}, // one CR LF: untouched
        {"a\rb", "a\rb"},         // no LF
        {"", ""},
        {"\n\n", "\r\n\r\n"},
        {"a\r\rb\n", "a\r\rb\r\n"}, // lone CRs stay
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NormaliseLineEnds(in), out) << in.toStdString();
}

TEST(NormaliseLineEnds, TextOnly) {
    const std::pair<QByteArray, bool> cases[] = {
        {"2021-04-21 10:13:19|86A2\n", true},
        {"\xE4\t21-04-21 10:13:19\xFF"
         "86\r\n",
         true}, // single-byte text and tab
        {"", true},
        {QByteArray("a\0b\n", 4), false},
        {"a\x01"
         "b\n",
         false},
        {"a\x7F"
         "b\n",
         false},
        {"a\xC0"
         "b\n",
         false}, // FEND: a KISS log
        {"a\x1B"
         "b\n",
         false},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(IsTextExport(bytes), text) << bytes.toHex().toStdString();
}

namespace {

struct FileState {
    QByteArray bytes;
    QFileDevice::Permissions permissions;
    uint owner = 0;
    uint group = 0;
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const QString& path) {
    const QFileInfo info(path);
    return {ReadFile(path), info.permissions(), info.ownerId(), info.groupId()};
}

// The files of the folder: nothing is left beside a rewritten file.
QStringList FilesIn(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Writing files larger than bytes fails (EFBIG), for as long as it lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }

  private:
    rlimit old_{};
    void (*oldSignal_)(int) = nullptr;
};

} // namespace

// The rewrite of an export with LF line ends keeps the file's mode and, where
// the rights allow, its owner; it touches only text files; a file that cannot
// be rewritten stays as it was.
TEST(NormaliseLineEnds, FileRewrittenOnlyWhenTextAndItChanges) {
    const std::string lf = "h\n" + Line("2021-04-21 10:13:19", 1) + "\n";
    std::string crlf = lf;
    for (std::size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2)
        crlf.insert(at, 1, '\r');
    const std::string kiss = BeaconGenerator::KissLog(BeaconGenerator(4).Beacons(20));
    ASSERT_NE(kiss.find('\n'), std::string::npos);
    ASSERT_EQ(kiss.find("\r\n"), std::string::npos);
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::string bytes;
        QFileDevice::Permissions permissions;
        bool rewritable;   // whether the rewrite succeeds
        std::string after; // the content afterwards
    };
    const auto rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    const auto ro = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const Case cases[] = {
        {"LF only", lf, rw, true, crlf},
        {"CR LF already", crlf.substr(0, 3) + lf.substr(2), rw, true,
         crlf.substr(0, 3) + lf.substr(2)},
        {"a KISS log named .csv", kiss, rw, true, kiss},
        {"a control byte", "h\x01\n", rw, true, "h\x01\n"},
        // The owner may write even a read-only file; anybody else may not.
        {"read-only", lf, ro, root, root ? crlf : lf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = WriteFile(dir, "x.csv", QByteArray::fromStdString(c.bytes));
        ASSERT_TRUE(QFile::setPermissions(path, c.permissions));
        // Owned by somebody else, where the test may give the file away.
        if (root) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 1234, 2345), 0);
        }
        FileState expected = StateOf(path);
        const QDateTime modified = QFileInfo(path).lastModified();
        expected.bytes = QByteArray::fromStdString(c.after);
        QString error;
        EXPECT_EQ(NormaliseFileLineEnds(path, QByteArray::fromStdString(c.bytes), &error),
                  c.rewritable);
        EXPECT_EQ(error.isEmpty(), c.rewritable) << error.toStdString();
        EXPECT_TRUE(StateOf(path) == expected) << ReadFile(path).toStdString();
        if (c.after == c.bytes) {
            EXPECT_EQ(QFileInfo(path).lastModified(), modified);
        }
        EXPECT_EQ(FilesIn(dir), QStringList{"x.csv"});
    }
}

TEST(NormaliseLineEnds, FailedRewriteKeepsTheFile) {
    QTemporaryDir dir;
    const QByteArray lf = QByteArray::fromStdString("h\n" + Line("2021-04-21 10:13:19", 1) + "\n");
    const QString path = WriteFile(dir, "lf.csv", lf);
    QString error;
    {
        const FileSizeLimit limit(static_cast<rlim_t>(lf.size()));
        EXPECT_FALSE(NormaliseFileLineEnds(path, lf, &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadFile(path), lf);
    EXPECT_EQ(FilesIn(dir), QStringList{"lf.csv"});
}

TEST(LoadFiles, SortedOrderCaseIgnored) {
    EXPECT_EQ(SortedPaths({"/d/B.kss", "/d/a.kss", "/d/c.kss", "/d/A2.kss"}),
              QStringList({"/d/a.kss", "/d/A2.kss", "/d/B.kss", "/d/c.kss"}));
}

TEST(LoadFiles, EachFileInTurnWithRefresh) {
    QTemporaryDir dir;
    const QString a =
        WriteFile(dir, "a.kss",
                  QByteArray::fromStdString(BeaconGenerator::TextTimestampFrame(1618999200123LL) +
                                            BeaconGenerator::DataFrame(MarkedBeacon(1))));
    const QString b = WriteFile(
        dir, "b.kss", QByteArray::fromStdString(BeaconGenerator::DataFrame(MarkedBeacon(2))));
    Loaded l;
    ASSERT_TRUE(LoadFiles(l.state, l.display, FileKind::Kiss, {a, b}, false));
    EXPECT_EQ(l.Markers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(l.state.Records[2].RxTime, "2021-04-21 10:00:00.123 UTC");
    EXPECT_EQ(l.state.InputPath, b);
    EXPECT_EQ(l.display.status, QStringList({a, b}));
    EXPECT_EQ(l.display.refreshes, 2);
    EXPECT_EQ(l.display.pendingEvents, 2);
}

TEST(LoadFiles, CsvNormalisedOnlyWhenAsked) {
    QTemporaryDir dir;
    const std::string t = "2021-04-21 10:13:19";
    const QByteArray lf = QByteArray::fromStdString("h\n" + Line(t, 5) + "\n");
    const QString x = WriteFile(dir, "x.csv", lf);
    {
        Loaded l;
        ASSERT_TRUE(LoadFiles(l.state, l.display, FileKind::Satnogs, {x}, false));
        EXPECT_EQ(ReadFile(x), lf);
        // LF ends a line too.
        EXPECT_EQ(l.Markers(), std::vector<int>{5});
    }
    {
        Loaded l;
        ASSERT_TRUE(LoadFiles(l.state, l.display, FileKind::Satnogs, {x}, true));
        EXPECT_EQ(l.Markers(), std::vector<int>{5});
        EXPECT_EQ(ReadFile(x), QByteArray::fromStdString("h\r\n" + Line(t, 5) + "\r\n"));
    }
}

// An export that cannot be read ends the command at that file, as it always
// has, and says why.
TEST(LoadFiles, UnreadableExportEndsTheCommand) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("a.csv");
    const QString y = WriteFile(dir, "y.csv", "h\r\n");
    Loaded l;
    EXPECT_FALSE(LoadFiles(l.state, l.display, FileKind::Satnogs, {missing, y}, true));
    EXPECT_EQ(l.display.status,
              QStringList({missing, QStringLiteral("cannot read %1: no such file").arg(missing)}));
    EXPECT_EQ(l.display.refreshes, 0);
    EXPECT_EQ(l.state.InputPath, missing);
}

// An export whose line ends cannot be rewritten is loaded as it is, with a
// note in the status line once the load has ended.
TEST(LoadFiles, ExportThatCannotBeRewrittenLoadsAnyway) {
    QTemporaryDir dir;
    test::SatnogsOptions lfOnly;
    lfOnly.CrLf = false;
    const QByteArray lf = QByteArray::fromStdString(
        BeaconGenerator::SatnogsCsv(BeaconGenerator(5).Beacons(30), lfOnly));
    const QString a = WriteFile(dir, "a.csv", lf);
    const QString b = WriteFile(
        dir, "b.csv",
        QByteArray::fromStdString(BeaconGenerator::SatnogsCsv(BeaconGenerator(6).Beacons(4))));
    Loaded l;
    {
        const FileSizeLimit limit(static_cast<rlim_t>(lf.size()));
        ASSERT_TRUE(LoadFiles(l.state, l.display, FileKind::Satnogs, {a, b}, true));
    }
    EXPECT_EQ(l.state.RecordCount(), 34);
    EXPECT_EQ(l.display.refreshes, 2);
    EXPECT_EQ(ReadFile(a), lf);
    ASSERT_EQ(l.display.status.size(), 3);
    EXPECT_EQ(l.display.status.mid(0, 2), QStringList({a, b}));
    EXPECT_TRUE(l.display.status[2].startsWith(a + " loaded without converting its line ends: "))
        << l.display.status[2].toStdString();
    EXPECT_EQ(l.state.InputPath, b);
}

// Devices and FIFOs are no files to load: they are left out, never waited for,
// and named in the status line; the files around them load.
TEST(LoadFiles, DevicesAndFifosLeftOut) {
    QTemporaryDir dir;
    const QString a = WriteFile(
        dir, "a.kss", QByteArray::fromStdString(BeaconGenerator::DataFrame(MarkedBeacon(1))));
    const QString c =
        WriteFile(dir, "c.csv", QByteArray::fromStdString(Line("2021-04-21 10:13:19", 3) + "\r\n"));
    const QString fifo = dir.filePath("b.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath("b2.kss");
    ASSERT_TRUE(QFile::link(fifo, link));
    const QString device = QStringLiteral("/dev/null");
    // Should a loader wait for a writer after all, this ends each wait.
    std::atomic<bool> done = false;
    std::thread rescue([&] {
        for (int i = 0; i < 1000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!done) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    for (const bool normalise : {false, true}) {
        Loaded l;
        std::vector<FileToLoad> files;
        for (const QString& p : {device, a, fifo, link, c})
            files.push_back({p, FileKindOf(p), normalise && FileKindOf(p) == FileKind::Satnogs});
        EXPECT_TRUE(LoadFiles(l.state, l.display, files));
        EXPECT_EQ(l.Markers(), (std::vector<int>{1, 3})) << normalise;
        EXPECT_EQ(l.display.refreshes, 2);
        EXPECT_EQ(l.display.status,
                  QStringList({a, c,
                               QStringLiteral("%1: not a regular file; %2: not a regular file; "
                                              "%3: not a regular file")
                                   .arg(device, fifo, link)}));
        EXPECT_EQ(l.state.InputPath, c);
    }
    done = true;
    rescue.join();
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
}

TEST(LoadFiles, TimestampCarriesFromSatnogsToKiss) {
    QTemporaryDir dir;
    const std::string t = "2021-04-21 10:13:19";
    const QString csv =
        WriteFile(dir, "a.csv", QByteArray::fromStdString("h\r\n" + Line(t, 1) + "\r\n"));
    const QString kss = WriteFile(
        dir, "b.kss", QByteArray::fromStdString(BeaconGenerator::DataFrame(MarkedBeacon(2))));
    Loaded l;
    ASSERT_TRUE(LoadFiles(l.state, l.display, FileKind::Satnogs, {csv}, false));
    ASSERT_TRUE(LoadFiles(l.state, l.display, FileKind::Kiss, {kss}, false));
    EXPECT_EQ(l.state.Records[2].RxTime, t);
}

namespace {

// A pipe: read in small pieces, never again from the start.
class PipeDevice : public QIODevice {
  public:
    // failAt: the read that reaches this offset fails.
    PipeDevice(QByteArray bytes, qint64 piece, qint64 failAt = -1)
        : bytes_(std::move(bytes)), piece_(piece), failAt_(failAt) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char* data, qint64 max) override {
        if (failAt_ >= 0 && at_ + piece_ > failAt_) {
            setErrorString(QStringLiteral("input/output error"));
            return -1;
        }
        const qint64 n = std::min({max, piece_, bytes_.size() - at_});
        std::memcpy(data, bytes_.constData() + at_, static_cast<std::size_t>(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QByteArray bytes_;
    qint64 piece_;
    qint64 failAt_;
    qint64 at_ = 0;
};

// What a load leaves: the records, the frame log, the progress texts and the
// reception time.
struct Outcome {
    std::vector<std::vector<double>> values;
    std::vector<std::string> times;
    std::string frameLog;
    QStringList progress;
    std::string rxTimestamp;
    bool operator==(const Outcome&) const = default;
};

Outcome OutcomeOf(const Loaded& l) {
    Outcome o;
    for (int n = 1; n <= l.state.RecordCount(); ++n) {
        const TelemetryRecord& r = l.state.Records[n];
        o.values.emplace_back(r.Values.begin(), r.Values.end());
        o.times.push_back(r.RxTime);
    }
    o.frameLog = l.display.frameLog;
    o.progress = l.display.progress;
    o.rxTimestamp = l.state.RxTimestamp;
    return o;
}

std::string LongLine(const std::string& time, std::size_t length, char fill = 'F') {
    std::string line = time + "|";
    line.resize(length, fill);
    return line;
}

} // namespace

// An export is read in blocks, forwards to count and backwards to decode,
// never whole: every block size, and a pipe read through its spool, give
// what one block gives. The texts hold every line end, a CR LF cut by any
// block edge, repeats, long lines and the first line's two roles.
TEST(SatnogsCsv, BlocksOfAnySizeGiveOneResult) {
    const std::string t1 = "2021-04-21 10:13:19", t2 = "2021-04-21 10:14:20";
    const std::string a = Line(t1, 1), b = Line(t2, 2), c = Line(t1, 3);
    const std::string longA = LongLine(t1, SatnogsHeldLineBytes + 1);
    const std::string longB = LongLine(t2, 5000);
    const std::string longB2 = LongLine(t2, 5000, 'E');
    const std::vector<std::string> texts = {
        "",
        "\r\n",
        "only a header",
        "h\r\n" + a + "\r\n" + b + "\r\n" + c + "\r\n",
        a + "\r\n" + a + "\r\n" + b + "\n" + c + "\r" + c + "\r\n\r\n" + b,
        "h\n" + a + "\r\r\n" + b + "\n\r" + c + "\n",
        "h\r\n" + a + "\r\n" + longA + "\r\n" + longA + "\r\n" + a + "\r\n",
        "h\r\n" + a + "\r\n" + longB + "\r\n" + longB2 + "\r\n" + longB2 + "\n" + b + "\r\n",
        longB + "\r\n" + a + "\r\n" + longB + "\r\n",
        "h\r\n" + a + "\r\n" + b + "\r\n" + b,
        b + "\r\n" + b + "\r\n" + a + "\r\n",
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QByteArray bytes = QByteArray::fromStdString(texts[i]);
        Loaded whole;
        whole.Load(texts[i]);
        for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                        std::size_t{7}, std::size_t{64}, std::size_t{4096}}) {
            Loaded blocks;
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            EXPECT_TRUE(LoadSatnogsFrom(blocks.state, blocks.display, buffer, nullptr, {}, block));
            EXPECT_EQ(OutcomeOf(blocks), OutcomeOf(whole)) << "text " << i << ", block " << block;

            Loaded piped;
            PipeDevice pipe(bytes, 5);
            QString reason;
            EXPECT_TRUE(LoadSatnogsFrom(piped.state, piped.display, pipe, &reason, {}, block));
            EXPECT_TRUE(reason.isEmpty());
            EXPECT_EQ(OutcomeOf(piped), OutcomeOf(whole)) << "text " << i << ", pipe " << block;
        }
    }
}

// A line far longer than any frame line is never held, yet it counts as a
// line: its records are those of the export without it, and it parts the
// equal lines around it. Equal long lines in a row are one; long lines that
// differ only at their end are two.
TEST(SatnogsCsv, LongLineAmongFrameLines) {
    const std::string t = "2021-04-21 10:13:19";
    const std::string huge = LongLine("2021-04-21 23:59:59", std::size_t{2} << 20);
    std::string other = huge;
    other.back() = 'E';
    const std::string a = Line(t, 1), b = Line(t, 2), c = Line(t, 3);
    Loaded with, without;
    with.Load("h\r\n" + a + "\r\n" + huge + "\r\n" + b + "\r\n" + c + "\r\n");
    without.Load("h\r\n" + a + "\r\n" + b + "\r\n" + c + "\r\n");
    EXPECT_EQ(with.Markers(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(OutcomeOf(with).values, OutcomeOf(without).values);
    EXPECT_EQ(OutcomeOf(with).times, OutcomeOf(without).times);
    EXPECT_EQ(with.Counts(), "records from SatNOGS: 5\r\nafter removing duplicates: 5\r\n");

    Loaded parted;
    parted.Load("h\r\n" + a + "\r\n" + huge + "\r\n" + a + "\r\n");
    EXPECT_EQ(parted.Markers(), (std::vector<int>{1, 1}));

    Loaded repeats;
    repeats.Load("h\r\n" + a + "\r\n" + huge + "\r\n" + huge + "\r\n" + other + "\r\n" + b +
                 "\r\n");
    EXPECT_EQ(repeats.Markers(), (std::vector<int>{2, 1}));
    EXPECT_EQ(repeats.Counts(), "records from SatNOGS: 6\r\nafter removing duplicates: 5\r\n");
    // A long line sets the reception time from its first 19 characters.
    Loaded last;
    last.Load("h\r\n" + huge + "\r\n");
    EXPECT_EQ(last.state.RxTimestamp, "2021-04-21 23:59:59");
}

namespace {

// A display whose pending events run a handler: a live arrival, or Exit.
class EventsDisplay : public test::RecordingDisplay {
  public:
    void ProcessPendingEvents() override {
        RecordingDisplay::ProcessPendingEvents();
        if (onEvents) onEvents(pendingEvents);
    }
    bool LoadAbandoned() const override { return abandoned; }
    std::function<void(int)> onEvents;
    bool abandoned = false;
};

} // namespace

// A large file is loaded a part per turn, with pending events between the
// parts: Exit stops a KISS log or an export within one part, and an arrival
// among the parts leaves the log's own reception time to its next beacons.
TEST(LoadFiles, LargeFileLoadedInTurns) {
    QTemporaryDir dir;
    BeaconGenerator gen(5);
    const auto beacons = gen.Beacons(9000); // about 0.9 MB of log, 1.8 MB of export
    // One timestamp frame for the whole log: every beacon carries its time.
    std::string log = BeaconGenerator::TextTimestampFrame(1618999200123LL);
    for (const auto& b : beacons) log += BeaconGenerator::DataFrame(b.Frame);
    const QString kss = WriteFile(dir, "a.kss", QByteArray::fromStdString(log));
    const QString csv =
        WriteFile(dir, "a.csv", QByteArray::fromStdString(BeaconGenerator::SatnogsCsv(beacons)));
    {
        ProgramState state{QLocale(QStringLiteral("sv_SE"))};
        EventsDisplay display;
        display.onEvents = [&](int) { state.RxTimestamp = "live arrival"; };
        ASSERT_TRUE(LoadFiles(state, display, FileKind::Kiss, {kss}, false));
        EXPECT_GT(display.pendingEvents, 2);
        ASSERT_EQ(state.RecordCount(), 9000);
        for (int n = 1; n <= 9000; n += 997)
            EXPECT_EQ(state.Records[n].RxTime, "2021-04-21 10:00:00.123 UTC") << n;
    }
    for (const QString& path : {kss, csv}) {
        ProgramState state{QLocale(QStringLiteral("sv_SE"))};
        EventsDisplay display;
        // Exit at the second pending-events point: before the file, then
        // after its first part.
        display.onEvents = [&](int count) { display.abandoned = count >= 2; };
        EXPECT_FALSE(LoadFiles(state, display, FileKindOf(path), {path}, false));
        EXPECT_EQ(display.pendingEvents, 2) << path.toStdString();
        EXPECT_LT(state.RecordCount(), 9000) << path.toStdString();
        EXPECT_EQ(display.refreshes, 0) << path.toStdString();
    }
}

// The rewrite reads the export in blocks: a CR LF cut by a block edge counts,
// and a file of several blocks is rewritten as a whole one would be.
TEST(NormaliseLineEnds, FileReadInBlocks) {
    QTemporaryDir dir;
    const std::string line = "2021-04-21 10:13:19|00";
    std::string severalBlocks;
    while (severalBlocks.size() < 3 * SatnogsBlockBytes) severalBlocks += line + "\n";
    const std::vector<std::string> cases = {
        std::string(SatnogsBlockBytes - 1, 'a') + "\r\n" + line + "\n",
        severalBlocks,
        severalBlocks + "\x01",
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QByteArray bytes = QByteArray::fromStdString(cases[i]);
        const QString path = WriteFile(dir, QStringLiteral("%1.csv").arg(i), bytes);
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QString error;
        EXPECT_TRUE(NormaliseFileLineEnds(path, in, &error)) << i;
        EXPECT_EQ(in.pos(), 0) << i;
        const QByteArray expected = IsTextExport(bytes) ? NormaliseLineEnds(bytes) : bytes;
        EXPECT_EQ(ReadFile(path), expected) << i;
    }
}

// An export that cannot be read to its end says why, and the load ends as at
// the export's end: nothing decoded (the count comes first), the refresh run.
TEST(SatnogsCsv, ReadFailureGivesTheReason) {
    const std::string text = "h\r\n" + Line("2021-04-21 10:13:19", 1) + "\r\n";
    Loaded l;
    PipeDevice pipe(QByteArray::fromStdString(text), 4, 10);
    QString reason;
    EXPECT_FALSE(LoadSatnogsFrom(l.state, l.display, pipe, &reason));
    EXPECT_EQ(reason, QStringLiteral("input/output error"));
    EXPECT_EQ(l.state.RecordCount(), 0);
    EXPECT_EQ(l.display.refreshes, 1);
}
