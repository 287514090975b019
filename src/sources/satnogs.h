#pragma once
// SatNOGS CSV exports: one reception time and one frame in hex per line.

#include "display.h"
#include "programstate.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstddef>
#include <functional>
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

// An export is read in blocks of this many bytes.
inline constexpr std::size_t SatnogsBlockBytes = std::size_t{1} << 16;
// A line longer than this cannot hold a frame (a frame line has 200
// characters) and is never held whole: it is compared by its length and a
// digest of its bytes, and gives only its first 19 characters.
inline constexpr std::size_t SatnogsHeldLineBytes = 1024;

// Decodes the export that in holds from its current position to its end,
// bottom-up, with the two count lines, and ends with the end-of-load refresh.
// Lines end in CR LF, LF or a lone CR. The first line is decoded too, last of
// all, when it holds a frame; otherwise it is a header and left alone. The
// export is never held whole: a forward pass counts its lines and those kept
// (one line of each run of equal lines), and a backward pass decodes them,
// both in blocks of blockBytes. A pipe or device, which cannot be read again,
// leaves its kept lines in a temporary file for the backward pass. Reading
// is a pending-events point every MiB as well as at every hundredth line
// decoded. Returns false, without the refresh, when the display abandons the
// load at a pending-events point, or, with reason set and after the refresh,
// when in cannot be read (or the temporary file written); the records decoded
// until then stay.
// path names the file for the state's ReceptionSink.
bool LoadSatnogsFrom(ProgramState& state, Display& display, QIODevice& in, QString* reason,
                     const QString& path = {}, std::size_t blockBytes = SatnogsBlockBytes);

// The same on an export held in memory.
void LoadSatnogsBytes(ProgramState& state, Display& display, const QByteArray& bytes,
                      const QString& path = {});

// The loader on an opened export: the busy pointer and pending events, then
// the decoding as above (not when the display abandons the load there).
// Returns why the export could not be read to its end; empty when it was.
QString LoadSatnogsExport(ProgramState& state, Display& display, QIODevice& in,
                          const QString& path = {});

// Reads one export file (unreadable, or no regular file, counts as empty) and
// loads it as above.
void LoadSatnogsCsv(ProgramState& state, Display& display, const QString& path);

// Without any CR LF every LF becomes CR LF; otherwise the bytes come back as
// they are.
QByteArray NormaliseLineEnds(const QByteArray& bytes);

// Whether an export is text that its line ends may be rewritten in: no FEND
// and no control byte but tab, LF and CR.
bool IsTextExport(const QByteArray& bytes);

// Rewrites the export at path, whose content bytes has just been read, with
// normalised line ends when that changes it and it is text. The file keeps its
// mode and owner; the new content replaces it whole or not at all. True when
// nothing was to be rewritten or the rewrite succeeded; false, with error
// set, when the file could not be rewritten (it is then as it was).
bool NormaliseFileLineEnds(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// The same on the export open in in, read in blocks from its start; in is
// at its start again afterwards. goOn runs after every MiB read; when it
// returns false the file is left as it was and the result is true.
bool NormaliseFileLineEnds(const QString& path, QIODevice& in, QString* error = nullptr,
                           const std::function<bool()>& goOn = {});

} // namespace orv
