#pragma once
// The configuration file conf.ini: one KEY = value entry a
// line, "#" in the first character marks a comment. Keys and the value "YES"
// are compared ignoring case; values keep their case (paths and host names
// are case-sensitive here).

#include <QString>
#include <QStringList>
#include <optional>

namespace orv {

struct ConfIni {
    // IMAGE_PATH, used as a plain prefix of screenshot names; unset when absent.
    std::optional<QString> ImageDir;
    // TCP_SERVER: remote host of the live client, empty when absent.
    QString Server;
    // A TCP_SERVER line was read (its value may be empty).
    bool ServerGiven = false;
    // TCP_PORT: remote port, 0 when absent or not a port number.
    int Port = 0;
    // False when the latest TCP_PORT line held no whole number 1..65535;
    // PortMessage then says so for the status line.
    bool PortValid = true;
    QString PortMessage;
    // The latest TCP_PORT value as written, a number or not; unset when absent.
    std::optional<QString> PortText;
    // SCREENSHOT: the button is shown exactly when the value is "YES".
    bool ScreenshotVisible = true;
    // RECONNECT: the window's live client tries a lost connection again
    // exactly when the value is "YES".
    bool Reconnect = false;
    // CALLSIGN: the station's call sign, as the archive records it for each
    // reception; empty when absent.
    QString Callsign;
    // ARCHIVE: the station archive is kept unless the value is "NO".
    bool ArchiveOn = true;
    // FORWARD: received beacons are forwarded to telemetry servers exactly
    // when the value is "YES" (CheckForwardSettings checks the rest).
    bool Forward = false;
    // LATITUDE, LONGITUDE, NORAD_ID and FORWARD_URL as written; unset when
    // absent.
    std::optional<QString> Latitude;
    std::optional<QString> Longitude;
    std::optional<QString> NoradId;
    std::optional<QString> ForwardUrl;
};

// What telemetry forwarding sends besides the frame and its time, checked.
struct ForwardSettings {
    // CALLSIGN, the "source" of each request.
    QString Callsign;
    // NORAD_ID in decimal digits, without leading zeros.
    QString NoradId;
    // LATITUDE and LONGITUDE: the degrees as written, without sign, then the
    // hemisphere ("48.1375N", "33.8688S", "11.5820E", "70.25W").
    QString Latitude;
    QString Longitude;
    // FORWARD_URL: each address once, in the order written (http or https).
    QStringList Urls;
};

// Whether forwarding may start, and with what.
struct ForwardSetup {
    enum class State {
        Off,     // FORWARD is not YES
        Invalid, // FORWARD = YES, but a setting is missing or malformed
        Ready,
    };
    State Is = State::Off;
    // Off and Invalid: one line that says why forwarding does not run (for
    // Invalid: which setting is missing or malformed, and what it should
    // hold).
    QString Problem;
    // Ready: the settings.
    ForwardSettings Settings;
};

// Checks FORWARD, CALLSIGN, LATITUDE, LONGITUDE, NORAD_ID and FORWARD_URL in
// that order and names the first one that is missing or malformed. A position
// is never made up: without both LATITUDE and LONGITUDE forwarding does not
// start.
ForwardSetup CheckForwardSettings(const ConfIni& conf);

// Reads the entries from the file's text (CR LF or LF line ends).
ConfIni ParseConfIni(const QString& text);

// Reads the file at path; a missing or unreadable file gives the defaults.
ConfIni ReadConfIni(const QString& path);

// The running program's conf.ini (see filelocations.h).
QString ConfIniPath();

} // namespace orv
