// orvanta-tlm archive: import files into the station archive, export its
// beacons as CSV, list its passes, show its figures, and add the daily logs
// of a folder to it.
#include "commandline.h"
#include "commands.h"
#include "fileimport.h"
#include "stopsignals.h"

#include "archivequery.h"
#include "archivewriter.h"
#include "confini.h"
#include "display.h"
#include "exports.h"
#include "fileload.h"
#include "filelocations.h"
#include "kisslog.h"
#include "programstate.h"
#include "satnogs.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>

namespace orv::cli {

namespace {

// Printed on standard output for --help, whether as the first argument or after a subcommand, and
// on standard error when no argument is given. Parse appends the channel list only for export's
// help.
constexpr const char* ArchiveUsage =
    "Usage: orvanta-tlm archive COMMAND [--archive FILE] [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  import [--kiss|--satnogs] [--station CALL] FILE...\n"
    "                       add the beacons of KISS logs and SatNOGS exports\n"
    "  export [--from T] [--to T] [--channels a,b] [-o OUT]\n"
    "                       CSV: the UTC time, then the channels, one line per beacon\n"
    "  passes [--from T] [--to T]\n"
    "                       the passes: start and end (UTC), beacons, receptions, stations\n"
    "  stats                beacons, receptions, first and last, size on disk\n"
    "  rebuild --from-logs DIR\n"
    "                       add every KISS log (*.kss) of DIR, such as the daily logs\n"
    "\n"
    "--archive FILE uses FILE instead of the program's archive (archive.sqlite beside\n"
    "the daily log: 'orvanta-tlm listen --help' shows where). Receptions are recorded\n"
    "for the station CALLSIGN of conf.ini unless --station says otherwise.\n"
    "T is a UTC time: yyyy-MM-dd, yyyy-MM-dd HH:mm, yyyy-MM-dd HH:mm:ss or\n"
    "yyyy-MM-dd HH:mm:ss.fff (a T may stand between date and time, a Z at the end).\n"
    "--from includes its time, --to does not. --channels takes column names of the\n"
    "archive ('orvanta-tlm archive export --help' lists them).\n";

// RunArchive switches on this value after Parse has accepted the line.
enum class Sub { Import, Export, Passes, Stats, Rebuild };

// Parse registers exactly these options with Qt, and has() consults the same lists. An option
// missing here is therefore refused by Qt as unknown for that subcommand.
struct SubDef {
    Sub Which;
    const char* Name;
    // Options with a value, options without one.
    std::span<const char* const> Valued;
    std::span<const char* const> Flags;
    // When true, at least one positional argument is required. When false, any positional argument
    // is an error. Only import sets it.
    bool TakesFiles;
};

// "archive" appears in every valued list, so each subcommand accepts --archive.
constexpr const char* ImportValued[] = {"archive", "station"};
constexpr const char* ImportFlags[] = {"kiss", "satnogs"};
constexpr const char* ExportValued[] = {"archive", "from", "to", "channels", "output"};
constexpr const char* RangeValued[] = {"archive", "from", "to"};
constexpr const char* ArchiveValued[] = {"archive"};
constexpr const char* RebuildValued[] = {"archive", "from-logs", "station"};

// RunArchive looks an entry up by an exact, case-sensitive match of the first argument against
// Name.
constexpr SubDef Subs[] = {
    {Sub::Import, "import", ImportValued, ImportFlags, true},
    {Sub::Export, "export", ExportValued, {}, false},
    {Sub::Passes, "passes", RangeValued, {}, false},
    {Sub::Stats, "stats", ArchiveValued, {}, false},
    {Sub::Rebuild, "rebuild", RebuildValued, {}, false},
};

// What the command line of one archive command asks for.
struct ArchiveLine {
    // Points into the static Subs table, so it stays valid for the whole run. Say uses it to put
    // the subcommand's name in messages.
    const SubDef* Def = nullptr;
    QString Archive;
    bool ArchiveGiven = false;
    // True only for the program's default archive when the file locations ask for the folder to be
    // created. A path given with --archive never gets its folder created here.
    bool CreateArchiveDir = false;
    // The --station value if given, otherwise the callsign read from conf.ini.
    QString Station;
    // Left empty when neither --kiss nor --satnogs is given. Import then decides per file with
    // FileKindOf.
    std::optional<FileKind> Kind;
    // Each bound is set only when its option is given.
    UtcRange Range;
    // Channel indices in the order they were named on the command line.
    std::vector<int> Channels;
    // An empty value sends the export to standard output.
    QString Output;
    // Set only for rebuild, where it is required.
    QString LogDir;
    // Positional arguments. Only import accepts them.
    QStringList Files;
};

// With def null, as for an unknown subcommand, the prefix is just "orvanta-tlm archive:". With a
// def it reads, for example, "orvanta-tlm archive export:".
void Say(const SubDef* def, const QString& text) {
    std::fprintf(stderr, "orvanta-tlm archive%s%s: %s\n", def ? " " : "", def ? def->Name : "",
                 text.toLocal8Bit().constData());
}

// Prints the message and the help hint on standard error, then hands ExitBadUsage back for the
// caller to return.
int Usage(const SubDef* def, const QString& text) {
    Say(def, text);
    std::fputs("Try 'orvanta-tlm archive --help'.\n", stderr);
    return ExitBadUsage;
}

// A name is added with a leading space to a line that begins with one space. The line is flushed
// once the name and its space would pass 78 characters: a 72-character line and a 6-character name
// give 79, so the name starts a new line.
QString ChannelList() {
    QString text = QStringLiteral("Channels (column names, in the order of the value panel):\n");
    QString line = QStringLiteral(" ");
    for (int i = 0; i < ChannelCount; ++i) {
        const QString name = QString::fromStdString(ChannelColumnName(i));
        if (line.size() + name.size() + 1 > 78) {
            text += line + u'\n';
            line = QStringLiteral(" ");
        }
        line += u' ' + name;
    }
    return text + line + u'\n';
}

// The options of the command in Qt's parser, long-option mode as elsewhere.
std::variant<ArchiveLine, int> Parse(const SubDef& def, const QStringList& args) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* name : def.Valued) {
        QStringList names{QLatin1String(name)};
        // Only "output" gets a short alias, so "-o" and "--output" are the same option.
        if (QLatin1String(name) == QLatin1String("output")) names.prepend(QStringLiteral("o"));
        parser.addOption(QCommandLineOption(names, QString(), QStringLiteral("value")));
    }
    for (const char* name : def.Flags) parser.addOption(QCommandLineOption(QLatin1String(name)));
    // --help is registered for every subcommand but sits in no SubDef list, so has() never reports
    // it. The parser is asked about it directly.
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    const bool parsed = parser.parse(QStringList{QStringLiteral("orvanta-tlm")} + args);
    // Help wins over parse errors: "export --bogus --help" still prints the usage and exits
    // ExitOk.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(ArchiveUsage, stdout);
        if (def.Which == Sub::Export) std::fputs(qPrintable(ChannelList()), stdout);
        return ExitOk;
    }
    if (!parsed) return Usage(&def, parser.errorText());

    // Answers false for a name outside this subcommand's lists without asking the parser. The
    // shared steps below can then ask about every option, and Qt's isSet is never queried for an
    // option it does not know.
    const auto has = [&](const char* name) {
        for (const char* n : def.Valued)
            if (!qstrcmp(n, name)) return parser.isSet(QLatin1String(name));
        for (const char* n : def.Flags)
            if (!qstrcmp(n, name)) return parser.isSet(QLatin1String(name));
        return false;
    };
    const auto value = [&](const char* name) { return parser.value(QLatin1String(name)); };

    ArchiveLine line;
    line.Def = &def;
    // conf.ini and the file locations are read even when --archive and --station are given,
    // because both defaults are worked out first.
    const FileLocations files = ProgramFileLocations();
    const ConfIni conf = ReadConfIni(files.ConfIni);
    line.ArchiveGiven = has("archive");
    line.Archive = line.ArchiveGiven ? value("archive") : files.Archive;
    line.CreateArchiveDir = !line.ArchiveGiven && files.CreateLogDir;
    line.Station = has("station") ? value("station") : conf.Callsign;
    // A valued option written with an empty value, such as --station= or --archive "", is refused
    // here. An empty value therefore never silently replaces a default.
    for (const char* name : def.Valued)
        if (has(name) && value(name).isEmpty())
            return Usage(&def, QStringLiteral("option --%1 needs a value").arg(name));

    // The two flags are checked against each other before either one sets Kind.
    if (has("kiss") && has("satnogs"))
        return Usage(&def, QStringLiteral("--kiss and --satnogs exclude each other"));
    if (has("kiss")) line.Kind = FileKind::Kiss;
    if (has("satnogs")) line.Kind = FileKind::Satnogs;
    // Each bound is parsed with ParseUtcArgument. The conditional picks which field of Range
    // receives the parsed time.
    for (const char* name : {"from", "to"}) {
        if (!has(name)) continue;
        const auto t = ParseUtcArgument(value(name).toStdString());
        if (!t)
            return Usage(&def, QStringLiteral("--%1 '%2' is no UTC time such as 2021-04-21 or "
                                              "'2021-04-21 10:13:19'")
                                   .arg(name, value(name)));
        (QLatin1String(name) == QLatin1String("from") ? line.Range.From : line.Range.To) = t;
    }
    if (has("channels")) {
        // The list is split at commas. Each name is trimmed and lowercased before lookup, so " X "
        // is looked up as "x".
        for (const QString& name : value("channels").split(u',')) {
            const int c = ChannelOfColumn(name.trimmed().toLower().toStdString());
            if (c < 0)
                return Usage(&def, QStringLiteral("unknown channel '%1' (see 'orvanta-tlm "
                                                  "archive export --help')")
                                       .arg(name.trimmed()));
            // Order is kept, and a name given twice is added twice.
            line.Channels.push_back(c);
        }
    }
    if (has("output")) line.Output = value("output");
    // Qt only knows --from-logs as a valued option, so its presence is required here.
    if (def.Which == Sub::Rebuild) {
        if (!has("from-logs")) return Usage(&def, QStringLiteral("--from-logs DIR is missing"));
        line.LogDir = value("from-logs");
    }
    line.Files = parser.positionalArguments();
    if (!def.TakesFiles && !line.Files.isEmpty())
        return Usage(&def, QStringLiteral("unknown argument '%1'").arg(line.Files.first()));
    if (def.TakesFiles && line.Files.isEmpty())
        return Usage(&def, QStringLiteral("no input FILE given"));
    return line;
}

