#pragma once
// UTC time for live frames and the daily log, derived from the local clock and
// the zone's offset. The clock is a source so tests can fix zone and time.

#include <cstdint>
#include <string>

namespace orv {

// The zone information that decides the offset (minutes; UTC = local + bias).
struct ZoneInfo {
    std::int32_t Bias = 0;
    std::int32_t StandardBias = 0;
    std::int32_t DaylightBias = 0;
    bool Daylight = false; // daylight time is in effect
};

// One reading of the local clock.
struct ClockReading {
    // Local wall-clock time as milliseconds since 1970-01-01 00:00:00 of that
    // wall clock (no zone applied).
    std::int64_t LocalMs = 0;
    ZoneInfo Zone;
};

class ClockSource {
  public:
    virtual ~ClockSource() = default;
    virtual ClockReading Now() const = 0;
};

// The machine's clock and zone: the offset is the one the C library applies
// under the current TZ, daylight saving included, and Bias holds all of it.
class SystemClock : public ClockSource {
  public:
    ClockReading Now() const override;
    // The reading the machine gives at the instant utcMs (milliseconds since
    // 1970, UTC).
    static ClockReading ReadingAt(std::int64_t utcMs);
};

// Offset of local time from UTC in minutes (local = UTC + offset), daylight
// saving included.
std::int16_t ZoneOffsetMinutes(const ZoneInfo& zone);
std::int16_t ZoneOffsetMinutes(const ClockSource& clock);

// Current UTC time to the whole second, as seconds since 1970.
std::int64_t UtcNow(const ClockSource& clock);

// Milliseconds since 1970 UTC of one reading: the time UtcTimestamp of the
// same reading shows.
std::int64_t UtcMs(const ClockReading& reading);

// "yyyy-MM-dd HH:mm:ss.fff", exactly 23 characters, from one reading.
std::string UtcTimestamp(const ClockReading& reading);
std::string UtcTimestamp(const ClockSource& clock);

} // namespace orv
