// Commands that run while a load waits at one of its pending-events points
// (before a KISS file, inside a SatNOGS export): each is either safe there or
// refused until the load has ended, and nothing is freed under the load.

#include "beacondecoder.h"
#include "exports.h"
#include "infowindow.h"
#include "shellfixtures.h"

#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "waituntil.h"

using namespace orv;
using orv::test::AtLoadPoint;
using orv::test::ChannelIndex;
using orv::test::ReadBytes;
using orv::test::TestWindow;
using orv::test::WriteBytes;

Q_DECLARE_METATYPE(orv::FileKind)

namespace {

// Three KISS logs of 30, 40 and 50 beacons, and a SatNOGS export of 450
// lines, which gives 450 records, decoded from the bottom up with pending
// events at its start and at lines 400, 300, 200 and 100.
struct Inputs {
    Inputs() {
        kiss << test::WriteKissLog(dir, QStringLiteral("a.kss"), 30, 1)
             << test::WriteKissLog(dir, QStringLiteral("b.kss"), 40, 2)
             << test::WriteKissLog(dir, QStringLiteral("c.kss"), 50, 3);
        test::BeaconGenerator gen(4);
        csv = dir.filePath(QStringLiteral("obs.csv"));
        WriteBytes(csv, test::BeaconGenerator::SatnogsCsv(gen.Beacons(450)));
        for (const QString& path : All()) hashes << Hash(path);
    }
    QStringList All() const { return kiss + QStringList{csv}; }
    static QByteArray Hash(const QString& path) {
        return QCryptographicHash::hash(ReadBytes(path), QCryptographicHash::Sha256);
    }
    bool Unchanged() const {
        const QStringList all = All();
        for (qsizetype i = 0; i < all.size(); ++i)
            if (Hash(all[i]) != hashes[i]) return false;
        return true;
    }

    QTemporaryDir dir;
    QStringList kiss;
    QString csv;
    QList<QByteArray> hashes;
};

constexpr int KissRecords = 120;
constexpr int SatnogsRecords = 450;

// The rows every command is tried at: the kind of load, the pending-events
// point counted from the start of the load, and the records stored by then.
void LoadPoints() {
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<int>("point");
    QTest::addColumn<int>("recordsBefore");
    QTest::newRow("before the second KISS file") << FileKind::Kiss << 2 << 30;
    QTest::newRow("inside a SatNOGS export") << FileKind::Satnogs << 3 << 150;
}

int TotalRecords(FileKind kind) {
    return kind == FileKind::Kiss ? KissRecords : SatnogsRecords;
}

// The open command of the kind, through its menu item.
QAction* OpenItem(const TestWindow& w, FileKind kind) {
    return kind == FileKind::Kiss ? w.ui.openKissAction : w.ui.openSatnogsAction;
}

void Load(TestWindow& w, const Inputs& in, FileKind kind) {
    w.dialog->Choose(kind == FileKind::Kiss ? in.kiss : QStringList{in.csv});
    OpenItem(w, kind)->trigger();
}

// The reception times of the store, to compare two loads.
std::vector<std::string> RxTimes(MainWindow& w) {
    std::vector<std::string> out;
    for (int n = 1; n <= w.State().RecordCount(); ++n)
        out.push_back(w.State().Records[static_cast<std::size_t>(n)].RxTime);
    return out;
}

std::vector<std::string> UndisturbedLoad(const Inputs& in, FileKind kind) {
    TestWindow w(in.dir);
    Load(w, in, kind);
    return RxTimes(*w.window);
}

void Show(TestWindow& w) {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
}

QString WrittenPath(const QString& status) {
    const QString suffix = QStringLiteral(" has been written");
    return status.endsWith(suffix) ? status.chopped(suffix.size()) : QString();
}

} // namespace

class ReentryTest : public QObject {
    Q_OBJECT