// import and rebuild: each file in one transaction, a line of figures for it.
int Import(const ArchiveLine& line, const QStringList& paths, std::optional<FileKind> kind) {
    // Receptions are recorded under line.Station, which is either --station or the conf.ini
    // callsign.
    ArchiveWriterOptions options;
    options.Path = line.Archive;
    options.CreateDir = line.CreateArchiveDir;
    options.Station = line.Station;
    // The loader waits for the writer, with little memory in between.
    options.WaitWhenFull = true;
    options.QueueCapacity = 8192;
    ArchiveWriter writer(options);
    // An archive that cannot be opened ends the command before any file is read.
    if (const ArchiveError error = writer.WaitUntilOpen()) {
        Say(line.Def, error.Text);
        return ExitFailed;
    }
    NoRecords records;
    ProgramState state(records);
    // Pointing the state's Receptions at the writer routes what ImportFile decodes into the
    // archive.
    state.Receptions = &writer;
    int status = ExitOk;
    // The writer's counts are cumulative, so per-file figures are differences. For example,
    // Beacons 120 before a file and 150 after prints 30 new beacons.
    ArchiveWriterCounts before = writer.Counts();
    for (const QString& path : paths) {
        // An explicit --kiss or --satnogs applies to every file. Without one, each path's kind
        // comes from FileKindOf, which is evaluated for every path because value_or takes its
        // argument eagerly.
        const QString reason = ImportFile(state, path, kind.value_or(FileKindOf(path)));
        // Flushing after each file puts that file's writes into the counts before its line is
        // printed. A file that failed to read still gets a line for what it delivered.
        const bool written = writer.Flush();
        const ArchiveWriterCounts after = writer.Counts();
        // A read failure marks the run as failed but moves on to the next file.
        if (!reason.isEmpty()) {
            Say(line.Def, QStringLiteral("cannot read %1: %2").arg(path, reason));
            status = ExitFailed;
        }
        std::printf("%s: %lld beacons: %lld new beacons, %lld new receptions, %lld already "
                    "archived\n",
                    qPrintable(QDir::toNativeSeparators(path)),
                    static_cast<long long>(after.Received - before.Received),
                    static_cast<long long>(after.Beacons - before.Beacons),
                    static_cast<long long>(after.Receptions - before.Receptions),
                    static_cast<long long>(after.Duplicates - before.Duplicates));
        // A write failure ends the loop, so the remaining files are not imported.
        if (!written) {
            Say(line.Def, writer.Problem());
            status = ExitFailed;
            break;
        }
        before = after;
    }
    // The state's link to the writer is cleared before both go out of scope.
    state.Receptions = nullptr;
    std::fflush(stdout);
    return status;
}

