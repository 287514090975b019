// orvanta-decoder: the desktop program.
#include "artwork.h"
#include "fieldreaders.h"
#include "filelocations.h"
#include "mainwindow.h"
#include "version.h"

#include <QApplication>
#include <cstdio>
#include <string_view>

namespace {

// "--help", "-h" or "--version" among the arguments; empty when none is.
std::string_view InfoOption(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h" || arg == "--version") return arg;
    }
    return {};
}

void PrintHelp() {
    std::printf("Usage: orvanta-decoder [--help | --version]\n"
                "The Orvanta Telemetry Decoder: decodes the beacon telemetry of the Orvanta\n"
                "satellite from KISS logs, SatNOGS exports or a KISS-over-TCP server, and\n"
                "shows, charts and exports it.\n"
                "\n"
                "  -h, --help   this text\n"
                "  --version    the version\n"
                "The options of every Qt program work as well (-platform NAME, -style NAME, ...).\n"
                "\n"
                "%s"
                "\n"
                "The command-line tool is orvanta-tlm (orvanta-tlm --help).\n",
                qPrintable(orv::FileLocationsText(orv::ProgramFileLocations(),
                                                  QCoreApplication::applicationDirPath())));
}

} // namespace

int main(int argc, char* argv[]) {
    // Answered without a window, so they work without a display too.
    if (const std::string_view option = InfoOption(argc, argv); !option.empty()) {
        QCoreApplication app(argc, argv);
        if (option == "--version")
            std::printf("orvanta-decoder %s\n", orv::VersionNumber);
        else
            PrintHelp();
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(orv::ProgramTitle));
    QApplication::setApplicationVersion(QLatin1String(orv::VersionNumber));
    QGuiApplication::setDesktopFileName(QLatin1String(orv::DesktopId));
    QApplication::setWindowIcon(orv::ProgramIcon());
    orv::MainWindow window;
    window.show();
    return app.exec();
}
