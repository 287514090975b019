#pragma once
// The KISS log format: reading log files into records, and the timestamp
// frames and daily log name of the live log.

#include "display.h"
#include "kissdeframer.h"
#include "programstate.h"
#include "utcclock.h"

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orv {

// The two-pass unescape: first FESC TFEND -> FEND, then FESC TFESC -> FESC.
std::string KissUnescape(std::string_view piece);
// The same, into out (replacing its contents), for loops that reuse a buffer.
void KissUnescapeInto(std::string& out, std::string_view piece);

// Handles the frames of a log that comes in parts of any size as if it were
// held whole: each frame as its closing FEND arrives. No end-of-load refresh.
// A frame longer than MaxKissFrameBytes (a beacon is 91 bytes, 182 at most
// escaped) is skipped up to its closing FEND without being held, so a log
// without FEND costs no memory however long it is.
// One reader is one file for the state's ReceptionSink (path names it): its
// beacons before its first timestamp frame have no known reception time.
class KissLogReader {
  public:
    KissLogReader(ProgramState& state, Display& display, const QString& path = {});
    void Feed(std::string_view bytes);
    // Bytes of an unfinished frame held until its closing FEND.
    std::size_t Pending() const { return deframer_.Pending(); }

  private:
    void HandlePiece(std::string_view piece);
    void HandleFrame(std::string_view frame);

    ProgramState& state_;
    Display& display_;
    ReceptionFileScope file_;
    // The UTC time of the latest timestamp frame of this file, when it gave one.
    std::optional<std::int64_t> rxUtcMs_;
    KissDeframer deframer_{MaxKissFrameBytes};
    std::string unescaped_;
};

// Feeds what is left of in to reader in parts of at most partBytes, so that a
// log of any size takes one part's memory. Between two parts, afterPart runs;
// when it returns false the reading stops there and the result is false.
// reason is set when in could not be read to its end (the frames before the
// failure are handled).
bool ReadKissParts(KissLogReader& reader, QIODevice& in, std::size_t partBytes,
                   const std::function<bool()>& afterPart, QString& reason);

// Handles the frames of a whole log held in memory (no end-of-load refresh).
void LoadKissBytes(ProgramState& state, Display& display, std::string_view bytes,
                   const QString& path = {});

// Reads one KISS log file into records and ends with the end-of-load refresh.
// A file that cannot be read counts as empty.
void LoadKissFile(ProgramState& state, Display& display, const QString& path);

// The millisecond part (count mod 1000) as three digits.
std::string MsDigits(std::uint64_t milliseconds);

// Sets RxTimestamp to UtcTimestamp + " UTC" and writes the 30-byte timestamp
// frame FEND 9 <text> FEND at the log's current position. False when the
// write failed.
bool WriteTimestampFrame(QIODevice& log, ProgramState& state, const ClockSource& clock);
// The same with the time of one reading.
bool WriteTimestampFrame(QIODevice& log, ProgramState& state, const ClockReading& reading);

// <dir>/<UTC date>_tessik.kss for the UTC date of the clock's current reading.
QString DailyLogPath(const QString& dir, const ClockSource& clock);
QString DailyLogPath(const QString& dir, const ClockReading& reading);

} // namespace orv
