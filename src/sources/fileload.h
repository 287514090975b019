#pragma once
// Loading the files chosen in one open command, in sorted order.

#include "display.h"
#include "programstate.h"

#include <QString>
#include <QStringList>

namespace orv {

enum class FileKind { Kiss, Satnogs };

// Alphabetical in the user's locale, case ignored (the order a sorted list box
// keeps).
QStringList SortedPaths(QStringList paths);

// For each path in the given order: InputPath, the path in the status line,
// then for KISS logs pending events and LoadKissFile, for SatNOGS exports the
// line-end normalisation (only when normaliseCsv) and LoadSatnogsCsv. Stops at
// the first failing step, or when the display abandons the load, and returns
// false. The load walks its own copy of the paths: handlers that run at its
// pending-events points may change the list it was given.
bool LoadFiles(ProgramState& state, Display& display, FileKind kind, QStringList paths,
               bool normaliseCsv);

} // namespace orv