int RunImport(const ArchiveLine& line) {
    QStringList paths;
    // Relative names are made absolute, then the files are imported in SortedPaths order.
    for (const QString& f : line.Files) paths << QFileInfo(f).absoluteFilePath();
    return Import(line, SortedPaths(paths), line.Kind);
}

int RunRebuild(const ArchiveLine& line) {
    const QDir dir(line.LogDir);
    // A missing path or a plain file is reported as such rather than as a folder with no logs.
    if (!QFileInfo(line.LogDir).isDir()) {
        Say(line.Def, QStringLiteral("'%1' is no directory").arg(line.LogDir));
        return ExitFailed;
    }
    QStringList paths;
    // Only regular files directly inside the folder count, not subfolders. The suffix after the
    // last dot is compared without case, so "a.b.KSS" counts.
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files))
        if (f.suffix().compare(QLatin1String("kss"), Qt::CaseInsensitive) == 0)
            paths << f.absoluteFilePath();
    if (paths.isEmpty()) {
        Say(line.Def, QStringLiteral("there are no KISS logs (*.kss) in %1")
                          .arg(QDir::toNativeSeparators(line.LogDir)));
        return ExitFailed;
    }
    // Every log is read as KISS. Rebuild has no --kiss or --satnogs option.
    return Import(line, SortedPaths(paths), FileKind::Kiss);
}

