// The window's live client: the check box, the one-second state display and
// arrivals from a KISS server on 127.0.0.1.

#include "kisslog.h"
#include "shellfixtures.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace orv;
using orv::test::TestWindow;

namespace {

QColor ShapeColour(MainWindow& w) {
    return w.connectionLamp->palette().color(QPalette::Window);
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
    static void Click(MainWindow& w) { QTest::mouseClick(w.liveClientBox, Qt::LeftButton); }

  private slots:
    void startsClosedAndGrey() {
        WriteConf(dir_, QStringLiteral("TCP_SERVER=127.0.0.1\r\nTCP_PORT=8001\r\n"));
        TestWindow w(dir_);
        QVERIFY(!w->liveClientBox->isChecked());
        QVERIFY(w->connectionTimer->isActive());
        QCOMPARE(w->connectionTimer->interval(), 1000);
        QCOMPARE(w->serverLabel->text(), QStringLiteral("[127.0.0.1:8001]"));
        QTRY_COMPARE_WITH_TIMEOUT(w->serverLabel->text(), QStringLiteral("Closed"), 5000);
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
        w->liveClient->Receiver().SetLogDir(logDir.path());

        Click(*w.window);
        QVERIFY(w->liveClientBox->isChecked());
        QVERIFY(w->connectionTimer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(w->serverLabel->text(), QStringLiteral("Connected"), 10000);
        QCOMPARE(ShapeColour(*w.window), Green);
        QVERIFY(peer);

        // All three frames in pieces that cut through them.
        peer->write(QByteArray::fromStdString(bytes.substr(0, 100)));
        peer->flush();
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount, 1, 10000);
        peer->write(QByteArray::fromStdString(bytes.substr(100)));
        peer->flush();
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount, 3, 10000);
        QCOMPARE(w->recordScroller->maximum(), 3);
        QCOMPARE(w->positionBox->text(), QStringLiteral("#1 / 3"));
        const QString log = DailyLogPath(logDir.path(), SystemClock());
        QVERIFY2(w->statusLine->text().startsWith(
                     QStringLiteral("%1 bytes has been added to ")
                         .arg(test::BeaconGenerator::DataFrame(beacons[2].Frame).size())),
                 qPrintable(w->statusLine->text()));
        QVERIFY(w->statusLine->text().endsWith(QDir::toNativeSeparators(log)));
        QCOMPARE(test::ReadBytes(log).size(), static_cast<qsizetype>(3 * 30 + bytes.size()));

        // The server goes away: the display says so until the box is cleared.
        peer->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(w->serverLabel->text(),
                                  QStringLiteral("Peer is closing the connection"), 10000);
        QCOMPARE(ShapeColour(*w.window), Yellow);

        Click(*w.window);
        QVERIFY(!w->liveClientBox->isChecked());
        QCOMPARE(w->serverLabel->text(), QStringLiteral("Closed"));
        QCOMPARE(ShapeColour(*w.window), Grey);
        QVERIFY(!w->connectionTimer->isActive());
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
            QTRY_COMPARE_WITH_TIMEOUT(w->serverLabel->text(), QStringLiteral("Error"), 30000);
            QCOMPARE(ShapeColour(*w.window), Red);
            QVERIFY(!w->statusLine->text().isEmpty());
            Click(*w.window);
            QCOMPARE(w->serverLabel->text(), QStringLiteral("Closed"));
        }
    }

    void logFailureShowsOneMessage() {
        QTcpServer server;
        QTcpSocket* peer = nullptr;
        QVERIFY(ServeOnLoopback(server, peer));
        TestWindow w(dir_);
        w->liveClient->Receiver().SetLogDir(dir_.filePath(QStringLiteral("no-such-dir")));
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
        QVERIFY(w->statusLine->text().startsWith(QStringLiteral("frame not logged")));
        Click(*w.window);
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LiveWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_live_window.moc"
