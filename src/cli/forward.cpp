// orvanta-tlm forward: sends the beacons of old KISS logs and SatNOGS exports,
// and whatever else waits in the archive's forwarding queue, to the telemetry
// servers of FORWARD_URL; shows the queue per server; puts refused receptions
// back in the queue.
#include "commandline.h"
#include "commands.h"
#include "fileimport.h"
#include "stopsignals.h"

#include "archivewriter.h"
#include "confini.h"
#include "fileload.h"
#include "filelocations.h"
#include "forwarder.h"
#include "outbox.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <map>

namespace orv::cli {

namespace {

// Printed on standard output for -h or --help, which ends the command with status 0.
constexpr const char* ForwardUsage =
    "Usage: orvanta-tlm forward [--archive FILE] [--wait S] [--kiss|--satnogs] [FILE...]\n"
    "       orvanta-tlm forward --retry-refused [--archive FILE] [--wait S]\n"
    "       orvanta-tlm forward --status [--archive FILE]\n"
    "\n"
    "Sends the beacons of FILEs (KISS logs and SatNOGS exports) to the telemetry servers\n"
    "of FORWARD_URL in conf.ini, with their reception times from the files, and every\n"
    "other reception waiting in the archive's forwarding queue. FILEs are added to the\n"
    "archive first, as 'orvanta-tlm archive import' adds them. A beacon without a known\n"
    "UTC reception time is never sent, and none is sent twice to a server that took it.\n"
    "\n"
    "  --wait S          return when nothing is left waiting, or after S seconds (default\n"
    "                    60; 0: only queue), leaving the rest queued for the next\n"
    "                    forward, listen or the window\n"
    "  --retry-refused   put the receptions the servers refused back in the queue, then send\n"
    "  --status          print per server: sent, waiting, refused, the last error and the\n"
    "                    next try\n"
    "  --archive FILE    use FILE instead of the program's archive\n"
    "  --kiss, --satnogs read every FILE as a KISS log or a SatNOGS export (else by name:\n"
    "                    *.csv is a SatNOGS export)\n"
    "\n"
    "Sending needs FORWARD = YES, CALLSIGN, LATITUDE, LONGITUDE, NORAD_ID and FORWARD_URL\n"
    "in conf.ini ('orvanta-tlm listen --help' shows where it is). One program at a time\n"
    "forwards from an archive: while the window or listen does, forward only queues.\n"
    "Exit status: 0 when nothing is left waiting and nothing was refused, 1 otherwise,\n"
    "2 for a mistake on the command line or in conf.ini.\n";

// Seconds --wait takes at most (a year).
constexpr qint64 MaxWaitSeconds = 366LL * 24 * 3600;

// The forward command line once checked. Archive is never empty. CreateArchiveDir is set only when
// the program's own archive location is used. WaitSeconds stays within 0 to MaxWaitSeconds.
struct ForwardLine {
    QString Archive;
    bool CreateArchiveDir = false;
    qint64 WaitSeconds = 60;
    bool Status = false;
    bool RetryRefused = false;
    std::optional<FileKind> Kind;
    QStringList Files;
};

void Say(const QString& text) {
    std::fprintf(stderr, "orvanta-tlm forward: %s\n", text.toLocal8Bit().constData());
}

// Returns ExitBadUsage so that Parse can return it as the variant's exit status.
int Usage(const QString& text) {
    Say(text);
    std::fputs("Try 'orvanta-tlm forward --help'.\n", stderr);
    return ExitBadUsage;
}

// The first 19 characters of UtcText followed by " UTC", or an empty text when there is no time.
QString TimeText(const std::optional<std::int64_t>& utcMs) {
    return utcMs ? QString::fromStdString(UtcText(*utcMs).substr(0, 19)) + QStringLiteral(" UTC")
                 : QString();
}

// Gives the parsed line, or the exit status when the command ends here. conf is needed only to
// know whether the program's archive is on when --archive is absent.
std::variant<ForwardLine, int> Parse(const QStringList& args, const ConfIni& conf) {
    QCommandLineParser parser;
    // A single dash before a word is read as a long option, so -wait 5 is the same as --wait 5.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* name : {"archive", "wait"})
        parser.addOption(QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("v")));
    for (const char* name : {"status", "retry-refused", "kiss", "satnogs"})
        parser.addOption(QCommandLineOption(QLatin1String(name)));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    // QCommandLineParser takes the first argument as the program name, so one is put before the
    // arguments.
    const bool parsed = parser.parse(QStringList{QStringLiteral("orvanta-tlm")} + args);
    // Help is looked at before the parse result, so --help is printed even when other arguments
    // are wrong.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(ForwardUsage, stdout);
        return ExitOk;
    }
    if (!parsed) return Usage(parser.errorText());
    const auto has = [&](const char* name) { return parser.isSet(QLatin1String(name)); };
    const auto value = [&](const char* name) { return parser.value(QLatin1String(name)); };

