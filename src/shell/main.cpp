// orvanta-decoder: the desktop program.
#include "arguments.h"
#include "artwork.h"
#include "fileaccess.h"
#include "filelocations.h"
#include "longrun.h"
#include "mainwindow.h"
#include "programinfo.h"
#include "version.h"

#include <QApplication>
#include <QTimer>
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
    std::printf("Usage: orvanta-decoder [OPTION]... [--] [FILE]...\n"
                "The Orvanta Telemetry Decoder: decodes the beacon telemetry of the Orvanta\n"
                "satellite from KISS logs, SatNOGS exports or a KISS-over-TCP server, and\n"
                "shows, charts and exports it.\n"
                "\n"
                "FILEs are opened in the window as \"Open KISS File\" and \"Open SatNOGS CSV\"\n"
                "open the files chosen in their dialog: in name order (case ignored), a FILE\n"
                "ending in .csv (any case) as a SatNOGS export, any other as a KISS log. A\n"
                "SatNOGS export without any CR LF, if it is text, gets CR LF line ends\n"
                "written into it first; KISS logs are never modified. A FILE that cannot be\n"
                "read, a device or a FIFO is named in the status line and the others are\n"
                "opened. A cancelled open dialog opens them again. Files dropped on the\n"
                "window are opened the same way.\n"
                "\n"
                "  -h, --help   this text\n"
                "  --version    the version\n"
                "  --           every later argument is a FILE\n"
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
    orv::ReturnLargeBlocksWhenFreed();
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
    // What the toolkit left after taking its own options, read from the bytes
    // themselves: a FILE whose name is no UTF-8 is then refused by name rather
    // than taken for another file.
    const orv::DecoderArguments args =
        orv::ParseDecoderArguments(orv::ArgumentsFromArgv(argc, argv));
    if (!args.UnknownOption.isEmpty()) {
        std::fprintf(stderr,
                     "orvanta-decoder: unknown option '%s'\n"
                     "Try 'orvanta-decoder --help'.\n",
                     qPrintable(orv::FileNameText(args.UnknownOption)));
        return 2;
    }
    orv::MainWindow window;
    window.show();
    // Opened once the event loop runs, so the window is drawn while they load
    // and Exit ends the program during the load.
    if (!args.Files.isEmpty())
        QTimer::singleShot(0, &window, [&window, files = args.Files] { window.OpenFiles(files); });
    return app.exec();
}
