// Placeholders until the exports land.
#include "exports.h"

namespace orv {
// Appends a dot and ext to in and keeps any extension it had: "a.kss" with "csv" gives
// "a.kss.csv".
QString OutputPath(const QString& in, const QString& ext) { return in + u'.' + ext; }
void AppendCsvHeader(std::string&) {}
void AppendCsvLine(std::string&, const TelemetryRecord&) {}
std::string CsvText(const ProgramState&) { return {}; }
std::string TlmReportText(const PanelCells&) { return {}; }
// Returns false and leaves error unset.
bool WriteFileAtomically(const QString&, const std::string&, QString*) { return false; }
// Answers "no input file" whatever the state.
QString WriteCsvCommand(const ProgramState&) { return QStringLiteral("no input file"); }
QString WriteTlmCommand(ProgramState&, const PanelCells&) { return {}; }
} // namespace orv