    ForwardLine line;
    const FileLocations files = ProgramFileLocations();
    if (has("archive")) {
        line.Archive = value("archive");
        // An option given with an empty value, such as --archive=, is refused here.
        if (line.Archive.isEmpty()) return Usage(QStringLiteral("option --archive needs a value"));
    } else if (!conf.ArchiveOn) {
        return Usage(QStringLiteral("the archive is off (ARCHIVE = NO in conf.ini), and "
                                    "forwarding keeps its queue there; give --archive FILE"));
    } else {
        line.Archive = files.Archive;
        // Only the program's own archive location may have its directory created.
        line.CreateArchiveDir = files.CreateLogDir;
    }
    if (has("wait")) {
        bool ok = false;
        line.WaitSeconds = value("wait").toLongLong(&ok);
        // Rejects text that is not a number, negative values and values over a year. An example:
        // --wait 90s fails toLongLong and ends with status 2.
        if (!ok || line.WaitSeconds < 0 || line.WaitSeconds > MaxWaitSeconds)
            return Usage(QStringLiteral("--wait '%1' is no number of seconds (0 or more)")
                             .arg(value("wait")));
    }
    line.Status = has("status");
    line.RetryRefused = has("retry-refused");
    if (has("kiss") && has("satnogs"))
        return Usage(QStringLiteral("--kiss and --satnogs exclude each other"));
    // With neither option, Kind stays unset and each file's kind is taken from its name.
    if (has("kiss")) line.Kind = FileKind::Kiss;
    if (has("satnogs")) line.Kind = FileKind::Satnogs;
    line.Files = parser.positionalArguments();
    // --status only reads the queues, so anything that would queue or send is refused with it.
    if (line.Status && (line.RetryRefused || has("wait") || !line.Files.isEmpty() || line.Kind))
        return Usage(QStringLiteral("--status takes no files and no other option but "
                                    "--archive"));
    return line;
}

