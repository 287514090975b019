// Any bytes as a KISS stream, fed in chunks chosen by the input: the same frames
// whatever the chunking, and never more than one frame's worth of bytes held.
#include "kissstream.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned seed = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    orv::KissStreamDeframer whole;
    orv::KissStreamDeframer::Result r;
    whole.Feed(bytes, r);
    const std::vector<std::string> expected = r.Frames;
    const int expectedOversized = r.Oversized;

    orv::KissStreamDeframer chunked;
    std::vector<std::string> got;
    int oversized = 0;
    std::size_t at = 0, k = 0;
    while (at < bytes.size()) {
        // Chunk lengths 1..16 from the seed and the position.
        const std::size_t len = 1 + ((seed * 31 + k++ * 7) % 16);
        chunked.Feed(bytes.substr(at, len), r);
        got.insert(got.end(), r.Frames.begin(), r.Frames.end());
        oversized += r.Oversized;
        if (chunked.Pending() > orv::MaxKissFrameBytes) std::abort();
        at += len;
    }
    if (got != expected || oversized != expectedOversized) std::abort();
    for (const std::string& frame : got)
        if (frame.empty() || frame.size() > orv::MaxKissFrameBytes) std::abort();
    return 0;
}
