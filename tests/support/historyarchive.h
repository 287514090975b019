#pragma once
// Archives for the history: passes of beacons every 10 s, written straight
// into the tables in one transaction (a million beacons in seconds), with
// values that are functions of the beacon's number, and a way to set one
// beacon's value (a spike).

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace orv::test {

struct HistoryArchiveOptions {
    std::int64_t Beacons = 1000;
    std::int64_t StartUtcMs = 1609459200000; // 2021-01-01
    int BeaconsPerPass = 60;
    std::int64_t BeaconStepMs = 10'000;
    std::int64_t PassStepMs = 95 * 60'000; // start to start
    // The value of channel c of beacon i (from 0); the default is
    // HistoryValue.
    std::function<std::int64_t(std::int64_t i, int c)> Value;
    // Every n-th beacon has a second reception, from station "DL1XYZ".
    int SecondReceptionEvery = 7;
    // Brings the hourly summary up to date afterwards, as the history's
    // reader does.
    bool Summarize = true;
};

// The time of beacon i.
std::int64_t HistoryBeaconTime(const HistoryArchiveOptions& o, std::int64_t i);
// The default values: flags alternate by pass, numbers wave slowly.
std::int64_t HistoryValue(std::int64_t i, int channel);

// Makes (or fills) the archive at path; the error text, or empty.
QString MakeHistoryArchive(const QString& path, const HistoryArchiveOptions& options);

// Adds beacons [from, to) of options to an existing archive, as a writer
// would (for the live tests).
QString AddHistoryBeacons(const QString& path, const HistoryArchiveOptions& options,
                          std::int64_t from, std::int64_t to);

} // namespace orv::test
