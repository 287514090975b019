// orvanta-tlm csv and report: the file loaders and the exports without a window.
#include "commandline.h"
#include "commands.h"
#include "exports.h"
#include "fileaccess.h"
#include "fileload.h"
#include "kisslog.h"
#include "satnogs.h"
#include "stopsignals.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orv::cli {

namespace {

struct Input {
    QString Path; // absolute, as the file dialog gives it
    FileKind Kind;
};

QString CannotRead(const QString& path, const QString& reason) {
    return QStringLiteral("cannot read %1: %2").arg(FileNameText(path), reason);
}

// The inputs, sorted as the open commands sort their files, each checked
// without opening it, so that a missing or unreadable file stops the command
// before anything is written. They are opened one at a time as they are
// decoded: any number of them can be given.
std::optional<std::vector<Input>> CheckInputs(Command command, const CommandLine& line) {
    QStringList paths;
    for (const QString& f : line.Files) paths << AbsoluteFilePath(f);
    std::vector<Input> inputs;
    inputs.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : SortedPaths(paths)) {
        const QString reason = ReadRefusal(path);
        if (!reason.isEmpty()) {
            Error(command, CannotRead(path, reason));
            return std::nullopt;
        }
        inputs.push_back({path, line.Kind.value_or(FileKindOf(path))});
    }
    return inputs;
}

bool IsInput(const QString& out, const std::vector<Input>& inputs) {
    for (const Input& in : inputs)
        if (SameFile(out, in.Path)) return true;
    return false;
}

// The inputs, unless one cannot be read or -o would replace one of them.
std::optional<std::vector<Input>> CheckInputsWithOutput(Command command, const CommandLine& line) {
    auto inputs = CheckInputs(command, line);
    if (inputs && !line.Output.isEmpty() && line.Output != QLatin1String("-") &&
        IsUsableFileName(line.Output) && OutputReplacesFile(line.Output) &&
        IsInput(line.Output, *inputs)) {
        Error(command, QStringLiteral("%1 is one of the input files").arg(line.Output));
        return std::nullopt;
    }
    return inputs;
}

// An input whose reads end when SIGINT or SIGTERM comes. A pipe or device is
// waited for together with the signals, so that one that never sends (a pipe
// kept open) still lets the command stop; a regular file is read as QFile
// reads it. Without stops, it is a plain QFile.
class StoppableFile : public QFile {
  public:
    StoppableFile(const QString& path, StopSignals* stops) : QFile(path), stops_(stops) {}

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (!stops_) return QFile::readData(data, maxSize);
        if (stops_->Received() != 0) return Stopped();
        struct stat st;
        if (::fstat(handle(), &st) == 0 && S_ISREG(st.st_mode))
            return QFile::readData(data, maxSize);
        if (!stops_->WaitReadable(handle())) return Stopped();
        for (;;) {
            const ssize_t n = ::read(handle(), data, static_cast<std::size_t>(maxSize));
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
            return -1;
        }
    }

  private:
    qint64 Stopped() {
        setErrorString(QStringLiteral("stopped"));
        return -1;
    }

    StopSignals* stops_;
};

// The loaders' pending-events points (every MiB of an export, every part of
// a KISS log) look for SIGINT and SIGTERM: once one has come, the load is
// abandoned there.
class StopDisplay : public NullDisplay {
  public:
    explicit StopDisplay(StopSignals* stops) : stops_(stops) {}
    void ProcessPendingEvents() override {
        if (stops_) stops_->Check();
    }
    bool LoadAbandoned() const override { return stops_ && stops_->Received() != 0; }

  private:
    StopSignals* stops_;
};

