// SatNOGS exports, line-end normalisation and loading the files of one command.

#include "beacon_generator.h"
#include "beacondecoder.h"
#include "fileload.h"
#include "kisslog.h"
#include "recordingdisplay.h"
#include "satnogs.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
        {"one line, no CR LF",
         a,
         "records from SatNOGS: 0\r\nafter removing duplicates: 0\r\n",
         {}},
        {"one line", a + "\r\n", "records from SatNOGS: 1\r\nafter removing duplicates: 1\r\n", {}},
        {"first line, A, B, C",
         "time|frame\r\n" + a + "\r\n" + b + "\r\n" + c + "\r\n",
         "records from SatNOGS: 4\r\nafter removing duplicates: 4\r\n",
         {3, 2, 1}},
        {"first line is a frame line",
         a + "\r\n" + b + "\r\n",
         "records from SatNOGS: 2\r\nafter removing duplicates: 2\r\n",
         {2}},
        {"last line without CR LF",
         "h\r\n" + a + "\r\n" + b,
         "records from SatNOGS: 2\r\nafter removing duplicates: 2\r\n",
         {1}},
        {"adjacent repeats",
         "h\r\n" + a + "\r\n" + a + "\r\n" + b + "\r\n" + a + "\r\n",
         "records from SatNOGS: 5\r\nafter removing duplicates: 4\r\n",
         {1, 2, 1}},
        {"LF only is one long line",
         "h\n" + a + "\n" + b + "\n",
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

TEST(SatnogsCsv, ProgressAtEveryHundredthLine) {
    BeaconGenerator gen(3);
    const std::string csv = BeaconGenerator::SatnogsCsv(gen.Beacons(250));
    Loaded l;
    l.Load(csv);
    EXPECT_EQ(l.state.RecordCount(), 249);
    // Removal shows 2..250, then the loop 200 and 100, each with pending events.
    ASSERT_EQ(l.display.progress.size(), 249 + 2);
    EXPECT_EQ(l.display.progress.mid(249), QStringList({"200", "100"}));
    EXPECT_EQ(l.display.pendingEvents, 2);
    // Bottom-up: the first record is the file's last line.
    EXPECT_EQ(l.state.Records[1].RxTime, csv.substr(csv.rfind("\r\n", csv.size() - 3) + 2, 19));
    // Afterwards RxTimestamp holds the time of the file's second line.
    EXPECT_EQ(l.state.RxTimestamp, csv.substr(csv.find("\r\n") + 2, 19));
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

TEST(NormaliseLineEnds, FileRewrittenOnlyWhenItChanges) {
    QTemporaryDir dir;
    const QString lf = WriteFile(dir, "lf.csv", "h\nx\n");
    const QString crlf = WriteFile(dir, "crlf.csv", "h\r\nx\n");
    const QDateTime before = QFileInfo(crlf).lastModified();
    QString error;
    EXPECT_TRUE(NormaliseFileLineEnds(lf, &error));
    EXPECT_TRUE(NormaliseFileLineEnds(crlf, &error));
    EXPECT_EQ(ReadFile(lf), "h\r\nx\r\n");
    EXPECT_EQ(ReadFile(crlf), "h\r\nx\n");
    EXPECT_EQ(QFileInfo(crlf).lastModified(), before);
    EXPECT_FALSE(NormaliseFileLineEnds(dir.filePath("missing.csv"), &error));
    EXPECT_FALSE(error.isEmpty());
    // Nothing left beside the files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(NormaliseLineEnds, FailedRewriteKeepsTheFile) {
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "lf.csv", "h\nx\n");
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFileInfo(dir.path()).isWritable())
        GTEST_SKIP() << "running with rights to every directory";
    QString error;
    EXPECT_FALSE(NormaliseFileLineEnds(path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadFile(path), "h\nx\n");
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
        EXPECT_EQ(l.state.RecordCount(), 0);
    }
    {
        Loaded l;
        ASSERT_TRUE(LoadFiles(l.state, l.display, FileKind::Satnogs, {x}, true));
        EXPECT_EQ(l.Markers(), std::vector<int>{5});
        EXPECT_EQ(ReadFile(x), QByteArray::fromStdString("h\r\n" + Line(t, 5) + "\r\n"));
    }
}

TEST(LoadFiles, FailedNormalisationEndsTheCommand) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("a.csv");
    const QString y = WriteFile(dir, "y.csv", "h\r\n");
    Loaded l;
    EXPECT_FALSE(LoadFiles(l.state, l.display, FileKind::Satnogs, {missing, y}, true));
    ASSERT_EQ(l.display.status.size(), 2);
    EXPECT_TRUE(l.display.status[1].startsWith(missing)) << l.display.status[1].toStdString();
    EXPECT_EQ(l.display.refreshes, 0);
    EXPECT_EQ(l.state.InputPath, missing);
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
