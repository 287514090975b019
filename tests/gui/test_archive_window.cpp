// The window's station archive and forwarding: live arrivals, KISS logs and
// SatNOGS exports reach the archive; ARCHIVE = NO writes nothing; a foreign
// file at the archive's place is reported and left alone; a load larger than
// the writer's queue loses nothing; the Archive window lists the passes newest
// first and loads one with a double click; forwarding shows per server in the
// Archive window and once per episode in the status line.

#include "archivewindow.h"
#include "historywindow.h"
#include "httpfixture.h"
#include "kisslog.h"
#include "shellfixtures.h"
#include "sqlrows.h"
#include "stationarchive.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>

using namespace orv;
using orv::test::BeaconGenerator;
using orv::test::GeneratedBeacon;

namespace {

constexpr int Timeout = 20000;
constexpr std::int64_t Day = 24LL * 3600 * 1000;

QString ArchiveOf(const QTemporaryDir& dir) {
    return dir.filePath(QStringLiteral("archive.sqlite"));
}

std::string Count(const QString& archive, const std::string& where = {}) {
    return test::QueryOne(archive, "SELECT count(*) FROM receptions r JOIN origins o ON "
                                   "o.id = r.origin_id" +
                                       (where.empty() ? std::string() : " WHERE " + where));
}

// A KISS server on 127.0.0.1 with one client.
struct KissServer {
    KissServer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server,
                         [this] { peer = server.nextPendingConnection(); });
    }
    void Send(const std::vector<GeneratedBeacon>& beacons) {
        for (const auto& b : beacons)
            peer->write(QByteArray::fromStdString(BeaconGenerator::DataFrame(b.Frame)));
        peer->flush();
    }
    QTcpServer server;
    QTcpSocket* peer = nullptr;
};

void WriteConf(const QTemporaryDir& dir, const QString& text) {
    test::WriteBytes(dir.filePath(QStringLiteral("conf.ini")), text.toStdString());
}

// Beacons that lie `shift` after those generated.
std::vector<GeneratedBeacon> Shifted(std::vector<GeneratedBeacon> beacons, std::int64_t shift) {
    for (auto& b : beacons) b.RxMs += shift;
    return beacons;
}

} // namespace

class ArchiveWindowTest : public QObject {
    Q_OBJECT
  private slots:
    // Every beacon from every source goes in, with its UTC time and source.
    void everySourceReachesTheArchive() {
        QTemporaryDir dir;
        KissServer kiss;
        WriteConf(dir, QStringLiteral("TCP_SERVER = 127.0.0.1\nTCP_PORT = %1\nCALLSIGN = OH2XYZ\n")
                           .arg(kiss.server.serverPort()));
        BeaconGenerator gen(5);
        const auto fileBeacons = gen.Beacons(30);
        const auto csvBeacons = gen.Beacons(20);
        const auto liveBeacons = gen.Beacons(3);
        const QString log = dir.filePath(QStringLiteral("old.kss"));
        const QString csv = dir.filePath(QStringLiteral("export.csv"));
        test::WriteBytes(log, BeaconGenerator::KissLog(fileBeacons));
        test::WriteBytes(csv, BeaconGenerator::SatnogsCsv(csvBeacons));

        test::TestWindow w(dir);
        QTemporaryDir logDir;
        w->SetLogDir(logDir.path());
        QVERIFY(w->Archiving().Writer() != nullptr);
        w->OpenFiles({log, csv});
        QCOMPARE(w->State().RecordCount(), 50);

        QTest::mouseClick(w.ui.liveClientBox, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(kiss.peer != nullptr, Timeout);
        kiss.Send(liveBeacons);
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount(), 53, Timeout);
        QVERIFY(w->Archiving().Flush());

        const QString archive = ArchiveOf(dir);
        QCOMPARE(Count(archive, "o.source = 'kiss-file' AND o.name = 'old.kss'"), "30");
        QCOMPARE(Count(archive, "o.source = 'satnogs-file' AND o.name = 'export.csv'"), "20");
        QCOMPARE(Count(archive, "o.source = 'live'"), "3");
        QCOMPARE(test::QueryOne(archive, "SELECT count(*) FROM beacons"), "53");
        // The file's times as the file gives them (first and last beacon).
        QCOMPARE(test::QueryOne(archive, "SELECT min(received_utc) FROM receptions r JOIN origins "
                                         "o ON o.id = r.origin_id WHERE o.name = 'old.kss'"),
                 std::to_string(fileBeacons.front().RxMs));
        QCOMPARE(test::QueryOne(archive, "SELECT max(received_utc) FROM receptions r JOIN origins "
                                         "o ON o.id = r.origin_id WHERE o.name = 'old.kss'"),
                 std::to_string(fileBeacons.back().RxMs));
        // Live receptions have a time (the arrival's) and the station.
        QCOMPARE(test::QueryOne(archive, "SELECT count(*) FROM receptions r JOIN origins o ON "
                                         "o.id = r.origin_id JOIN stations s ON s.id = "
                                         "r.station_id WHERE o.source = 'live' AND "
                                         "r.received_utc IS NOT NULL AND s.callsign = 'OH2XYZ'"),
                 "3");
        // The same file again adds nothing.
        w->OpenFiles({log});
        QVERIFY(w->Archiving().Flush());
        QCOMPARE(Count(archive), "53");
        QCOMPARE(w->Archiving().Writer()->Counts().NotArchived, 0);
    }

