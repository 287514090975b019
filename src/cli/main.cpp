// orvanta-tlm: the decoder without a window, for batch work and scripting.
#include "commandline.h"
#include "commands.h"
#include "fileaccess.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // From the bytes themselves: a file name that is no UTF-8 is then refused
    // by name rather than taken for another file.
    const QStringList args = orv::ArgumentsFromArgv(argc, argv);
    if (!args.isEmpty() && args.first() == QLatin1String("archive"))
        return orv::cli::RunArchive(args.mid(1));
    if (!args.isEmpty() && args.first() == QLatin1String("forward"))
        return orv::cli::RunForward(args.mid(1));
    const auto parsed = orv::cli::ParseCommandLine(args);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const orv::cli::CommandLine& line = std::get<orv::cli::CommandLine>(parsed);
    switch (line.Which) {
    case orv::cli::Command::Csv:
        return orv::cli::RunCsv(line);
    case orv::cli::Command::Report:
        return orv::cli::RunReport(line);
    case orv::cli::Command::Listen:
        return orv::cli::RunListen(line);
    }
    return orv::cli::ExitBadUsage;
}
