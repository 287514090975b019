// orvanta-tlm csv and report: the file loaders and the exports without a window.
#include "commands.h"
#include "exports.h"
#include "fileload.h"
#include "kisslog.h"
#include "satnogs.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <optional>

namespace orv::cli {

namespace {

const char* const CsvUsage = "Usage: orvanta-tlm csv [--kiss|--satnogs] [-o OUT] FILE...\n"
                             "Writes the CSV export of all beacons in FILEs (no record limit)\n"
                             "to OUT or standard output.\n";
const char* const ReportUsage =
    "Usage: orvanta-tlm report [--kiss|--satnogs] [-n N] [-o OUT] FILE...\n"
    "Writes the TLM report of record N (default 1) of FILEs\n"
    "to OUT or standard output.\n";

// Exit statuses.
constexpr int Ok = 0;
constexpr int Failed = 1;
constexpr int BadUsage = 2;

struct Options {
    std::optional<FileKind> kind;
    QString out;
    qint64 record = 1;
    QStringList files;
};

void Error(const char* command, const QString& text) {
    std::fprintf(stderr, "orvanta-tlm %s: %s\n", command, text.toLocal8Bit().constData());
}

int UsageError(const char* command, const QString& text) {
    Error(command, text);
    std::fprintf(stderr, "Try 'orvanta-tlm --help'.\n");
    return BadUsage;
}

// Parses the options; returns an exit status when the command should end now.
std::optional<int> Parse(const char* command, const char* usage, const QStringList& args,
                         bool allowKind, bool allowRecord, Options& o) {
    bool optionsDone = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString a = args[i];
        if (optionsDone || !a.startsWith(u'-') || a == QLatin1String("-")) {
            o.files << a;
            continue;
        }
        QString value;
        bool inlineValue = false;
        if (a.startsWith(QLatin1String("--")) && a.contains(u'=')) {
            value = a.mid(a.indexOf(u'=') + 1);
            a = a.left(a.indexOf(u'='));
            inlineValue = true;
        }
        auto takeValue = [&]() -> std::optional<QString> {
            if (inlineValue) return value;
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == QLatin1String("--")) {
            optionsDone = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(usage, stdout);
            return Ok;
        } else if (allowKind && (a == QLatin1String("--kiss") || a == QLatin1String("--satnogs"))) {
            const FileKind kind = a == QLatin1String("--kiss") ? FileKind::Kiss : FileKind::Satnogs;
            if (o.kind && *o.kind != kind)
                return UsageError(command,
                                  QStringLiteral("--kiss and --satnogs exclude each other"));
            o.kind = kind;
        } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
            const auto v = takeValue();
            if (!v || v->isEmpty())
                return UsageError(command, QStringLiteral("option %1 needs a file name").arg(a));
            o.out = *v;
        } else if (allowRecord && (a == QLatin1String("-n") || a == QLatin1String("--record"))) {
            const auto v = takeValue();
            bool ok = false;
            const qint64 n = v ? v->toLongLong(&ok) : 0;
            if (!ok || n < 1)
                return UsageError(
                    command,
                    QStringLiteral("option %1 needs a record number of 1 or more, not '%2'")
                        .arg(a, v.value_or(QString())));
            o.record = n;
        } else {
            return UsageError(command, QStringLiteral("unknown option '%1'").arg(args[i]));
        }
    }
    if (o.files.isEmpty()) return UsageError(command, QStringLiteral("no input FILE given"));
    return std::nullopt;
}

struct Input {
    QString path; // absolute, as the file dialog gives it
    FileKind kind;
    QByteArray bytes;
};

