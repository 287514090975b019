#pragma once
// The usual KISS escape, for tests that write frames: FEND -> FESC TFEND,
// FESC -> FESC TFESC. The program itself only ever unescapes, and logs the
// frames it receives as they came.

#include "kissdeframer.h"

#include <string>
#include <string_view>

namespace orv::test {

inline std::string KissEscape(std::string_view frame) {
    std::string out;
    out.reserve(frame.size() + 8);
    for (const char c : frame) {
        if (c == static_cast<char>(FEND)) {
            out.push_back(static_cast<char>(FESC));
            out.push_back(static_cast<char>(TFEND));
        } else if (c == static_cast<char>(FESC)) {
            out.push_back(static_cast<char>(FESC));
            out.push_back(static_cast<char>(TFESC));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace orv::test
