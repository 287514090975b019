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

// Opens file for reading, pipes and devices included (the command-line tool
// reads them). Returns why it cannot be read (the reasons of ReadRefusal, or
// the system's); empty when it is open.
QString OpenForReading(QFile& file, QIODevice::OpenMode mode = QIODevice::ReadOnly);

// The status text of a file that is not loaded for reason: "P: not a regular
// file" for a device or FIFO, else "cannot read P: reason".
QString NotLoadedText(const QString& path, const QString& reason);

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
// then for KISS logs pending events and the KISS loader, for SatNOGS exports
// the line-end normalisation (when asked) and the SatNOGS loader. Only regular
// files are loaded, and none is waited for: a device or FIFO is left out. A
// file that cannot be read loads as an empty one, except an export chosen as
// such (normalised), which ends the load there, returning false. An export
// whose line ends cannot be rewritten loads as it is. The status line names
// the files left out or unread and the exports not rewritten once the load
// has ended. Returns false, too, when the display abandons the load. The
// load walks its own copy of the files: handlers that run at its
// pending-events points may change the list it was given.
// notes: what the status line says after the load before the load's own.
bool LoadFiles(ProgramState& state, Display& display, std::vector<FileToLoad> files,
               QStringList notes = {});

// The same with one kind for all paths; normaliseCsv asks for the line-end
// normalisation of every one of them.
bool LoadFiles(ProgramState& state, Display& display, FileKind kind, const QStringList& paths,
               bool normaliseCsv);

} // namespace orv