// Reads every input up front, so that an unreadable one stops the command
// before anything is written. Sorted as the open commands sort their files.
std::optional<std::vector<Input>> ReadInputs(const char* command, const Options& o) {
    QStringList paths;
    for (const QString& f : o.files) paths << QFileInfo(f).absoluteFilePath();
    std::vector<Input> inputs;
    for (const QString& path : SortedPaths(paths)) {
        QFile file(path);
        QString reason = OpenForReading(file);
        QByteArray bytes;
        if (reason.isEmpty()) {
            bytes = file.readAll();
            if (file.error() != QFileDevice::NoError) reason = file.errorString();
        }
        if (!reason.isEmpty()) {
            Error(command, QStringLiteral("cannot read %1: %2").arg(path, reason));
            return std::nullopt;
        }
        inputs.push_back({path, o.kind.value_or(FileKindOf(path)), std::move(bytes)});
    }
    return inputs;
}

bool IsInput(const QString& out, const std::vector<Input>& inputs) {
    for (const Input& in : inputs)
        if (SameFile(out, in.path)) return true;
    return false;
}

// The inputs, unless one cannot be read or -o names one of them.
std::optional<std::vector<Input>> ReadInputsWithOutput(const char* command, const Options& o) {
    auto inputs = ReadInputs(command, o);
    if (inputs && !o.out.isEmpty() && IsInput(o.out, *inputs)) {
        Error(command, QStringLiteral("%1 is one of the input files").arg(o.out));
        return std::nullopt;
    }
    return inputs;
}

// Loads the inputs as one open command does: in order, each with its loader,
// RxTimestamp carried from file to file. SatNOGS exports get their line ends
// normalised in memory only.
void LoadInputs(ProgramState& state, const std::vector<Input>& inputs) {
    NullDisplay display;
    for (const Input& in : inputs) {
        state.InputPath = in.path;
        if (in.kind == FileKind::Kiss)
            LoadKissBytes(
                state, display,
                std::string_view(in.bytes.constData(), static_cast<std::size_t>(in.bytes.size())));
        else
            LoadSatnogsBytes(state, display, NormaliseLineEnds(in.bytes));
    }
}

// Standard output or, written atomically, a file.
class Output {
  public:
    Output(const char* command, const QString& path) : command_(command), file_(path) {}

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

    const char* command_;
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
    void Header() { AppendCsvHeader(buffer_); }
    void Flush() {
        out_.Write(buffer_);
        buffer_.clear();
    }

  private:
    static constexpr std::size_t ChunkSize = 1 << 20;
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
    qint64 seen() const { return seen_; }
    const std::optional<TelemetryRecord>& picked() const { return picked_; }

  private:
    qint64 n_;
    qint64 seen_ = 0;
    std::optional<TelemetryRecord> picked_;
};

} // namespace

int RunCsv(const QStringList& args) {
    const char* command = "csv";
    Options o;
    if (const auto end = Parse(command, CsvUsage, args, true, false, o)) return *end;
    const auto inputs = ReadInputsWithOutput(command, o);
    if (!inputs) return Failed;
    Output out(command, o.out);
    if (!out.Open()) return Failed;
    ProgramState state;
    CsvStream stream(out);
    state.Sink = &stream;
    stream.Header();
    LoadInputs(state, *inputs);
    stream.Flush();
    return out.Finish() ? Ok : Failed;
}

int RunReport(const QStringList& args) {
    const char* command = "report";
    Options o;
    if (const auto end = Parse(command, ReportUsage, args, true, true, o)) return *end;
    const auto inputs = ReadInputsWithOutput(command, o);
    if (!inputs) return Failed;
    ProgramState state;
    PickRecord pick(o.record);
    state.Sink = &pick;
    LoadInputs(state, *inputs);
    if (!pick.picked()) {
        Error(command, QStringLiteral("there is no record %1: the files hold %2 record(s)")
                           .arg(o.record)
                           .arg(pick.seen()));
        return Failed;
    }
    Output out(command, o.out);
    return out.Open() && out.Write(TlmReportText(PanelCellsOf(*pick.picked()))) && out.Finish()
               ? Ok
               : Failed;
}

} // namespace orv::cli
