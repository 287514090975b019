#include "confini.h"
#include "filelocations.h"

#include <QFile>
#include <QStringList>

namespace orv {

namespace {
// Only spaces are removed; tabs stay part of the key or value, the rule the
// existing conf.ini files were written for.
QString TrimSpaces(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return s.mid(b, e - b).toString();
}

bool KeyIs(const QString& key, const char* name) {
    return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A switch is on when its value is "YES", in any case; any other value, an
// empty one included, is off.
bool IsYes(const QString& value) {
    return value.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
}
} // namespace

ConfIni ParseConfIni(const QString& text) {
    ConfIni conf;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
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
            conf.ServerGiven = true;
        } else if (KeyIs(key, "TCP_PORT")) {
            conf.PortText = value;
            bool ok = false;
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
            conf.ArchiveOn = value.compare(QLatin1String("NO"), Qt::CaseInsensitive) != 0;
        }
    }
    return conf;
}

ConfIni ReadConfIni(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return ParseConfIni(QString::fromLocal8Bit(file.readAll()));
}

QString ConfIniPath() {
    return ProgramFileLocations().ConfIni;
}

} // namespace orv
