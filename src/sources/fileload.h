#pragma once
// Loading the files chosen in one open command, in sorted order.

#include "display.h"
#include "programstate.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <vector>

class QFile;

namespace orv {

enum class FileKind { Kiss, Satnogs };

// The kind a file has by its name: SatNOGS export when it ends in ".csv" (any
// case), KISS log otherwise.
FileKind FileKindOf(const QString& path);

// Opens file for reading. Returns why it cannot be read ("no such file", "is a
// directory" or the system's reason); empty when it is open.
QString OpenForReading(QFile& file, QIODevice::OpenMode mode = QIODevice::ReadOnly);

// Alphabetical in the user's locale, case ignored (the order a sorted list box
// keeps).
QStringList SortedPaths(QStringList paths);

// One file of a load and how it is loaded.
struct FileToLoad {
    QString Path;
    FileKind Kind = FileKind::Kiss;
    // SatNOGS exports only: line ends rewritten before the load.
    bool NormaliseLineEnds = false;
};

// For each file in the given order: InputPath, the path in the status line,
// then for KISS logs pending events and LoadKissFile, for SatNOGS exports the
// line-end normalisation (when asked) and LoadSatnogsCsv. Stops at the first
// failing step, or when the display abandons the load, and returns false. The
// load walks its own copy of the files: handlers that run at its
// pending-events points may change the list it was given.
bool LoadFiles(ProgramState& state, Display& display, std::vector<FileToLoad> files);

// The same with one kind for all paths; normaliseCsv asks for the line-end
// normalisation of every one of them.
bool LoadFiles(ProgramState& state, Display& display, FileKind kind, const QStringList& paths,
               bool normaliseCsv);

} // namespace orv
