#pragma once
// Reads one "<key>: <n> kB" line of /proc/self/status (VmRSS, VmHWM, ...);
// -1 where the key is missing or the file cannot be read.
#include <fstream>
#include <string>

namespace orv::test {

inline long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

} // namespace orv::test