// Opens the archive read-only. On failure it reports the error and returns null, so each caller
// only has to return ExitFailed.
std::unique_ptr<Archive> OpenToRead(const ArchiveLine& line) {
    ArchiveOpenOptions options;
    options.Write = false;
    ArchiveError error;
    auto archive = Archive::Open(line.Archive, options, error);
    if (!archive) Say(line.Def, error.Text);
    return archive;
}

int RunExport(const ArchiveLine& line) {
    // An output naming the archive itself is refused before the archive is opened, so export
    // cannot replace the file it reads.
    if (!line.Output.isEmpty() && SameFile(line.Output, line.Archive)) {
        Say(line.Def, QStringLiteral("%1 is the archive").arg(line.Output));
        return ExitFailed;
    }
    const auto archive = OpenToRead(line);
    if (!archive) return ExitFailed;
    ArchiveExportOptions options;
    options.Range = line.Range;
    options.Channels = line.Channels;
    // A file is written beside and renamed over: SIGINT and SIGTERM end the
    // export between two chunks, the new file is removed and the old one
    // stays as it was. Standard output may wait for its reader, so there the
    // signals end the command at once, as they always have.
    std::optional<StopSignals> stops;
    // Signals are watched only for file output. If StopSignals gives no descriptor (Fd below
    // zero), it is dropped and signals behave as without it.
    if (!line.Output.isEmpty()) {
        stops.emplace();
        if (stops->Fd() < 0) stops.reset();
    }
    // Built in every case but opened only for file output. With standard output it stays unused.
    QSaveFile file(line.Output);
    if (!line.Output.isEmpty() && !file.open(QIODevice::WriteOnly)) {
        Say(line.Def, NotWrittenText(line.Output, file.errorString()));
        return ExitFailed;
    }
    bool writeFailed = false;
    // ExportCsv calls this for each chunk. Once a signal has been seen it returns false without
    // writing, so the export stops. writeFailed holds the result of the last write.
    const auto write = [&](std::string_view text) {
        if (stops && stops->Check()) return false;
        const auto n = static_cast<qint64>(text.size());
        const bool ok = line.Output.isEmpty()
                            ? std::fwrite(text.data(), 1, text.size(), stdout) == text.size()
                            : file.write(text.data(), n) == n;
        writeFailed = !ok;
        return ok;
    };
    const bool exported = ExportCsv(*archive, options, write);
    // Checked after ExportCsv whatever it returned, so a signal during the last chunk still
    // cancels the file. The exit status is ExitStoppedBase plus the signal number, such as 15 for
    // SIGTERM.
    if (stops && stops->Check()) {
        file.cancelWriting();
        std::fprintf(stderr, "orvanta-tlm: stopped by signal %d\n", stops->Received());
        return ExitStoppedBase + stops->Received();
    }
    // A false result with no failed write and no signal comes from the archive, so its LastError
    // is reported.
    if (!exported && !writeFailed) {
        Say(line.Def, archive->LastError().Text);
        return ExitFailed;
    }
    if (line.Output.isEmpty()) {
        // Standard output is buffered, so a write error may only show at fflush. Either fflush or
        // writeFailed turns the result into ExitFailed.
        if (std::fflush(stdout) == 0 && !writeFailed) return ExitOk;
        Say(line.Def, QStringLiteral("cannot write to standard output"));
        return ExitFailed;
    }
    // commit renames the new file over Output. When it fails, the old file stays as it was.
    if (!writeFailed && file.commit()) return ExitOk;
    Say(line.Def, NotWrittenText(line.Output, file.errorString()));
    return ExitFailed;
}

