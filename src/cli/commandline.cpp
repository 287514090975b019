/*
 * Turns the arguments after the program name into a CommandLine for csv, report or listen, or into
 * an exit status when the line asked for help or the version, or held a usage error.
 * ParseCommandLine picks a CommandDef by the first word. ParseCommand then registers that
 * command's OptionDefs with Qt's parser, answers --help before anything else, and checks the
 * values and the positional files. When Qt refuses the line, ParseFailure scans the arguments
 * again to name the first faulty one in the tool's own words. Error and UsageError print messages
 * that start with the command's name, and a usage error is followed by that command's AfterError
 * text.
 */
#include "commandline.h"

#include "fileaccess.h"
#include "filelocations.h"
#include "programinfo.h"
#include "version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <span>

namespace orv::cli {

namespace {

// Printed on standard output for --help or -h. It goes to standard error when no argument is given
// or the first word is no known command.
constexpr const char* MainUsage =
    "Usage: orvanta-tlm COMMAND [OPTIONS] ...\n"
    "\n"
    "Commands:\n"
    "  csv [--kiss|--satnogs] [-o OUT] FILE...   write the CSV export of FILEs\n"
    "  report [--kiss|--satnogs] [-n N] [-o OUT] FILE...\n"
    "                                            write the TLM report of record N (default 1)\n"
    "  listen [--server HOST] [--port PORT] [--log-dir DIR] [--archive FILE|--no-archive]\n"
    "                                            receive live from a KISS-over-TCP server\n"
    "  archive import|export|passes|stats|rebuild ...\n"
    "                                            the station archive ('orvanta-tlm archive "
    "--help')\n"
    "  forward [--wait S] [FILE...] | --status | --retry-refused\n"
    "                                            send beacons to the telemetry servers\n"
    "                                            ('orvanta-tlm forward --help')\n"
    "  --help                                    this text\n"
    "  --version                                 the version\n"
    "\n"
    "Without --kiss or --satnogs a FILE ending in .csv is a SatNOGS export, any other a KISS log.\n"
    "Files are loaded in the desktop program's order (alphabetical, case ignored).\n"
    "csv has no record limit: it writes every beacon it decodes.\n"
    "Without -o, or with -o -, the output goes to standard output; a device or FIFO\n"
    "given to -o is written into, never replaced. Input files are never modified.\n"
    "listen takes its defaults from conf.ini; 'orvanta-tlm listen --help' shows where\n"
    "that file, the daily log and the archive are.\n";

constexpr const char* CsvUsage = "Usage: orvanta-tlm csv [--kiss|--satnogs] [-o OUT] FILE...\n"
                                 "Writes the CSV export of all beacons in FILEs (no record limit)\n"
                                 "to OUT or standard output.\n";

constexpr const char* ReportUsage =
    "Usage: orvanta-tlm report [--kiss|--satnogs] [-n N] [-o OUT] FILE...\n"
    "Writes the TLM report of record N (default 1) of FILEs\n"
    "to OUT or standard output.\n";

// Also serves as listen's AfterError text, so every usage error of listen is followed by this
// whole text, not by the short hint.
constexpr const char* ListenUsage =
    "Usage: orvanta-tlm listen [--server HOST] [--port PORT] [--log-dir DIR]\n"
    "                          [--archive FILE|--no-archive]\n"
    "Server and port default to TCP_SERVER and TCP_PORT of conf.ini, the log directory\n"
    "to the folder of the daily log (orvanta-tlm listen --help shows both).\n"
    "Every beacon also goes into the station archive (the program's own, or FILE),\n"
    "unless --no-archive is given or conf.ini says ARCHIVE = NO. With FORWARD = YES in\n"
    "conf.ini every beacon is also sent to the telemetry servers of FORWARD_URL, and\n"
    "listen does not start while a setting of forwarding is missing or malformed\n"
    "('orvanta-tlm forward --help').\n";

constexpr const char* HelpHint = "Try 'orvanta-tlm --help'.\n";

// One table entry drives Qt's registration (QtOption), the lookup of a written name (Find) and the
// error wording (ParseFailure). Renaming an option here changes all three together.
struct OptionDef {
    const char* Name;
    const char* ShortName; // null when there is none
    // What the value is, for messages ("a file name"); null for a flag.
    const char* Needs;
};

constexpr OptionDef KissOption{"kiss", nullptr, nullptr};
constexpr OptionDef SatnogsOption{"satnogs", nullptr, nullptr};
// The Needs text completes messages such as "option -o needs a file name", so it is written to
// follow the word "needs".
constexpr OptionDef OutputOption{"output", "o", "a file name"};
constexpr OptionDef RecordOption{"record", "n", "a record number of 1 or more"};
constexpr OptionDef ServerOption{"server", nullptr, "a host name"};
constexpr OptionDef PortOption{"port", nullptr, "a TCP port"};
constexpr OptionDef LogDirOption{"log-dir", nullptr, "a directory"};
constexpr OptionDef ArchiveOption{"archive", nullptr, "a file name"};
constexpr OptionDef NoArchiveOption{"no-archive", nullptr, nullptr};
constexpr OptionDef HelpOption{"help", "h", nullptr};

// An option missing from a command's list is unknown to Qt for that command, so "listen --kiss" is
// refused as an unknown option.
constexpr OptionDef CsvOptions[] = {KissOption, SatnogsOption, OutputOption, HelpOption};
constexpr OptionDef ReportOptions[] = {KissOption, SatnogsOption, OutputOption, RecordOption,
                                       HelpOption};
constexpr OptionDef ListenOptions[] = {ServerOption,  PortOption,      LogDirOption,
                                       ArchiveOption, NoArchiveOption, HelpOption};

struct CommandDef {
    Command Which;
    const char* Name;
    const char* Usage;
    std::span<const OptionDef> Options;
    bool TakesFiles;
    // What follows a usage error on standard error.
    const char* AfterError;
};

// Only csv and report take FILE arguments. Listen refuses any positional argument.
constexpr CommandDef Commands[] = {
    {Command::Csv, "csv", CsvUsage, CsvOptions, true, HelpHint},
    {Command::Report, "report", ReportUsage, ReportOptions, true, HelpHint},
    {Command::Listen, "listen", ListenUsage, ListenOptions, false, ListenUsage},
};

// Matches exactly for Csv, Report and Listen. Any other value falls back to the first entry, csv.
const CommandDef& DefOf(Command which) {
    for (const CommandDef& c : Commands)
        if (c.Which == which) return c;
    return Commands[0];
}

// Compares a name given without dashes against both the long and the short name, so "o" and
// "output" both find OutputOption.
bool Named(const OptionDef& o, QStringView name) {
    return name == QLatin1String(o.Name) || (o.ShortName && name == QLatin1String(o.ShortName));
}

const OptionDef* Find(const CommandDef& def, QStringView name) {
    for (const OptionDef& o : def.Options)
        if (Named(o, name)) return &o;
    return nullptr;
}

// The option name of an argument such as "--output=x" or "-o"; empty for an
// argument that is no option ("x", "-").
QStringView OptionNameOf(const QString& arg) {
    // Worked cases: "--output=x" gives "output", "-o" gives "o", "-n5" gives "n5". Both "-" and
    // "x" give an empty view, so the caller treats them as non-options.
    if (arg.size() < 2 || !arg.startsWith(u'-')) return {};
    QStringView name = QStringView(arg).mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype eq = name.indexOf(u'=');
    return eq < 0 ? name : name.left(eq);
}

// Options are read as Qt's parser reads them in long-option mode: "-o" and
// "--output" alike, a value after "=" or in the next argument.
QCommandLineOption QtOption(const OptionDef& o) {
    QStringList names;
    // The short name is listed first. Either name then reaches the same option in the parser, and
    // values are always read by the long name.
    if (o.ShortName) names << QLatin1String(o.ShortName);
    names << QLatin1String(o.Name);
    return o.Needs ? QCommandLineOption(names, QString(), QStringLiteral("value"))
                   : QCommandLineOption(names);
}

// The option as the user wrote it the last time: "-o" or "--output".
QString Written(const QCommandLineParser& parser, const OptionDef& o) {
    // optionNames lists each option as written, one entry per occurrence, in line order. Scanning
    // from the end gives the last spelling: "-n 0" yields "-n", "--record=0" yields "--record".
    const QStringList found = parser.optionNames();
    for (auto it = found.crbegin(); it != found.crend(); ++it)
        if (Named(o, *it))
            return (it->size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + *it;
    return QStringLiteral("--") + QLatin1String(o.Name);
}

// Why Qt's parser refused the arguments, in this tool's words: the first
// faulty argument.
QString ParseFailure(const CommandDef& def, const QCommandLineParser& parser,
                     const QStringList& args) {
    // Walks the arguments the way Qt reads them and stops at "--", after which everything is
    // positional.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--")) break;
        const QStringView name = OptionNameOf(args[i]);
        if (name.isEmpty()) continue;
        const OptionDef* o = Find(def, name);
        if (!o) return QStringLiteral("unknown option '%1'").arg(args[i]);
        // A value can follow "=" in the same argument. Otherwise an option that needs a value
        // takes the next argument.
        const bool inlineValue = args[i].contains(u'=');
        if (!o->Needs && inlineValue)
            return QStringLiteral("option %1 takes no value").arg(args[i].section(u'=', 0, 0));
        if (o->Needs && !inlineValue) {
            if (i + 1 == args.size())
                return QStringLiteral("option %1 needs %2").arg(args[i], QLatin1String(o->Needs));
            // The next argument is skipped as the value, so in "-o --bogus" the "--bogus" counts
            // as the file name and is not reported.
            ++i; // its value
        }
    }
    // When this scan finds nothing wrong, Qt's own message is passed on unchanged.
    return parser.errorText();
}

std::variant<CommandLine, int> ParseCommand(const CommandDef& def, const QStringList& args) {
    QCommandLineParser parser;
    // Single-dash words such as "-output" are read as long options, the same mode as the archive
    // commands.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionDef& o : def.Options) parser.addOption(QtOption(o));
    // Qt's parse drops the first element as the program name, hence the prepended word.
    const bool parsed = parser.parse(QStringList{QStringLiteral("orvanta-tlm")} + args);
    // Asked for, the help comes whatever else is wrong with the line.
    if (parser.isSet(QLatin1String(HelpOption.Name))) {
        std::fputs(def.Usage, stdout);
        if (def.Which == Command::Listen)
            std::fputs(qPrintable(FileLocationsText(ProgramFileLocations(),
                                                    QCoreApplication::applicationDirPath())),
                       stdout);
        return ExitOk;
    }
    if (!parsed) return UsageError(def.Which, ParseFailure(def, parser, args));
    // Only the command's own options are asked for: Qt warns about any other.
    auto isSet = [&](const OptionDef& o) {
        // Find guards the query, so asking about KissOption under listen answers false without the
        // parser warning about an option it was never given.
        return Find(def, QString::fromLatin1(o.Name)) && parser.isSet(QLatin1String(o.Name));
    };
    auto value = [&](const OptionDef& o) { return parser.value(QLatin1String(o.Name)); };

    CommandLine line;
    line.Which = def.Which;
    // Checked before either flag sets Kind. With neither flag, Kind stays unset.
    if (isSet(KissOption) && isSet(SatnogsOption))
        return UsageError(def.Which, QStringLiteral("--kiss and --satnogs exclude each other"));
    if (isSet(KissOption)) line.Kind = FileKind::Kiss;
    if (isSet(SatnogsOption)) line.Kind = FileKind::Satnogs;
    if (isSet(OutputOption)) {
        line.Output = value(OutputOption);
        // "-o=" or "-o ''" leaves an empty value, which is refused here rather than treated as
        // standard output.
        if (line.Output.isEmpty())
            return UsageError(def.Which, QStringLiteral("option %1 needs %2")
                                             .arg(Written(parser, OutputOption),
                                                  QLatin1String(OutputOption.Needs)));
    }
    if (isSet(RecordOption)) {
        bool ok = false;
        // "0", "-3" and "abc" are all refused. For "-n 0" the message reads "option -n needs a
        // record number of 1 or more, not '0'".
        line.Record = value(RecordOption).toLongLong(&ok);
        if (!ok || line.Record < 1)
            return UsageError(def.Which,
                              QStringLiteral("option %1 needs %2, not '%3'")
                                  .arg(Written(parser, RecordOption),
                                       QLatin1String(RecordOption.Needs), value(RecordOption)));
    }
    if (isSet(ServerOption)) line.Server = value(ServerOption);
    if (isSet(PortOption)) {
        bool ok = false;
        const int port = value(PortOption).toInt(&ok);
        // The port must lie in 1..65535, so "0", "70000" and "http" are refused.
        if (!ok || port < 1 || port > 65535)
            return UsageError(def.Which,
                              QStringLiteral("'%1' is not a TCP port").arg(value(PortOption)));
        line.Port = port;
    }
    if (isSet(LogDirOption)) line.LogDir = value(LogDirOption);
    if (isSet(ArchiveOption) && isSet(NoArchiveOption))
        return UsageError(def.Which,
                          QStringLiteral("--archive and --no-archive exclude each other"));
    if (isSet(ArchiveOption)) {
        line.Archive = value(ArchiveOption);
        // Archive is an optional that is set only when --archive is given, so the dereference
        // happens only after a value was stored.
        if (line.Archive->isEmpty())
            return UsageError(def.Which, QStringLiteral("option --archive needs a file name"));
    }
    line.NoArchive = isSet(NoArchiveOption);

    // Positional arguments, including everything after "--".
    line.Files = parser.positionalArguments();
    if (!def.TakesFiles && !line.Files.isEmpty())
        return UsageError(def.Which,
                          QStringLiteral("unknown argument '%1'").arg(line.Files.first()));
    if (def.TakesFiles && line.Files.isEmpty())
        return UsageError(def.Which, QStringLiteral("no input FILE given"));
    return line;
}

} // namespace

// The message starts with the command's name, for example "orvanta-tlm report: ...". The text goes
// through FileNameText before conversion to the local encoding.
void Error(Command command, const QString& text) {
    std::fprintf(stderr, "orvanta-tlm %s: %s\n", DefOf(command).Name,
                 FileNameText(text).toLocal8Bit().constData());
}

// The caller returns this value as the exit status. The text after the message is the command's
// AfterError.
int UsageError(Command command, const QString& text) {
    Error(command, text);
    std::fputs(DefOf(command).AfterError, stderr);
    return ExitBadUsage;
}

// Help and version are recognised only as the first argument. In "csv --version" the second word
// reaches csv's parser and is refused as an unknown option.
std::variant<CommandLine, int> ParseCommandLine(const QStringList& args) {
    if (args.isEmpty()) {
        std::fputs(MainUsage, stderr);
        return ExitBadUsage;
    }
    const QString& first = args.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        std::fputs(MainUsage, stdout);
        return ExitOk;
    }
    if (first == QLatin1String("--version")) {
        std::printf("orvanta-tlm %s\n", VersionNumber);
        return ExitOk;
    }
    for (const CommandDef& def : Commands)
        if (first == QLatin1String(def.Name)) return ParseCommand(def, args.mid(1));
    // An unknown first word is reported together with the full main usage, both on standard error.
    std::fprintf(stderr, "orvanta-tlm: unknown command '%s'\n\n%s",
                 FileNameText(first).toLocal8Bit().constData(), MainUsage);
    return ExitBadUsage;
}

} // namespace orv::cli
