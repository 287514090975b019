#pragma once
// Cuts a KISS byte stream from a TCP connection into frames. TCP keeps no
// message boundaries: a frame may come in pieces and several frames may come
// in one read, so bytes are gathered here until a FEND ends the frame.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// A frame that grows past this many bytes without a FEND is dropped.
inline constexpr std::size_t MaxKissFrameBytes = 4096;

class KissStreamDeframer {
  public:
    struct Result {
        // Each complete frame as it came, escapes included, without its FENDs.
        // Empty frames (FEND FEND) are not listed.
        std::vector<std::string> Frames;
        // Frames dropped in this feed for growing past MaxKissFrameBytes.
        int Oversized = 0;
    };

    // Adds the bytes of one read; frames completed by them go to out (which
    // is cleared first).
    void Feed(std::string_view bytes, Result& out);

    // Forgets everything, as for a new connection: bytes up to the next FEND
    // are noise again.
    void Reset();

    // Bytes of the unfinished frame that wait for the rest.
    std::size_t Pending() const { return frame_.size(); }

  private:
    std::string frame_;
    // False before the first FEND and after an oversized frame: bytes up to
    // the next FEND are dropped.
    bool inFrame_ = false;
};

} // namespace orv
