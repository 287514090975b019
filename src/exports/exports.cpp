#include "exports.h"

#include "fieldreaders.h"
#include "fileaccess.h"
#include "programinfo.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace orv {

namespace {
// The name the report falls back to without an input file; it is no input
// that an export could overwrite.
const QString FallbackReportName = QStringLiteral("vornel.tlm");

// The path up to the first "." of its file name. The first dot, not the last:
// "pass.2021.04.21.kss" gives "pass.csv", the name these exports have always
// had. Dots in folder names do not count, so the output lies beside its input.
QString Base(const QString& path) {
    const qsizetype dot = path.indexOf(u'.', FileNameStart(path));
    return dot < 0 ? path : path.left(dot);
}

QString PathFor(const QString& inputPath, const QString& extension, bool protectInput,
                const QStringList& kept) {
    QString ext = extension;
    if (ext.startsWith(u'.')) ext.remove(0, 1);
    const QString base = Base(inputPath);
    QString path = base + u'.' + ext;
    // After a SatNOGS import "x.csv" would replace itself, and "x.csv" loaded
    // with "x.2.csv" would replace the other file of the load: write beside it.
    for (int k = 1; (protectInput && SameFile(path, inputPath)) || SameFileAsAny(path, kept); ++k)
        path = base + (k == 1 ? QStringLiteral("_export") : QStringLiteral("_export%1").arg(k)) +
               u'.' + ext;
    return path;
}

QString WrittenText(const QString& path) {
    return path + QStringLiteral(" has been written");
}

std::string Latin1(const QString& text) {
    return text.toLatin1().toStdString();
}

std::string ValueAndUnit(const PanelCell& cell) {
    return Latin1(cell.Value) + ' ' + Latin1(cell.Unit);
}
} // namespace

qsizetype FileNameStart(const QString& path) {
    return std::max(path.lastIndexOf(u'/'), path.lastIndexOf(QDir::separator())) + 1;
}

bool SameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    if (fa.absoluteFilePath() == fb.absoluteFilePath()) return true;
    if (!fa.exists() || !fb.exists()) return false;
    if (fa.canonicalFilePath() == fb.canonicalFilePath()) return true;
    // Two names of one file (hard links).
    std::error_code error;
    return std::filesystem::equivalent(a.toStdU16String(), b.toStdU16String(), error);
}

bool SameFileAsAny(const QString& path, const QStringList& files) {
    return std::any_of(files.begin(), files.end(),
                       [&](const QString& file) { return SameFile(path, file); });
}

QString NotWrittenText(const QString& path, const QString& reason) {
    return QStringLiteral("%1 could not be written: %2").arg(path, reason);
}

QString OutputPath(const QString& inputPath, const QString& extension, const QStringList& kept) {
    return PathFor(inputPath, extension, true, kept);
}

void AppendCsvHeader(std::string& out) {
    out += "time;";
    for (const Channel& ch : ChannelTable) {
        out += ch.Caption;
        out += ';';
    }
    out += "\r\n";
}

void AppendCsvLine(std::string& out, const TelemetryRecord& record) {
    out += record.RxTime;
    // The values are formatted into one stack buffer and appended at once.
    char line[ChannelCount * (NumberTextMax + 1) + 3];
    char* p = line;
    *p++ = ';';
    for (std::int64_t v : record.Values) {
        p = NumberText(v, p);
        *p++ = ';';
    }
    *p++ = '\r';
    *p++ = '\n';
    out.append(line, p - line);
}

std::string CsvText(const ProgramState& state) {
    std::string out;
    out.reserve(state.RecordCount() * 256 + 1024);
    AppendCsvHeader(out);
    for (int n = 1; n <= state.RecordCount(); ++n) AppendCsvLine(out, state.Records[n]);
    return out;
}

QString ValueText(std::int64_t value, DisplayKind kind) {
    std::string text;
    AppendValueText(text, value, kind);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

PanelCells PanelCellsOf(const TelemetryRecord& record) {
    PanelCells cells;
    for (int i = 0; i < ChannelCount; ++i) {
        const Channel& ch = ChannelTable[i];
        cells[i] = {QString::fromLatin1(ch.Caption), ValueText(record.Values[i], ch.Kind),
                    QString::fromLatin1(ch.Unit)};
    }
    return cells;
}

std::string TlmReportText(const PanelCells& cells) {
    const std::string title = ProgramTitle;
    std::string out = title + "\r\n" + std::string(title.size(), '=') + "\r\n\r\n";
    for (std::size_t i = 0; i + 1 < cells.size(); i += 2) {
        const PanelCell& a = cells[i];
        const PanelCell& b = cells[i + 1];
        out += PadRight(Latin1(a.Caption), 22);
        out += PadRight(ValueAndUnit(a), 12);
        out += " |  ";
        out += PadRight(Latin1(b.Caption), 22);
        out += ValueAndUnit(b);
        out += "\r\n";
    }
    return out;
}

bool WriteExportFile(const QString& path, const std::string& bytes, QString* error) {
    OutputOptions options;
    options.WaitForReader = false; // the window never waits
    return WriteOutputFile(path, bytes, options, error);
}

QString WriteCsvCommand(const ProgramState& state, const QStringList& kept) {
    if (state.InputPath.isEmpty()) return QStringLiteral("no input file");
    const QString path = OutputPath(state.InputPath, QStringLiteral("csv"), kept);
    QString error;
    if (!WriteExportFile(path, CsvText(state), &error)) return NotWrittenText(path, error);
    return WrittenText(path);
}

QString WriteTlmCommand(ProgramState& state, const PanelCells& cells, const QStringList& kept) {
    if (state.InputPath.isEmpty()) state.InputPath = FallbackReportName;
    const QString path = PathFor(state.InputPath, QStringLiteral("tlm"),
                                 state.InputPath != FallbackReportName, kept);
    QString error;
    if (!WriteExportFile(path, TlmReportText(cells), &error)) return NotWrittenText(path, error);
    return WrittenText(path);
}

} // namespace orv
