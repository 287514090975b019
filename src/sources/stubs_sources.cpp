// Placeholders until the file sources land.
#include "fileload.h"
#include "kisslog.h"
#include "satnogs.h"

namespace orv {
// Gives the lines back as they are, with no repeats dropped and no progress shown.
std::vector<std::string> RemoveRepeatedLines(const std::vector<std::string>& l, Display&) { return l; }
// Decodes nothing but still runs the end-of-load refresh, as a finished load does.
void LoadSatnogsBytes(ProgramState&, Display& d, const QByteArray&) { d.EndOfLoadRefresh(); }
void LoadSatnogsCsv(ProgramState&, Display& d, const QString&) { d.EndOfLoadRefresh(); }
QByteArray NormaliseLineEnds(const QByteArray& b) { return b; }
bool NormaliseFileLineEnds(const QString&, QString*) { return true; }
QStringList SortedPaths(QStringList p) { return p; }
// Loads nothing and reports success.
bool LoadFiles(ProgramState&, Display&, FileKind, const QStringList&, bool) { return true; }
} // namespace orv
