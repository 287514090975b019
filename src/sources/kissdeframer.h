#pragma once
// The KISS framing bytes and the one deframer that cuts a KISS byte stream
// into frames, for a log file and for a TCP connection alike. Bytes come in
// parts of any size: a frame that spans parts comes out whole, several frames
// in one part come out one by one, and the frames are the same however the
// stream is cut.

#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace orv {

inline constexpr unsigned char FEND = 0xC0;
inline constexpr unsigned char FESC = 0xDB;
inline constexpr unsigned char TFEND = 0xDC;
inline constexpr unsigned char TFESC = 0xDD;

// The cap of the live receiver and the log reader: a frame that grows past
// this many bytes without a FEND is dropped.
inline constexpr std::size_t MaxKissFrameBytes = 4096;

// A frame is what lies between two FEND bytes, escapes included; FEND FEND
// gives none. Bytes before the first FEND are noise; the bytes after the last
// FEND so far wait for the FEND that closes them. With a cap, a frame that
// grows past it is dropped with every byte up to its closing FEND, so the
// deframer never holds more than the cap, whatever the input.
class KissDeframer {
  public:
    static constexpr std::size_t NoCap = std::numeric_limits<std::size_t>::max();

    explicit KissDeframer(std::size_t maxFrameBytes = NoCap) : maxFrameBytes_(maxFrameBytes) {}

    // Hands each frame that bytes complete to onFrame(std::string_view), in
    // order; the view lasts until onFrame returns. Returns how many frames
    // the cap dropped in these bytes. Not re-entrant: onFrame may call Reset
    // (which takes effect once these bytes are done) but not Feed.
    template <class OnFrame> int Feed(std::string_view bytes, OnFrame&& onFrame);

    // Forgets everything, as for a new connection: bytes up to the next FEND
    // are noise again. During a Feed, the frames that its bytes complete are
    // still handed on, and the rest is forgotten when it returns.
    void Reset();

    // Bytes of the unfinished frame that wait for the rest.
    std::size_t Pending() const { return frame_.size(); }

  private:
    void Forget();

    std::size_t maxFrameBytes_;
    // The unfinished frame, when it began in an earlier part.
    std::string frame_;
    // False before the first FEND and after a frame the cap dropped: bytes
    // up to the next FEND are dropped.
    bool inFrame_ = false;
    bool feeding_ = false;
    bool resetWhenFed_ = false;
};

template <class OnFrame> int KissDeframer::Feed(std::string_view bytes, OnFrame&& onFrame) {
    feeding_ = true;
    int dropped = 0;
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at != end) {
        const auto* fend = static_cast<const char*>(std::memchr(at, FEND, end - at));
        const std::string_view piece(at, (fend ? fend : end) - at);
        at = fend ? fend + 1 : end;
        if (!inFrame_) {
            // Noise, or the rest of a dropped frame: a FEND ends it.
            inFrame_ = fend != nullptr;
        } else if (piece.size() > maxFrameBytes_ - frame_.size()) {
            // A broken peer: drop what came and wait for the next FEND.
            ++dropped;
            frame_.clear();
            frame_.shrink_to_fit();
            inFrame_ = fend != nullptr;
        } else if (!fend) {
            frame_.append(piece); // until the rest comes
        } else if (frame_.empty()) {
            // The usual case: the frame lies whole in these bytes.
            if (!piece.empty()) onFrame(piece);
        } else {
            frame_.append(piece);
            onFrame(std::string_view(frame_));
            frame_.clear();
        }
    }
    feeding_ = false;
    if (resetWhenFed_) Forget();
    return dropped;
}

inline void KissDeframer::Reset() {
    if (feeding_)
        resetWhenFed_ = true;
    else
        Forget();
}

inline void KissDeframer::Forget() {
    frame_.clear();
    frame_.shrink_to_fit();
    inFrame_ = false;
    resetWhenFed_ = false;
}

} // namespace orv
