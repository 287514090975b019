// Any bytes as a KISS stream, fed in chunks chosen by the input: the same frames
// whatever the chunking, with the live receiver's cap and without one, and
// never more than one frame's worth of bytes held under the cap.
#include "kissdeframer.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Frames {
    std::vector<std::string> List;
    int Dropped = 0;
};

Frames Whole(std::string_view bytes, std::size_t cap) {
    orv::KissDeframer d(cap);
    Frames f;
    f.Dropped = d.Feed(bytes, [&](std::string_view frame) { f.List.emplace_back(frame); });
    return f;
}

Frames Chunked(std::string_view bytes, std::size_t cap, unsigned seed) {
    orv::KissDeframer d(cap);
    Frames f;
    std::size_t at = 0, k = 0;
    while (at < bytes.size()) {
        // Chunk lengths 1..16 from the seed and the position.
        const std::size_t len = 1 + ((seed * 31 + k++ * 7) % 16);
        f.Dropped += d.Feed(bytes.substr(at, len),
                            [&](std::string_view frame) { f.List.emplace_back(frame); });
        if (d.Pending() > cap) std::abort();
        at += len;
    }
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned seed = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    for (const std::size_t cap : {orv::MaxKissFrameBytes, orv::KissDeframer::NoCap}) {
        const Frames whole = Whole(bytes, cap);
        const Frames chunked = Chunked(bytes, cap, seed);
        if (chunked.List != whole.List || chunked.Dropped != whole.Dropped) std::abort();
        for (const std::string& frame : whole.List)
            if (frame.empty() || frame.size() > cap) std::abort();
    }
    return 0;
}
