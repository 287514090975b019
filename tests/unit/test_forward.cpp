// Forwarding: the queue in the archive, the requests a local HTTP server gets
// (fields, order, times), and what each answer does: sent once, refused and
// left alone, or waiting through failures, time-outs, redirects and a server
// that is down.

#include "archivewriter.h"
#include "beacon_generator.h"
#include "confini.h"
#include "fixedclock.h"
#include "forwarder.h"
#include "httpfixture.h"
#include "kisslog.h"
#include "liveclient.h"
#include "outbox.h"
#include "sqlrows.h"
#include "version.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orv;
using orv::test::BeaconGenerator;
using orv::test::HttpAnswer;
using orv::test::HttpFixture;
using orv::test::HttpRequest;
using orv::test::QueryOne;
using orv::test::QueryRows;
using orv::test::WaitUntil;

namespace {

// 2021-04-21 10:13:19.123 UTC
const std::int64_t KnownTime = *UtcMsOf(2021, 4, 21, 10, 13, 19, 123);

ForwardSettings StationSettings(const QStringList& urls) {
    ForwardSettings s;
    s.Callsign = QStringLiteral("OH2ABC");
    s.NoradId = QStringLiteral("99999");
    s.Latitude = QStringLiteral("60.1699N");
    s.Longitude = QStringLiteral("24.9384E");
    s.Urls = urls;
    return s;
}

HttpAnswer Status(int status, const QByteArray& reason, const QByteArray& body = "{}") {
    HttpAnswer a;
    a.Status = status;
    a.Reason = reason;
    a.Body = body;
    return a;
}

class ForwardTest : public ::testing::Test {
  protected:
    QString Path() const { return dir.filePath(QStringLiteral("archive.sqlite")); }

    std::unique_ptr<ArchiveWriter> Writer(const QStringList& urls, bool files = false) {
        ArchiveWriterOptions o;
        o.Path = Path();
        o.Station = QStringLiteral("OH2ABC");
        o.ForwardUrls = urls;
        o.ForwardFiles = files;
        o.CommitIntervalMs = 20;
        auto w = std::make_unique<ArchiveWriter>(o);
        EXPECT_FALSE(w->WaitUntilOpen());
        return w;
    }

    // Short times, no rate limit: the behaviour, not the pace.
    ForwarderOptions Options(const ForwardSettings& settings) {
        ForwarderOptions o;
        o.ArchivePath = Path();
        o.Settings = settings;
        o.TimeoutMs = 5000;
        o.BackoffFirstMs = 40;
        o.BackoffMaxMs = 300;
        o.MaxPerSecond = 0;
        o.PollIntervalMs = 50;
        o.StatusIntervalMs = 0;
        return o;
    }

    // A live beacon received at utcMs, through the live source.
    void Arrive(ArchiveWriter& writer, const std::string& frame, std::int64_t utcMs) {
        state.Receptions = &writer;
        clock.Set(utcMs, 0);
        receiver.HandleRead(BeaconGenerator::DataFrame(frame));
        state.Receptions = nullptr;
    }

    // The status of url once it is known.
    static ForwardTargetStatus StatusOf(const Forwarder& f, const QString& url) {
        for (const ForwardTargetStatus& s : f.Status())
            if (s.Url == url) return s;
        return {};
    }

    // Waits until url has no reception waiting and sent receptions were sent.
    static bool WaitSent(const Forwarder& f, const QString& url, std::int64_t sent,
                         std::int64_t refused = 0) {
        return WaitUntil(
            [&] {
                const ForwardTargetStatus s = StatusOf(f, url);
                return s.Known && s.Sent == sent && s.Refused == refused && s.Waiting == 0;
            },
            20000);
    }

