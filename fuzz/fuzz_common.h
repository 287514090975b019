#pragma once
// Checks shared by the fuzz targets.

#include "channeltable.h"
#include "display.h"
#include "programstate.h"

#include <cstdlib>

namespace orv::fuzz {

inline bool InRange(const Channel& ch, std::int64_t v) {
    switch (ch.Read) {
    case Reader::U8:
        return v >= 0 && v <= 255;
    case Reader::S8:
        return v >= -128 && v <= 127;
    case Reader::Bit:
        return v == 0 || v == 1;
    case Reader::U16LE:
        return v >= 0 && v <= 65535;
    case Reader::S16LE:
        return v >= -32768 && v <= 32767;
    case Reader::U32LE:
        return v >= 0 && v <= 4294967295LL;
    case Reader::S32LE:
        return v >= -2147483648LL && v <= 2147483647LL;
    }
    return false;
}

// Aborts unless the store holds at most its capacity and every stored value is
// within its reader's range.
inline void CheckStore(const ProgramState& s) {
    if (s.RecordCount() < 0 || s.RecordCount() > RecordCapacity) std::abort();
    for (int n = 1; n <= s.RecordCount(); ++n) {
        const TelemetryRecord& r = s.Records[static_cast<std::size_t>(n)];
        for (int i = 0; i < ChannelCount; ++i)
            if (!InRange(ChannelTable[static_cast<std::size_t>(i)],
                         r.Values[static_cast<std::size_t>(i)]))
                std::abort();
    }
}

// A program state for a whole fuzz run: the store is too large to make anew for
// every input.
struct Fixture {
    ProgramState state{QLocale(QStringLiteral("sv_SE"))};
    NullDisplay display;
};

} // namespace orv::fuzz
