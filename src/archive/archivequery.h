#pragma once
// Reading the archive: its figures, its passes, the CSV export of its beacons
// and the beacons of a time range (to load a pass into the record store).

#include "archive.h"
#include "channeltable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// A time range in ms since 1970 UTC, From included, To not; an unset end is
// open.
struct UtcRange {
    std::optional<std::int64_t> From;
    std::optional<std::int64_t> To;
    bool Contains(std::int64_t t) const { return (!From || t >= *From) && (!To || t < *To); }
};

// UTC time given on a command line: "yyyy-MM-dd", "yyyy-MM-dd HH:mm",
// "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd HH:mm:ss.fff", with a blank or a "T"
// between date and time and an optional final "Z"; unset otherwise.
std::optional<std::int64_t> ParseUtcArgument(std::string_view text);

struct ArchiveStats {
    std::int64_t Beacons = 0;
    std::int64_t Receptions = 0;
    std::int64_t UntimedReceptions = 0;
    std::int64_t Stations = 0;
    // Receptions by source, in the order live, kiss-file, satnogs-file.
    std::array<std::int64_t, 3> BySource{};
    // The earliest and latest known reception time.
    std::optional<std::int64_t> FirstUtcMs;
    std::optional<std::int64_t> LastUtcMs;
    // The archive file and its write-ahead log.
    std::int64_t FileBytes = 0;
};
bool ReadStats(Archive& archive, ArchiveStats& stats);

// A pass: a run of receptions with no gap longer than PassGapMs.
inline constexpr std::int64_t PassGapMs = 15 * 60 * 1000;
struct ArchivePass {
    std::int64_t StartUtcMs = 0;
    std::int64_t EndUtcMs = 0;
    std::int64_t Beacons = 0; // distinct beacons
    std::int64_t Receptions = 0;
    std::int64_t Stations = 0; // distinct stations
};
// The passes that have a reception in range, whole, oldest first. Receptions
// without a known time belong to no pass.
bool ReadPasses(Archive& archive, const UtcRange& range, std::vector<ArchivePass>& passes);

// The CSV export: a header of "received_utc" and the channels' column names,
// then one line per beacon: its UTC time ("yyyy-MM-dd HH:mm:ss.fff", empty
// when unknown) and the channels' value texts (AppendValueText: decimal
// numbers, "True"/"False" for flags), comma-separated, LF line ends. Beacons
// come by time; without a range, those of unknown time follow at the end.
struct ArchiveExportOptions {
    UtcRange Range;
    // Channel numbers in the order wanted; empty for all 46.
    std::vector<int> Channels;
};
void AppendExportHeader(std::string& out, const std::vector<int>& channels);
void AppendExportLine(std::string& out, std::optional<std::int64_t> utcMs,
                      const std::int64_t* values, const std::vector<int>& channels);
// write takes the text in pieces and returns false to stop.
bool ExportCsv(Archive& archive, const ArchiveExportOptions& options,
               const std::function<bool(std::string_view)>& write);

// The beacons whose first reception lies in range, by time, at most limit of
// them, for the record store: frame and time.
struct ArchivedBeacon {
    std::int64_t Id = 0;
    std::optional<std::int64_t> UtcMs;
    std::string_view Frame;
};
bool ForEachBeacon(Archive& archive, const UtcRange& range, std::size_t limit,
                   const std::function<void(const ArchivedBeacon&)>& take);

} // namespace orv
