// A long run of the window's live path, offscreen: a KISS server on 127.0.0.1
// that goes away and comes back on the same port every few thousand beacons,
// the window with RECONNECT = YES, and more beacons than the store holds.
// Checks that every beacon is logged exactly once and in order, that the store
// holds the newest RecordCapacity records in order, that the chart ends on the
// newest one, and that the resident memory does not grow once the store is
// full; the figures are printed.
//
// ORV_WINDOW_SOAK_BEACONS sets the number of beacons (default 20000, which
// CI runs); 200000 is the long run:
//   QT_QPA_PLATFORM=offscreen ORV_WINDOW_SOAK_BEACONS=200000 build/test_window_soak
//
// The memory is compared between the later of 10 % of the run and the point
// where the store and the frame log are full (before that they are still
// growing) and the end. Under AddressSanitizer, whose quarantine holds freed memory back, it is
// only printed.
//
// The frame log on "debug" is part of what is measured: it keeps the newest
// lines of live frames, so it too must stay bounded.
//
// The station archive is off here: its SQLite connection keeps a page cache
// that grows with the archive up to its fixed size (and maps the file), which
// would hide the window's own memory; the archive's tests and benchmarks
// cover it.

#include "beacondecoder.h"
#include "confini.h"
#include "kisslog.h"
#include "longrun.h"
#include "procstatus.h"
#include "reconnectbackoff.h"
#include "shellfixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ORV_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_SOAK_ASAN 1
#endif
#endif

using namespace orv;
using orv::test::BeaconGenerator;
using orv::test::StatusKb;
using orv::test::ValuesOf;

namespace {

constexpr int DefaultBeacons = 20000;
// The server goes away after every this many beacons sent...
constexpr std::size_t RestartEvery = 4000;
// ... and comes back after this long.
constexpr int DownMs = 150;

// A KISS server that sends the frames in order to the client connected now,
// as fast as the client takes them; while none is connected they wait.
class SoakServer : public QObject {
  public:
    explicit SoakServer(const std::vector<std::string>& frames) : frames_(frames) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections_;
                if (peer_) peer_->abort(); // one client at a time
                peer_ = s;
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    bool Start(quint16 port) { return server_.listen(QHostAddress::LocalHost, port); }
    bool Up() const { return server_.isListening(); }
    quint16 Port() const { return server_.serverPort(); }
    // Stops listening and closes the connection once what was written has
    // gone out.
    void GoAway() {
        server_.close();
        if (peer_) peer_->disconnectFromHost();
        peer_ = nullptr;
    }
    // Writes frames up to the stop mark while the client keeps up.
    void Pump(std::size_t stopAt) {
        if (!peer_ || peer_->state() != QAbstractSocket::ConnectedState) return;
        while (sent_ < stopAt && sent_ < frames_.size() && peer_->bytesToWrite() < (64 << 10)) {
            const std::string& f = frames_[sent_++];
            peer_->write(f.data(), static_cast<qint64>(f.size()));
        }
        peer_->flush();
    }
    std::size_t Sent() const { return sent_; }
    int Connections() const { return connections_; }

  private:
    const std::vector<std::string>& frames_;
    QTcpServer server_;
    QPointer<QTcpSocket> peer_;
    std::size_t sent_ = 0;
    int connections_ = 0;
};

// The daily logs in the folder, oldest first (a run may cross midnight UTC).
QStringList DailyLogs(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("*_tessik.kss")}, QDir::Files, QDir::Name);
}

qint64 LoggedBytes(const QString& dir) {
    qint64 bytes = 0;
    for (const QString& name : DailyLogs(dir)) bytes += QFileInfo(QDir(dir), name).size();
    return bytes;
}

// A timestamp frame of the live log between its FENDs: command 9 and
// "yyyy-MM-dd HH:mm:ss.fff UTC".
constexpr qint64 TimestampFrameBytes = 2 + 28;

} // namespace

