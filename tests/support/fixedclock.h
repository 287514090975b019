#pragma once
// A clock that reads what the test set.

#include "utcclock.h"

namespace orv::test {

class FixedClock : public ClockSource {
  public:
    ClockReading Now() const override { return reading; }

    // Local wall-clock time and zone offset (minutes east of UTC, daylight
    // saving included in daylightExtra).
    void Set(std::int64_t localMs, int standardOffsetMinutes, int daylightExtraMinutes = 0,
             bool daylight = false) {
        reading.LocalMs = localMs;
        reading.Zone.Bias = -standardOffsetMinutes;
        reading.Zone.StandardBias = 0;
        reading.Zone.DaylightBias = -daylightExtraMinutes;
        reading.Zone.Daylight = daylight;
    }

    ClockReading reading;
};

} // namespace orv::test
