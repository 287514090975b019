#pragma once
// The general little-endian reader that the fixed-width field readers stand
// for: the tests check the readers against it.

#include <cstdint>
#include <span>

namespace orv::test {

// What BytesToNumber gives back.
struct NumberRead {
    double Value = 0;
    // The range was reversed (start above end) or started below 0. Value is
    // then -1, and the caller tells the user with RangeRefusedText.
    bool RangeRefused = false;
};

// The message for a refused range, kept word for word, spelling included.
inline constexpr const char* RangeRefusedText =
    "Start record can not be greater then End record...!";

// Little-endian number from bytes[start..end] (1-based), the last byte signed
// unless unsignedFlag is non-zero. end < 1 means the last index. An index
// outside bytes gives 0.
inline NumberRead BytesToNumber(std::span<const std::uint8_t> bytes, std::int32_t start,
                                std::int32_t end, std::int16_t unsignedFlag) {
    const auto last = static_cast<std::int32_t>(bytes.size());
    if (end < 1) end = last;
    if (start > end || start < 0) return {-1, true};
    if (start < 1 || end > last) return {};
    auto at = [&](std::int32_t i) { return bytes[static_cast<std::size_t>(i - 1)]; };
    double result = at(start);
    double factor = 1;
    for (std::int32_t i = start + 1; i <= end; ++i) {
        factor *= 256;
        const int b = at(i);
        if (i == end && unsignedFlag == 0 && b > 127)
            result += (b - 256) * factor;
        else
            result += b * factor;
    }
    return {result, false};
}

} // namespace orv::test
