// Forwarding in orvanta-tlm: listen and forward against HTTP and KISS servers
// on 127.0.0.1, with the program copied beside a conf.ini of the test's own.

#include "beacon_generator.h"
#include "forwarder.h"
#include "httpfixture.h"
#include "sqlrows.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

using namespace orv;
using orv::test::BeaconGenerator;
using orv::test::HttpAnswer;
using orv::test::HttpFixture;
using orv::test::HttpRequest;
using orv::test::QueryOne;
using orv::test::WaitUntil;

namespace {

const QString Built = QStringLiteral(ORV_BUILD_DIR "/orvanta-tlm");

QString Hex(const std::string& frame) {
    return QString::fromStdString(BeaconGenerator::HexText(frame));
}

class ForwardCli : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!QFile::exists(Built)) GTEST_SKIP() << "orvanta-tlm is not built";
        // A portable copy: conf.ini beside the program is the one read.
        ASSERT_TRUE(QDir().mkpath(ProgramDir()));
        ASSERT_TRUE(QFile::copy(Built, Program()));
    }
    void TearDown() override {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    QString ProgramDir() const { return dir.filePath(QStringLiteral("prog")); }
    QString Program() const { return QDir(ProgramDir()).filePath(QStringLiteral("orvanta-tlm")); }
    QString Archive() const { return dir.filePath(QStringLiteral("a.sqlite")); }
    QString File(const char* name) const { return dir.filePath(QLatin1String(name)); }

    void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void Conf(const QString& urls, const char* extra = "") {
        WriteFile(QDir(ProgramDir()).filePath(QStringLiteral("conf.ini")),
                  QStringLiteral("FORWARD = YES\nCALLSIGN = OH2ABC\nLATITUDE = -33.8688\n"
                                 "LONGITUDE = 151.2093\nNORAD_ID = 99999\nFORWARD_URL = %1\n%2")
                      .arg(urls, QLatin1String(extra))
                      .toUtf8());
    }

    // Runs the program to its end while this loop serves the test's servers.
    int Run(const QStringList& args, int timeoutMs = 60000) {
        out.clear();
        err.clear();
        proc.setProgram(Program());
        proc.setArguments(args);
        proc.start();
        EXPECT_TRUE(proc.waitForStarted(10000));
        EXPECT_TRUE(WaitUntil([&] { return proc.state() == QProcess::NotRunning; }, timeoutMs))
            << args.join(' ').toStdString();
        out = proc.readAllStandardOutput().toStdString();
        err = proc.readAllStandardError().toStdString();
        return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    }
    int Forward(QStringList args, int timeoutMs = 60000) {
        return Run(QStringList{QStringLiteral("forward"), QStringLiteral("--archive"), Archive()} +
                       args,
                   timeoutMs);
    }
    void StartListen(quint16 kissPort) {
        proc.setProgram(Program());
        proc.setArguments({QStringLiteral("listen"), QStringLiteral("--server"),
                           QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                           QString::number(kissPort), QStringLiteral("--log-dir"), dir.path(),
                           QStringLiteral("--archive"), Archive()});
        proc.start();
        ASSERT_TRUE(proc.waitForStarted(10000));
    }

    int argc = 1;
    char name[24] = "test_forward_cli";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    QProcess proc;
    std::string out;
    std::string err;
    BeaconGenerator gen{2404};
};

