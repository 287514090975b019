// Any bytes as a KISS log: at most one record per frame between two FENDs, the
// store within its capacity, values within range, and the same bytes always
// giving the same records, whole or read in parts.
#include "fuzz_common.h"
#include "kisslog.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* f = new orv::fuzz::Fixture;
    orv::ProgramState& s = f->state;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto fends = std::count(bytes.begin(), bytes.end(), static_cast<char>(orv::FEND));

    s.Records.Clear();
    s.RxTimestamp.clear();
    orv::LoadKissBytes(s, f->display, bytes);
    orv::fuzz::CheckStore(s);
    if (s.RecordCount() > std::max<std::ptrdiff_t>(0, fends - 1)) std::abort();
    const int first = s.RecordCount();
    const std::string firstTimestamp = s.RxTimestamp;
    std::vector<orv::TelemetryRecord> firstRecords;
    for (int n = 1; n <= first; ++n) firstRecords.push_back(s.Records[static_cast<std::size_t>(n)]);

    s.Records.Clear();
    s.RxTimestamp.clear();
    orv::KissLogReader reader(s, f->display);
    for (std::size_t at = 0, k = 0; at < bytes.size(); ++k) {
        const std::size_t len = 1 + (size + k * 13) % 37;
        reader.Feed(bytes.substr(at, len));
        at += len;
    }
    if (s.RecordCount() != first || s.RxTimestamp != firstTimestamp) std::abort();
    for (int n = 1; n <= first; ++n) {
        const orv::TelemetryRecord& r = s.Records[static_cast<std::size_t>(n)];
        const orv::TelemetryRecord& was = firstRecords[static_cast<std::size_t>(n - 1)];
        if (r.Values != was.Values || r.RxTime != was.RxTime) std::abort();
    }
    return 0;
}
