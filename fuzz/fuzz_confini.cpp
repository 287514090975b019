// Any bytes as conf.ini: a port is 0 or a TCP port, an invalid port says so,
// and the entries are read the same way every time.
#include "confini.h"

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
    return 0;
}
