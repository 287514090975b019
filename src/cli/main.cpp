// orvanta-tlm: the decoder without a window, for batch work and scripting.
#include "commands.h"
#include "version.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
const char* const UsageText =
    "Usage: orvanta-tlm COMMAND [OPTIONS] ...\n"
    "\n"
    "Commands:\n"
    "  csv [--kiss|--satnogs] [-o OUT] FILE...   write the CSV export of FILEs\n"
    "  report [--kiss|--satnogs] [-n N] [-o OUT] FILE...\n"
    "                                            write the TLM report of record N (default 1)\n"
    "  listen [--server HOST] [--port PORT] [--log-dir DIR]\n"
    "                                            receive live from a KISS-over-TCP server\n"
    "  --help                                    this text\n"
    "  --version                                 the version\n"
    "\n"
    "Without --kiss or --satnogs a FILE ending in .csv is a SatNOGS export, any other a KISS log.\n"
    "Files are loaded in the desktop program's order (alphabetical, case ignored).\n"
    "csv has no record limit: it writes every beacon it decodes.\n"
    "Without -o the output goes to standard output. Input files are never modified.\n"
    "listen takes its defaults from conf.ini; 'orvanta-tlm listen --help' shows where\n"
    "that file and the daily log are.\n";
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        std::fputs(UsageText, stderr);
        return 2;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        std::fputs(UsageText, stdout);
        return 0;
    }
    if (command == QLatin1String("--version")) {
        std::printf("orvanta-tlm %s\n", orv::VersionNumber);
        return 0;
    }
    if (command == QLatin1String("csv")) return orv::cli::RunCsv(args);
    if (command == QLatin1String("report")) return orv::cli::RunReport(args);
    if (command == QLatin1String("listen")) return orv::cli::RunListen(args);
    std::fprintf(stderr, "orvanta-tlm: unknown command '%s'\n\n%s", qPrintable(command), UsageText);
    return 2;
}
