#include "utcclock.h"

#include "fieldreaders.h"

#include <QDateTime>
#include <ctime>

namespace orv {

namespace {
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
} // namespace

ClockReading SystemClock::Now() const {
    return ReadingAt(QDateTime::currentMSecsSinceEpoch());
}

ClockReading SystemClock::ReadingAt(std::int64_t utcMs) {
    // The offset the C library applies at that instant, as local time shows
    // it: every form of TZ it reads (zone names, paths to zone files, with or
    // without ':', rules written out) counts as it does. TZ is read again each
    // time, as localtime_r alone need not.
    ::tzset();
    const std::time_t seconds = static_cast<std::time_t>(FloorDiv(utcMs, 1000));
    std::tm local{};
    long offsetSeconds = 0;
    bool daylight = false;
    if (::localtime_r(&seconds, &local)) {
        offsetSeconds = local.tm_gmtoff;
        daylight = local.tm_isdst > 0;
    }
    // In whole minutes, as zone information has it; the local reading is made
    // of the same minutes, so UTC comes back to the millisecond.
    const std::int64_t minutes = offsetSeconds / 60;
    ClockReading r;
    r.LocalMs = utcMs + minutes * 60000;
    r.Zone.Bias = static_cast<std::int32_t>(-minutes);
    r.Zone.StandardBias = 0;
    r.Zone.DaylightBias = 0;
    r.Zone.Daylight = daylight;
    return r;
}

std::int16_t ZoneOffsetMinutes(const ZoneInfo& zone) {
    const std::int32_t bias =
        zone.Daylight ? zone.Bias + zone.DaylightBias : zone.Bias + zone.StandardBias;
    return static_cast<std::int16_t>(-bias);
}

std::int16_t ZoneOffsetMinutes(const ClockSource& clock) {
    return ZoneOffsetMinutes(clock.Now().Zone);
}

namespace {
std::int64_t UtcSeconds(const ClockReading& r) {
    return FloorDiv(r.LocalMs, 1000) - static_cast<std::int64_t>(ZoneOffsetMinutes(r.Zone)) * 60;
}

void Two(std::string& s, int v) {
    s.push_back(static_cast<char>('0' + v / 10));
    s.push_back(static_cast<char>('0' + v % 10));
}
} // namespace

std::int64_t UtcMs(const ClockReading& reading) {
    return UtcSeconds(reading) * 1000 + (reading.LocalMs - FloorDiv(reading.LocalMs, 1000) * 1000);
}

std::int64_t UtcNow(const ClockSource& clock) {
    return UtcSeconds(clock.Now());
}

std::string UtcTimestamp(const ClockReading& reading) {
    const CivilTime t = ToCivil(UtcSeconds(reading));
    const int ms = static_cast<int>(reading.LocalMs - FloorDiv(reading.LocalMs, 1000) * 1000);
    std::string s;
    s.reserve(23);
    const int y = static_cast<int>(t.Year);
    Two(s, y / 100 % 100);
    Two(s, y % 100);
    s.push_back('-');
    Two(s, t.Month);
    s.push_back('-');
    Two(s, t.Day);
    s.push_back(' ');
    Two(s, t.Hour);
    s.push_back(':');
    Two(s, t.Minute);
    s.push_back(':');
    Two(s, t.Second);
    s.push_back('.');
    s.push_back(static_cast<char>('0' + ms / 100));
    Two(s, ms % 100);
    return s;
}

std::string UtcTimestamp(const ClockSource& clock) {
    return UtcTimestamp(clock.Now());
}

} // namespace orv
