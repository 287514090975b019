#pragma once
// Field readers over the frame buffer and the small conversions the frame
// sources and the report share.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// The byte buffer of the frame being decoded, addressed by position 1..255
// (frame offset + 1). Element 0 is never used.
using FrameBuffer = std::array<std::uint8_t, 256>;

// Fixed-width readers at a position of the buffer. The multi-byte ones are
// little-endian, the signed ones two's complement; every byte they read must
// lie within 1..255 (not checked).
inline int GetU8(const FrameBuffer& fb, int pos) {
    return fb[pos];
}
inline int GetS8(const FrameBuffer& fb, int pos) {
    return static_cast<std::int8_t>(fb[pos]);
}
// Bit 0 is the least significant.
inline int GetBit(const FrameBuffer& fb, int pos, int bit) {
    return (fb[pos] >> bit) & 1;
}
inline std::int64_t GetU16LE(const FrameBuffer& fb, int pos) {
    const std::uint8_t* b = &fb[pos];
    return b[0] | b[1] << 8;
}
inline std::int64_t GetS16LE(const FrameBuffer& fb, int pos) {
    return static_cast<std::int16_t>(GetU16LE(fb, pos));
}
inline std::int64_t GetU32LE(const FrameBuffer& fb, int pos) {
    const std::uint8_t* b = &fb[pos];
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::int64_t>(b[3]) << 24;
}
inline std::int64_t GetS32LE(const FrameBuffer& fb, int pos) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(GetU32LE(fb, pos)));
}

// Two upper-case hex digits.
std::string HexByte(std::uint8_t b);
// Hex dump of bytes, two upper-case digits per byte, no separators.
void AppendHex(std::string& out, std::string_view bytes);

// Hex text ("0x"/"&H" prefix optional) to a 32-bit signed number: the digits up
// to the first non-digit; no digits give 0. More than eight digits wrap modulo
// 2^32, as the last eight digits would.
std::int32_t HexToLong(std::string_view text);

// The value of one hex digit (0-9, a-f, A-F), or -1.
inline constexpr std::array<signed char, 256> HexDigits = [] {
    std::array<signed char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                               : -1);
    return t;
}();
inline int HexDigit(char c) {
    return HexDigits[static_cast<unsigned char>(c)];
}

// text followed by spaces up to width characters; never shortens.
std::string PadRight(std::string_view text, int width);

// Seconds since 1970-01-01 00:00:00 as a date-time (seconds since the epoch,
// read as UTC), or no value outside the years 100..9999.
using DateTimeValue = std::optional<std::int64_t>;
DateTimeValue UnixToDate(double seconds);

// Calendar fields of a count of seconds since 1970 (proleptic Gregorian).
struct CivilTime {
    std::int64_t Year;
    int Month, Day, Hour, Minute, Second;
};
CivilTime ToCivil(std::int64_t secondsSinceEpoch);

} // namespace orv