// An empty archive has no first or last time and prints "none".
QString TimeText(const std::optional<std::int64_t>& utcMs) {
    return utcMs ? QString::fromStdString(UtcText(*utcMs)) + QStringLiteral(" UTC")
                 : QStringLiteral("none");
}

int RunPasses(const ArchiveLine& line) {
    const auto archive = OpenToRead(line);
    if (!archive) return ExitFailed;
    std::vector<ArchivePass> passes;
    // The range comes from --from and --to. Without them, Range is left unset.
    if (!ReadPasses(*archive, line.Range, passes)) {
        Say(line.Def, archive->LastError().Text);
        return ExitFailed;
    }
    // The header uses the same widths as the rows, so the columns line up.
    std::printf("%-23s  %-23s  %8s  %10s  %8s\n", "start (UTC)", "end (UTC)", "beacons",
                "receptions", "stations");
    for (const ArchivePass& p : passes)
        std::printf("%-23s  %-23s  %8lld  %10lld  %8lld\n", UtcText(p.StartUtcMs).c_str(),
                    UtcText(p.EndUtcMs).c_str(), static_cast<long long>(p.Beacons),
                    static_cast<long long>(p.Receptions), static_cast<long long>(p.Stations));
    // The fflush result decides the exit status, so a full or closed output counts as failure.
    return std::fflush(stdout) == 0 ? ExitOk : ExitFailed;
}

int RunStats(const ArchiveLine& line) {
    const auto archive = OpenToRead(line);
    if (!archive) return ExitFailed;
    ArchiveStats s;
    if (!ReadStats(*archive, s)) {
        Say(line.Def, archive->LastError().Text);
        return ExitFailed;
    }
    const auto n = [](std::int64_t v) { return static_cast<long long>(v); };
    std::printf("archive     %s\n", qPrintable(QDir::toNativeSeparators(line.Archive)));
    std::printf("beacons     %lld\n", n(s.Beacons));
    // BySource entries 0, 1 and 2 are printed as live, kiss-file and satnogs-file, in that order.
    std::printf("receptions  %lld (live %lld, kiss-file %lld, satnogs-file %lld; %lld without "
                "a known time)\n",
                n(s.Receptions), n(s.BySource[0]), n(s.BySource[1]), n(s.BySource[2]),
                n(s.UntimedReceptions));
    std::printf("stations    %lld\n", n(s.Stations));
    std::printf("first       %s\n", qPrintable(TimeText(s.FirstUtcMs)));
    std::printf("last        %s\n", qPrintable(TimeText(s.LastUtcMs)));
    std::printf("size        %lld bytes", n(s.FileBytes));
    // Integer division, skipped for an empty archive to avoid dividing by zero. For example,
    // 1,000,000 bytes for 3,000 beacons prints 333.
    if (s.Beacons > 0) std::printf(" (%lld bytes per beacon)", n(s.FileBytes / s.Beacons));
    std::printf("\n");
    return std::fflush(stdout) == 0 ? ExitOk : ExitFailed;
}

} // namespace

// args holds the words after "archive". With none, the usage goes to standard error with
// ExitBadUsage. Help is recognised here only as the first word.
int RunArchive(const QStringList& args) {
    if (args.isEmpty()) {
        std::fputs(ArchiveUsage, stderr);
        return ExitBadUsage;
    }
    if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        std::fputs(ArchiveUsage, stdout);
        return ExitOk;
    }
    // Parse returns either an exit status, with help or a usage error already printed, or the
    // parsed line to run.
    for (const SubDef& def : Subs) {
        if (args.first() != QLatin1String(def.Name)) continue;
        const auto parsed = Parse(def, args.mid(1));
        if (const int* status = std::get_if<int>(&parsed)) return *status;
        const ArchiveLine& line = std::get<ArchiveLine>(parsed);
        switch (def.Which) {
        case Sub::Import:
            return RunImport(line);
        case Sub::Export:
            return RunExport(line);
        case Sub::Passes:
            return RunPasses(line);
        case Sub::Stats:
            return RunStats(line);
        case Sub::Rebuild:
            return RunRebuild(line);
        }
    }
    // Reached when no subcommand name matches. The null def gives the plain "orvanta-tlm archive:"
    // prefix.
    return Usage(nullptr, QStringLiteral("unknown command '%1'").arg(args.first()));
}

} // namespace orv::cli