  private slots:
    // Refused: a second load would refill the store and the chosen paths that the running
    // one is still using. The menu items are disabled, and a direct call
    // returns at once with a status text.
    void openIsRefused_data() { LoadPoints(); }
    void openIsRefused() {
        QFETCH(FileKind, kind);
        QFETCH(int, point);
        Inputs in;
        const std::vector<std::string> expected = UndisturbedLoad(in, kind);
        const QString other = test::WriteKissLog(in.dir, QStringLiteral("other.kss"), 7, 9);
        TestWindow w(in.dir);
        Show(w);
        bool itemsEnabled = true;
        QString kissStatus, satnogsStatus;
        AtLoadPoint(w, point, [&] {
            itemsEnabled = w.ui.openKissAction->isEnabled() || w.ui.openSatnogsAction->isEnabled();
            w.dialog->Choose({other});
            w.ui.openKissAction->trigger();
            w.ui.openSatnogsAction->trigger();
            w->Commands().OpenKissFile();
            kissStatus = w.ui.statusLine->text();
            w->Commands().OpenSatnogs();
            satnogsStatus = w.ui.statusLine->text();
        });
        Load(w, in, kind);

        QVERIFY(!itemsEnabled);
        QCOMPARE(w.dialog->calls, 1);
        QVERIFY2(kissStatus.startsWith(QStringLiteral("open refused")), qPrintable(kissStatus));
        QCOMPARE(satnogsStatus, kissStatus);
        QCOMPARE(w->Commands().LastChosenPaths(),
                 kind == FileKind::Kiss ? in.kiss : QStringList{in.csv});
        QVERIFY(RxTimes(*w.window) == expected);
        QVERIFY(w.ui.openKissAction->isEnabled() && w.ui.openSatnogsAction->isEnabled());
        QVERIFY(in.Unchanged());
    }

    // Safe: both exports read the store and the panel as they are at that
    // moment and write beside the input, never over a file of the load.
    void exportsAreSafe_data() { LoadPoints(); }
    void exportsAreSafe() {
        QFETCH(FileKind, kind);
        QFETCH(int, point);
        QFETCH(int, recordsBefore);
        Inputs in;
        TestWindow w(in.dir);
        Show(w);
        std::string csvAtPoint;
        QString csvStatus, tlmStatus;
        AtLoadPoint(w, point, [&] {
            QCOMPARE(w->State().RecordCount(), recordsBefore);
            w.ui.writeCsvAction->trigger();
            csvStatus = w.ui.statusLine->text();
            csvAtPoint = CsvText(w->State());
            w.ui.writeTlmAction->trigger();
            tlmStatus = w.ui.statusLine->text();
        });
        Load(w, in, kind);

        QCOMPARE(w->State().RecordCount(), TotalRecords(kind));
        const QString csv = WrittenPath(csvStatus);
        QVERIFY2(!csv.isEmpty(), qPrintable(csvStatus));
        QVERIFY(!in.All().contains(csv));
        QCOMPARE(ReadBytes(csv), QByteArray::fromStdString(csvAtPoint));
        const QString tlm = WrittenPath(tlmStatus);
        QVERIFY2(QFile::exists(tlm), qPrintable(tlmStatus));
        QVERIFY(in.Unchanged());
    }

    // Safe: the picture shows the window in the middle of the load; its
    // files never replace a file of the load.
    void screenshotIsSafe_data() { LoadPoints(); }
    void screenshotIsSafe() {
        QFETCH(FileKind, kind);
        QFETCH(int, point);
        Inputs in;
        TestWindow w(in.dir);
        w->State().ImageDir = in.dir.path() + u'/';
        Show(w);
        QString status;
        AtLoadPoint(w, point, [&] {
            QTest::mouseClick(w.ui.screenshotButton, Qt::LeftButton);
            status = w.ui.statusLine->text();
        });
        Load(w, in, kind);

        QVERIFY2(status.endsWith(QStringLiteral(" converted and saved")), qPrintable(status));
        QVERIFY(QFile::exists(status.chopped(int(strlen(" converted and saved")))));
        QCOMPARE(w->State().RecordCount(), TotalRecords(kind));
        QVERIFY(w.ui.barsBox->isVisible() && w.ui.screenshotButton->isVisible());
        QVERIFY(in.Unchanged());
    }

