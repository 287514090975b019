#include "utcclock.h"

#include "fieldreaders.h"

#include <QDateTime>
#include <QTimeZone>

namespace orv {

ClockReading SystemClock::Now() const {
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    const int standard = now.timeZone().standardTimeOffset(now);
    ClockReading r;
    r.LocalMs = now.toMSecsSinceEpoch() + static_cast<std::int64_t>(offset) * 1000;
    r.Zone.Bias = -standard / 60;
    r.Zone.StandardBias = 0;
    r.Zone.DaylightBias = -(offset - standard) / 60;
    r.Zone.Daylight = now.isDaylightTime();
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
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t UtcSeconds(const ClockReading& r) {
    return FloorDiv(r.LocalMs, 1000) - static_cast<std::int64_t>(ZoneOffsetMinutes(r.Zone)) * 60;
}

void Two(std::string& s, int v) {
    s.push_back(static_cast<char>('0' + v / 10));
    s.push_back(static_cast<char>('0' + v % 10));
}
} // namespace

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
