// Any bytes as beacons: every value within its reader's range, the store never
// past its capacity.
#include "beacondecoder.h"

#include <cstdlib>

namespace {
struct Fixture {
    orv::ProgramState state{QLocale(QStringLiteral("sv_SE"))};
    orv::NullDisplay display;
};

bool InRange(const orv::Channel& ch, double v) {
    switch (ch.Read) {
    case orv::Reader::U8:
        return v >= 0 && v <= 255;
    case orv::Reader::S8:
        return v >= -128 && v <= 127;
    case orv::Reader::Bit:
        return v == 0 || v == 1;
    case orv::Reader::U16LE:
        return v >= 0 && v <= 65535;
    case orv::Reader::S16LE:
        return v >= -32768 && v <= 32767;
    case orv::Reader::U32LE:
        return v >= 0 && v <= 4294967295.0;
    case orv::Reader::S32LE:
        return v >= -2147483648.0 && v <= 2147483647.0;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture* f = new Fixture; // one fixture for the whole run
    orv::ProgramState& s = f->state;
    if (s.RecordCount > orv::RecordCapacity - 200) s.RecordCount = 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at + orv::BeaconLength <= bytes.size(); at += orv::BeaconLength) {
        const int before = s.RecordCount;
        orv::DecodeBeacon(s, f->display, bytes.substr(at, orv::BeaconLength));
        if (s.RecordCount != before + 1 || s.RecordCount > orv::RecordCapacity) std::abort();
        const orv::TelemetryRecord& r = s.Records[static_cast<std::size_t>(s.RecordCount)];
        for (int i = 0; i < orv::ChannelCount; ++i)
            if (!InRange(orv::ChannelTable[static_cast<std::size_t>(i)],
                         r.Values[static_cast<std::size_t>(i)]))
                std::abort();
        if (r.UhfTime.empty()) std::abort(); // a signed 32-bit count always has a date
    }
    return 0;
}
