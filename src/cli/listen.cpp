// orvanta-tlm listen: a headless station. Receives from a KISS-over-TCP
// server, keeps the daily KISS log, prints every beacon as a CSV line,
// reconnects by itself when the server goes away and, with FORWARD = YES,
// forwards every beacon to the telemetry servers.
#include "commandline.h"
#include "commands.h"
#include "stopsignals.h"

#include "archivewriter.h"
#include "confini.h"
#include "display.h"
#include "exports.h"
#include "fileaccess.h"
#include "filelocations.h"
#include "forwarder.h"
#include "liveclient.h"
#include "programstate.h"
#include "utcclock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

namespace orv::cli {

namespace {

// Status lines and messages go to standard error.
class StderrDisplay : public NullDisplay {
  public:
    void SetStatusText(const QString& text) override {
        std::fprintf(stderr, "orvanta-tlm: %s\n", qPrintable(text));
    }
    void ShowMessage(const QString&, const QString& text) override {
        std::fprintf(stderr, "orvanta-tlm: %s\n", qPrintable(text));
    }
    void ShowMessageModeless(const QString& caption, const QString& text) override {
        ShowMessage(caption, text);
    }
};

// Every decoded beacon becomes one line of the CSV export on standard output.
class CsvPrinter : public RecordSink {
  public:
    void Take(const TelemetryRecord& record) override {
        line_.clear();
        AppendCsvLine(line_, record);
        while (!line_.empty() && (line_.back() == '\n' || line_.back() == '\r')) line_.pop_back();
        line_.push_back('\n');
        std::fwrite(line_.data(), 1, line_.size(), stdout);
        std::fflush(stdout);
    }
    bool NeedsUhfTime() const override { return false; }