// --status: the archive's queues, whether or not forwarding is set up.
int PrintStatus(const ForwardLine& line, const ForwardSetup& setup) {
    // The archive is opened without write access, so --status changes nothing in it.
    ArchiveOpenOptions options;
    options.Write = false;
    ArchiveError error;
    const auto archive = Archive::Open(line.Archive, options, error);
    if (!archive) {
        Say(error.Text);
        return ExitFailed;
    }
    Outbox outbox(*archive);
    std::vector<OutboxTarget> targets;
    if (!outbox.ReadTargets(targets)) {
        Say(archive->LastError().Text);
        return ExitFailed;
    }
    const QStringList configured = setup.Settings.Urls;
    // A configured URL that the outbox has never seen is added as a new target, so every server in
    // FORWARD_URL is listed.
    for (const QString& url : configured) {
        const bool known = std::any_of(targets.begin(), targets.end(),
                                       [&](const OutboxTarget& t) { return t.Url == url; });
        if (!known) {
            OutboxTarget t;
            t.Url = url;
            targets.push_back(t);
        }
    }
    std::printf("archive  %s\n", qPrintable(QDir::toNativeSeparators(line.Archive)));
    // When forwarding is not ready, the problem is printed, but the queues are still listed and
    // the exit status does not depend on it.
    if (setup.Is != ForwardSetup::State::Ready) std::printf("%s\n", qPrintable(setup.Problem));
    if (targets.empty()) std::printf("nothing has been queued for forwarding\n");
    for (const OutboxTarget& t : targets) {
        std::printf("\n%s%s\n", qPrintable(t.Url),
                    configured.contains(t.Url) ? "" : "  (not in FORWARD_URL: not sent)");
        std::printf("  sent %lld, waiting %lld, refused %lld\n", static_cast<long long>(t.Sent),
                    static_cast<long long>(t.Waiting), static_cast<long long>(t.Refused));
        if (!t.LastError.isEmpty())
            std::printf("  last error  %s: %s\n", qPrintable(TimeText(t.LastErrorUtcMs)),
                        qPrintable(t.LastError));
        // A next try is shown only for a target that still has something waiting.
        if (t.NextTryUtcMs && t.Waiting > 0)
            std::printf("  next try    %s\n", qPrintable(TimeText(t.NextTryUtcMs)));
    }
    // A failed flush, such as a closed pipe, makes the status 1 even though everything was
    // printed.
    return std::fflush(stdout) == 0 ? ExitOk : ExitFailed;
}

// Counts the beacons without a known time on their way to the archive.
class UntimedCounter : public ReceptionSink {
  public:
    explicit UntimedCounter(ReceptionSink& next) : next_(next) {}
    // Each reception passes on unchanged. Only those without UtcMs are counted, and BeginFile and
    // EndFile are passed on so the next sink sees where each file begins and ends.
    void Receive(const Reception& reception) override {
        if (!reception.UtcMs) ++Untimed;
        next_.Receive(reception);
    }
    void BeginFile(const ReceptionOrigin& origin) override { next_.BeginFile(origin); }
    void EndFile() override { next_.EndFile(); }
    // A total over all files: QueueFiles takes the difference across each file.
    std::int64_t Untimed = 0;

  private:
    ReceptionSink& next_;
};

// The files into the archive, their receptions queued; false when the
// archive could not take them.
bool QueueFiles(const ForwardLine& line, const ForwardSettings& settings, int& status) {
    ArchiveWriterOptions options;
    options.Path = line.Archive;
    options.CreateDir = line.CreateArchiveDir;
    options.Station = settings.Callsign;
    options.WaitWhenFull = true;
    options.QueueCapacity = 8192;
    options.ForwardUrls = settings.Urls;
    options.ForwardFiles = true;
    ArchiveWriter writer(options);
    // The returned error counts as true only when the archive could not be opened.
    if (const ArchiveError error = writer.WaitUntilOpen()) {
        Say(error.Text);
        return false;
    }
    NoRecords records;
    ProgramState state(records);
    UntimedCounter counter(writer);
    // Receptions go through the counter to the writer. The pointer is cleared before returning
    // because the counter is destroyed before the state.
    state.Receptions = &counter;
    QStringList paths;
    // Paths are made absolute and then sorted by SortedPaths, so files load in the same order as
    // the other commands load them.
    for (const QString& f : line.Files) paths << QFileInfo(f).absoluteFilePath();
    ArchiveWriterCounts before = writer.Counts();
    std::int64_t untimedBefore = 0;
    bool written = true;
    // A file that cannot be read sets status to 1, and the loop goes on to the next file. A failed
    // flush ends the loop, and QueueFiles then returns false.
    for (const QString& path : SortedPaths(paths)) {
        const QString reason = ImportFile(state, path, line.Kind.value_or(FileKindOf(path)));
        // Flushing after each file makes the counts taken next belong to that file alone.
        written = writer.Flush();
        const ArchiveWriterCounts after = writer.Counts();
        if (!reason.isEmpty()) {
            Say(QStringLiteral("cannot read %1: %2").arg(path, reason));
            status = ExitFailed;
        }
        // Each figure is the count after the file minus the count before it. For example, Received
        // going from 100 to 130 prints 30 beacons.
        std::printf("%s: %lld beacons, %lld queued for forwarding, %lld new in the archive, "
                    "%lld without a known time (never sent)\n",
                    qPrintable(QDir::toNativeSeparators(path)),
                    static_cast<long long>(after.Received - before.Received),
                    static_cast<long long>(after.Queued - before.Queued),
                    static_cast<long long>(after.Receptions - before.Receptions),
                    static_cast<long long>(counter.Untimed - untimedBefore));
        before = after;
        untimedBefore = counter.Untimed;
        if (!written) {
            Say(writer.Problem());
            break;
        }
    }
    state.Receptions = nullptr;
    std::fflush(stdout);
    return written;
}