    // Safe: a channel click (plain, with Shift, with the right button), the
    // record browser and "B" draw from the records stored so far; the load
    // then goes on and ends with its own refresh.
    void panelAndChartAreSafe_data() { LoadPoints(); }
    void panelAndChartAreSafe() {
        QFETCH(FileKind, kind);
        QFETCH(int, point);
        QFETCH(int, recordsBefore);
        Inputs in;
        const std::vector<std::string> expected = UndisturbedLoad(in, kind);
        TestWindow w(in.dir);
        Show(w);
        QString shownAtThree;
        int rowsAfterGroupClick = -1;
        bool linesAfterB = false;
        AtLoadPoint(w, point, [&] {
            QTest::mouseClick(w.ui.channelButton("Battery Voltage"), Qt::LeftButton, {},
                              QPoint(20, 8));
            QTest::mouseClick(w.ui.channelButton("RX RSSI"), Qt::RightButton, {}, QPoint(20, 8));
            rowsAfterGroupClick = w->ChartControl().RowCount();
            QTest::mouseClick(w.ui.channelButton("Solar Panel 2 Curr"), Qt::LeftButton,
                              Qt::ShiftModifier, QPoint(20, 8));
            w.ui.recordScroller->setValue(3);
            shownAtThree = w.ui.channelValue("Solar Panel 1 Curr")->text();
            QTest::mouseClick(w.ui.barsBox, Qt::LeftButton);
            linesAfterB = w->ChartControl().Type() == ChartType::Line2d;
        });
        Load(w, in, kind);

        QCOMPARE(rowsAfterGroupClick, recordsBefore);
        QCOMPARE(shownAtThree,
                 ValueText(w->State().Records[3].Values[ChannelIndex("Solar Panel 1 Curr")],
                           DisplayKind::Number));
        QVERIFY(linesAfterB);
        QVERIFY(RxTimes(*w.window) == expected);
        QCOMPARE(w->ChartControl().RowCount(), TotalRecords(kind));
        QCOMPARE(w->State().SelectedChannel, 0);
        QVERIFY(in.Unchanged());
    }

    // Safe: the info window opens beside the running load.
    void infoIsSafe_data() { LoadPoints(); }
    void infoIsSafe() {
        QFETCH(FileKind, kind);
        QFETCH(int, point);
        Inputs in;
        TestWindow w(in.dir);
        Show(w);
        AtLoadPoint(w, point, [&] { w.ui.infoAction->trigger(); });
        Load(w, in, kind);
        QVERIFY(w->Commands().ShownInfoWindow() && w->Commands().ShownInfoWindow()->isVisible());
        QCOMPARE(w->State().RecordCount(), TotalRecords(kind));
    }

    // Safe: the TCP box connects and disconnects, and a beacon that arrives
    // while the load waits is stored among the loaded records, where the load
    // has got to, and logged.
    void liveArrivalIsSafe_data() { LoadPoints(); }
    void liveArrivalIsSafe() {
        QFETCH(FileKind, kind);
        QFETCH(int, point);
        QFETCH(int, recordsBefore);
        Inputs in;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket* peer = nullptr;
        connect(&server, &QTcpServer::newConnection, this,
                [&] { peer = server.nextPendingConnection(); });
        WriteBytes(in.dir.filePath(QStringLiteral("conf.ini")),
                   QStringLiteral("TCP_SERVER=127.0.0.1\r\nTCP_PORT=%1\r\n")
                       .arg(server.serverPort())
                       .toStdString());
        QTemporaryDir logDir;
        TestWindow w(in.dir);
        w->SetLogDir(logDir.path());
        Show(w);
        QTest::mouseClick(w.ui.liveClientBox, Qt::LeftButton);
        QVERIFY(test::WaitUntil([&] {
            return peer && w->LiveConnection().Client().State() == ConnectionState::Connected;
        }));

        test::BeaconGenerator gen(77);
        const std::string beacon = gen.Beacons(1)[0].Frame;
        bool arrived = false;
        AtLoadPoint(w, point, [&] {
            peer->write(QByteArray::fromStdString(test::BeaconGenerator::DataFrame(beacon)));
            arrived =
                test::WaitUntil([&] { return w->State().RecordCount() == recordsBefore + 1; });
            // Off and on again while the load waits.
            QTest::mouseClick(w.ui.liveClientBox, Qt::LeftButton);
            QTest::mouseClick(w.ui.liveClientBox, Qt::LeftButton);
        });
        Load(w, in, kind);

        QVERIFY(arrived);
        QCOMPARE(w->State().RecordCount(), TotalRecords(kind) + 1);
        ProgramState alone;
        NullDisplay none;
        DecodeBeacon(alone, none, BeaconFrame{beacon, {}});
        const TelemetryRecord& live =
            w->State().Records[static_cast<std::size_t>(recordsBefore + 1)];
        QVERIFY(live.Values == alone.Records[1].Values);
        QCOMPARE(QDir(logDir.path()).entryList(QDir::Files).size(), 1);
        QVERIFY(in.Unchanged());
        w.ui.liveClientBox->click();
    }

