// The settings of forwarding in conf.ini: what makes it start, and the one
// message that names the first setting missing or malformed.

#include "confini.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

const char* const Complete = "FORWARD = YES\n"
                             "CALLSIGN = OH2ABC\n"
                             "LATITUDE = 60.1699\n"
                             "LONGITUDE = 24.9384\n"
                             "NORAD_ID = 99999\n"
                             "FORWARD_URL = https://db.example.org/api/telemetry/\n";

// The complete settings with one line added (a later line wins).
ForwardSetup With(const char* line) {
    return CheckForwardSettings(
        ParseConfIni(QString::fromUtf8(Complete) + QString::fromUtf8(line)));
}

TEST(ForwardSettings, CompleteSettingsAreReadAsWritten) {
    const ForwardSetup setup = With("");
    ASSERT_EQ(setup.Is, ForwardSetup::State::Ready) << setup.Problem.toStdString();
    EXPECT_TRUE(setup.Problem.isEmpty());
    EXPECT_EQ(setup.Settings.Callsign, QStringLiteral("OH2ABC"));
    EXPECT_EQ(setup.Settings.Latitude, QStringLiteral("60.1699N"));
    EXPECT_EQ(setup.Settings.Longitude, QStringLiteral("24.9384E"));
    EXPECT_EQ(setup.Settings.NoradId, QStringLiteral("99999"));
    EXPECT_EQ(setup.Settings.Urls,
              QStringList{QStringLiteral("https://db.example.org/api/telemetry/")});
}

