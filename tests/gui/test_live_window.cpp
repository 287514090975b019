// The window's live client: the check box, the one-second state display and
// arrivals from a KISS server on 127.0.0.1.

#include "kisslog.h"
#include "shellfixtures.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace orv;
using orv::test::TestWindow;

namespace {

QColor ShapeColour(Form1& w) {
    return w.Shape10->palette().color(QPalette::Window);
}

void WriteConf(const QTemporaryDir& dir, const QString& text) {
    orv::test::WriteBytes(dir.filePath(QStringLiteral("conf.ini")), text.toStdString());
}

const QColor Grey(192, 192, 192);
const QColor Yellow(255, 255, 0);
const QColor Green(0, 255, 0);
const QColor Red(255, 0, 0);

} // namespace

class LiveWindowTest : public QObject {
    Q_OBJECT
  private:
    // A KISS server on 127.0.0.1 named in conf.ini; peer is its connection.
    bool ServeOnLoopback(QTcpServer& server, QTcpSocket*& peer) {
        if (!server.listen(QHostAddress::LocalHost, 0)) return false;
        connect(&server, &QTcpServer::newConnection, this,
                [&] { peer = server.nextPendingConnection(); });
        WriteConf(
            dir_,
            QStringLiteral("TCP_SERVER=127.0.0.1\r\nTCP_PORT=%1\r\n").arg(server.serverPort()));
        return true;
    }

    QTemporaryDir dir_;

    // Clicks the box as the user does and waits for the timer's display.
    static void Click(Form1& w) { QTest::mouseClick(w.Check5, Qt::LeftButton); }

  private slots:
    void startsClosedAndGrey() {
        WriteConf(dir_, QStringLiteral("TCP_SERVER=127.0.0.1\r\nTCP_PORT=8001\r\n"));
        TestWindow w(dir_);
        QVERIFY(!w->Check5->isChecked());
        QVERIFY(w->Timer1->isActive());
        QCOMPARE(w->Timer1->interval(), 1000);
        QCOMPARE(w->Label2->text(), QStringLiteral("[127.0.0.1:8001]"));
        QTRY_COMPARE_WITH_TIMEOUT(w->Label2->text(), QStringLiteral("Closed"), 5000);
        QCOMPARE(ShapeColour(*w.window), Grey);
    }

    void connectsReceivesAndCloses() {
        test::BeaconGenerator gen(21);
        const auto beacons = gen.Beacons(3); // the second holds FEND and FESC
        std::string bytes;
        for (const auto& b : beacons) bytes += test::BeaconGenerator::DataFrame(b.Frame);

        QTcpServer server;
        QTcpSocket* peer = nullptr;
        QVERIFY(ServeOnLoopback(server, peer));
        TestWindow w(dir_);
        QTemporaryDir logDir;
        w->Winsock1->Receiver().SetLogDir(logDir.path());

        Click(*w.window);
        QVERIFY(w->Check5->isChecked());
        QVERIFY(w->Timer1->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(w->Label2->text(), QStringLiteral("Connected"), 10000);
        QCOMPARE(ShapeColour(*w.window), Green);
        QVERIFY(peer);

        // All three frames in pieces that cut through them.
        peer->write(QByteArray::fromStdString(bytes.substr(0, 100)));
        peer->flush();
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount, 1, 10000);
        peer->write(QByteArray::fromStdString(bytes.substr(100)));
        peer->flush();
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount, 3, 10000);
        QCOMPARE(w->HScroll1->maximum(), 3);
        QCOMPARE(w->Text2->text(), QStringLiteral("#1 / 3"));
        const QString log = DailyLogPath(logDir.path(), SystemClock());
        QVERIFY2(w->Text4->text().startsWith(
                     QStringLiteral("%1 bytes has been added to ")
                         .arg(test::BeaconGenerator::DataFrame(beacons[2].Frame).size())),
                 qPrintable(w->Text4->text()));
        QVERIFY(w->Text4->text().endsWith(QDir::toNativeSeparators(log)));
        QCOMPARE(test::ReadBytes(log).size(), static_cast<qsizetype>(3 * 30 + bytes.size()));

        // The server goes away: the display says so until the box is cleared.
        peer->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(w->Label2->text(),
                                  QStringLiteral("Peer is closing the connection"), 10000);
        QCOMPARE(ShapeColour(*w.window), Yellow);

