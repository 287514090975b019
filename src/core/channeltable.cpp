#include "channeltable.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace orv {

char* NumberText(double value, char* buf) {
    // Every channel value is a whole number well inside 64 bits.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e18)
        return std::to_chars(buf, buf + 24, static_cast<std::int64_t>(value)).ptr;
    const int n = std::snprintf(buf, 24, "%.15g", value);
    return buf + (n > 0 ? (n < 24 ? n : 23) : 0);
}

} // namespace orv
