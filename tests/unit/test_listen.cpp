// orvanta-tlm listen as a program: against a KISS server on 127.0.0.1 that
// goes away and comes back, ended by SIGTERM or SIGINT.

#include "beacon_generator.h"
#include "beacondecoder.h"
#include "exports.h"
#include "kisslog.h"
#include "utcclock.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using namespace orv;
using orv::test::WaitUntil;

namespace {

// ORV_BUILD_DIR is a macro holding the build directory, so the test runs the freshly built binary.
const QString Program = QStringLiteral(ORV_BUILD_DIR "/orvanta-tlm");

// The fixture runs the program as a child process. Tests are skipped when the binary is absent,
// and a child still running at the end is killed and awaited for up to 5 s, so none outlives its
// test.
class Listen : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!QFile::exists(Program)) GTEST_SKIP() << "orvanta-tlm is not built";
    }
    void TearDown() override {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    void Start(const QStringList& args) {
        // Every run starts with "listen" and an --archive inside the temporary directory, followed
        // by the test's own arguments.
        proc.setProgram(Program);
        // Never the user's own archive.
        proc.setArguments(QStringList{QStringLiteral("listen"), QStringLiteral("--archive"),
                                      QDir(logDir.path()).filePath(QStringLiteral("a.sqlite"))} +
                          args);
        proc.start();
        ASSERT_TRUE(proc.waitForStarted(10000));
    }
    // Standard output builds up in out across calls, and only lines ended by '\n' are returned.
    // Each call therefore returns every complete line so far, while a partial last line waits for
    // the next call.
    std::vector<std::string> OutLines() {
        out += proc.readAllStandardOutput().toStdString();
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(out.substr(start, nl - start));
        return lines;
    }

    // argc and argv are declared before app, so they exist when QCoreApplication is constructed.
    // They must stay valid for as long as it does.
    int argc = 1;
    char name[16] = "test_listen";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir logDir;
    QProcess proc;
    std::string out;
};

// The CSV line the tool should print for a beacon received at time.
std::string ExpectedLine(const std::string& beacon, const std::string& time) {
    // The beacon is placed from index 1 of the FrameBuffer, leaving index 0 zero. It is decoded
    // with the system locale's date form.
    FrameBuffer fb{};
    std::copy(beacon.begin(), beacon.end(), fb.begin() + 1);
    TelemetryRecord record;
    DecodeValues(fb, DateTextFormat(QLocale::system()), record);
    record.RxTime = time;
    std::string line;
    // AppendCsvLine ends the line with a newline. The loop below strips trailing CR and LF, so the
    // result compares with a line that OutLines split at '\n'.
    AppendCsvLine(line, record);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

} // namespace

TEST_F(Listen, SurvivesAServerRestartAndEndsCleanly) {
    test::BeaconGenerator gen(11);
    // Beacons are generated with seed 11, so the same four beacons come back on every run.
    const auto beacons = gen.Beacons(4); // the second holds FEND and FESC
    std::vector<std::string> frames;
    for (const auto& b : beacons) frames.push_back(test::BeaconGenerator::DataFrame(b.Frame));

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    // The lambda runs once for each client and tells the two connections apart by the count.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        ++connections;
        if (connections == 1) {
            // Two beacons, the second in two pieces, then the server goes away
            // in the middle of a third.
            s->write(QByteArray::fromStdString(frames[0] + frames[1].substr(0, 30)));
            s->flush();
            s->write(QByteArray::fromStdString(frames[1].substr(30) + frames[2].substr(0, 20)));
            s->flush();
            // The first 20 bytes of frame 2 arrive before the disconnect. The program must drop
            // them rather than join them to the full copy of frame 2 that the second connection
            // sends.
            s->disconnectFromHost();
        } else {
            s->write(QByteArray::fromStdString(frames[2] + frames[3]));
            s->flush();
        }
    });

    Start({QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
           QString::number(server.serverPort()), QStringLiteral("--log-dir"), logDir.path()});
    // Output is polled until four complete lines appear. On a timeout, the child's stderr is
    // shown.
    ASSERT_TRUE(WaitUntil([&] { return OutLines().size() >= 4; }, 30000))
        << proc.readAllStandardError().toStdString();
    // Two connections mean the program reconnected after the server closed the first one.
    EXPECT_EQ(connections, 2);

    // Exit code 0 with a normal exit shows that SIGTERM is caught and ends the program in an
    // orderly way.
    proc.terminate(); // SIGTERM to this child only
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);

    const auto lines = OutLines();
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The time is the text before the first ';'. When a line has no ';', the expected line is
        // built with an empty time.
        const std::string time = lines[i].substr(0, lines[i].find(';'));
        EXPECT_EQ(lines[i],
                  ExpectedLine(beacons[i].Frame,
                               lines[i].find(';') == std::string::npos ? std::string() : time))
            << i;
    }

    // The daily log holds each frame after its timestamp frame, as sent.
    const QStringList logs = QDir(logDir.path()).entryList({QStringLiteral("*_tessik.kss")});
    ASSERT_EQ(logs.size(), 1);
    QFile log(logDir.filePath(logs[0]));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const std::string bytes = log.readAll().toStdString();
    std::string frameBytes;
    std::size_t at = 0;
    // Each entry starts with a 30-byte timestamp frame: FEND, 0x09, 27 characters and FEND. The
    // data frame follows exactly as sent. Adding both lengths for every frame must land exactly on
    // the file size, so the cut-off part of frame 2 was never written.
    for (int i = 0; i < 4 && at + 30 <= bytes.size(); ++i) {
        // Bytes 25 to 29 of a timestamp frame are the last four stamp characters " UTC" and the
        // closing FEND.
        EXPECT_EQ(bytes.substr(at, 2), "\xC0\x09");
        EXPECT_EQ(bytes.substr(at + 25, 5), " UTC\xC0");
        at += 30;
        at += frames[static_cast<std::size_t>(i)].size();
    }
    EXPECT_EQ(at, bytes.size());
    ProgramState state{QLocale::c()};
    NullDisplay display;
    // Loading the daily log back must yield the same four records.
    LoadKissBytes(state, display, bytes);
    EXPECT_EQ(state.RecordCount(), 4);
}

