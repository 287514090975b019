/*
 * Cuts each read at its FEND bytes and carries an unfinished frame in frame_ from one Feed to the
 * next. inFrame_ decides whether bytes before a FEND are kept, and Reset starts over.
 */
#include "kissstream.h"

#include "kisslog.h"

namespace orv {

void KissStreamDeframer::Feed(std::string_view bytes, Result& out) {
    out.Frames.clear();
    out.Oversized = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t fend = bytes.find(static_cast<char>(FEND), i);
        const std::size_t end = fend == std::string_view::npos ? bytes.size() : fend;
        if (inFrame_ && end > i) {
            // Checked before appending, so frame_ never exceeds MaxKissFrameBytes: 4000 held plus
            // 200 new makes 4200, which is over 4096, so the frame is dropped.
            if (frame_.size() + (end - i) > MaxKissFrameBytes) {
                // A broken peer: drop what came and wait for the next FEND.
                ++out.Oversized;
                frame_.clear();
                frame_.shrink_to_fit();
                inFrame_ = false;
            } else {
                frame_.append(bytes.substr(i, end - i));
            }
        }
        if (fend == std::string_view::npos) break;
        // After an oversized drop inFrame_ is false, so this FEND ends no frame and only opens the
        // next one.
        if (inFrame_ && !frame_.empty()) out.Frames.push_back(frame_);
        frame_.clear();
        inFrame_ = true;
        i = fend + 1;
    }
}

void KissStreamDeframer::Reset() {
    frame_.clear();
    frame_.shrink_to_fit();
    inFrame_ = false;
}

} // namespace orv
