#pragma once
// SatNOGS CSV exports: one reception time and one frame in hex per line.

#include "display.h"
#include "programstate.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace orv {

// lines indexed from 0, element 0 being the header line; the result indexed
// from 1 (element 0 empty and unused): element 1 is input element 1, later
// elements appended when they differ from the one appended last. Shows each
// index from 2 on as progress. An input without element 1 comes back
// unchanged.
std::vector<std::string> RemoveRepeatedLines(const std::vector<std::string>& lines,
                                             Display& display);

// Decodes an export held in memory, bottom-up, with the two count lines, and
// ends with the end-of-load refresh. Returns at once, without the refresh, when
// the display abandons the load at a pending-events point. path names the
// file for the state's ReceptionSink.
void LoadSatnogsBytes(ProgramState& state, Display& display, const QByteArray& bytes,
                      const QString& path = {});

// Reads one export file (unreadable counts as empty) and decodes it as above.
void LoadSatnogsCsv(ProgramState& state, Display& display, const QString& path);

// Without any CR LF every LF becomes CR LF; otherwise the bytes come back as
// they are.
QByteArray NormaliseLineEnds(const QByteArray& bytes);

// Rewrites the file with normalised line ends, atomically, when that changes
// it. False (and error set) when the file could not be read or rewritten.
bool NormaliseFileLineEnds(const QString& path, QString* error = nullptr);

} // namespace orv