class WindowSoakTest : public QObject {
    Q_OBJECT
  private slots:
    void liveWindowLosesNothingAcrossRestarts() {
        const int count = qEnvironmentVariableIsSet("ORV_WINDOW_SOAK_BEACONS")
                              ? qEnvironmentVariableIntValue("ORV_WINDOW_SOAK_BEACONS")
                              : DefaultBeacons;
        QVERIFY(count > RecordCapacity);
        BeaconGenerator gen(77);
        const auto beacons = gen.Beacons(count);
        std::vector<std::string> frames;
        frames.reserve(beacons.size());
        // How many log bytes the first i beacons make.
        std::vector<qint64> loggedAfter{0};
        loggedAfter.reserve(beacons.size() + 1);
        for (const auto& b : beacons) {
            frames.push_back(BeaconGenerator::DataFrame(b.Frame));
            loggedAfter.push_back(loggedAfter.back() + TimestampFrameBytes +
                                  static_cast<qint64>(frames.back().size()));
        }

        SoakServer server(frames);
        QVERIFY(server.Start(0));
        const quint16 port = server.Port();
        QTemporaryDir dir;
        QTemporaryDir logDir;
        test::WriteBytes(dir.filePath(QStringLiteral("conf.ini")),
                         QStringLiteral("TCP_SERVER = 127.0.0.1\r\nTCP_PORT = %1\r\n"
                                        "RECONNECT = YES\r\nARCHIVE = NO\r\n")
                             .arg(port)
                             .toStdString());
        test::TestWindow w(dir);
        w->SetLogDir(logDir.path());
        w->LiveConnection().Client().SetBackoff(ReconnectBackoff(20, 200));
        QTest::mouseClick(w.ui.liveClientBox, Qt::LeftButton);

        const std::size_t total = beacons.size();
        const std::size_t referenceAt = std::max<std::size_t>(
            total / 10, static_cast<std::size_t>(MainWindow::FrameLogKeptLines +
                                                 MainWindow::FrameLogTrimLines + 1));
        long rssReference = -1;
        std::size_t logged = 0;
        std::size_t stopAt = RestartEvery;
        int restarts = 0;
        QElapsedTimer downFor;
        QElapsedTimer t;
        t.start();
        const qint64 deadline = 60000 + static_cast<qint64>(total) * 4;
        while (logged < total && t.elapsed() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (server.Up()) {
                if (server.Sent() == stopAt && stopAt < total) {
                    server.GoAway();
                    downFor.start();
                    ++restarts;
                    stopAt += RestartEvery;
                } else {
                    server.Pump(stopAt);
                }
            } else if (downFor.elapsed() >= DownMs) {
                QVERIFY2(server.Start(port), "the port was taken while the server was away");
            }
            const qint64 bytes = LoggedBytes(logDir.path());
            logged = static_cast<std::size_t>(
                std::upper_bound(loggedAfter.begin(), loggedAfter.end(), bytes) -
                loggedAfter.begin() - 1);
            if (rssReference < 0 && logged >= referenceAt) rssReference = StatusKb("VmRSS");
        }
        const qint64 elapsed = t.elapsed();
        const long rssEnd = StatusKb("VmRSS");
        std::printf("window soak: %zu beacons in %lld ms, %d server restarts, %d connections; "
                    "RSS at beacon %zu: %ld kB, at the end: %ld kB, peak %ld kB\n",
                    total, static_cast<long long>(elapsed), restarts, server.Connections(),
                    referenceAt, rssReference, rssEnd, StatusKb("VmHWM"));
        std::fflush(stdout);
        QTest::mouseClick(w.ui.liveClientBox, Qt::LeftButton);
        QVERIFY2(logged == total, qPrintable(QStringLiteral("%1 of %2 beacons logged in %3 ms")
                                                 .arg(logged)
                                                 .arg(total)
                                                 .arg(elapsed)));
        QCOMPARE(server.Connections(), restarts + 1);

        // The logs: a timestamp frame, then the frame as sent, for every
        // beacon once, in order.
        std::size_t next = 0;
        for (const QString& name : DailyLogs(logDir.path())) {
            const QByteArray bytes = test::ReadBytes(QDir(logDir.path()).filePath(name));
            const QByteArrayView all(bytes);
            bool stamp = true;
            qsizetype at = 0;
            while (at < all.size()) {
                qsizetype end = all.indexOf('\xC0', at);
                if (end < 0) end = all.size();
                const QByteArrayView piece = all.sliced(at, end - at);
                at = end + 1;
                if (piece.isEmpty()) continue; // between two FENDs
                if (stamp) {
                    QVERIFY2(piece.size() == TimestampFrameBytes - 2 && piece[0] == '\x09',
                             qPrintable(QStringLiteral("no timestamp before beacon %1").arg(next)));
                } else {
                    QVERIFY2(next < total, "more frames logged than sent");
                    const std::string& f = frames[next];
                    QVERIFY2(piece == QByteArrayView(f).sliced(1, f.size() - 2),
                             qPrintable(QStringLiteral("beacon %1 logged wrong").arg(next)));
                    ++next;
                }
                stamp = !stamp;
            }
            QVERIFY2(stamp, "a timestamp frame without its beacon");
        }
        QCOMPARE(next, total);

        // The store: the newest RecordCapacity beacons, oldest first; the
        // chart of the selected channel ends on the newest.
        const ProgramState& state = w->State();
        QCOMPARE(state.RecordCount(), RecordCapacity);
        const std::size_t first = total - static_cast<std::size_t>(RecordCapacity);
        int wrongSlot = 0;
        for (int slot = 1; slot <= RecordCapacity && wrongSlot == 0; ++slot)
            if (state.Records[static_cast<std::size_t>(slot)].Values !=
                ValuesOf(beacons[first + static_cast<std::size_t>(slot) - 1].Frame))
                wrongSlot = slot;
        QCOMPARE(wrongSlot, 0);

        const ChartWidget& chart = w->ChartControl();
        QCOMPARE(chart.RowCount(), RecordCapacity);
        const auto newest = ValuesOf(beacons.back().Frame);
        QCOMPARE(chart.Value(RecordCapacity, 1),
                 static_cast<double>(newest[static_cast<std::size_t>(state.SelectedChannel)]));

        // The frame log keeps the newest lines, the newest frame's last.
        const QStringList log = w->FrameLogText().split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(log.size() >= MainWindow::FrameLogKeptLines);
        QVERIFY(log.size() <= MainWindow::FrameLogKeptLines + MainWindow::FrameLogTrimLines);
        QVERIFY(log.back().endsWith(QString::fromLatin1(
            QByteArray::fromStdString(beacons.back().Frame).toHex().toUpper())));

#ifndef ORV_SOAK_ASAN
        QVERIFY2(rssEnd <= rssReference + rssReference / 20,
                 qPrintable(QStringLiteral("RSS %1 kB at the end, %2 kB at beacon %3")
                                .arg(rssEnd)
                                .arg(rssReference)
                                .arg(referenceAt)));
#endif
    }
};

int main(int argc, char** argv) {
    // As the program does at start.
    ReturnLargeBlocksWhenFreed();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WindowSoakTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_soak.moc"
