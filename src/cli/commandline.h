#pragma once
// The command line of orvanta-tlm: one parser for every command.

#include "fileload.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace orv::cli {

enum class Command { Csv, Report, Listen };

// What the command line asks for. Options a command does not have stay
// unset.
struct CommandLine {
    Command Which = Command::Csv;
    // csv and report
    std::optional<FileKind> Kind; // --kiss or --satnogs
    QString Output;               // -o; empty for standard output
    qint64 Record = 1;            // -n (report)
    QStringList Files;
    // listen
    std::optional<QString> Server;
    std::optional<int> Port;
    std::optional<QString> LogDir;
    std::optional<QString> Archive; // --archive
    bool NoArchive = false;         // --no-archive
};

// Exit statuses.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitBadUsage = 2;
// A command that writes a file and was stopped by SIGINT or SIGTERM ends with
// 128 + the signal's number, as a shell reports a command a signal ended.
inline constexpr int ExitStoppedBase = 128;

// Parses the arguments after the program name. Gives the command line, or the
// exit status when the program ends here: after --help or --version (0) or a
// usage error, which has been reported on standard error (2).
std::variant<CommandLine, int> ParseCommandLine(const QStringList& args);

// Reports a usage error of the command found after parsing (such as a missing
// server) as the parser reports its own; returns ExitBadUsage.
int UsageError(Command command, const QString& text);

// "orvanta-tlm <command>: <text>" on standard error.
void Error(Command command, const QString& text);

} // namespace orv::cli