TEST_F(Listen, SigintWhileWaitingToReconnect) {
    // The probe listens on a free port and closes again, so the program finds nobody on that port
    // and keeps retrying.
    quint16 freePort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    Start({QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
           QString::number(freePort), QStringLiteral("--log-dir"), logDir.path()});
    std::string err;
    // SIGINT is sent only once stderr shows the reconnect wait, so the signal arrives while the
    // program is between tries.
    ASSERT_TRUE(WaitUntil(
        [&] {
            err += proc.readAllStandardError().toStdString();
            return err.find("reconnecting in 2 s") != std::string::npos;
        },
        20000))
        << err;
    ::kill(static_cast<pid_t>(proc.processId()), SIGINT);
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
    // No frame ever arrived, so standard output holds no complete line.
    EXPECT_TRUE(OutLines().empty());
}

// A server that never stops sending short frames: SIGTERM still ends the
// station, between two slices of the flood.
TEST_F(Listen, SigtermDuringAFlood) {
    // Each 12-byte frame is FEND, command 0 and ten digits. The explicit length 12 is needed
    // because the literal holds a zero byte.
    QByteArray chunk;
    for (int i = 0; i < 20000; ++i)
        chunk.append("\xC0\x00"
                     "0123456789",
                     12);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        // refill writes the chunk again whenever fewer than four chunks' worth of bytes are
        // waiting, and it runs after every write. The server therefore never runs dry.
        const auto refill = [s, &chunk] {
            while (s->bytesToWrite() < 4 * chunk.size()) s->write(chunk);
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, s, refill);
        refill();
    });
    const QString errors = logDir.filePath(QStringLiteral("stderr.txt"));
    // Standard error goes to a file and standard output to the null device, so a full pipe cannot
    // stall the child during the flood.
    proc.setStandardErrorFile(errors);
    proc.setStandardOutputFile(QProcess::nullDevice());
    Start({QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
           QString::number(server.serverPort()), QStringLiteral("--log-dir"), logDir.path()});
    // DailyLogPath with SystemClock gives the path of the file the child is writing today.
    const QString log = DailyLogPath(logDir.path(), SystemClock());
    // Well into the flood: more than the socket's buffer has been handled.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(log).size() > 4 * 1024 * 1024; }, 60000));
    proc.terminate();
    // The flood goes on while the station ends.
    EXPECT_TRUE(WaitUntil([&] { return proc.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(proc.state(), QProcess::NotRunning);
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
    QFile err(errors);
    ASSERT_TRUE(err.open(QIODevice::ReadOnly));
    // Only the last 4 KiB of stderr are read. Signal 15 is SIGTERM.
    err.seek(std::max<qint64>(0, err.size() - 4096));
    EXPECT_TRUE(err.readAll().contains("stopped by signal 15"));
}

TEST_F(Listen, BadArgumentsAreRefused) {
    // The cases are port 0, a port given as a name, a log folder that does not exist, an unknown
    // option, --server without a value, and a stray extra argument.
    const QStringList cases[] = {
        {QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
         QStringLiteral("0")},
        {QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
         QStringLiteral("http")},
        {QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
         QStringLiteral("8001"), QStringLiteral("--log-dir"),
         QDir(logDir.path()).filePath(QStringLiteral("missing"))},
        {QStringLiteral("--bogus")},
        {QStringLiteral("--server")},
        {QStringLiteral("--server=127.0.0.1"), QStringLiteral("--port=8001"),
         QStringLiteral("extra")},
    };
    // The same QProcess is started again for each case. A refusal must give exit code 2 and some
    // text on stderr.
    for (const QStringList& args : cases) {
        Start(args);
        ASSERT_TRUE(proc.waitForFinished(10000)) << args.join(' ').toStdString();
        EXPECT_EQ(proc.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_FALSE(proc.readAllStandardError().isEmpty());
    }
}