    int argc = 1;
    char name[16] = "test_forward";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    BeaconGenerator gen{24};
    ProgramState state;
    NullDisplay display;
    test::FixedClock clock;
    KissReceiver receiver{state, display, clock, dir.path()};
};

// ---------------------------------------------------------------- the request

TEST_F(ForwardTest, TheRequestHoldsExactlyTheFieldsOfTheConvention) {
    const std::string frame = gen.Beacons(1)[0].Frame;
    struct Case {
        const char* latitude;
        const char* longitude;
        const char* sentLatitude;
        const char* sentLongitude;
    };
    const Case cases[] = {
        {"48.1375", "+11.5820", "48.1375N", "11.5820E"},
        {"-33.8688", "-070.25", "33.8688S", "70.25W"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latitude);
        HttpFixture server;
        ASSERT_TRUE(server.Listen());
        // From conf.ini, as the programs read it.
        const ConfIni conf =
            ParseConfIni(QStringLiteral("FORWARD = YES\nCALLSIGN = DL1ABC/P\n"
                                        "LATITUDE = %1\nLONGITUDE = %2\n"
                                        "NORAD_ID = 043803\nFORWARD_URL = %3\n")
                             .arg(QLatin1String(c.latitude), QLatin1String(c.longitude),
                                  server.Url(QStringLiteral("/api/telemetry/"))));
        const ForwardSetup setup = CheckForwardSettings(conf);
        ASSERT_EQ(setup.Is, ForwardSetup::State::Ready) << setup.Problem.toStdString();

        const QString archive = dir.filePath(QStringLiteral("case%1.sqlite").arg(n++));
        ArchiveWriterOptions wo;
        wo.Path = archive;
        wo.Station = conf.Callsign;
        wo.ForwardUrls = setup.Settings.Urls;
        ArchiveWriter writer(wo);
        Arrive(writer, frame, KnownTime);
        ASSERT_TRUE(writer.Flush());
        ForwarderOptions fo = Options(setup.Settings);
        fo.ArchivePath = archive;
        Forwarder forwarder(fo);
        ASSERT_TRUE(WaitSent(forwarder, setup.Settings.Urls[0], 1));

        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const HttpRequest& r = requests[0];
        EXPECT_EQ(r.Method, "POST");
        EXPECT_EQ(r.Target, "/api/telemetry/");
        EXPECT_EQ(r.Header("content-type"), "application/x-www-form-urlencoded");
        const QList<std::pair<QString, QString>> expected{
            {"noradID", "43803"},
            {"source", "DL1ABC/P"},
            {"timestamp", "2021-04-21T10:13:19.123Z"},
            {"frame", QString::fromStdString(BeaconGenerator::HexText(frame))},
            {"locator", "longLat"},
            {"longitude", c.sentLongitude},
            {"latitude", c.sentLatitude},
            {"version", VersionNumber},
        };
        EXPECT_EQ(r.Fields, expected);
        EXPECT_EQ(r.Fields[3].second.size(), 180);
        EXPECT_EQ(r.Body.count('/'), 0) << "every reserved character is percent-encoded";
    }
}

TEST_F(ForwardTest, TimestampsAndBodiesAreBuiltAlike) {
    EXPECT_EQ(SidsTimestamp(0), QStringLiteral("1970-01-01T00:00:00.000Z"));
    EXPECT_EQ(SidsTimestamp(KnownTime), QStringLiteral("2021-04-21T10:13:19.123Z"));
    EXPECT_EQ(SidsTimestamp(951782400007), QStringLiteral("2000-02-29T00:00:00.007Z"));
    const QByteArray body =
        SidsRequestBody(StationSettings({}), KnownTime, std::string(90, '\xC0'));
    EXPECT_TRUE(body.startsWith("noradID=99999&source=OH2ABC&timestamp=2021-04-21T10%3A13%3A19."
                                "123Z&frame=C0C0"))
        << body.toStdString();
    EXPECT_TRUE(body.endsWith("&locator=longLat&longitude=24.9384E&latitude=60.1699N&version=" +
                              QByteArray(VersionNumber)))
        << body.toStdString();
}

// ---------------------------------------------------------------- the queue

TEST_F(ForwardTest, ReceptionsAreQueuedWithTheTransactionThatAddsThem) {
    const QStringList urls{QStringLiteral("http://127.0.0.1:9/a"),
                           QStringLiteral("https://sids.example/b")};
    const auto beacons = gen.Beacons(6);
    {
        auto w = Writer(urls);
        // Live: queued for both URLs, the one without a time never.
        Arrive(*w, beacons[0].Frame, beacons[0].RxMs);
        Arrive(*w, beacons[1].Frame, beacons[1].RxMs);
        ReceptionOrigin live{ReceptionSource::Live, "kiss:8001"};
        w->Receive({beacons[2].Frame, std::nullopt, live});
        ASSERT_TRUE(w->Flush());
        // A file load: archived, not forwarded.
        ProgramState s;
        s.Receptions = w.get();
        LoadKissBytes(s, display,
                      BeaconGenerator::KissLog({beacons[3], beacons[4]}, {.ShortFrameEvery = 0}),
                      dir.filePath(QStringLiteral("old.kss")));
        s.Receptions = nullptr;
        ASSERT_TRUE(w->Flush());
    }
    EXPECT_EQ(QueryOne(Path(), "SELECT count(*) FROM receptions"), "5");
    EXPECT_EQ(QueryRows(Path(), "SELECT url, reception_id, state, attempts FROM forwards_readable "
                                "ORDER BY url, reception_id"),
              (test::SqlRows{{"http://127.0.0.1:9/a", "1", "waiting", "0"},
                             {"http://127.0.0.1:9/a", "2", "waiting", "0"},
                             {"https://sids.example/b", "1", "waiting", "0"},
                             {"https://sids.example/b", "2", "waiting", "0"}}));

    // orvanta-tlm forward: the beacons of files, those archived already too,
    // each queued once however often the file comes.
    {
        auto w = Writer(urls, true);
        for (int i = 0; i < 2; ++i) {
            ProgramState s;
            s.Receptions = w.get();
            LoadKissBytes(s, display,
                          BeaconGenerator::KissLog({beacons[3], beacons[4], beacons[5]},
                                                   {.ShortFrameEvery = 0}),
                          dir.filePath(QStringLiteral("old.kss")));
            s.Receptions = nullptr;
            ASSERT_TRUE(w->Flush());
        }
        EXPECT_EQ(w->Counts().Receptions, 1);
    }
    EXPECT_EQ(QueryOne(Path(), "SELECT count(*) FROM forwards WHERE state = 'waiting'"), "10");
    EXPECT_EQ(QueryOne(Path(), "SELECT count(*) FROM forwards f JOIN receptions r ON r.id = "
                               "f.reception_id WHERE r.received_utc IS NULL"),
              "0");
    EXPECT_EQ(QueryOne(Path(), "PRAGMA integrity_check"), "ok");
}

TEST_F(ForwardTest, AnArchiveOfVersionOneGetsTheQueue) {
    const auto beacons = gen.Beacons(3);
    {
        ArchiveOpenOptions one;
        one.Migrations = ArchiveMigrations().first(1);
        ArchiveError error;
        auto a = Archive::Open(Path(), one, error);
        ASSERT_TRUE(a) << error.Text.toStdString();
        ASSERT_TRUE(a->BeginWrite());
        const auto origin = a->OriginId({ReceptionSource::Live, "kiss:8001"});
        const auto station = a->StationId("OH2ABC");
        ASSERT_TRUE(origin && station);
        ASSERT_EQ(a->Add(beacons[0].Frame, beacons[0].RxMs, *origin, *station),
                  Archive::Added::BeaconAndReception);
        ASSERT_TRUE(a->CommitWrite());
    }
    EXPECT_EQ(QueryOne(Path(), "SELECT version FROM schema_version"), "1");
    EXPECT_EQ(QueryOne(Path(), "SELECT count(*) FROM sqlite_schema WHERE name = 'forwards'"), "0");
    {
        auto w = Writer({QStringLiteral("http://127.0.0.1:9/")});
        Arrive(*w, beacons[1].Frame, beacons[1].RxMs);
        ASSERT_TRUE(w->Flush());
    }
    EXPECT_EQ(QueryOne(Path(), "SELECT version FROM schema_version"),
              std::to_string(ArchiveSchemaVersion));
    EXPECT_EQ(QueryOne(Path(), "SELECT count(*) FROM receptions"), "2");
    // Only what came after: the archive's history is not sent.
    EXPECT_EQ(QueryRows(Path(), "SELECT reception_id, state FROM forwards"),
              (test::SqlRows{{"2", "waiting"}}));
}

// ---------------------------------------------------------------- answers

TEST_F(ForwardTest, AServerErrorThenSuccessSendsTheFrameOnce) {
    HttpFixture server;
    ASSERT_TRUE(server.Listen());
    server.SetResponder([](const HttpRequest&, int i) {
        return i == 0 ? Status(500, "Internal Server Error", "database is locked\nat line 3")
                      : Status(201, "Created");
    });
    const QString url = server.Url();
    const auto beacons = gen.Beacons(2);
    auto writer = Writer({url});
    Forwarder forwarder(Options(StationSettings({url})));
    forwarder.WatchWriter(*writer);
    QStringList events;
    QObject::connect(&forwarder, &Forwarder::Failing, [&](const QString& u, const QString& why) {
        events << QStringLiteral("failing ") + u + QStringLiteral(": ") + why;
    });
    QObject::connect(&forwarder, &Forwarder::Recovered,
                     [&](const QString& u) { events << QStringLiteral("recovered ") + u; });

    Arrive(*writer, beacons[0].Frame, beacons[0].RxMs);
    ASSERT_TRUE(WaitSent(forwarder, url, 1));
    Arrive(*writer, beacons[1].Frame, beacons[1].RxMs);
    ASSERT_TRUE(WaitSent(forwarder, url, 2));
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    const QString first = QString::fromStdString(BeaconGenerator::HexText(beacons[0].Frame));
    EXPECT_EQ(requests[0].Field("frame"), first);
    EXPECT_EQ(requests[1].Field("frame"), first);
    EXPECT_EQ(requests[2].Field("frame"),
              QString::fromStdString(BeaconGenerator::HexText(beacons[1].Frame)));
    EXPECT_EQ(
        QueryRows(Path(), "SELECT reception_id, state, attempts, http_status, answer, "
                          "done_utc IS NOT NULL FROM forwards ORDER BY reception_id"),
        (test::SqlRows{{"1", "sent", "2", "201", "", "1"}, {"2", "sent", "1", "201", "", "1"}}));
    EXPECT_EQ(events, (QStringList{QStringLiteral("failing ") + url +
                                       QStringLiteral(": HTTP 500 Internal Server Error: "
                                                      "database is locked"),
                                   QStringLiteral("recovered ") + url}));
    const ForwardTargetStatus s = StatusOf(forwarder, url);
    EXPECT_FALSE(s.Failing);
    EXPECT_FALSE(s.NextTryUtcMs);
    EXPECT_EQ(s.LastError, QStringLiteral("HTTP 500 Internal Server Error: database is locked"));
}

TEST_F(ForwardTest, ARefusalIsRecordedAndNeverTriedAgain) {
    HttpFixture server;
    ASSERT_TRUE(server.Listen());
    const auto beacons = gen.Beacons(3);
    const QString bad = QString::fromStdString(BeaconGenerator::HexText(beacons[0].Frame));
    server.SetResponder([&](const HttpRequest& r, int) {
        return r.Field("frame") == bad
                   ? Status(400, "Bad Request", "{\"frame\": [\"not a frame\"]}\r\nmore")
                   : Status(200, "OK");
    });
    const QString url = server.Url();
    auto writer = Writer({url});
    auto forwarder = std::make_unique<Forwarder>(Options(StationSettings({url})));
    forwarder->WatchWriter(*writer);
    Arrive(*writer, beacons[0].Frame, beacons[0].RxMs);
    Arrive(*writer, beacons[1].Frame, beacons[1].RxMs);
    ASSERT_TRUE(WaitSent(*forwarder, url, 1, 1));
    Arrive(*writer, beacons[2].Frame, beacons[2].RxMs);
    ASSERT_TRUE(WaitSent(*forwarder, url, 2, 1));
    EXPECT_EQ(server.RequestCount(), 3);
    EXPECT_EQ(QueryRows(Path(), "SELECT state, http_status, answer FROM forwards WHERE "
                                "reception_id = 1"),
              (test::SqlRows{{"refused", "400", "{\"frame\": [\"not a frame\"]}"}}));
    EXPECT_EQ(StatusOf(*forwarder, url).LastError,
              QStringLiteral("refused: HTTP 400: {\"frame\": [\"not a frame\"]}"));

    // A new start does not try it either; put back, it goes again.
    forwarder.reset();
    forwarder = std::make_unique<Forwarder>(Options(StationSettings({url})));
    ASSERT_TRUE(WaitSent(*forwarder, url, 2, 1));
    forwarder.reset();
    EXPECT_EQ(server.RequestCount(), 3);
    {
        ArchiveError error;
        auto a = Archive::Open(Path(), {}, error);
        ASSERT_TRUE(a);
        Outbox outbox(*a);
        EXPECT_EQ(outbox.RetryRefused({url}), 1);
    }
    server.SetResponder([](const HttpRequest&, int) { return Status(200, "OK"); });
    forwarder = std::make_unique<Forwarder>(Options(StationSettings({url})));
    ASSERT_TRUE(WaitSent(*forwarder, url, 3, 0));
    EXPECT_EQ(server.Requests().back().Field("frame"), bad);
}

TEST_F(ForwardTest, NoAnswerAClosedConnectionAndRetryAfterKeepItWaiting) {
    HttpFixture server;
    ASSERT_TRUE(server.Listen());
    server.SetResponder([](const HttpRequest&, int i) {
        HttpAnswer a;
        if (i == 0) a.Hang = true;
        if (i == 1) a.Drop = true;
        if (i == 2) {
            a = Status(429, "Too Many Requests");
            a.Headers.append({QByteArray("Retry-After"), QByteArray("1")});
        }
        if (i == 3) a = Status(408, "Request Timeout");
        return a;
    });
    const QString url = server.Url();
    auto writer = Writer({url});
    ForwarderOptions o = Options(StationSettings({url}));
    o.TimeoutMs = 300;
    Forwarder forwarder(o);
    forwarder.WatchWriter(*writer);
    const auto beacon = gen.Beacons(1)[0];
    Arrive(*writer, beacon.Frame, beacon.RxMs);
    ASSERT_TRUE(WaitSent(forwarder, url, 1));
    const auto requests = server.Requests();
    ASSERT_GE(requests.size(), 5u);
    for (const HttpRequest& r : requests) EXPECT_EQ(r.Body, requests[0].Body);
    // Retry-After: 1 is waited for (back-off alone would be 160 ms here).
    EXPECT_GE(requests[3].ArrivedUtcMs - requests[2].ArrivedUtcMs, 990);
    // The network layer may send a request again itself when the connection
    // was closed without an answer: one attempt, two requests.
    const test::SqlRows rows =
        QueryRows(Path(), "SELECT state, http_status, attempts FROM forwards");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "sent");
    EXPECT_EQ(rows[0][1], "200");
    EXPECT_GE(std::stoi(rows[0][2]), 4);
    EXPECT_LE(std::stoul(rows[0][2]), requests.size());
}