TEST_F(ForwardCli, MissingOrMalformedSettingsGiveTheirMessagesAndNoRequest) {
    HttpFixture server;
    ASSERT_TRUE(server.Listen());
    const QString url = server.Url();
    const auto beacons = gen.Beacons(2);
    WriteFile(File("a.kss"), QByteArray::fromStdString(BeaconGenerator::KissLog(beacons)));
    struct Case {
        QString conf;
        const char* message;
    };
    const Case cases[] = {
        {QStringLiteral("FORWARD = YES\nCALLSIGN = OH2ABC\nLONGITUDE = 1\nNORAD_ID = 1\n"
                        "FORWARD_URL = %1\n")
             .arg(url),
         "forwarding cannot start: conf.ini has no LATITUDE (the station's latitude in decimal "
         "degrees, north positive, such as 48.1375)"},
        {QStringLiteral("FORWARD = YES\nCALLSIGN = OH2ABC\nLATITUDE = 1\nLONGITUDE = 1\n"
                        "NORAD_ID = ISS\nFORWARD_URL = %1\n")
             .arg(url),
         "forwarding cannot start: conf.ini: NORAD_ID \"ISS\" is not a NORAD catalogue number (a "
         "whole number such as 25544)"},
        {QStringLiteral("FORWARD = YES\nCALLSIGN = OH2ABC\nLATITUDE = 1\nLONGITUDE = 1\n"
                        "NORAD_ID = 1\nFORWARD_URL = %1 127.0.0.1/telemetry\n")
             .arg(url),
         "forwarding cannot start: conf.ini: FORWARD_URL \"127.0.0.1/telemetry\" is not an "
         "http:// or https:// address of a server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        WriteFile(QDir(ProgramDir()).filePath(QStringLiteral("conf.ini")), c.conf.toUtf8());
        EXPECT_EQ(
            Run({QStringLiteral("listen"), QStringLiteral("--server"), QStringLiteral("127.0.0.1"),
                 QStringLiteral("--port"), QStringLiteral("9"), QStringLiteral("--log-dir"),
                 dir.path(), QStringLiteral("--archive"), Archive()}),
            2);
        EXPECT_NE(err.find(std::string("orvanta-tlm listen: ") + c.message), std::string::npos)
            << err;
        EXPECT_EQ(Forward({File("a.kss")}), 2);
        EXPECT_NE(err.find(std::string("orvanta-tlm forward: ") + c.message), std::string::npos)
            << err;
    }
    // Without the archive there is no queue.
    Conf(url, "ARCHIVE = NO\n");
    EXPECT_EQ(Run({QStringLiteral("listen"), QStringLiteral("--server"),
                   QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("9"),
                   QStringLiteral("--log-dir"), dir.path()}),
              2);
    EXPECT_NE(err.find("forwarding cannot start without the archive"), std::string::npos) << err;
    EXPECT_EQ(server.RequestCount(), 0);
    EXPECT_FALSE(QFile::exists(Archive()));
}

TEST_F(ForwardCli, OldFilesAreSentWithTheirOwnTimesOnce) {
    HttpFixture server;
    ASSERT_TRUE(server.Listen());
    const QString url = server.Url();
    Conf(url);
    const auto beacons = gen.Beacons(7);
    // A beacon before any timestamp frame: no known time, never sent.
    const std::vector<test::GeneratedBeacon> kiss(beacons.begin() + 1, beacons.begin() + 5);
    WriteFile(File("a.kss"),
              QByteArray::fromStdString(BeaconGenerator::DataFrame(beacons[0].Frame) +
                                        BeaconGenerator::KissLog(kiss)));
    const std::vector<test::GeneratedBeacon> satnogs(beacons.begin() + 5, beacons.end());
    WriteFile(File("b.csv"), QByteArray::fromStdString(BeaconGenerator::SatnogsCsv(satnogs)));

    ASSERT_EQ(
        Forward({QStringLiteral("--wait"), QStringLiteral("30"), File("b.csv"), File("a.kss")}), 0)
        << err;
    EXPECT_NE(out.find("a.kss: 5 beacons, 4 queued for forwarding, 5 new in the archive, 1 "
                       "without a known time (never sent)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(url.toStdString() + ": 6 sent now (6 in all), 0 waiting, 0 refused"),
              std::string::npos)
        << out;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 6u);
    // Name order: a.kss before b.csv; each with the time of its file.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(requests[i].Field("frame"), Hex(kiss[i].Frame));
        EXPECT_EQ(requests[i].Field("timestamp"), SidsTimestamp(kiss[i].RxMs));
    }
    for (const auto& b : satnogs) {
        const auto r = std::find_if(requests.begin() + 4, requests.end(), [&](const auto& q) {
            return q.Field("frame") == Hex(b.Frame);
        });
        ASSERT_NE(r, requests.end());
        // SatNOGS times have whole seconds.
        EXPECT_EQ(r->Field("timestamp"), SidsTimestamp(b.RxMs / 1000 * 1000));
        EXPECT_EQ(r->Field("latitude"), QStringLiteral("33.8688S"));
        EXPECT_EQ(r->Field("longitude"), QStringLiteral("151.2093E"));
    }

    // Again: nothing new is sent; the status says what was.
    ASSERT_EQ(Forward({File("a.kss")}), 0) << err;
    EXPECT_NE(out.find("a.kss: 5 beacons, 0 queued for forwarding, 0 new in the archive"),
              std::string::npos)
        << out;
    EXPECT_EQ(server.RequestCount(), 6);
    ASSERT_EQ(Forward({QStringLiteral("--status")}), 0) << err;
    EXPECT_NE(out.find(url.toStdString() + "\n  sent 6, waiting 0, refused 0\n"), std::string::npos)
        << out;
}

