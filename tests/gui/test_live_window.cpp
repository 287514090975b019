// The window's live client: the check box, the one-second state display,
// arrivals from a KISS server on 127.0.0.1, and reconnecting (RECONNECT = YES)
// with delays shortened to tens of milliseconds.

#include "beacondecoder.h"
#include "confini.h"
#include "kisslog.h"
#include "reconnectbackoff.h"
#include "shellfixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace orv;
using orv::test::TestWindow;
using orv::test::ValuesOf;

namespace {

QColor LampColour(const TestWindow& w) {
    return w.ui.connectionLamp->palette().color(QPalette::Window);
}

void WriteConf(const QTemporaryDir& dir, const QString& text) {
    orv::test::WriteBytes(dir.filePath(QStringLiteral("conf.ini")), text.toStdString());
}

// The status line while a try is pending.
const QRegularExpression
    RetryStatus(QStringLiteral(R"(^TCP client: (.+); next try in \d+ s \(at \d\d:\d\d:\d\d\)$)"));

void Send(QTcpSocket* peer, const test::GeneratedBeacon& beacon) {
    peer->write(QByteArray::fromStdString(test::BeaconGenerator::DataFrame(beacon.Frame)));
    peer->flush();
}

// The tries the window's client schedules, and short delays for them.
ReconnectBackoff ShortDelays(int firstMs = 50, int lastMs = 400) {
    return ReconnectBackoff(firstMs, lastMs);
}

const QColor Grey(192, 192, 192);
const QColor Yellow(255, 255, 0);
const QColor Green(0, 255, 0);
const QColor Red(255, 0, 0);

} // namespace

class LiveWindowTest : public QObject {
    Q_OBJECT
  private:
    // A KISS server on 127.0.0.1 named in conf.ini, with more lines after;
    // peer is its connection.
    bool ServeOnLoopback(QTcpServer& server, QTcpSocket*& peer, const QString& more = {}) {
        if (!server.listen(QHostAddress::LocalHost, 0)) return false;
        connect(&server, &QTcpServer::newConnection, this,
                [&] { peer = server.nextPendingConnection(); });
        WriteConf(
            dir_,
            QStringLiteral("TCP_SERVER=127.0.0.1\r\nTCP_PORT=%1\r\n").arg(server.serverPort()) +
                more);
        return true;
    }

    // Every text the state label takes as the connection changes.
    static void RecordStates(TestWindow& w, QStringList& shown) {
        const auto note = [&w, &shown] {
            const QString text = w.ui.serverLabel->text();
            if (shown.isEmpty() || shown.back() != text) shown << text;
        };
        // Made after the window's own receivers, so the label is up to date.
        LiveClient& client = w->LiveConnection().Client();
        connect(&client, &LiveClient::ConnectionChanged, &client, note);
        connect(&client.Socket(), &QTcpSocket::stateChanged, &client, note);
    }

    QTemporaryDir dir_;

    // Clicks the box as the user does and waits for the timer's display.
    static void Click(TestWindow& w) { QTest::mouseClick(w.ui.liveClientBox, Qt::LeftButton); }

  private slots:
    // The lamp's colour of every state number the client reports.
    void lampColours() {
        const std::pair<int, std::optional<QColor>> cases[] = {
            {0, Grey},   {1, Yellow}, {2, Yellow}, {3, Yellow}, {4, Yellow}, {5, Yellow},
            {6, Yellow}, {7, Green},  {8, Yellow}, {9, Red},    {10, {}},    {-1, {}},
        };
        for (const auto& [state, colour] : cases)
            QVERIFY2(ConnectionLampColour(state) == colour, qPrintable(QString::number(state)));
    }

