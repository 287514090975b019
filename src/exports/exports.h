#pragma once
// The CSV export of all records and the TLM report of the record on display.

#include "programstate.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <string>

namespace orv {

// Where the file name of a path starts: after its last directory separator
// (0 when it has none).
qsizetype FileNameStart(const QString& path);

// Output path: the input path up to the first "." of its file name, then "."
// and extension, so the output lies beside its input whatever dots the folder
// names hold. A file name without "." gets the extension appended. When that
// would replace the input or one of the kept files, another name is chosen.
QString OutputPath(const QString& inputPath, const QString& extension,
                   const QStringList& kept = {});

// The two paths name the same file: the same absolute path, or one existing
// file reached both ways (links included).
bool SameFile(const QString& a, const QString& b);
// path names one of the files.
bool SameFileAsAny(const QString& path, const QStringList& files);

// "<path> could not be written: <reason>", the status of any failed export.
QString NotWrittenText(const QString& path, const QString& reason);

// The CSV text: header "time;" + captions, one line per record 1..RecordCount(),
// CR LF line ends, single-byte text.
void AppendCsvHeader(std::string& out);
void AppendCsvLine(std::string& out, const TelemetryRecord& record);
std::string CsvText(const ProgramState& state);

// One cell of the value panel as the report prints it.
struct PanelCell {
    QString Caption;
    QString Value;
    QString Unit;
};
using PanelCells = std::array<PanelCell, ChannelCount>;

// A value as the panel shows it: "True"/"False" for flag channels, else its
// number text.
QString ValueText(std::int64_t value, DisplayKind kind);
// The panel's captions, value texts and units for one record.
PanelCells PanelCellsOf(const TelemetryRecord& record);

// The report text: title, "=" line, empty line, 23 pair lines, CR LF.
std::string TlmReportText(const PanelCells& cells);

// Writes one file of the window's exports: a regular file or a new name
// atomically (nothing half-written is left, the old file keeps its mode), a
// device or FIFO by writing into it, never waiting for a reader. False with
// error set on failure.
bool WriteExportFile(const QString& path, const std::string& bytes, QString* error);

// The two menu commands; each returns the status text for the status line.
// Neither replaces the input file or one of the kept files.
// "Write CSV File": "no input file" when InputPath is empty.
QString WriteCsvCommand(const ProgramState& state, const QStringList& kept = {});
// "Write TLM File": falls back to InputPath "vornel.tlm".
QString WriteTlmCommand(ProgramState& state, const PanelCells& cells, const QStringList& kept = {});

} // namespace orv