// Reads a KISS log in parts small enough to stay in the processor's cache,
// which is quicker than mapping or reading a large log whole. False, with the
// error reported, when the file could not be read to its end; false without
// a report when the load was stopped.
bool LoadKissInput(Command command, ProgramState& state, Display& display, QFile& file,
                   const QString& path) {
    KissLogReader reader(state, display);
    QString reason;
    const bool read = ReadKissParts(
        reader, file, std::size_t{1} << 16,
        [&] {
            display.ProcessPendingEvents();
            return !display.LoadAbandoned();
        },
        reason);
    if (!read || display.LoadAbandoned()) return false;
    if (reason.isEmpty()) return true;
    Error(command, CannotRead(path, reason));
    return false;
}

// Loads the inputs as one open command does: in order, each with its loader,
// RxTimestamp carried from file to file. Each file is open only while it is
// decoded. SatNOGS exports are read in blocks and never modified. False when a
// file could not be read, or when SIGINT or SIGTERM came (stops, when given,
// then holds it).
bool LoadInputs(Command command, ProgramState& state, const std::vector<Input>& inputs,
                StopSignals* stops) {
    StopDisplay display(stops);
    for (const Input& in : inputs) {
        state.InputPath = in.Path;
        StoppableFile file(in.Path, stops);
        QString reason = OpenForReading(file, QIODevice::ReadOnly | QIODevice::Unbuffered);
        if (reason.isEmpty() && in.Kind == FileKind::Satnogs) {
            LoadSatnogsFrom(state, display, file, &reason);
        } else if (reason.isEmpty()) {
            if (!LoadKissInput(command, state, display, file, in.Path)) return false;
        }
        if (display.LoadAbandoned()) return false;
        if (!reason.isEmpty()) {
            Error(command, CannotRead(in.Path, reason));
            return false;
        }
    }
    return true;
}

// Standard output ("-o -", no -o, or a name of the standard output itself such
// as /dev/stdout), or a file. A regular file or a new name is written beside
// and renamed over it when complete; a device or FIFO is written into.
class Output {
  public:
    Output(Command command, const QString& path) : command_(command), path_(path) {
        if (path_ == QLatin1String("-") || IsStandardOutput(path_)) path_.clear();
    }

    // Whether the output is a file written beside and renamed over.
    bool ReplacesFile() const {
        return !path_.isEmpty() && IsUsableFileName(path_) && OutputReplacesFile(path_);
    }

    bool Open() {
        if (path_.isEmpty()) return true;
        file_.emplace(path_);
        return file_->Open() || Fail();
    }
    bool Write(const std::string& bytes) {
        if (failed_) return false;
        if (path_.isEmpty()) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return true;
            failed_ = true;
            Error(command_, QStringLiteral("cannot write to standard output"));
            return false;
        }
        return file_->Write(bytes) || Fail();
    }
    // Ends without the output: a file is not written at all.
    void Abandon() {
        failed_ = true;
        if (file_) file_->Cancel();
    }
    bool Finish() {
        if (failed_) {
            if (file_) file_->Cancel();
            return false;
        }
        if (path_.isEmpty()) {
            if (std::fflush(stdout) == 0) return true;
            Error(command_, QStringLiteral("cannot write to standard output"));
            return false;
        }
        return file_->Commit() || Fail();
    }

  private:
    // The name leads to the file or pipe that standard output already is.
    static bool IsStandardOutput(const QString& path) {
        if (!IsUsableFileName(path)) return false;
        struct stat named, out;
        return ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
               ::fstat(STDOUT_FILENO, &out) == 0 && named.st_dev == out.st_dev &&
               named.st_ino == out.st_ino;
    }

    bool Fail() {
        if (!failed_)
            Error(command_, QStringLiteral("cannot write %1: %2")
                                .arg(FileNameText(path_), file_->ErrorString()));
        failed_ = true;
        file_->Cancel();
        return false;
    }

    Command command_;
    QString path_;
    std::optional<OutputFile> file_;
    bool failed_ = false;
};