TEST_F(ForwardTest, AServerDownDuringHundredLiveBeaconsGetsThemAllInOrder) {
    HttpFixture server;
    ASSERT_TRUE(server.Listen());
    const quint16 port = server.Port();
    const QString url = server.Url();
    server.Close(); // down
    auto writer = Writer({url});
    Forwarder forwarder(Options(StationSettings({url})));
    forwarder.WatchWriter(*writer);
    QStringList events;
    QObject::connect(&forwarder, &Forwarder::Failing,
                     [&](const QString&, const QString& why) { events << why; });
    QObject::connect(&forwarder, &Forwarder::Recovered,
                     [&](const QString&) { events << QStringLiteral("recovered"); });

    const auto beacons = gen.Beacons(100);
    for (const auto& b : beacons) {
        Arrive(*writer, b.Frame, b.RxMs);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(writer->Flush());
    ASSERT_TRUE(WaitUntil([&] {
        const auto s = StatusOf(forwarder, url);
        return s.Waiting == 100 && s.Failing && s.NextTryUtcMs;
    }));
    EXPECT_EQ(server.RequestCount(), 0);

    ASSERT_TRUE(server.Listen(port)); // up again
    ASSERT_TRUE(WaitSent(forwarder, url, 100));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 100u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].Field("frame"),
                  QString::fromStdString(BeaconGenerator::HexText(beacons[i].Frame)))
            << i;
        EXPECT_EQ(requests[i].Field("timestamp"), SidsTimestamp(beacons[i].RxMs)) << i;
    }
    // One text when it started failing, one when it recovered.
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events.size(), 2);
    EXPECT_EQ(events.back(), QStringLiteral("recovered"));
}