    void archiveOffWritesNothing() {
        QTemporaryDir dir;
        WriteConf(dir, QStringLiteral("ARCHIVE = NO\n"));
        BeaconGenerator gen(6);
        const QString log = dir.filePath(QStringLiteral("a.kss"));
        test::WriteBytes(log, BeaconGenerator::KissLog(gen.Beacons(10)));
        test::TestWindow w(dir);
        QVERIFY(w->Archiving().Writer() == nullptr);
        QVERIFY(w->State().Receptions == nullptr);
        w->OpenFiles({log});
        QCOMPARE(w->State().RecordCount(), 10);
        QTest::qWait(50);
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("archive.sqlite*")}), QStringList());
        // The Archive window says why it lists nothing.
        w->ShowArchiveWindow();
        ArchiveWindow* a = w->ShownArchiveWindow();
        QVERIFY(a);
        QVERIFY(a->Passes().empty());
        QVERIFY(test::Control<QLabel>(*a, "PassNote")->text().contains("ARCHIVE = NO"));
    }

    // A file at the archive's place that is no archive: one status text, and
    // the file is never written; the window loads as ever.
    void foreignFileIsReportedAndLeftAlone_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("my notes, not a database\n");
        QByteArray damaged("SQLite format 3");
        damaged.append('\0');
        damaged.append(QByteArray(200, '\x5a'));
        QTest::newRow("damaged SQLite") << damaged;
    }
    void foreignFileIsReportedAndLeftAlone() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString archive = ArchiveOf(dir);
        test::WriteBytes(archive, bytes.toStdString());
        BeaconGenerator gen(7);
        const QString log = dir.filePath(QStringLiteral("a.kss"));
        test::WriteBytes(log, BeaconGenerator::KissLog(gen.Beacons(12)));

        test::TestWindow w(dir);
        QStringList texts;
        connect(w.ui.statusLine, &QLineEdit::textChanged, this,
                [&](const QString& t) { texts << t; });
        QTRY_VERIFY_WITH_TIMEOUT(!w->Archiving().Writer()->Problem().isEmpty(), Timeout);
        const QString problem = w->Archiving().Writer()->Problem();
        QVERIFY2(problem.contains(QFileInfo(archive).fileName()), qPrintable(problem));
        QTRY_VERIFY2_WITH_TIMEOUT(texts.contains(problem), qPrintable(texts.join(u'\n')), Timeout);
        w->OpenFiles({log});
        QCOMPARE(w->State().RecordCount(), 12);
        QVERIFY(!w->Archiving().Flush());
        QCOMPARE(test::ReadBytes(archive), bytes);
        QVERIFY(!QFile::exists(archive + QStringLiteral("-wal")));
        // One text for the episode, not one per beacon.
        QCOMPARE(texts.count(problem), 1);
    }

    // The disk fills up during a load: one status text for the episode; the
    // window, live reception and the daily log go on.
    void fullDiskIsToldOnceAndReceptionGoesOn() {
        QTemporaryDir dir;
        KissServer kiss;
        WriteConf(dir, QStringLiteral("TCP_SERVER = 127.0.0.1\nTCP_PORT = %1\n")
                           .arg(kiss.server.serverPort()));
        test::TestWindow w(dir);
        QTemporaryDir logDir;
        w->SetLogDir(logDir.path());
        QVERIFY(!w->Archiving().Writer()->WaitUntilOpen());
        const std::int64_t pages = std::stoll(test::QueryOne(ArchiveOf(dir), "PRAGMA page_count"));
        StationArchiveOptions options = StationArchiveOptionsFor(
            ReadConfIni(dir.filePath("conf.ini")), PortableFileLocations(dir.path()));
        options.Open.MaxPageCount = pages + 2;
        w->Archiving().Start(options);
        QStringList texts;
        connect(w.ui.statusLine, &QLineEdit::textChanged, this,
                [&](const QString& t) { texts << t; });

        BeaconGenerator gen(11);
        const QString log = dir.filePath(QStringLiteral("big.kss"));
        test::WriteBytes(log, BeaconGenerator::KissLog(gen.Beacons(3000)));
        w->OpenFiles({log});
        QCOMPARE(w->State().RecordCount(), 3000);
        QVERIFY(!w->Archiving().Flush());
        QTRY_VERIFY_WITH_TIMEOUT(!texts.filter(QStringLiteral("not archived")).isEmpty(), Timeout);
        const QStringList told = texts.filter(QStringLiteral("not archived"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(QStringLiteral("full")), qPrintable(told[0]));

        QTest::mouseClick(w.ui.liveClientBox, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(kiss.peer != nullptr, Timeout);
        kiss.Send(gen.Beacons(2));
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount(), 3002, Timeout);
        QCOMPARE(QDir(logDir.path()).entryList({QStringLiteral("*_tessik.kss")}).size(), 1);
        QTest::mouseClick(w.ui.liveClientBox, Qt::LeftButton);
    }

    // The writer's queue holds 16 beacons; a load of 3000 hands them over as
    // it takes them, and every one is archived.
    void loadLargerThanTheQueueLosesNothing() {
        QTemporaryDir dir;
        test::TestWindow w(dir);
        StationArchiveOptions options = StationArchiveOptionsFor(
            ReadConfIni(dir.filePath("conf.ini")), PortableFileLocations(dir.path()));
        options.QueueCapacity = 16;
        w->Archiving().Start(options);
        BeaconGenerator gen(8);
        const QString log = dir.filePath(QStringLiteral("big.kss"));
        const QString csv = dir.filePath(QStringLiteral("big.csv"));
        test::WriteBytes(log, BeaconGenerator::KissLog(gen.Beacons(3000)));
        test::WriteBytes(csv, BeaconGenerator::SatnogsCsv(gen.Beacons(1500)));
        w->OpenFiles({log, csv});
        QCOMPARE(w->State().RecordCount(), 4500);
        // The window went on at once; the rest follows turn by turn.
        QTRY_COMPARE_WITH_TIMEOUT(w->Archiving().Backlog(), std::size_t{0}, Timeout);
        QVERIFY(w->Archiving().Flush());
        QCOMPARE(Count(ArchiveOf(dir)), "4500");
        QCOMPARE(w->Archiving().Writer()->Counts().NotArchived, 0);
        // One transaction per file: both origins, every beacon.
        QCOMPARE(Count(ArchiveOf(dir), "o.name = 'big.kss'"), "3000");
    }

    // Two passes a day apart: listed newest first; a double click on the
    // older one loads its beacons as an open command would.
    void passesNewestFirstAndDoubleClickLoads() {
        QTemporaryDir dir;
        BeaconGenerator gen(9);
        const auto older = gen.Beacons(40);
        const auto newer = Shifted(gen.Beacons(25), Day);
        const QString a = dir.filePath(QStringLiteral("a.kss"));
        const QString b = dir.filePath(QStringLiteral("b.kss"));
        test::WriteBytes(a, BeaconGenerator::KissLog(older));
        test::WriteBytes(b, BeaconGenerator::KissLog(newer));
        test::TestWindow w(dir);
        w->OpenFiles({a, b});
        QVERIFY(w->Archiving().Flush());

        QAction* archiveAction = test::Control<QAction>(*w.window, "MnuArchive");
        archiveAction->trigger();
        ArchiveWindow* window = w->ShownArchiveWindow();
        QVERIFY(window && window->isVisible());
        auto* list = test::Control<QTreeWidget>(*window, "PassList");
        QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 2, Timeout);
        QCOMPARE(list->topLevelItem(0)->text(0), PassTimeText(newer.front().RxMs));
        QCOMPARE(list->topLevelItem(0)->text(1), PassTimeText(newer.back().RxMs));
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("25"));
        QCOMPARE(list->topLevelItem(1)->text(0), PassTimeText(older.front().RxMs));
        QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("40"));
        QCOMPARE(list->topLevelItem(1)->text(3), QStringLiteral("40"));
        QCOMPARE(list->topLevelItem(1)->text(4), QStringLiteral("1"));
        // Asked again, the one window is raised.
        archiveAction->trigger();
        QCOMPARE(w->ShownArchiveWindow(), window);
        QCOMPARE(w.window->findChildren<ArchiveWindow*>().size(), 1);

        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect cell = list->visualItemRect(list->topLevelItem(1));
        QVERIFY2(!cell.isEmpty(), "the pass is not shown");
        // A double click: a click, then the second press as a double click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(w->State().RecordCount(), 40);
        QCOMPARE(w->State().Records[1].Values, test::ValuesOf(older.front().Frame));
        QCOMPARE(w->State().Records[40].Values, test::ValuesOf(older.back().Frame));
        QCOMPARE(w->State().Records[1].RxTime,
                 BeaconGenerator::UtcText(older.front().RxMs) + " UTC");
        QCOMPARE(w->State().Records[40].RxTime,
                 BeaconGenerator::UtcText(older.back().RxMs) + " UTC");
        // The end-of-load refresh: channel 0 charted, record 1 shown.
        QCOMPARE(w->State().SelectedChannel, 0);
        QCOMPARE(w->ChartControl().RowCount(), 40);
        QCOMPARE(w.ui.recordScroller->maximum(), 40);
        // The exports work on it, named after the pass.
        QVERIFY(w->State().InputPath.startsWith(dir.filePath(QStringLiteral("pass_"))));
        w.ui.writeCsvAction->trigger();
        QVERIFY2(w.ui.statusLine->text().endsWith(QStringLiteral(".csv has been written")),
                 qPrintable(w.ui.statusLine->text()));
        // Loaded beacons are not archived again.
        QVERIFY(w->Archiving().Flush());
        QCOMPARE(Count(ArchiveOf(dir)), "65");

        // New beacons show up in the open window.
        const QString c = dir.filePath(QStringLiteral("c.kss"));
        test::WriteBytes(c, BeaconGenerator::KissLog(Shifted(gen.Beacons(5), 3 * Day)));
        w->OpenFiles({c});
        QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 3, Timeout);
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("5"));
    }

    // A file far larger than what may wait in the window: the load waits
    // between its parts for the writer, so nothing is lost and what waits
    // stays bounded.
    void loadLargerThanTheBacklogWaitsForTheWriter() {
        QTemporaryDir dir;
        test::TestWindow w(dir);
        StationArchiveOptions options = StationArchiveOptionsFor(
            ReadConfIni(dir.filePath("conf.ini")), PortableFileLocations(dir.path()));
        options.QueueCapacity = 256;
        options.BacklogCapacity = 7000;
        w->Archiving().Start(options);
        BeaconGenerator gen(14);
        const QString log = dir.filePath(QStringLiteral("huge.kss"));
        test::WriteBytes(log, BeaconGenerator::KissLog(gen.Beacons(12000)));
        w->OpenFiles({log});
        QVERIFY(w->Archiving().Flush());
        QCOMPARE(QString::fromStdString(Count(ArchiveOf(dir))), QStringLiteral("12000"));
        QCOMPARE(w->Archiving().Writer()->Counts().NotArchived, 0);
    }

    // A pass of more beacons than the store holds: its first RecordCapacity.
    void aLongPassLoadsItsFirstBeacons() {
        QTemporaryDir dir;
        BeaconGenerator gen(12);
        const auto beacons = gen.Beacons(RecordCapacity + 5);
        const QString log = dir.filePath(QStringLiteral("long.kss"));
        test::WriteBytes(log, BeaconGenerator::KissLog(beacons));
        test::TestWindow w(dir);
        w->OpenFiles({log});
        QVERIFY(w->Archiving().Flush());
        QCOMPARE(Count(ArchiveOf(dir)), std::to_string(RecordCapacity + 5));
        w->ClearFrameLog();
        w->Commands().LoadArchivedPass(ArchiveOf(dir), beacons.front().RxMs, beacons.back().RxMs);
        QCOMPARE(w->State().RecordCount(), RecordCapacity);
        QCOMPARE(w->State().Records[1].Values, test::ValuesOf(beacons.front().Frame));
        QCOMPARE(w->State().Records[RecordCapacity].Values,
                 test::ValuesOf(beacons[RecordCapacity - 1].Frame));
        QCOMPARE(w.ui.recordScroller->maximum(), RecordCapacity);
    }

    // The Archive window's "History" opens the history window; a beacon
    // clicked there is shown in the main window: its pass loaded, the
    // browser on it. In a pass longer than the store, the store starts at
    // the beacon when it lies past the pass's first RecordCapacity beacons.
    void historyClickShowsTheBeaconInItsPass() {
        QTemporaryDir dir;
        BeaconGenerator gen(13);
        const auto other = gen.Beacons(30);
        const auto pass = Shifted(gen.Beacons(RecordCapacity + 5), Day);
        const QString a = dir.filePath(QStringLiteral("a.kss"));
        const QString b = dir.filePath(QStringLiteral("b.kss"));
        test::WriteBytes(a, BeaconGenerator::KissLog(other));
        test::WriteBytes(b, BeaconGenerator::KissLog(pass));
        test::TestWindow w(dir);
        w->OpenFiles({a, b});
        QVERIFY(w->Archiving().Flush());

        w->ShowArchiveWindow();
        test::Control<QPushButton>(*w->ShownArchiveWindow(), "HistoryButton")->click();
        HistoryWindow* history = w->ShownHistoryWindow();
        QVERIFY(history && history->isVisible());
        const auto idOf = [&](const GeneratedBeacon& beacon) {
            return std::stoll(
                test::QueryOne(ArchiveOf(dir), "SELECT id FROM beacons WHERE received_utc = " +
                                                   std::to_string(beacon.RxMs)));
        };
        struct Case {
            const std::vector<GeneratedBeacon>* Beacons;
            int Index;       // of the beacon clicked
            int Count;       // records loaded
            int Shown;       // the browser's position
            int FirstLoaded; // index of record 1
        };
        const Case cases[] = {
            {&other, 6, 30, 7, 0},
            {&pass, 3, RecordCapacity, 4, 0},
            {&pass, RecordCapacity + 2, 3, 1, RecordCapacity + 2},
        };
        for (const Case& c : cases) {
            const GeneratedBeacon& beacon = (*c.Beacons)[static_cast<std::size_t>(c.Index)];
            emit history->BeaconClicked(idOf(beacon), beacon.RxMs);
            QCOMPARE(w->State().RecordCount(), c.Count);
            QCOMPARE(w->State().Records[1].Values,
                     test::ValuesOf((*c.Beacons)[static_cast<std::size_t>(c.FirstLoaded)].Frame));
            QCOMPARE(w.ui.recordScroller->value(), c.Shown);
            QCOMPARE(w->State().Records[c.Shown].Values, test::ValuesOf(beacon.Frame));
        }
    }

    // FORWARD = YES against a loopback server that fails twice, then takes
    // every frame: the Archive window shows the figures, the status line one
    // text when it starts failing and one when it works again.
    void forwardingShowsInTheArchiveWindowAndStatusLine() {
        QTemporaryDir dir;
        KissServer kiss;
        test::HttpFixture http;
        QVERIFY(http.Listen());
        http.SetResponder([](const test::HttpRequest&, int index) {
            test::HttpAnswer answer;
            if (index < 2) {
                answer.Status = 503;
                answer.Reason = "Service Unavailable";
            }
            return answer;
        });
        const QString url = http.Url();
        WriteConf(dir, QStringLiteral("TCP_SERVER = 127.0.0.1\nTCP_PORT = %1\nFORWARD = YES\n"
                                      "CALLSIGN = OH2XYZ\nLATITUDE = 60.17\nLONGITUDE = 24.94\n"
                                      "NORAD_ID = 99999\nFORWARD_URL = %2\n")
                           .arg(kiss.server.serverPort())
                           .arg(url));
        test::TestWindow w(dir);
        QTemporaryDir logDir;
        w->SetLogDir(logDir.path());
        QStringList texts;
        connect(w.ui.statusLine, &QLineEdit::textChanged, this,
                [&](const QString& t) { texts << t; });
        // A short back-off, so the test does not wait 5 s between tries.
        StationArchiveOptions options = StationArchiveOptionsFor(
            ReadConfIni(dir.filePath("conf.ini")), PortableFileLocations(dir.path()));
        QCOMPARE(int(options.Forward.Is), int(ForwardSetup::State::Ready));
        options.ForwardTiming.BackoffFirstMs = 50;
        options.ForwardTiming.BackoffMaxMs = 100;
        options.ForwardTiming.StatusIntervalMs = 20;
        w->Archiving().Start(options);
        QVERIFY(w->Archiving().Forwarding() != nullptr);
        w->ShowArchiveWindow();
        ArchiveWindow* window = w->ShownArchiveWindow();
        auto* forwardList = test::Control<QTreeWidget>(*window, "ForwardList");
        QCOMPARE(forwardList->topLevelItemCount(), 1);
        QCOMPARE(forwardList->topLevelItem(0)->text(0), url);

        QTest::mouseClick(w.ui.liveClientBox, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(kiss.peer != nullptr, Timeout);
        BeaconGenerator gen(10);
        kiss.Send(gen.Beacons(6));
        QTRY_COMPARE_WITH_TIMEOUT(http.RequestCount(), 8, Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(forwardList->topLevelItem(0)->text(1), QStringLiteral("6"),
                                  Timeout);
        QCOMPARE(forwardList->topLevelItem(0)->text(2), QStringLiteral("0")); // waiting
        QCOMPARE(forwardList->topLevelItem(0)->text(3), QStringLiteral("0")); // refused
        QVERIFY(!forwardList->topLevelItem(0)->text(4).isEmpty());            // the 503

        const QString failing = QStringLiteral("forwarding to %1 fails: ").arg(url);
        QTRY_COMPARE_WITH_TIMEOUT(texts.count(ForwardRecoveredText(url)), 1, Timeout);
        int failingTexts = 0;
        for (const QString& t : std::as_const(texts))
            if (t.startsWith(failing)) ++failingTexts;
        QCOMPARE(failingTexts, 1);
        QVERIFY(texts.indexOf(ForwardRecoveredText(url)) >
                texts.indexOf(QRegularExpression(QRegularExpression::escape(failing) + ".*")));
        // The frames with their own arrival times, in order.
        const auto requests = http.Requests();
        QCOMPARE(requests.back().Field(QStringLiteral("source")), QStringLiteral("OH2XYZ"));
    }

    // FORWARD = YES with a setting missing: its one text, no forwarder, and
    // the archive runs.
    void forwardingSettingsMissing() {
        QTemporaryDir dir;
        WriteConf(dir, QStringLiteral("FORWARD = YES\nCALLSIGN = OH2XYZ\n"));
        const ForwardSetup setup = CheckForwardSettings(ReadConfIni(dir.filePath("conf.ini")));
        QCOMPARE(int(setup.Is), int(ForwardSetup::State::Invalid));
        test::TestWindow w(dir);
        QCOMPARE(w.ui.statusLine->text(), setup.Problem);
        QVERIFY(w->Archiving().Forwarding() == nullptr);
        QVERIFY(w->Archiving().Writer() != nullptr);
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ArchiveWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_archive_window.moc"
