// orvanta-gen: writes a KISS log or a SatNOGS export of synthetic beacons.
#include "beacon_generator.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
const char* const Usage =
    "Usage: orvanta-gen kiss|satnogs [-n N] [--seed S] [--lf] [--repeat K] [-o OUT]\n"
    "  kiss      KISS log: each beacon after a timestamp frame (every third binary),\n"
    "            escaped bytes inside frames, a short non-beacon frame now and then\n"
    "  satnogs   SatNOGS export: time|hex per line, CR LF (LF only with --lf),\n"
    "            every K-th line repeated with --repeat K\n"
    "  -n N      number of beacons (default 100)\n"
    "  --seed S  seed (default 1); the same seed gives the same bytes\n"
    "  -o OUT    output file (default standard output)\n";

// True only when the whole text reads as a base-10 number that is not negative: "12" passes, while
// "12x", "" and "-3" fail.
bool Number(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 0;
}
} // namespace

int main(int argc, char* argv[]) {
    // With no argument the usage goes to stderr with exit 2; asking for help sends it to stdout
    // with exit 0.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(Usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string kind = argv[1];
    if (kind != "kiss" && kind != "satnogs") {
        std::fprintf(stderr, "orvanta-gen: unknown kind '%s'\n%s", argv[1], Usage);
        return 2;
    }
    long n = 100, seed = 1, repeat = 0;
    bool lf = false;
    const char* out = nullptr;
    // Options may come in any order. An option whose value is missing or is not a number falls
    // through to the error, for example "-n x".
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--lf") {
            lf = true;
        } else if (a == "-n" && hasValue && Number(argv[i + 1], n)) {
            ++i;
        } else if (a == "--seed" && hasValue && Number(argv[i + 1], seed)) {
            ++i;
        } else if (a == "--repeat" && hasValue && Number(argv[i + 1], repeat)) {
            ++i;
        } else if (a == "-o" && hasValue) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "orvanta-gen: bad option '%s'\n%s", a.c_str(), Usage);
            return 2;
        }
    }
    orv::test::BeaconGenerator gen(static_cast<std::uint32_t>(seed));
    const auto beacons = gen.Beacons(static_cast<int>(n));
    orv::test::SatnogsOptions so;
    // Only the satnogs output uses these options; for kiss, --lf and --repeat are accepted but
    // change nothing.
    so.CrLf = !lf;
    so.RepeatEvery = static_cast<int>(repeat);
    const std::string bytes = kind == "kiss" ? orv::test::BeaconGenerator::KissLog(beacons)
                                             : orv::test::BeaconGenerator::SatnogsCsv(beacons, so);
    // "wb" writes the CR LF bytes unchanged on platforms that translate text files.
    std::FILE* f = out ? std::fopen(out, "wb") : stdout;
    if (!f) {
        std::fprintf(stderr, "orvanta-gen: cannot write %s: %s\n", out, std::strerror(errno));
        return 1;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The output file is closed, while standard output is only flushed. A failure of either, or a
    // short write, gives exit 1.
    if ((out ? std::fclose(f) : std::fflush(f)) != 0 || !ok) {
        std::fprintf(stderr, "orvanta-gen: cannot write %s\n", out ? out : "standard output");
        return 1;
    }
    return 0;
}