TEST_F(ForwardTest, WithOneOfTwoServersDownTheOtherGetsEveryFrameAtOnce) {
    HttpFixture up;
    HttpFixture down;
    ASSERT_TRUE(up.Listen());
    ASSERT_TRUE(down.Listen());
    down.Close();
    const QString upUrl = up.Url();
    const QString downUrl = down.Url();
    auto writer = Writer({downUrl, upUrl});
    ForwarderOptions o = Options(StationSettings({downUrl, upUrl}));
    o.BackoffFirstMs = 3600 * 1000; // the one down is not tried again in this test
    o.BackoffMaxMs = 3600 * 1000;
    Forwarder forwarder(o);
    forwarder.WatchWriter(*writer);
    const auto beacons = gen.Beacons(20);
    for (const auto& b : beacons) Arrive(*writer, b.Frame, b.RxMs);
    ASSERT_TRUE(WaitSent(forwarder, upUrl, 20));
    const ForwardTargetStatus d = StatusOf(forwarder, downUrl);
    EXPECT_EQ(d.Waiting, 20);
    EXPECT_EQ(d.Sent, 0);
    EXPECT_TRUE(d.Failing);
    ASSERT_TRUE(d.NextTryUtcMs);
    EXPECT_FALSE(d.LastError.isEmpty());
    EXPECT_EQ(QueryOne(Path(), "SELECT count(*) FROM forwards_readable WHERE url = '" +
                                   downUrl.toStdString() +
                                   "' AND state = 'waiting' AND "
                                   "attempts <= 1"),
              "20");
}