TEST(ForwardSettings, PositionsAreSentAsWrittenWithTheirHemisphere) {
    struct Case {
        const char* latitude;
        const char* longitude;
        const char* sentLatitude;
        const char* sentLongitude;
    };
    const Case cases[] = {
        {"48.1375", "11.5820", "48.1375N", "11.5820E"},
        {"-33.8688", "-70.25", "33.8688S", "70.25W"},
        {"+0.5", "-0.0", "0.5N", "0.0E"},
        {"-90", "180", "90S", "180E"},
        {".25", "-180.", "0.25N", "180W"},
        {"007.5", "-012", "7.5N", "12W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latitude);
        const ForwardSetup setup = With(QStringLiteral("LATITUDE = %1\nLONGITUDE = %2\n")
                                            .arg(c.latitude, c.longitude)
                                            .toUtf8());
        ASSERT_EQ(setup.Is, ForwardSetup::State::Ready) << setup.Problem.toStdString();
        EXPECT_EQ(setup.Settings.Latitude, QLatin1String(c.sentLatitude));
        EXPECT_EQ(setup.Settings.Longitude, QLatin1String(c.sentLongitude));
    }
}

TEST(ForwardSettings, UrlsAreSeparatedByBlanksAndKeptOnce) {
    const ForwardSetup setup = With("FORWARD_URL =  https://db.example.org/api/telemetry/   "
                                    "http://10.0.0.5:8080/sids?key=1 "
                                    "HTTPS://DB.example.org/api/telemetry/\n");
    ASSERT_EQ(setup.Is, ForwardSetup::State::Ready) << setup.Problem.toStdString();
    EXPECT_EQ(setup.Settings.Urls,
              (QStringList{QStringLiteral("https://db.example.org/api/telemetry/"),
                           QStringLiteral("http://10.0.0.5:8080/sids?key=1")}));
    EXPECT_EQ(With("NORAD_ID = 0043803\n").Settings.NoradId, QStringLiteral("43803"));
}

TEST(ForwardSettings, TheFirstMissingOrMalformedSettingIsNamed) {
    struct Case {
        const char* conf;
        ForwardSetup::State is;
        const char* problem;
    };
    const Case cases[] = {
        {"", ForwardSetup::State::Off, "forwarding is off: FORWARD = YES in conf.ini turns it on"},
        {"FORWARD = NO\nCALLSIGN = X\n", ForwardSetup::State::Off,
         "forwarding is off: FORWARD = YES in conf.ini turns it on"},
        {"forward = yes\nLATITUDE = 1\n", ForwardSetup::State::Invalid,
         "forwarding cannot start: conf.ini has no CALLSIGN (the station's call sign, the source "
         "of each frame)"},
        {"FORWARD = YES\nCALLSIGN = DL1 ABC\n", ForwardSetup::State::Invalid,
         "forwarding cannot start: conf.ini: CALLSIGN \"DL1 ABC\" is not a call sign (at most 32 "
         "letters, digits, '/', '-', '_' and '.')"},
        {"FORWARD = YES\nCALLSIGN = OH2ABC\nLONGITUDE = 24\n", ForwardSetup::State::Invalid,
         "forwarding cannot start: conf.ini has no LATITUDE (the station's latitude in decimal "
         "degrees, north positive, such as 48.1375)"},
        {"FORWARD = YES\nCALLSIGN = OH2ABC\nLATITUDE =\n", ForwardSetup::State::Invalid,
         "forwarding cannot start: conf.ini has no LATITUDE (the station's latitude in decimal "
         "degrees, north positive, such as 48.1375)"},
        {"FORWARD = YES\nCALLSIGN = OH2ABC\nLATITUDE = 60,17\n", ForwardSetup::State::Invalid,
         "forwarding cannot start: conf.ini: LATITUDE \"60,17\" is not a latitude in decimal "
         "degrees (-90 to 90, north positive, a point before the decimals, such as 48.1375)"},
        {"FORWARD = YES\nCALLSIGN = OH2ABC\nLATITUDE = 60.1699\n", ForwardSetup::State::Invalid,
         "forwarding cannot start: conf.ini has no LONGITUDE (the station's longitude in decimal "
         "degrees, east positive, such as -11.582)"},
        {"FORWARD = YES\nCALLSIGN = OH2ABC\nLATITUDE = 60\nLONGITUDE = 24.9E\n",
         ForwardSetup::State::Invalid,
         "forwarding cannot start: conf.ini: LONGITUDE \"24.9E\" is not a longitude in decimal "
         "degrees (-180 to 180, east positive, a point before the decimals, such as -11.582)"},
        {"FORWARD = YES\nCALLSIGN = OH2ABC\nLATITUDE = 60\nLONGITUDE = 24\n",
         ForwardSetup::State::Invalid,
         "forwarding cannot start: conf.ini has no NORAD_ID (the satellite's NORAD catalogue "
         "number)"},
        {"FORWARD = YES\nCALLSIGN = OH2ABC\nLATITUDE = 60\nLONGITUDE = 24\nNORAD_ID = 4380x\n",
         ForwardSetup::State::Invalid,
         "forwarding cannot start: conf.ini: NORAD_ID \"4380x\" is not a NORAD catalogue number (a "
         "whole number such as 25544)"},
        {"FORWARD = YES\nCALLSIGN = OH2ABC\nLATITUDE = 60\nLONGITUDE = 24\nNORAD_ID = 1\n",
         ForwardSetup::State::Invalid,
         "forwarding cannot start: conf.ini has no FORWARD_URL (the address of a telemetry "
         "server, http:// or https://; several are separated by blanks)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf);
        const ForwardSetup setup = CheckForwardSettings(ParseConfIni(QString::fromUtf8(c.conf)));
        EXPECT_EQ(setup.Is, c.is);
        EXPECT_EQ(setup.Problem.toStdString(), c.problem);
        EXPECT_TRUE(setup.Settings.Urls.isEmpty());
    }
}

TEST(ForwardSettings, MalformedValuesOfEachSettingAreRefused) {
    struct Case {
        const char* line;
        const char* named; // the start of the problem after "conf.ini: "
    };
    const Case cases[] = {
        {"CALLSIGN = "
         "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABC\n",
         "CALLSIGN \"ABCDEFGHIJ"},
        {"CALLSIGN = OH2ABC\t\n", "CALLSIGN \"OH2ABC\t\""},
        {"LATITUDE = 90.0001\n", "LATITUDE \"90.0001\""},
        {"LATITUDE = 1e1\n", "LATITUDE \"1e1\""},
        {"LATITUDE = N60\n", "LATITUDE \"N60\""},
        {"LATITUDE = -\n", "LATITUDE \"-\""},
        {"LATITUDE = .\n", "LATITUDE \".\""},
        {"LONGITUDE = 180.5\n", "LONGITUDE \"180.5\""},
        {"LONGITUDE = 24 .9\n", "LONGITUDE \"24 .9\""},
        {"NORAD_ID = 0\n", "NORAD_ID \"0\""},
        {"NORAD_ID = -5\n", "NORAD_ID \"-5\""},
        {"NORAD_ID = 1234567890\n", "NORAD_ID \"1234567890\""},
        {"FORWARD_URL = ftp://db.example.org/\n", "FORWARD_URL \"ftp://db.example.org/\""},
        {"FORWARD_URL = db.example.org/api\n", "FORWARD_URL \"db.example.org/api\""},
        {"FORWARD_URL = https:///api\n", "FORWARD_URL \"https:///api\""},
        {"FORWARD_URL = https://ok.example/ mailto:me@x\n", "FORWARD_URL \"mailto:me@x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ForwardSetup setup = With(c.line);
        EXPECT_EQ(setup.Is, ForwardSetup::State::Invalid);
        EXPECT_TRUE(setup.Problem.startsWith(QStringLiteral("forwarding cannot start: conf.ini: ") +
                                             QString::fromUtf8(c.named)))
            << setup.Problem.toStdString();
    }
    // A password is never repeated, not even in the message.
    const ForwardSetup secret = With("FORWARD_URL = https://me:s3cret@db.example.org/api/\n");
    EXPECT_EQ(secret.Is, ForwardSetup::State::Invalid);
    EXPECT_EQ(secret.Problem.toStdString(),
              "forwarding cannot start: conf.ini: FORWARD_URL https://db.example.org/api/ holds "
              "a user name or password; give the address without them (they would be kept in "
              "the archive)");
}

} // namespace