    // The label's caption after start-up, from the latest TCP_SERVER and
    // TCP_PORT lines.
    void serverCaption_data() {
        QTest::addColumn<QString>("conf");
        QTest::addColumn<QString>("caption");
        QTest::newRow("neither key") << "IMAGE_PATH = /pics/\r\n"
                                     << "";
        QTest::newRow("both") << "TCP_SERVER = 127.0.0.1\r\nTCP_PORT = 8001\r\n"
                              << "[127.0.0.1:8001]";
        QTest::newRow("port before server") << "TCP_PORT=8001\r\nTCP_SERVER=h\r\n"
                                            << "[h:8001]";
        QTest::newRow("port only") << "TCP_PORT=8001\r\n"
                                   << "[:8001]";
        QTest::newRow("server only") << "TCP_SERVER=h\r\n"
                                     << "[h:]";
        QTest::newRow("empty server") << "TCP_SERVER =\r\n"
                                      << "[:]";
        QTest::newRow("tab in value stays") << "TCP_SERVER = host\t\r\n"
                                            << "[host\t:]";
        QTest::newRow("later line wins") << "TCP_SERVER=a\r\nTCP_SERVER=b\r\n"
                                         << "[b:]";
        QTest::newRow("port not a number") << "TCP_PORT = 80a\r\n"
                                           << "[:80a]";
        QTest::newRow("good port then bad") << "TCP_PORT = 8001\r\nTCP_PORT = x\r\n"
                                            << "[:x]";
    }
    void serverCaption() {
        QFETCH(QString, conf);
        QFETCH(QString, caption);
        QCOMPARE(ServerCaption(ParseConfIni(conf)), caption);
        WriteConf(dir_, conf);
        TestWindow w(dir_);
        QCOMPARE(w.ui.serverLabel->text(), caption);
    }

    void startsClosedAndGrey() {
        WriteConf(dir_, QStringLiteral("TCP_SERVER=127.0.0.1\r\nTCP_PORT=8001\r\n"));
        TestWindow w(dir_);
        QVERIFY(!w.ui.liveClientBox->isChecked());
        QVERIFY(w.ui.connectionTimer->isActive());
        QCOMPARE(w.ui.connectionTimer->interval(), 1000);
        QCOMPARE(w.ui.serverLabel->text(), QStringLiteral("[127.0.0.1:8001]"));
        QTRY_COMPARE_WITH_TIMEOUT(w.ui.serverLabel->text(), QStringLiteral("Closed"), 5000);
        QCOMPARE(LampColour(w), Grey);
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
        w->SetLogDir(logDir.path());

        Click(w);
        QVERIFY(w.ui.liveClientBox->isChecked());
        QVERIFY(w.ui.connectionTimer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(w.ui.serverLabel->text(), QStringLiteral("Connected"), 10000);
        QCOMPARE(LampColour(w), Green);
        QVERIFY(peer);

        // All three frames in pieces that cut through them.
        peer->write(QByteArray::fromStdString(bytes.substr(0, 100)));
        peer->flush();
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount(), 1, 10000);
        peer->write(QByteArray::fromStdString(bytes.substr(100)));
        peer->flush();
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount(), 3, 10000);
        QCOMPARE(w.ui.recordScroller->maximum(), 3);
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#1 / 3"));
        const QString log = DailyLogPath(logDir.path(), SystemClock());
        QVERIFY2(w.ui.statusLine->text().startsWith(
                     QStringLiteral("%1 bytes has been added to ")
                         .arg(test::BeaconGenerator::DataFrame(beacons[2].Frame).size())),
                 qPrintable(w.ui.statusLine->text()));
        QVERIFY(w.ui.statusLine->text().endsWith(QDir::toNativeSeparators(log)));
        QCOMPARE(test::ReadBytes(log).size(), static_cast<qsizetype>(3 * 30 + bytes.size()));

        // The server goes away: the display says so until the box is cleared.
        peer->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(w.ui.serverLabel->text(),
                                  QStringLiteral("Peer is closing the connection"), 10000);
        QCOMPARE(LampColour(w), Yellow);