TEST_F(ForwardTest, ARedirectIsNotFollowed) {
    HttpFixture elsewhere;
    ASSERT_TRUE(elsewhere.Listen());
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        HttpFixture server;
        ASSERT_TRUE(server.Listen());
        // Another host name for the same machine, and the same host.
        const QString target =
            status == 307 ? server.Url(QStringLiteral("/moved"))
                          : QStringLiteral("http://localhost:%1/telemetry").arg(elsewhere.Port());
        server.SetResponder([&](const HttpRequest&, int) {
            HttpAnswer a = Status(status, "Moved");
            a.Headers.append({QByteArray("Location"), target.toUtf8()});
            return a;
        });
        const QString url = server.Url();
        QTemporaryDir here;
        ArchiveWriterOptions wo;
        wo.Path = here.filePath(QStringLiteral("a.sqlite"));
        wo.ForwardUrls = {url};
        ArchiveWriter writer(wo);
        Arrive(writer, gen.Beacons(1)[0].Frame, KnownTime);
        ASSERT_TRUE(writer.Flush());
        ForwarderOptions o = Options(StationSettings({url}));
        o.ArchivePath = wo.Path;
        Forwarder forwarder(o);
        // Tried again at the configured address, never at the other.
        ASSERT_TRUE(WaitUntil([&] { return server.RequestCount() >= 2; }));
        EXPECT_EQ(elsewhere.RequestCount(), 0);
        for (const HttpRequest& r : server.Requests()) EXPECT_EQ(r.Target, "/telemetry");
        const ForwardTargetStatus s = StatusOf(forwarder, url);
        EXPECT_EQ(s.Sent, 0);
        EXPECT_EQ(s.Waiting, 1);
        EXPECT_TRUE(s.LastError.contains(QStringLiteral("redirected to ") + target))
            << s.LastError.toStdString();
    }
}

