// orvanta-tlm listen: a headless station. Receives from a KISS-over-TCP
// server, keeps the daily KISS log, prints every beacon as a CSV line and
// reconnects by itself when the server goes away.
#include "commands.h"

#include "confini.h"
#include "display.h"
#include "exports.h"
#include "filelocations.h"
#include "liveclient.h"
#include "programstate.h"
#include "utcclock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace orv::cli {

namespace {

const char* const ListenUsage =
    "Usage: orvanta-tlm listen [--server HOST] [--port PORT] [--log-dir DIR]\n"
    "Server and port default to TCP_SERVER and TCP_PORT of conf.ini, the log directory\n"
    "to the folder of the daily log (orvanta-tlm listen --help shows both).\n";

constexpr int FirstRetryMs = 1000;
constexpr int LastRetryMs = 30000;

// Status lines and messages go to standard error.
class StderrDisplay : public NullDisplay {
  public:
    void SetStatusText(const QString& text) override {
        std::fprintf(stderr, "orvanta-tlm: %s\n", qPrintable(text));
    }
    void ShowMessage(const QString&, const QString& text) override {
        std::fprintf(stderr, "orvanta-tlm: %s\n", qPrintable(text));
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

  private:
    std::string line_;
};

// SIGINT and SIGTERM as events of the loop: the signals are blocked and read
// from a descriptor, so the program ends between two arrivals.
class StopSignals {
  public:
    StopSignals() {
        sigemptyset(&mask_);
        sigaddset(&mask_, SIGINT);
        sigaddset(&mask_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &mask_, &previous_);
        fd_ = signalfd(-1, &mask_, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    ~StopSignals() {
        if (fd_ >= 0) ::close(fd_);
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int Fd() const { return fd_; }
    // Reads the pending signal; its number, or 0.
    int Take() {
        signalfd_siginfo info{};
        return ::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)
                   ? static_cast<int>(info.ssi_signo)
                   : 0;
    }

  private:
    sigset_t mask_{};
    sigset_t previous_{};
    int fd_ = -1;
};

struct Options {
    QString Server;
    qint64 Port = 0;
    QString LogDir;
    // The per-user log folder is made when the first frame is logged; a
    // folder given with --log-dir must exist.
    bool CreateLogDir = false;
};

bool ParseArgs(const QStringList& args, Options& options) {
    const FileLocations files = ProgramFileLocations();
    const ConfIni conf = ReadConfIni(files.ConfIni);
    options.Server = conf.Server;
    options.Port = conf.Port;
    options.LogDir = files.LogDir;
    options.CreateLogDir = files.CreateLogDir;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool known = arg == QLatin1String("--server") || arg == QLatin1String("--port") ||
                           arg == QLatin1String("--log-dir");
        if (!known || i + 1 >= args.size()) {
            std::fprintf(stderr, "orvanta-tlm listen: %s '%s'\n",
                         known ? "missing value after" : "unknown argument", qPrintable(arg));
            return false;
        }
        const QString value = args[++i];
        if (arg == QLatin1String("--server")) {
            options.Server = value;
        } else if (arg == QLatin1String("--port")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            if (!ok || port < 1 || port > 65535) {
                std::fprintf(stderr, "orvanta-tlm listen: '%s' is not a TCP port\n",
                             qPrintable(value));
                return false;
            }
            options.Port = port;
        } else {
            options.LogDir = value;
            options.CreateLogDir = false;
        }
    }
    if (options.Server.trimmed().isEmpty()) {
        std::fputs("orvanta-tlm listen: no server: give --server or set TCP_SERVER in conf.ini\n",
                   stderr);
        return false;
    }
    if (options.Port < 1 || options.Port > 65535) {
        if (!conf.PortValid)
            std::fprintf(stderr, "orvanta-tlm listen: %s\n", qPrintable(conf.PortMessage));
        std::fputs("orvanta-tlm listen: no port: give --port or set TCP_PORT in conf.ini\n",
                   stderr);
        return false;
    }
    if (!options.CreateLogDir && !QFileInfo(options.LogDir).isDir()) {
        std::fprintf(stderr, "orvanta-tlm listen: log directory '%s' does not exist\n",
                     qPrintable(QDir::toNativeSeparators(options.LogDir)));
        return false;
    }
    return true;
}

} // namespace

int RunListen(const QStringList& args) {
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(ListenUsage, stdout);
        std::fputs(qPrintable(FileLocationsText(ProgramFileLocations(),
                                                QCoreApplication::applicationDirPath())),
                   stdout);
        return 0;
    }
    Options options;
    if (!ParseArgs(args, options)) {
        std::fputs(ListenUsage, stderr);
        return 2;
    }

    StopSignals stops;
    if (stops.Fd() < 0) {
        std::fputs("orvanta-tlm listen: cannot watch for SIGINT/SIGTERM\n", stderr);
        return 1;
    }

    ProgramState state;
    CsvPrinter printer;
    state.Sink = &printer; // a station runs for months: no store limit
    StderrDisplay display;
    SystemClock clock;
    LiveClient client(state, display, clock, options.LogDir);
    client.Receiver().SetLogDir(options.LogDir, options.CreateLogDir);
    client.SetRemoteHost(options.Server);
    client.SetRemotePort(options.Port);

    // Reconnects after a lost or failed connection, 1 s doubling up to 30 s;
    // a connection that comes up starts the back-off again.
    int retryMs = FirstRetryMs;
    QTimer retry;
    retry.setSingleShot(true);
    QObject::connect(&retry, &QTimer::timeout, &client, [&] { client.Connect(); });
    QObject::connect(&client, &LiveClient::ConnectionChanged, &client, [&] {
        const ConnectionState s = client.State();
        if (s == ConnectionState::Connected) {
            retryMs = FirstRetryMs;
            retry.stop();
            return;
        }
        if (retry.isActive()) return;
        if (s == ConnectionState::Error || s == ConnectionState::PeerClosing ||
            s == ConnectionState::Closed) {
            std::fprintf(stderr, "orvanta-tlm: reconnecting in %d s\n", retryMs / 1000);
            retry.start(retryMs);
            retryMs = std::min(retryMs * 2, LastRetryMs);
        }
    });

    int stopSignal = 0;
    QSocketNotifier notifier(stops.Fd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &client, [&] {
        stopSignal = stops.Take();
        if (stopSignal != 0) QCoreApplication::exit(0);
    });

    std::fprintf(stderr, "orvanta-tlm: listening to %s:%lld, log in %s\n",
                 qPrintable(options.Server), options.Port,
                 qPrintable(QDir::toNativeSeparators(options.LogDir)));
    QTimer::singleShot(0, &client, [&] { client.Connect(); });
    const int status = QCoreApplication::exec();
    retry.stop();
    client.Close();
    std::fflush(stdout);
    if (stopSignal != 0) std::fprintf(stderr, "orvanta-tlm: stopped by signal %d\n", stopSignal);
    return status;
}

} // namespace orv::cli