        Click(w);
        QVERIFY(!w.ui.liveClientBox->isChecked());
        QCOMPARE(w.ui.serverLabel->text(), QStringLiteral("Closed"));
        QCOMPARE(LampColour(w), Grey);
        QVERIFY(!w.ui.connectionTimer->isActive());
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
            Click(w);
            QTRY_COMPARE_WITH_TIMEOUT(w.ui.serverLabel->text(), QStringLiteral("Error"), 30000);
            QCOMPARE(LampColour(w), Red);
            QVERIFY(!w.ui.statusLine->text().isEmpty());
            Click(w);
            QCOMPARE(w.ui.serverLabel->text(), QStringLiteral("Closed"));
        }
    }

    void logFailureShowsOneMessage() {
        QTcpServer server;
        QTcpSocket* peer = nullptr;
        QVERIFY(ServeOnLoopback(server, peer));
        TestWindow w(dir_);
        w->SetLogDir(dir_.filePath(QStringLiteral("no-such-dir")));
        Click(w);
        QTRY_VERIFY_WITH_TIMEOUT(peer != nullptr, 10000);
        test::BeaconGenerator gen(4);
        for (const auto& b : gen.Beacons(3)) {
            peer->write(QByteArray::fromStdString(test::BeaconGenerator::DataFrame(b.Frame)));
            peer->flush();
            QTest::qWait(20);
        }
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount(), 3, 10000);
        QCOMPARE(w.messages.size(), 1);
        QVERIFY(w.messages[0].endsWith(QStringLiteral("File Not Found")));
        QVERIFY(w.ui.statusLine->text().startsWith(QStringLiteral("frame not logged")));
        Click(w);
    }

    // The box of a failing log does not wait for OK: while it shows, the
    // beacons behind the one that failed are decoded as they come. Once the
    // folder is back, logging goes on.
    void logFailureBoxDoesNotWait() {
        QTcpServer server;
        QTcpSocket* peer = nullptr;
        QVERIFY(ServeOnLoopback(server, peer));
        TestWindow w(dir_);
        w->SetMessageHandler(nullptr); // the real box
        const QString folder = dir_.filePath(QStringLiteral("not-yet"));
        QDir(folder).removeRecursively();
        w->SetLogDir(folder);
        // A box that waited would hold the test up: it is closed after a
        // while, so that the test fails instead.
        QTimer closer;
        closer.setSingleShot(true);
        connect(&closer, &QTimer::timeout, this, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        closer.start(20000);

        Click(w);
        QTRY_VERIFY_WITH_TIMEOUT(peer != nullptr, 10000);
        test::BeaconGenerator gen(5);
        const auto beacons = gen.Beacons(301);
        for (int part = 0; part < 10; ++part) {
            QByteArray bytes;
            for (int i = part * 30; i < part * 30 + 30; ++i)
                bytes += QByteArray::fromStdString(
                    test::BeaconGenerator::DataFrame(beacons[static_cast<std::size_t>(i)].Frame));
            peer->write(bytes);
            peer->flush();
        }
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount(), 300, 30000);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        const QList<QMessageBox*> boxes = w->findChildren<QMessageBox*>();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0]->isVisible());
        QCOMPARE(boxes[0]->text(), QStringLiteral("File Not Found"));
        QVERIFY(w.ui.statusLine->text().startsWith(QStringLiteral("frame not logged")));

        QVERIFY(QDir().mkpath(folder));
        const std::string last = test::BeaconGenerator::DataFrame(beacons.back().Frame);
        peer->write(QByteArray::fromStdString(last));
        peer->flush();
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount(), 301, 10000);
        QVERIFY2(w.ui.statusLine->text().startsWith(
                     QStringLiteral("%1 bytes has been added to ").arg(last.size())),
                 qPrintable(w.ui.statusLine->text()));
        QCOMPARE(w->findChildren<QMessageBox*>().size(), 1);
        boxes[0]->close();
        Click(w);
    }

    // A flood of beacons is handled a slice at a time: a click made when the
    // first records show takes effect while the flood still runs, and every
    // beacon arrives.
    void floodLeavesRoomForClicks() {
        constexpr int Total = 3000;
        test::BeaconGenerator gen(6);
        QByteArray bytes;
        for (const auto& b : gen.Beacons(Total))
            bytes += QByteArray::fromStdString(test::BeaconGenerator::DataFrame(b.Frame));
        QTcpServer server;
        QTcpSocket* peer = nullptr;
        QVERIFY(ServeOnLoopback(server, peer));
        TestWindow w(dir_);
        QTemporaryDir logDir;
        w->SetLogDir(logDir.path());
        const int channel = 5;
        int countAtClick = -1;
        QTimer clicker;
        connect(&clicker, &QTimer::timeout, this, [&] {
            if (countAtClick >= 0 || w->State().RecordCount() == 0) return;
            countAtClick = w->State().RecordCount();
            QTest::mouseClick(w.ui.channelButton(channel), Qt::LeftButton);
        });
        clicker.start(0);
        Click(w);
        QTRY_VERIFY_WITH_TIMEOUT(peer != nullptr, 10000);
        peer->write(bytes);
        peer->flush();
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount(), Total, 60000);
        QVERIFY2(countAtClick > 0 && countAtClick < Total,
                 qPrintable(QString::number(countAtClick)));
        QCOMPARE(w->State().SelectedChannel, channel);
        QVERIFY(w.ui.channelButton(channel)->isChecked());
        Click(w);
    }

    // A beacon that finds the store full takes the last slot, the oldest
    // record leaves, and the window refreshes as after any arrival.
    void arrivalIntoAFullStoreRolls() {
        const int channel = test::ChannelIndex("Battery Curr");
        const auto k = static_cast<std::size_t>(channel);
        test::BeaconGenerator gen(8);
        const auto beacons = gen.Beacons(RecordCapacity + 1);
        TestWindow w(dir_);
        QTemporaryDir logDir;
        w->SetLogDir(logDir.path());
        ProgramState& state = w->State();
        NullDisplay quiet;
        for (int i = 0; i < RecordCapacity; ++i)
            DecodeBeacon(state, quiet,
                         {beacons[static_cast<std::size_t>(i)].Frame, "2021-04-21 10:00:00"});
        w->SetRecordCount(RecordCapacity);
        w.ui.recordScroller->setValue(7);
        w.ui.channelButton(channel)->click();
        const TelemetryRecord second = state.Records[2];
        ProgramState alone(QLocale::c());
        DecodeBeacon(alone, quiet, {beacons.back().Frame, "2021-04-21 11:00:00"});

        const std::string read = test::BeaconGenerator::DataFrame(beacons.back().Frame);
        w->LiveConnection().Client().Receiver().HandleRead(read);
        QCOMPARE(state.RecordCount(), RecordCapacity);
        QVERIFY(state.Records[RecordCapacity].Values == alone.Records[1].Values);
        QCOMPARE(w.ui.recordScroller->maximum(), RecordCapacity);
        QCOMPARE(w.ui.recordScroller->value(), 7);
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#7 / 10000"));
        QCOMPARE(w->ChartControl().RowCount(), RecordCapacity);
        QCOMPARE(w->ChartControl().Value(1, 1), static_cast<double>(second.Values[k]));
        QCOMPARE(w->ChartControl().Value(RecordCapacity, 1),
                 static_cast<double>(alone.Records[1].Values[k]));
        // The chart ends on record 1, which is now the second beacon.
        QCOMPARE(w.ui.channelValue(channel)->text(), QString::number(second.Values[k]));
        QCOMPARE(w.ui.statusLine->text(), LogAddedText(static_cast<qint64>(read.size()),
                                                       DailyLogPath(logDir.path(), SystemClock())));
    }

    // The status line while a try is pending: the reason, whole seconds
    // rounded up, the wall-clock time of the try.
    void retryText() {
        const auto at = [](int h, int m, int s, int ms) {
            return QDateTime(QDate(2021, 4, 21), QTime(h, m, s, ms), Qt::UTC).toMSecsSinceEpoch();
        };
        QCOMPARE(
            RetryText(QStringLiteral("the server closed the connection"), 1000, at(21, 14, 4, 0)),
            QStringLiteral(
                "TCP client: the server closed the connection; next try in 1 s (at 21:14:05)"));
        QCOMPARE(RetryText(QStringLiteral("Connection refused"), 50, at(21, 14, 4, 990)),
                 QStringLiteral("TCP client: Connection refused; next try in 1 s (at 21:14:05)"));
        QCOMPARE(RetryText(QStringLiteral("Host not found"), 30000, at(23, 59, 50, 0)),
                 QStringLiteral("TCP client: Host not found; next try in 30 s (at 00:00:20)"));
    }

    // The server goes away and comes back on the same port: the window
    // shows each state as it comes, connects again and decodes what follows.
    void reconnectsAcrossAServerRestart() {
        test::BeaconGenerator gen(31);
        const auto beacons = gen.Beacons(4); // the second holds FEND and FESC
        QTcpServer server;
        QTcpSocket* peer = nullptr;
        QVERIFY(ServeOnLoopback(server, peer, QStringLiteral("reconnect = Yes\r\n")));
        const quint16 port = server.serverPort();
        TestWindow w(dir_);
        QTemporaryDir logDir;
        w->SetLogDir(logDir.path());
        w->LiveConnection().Client().SetBackoff(ShortDelays());
        QStringList shown;
        RecordStates(w, shown);

        Click(w);
        QTRY_VERIFY_WITH_TIMEOUT(peer != nullptr, 10000);
        Send(peer, beacons[0]);
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount(), 1, 10000);

        server.close();
        peer->disconnectFromHost();
        peer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(w.ui.statusLine->text().startsWith(QStringLiteral(
                                     "TCP client: the server closed the connection; next try")),
                                 10000);
        // Nothing listens now: tries are refused until the server is back.
        QTRY_VERIFY_WITH_TIMEOUT(shown.contains(QStringLiteral("Error")), 10000);
        QVERIFY2(RetryStatus.match(w.ui.statusLine->text()).hasMatch(),
                 qPrintable(w.ui.statusLine->text()));
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        QTRY_VERIFY_WITH_TIMEOUT(peer != nullptr, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(w.ui.serverLabel->text(), QStringLiteral("Connected"), 10000);
        QCOMPARE(LampColour(w), Green);
        for (int i = 1; i < 4; ++i) Send(peer, beacons[static_cast<std::size_t>(i)]);
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount(), 4, 10000);
        for (std::size_t i = 0; i < 4; ++i)
            QVERIFY2(w->State().Records[i + 1].Values == ValuesOf(beacons[i].Frame),
                     qPrintable(QString::number(i)));

        // Each state in its turn: up, lost, refused, tried again, up again.
        const QStringList expected{
            QStringLiteral("Connected"),  QStringLiteral("Peer is closing the connection"),
            QStringLiteral("Connecting"), QStringLiteral("Error"),
            QStringLiteral("Connecting"), QStringLiteral("Connected")};
        qsizetype at = 0;
        for (const QString& state : expected) {
            at = shown.indexOf(state, at);
            QVERIFY2(at >= 0, qPrintable(state + QStringLiteral(" in ") + shown.join(u',')));
        }

        Click(w);
        QCOMPARE(w.ui.serverLabel->text(), QStringLiteral("Closed"));
        QVERIFY(!w->LiveConnection().Client().RetryPending());
    }

    // Each way a connection ends is tried again; without RECONNECT nothing
    // is. Failed tries double the delay; a connection that came up, however
    // briefly, starts it again.
    void endedConnectionIsTriedAgain_data() {
        QTest::addColumn<QString>("host"); // empty: a server here that closes at once
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("reconnect");
        QTest::addColumn<QString>("reason"); // a pattern; empty: no tries
        QTest::addColumn<int>("secondDelay");
        QTest::newRow("server closes") << "" << true << "YES"
                                       << "the server closed the connection" << 50;
        QTest::newRow("refused") << "" << false << "YES"
                                 << "Connection refused" << 100;
        QTest::newRow("host not found") << "no-such-host.invalid" << false << "yes"
                                        << ".+" << 100;
        QTest::newRow("server closes, RECONNECT = NO") << "" << true << "NO"
                                                       << "" << 0;
    }
    void endedConnectionIsTriedAgain() {
        QFETCH(QString, host);
        QFETCH(bool, listening);
        QFETCH(QString, reconnect);
        QFETCH(QString, reason);
        QFETCH(int, secondDelay);

        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        int connections = 0;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                s->disconnectFromHost();
            }
        });
        if (!listening) server.close();
        WriteConf(dir_, QStringLiteral("TCP_SERVER=%1\r\nTCP_PORT=%2\r\nRECONNECT=%3\r\n")
                            .arg(host.isEmpty() ? QStringLiteral("127.0.0.1") : host)
                            .arg(port)
                            .arg(reconnect));
        TestWindow w(dir_);
        LiveClient& client = w->LiveConnection().Client();
        client.SetBackoff(ShortDelays());
        QSignalSpy tries(&client, &LiveClient::RetryScheduled);

        Click(w);
        if (reason.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(w.ui.serverLabel->text(),
                                      QStringLiteral("Peer is closing the connection"), 10000);
            QTest::qWait(500); // ten times the first delay
            QCOMPARE(tries.count(), 0);
            QCOMPARE(connections, 1);
            QCOMPARE(w.ui.serverLabel->text(), QStringLiteral("Peer is closing the connection"));
        } else {
            // The second try is scheduled once the first has ended too.
            QTRY_VERIFY_WITH_TIMEOUT(tries.count() >= 2, 30000);
            QCOMPARE(tries[0][0].toInt(), 50);
            QCOMPARE(tries[1][0].toInt(), secondDelay);
            if (listening) QVERIFY(connections >= 2);
            const QRegularExpressionMatch m = RetryStatus.match(w.ui.statusLine->text());
            QVERIFY2(m.hasMatch(), qPrintable(w.ui.statusLine->text()));
            QVERIFY2(QRegularExpression(u'^' + reason + u'$').match(m.captured(1)).hasMatch(),
                     qPrintable(m.captured(1)));
        }
        Click(w);
        QVERIFY(!client.RetryPending());
    }

    // Clearing the box drops the pending try, even one already due when the
    // box is cleared: no try reaches the server after that.
    void clearingTheBoxStopsTheTries() {
        QTcpServer server;
        int connections = 0;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                s->disconnectFromHost();
            }
        });
        WriteConf(dir_, QStringLiteral("TCP_SERVER=127.0.0.1\r\nTCP_PORT=%1\r\nRECONNECT=YES\r\n")
                            .arg(server.serverPort()));
        TestWindow w(dir_);
        LiveClient& client = w->LiveConnection().Client();
        client.SetBackoff(ShortDelays(100, 100));

        Click(w);
        QTRY_VERIFY_WITH_TIMEOUT(connections >= 2 && client.RetryPending(), 10000);
        const int before = connections;
        QTest::qSleep(200); // the try is due, its timer not yet served
        w.ui.liveClientBox->click();
        QVERIFY(!w.ui.liveClientBox->isChecked());
        QVERIFY(!client.RetryPending());
        QCOMPARE(w.ui.serverLabel->text(), QStringLiteral("Closed"));
        QCOMPARE(LampColour(w), Grey);
        QTest::qWait(500);
        QCOMPARE(connections, before);
        QCOMPARE(client.State(), ConnectionState::Closed);
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LiveWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_live_window.moc"
