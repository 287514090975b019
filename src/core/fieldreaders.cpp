/*
 * Small text and time helpers: uppercase hex output, lenient hex parsing, space padding, and
 * turning seconds since 1970 into a bounded DateTimeValue and a proleptic Gregorian CivilTime.
 * UnixToDate admits only whole seconds within years 100..9999, and ToCivil splits such a value
 * into date and time of day.
 */
#include "fieldreaders.h"

#include <cmath>

namespace orv {

namespace {
constexpr char UpperHexDigits[] = "0123456789ABCDEF";
} // namespace

std::string HexByte(std::uint8_t b) {
    return {UpperHexDigits[b >> 4], UpperHexDigits[b & 15]};
}

void AppendHex(std::string& out, std::string_view bytes) {
    const std::size_t at = out.size();
    // Grows out once, then writes in place: 0xA5 gives "A5".
    out.resize(at + 2 * bytes.size());
    char* p = out.data() + at;
    for (unsigned char c : bytes) {
        *p++ = UpperHexDigits[c >> 4];
        *p++ = UpperHexDigits[c & 15];
    }
}

std::int32_t HexToLong(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    else if (text.size() >= 2 && text[0] == '&' && (text[1] == 'h' || text[1] == 'H'))
        text.remove_prefix(2);
    std::uint32_t value = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        // Stops at the first character HexDigit rejects: "1Fz" gives 31, and empty text gives 0.
        if (d < 0) break;
        // Past eight digits, the earliest ones are shifted out of the 32 bits.
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(value);
}

std::string PadRight(std::string_view text, int width) {
    std::string s(text);
    // Longer text is returned whole, not cut.
    if (static_cast<int>(s.size()) < width) s.append(width - s.size(), ' ');
    return s;
}

namespace {
// Seconds of 0100-01-01 00:00:00 and 9999-12-31 23:59:59 since 1970.
constexpr std::int64_t FirstSecond = -59011459200LL;
constexpr std::int64_t LastSecond = 253402300799LL;
} // namespace

DateTimeValue UnixToDate(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    // Rounds toward earlier time: -0.5 gives -1, which is 1969-12-31 23:59:59.
    const double whole = std::floor(seconds);
    if (whole < static_cast<double>(FirstSecond) || whole > static_cast<double>(LastSecond))
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

CivilTime ToCivil(std::int64_t s) {
    // Division truncates toward zero. For s = -1 this gives days 0 and rem -1, corrected below to
    // days -1 and rem 86399.
    std::int64_t days = s / 86400;
    std::int64_t rem = s % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Days to civil date (proleptic Gregorian), after H. Hinnant.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return CivilTime{y,
                     m,
                     d,
                     static_cast<int>(rem / 3600),
                     static_cast<int>(rem / 60 % 60),
                     static_cast<int>(rem % 60)};
}

} // namespace orv