// Formats each record as it is decoded and writes in large chunks.
class CsvStream : public RecordSink {
  public:
    explicit CsvStream(Output& out) : out_(out) { buffer_.reserve(ChunkSize + 4096); }
    void Take(const TelemetryRecord& record) override {
        AppendCsvLine(buffer_, record);
        if (buffer_.size() >= ChunkSize) Flush();
    }
    bool NeedsUhfTime() const override { return false; }
    void Header() { AppendCsvHeader(buffer_); }
    void Flush() {
        out_.Write(buffer_);
        buffer_.clear();
    }

  private:
    // Small enough to stay in the processor's cache between writes.
    static constexpr std::size_t ChunkSize = 1 << 17;
    Output& out_;
    std::string buffer_;
};

// Keeps record n of those decoded.
class PickRecord : public RecordSink {
  public:
    explicit PickRecord(qint64 n) : n_(n) {}
    void Take(const TelemetryRecord& record) override {
        if (++seen_ == n_) picked_ = record;
    }
    bool NeedsUhfTime() const override { return false; } // not in the report
    qint64 Seen() const { return seen_; }
    const std::optional<TelemetryRecord>& Picked() const { return picked_; }

  private:
    qint64 n_;
    qint64 seen_ = 0;
    std::optional<TelemetryRecord> picked_;
};

} // namespace

namespace {

// SIGINT and SIGTERM are watched while an output is written beside the file it
// replaces: the command then ends between two parts of its input, the new
// file is removed and the old one stays as it was. Standard output, a device
// or a FIFO may wait for its reader, so there the signals end the command at
// once, as they always have. Empty when not watched.
void WatchStops(std::optional<StopSignals>& stops, const Output& out) {
    if (!out.ReplacesFile()) return;
    stops.emplace();
    if (stops->Fd() < 0) stops.reset(); // the signals keep their usual effect
}

StopSignals* StopsOf(std::optional<StopSignals>& stops) {
    return stops ? &*stops : nullptr;
}

bool WasStopped(std::optional<StopSignals>& stops) {
    return stops && stops->Check();
}

// Says so and gives the exit status of a command stopped by signal.
int StoppedStatus(const StopSignals& stops) {
    std::fprintf(stderr, "orvanta-tlm: stopped by signal %d\n", stops.Received());
    return ExitStoppedBase + stops.Received();
}

} // namespace

int RunCsv(const CommandLine& line) {
    const auto inputs = CheckInputsWithOutput(Command::Csv, line);
    if (!inputs) return ExitFailed;
    Output out(Command::Csv, line.Output);
    std::optional<StopSignals> stops;
    WatchStops(stops, out);
    if (!out.Open()) return ExitFailed;
    CsvStream stream(out);
    ProgramState state(stream);
    stream.Header();
    const bool loaded = LoadInputs(Command::Csv, state, *inputs, StopsOf(stops));
    if (WasStopped(stops)) {
        out.Abandon();
        return StoppedStatus(*stops);
    }
    if (!loaded) {
        out.Abandon();
        return ExitFailed;
    }
    stream.Flush();
    return out.Finish() ? ExitOk : ExitFailed;
}

int RunReport(const CommandLine& line) {
    const auto inputs = CheckInputsWithOutput(Command::Report, line);
    if (!inputs) return ExitFailed;
    Output out(Command::Report, line.Output);
    std::optional<StopSignals> stops;
    WatchStops(stops, out);
    PickRecord pick(line.Record);
    ProgramState state(pick);
    const bool loaded = LoadInputs(Command::Report, state, *inputs, StopsOf(stops));
    if (WasStopped(stops)) return StoppedStatus(*stops);
    if (!loaded) return ExitFailed;
    if (!pick.Picked()) {
        Error(Command::Report, QStringLiteral("there is no record %1: the files hold %2 record(s)")
                                   .arg(line.Record)
                                   .arg(pick.Seen()));
        return ExitFailed;
    }
    return out.Open() && out.Write(TlmReportText(PanelCellsOf(*pick.Picked()))) && out.Finish()
               ? ExitOk
               : ExitFailed;
}

} // namespace orv::cli
