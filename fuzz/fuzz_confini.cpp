// Any bytes as conf.ini: a port is 0 or a TCP port, an invalid port says so,
// and the entries are read the same way every time. Forwarding starts only
// with settings it can send: a position with its hemisphere, a NORAD number,
// http(s) addresses; otherwise one message says why.
#include "confini.h"

#include <QRegularExpression>
#include <QUrl>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const orv::ConfIni a = orv::ParseConfIni(text);
    if (a.Port < 0 || a.Port > 65535) std::abort();
    if (a.PortValid == !a.PortMessage.isEmpty()) std::abort();
    if (a.Server.startsWith(u' ') || a.Server.endsWith(u' ')) std::abort();
    if (a.PortText && (a.PortText->startsWith(u' ') || a.PortText->endsWith(u' '))) std::abort();
    if (!a.ServerGiven && !a.Server.isEmpty()) std::abort();
    if (!a.PortText && (a.Port != 0 || !a.PortValid)) std::abort();
    const orv::ConfIni b = orv::ParseConfIni(text);
    if (a.Port != b.Port || a.Server != b.Server || a.ImageDir != b.ImageDir ||
        a.ServerGiven != b.ServerGiven || a.PortText != b.PortText ||
        a.ScreenshotVisible != b.ScreenshotVisible)
        std::abort();

    const orv::ForwardSetup f = orv::CheckForwardSettings(a);
    if ((f.Is == orv::ForwardSetup::State::Ready) != f.Problem.isEmpty()) std::abort();
    if (f.Is != orv::ForwardSetup::State::Ready) return 0;
    if (!a.Forward || f.Settings.Urls.isEmpty() || f.Settings.Callsign != a.Callsign) std::abort();
    static const QRegularExpression latitude(QStringLiteral("^[0-9]+(\\.[0-9]+)?[NS]$"));
    static const QRegularExpression longitude(QStringLiteral("^[0-9]+(\\.[0-9]+)?[EW]$"));
    static const QRegularExpression norad(QStringLiteral("^[1-9][0-9]*$"));
    if (!latitude.match(f.Settings.Latitude).hasMatch() ||
        !longitude.match(f.Settings.Longitude).hasMatch() ||
        !norad.match(f.Settings.NoradId).hasMatch())
        std::abort();
    if (f.Settings.Latitude.chopped(1).toDouble() > 90 ||
        f.Settings.Longitude.chopped(1).toDouble() > 180)
        std::abort();
    for (const QString& u : f.Settings.Urls) {
        const QUrl url(u);
        if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            std::abort();
    }
    return 0;
}