TEST_F(ForwardCli, WaitEndsTheRunAndLeavesTheRestQueued) {
    HttpFixture server;
    ASSERT_TRUE(server.Listen());
    const quint16 port = server.Port();
    const QString url = server.Url();
    server.Close(); // down
    Conf(url);
    const auto beacons = gen.Beacons(5);
    WriteFile(File("a.kss"), QByteArray::fromStdString(BeaconGenerator::KissLog(beacons)));
    EXPECT_EQ(Forward({QStringLiteral("--wait"), QStringLiteral("1"), File("a.kss")}), 1);
    EXPECT_NE(err.find("orvanta-tlm forward: forwarding to " + url.toStdString() + " fails: "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("gave up waiting after 1 s"), std::string::npos) << err;
    ASSERT_EQ(Forward({QStringLiteral("--status")}), 0) << err;
    EXPECT_NE(out.find("sent 0, waiting 5, refused 0\n  last error  "), std::string::npos) << out;
    EXPECT_NE(out.find("\n  next try    "), std::string::npos) << out;

    // Only queued: --wait 0 sends nothing.
    ASSERT_TRUE(server.Listen(port));
    EXPECT_EQ(Forward({QStringLiteral("--wait"), QStringLiteral("0")}), 0);
    EXPECT_EQ(server.RequestCount(), 0);
    // The next run sends what waits, in order.
    ASSERT_EQ(Forward({}), 0) << err;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(requests[i].Field("frame"), Hex(beacons[i].Frame));
}

TEST_F(ForwardCli, RefusedReceptionsComeBackWithRetryRefused) {
    HttpFixture server;
    ASSERT_TRUE(server.Listen());
    server.SetResponder([](const HttpRequest&, int) {
        HttpAnswer a;
        a.Status = 403;
        a.Reason = "Forbidden";
        a.Body = "station not registered\nsee the docs";
        return a;
    });
    const QString url = server.Url();
    Conf(url);
    WriteFile(File("a.kss"), QByteArray::fromStdString(BeaconGenerator::KissLog(gen.Beacons(3))));
    EXPECT_EQ(Forward({File("a.kss")}), 1);
    EXPECT_NE(out.find("0 waiting, 3 refused (3 now: refused: HTTP 403: station not registered)"),
              std::string::npos)
        << out;
    EXPECT_EQ(server.RequestCount(), 3);
    EXPECT_EQ(Forward({}), 0); // nothing waits: nothing is tried
    EXPECT_EQ(server.RequestCount(), 3);

    server.SetResponder({});
    ASSERT_EQ(Forward({QStringLiteral("--retry-refused")}), 0) << err;
    EXPECT_NE(out.find("3 refused reception(s) back in the queue"), std::string::npos) << out;
    EXPECT_EQ(server.RequestCount(), 6);
    EXPECT_EQ(QueryOne(Archive(), "SELECT count(*) FROM forwards WHERE state = 'sent'"), "3");
}

TEST_F(ForwardCli, WhileAnotherProgramForwardsForwardOnlyQueues) {
    HttpFixture server;
    ASSERT_TRUE(server.Listen());
    const QString url = server.Url();
    Conf(url);
    const auto beacons = gen.Beacons(5);
    WriteFile(File("a.kss"),
              QByteArray::fromStdString(BeaconGenerator::KissLog({beacons[0], beacons[1]})));
    WriteFile(File("b.kss"), QByteArray::fromStdString(
                                 BeaconGenerator::KissLog({beacons[2], beacons[3], beacons[4]})));
    ASSERT_EQ(Forward({QStringLiteral("--wait"), QStringLiteral("0"), File("a.kss")}), 0) << err;
    EXPECT_EQ(server.RequestCount(), 0);

    // This test's own forwarder holds the archive, as the window would.
    ForwarderOptions o;
    o.ArchivePath = Archive();
    o.Settings.Callsign = QStringLiteral("OH2ABC");
    o.Settings.NoradId = QStringLiteral("99999");
    o.Settings.Latitude = QStringLiteral("33.8688S");
    o.Settings.Longitude = QStringLiteral("151.2093E");
    o.Settings.Urls = {url};
    o.PollIntervalMs = 100;
    Forwarder holder(o);
    ASSERT_TRUE(WaitUntil([&] { return holder.Forwarding(); }));
    ASSERT_EQ(Forward({File("b.kss")}), 0) << err;
    EXPECT_NE(out.find("another program forwards from this archive"), std::string::npos) << out;
    EXPECT_NE(err.find("another program (test_forward_cli, process "), std::string::npos) << err;
    // The holder sends all five, each once.
    ASSERT_TRUE(WaitUntil([&] { return holder.Status()[0].Sent == 5; }, 20000));
    EXPECT_EQ(server.RequestCount(), 5);
}

TEST_F(ForwardCli, AKillDuringListenLosesNoWaitingReception) {
    const auto beacons = gen.Beacons(50);
    std::string stream;
    for (const auto& b : beacons) stream += BeaconGenerator::DataFrame(b.Frame);
    QTcpServer kiss;
    ASSERT_TRUE(kiss.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&kiss, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = kiss.nextPendingConnection();
        if (connections++ == 0) s->write(QByteArray::fromStdString(stream));
    });
    HttpFixture server;
    ASSERT_TRUE(server.Listen());
    const quint16 port = server.Port();
    server.Close(); // down while the beacons come
    Conf(server.Url());

    StartListen(kiss.serverPort());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return QueryOne(Archive(), "SELECT count(*) FROM forwards WHERE state = 'waiting' "
                                       "AND attempts > 0") == "1" &&
                   QueryOne(Archive(), "SELECT count(*) FROM forwards WHERE state = "
                                       "'waiting'") == "50";
        },
        30000))
        << proc.readAllStandardError().toStdString();
    proc.kill(); // SIGKILL
    ASSERT_TRUE(proc.waitForFinished(10000));

    ASSERT_TRUE(server.Listen(port));
    StartListen(kiss.serverPort());
    ASSERT_TRUE(WaitUntil([&] { return server.RequestCount() >= 50; }, 60000))
        << proc.readAllStandardError().toStdString();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return QueryOne(Archive(), "SELECT count(*) FROM forwards WHERE state = 'sent'") ==
                   "50";
        },
        10000));
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitCode(), 0);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 50u);
    const auto times =
        test::QueryRows(Archive(), "SELECT received_utc FROM receptions ORDER BY id");
    ASSERT_EQ(times.size(), 50u);
    for (std::size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(requests[i].Field("frame"), Hex(beacons[i].Frame)) << i;
        EXPECT_EQ(requests[i].Field("timestamp"), SidsTimestamp(std::stoll(times[i][0]))) << i;
    }
}

} // namespace
