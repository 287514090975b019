// Any bytes as beacons: every value within its reader's range, the store never
// past its capacity.
#include "beacondecoder.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* f = new orv::fuzz::Fixture;
    orv::ProgramState& s = f->state;
    s.Records.Clear();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at + orv::BeaconLength <= bytes.size(); at += orv::BeaconLength) {
        const int before = s.RecordCount();
        orv::DecodeBeacon(s, f->display, {bytes.substr(at, orv::BeaconLength), "T"});
        if (s.RecordCount() != before + 1) std::abort();
        if (s.Records[static_cast<std::size_t>(s.RecordCount())].UhfTime.empty())
            std::abort(); // a signed 32-bit count always has a date
    }
    orv::fuzz::CheckStore(s);
    return 0;
}