TEST_F(ForwardTest, AtMostTenRequestsASecond) {
    HttpFixture server;
    ASSERT_TRUE(server.Listen());
    const QString url = server.Url();
    auto writer = Writer({url});
    const auto beacons = gen.Beacons(12);
    for (const auto& b : beacons) Arrive(*writer, b.Frame, b.RxMs);
    ASSERT_TRUE(writer->Flush());
    ForwarderOptions o = Options(StationSettings({url}));
    o.MaxPerSecond = 10;
    Forwarder forwarder(o);
    ASSERT_TRUE(WaitSent(forwarder, url, 12));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 12u);
    // 11 gaps of at least 100 ms between the starts (a lower bound only).
    EXPECT_GE(requests.back().ArrivedUtcMs - requests.front().ArrivedUtcMs, 1000);
}

TEST_F(ForwardTest, TheProxyOfTheEnvironmentIsUsed) {
    HttpFixture proxy;
    HttpFixture server;
    ASSERT_TRUE(proxy.Listen());
    ASSERT_TRUE(server.Listen());
    const QByteArray proxyUrl = QStringLiteral("http://127.0.0.1:%1").arg(proxy.Port()).toUtf8();
    struct Restore {
        ~Restore() {
            qunsetenv("http_proxy");
            qunsetenv("no_proxy");
        }
    } restore;
    const auto beacons = gen.Beacons(2);
    {
        // Through the proxy: the whole URL is its request's target.
        qputenv("http_proxy", proxyUrl);
        const QString url = QStringLiteral("http://sids.invalid:8080/telemetry");
        auto writer = Writer({url});
        Arrive(*writer, beacons[0].Frame, beacons[0].RxMs);
        ASSERT_TRUE(writer->Flush());
        Forwarder forwarder(Options(StationSettings({url})));
        ASSERT_TRUE(WaitSent(forwarder, url, 1));
        ASSERT_EQ(proxy.RequestCount(), 1);
        EXPECT_EQ(proxy.Requests()[0].Target, "http://sids.invalid:8080/telemetry");
    }
    {
        // Not for a host of no_proxy.
        qputenv("no_proxy", "localhost,127.0.0.1");
        const QString url = server.Url();
        auto writer = Writer({url});
        Arrive(*writer, beacons[1].Frame, beacons[1].RxMs);
        ASSERT_TRUE(writer->Flush());
        Forwarder forwarder(Options(StationSettings({url})));
        ASSERT_TRUE(WaitSent(forwarder, url, 1));
        EXPECT_EQ(server.RequestCount(), 1);
        EXPECT_EQ(proxy.RequestCount(), 1);
    }
}

