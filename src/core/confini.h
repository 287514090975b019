#pragma once
// The configuration file conf.ini: one KEY = value entry a
// line, "#" in the first character marks a comment. Keys and the value "YES"
// are compared ignoring case; values keep their case (paths and host names
// are case-sensitive here).

#include <QString>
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
};

// Reads the entries from the file's text (CR LF or LF line ends).
ConfIni ParseConfIni(const QString& text);

// Reads the file at path; a missing or unreadable file gives the defaults.
ConfIni ReadConfIni(const QString& path);

// The running program's conf.ini (see filelocations.h).
QString ConfIniPath();

} // namespace orv
