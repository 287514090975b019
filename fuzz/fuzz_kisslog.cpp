// Any bytes as a KISS log: at most one record per frame between two FENDs, the
// store within its capacity, values within range, and the same bytes always
// giving the same records.
#include "fuzz_common.h"
#include "kisslog.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* f = new orv::fuzz::Fixture;
    orv::ProgramState& s = f->state;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto fends = std::count(bytes.begin(), bytes.end(), static_cast<char>(orv::FEND));

    s.RecordCount = 0;
    s.RxTimestamp.clear();
    orv::LoadKissBytes(s, f->display, bytes);
    orv::fuzz::CheckStore(s);
    if (s.RecordCount > std::max<std::ptrdiff_t>(0, fends - 1)) std::abort();
    const int first = s.RecordCount;
    const std::string firstTimestamp = s.RxTimestamp;

    s.RecordCount = 0;
    s.RxTimestamp.clear();
    orv::LoadKissBytes(s, f->display, bytes);
    if (s.RecordCount != first || s.RxTimestamp != firstTimestamp) std::abort();
    return 0;
}
