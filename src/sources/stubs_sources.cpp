// Placeholders until the file sources land.
#include "fileload.h"
#include "kisslog.h"
#include "satnogs.h"

namespace orv {
std::string KissUnescape(std::string_view piece) { return std::string(piece); }
void LoadKissBytes(ProgramState&, Display&, std::string_view) {}
void LoadKissFile(ProgramState&, Display& d, const QString&) { d.EndOfLoadRefresh(); }
std::string MsDigits(std::uint64_t) { return "000"; }
bool WriteTimestampFrame(QIODevice&, ProgramState&, const ClockSource&) { return false; }
QString DailyLogPath(const QString& dir, const ClockSource&) { return dir; }
std::vector<std::string> RemoveRepeatedLines(const std::vector<std::string>& l, Display&) { return l; }
void LoadSatnogsBytes(ProgramState&, Display& d, const QByteArray&) { d.EndOfLoadRefresh(); }
void LoadSatnogsCsv(ProgramState&, Display& d, const QString&) { d.EndOfLoadRefresh(); }
QByteArray NormaliseLineEnds(const QByteArray& b) { return b; }
bool NormaliseFileLineEnds(const QString&, QString*) { return true; }
QStringList SortedPaths(QStringList p) { return p; }
bool LoadFiles(ProgramState&, Display&, FileKind, const QStringList&, bool) { return true; }
} // namespace orv
