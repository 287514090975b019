// orvanta-tlm csv and report: the file loaders and the exports without a window.
#include "commandline.h"
#include "commands.h"
#include "exports.h"
#include "fileload.h"
#include "kisslog.h"
#include "satnogs.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace orv::cli {

namespace {

struct Input {
    QString Path; // absolute, as the file dialog gives it
    FileKind Kind;
    // Open from the start; a KISS log is read from it as it is decoded.
    std::unique_ptr<QFile> File;
    // A SatNOGS export, whole: its lines are decoded from the last one up.
    QByteArray Bytes;
};

// The whole file: mapped into memory where the file allows it, which spares
// copying it (much of the run time on a large file); read otherwise (pipes,
// special files). Empty with reason set when it cannot be read.
QByteArray ReadWhole(QFile& file, QString& reason) {
    const qint64 size = file.size();
    if (size > 0 && !file.isSequential()) {
        if (const uchar* mapped = file.map(0, size))
            return QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size);
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) reason = file.errorString();
    return bytes;
}

// Opens every input up front, and reads every SatNOGS export, so that an
// unreadable file stops the command before anything is written. Sorted as the
// open commands sort their files.
std::optional<std::vector<Input>> OpenInputs(Command command, const CommandLine& line) {
    QStringList paths;
    for (const QString& f : line.Files) paths << QFileInfo(f).absoluteFilePath();
    std::vector<Input> inputs;
    for (const QString& path : SortedPaths(paths)) {
        Input in{path, line.Kind.value_or(FileKindOf(path)), std::make_unique<QFile>(path), {}};
        QString reason = OpenForReading(*in.File, QIODevice::ReadOnly | QIODevice::Unbuffered);
        if (reason.isEmpty() && in.Kind == FileKind::Satnogs)
            in.Bytes = ReadWhole(*in.File, reason);
        if (!reason.isEmpty()) {
            Error(command, QStringLiteral("cannot read %1: %2").arg(path, reason));
            return std::nullopt;
        }
        inputs.push_back(std::move(in));
    }
    return inputs;
}

bool IsInput(const QString& out, const std::vector<Input>& inputs) {
    for (const Input& in : inputs)
        if (SameFile(out, in.Path)) return true;
    return false;
}

// The inputs, unless one cannot be read or -o names one of them.
std::optional<std::vector<Input>> OpenInputsWithOutput(Command command, const CommandLine& line) {
    auto inputs = OpenInputs(command, line);
    if (inputs && !line.Output.isEmpty() && IsInput(line.Output, *inputs)) {
        Error(command, QStringLiteral("%1 is one of the input files").arg(line.Output));
        return std::nullopt;
    }
    return inputs;
}

// Reads a KISS log in parts small enough to stay in the processor's cache,
// which is quicker than mapping or reading a large log whole. False, with the
// error reported, when the file could not be read to its end.
bool LoadKissInput(Command command, ProgramState& state, Display& display, QFile& file) {
    KissLogReader reader(state, display);
    std::vector<char> part(std::size_t{1} << 16);
    for (;;) {
        const qint64 n = file.read(part.data(), static_cast<qint64>(part.size()));
        if (n == 0) return true;
        if (n < 0) {
            Error(command,
                  QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
            return false;
        }
        reader.Feed(std::string_view(part.data(), n));
    }
}

// Loads the inputs as one open command does: in order, each with its loader,
// RxTimestamp carried from file to file. SatNOGS exports get their line ends
// normalised in memory only. False when a file could not be read.
bool LoadInputs(Command command, ProgramState& state, const std::vector<Input>& inputs) {
    NullDisplay display;
    for (const Input& in : inputs) {
        state.InputPath = in.Path;
        if (in.Kind == FileKind::Satnogs)
            LoadSatnogsBytes(state, display, NormaliseLineEnds(in.Bytes));
        else if (!LoadKissInput(command, state, display, *in.File))
            return false;
    }
    return true;
}

// Standard output or, written atomically, a file.
class Output {
  public:
    Output(Command command, const QString& path) : command_(command), file_(path) {}

    bool Open() {
        if (file_.fileName().isEmpty()) return true;
        if (file_.open(QIODevice::WriteOnly)) return true;
        return Fail();
    }
    bool Write(const std::string& bytes) {
        if (failed_) return false;
        if (file_.fileName().isEmpty()) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return true;
            failed_ = true;
            Error(command_, QStringLiteral("cannot write to standard output"));
            return false;
        }
        if (file_.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
            static_cast<qint64>(bytes.size()))
            return true;
        return Fail();
    }
    // Ends without the output: a file is not written at all.
    void Abandon() {
        failed_ = true;
        if (!file_.fileName().isEmpty()) file_.cancelWriting();
    }
    bool Finish() {
        if (failed_) {
            if (!file_.fileName().isEmpty()) file_.cancelWriting();
            return false;
        }
        if (file_.fileName().isEmpty()) {
            if (std::fflush(stdout) == 0) return true;
            Error(command_, QStringLiteral("cannot write to standard output"));
            return false;
        }
        return file_.commit() || Fail();
    }

  private:
    bool Fail() {
        if (!failed_)
            Error(command_,
                  QStringLiteral("cannot write %1: %2").arg(file_.fileName(), file_.errorString()));
        failed_ = true;
        file_.cancelWriting();
        return false;
    }

    Command command_;
    QSaveFile file_;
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

int RunCsv(const CommandLine& line) {
    const auto inputs = OpenInputsWithOutput(Command::Csv, line);
    if (!inputs) return ExitFailed;
    Output out(Command::Csv, line.Output);
    if (!out.Open()) return ExitFailed;
    CsvStream stream(out);
    ProgramState state(stream);
    stream.Header();
    if (!LoadInputs(Command::Csv, state, *inputs)) {
        out.Abandon();
        return ExitFailed;
    }
    stream.Flush();
    return out.Finish() ? ExitOk : ExitFailed;
}

int RunReport(const CommandLine& line) {
    const auto inputs = OpenInputsWithOutput(Command::Report, line);
    if (!inputs) return ExitFailed;
    PickRecord pick(line.Record);
    ProgramState state(pick);
    if (!LoadInputs(Command::Report, state, *inputs)) return ExitFailed;
    if (!pick.Picked()) {
        Error(Command::Report, QStringLiteral("there is no record %1: the files hold %2 record(s)")
                                   .arg(line.Record)
                                   .arg(pick.Seen()));
        return ExitFailed;
    }
    Output out(Command::Report, line.Output);
    return out.Open() && out.Write(TlmReportText(PanelCellsOf(*pick.Picked()))) && out.Finish()
               ? ExitOk
               : ExitFailed;
}

} // namespace orv::cli