  private:
    std::string line_;
};

struct Options {
    QString Server;
    qint64 Port = 0;
    QString LogDir;
    // The per-user log folder is made when the first frame is logged; a
    // folder given with --log-dir must exist.
    bool CreateLogDir = false;
    // The archive, empty when it is off; its folder is made when missing
    // where the program's own data folder is.
    QString Archive;
    bool CreateArchiveDir = false;
    QString Callsign;
    // Ready when FORWARD = YES and the settings are complete.
    ForwardSetup Forward;
};

// The command line over the defaults of conf.ini and the program's file
// locations; an exit status when the station cannot start.
std::optional<int> ReadOptions(const CommandLine& line, Options& options) {
    const FileLocations files = ProgramFileLocations();
    const ConfIni conf = ReadConfIni(files.ConfIni);
    options.Server = line.Server.value_or(conf.Server);
    options.Port = line.Port.value_or(conf.Port);
    options.LogDir = line.LogDir.value_or(files.LogDir);
    options.CreateLogDir = !line.LogDir && files.CreateLogDir;
    if (line.Archive)
        options.Archive = *line.Archive;
    else if (!line.NoArchive && conf.ArchiveOn)
        options.Archive = files.Archive;
    options.CreateArchiveDir = !line.Archive && files.CreateLogDir;
    options.Callsign = conf.Callsign;
    // Forwarding refuses to start, and so does the station, while a setting
    // is missing or malformed.
    options.Forward = CheckForwardSettings(conf);
    if (options.Forward.Is == ForwardSetup::State::Invalid)
        return UsageError(Command::Listen, options.Forward.Problem);
    if (options.Forward.Is == ForwardSetup::State::Ready && options.Archive.isEmpty())
        return UsageError(Command::Listen,
                          QStringLiteral("forwarding cannot start without the archive, which "
                                         "keeps its queue: FORWARD = YES in conf.ini, but %1")
                              .arg(line.NoArchive ? QStringLiteral("--no-archive is given")
                                                  : QStringLiteral("ARCHIVE = NO")));
    if (options.Server.trimmed().isEmpty())
        return UsageError(Command::Listen,
                          QStringLiteral("no server: give --server or set TCP_SERVER in conf.ini"));
    if (options.Port < 1 || options.Port > 65535) {
        if (!conf.PortValid) Error(Command::Listen, conf.PortMessage);
        return UsageError(Command::Listen,
                          QStringLiteral("no port: give --port or set TCP_PORT in conf.ini"));
    }
    if (!IsUsableFileName(options.LogDir))
        return UsageError(Command::Listen, QStringLiteral("log directory '%1': %2")
                                               .arg(options.LogDir, QLatin1String(NotUtf8Reason)));
    if (!options.CreateLogDir && !QFileInfo(options.LogDir).isDir())
        return UsageError(Command::Listen, QStringLiteral("log directory '%1' does not exist")
                                               .arg(QDir::toNativeSeparators(options.LogDir)));
    return std::nullopt;
}

} // namespace

int RunListen(const CommandLine& line) {
    Options options;
    if (const auto status = ReadOptions(line, options)) return *status;

    StopSignals stops;
    if (stops.Fd() < 0) {
        Error(Command::Listen, QStringLiteral("cannot watch for SIGINT/SIGTERM"));
        return ExitFailed;
    }

    const bool forwarding = options.Forward.Is == ForwardSetup::State::Ready;
    CsvPrinter printer;
    ProgramState state(printer); // a station runs for months: no store limit
    StderrDisplay display;
    // The archive writes on a thread of its own; reception and the daily log
    // go on whatever happens to it.
    std::unique_ptr<ArchiveWriter> archive;
    if (!options.Archive.isEmpty()) {
        ArchiveWriterOptions archiveOptions;
        archiveOptions.Path = options.Archive;
        archiveOptions.CreateDir = options.CreateArchiveDir;
        archiveOptions.Station = options.Callsign;
        if (forwarding) archiveOptions.ForwardUrls = options.Forward.Settings.Urls;
        archive = std::make_unique<ArchiveWriter>(archiveOptions);
        state.Receptions = archive.get();
    }
    // Sends what the archive queues, on a thread of its own.
    std::unique_ptr<Forwarder> forwarder;
    if (forwarding) {
        ForwarderOptions forwardOptions;
        forwardOptions.ArchivePath = options.Archive;
        forwardOptions.Settings = options.Forward.Settings;
        forwarder = std::make_unique<Forwarder>(forwardOptions);
        forwarder->WatchWriter(*archive);
    }
    SystemClock clock;
    LiveClient client(state, display, clock, options.LogDir);
    client.Receiver().SetLogDir(options.LogDir, options.CreateLogDir);
    client.SetRemoteHost(options.Server);
    client.SetRemotePort(options.Port);

    // Reconnects after a lost or failed connection, 1 s doubling up to 30 s;
    // a connection that comes up starts the back-off again.
    client.SetReconnect(true);
    QObject::connect(&client, &LiveClient::RetryScheduled, &client, [](int delayMs) {
        std::fprintf(stderr, "orvanta-tlm: reconnecting in %d s\n", delayMs / 1000);
    });

    if (archive) {
        // Told on the writer's thread, printed on this one.
        QObject::connect(
            archive.get(), &ArchiveWriter::ProblemChanged, &client, [](const QString& text) {
                if (!text.isEmpty())
                    std::fprintf(stderr, "orvanta-tlm: archive: %s\n", qPrintable(text));
                else
                    std::fputs("orvanta-tlm: archive: writing again\n", stderr);
            });
    }

    if (forwarder) {
        const auto say = [](const QString& text) {
            std::fprintf(stderr, "orvanta-tlm: %s\n", qPrintable(text));
        };
        QObject::connect(forwarder.get(), &Forwarder::Failing, &client,
                         [say](const QString& url, const QString& reason) {
                             say(ForwardFailingText(url, reason));
                         });
        QObject::connect(forwarder.get(), &Forwarder::Recovered, &client,
                         [say](const QString& url) { say(ForwardRecoveredText(url)); });
        QObject::connect(forwarder.get(), &Forwarder::ProblemChanged, &client,
                         [say](const QString& text) {
                             say(text.isEmpty() ? QStringLiteral("forwarding runs") : text);
                         });
    }

    int stopSignal = 0;
    QSocketNotifier notifier(stops.Fd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &client, [&] {
        stopSignal = stops.Take();
        if (stopSignal != 0) QCoreApplication::exit(0);
    });

    std::fprintf(stderr, "orvanta-tlm: listening to %s:%lld, log in %s, archive %s, %s\n",
                 qPrintable(options.Server), options.Port,
                 qPrintable(QDir::toNativeSeparators(options.LogDir)),
                 options.Archive.isEmpty() ? "off"
                                           : qPrintable(QDir::toNativeSeparators(options.Archive)),
                 forwarding ? qPrintable(QStringLiteral("forwarding to ") +
                                         options.Forward.Settings.Urls.join(QStringLiteral(", ")))
                            : "forwarding off");
    QTimer::singleShot(0, &client, [&] { client.Connect(); });
    int status = QCoreApplication::exec();
    client.Close();
    std::fflush(stdout);
    if (archive) {
        // Commits what is still waiting; what is not yet forwarded stays
        // queued for the next start.
        state.Receptions = nullptr;
        const bool complete = archive->Flush();
        forwarder.reset();
        const ArchiveWriterCounts counts = archive->Counts();
        archive.reset();
        if (!complete) {
            std::fprintf(stderr, "orvanta-tlm: archive: %lld beacon(s) could not be archived\n",
                         static_cast<long long>(counts.NotArchived));
            if (status == 0) status = ExitFailed;
        }
    }
    if (stopSignal != 0) std::fprintf(stderr, "orvanta-tlm: stopped by signal %d\n", stopSignal);
    return status;
}

} // namespace orv::cli
