#pragma once
// Reading channels over time for the history: the hourly summary (quick, for
// the first picture of a long range), the beacons of a range at full
// resolution (on a thread of its own: a million rows take a while), the
// beacons added since the last read, and the receptions of one beacon.

#include "archive.h"
#include "archivequery.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// Samples of some channels over time, by time (ties by id): one time and id
// per sample, one value per sample and channel.
struct HistorySamples {
    std::vector<int> Channels;
    std::vector<std::int64_t> Times;
    std::vector<std::int64_t> Ids;           // -1 for the samples of a summary
    std::vector<std::vector<double>> Values; // per channel
    // The largest beacon id read (0: none).
    std::int64_t LastId = 0;
    bool Summary = false;
    std::size_t Bytes() const;
};

inline constexpr std::int64_t HistoryHourMs = 3600000;

// The summary of the hours that meet range: per hour two samples at its
// middle, the hour's smallest and its largest value of each channel. An
// archive before version 3 has none: false with nothing read.
bool ReadHourSummary(Archive& archive, const std::vector<int>& channels, const UtcRange& range,
                     HistorySamples& out);

// Brings the hourly summary up to date with the beacons added since it was
// last (one write transaction); false when it could not (a read-only archive,
// one before version 3, another writer for longer than the busy timeout).
bool SummarizeNewBeacons(Archive& archive);

// Every beacon of known time in range, by time. cancel (when set) stops it:
// false, as on failure.
bool ReadHistory(Archive& archive, const std::vector<int>& channels, const UtcRange& range,
                 HistorySamples& out, const std::atomic<bool>* cancel = nullptr);

// The beacons of known time in range with an id above samples.LastId, put in
// their places, at most NewBeaconsPerRead ids at a time (a big import is read
// over several calls). Returns how many came (-1 on failure).
inline constexpr std::int64_t NewBeaconsPerRead = 20000;
std::int64_t ReadNewBeacons(Archive& archive, const UtcRange& range, HistorySamples& samples);

// The receptions of one beacon whose time is utcMs: how many, and the
// stations' call signs (sorted, comma-separated). Found through the time
// index: those within ReceptionSearchMs after the beacon's time (its first
// reception; a beacon is heard during one pass) and those of unknown time.
inline constexpr std::int64_t ReceptionSearchMs = 6 * 3600000;
struct BeaconReceptions {
    std::int64_t Count = 0;
    std::string Stations;
};
bool ReadBeaconReceptions(Archive& archive, std::int64_t beaconId, std::int64_t utcMs,
                          BeaconReceptions& out);

// Reads by plain reads rather than through the memory map: a cold read of
// pages spread over the file is several times quicker so (the kernel reads
// ahead for reads, one page at a time for faults of a map), with a small
// page cache (the history's reads are scans, each page read once).
void ReadWithoutMap(Archive& archive);

// The "all" range of the history: the first and last time of the archive's
// beacons; false when it has none.
bool ReadBeaconTimeSpan(Archive& archive, std::int64_t& first, std::int64_t& last);

} // namespace orv