// A certificate no store trusts (self-signed, for 127.0.0.1).
const char* const SelfSignedCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUFC9JyLxWbiNmKWMOSJzauuUrFfMwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNDA2NDA1OFoYDzIxMjYxMTIw
MDY0MDU4WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQpoZ4VYpVM1cQOjqjDa3gc8KbLda7W6zHVg8t9hSE8K18yCFkzuHJW
Q9PxidBUWKfZjr3ojCA6TRFHVgRpHHcvo2QwYjAdBgNVHQ4EFgQUMCdssQeq63PL
vaJ3CVdI155yOt4wHwYDVR0jBBgwFoAUMCdssQeq63PLvaJ3CVdI155yOt4wDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQC5xrX54uLvYfMvIkgd3HU3sVIVByXgFwo6BNuaVTTDrwIganNtqK2S1tpIy7Cl
3JS0GniUEHDcyhDpYFqDh+f06Fk=
-----END CERTIFICATE-----
)";
const char* const SelfSignedKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg8+thPcQh7joxs5dl
3tZrnOg5S2N3fzQr0XEfmkrOm7qhRANCAAQpoZ4VYpVM1cQOjqjDa3gc8KbLda7W
6zHVg8t9hSE8K18yCFkzuHJWQ9PxidBUWKfZjr3ojCA6TRFHVgRpHHcv
-----END PRIVATE KEY-----
)";

