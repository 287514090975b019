// The window's live client: the check box, the one-second state display and
// arrivals from a KISS server on 127.0.0.1.

#include "confini.h"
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

QColor LampColour(const TestWindow& w) {
    return w.ui.connectionLamp->palette().color(QPalette::Window);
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
        w->LiveConnection().Client().Receiver().SetLogDir(logDir.path());

        Click(w);
        QVERIFY(w.ui.liveClientBox->isChecked());
        QVERIFY(w.ui.connectionTimer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(w.ui.serverLabel->text(), QStringLiteral("Connected"), 10000);
        QCOMPARE(LampColour(w), Green);
        QVERIFY(peer);

        // All three frames in pieces that cut through them.
        peer->write(QByteArray::fromStdString(bytes.substr(0, 100)));
        peer->flush();
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount, 1, 10000);
        peer->write(QByteArray::fromStdString(bytes.substr(100)));
        peer->flush();
        QTRY_COMPARE_WITH_TIMEOUT(w->State().RecordCount, 3, 10000);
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
        w->LiveConnection().Client().Receiver().SetLogDir(
            dir_.filePath(QStringLiteral("no-such-dir")));
        Click(w);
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
        QVERIFY(w.ui.statusLine->text().startsWith(QStringLiteral("frame not logged")));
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
        w->LiveConnection().Client().Receiver().SetLogDir(logDir.path());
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
        QCOMPARE(state.RecordCount, RecordCapacity);
        QVERIFY(state.Records[RecordCapacity].Values == alone.Records[1].Values);
        QCOMPARE(w.ui.recordScroller->maximum(), RecordCapacity);
        QCOMPARE(w.ui.recordScroller->value(), 7);
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#7 / 10000"));
        QCOMPARE(w->chart().RowCount(), RecordCapacity);
        QCOMPARE(w->chart().Value(1, 1), static_cast<double>(second.Values[k]));
        QCOMPARE(w->chart().Value(RecordCapacity, 1),
                 static_cast<double>(alone.Records[1].Values[k]));
        // The chart ends on record 1, which is now the second beacon.
        QCOMPARE(w.ui.channelValue(channel)->text(), QString::number(second.Values[k]));
        QCOMPARE(w.ui.statusLine->text(), LogAddedText(static_cast<qint64>(read.size()),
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
