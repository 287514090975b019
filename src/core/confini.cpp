/*
 * Turns the text of conf.ini into a ConfIni, then checks the forwarding entries of that ConfIni.
 * ReadConfIni decodes the file and hands the text to ParseConfIni, which walks the lines, splits
 * each at its first '=', trims spaces and stores the value of a recognised key; a later line for
 * the same key replaces an earlier one. CheckForwardSettings works on an already parsed ConfIni:
 * it tests the forwarding entries one after another, stops at the first that fails, and fills
 * ForwardSettings as it goes. The helpers above them build the "forwarding cannot start" messages
 * and validate single values.
 */
#include "confini.h"
#include "filelocations.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace orv {

namespace {
// Only spaces are removed; tabs stay part of the key or value, the rule the
// existing conf.ini files were written for.
QString TrimSpaces(QStringView s) {
    // Example: "  TCP_PORT " gives "TCP_PORT"; a text of spaces only ends with b == e and gives an
    // empty string.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return s.mid(b, e - b).toString();
}

// Compares the whole key, so "TCP_PORT2" matches no name and its line is ignored.
bool KeyIs(const QString& key, const char* name) {
    return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A switch is on when its value is "YES", in any case; any other value, an
// empty one included, is off.
bool IsYes(const QString& value) {
    return value.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
}
QString CannotStart(const QString& why) {
    return QStringLiteral("forwarding cannot start: ") + why;
}

// Gives, for example: forwarding cannot start: conf.ini has no CALLSIGN (the station's call sign,
// the source of each frame).
QString Missing(const char* key, const char* what) {
    return CannotStart(
        QStringLiteral("conf.ini has no %1 (%2)").arg(QLatin1String(key), QLatin1String(what)));
}

QString Malformed(const char* key, const QString& value, const char* what) {
    return CannotStart(QStringLiteral("conf.ini: %1 \"%2\" is not %3")
                           .arg(QLatin1String(key), value, QLatin1String(what)));
}

// Decimal degrees as written ("-33.8688", "+12", ".5") within limit: the
// magnitude's digits, as written but for the sign and leading zeros, and the
// hemisphere letter. Nothing when the text is no such number.
std::optional<QString> Degrees(const QString& text, double limit, QChar positive, QChar negative) {
    // Static, so the pattern is compiled once. It allows an optional sign, at most six whole
    // digits and at most fifteen decimals. Either part may be empty, so "12." and ".5" pass, but
    // not both; that case is checked below.
    static const QRegularExpression Number(
        QStringLiteral("^([+-]?)([0-9]{0,6})(?:\\.([0-9]{0,15}))?$"));
    const QRegularExpressionMatch m = Number.match(text);
    if (!m.hasMatch()) return std::nullopt;
    QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    // A bare sign, or an empty text, matches the pattern with both parts empty, but it is no
    // number.
    if (whole.isEmpty() && fraction.isEmpty()) return std::nullopt;
    while (whole.size() > 1 && whole.front() == u'0') whole.remove(0, 1);
    // ".5" gets the whole part "0" and so reads "0.5".
    if (whole.isEmpty()) whole = QStringLiteral("0");
    // The fraction stays as written, trailing zeros included: "-033.50" gives "33.50".
    const QString magnitude = fraction.isEmpty() ? whole : whole + u'.' + fraction;
    const double value = magnitude.toDouble();
    // Only the magnitude is tested, so -90 passes as a latitude and 90.0001 does not.
    if (value > limit) return std::nullopt;
    // A negative zero such as "-0" or "-0.0" takes the positive letter: "-0" gives "0N". "-033.50"
    // as a latitude gives "33.50S".
    const bool south = m.captured(1) == QLatin1String("-") && value != 0;
    return magnitude + (south ? negative : positive);
}

bool IsCallsign(const QString& text) {
    static const QRegularExpression CallsignPattern(QStringLiteral("^[A-Za-z0-9/_.-]{1,32}$"));
    return CallsignPattern.match(text).hasMatch();
}
} // namespace

ForwardSetup CheckForwardSettings(const ConfIni& conf) {
    ForwardSetup setup;
    if (!conf.Forward) {
        setup.Problem = QStringLiteral("forwarding is off: FORWARD = YES in conf.ini turns it on");
        return setup;
    }
    // From here on, every early return reports Invalid; Ready is set only after the last address
    // passes. Settings filled before a failure stay in the result.
    setup.Is = ForwardSetup::State::Invalid;
    // A key present with an empty value counts as missing, just like an absent key.
    const auto given = [](const std::optional<QString>& v) { return v && !v->isEmpty(); };
    ForwardSettings& s = setup.Settings;

    // CALLSIGN is a plain QString, so an absent key and an empty value are the same case here.
    if (conf.Callsign.isEmpty()) {
        setup.Problem = Missing("CALLSIGN", "the station's call sign, the source of each frame");
        return setup;
    }
    if (!IsCallsign(conf.Callsign)) {
        setup.Problem = Malformed("CALLSIGN", conf.Callsign,
                                  "a call sign (at most 32 letters, digits, '/', '-', '_' and "
                                  "'.')");
        return setup;
    }
    s.Callsign = conf.Callsign;

    // The position: both coordinates as written, never a default.
    struct Coordinate {
        const char* Key;
        const std::optional<QString>& Value;
        double Limit;
        QChar Positive;
        QChar Negative;
        const char* Needed;    // what a missing one should hold
        const char* Malformed; // what a malformed one is not
        QString& Out;
    };
    // Each row binds a key's text to its limit, its hemisphere letters, its two messages and, by
    // reference, its output field. One loop checks latitude first, then longitude.
    const Coordinate position[] = {
        {"LATITUDE", conf.Latitude, 90, u'N', u'S',
         "the station's latitude in decimal degrees, north positive, such as 48.1375",
         "a latitude in decimal degrees (-90 to 90, north positive, a point before the "
         "decimals, such as 48.1375)",
         s.Latitude},
        {"LONGITUDE", conf.Longitude, 180, u'E', u'W',
         "the station's longitude in decimal degrees, east positive, such as -11.582",
         "a longitude in decimal degrees (-180 to 180, east positive, a point before the "
         "decimals, such as -11.582)",
         s.Longitude},
    };
    for (const Coordinate& c : position) {
        if (!given(c.Value)) {
            setup.Problem = Missing(c.Key, c.Needed);
            return setup;
        }
        const auto degrees = Degrees(*c.Value, c.Limit, c.Positive, c.Negative);
        if (!degrees) {
            setup.Problem = Malformed(c.Key, *c.Value, c.Malformed);
            return setup;
        }
        // Out refers to s.Latitude or s.Longitude, so this writes into setup.Settings even though
        // the row is const.
        c.Out = *degrees;
    }

    if (!given(conf.NoradId)) {
        setup.Problem = Missing("NORAD_ID", "the satellite's NORAD catalogue number");
        return setup;
    }
    // Skips leading zeros and starts the capture at a nonzero digit: "0025544" gives "25544". "0"
    // is refused, and so is any number with more than nine significant digits.
    static const QRegularExpression NoradPattern(QStringLiteral("^0*([1-9][0-9]{0,8})$"));
    const QRegularExpressionMatch id = NoradPattern.match(*conf.NoradId);
    if (!id.hasMatch()) {
        setup.Problem = Malformed("NORAD_ID", *conf.NoradId,
                                  "a NORAD catalogue number (a whole number such as 25544)");
        return setup;
    }
    s.NoradId = id.captured(1);

    if (!given(conf.ForwardUrl)) {
        setup.Problem = Missing("FORWARD_URL", "the address of a telemetry server, http:// or "
                                               "https://; several are separated by blanks");
        return setup;
    }
    // Splits on spaces only and skips the empty parts that repeated spaces leave. A value of
    // spaces alone was trimmed empty by ParseConfIni and was already reported as missing above.
    for (const QString& text : conf.ForwardUrl->split(u' ', Qt::SkipEmptyParts)) {
        // StrictMode makes QUrl refuse text that tolerant parsing would repair, so such an entry
        // is reported as malformed.
        const QUrl url(text, QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || url.isRelative() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            setup.Problem = Malformed("FORWARD_URL", text,
                                      "an http:// or https:// address of a "
                                      "server");
            return setup;
        }
        if (!url.userInfo().isEmpty()) {
            // Never repeated: the password would be in the status line.
            setup.Problem =
                CannotStart(QStringLiteral("conf.ini: FORWARD_URL %1 holds a user name or "
                                           "password; give the address without them (they "
                                           "would be kept in the archive)")
                                .arg(url.toString(QUrl::RemoveUserInfo)));
            return setup;
        }
        // The fragment is removed before the duplicate test, so entries that differ only after '#'
        // count as one, and the first one keeps its place.
        const QString normal = url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
        if (!s.Urls.contains(normal)) s.Urls << normal;
    }
    setup.Is = ForwardSetup::State::Ready;
    return setup;
}

// Skips lines with no '=' and lines whose very first character is '#'. A '#' after leading spaces
// does not start a comment; such a line only gives a key that matches nothing. Unknown keys are
// ignored. The key ends at the first '=', so a value may itself hold '='.
ConfIni ParseConfIni(const QString& text) {
    ConfIni conf;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        // Removes the CR of a CR LF end; a CR anywhere else stays in the value.
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty() || line.front() == u'#') continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue; // not an entry
        const QString key = TrimSpaces(QStringView(line).left(eq));
        const QString value = TrimSpaces(QStringView(line).mid(eq + 1));
        if (KeyIs(key, "IMAGE_PATH")) {
            conf.ImageDir = value;
        } else if (KeyIs(key, "TCP_SERVER")) {
            conf.Server = value;
            // Set even for an empty value, so "TCP_SERVER =" can be told apart from no line at
            // all.
            conf.ServerGiven = true;
        } else if (KeyIs(key, "TCP_PORT")) {
            conf.PortText = value;
            bool ok = false;
            // "0080" gives port 80 and is valid. "70000" or "http" set PortValid false, set Port
            // to 0 and fill the message. A later valid line clears the message again.
            const int port = value.toInt(&ok, 10);
            conf.PortValid = ok && port >= 1 && port <= 65535;
            conf.Port = conf.PortValid ? port : 0;
            conf.PortMessage =
                conf.PortValid ? QString()
                               : QStringLiteral("conf.ini: TCP_PORT \"%1\" is not a port number "
                                                "(1..65535); the TCP client has no port")
                                     .arg(value);
        } else if (KeyIs(key, "SCREENSHOT")) {
            conf.ScreenshotVisible = IsYes(value);
        } else if (KeyIs(key, "RECONNECT")) {
            conf.Reconnect = IsYes(value);
        } else if (KeyIs(key, "CALLSIGN")) {
            conf.Callsign = value;
        } else if (KeyIs(key, "ARCHIVE")) {
            // Unlike the YES switches, any value other than "NO", an empty one included, keeps the
            // archive on.
            conf.ArchiveOn = value.compare(QLatin1String("NO"), Qt::CaseInsensitive) != 0;
        } else if (KeyIs(key, "FORWARD")) {
            conf.Forward = IsYes(value);
        } else if (KeyIs(key, "LATITUDE")) {
            conf.Latitude = value;
        } else if (KeyIs(key, "LONGITUDE")) {
            conf.Longitude = value;
        } else if (KeyIs(key, "NORAD_ID")) {
            conf.NoradId = value;
        } else if (KeyIs(key, "FORWARD_URL")) {
            conf.ForwardUrl = value;
        }
    }
    return conf;
}

ConfIni ReadConfIni(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives a default ConfIni: Forward off, Port 0, no optional value
    // set.
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The bytes are decoded with the local 8-bit encoding before the lines are split.
    return ParseConfIni(QString::fromLocal8Bit(file.readAll()));
}

QString ConfIniPath() {
    return ProgramFileLocations().ConfIni;
}

} // namespace orv