    // Exit and closing the window end the program at once: the load stops at
    // the point where it waits, and the event loop ends cleanly.
    void exitEndsTheLoad_data() {
        QTest::addColumn<FileKind>("kind");
        QTest::addColumn<int>("point");
        QTest::addColumn<bool>("viaMenu");
        QTest::newRow("Exit before the second KISS file") << FileKind::Kiss << 2 << true;
        QTest::newRow("close before the second KISS file") << FileKind::Kiss << 2 << false;
        QTest::newRow("Exit inside a SatNOGS export") << FileKind::Satnogs << 3 << true;
        QTest::newRow("close inside a SatNOGS export") << FileKind::Satnogs << 3 << false;
    }
    void exitEndsTheLoad() {
        QFETCH(FileKind, kind);
        QFETCH(int, point);
        QFETCH(bool, viaMenu);
        Inputs in;
        TestWindow w(in.dir);
        Show(w);
        int recordsAtExit = -1;
        AtLoadPoint(w, point, [&] {
            recordsAtExit = w->State().RecordCount();
            if (viaMenu)
                w.ui.exitAction->trigger();
            else
                w->close();
        });
        QTimer::singleShot(0, w.window.get(), [&] { Load(w, in, kind); });
        QTimer safety; // ends a loop that the command failed to end
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        safety.start(20000);
        QCOMPARE(QCoreApplication::exec(), 0);

        QVERIFY(recordsAtExit > 0);
        QCOMPARE(w->State().RecordCount(), recordsAtExit);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(in.Unchanged());
    }

    // A KISS log is read a part per turn: Exit between two parts of one log
    // ends the load there, and the event loop ends cleanly.
    void exitInsideALargeKissLog() {
        QTemporaryDir dir;
        const int frames = 9000; // several parts
        test::BeaconGenerator gen(12);
        const QString path = dir.filePath(QStringLiteral("large.kss"));
        WriteBytes(path, test::BeaconGenerator::KissLog(gen.Beacons(frames)));
        TestWindow w(dir);
        Show(w);
        int recordsAtExit = -1;
        // Point 1 comes before the file, 2 after its first part.
        AtLoadPoint(w, 2, [&] {
            recordsAtExit = w->State().RecordCount();
            w.ui.exitAction->trigger();
        });
        QTimer::singleShot(0, w.window.get(), [&] { w->OpenFiles({path}); });
        QTimer safety; // ends a loop that the command failed to end
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        safety.start(20000);
        QCOMPARE(QCoreApplication::exec(), 0);

        QVERIFY(recordsAtExit > 0);
        QVERIFY(recordsAtExit < frames);
        QCOMPARE(w->State().RecordCount(), recordsAtExit);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // The screenshot's own pending-events point refuses an open command too:
    // the picture and its name would come from a load half done.
    void openIsRefusedDuringTheScreenshot() {
        Inputs in;
        TestWindow w(in.dir);
        w->State().ImageDir = in.dir.path() + u'/';
        Show(w);
        w.dialog->Choose(in.kiss);
        QString status;
        AtLoadPoint(w, 1, [&] {
            w->Commands().OpenKissFile();
            status = w.ui.statusLine->text();
        });
        QTest::mouseClick(w.ui.screenshotButton, Qt::LeftButton);
        QVERIFY2(status.startsWith(QStringLiteral("open refused")), qPrintable(status));
        QCOMPARE(w.dialog->calls, 0);
        QCOMPARE(w->State().RecordCount(), 0);
        QVERIFY(w.ui.openKissAction->isEnabled());
    }
};

QTEST_MAIN(ReentryTest)
#include "test_reentry.moc"