TEST_F(ForwardTest, AServerWhoseCertificateIsNotTrustedGetsNothing) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    QSslServer tls;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(QByteArray(SelfSignedCertificate)));
    config.setPrivateKey(QSslKey(QByteArray(SelfSignedKey), QSsl::Ec));
    ASSERT_FALSE(config.privateKey().isNull());
    tls.setSslConfiguration(config);
    int handshakes = 0;
    QByteArray received;
    QObject::connect(&tls, &QSslServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket* s = tls.nextPendingConnection()) {
            ++handshakes;
            QObject::connect(s, &QTcpSocket::readyRead,
                             [&received, s] { received += s->readAll(); });
        }
    });
    ASSERT_TRUE(tls.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("https://127.0.0.1:%1/telemetry").arg(tls.serverPort());
    auto writer = Writer({url});
    Arrive(*writer, gen.Beacons(1)[0].Frame, KnownTime);
    ASSERT_TRUE(writer->Flush());
    Forwarder forwarder(Options(StationSettings({url})));
    ASSERT_TRUE(WaitUntil([&] { return StatusOf(forwarder, url).Failing; }));
    const ForwardTargetStatus s = StatusOf(forwarder, url);
    EXPECT_EQ(s.Waiting, 1);
    EXPECT_EQ(s.Sent, 0);
    EXPECT_TRUE(s.LastError.contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << s.LastError.toStdString();
    EXPECT_EQ(handshakes, 0);
    EXPECT_TRUE(received.isEmpty());
}

// ---------------------------------------------------------------- programs

TEST_F(ForwardTest, OneForwarderPerArchiveTheOtherTakesOver) {
    HttpFixture server;
    ASSERT_TRUE(server.Listen());
    const QString url = server.Url();
    auto writer = Writer({url});
    auto first = std::make_unique<Forwarder>(Options(StationSettings({url})));
    ASSERT_TRUE(WaitUntil([&] { return first->Forwarding(); }));
    Forwarder second(Options(StationSettings({url})));
    ASSERT_TRUE(WaitUntil([&] { return !second.Problem().isEmpty(); }));
    EXPECT_TRUE(second.Problem().contains(QStringLiteral("another program")))
        << second.Problem().toStdString();
    EXPECT_FALSE(second.Forwarding());

    const auto beacons = gen.Beacons(10);
    for (int i = 0; i < 5; ++i) Arrive(*writer, beacons[i].Frame, beacons[i].RxMs);
    ASSERT_TRUE(WaitSent(*first, url, 5));
    first.reset();
    for (int i = 5; i < 10; ++i) Arrive(*writer, beacons[i].Frame, beacons[i].RxMs);
    ASSERT_TRUE(WaitSent(second, url, 10))
        << second.Problem().toStdString() << StatusOf(second, url).Sent << " "
        << StatusOf(second, url).Waiting << " " << StatusOf(second, url).Known << " "
        << server.RequestCount() << " " << writer->Counts().Receptions << " "
        << QueryOne(Path(), "SELECT count(*) FROM forwards") << writer->Problem().toStdString();
    EXPECT_TRUE(second.Problem().isEmpty());
    EXPECT_EQ(server.RequestCount(), 10);
}

} // namespace