        Click(*w.window);
        QVERIFY(!w->Check5->isChecked());
        QCOMPARE(w->Label2->text(), QStringLiteral("Closed"));
        QCOMPARE(ShapeColour(*w.window), Grey);
        QVERIFY(!w->Timer1->isActive());
    }

    void connectionThatCannotStartShowsError() {
        const QString confs[] = {
            QStringLiteral("TCP_SERVER=127.0.0.1\r\n"), // port 0
            QStringLiteral("TCP_PORT=8001\r\n"),        // no server
            QStringLiteral("TCP_SERVER=no-such-host.invalid\r\nTCP_PORT=8001\r\n"),
        };
        for (const QString& conf : confs) {
            WriteConf(dir_, conf);
            TestWindow w(dir_);
            Click(*w.window);
            QTRY_COMPARE_WITH_TIMEOUT(w->Label2->text(), QStringLiteral("Error"), 30000);
            QCOMPARE(ShapeColour(*w.window), Red);
            QVERIFY(!w->Text4->text().isEmpty());
            Click(*w.window);
            QCOMPARE(w->Label2->text(), QStringLiteral("Closed"));
        }
    }

    void logFailureShowsOneMessage() {
        QTcpServer server;
        QTcpSocket* peer = nullptr;
        QVERIFY(ServeOnLoopback(server, peer));
        TestWindow w(dir_);
        w->Winsock1->Receiver().SetLogDir(dir_.filePath(QStringLiteral("no-such-dir")));
        Click(*w.window);
        QTRY_VERIFY_WITH_TIMEOUT(peer != nullptr, 10000);
        test::BeaconGenerator gen(4);
        for (const auto& b : gen.Beacons(3)) {
            peer->write(QByteArray::fromStdString(test::BeaconGenerator::DataFrame(b.Frame)));
            peer->flush();
            QTest::qWait(20);
        }
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount, 3, 10000);
        QCOMPARE(w.messages.size(), 1);
        QVERIFY(w.messages[0].endsWith(QStringLiteral("File Not Found")));
        QVERIFY(w->Text4->text().startsWith(QStringLiteral("frame not logged")));
        Click(*w.window);
    }

    // A beacon that finds the store full takes the last slot, the oldest
    // record leaves, and the window refreshes as after any arrival.
    void arrivalIntoAFullStoreRolls() {
        test::BeaconGenerator gen(8);
        const auto beacons = gen.Beacons(RecordCapacity + 1);
        TestWindow w(dir_);
        QTemporaryDir logDir;
        w->Winsock1->Receiver().SetLogDir(logDir.path());
        ProgramState& state = w->State();
        NullDisplay quiet;
        for (int i = 0; i < RecordCapacity; ++i)
            DecodeBeacon(state, quiet,
                         {beacons[static_cast<std::size_t>(i)].Frame, "2021-04-21 10:00:00"});
        w->SetRecordCount(RecordCapacity);
        w->HScroll1->setValue(7);
        w->Option1(3)->click();
        const TelemetryRecord second = state.Records[2];
        ProgramState alone(QLocale::c());
        DecodeBeacon(alone, quiet, {beacons.back().Frame, "2021-04-21 11:00:00"});

        const std::string read = test::BeaconGenerator::DataFrame(beacons.back().Frame);
        w->Winsock1->Receiver().HandleRead(read);
        QCOMPARE(state.RecordCount, RecordCapacity);
        QVERIFY(state.Records[RecordCapacity].Values == alone.Records[1].Values);
        QCOMPARE(w->HScroll1->maximum(), RecordCapacity);
        QCOMPARE(w->HScroll1->value(), 7);
        QCOMPARE(w->Text2->text(), QStringLiteral("#7 / 10000"));
        QCOMPARE(w->MSChart1->RowCount(), RecordCapacity);
        QCOMPARE(w->MSChart1->Value(1, 1), static_cast<double>(second.Values[3]));
        QCOMPARE(w->MSChart1->Value(RecordCapacity, 1),
                 static_cast<double>(alone.Records[1].Values[3]));
        // The chart ends on record 1, which is now the second beacon.
        QCOMPARE(w->Text1(3)->text(), QString::number(second.Values[3]));
        QCOMPARE(w->Text4->text(), LogAddedText(static_cast<qint64>(read.size()),
                                                DailyLogPath(logDir.path(), SystemClock())));
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LiveWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_live_window.moc"