// Steps in order: watch the signals, put refused receptions back if asked, queue the files, and
// stop there when --wait is 0. Then run the forwarder until nothing waits, the deadline passes, a
// signal comes or another program is found to forward.
int Send(const ForwardLine& line, const ForwardSettings& settings) {
    // Before any thread starts: the signals are read, not taken by a thread.
    StopSignals stops;
    // A negative descriptor means the signals cannot be watched, and the command fails before
    // anything changes.
    if (stops.Fd() < 0) {
        Say(QStringLiteral("cannot watch for SIGINT/SIGTERM"));
        return ExitFailed;
    }
    int status = ExitOk;
    if (line.RetryRefused) {
        ArchiveOpenOptions options;
        options.CreateDir = line.CreateArchiveDir;
        ArchiveError error;
        const auto archive = Archive::Open(line.Archive, options, error);
        if (!archive) {
            Say(error.Text);
            return ExitFailed;
        }
        Outbox outbox(*archive);
        // Empty on failure; otherwise holds the number of receptions put back in the queue.
        const auto moved = outbox.RetryRefused(settings.Urls);
        if (!moved) {
            Say(archive->LastError().Text);
            return ExitFailed;
        }
        std::printf("%lld refused reception(s) back in the queue\n",
                    static_cast<long long>(*moved));
    }
    // A failure of the archive ends the command with 1. A file that merely could not be read has
    // already set status and does not stop the sending.
    if (!line.Files.isEmpty() && !QueueFiles(line, settings, status)) return ExitFailed;
    // With --wait 0 the command only queues: the status reflects the files alone.
    if (line.WaitSeconds == 0) return status;
    if (line.Files.isEmpty() && !line.RetryRefused) {
        // The forwarder waits for an archive of this version: made (or
        // brought up to date) here when no file went in.
        ArchiveOpenOptions options;
        options.CreateDir = line.CreateArchiveDir;
        ArchiveError error;
        if (!Archive::Open(line.Archive, options, error)) {
            Say(error.Text);
            return ExitFailed;
        }
    }

    ForwarderOptions options;
    options.ArchivePath = line.Archive;
    options.Settings = settings;
    Forwarder forwarder(options);
    QEventLoop loop;
    QObject::connect(
        &forwarder, &Forwarder::Failing, &loop,
        [](const QString& url, const QString& reason) { Say(ForwardFailingText(url, reason)); });
    QObject::connect(&forwarder, &Forwarder::Recovered, &loop,
                     [](const QString& url) { Say(ForwardRecoveredText(url)); });
    QObject::connect(&forwarder, &Forwarder::ProblemChanged, &loop, [](const QString& text) {
        if (!text.isEmpty()) Say(text);
    });
    // The figures when forwarding started: the first told of each URL.
    std::map<QString, ForwardTargetStatus> first;
    QObject::connect(&forwarder, &Forwarder::TargetChanged, &loop,
                     [&](const ForwardTargetStatus& s) {
                         // try_emplace keeps the first known status of each URL, so the later
                         // updates never move the starting figures.
                         if (s.Known) first.try_emplace(s.Url, s);
                     });
    bool otherProgram = false;
    bool timedOut = false;
    int stopSignal = 0;
    QTimer check;
    // Every 50 ms the loop ends if another program forwards from the archive. Otherwise it ends
    // once forwarding has started and every server's status is known, has starting figures and has
    // nothing waiting.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (forwarder.State() == ForwarderState::OtherProgram) {
            otherProgram = true;
            loop.quit();
            return;
        }
        if (!forwarder.Forwarding()) return;
        bool done = true;
        for (const ForwardTargetStatus& s : forwarder.Status()) {
            // An unknown status, or one without starting figures, means it is too early to decide:
            // this check ends and waits for the next tick.
            if (!s.Known || !first.count(s.Url)) return;
            done = done && s.Waiting == 0;
        }
        if (done) loop.quit();
    });
    check.start(50);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // The deadline is in milliseconds, held to INT_MAX because QTimer takes an int. For example,
    // --wait 60 gives 60000 ms, while a wait of a year is cut to INT_MAX ms, about 24.8 days.
    deadline.start(static_cast<int>(std::min<qint64>(line.WaitSeconds * 1000, INT_MAX)));
    QSocketNotifier notifier(stops.Fd(), QSocketNotifier::Read);
    // The stop descriptor turns readable when a signal comes. Take gives its number, and 0 leaves
    // the loop running.
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        stopSignal = stops.Take();
        if (stopSignal != 0) loop.quit();
    });
    loop.exec();

    // When another program forwards, nothing is counted as waiting here: the status is that of the
    // queuing alone.
    if (otherProgram) {
        std::printf("another program forwards from this archive and sends what is queued\n");
        return status;
    }
    std::int64_t waiting = 0;
    for (const ForwardTargetStatus& s : forwarder.Status()) {
        const auto start = first.find(s.Url);
        // A URL with no starting figures uses its current ones, so it shows 0 sent now and cannot
        // count as newly refused.
        const std::int64_t sentBefore = start == first.end() ? s.Sent : start->second.Sent;
        const std::int64_t refusedBefore = start == first.end() ? s.Refused : start->second.Refused;
        std::printf("%s: %lld sent now (%lld in all), %lld waiting, %lld refused%s\n",
                    qPrintable(s.Url), static_cast<long long>(s.Sent - sentBefore),
                    static_cast<long long>(s.Sent), static_cast<long long>(s.Waiting),
                    static_cast<long long>(s.Refused),
                    s.Refused > refusedBefore ? qPrintable(QStringLiteral(" (%1 now: %2)")
                                                               .arg(s.Refused - refusedBefore)
                                                               .arg(s.LastError))
                                              : "");
        // A server whose status is not known counts as one waiting reception, so the command
        // cannot end with 0 for it.
        waiting += s.Known ? s.Waiting : 1;
        // Any reception refused during this run makes the exit status 1, even when nothing is left
        // waiting.
        if (s.Refused > refusedBefore) status = ExitFailed;
    }
    std::fflush(stdout);
    if (stopSignal != 0) Say(QStringLiteral("stopped by signal %1").arg(stopSignal));
    // Something still waits after a timeout, a stop by signal or the loop's end, so the status
    // becomes 1. The timeout is named only when it was the cause.
    if (waiting > 0) {
        if (timedOut) Say(QStringLiteral("gave up waiting after %1 s").arg(line.WaitSeconds));
        Say(QStringLiteral("what still waits is sent by the next forward, listen or the "
                           "window"));
        status = ExitFailed;
    }
    return status;
}

} // namespace

int RunForward(const QStringList& args) {
    const ConfIni conf = ReadConfIni(ProgramFileLocations().ConfIni);
    const auto parsed = Parse(args, conf);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const ForwardLine& line = std::get<ForwardLine>(parsed);
    const ForwardSetup setup = CheckForwardSettings(conf);
    if (line.Status) return PrintStatus(line, setup);
    if (setup.Is != ForwardSetup::State::Ready) {
        Say(setup.Problem);
        return ExitBadUsage;
    }
    return Send(line, setup.Settings);
}

} // namespace orv::cli
