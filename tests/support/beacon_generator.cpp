/*
 * Builds seeded, repeatable 90-byte AX.25 UI beacons by filling fixed offsets of a zeroed frame
 * with little-endian values drawn from a splitmix64 sequence, while a simulated clock moves about
 * a minute per beacon. The generator's state (random state, clock, telemetry counter, uptime,
 * beacon count) persists across calls to Beacons, so a second call continues the sequence instead
 * of repeating it. The static helpers need no instance: they wrap frames in KISS framing with
 * timestamp frames, or write SatNOGS-style CSV lines, from already generated beacons.
 */
#include "beacon_generator.h"

#include "fieldreaders.h"
#include "kissescape.h"
#include "kisslog.h"

#include <cstdio>

namespace orv::test {

namespace {
// 2021-04-21 10:00:00 UTC
constexpr std::int64_t StartMs = 1618999200000LL;

// Writes a 7-byte AX.25 address: up to six characters, padded with spaces and each shifted left by
// one (extra characters are dropped), then an SSID byte holding 0x60, the SSID shifted left and a
// low bit set only on the last address of the field.
void PutCall(std::string& f, std::size_t at, std::string_view call, int ssid, bool last) {
    for (std::size_t k = 0; k < 6; ++k) {
        const char c = k < call.size() ? call[k] : ' ';
        f[at + k] = static_cast<char>(static_cast<unsigned char>(c) << 1);
    }
    f[at + 6] = static_cast<char>(0x60 | (ssid << 1) | (last ? 1 : 0));
}

// Low byte first; negative values keep their low 16 bits, so -150 (0xFF6A) is stored as 0x6A 0xFF.
void Put16(std::string& f, std::size_t at, int v) {
    f[at] = static_cast<char>(v & 0xFF);
    f[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Low byte first, low 32 bits only.
void Put32(std::string& f, std::size_t at, std::int64_t v) {
    for (std::size_t k = 0; k < 4; ++k) f[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}
} // namespace

// The seed also shifts the first telemetry number (1000 to 1999) and the uptime (3600 to 8599 s).
BeaconGenerator::BeaconGenerator(std::uint32_t seed)
    : state_(0x9E3779B97F4A7C15ULL ^ seed), clockMs_(StartMs), tlmNumber_(1000 + seed % 1000),
      uptime_(3600 + static_cast<std::int32_t>(seed % 5000)) {}

std::uint64_t BeaconGenerator::Next() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Inclusive on both ends and requires hi >= lo, so Range(25, 33) yields one of 9 values.
int BeaconGenerator::Range(int lo, int hi) {
    return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
}

std::vector<GeneratedBeacon> BeaconGenerator::Beacons(int n) {
    std::vector<GeneratedBeacon> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::string f(90, '\0');
        PutCall(f, 0, "CQ", 0, false);
        PutCall(f, 7, "OR4VTA", 5, true);
        f[14] = 0x03; // UI frame
        f[15] = static_cast<char>(0xF0);
        for (std::size_t k = 16; k < 30; ++k) f[k] = static_cast<char>(Next() & 0xFF);
        // Beacons whose count is 1, 5, 9 and so on carry FEND and FESC bytes, so a DataFrame of
        // them needs escaping; the count runs across calls.
        if (count_ % 4 == 1) { // bytes that need escaping inside the frame
            f[16] = static_cast<char>(FEND);
            f[17] = static_cast<char>(FESC);
            f[18] = static_cast<char>(FESC);
            f[19] = static_cast<char>(TFEND);
        }
        // Alternates in blocks of 45 beacons: 0 to 44 sunlit, 45 to 89 not, and so on.
        const bool sunlit = (count_ / 45) % 2 == 0;
        for (std::size_t k = 0; k < 3; ++k)
            Put16(f, 30 + 2 * k, sunlit ? Range(0, 620) : Range(0, 8));
        Put16(f, 36, sunlit ? Range(-150, 480) : Range(-420, -60));
        for (std::size_t k = 0; k < 4; ++k) Put16(f, 38 + 2 * k, Range(0, 300));
        for (std::size_t k = 0; k < 4; ++k) Put16(f, 46 + 2 * k, Range(-5, 35));
        // ANDing three draws sets each bit with probability 1/8, so most of these bytes have few
        // bits set.
        f[54] = static_cast<char>(Range(0, 255) & Range(0, 255) & Range(0, 255));
        f[55] = static_cast<char>(0xF0 | (Range(0, 15) & Range(0, 15)));
        f[56] = static_cast<char>(sunlit ? 1 : 0);
        f[57] = static_cast<char>(Next() & 0xFF);
        Put16(f, 58, Range(6600, 8300));
        Put32(f, 60, tlmNumber_++);
        const std::int64_t unixNow = clockMs_ / 1000;
        // Within 3 s either side of the simulated clock.
        Put32(f, 64, unixNow - 3 + Range(0, 6));
        f[68] = static_cast<char>(count_ / 500 + 3);
        f[69] = static_cast<char>(Range(0, 255));
        f[70] = static_cast<char>(Range(-12, 45));
        f[71] = static_cast<char>(Range(-15, 40));
        f[72] = static_cast<char>(Range(60, 200));
        f[73] = static_cast<char>(Range(20, 120));
        f[74] = static_cast<char>(Range(25, 33));
        f[75] = static_cast<char>(Range(-20, 10));
        f[76] = static_cast<char>(count_ / 700 + 1);
        f[77] = static_cast<char>(Range(0, 255));
        Put32(f, 78, unixNow);
        Put32(f, 82, uptime_);
        Put16(f, 86, Range(30, 600));
        Put16(f, 88, Range(7000, 8400));
        // The reception time is the clock before it advances, so the first beacon gets StartMs.
        out.push_back({std::move(f), clockMs_});
        const int step = Range(55000, 65000);
        clockMs_ += step;
        // Uptime grows by whole seconds, so a step of 59999 ms adds only 59.
        uptime_ += step / 1000;
        ++count_;
    }
    return out;
}

// Whole seconds are split into civil fields by ToCivil, and the remainder gives the milliseconds.
std::string BeaconGenerator::UtcText(std::int64_t rxMs) {
    const CivilTime t = ToCivil(rxMs / 1000);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", static_cast<int>(t.Year),
                  t.Month, t.Day, t.Hour, t.Minute, t.Second, static_cast<int>(rxMs % 1000));
    return buf;
}

std::string BeaconGenerator::HexText(std::string_view bytes, bool lowerCase) {
    std::string hex;
    AppendHex(hex, bytes);
    if (lowerCase)
        for (char& c : hex)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return hex;
}

// Left unescaped: the date text holds no FEND or FESC bytes.
std::string BeaconGenerator::TextTimestampFrame(std::int64_t rxMs) {
    std::string s;
    s.push_back(static_cast<char>(FEND));
    s.push_back('\x09');
    s += UtcText(rxMs) + " UTC";
    s.push_back(static_cast<char>(FEND));
    return s;
}

// Command 9 followed by the milliseconds as 8 bytes, high byte first; escaped because those bytes
// can equal FEND or FESC.
std::string BeaconGenerator::BinaryTimestampFrame(std::int64_t rxMs) {
    std::string body(1, '\x09');
    const auto u = static_cast<std::uint64_t>(rxMs);
    for (int k = 7; k >= 0; --k) body.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
    return std::string(1, static_cast<char>(FEND)) + KissEscape(body) +
           std::string(1, static_cast<char>(FEND));
}

std::string BeaconGenerator::DataFrame(std::string_view payload, unsigned char command) {
    std::string body(1, static_cast<char>(command));
    body += payload;
    return std::string(1, static_cast<char>(FEND)) + KissEscape(body) +
           std::string(1, static_cast<char>(FEND));
}

std::string BeaconGenerator::KissLog(const std::vector<GeneratedBeacon>& beacons,
                                     const KissLogOptions& o) {
    std::string log;
    log.reserve(beacons.size() * 140);
    for (std::size_t i = 0; i < beacons.size(); ++i) {
        const GeneratedBeacon& b = beacons[i];
        // Counting from 0, so with the default of 3 beacons 0, 3, 6 and so on get binary stamps.
        const bool binary =
            o.BinaryTimestampEvery > 0 && i % static_cast<std::size_t>(o.BinaryTimestampEvery) == 0;
        log += binary ? BinaryTimestampFrame(b.RxMs) : TextTimestampFrame(b.RxMs);
        log += DataFrame(b.Frame, o.Command);
        // With the default of 5, beacons 2, 7, 12 and so on are followed by a 17-byte frame, too
        // short to be a beacon.
        if (o.ShortFrameEvery > 0 && i % static_cast<std::size_t>(o.ShortFrameEvery) == 2)
            log += DataFrame(std::string_view(b.Frame).substr(0, 17), o.Command);
    }
    return log;
}

std::string BeaconGenerator::SatnogsCsv(const std::vector<GeneratedBeacon>& beacons,
                                        const SatnogsOptions& o) {
    const char* eol = o.CrLf ? "\r\n" : "\n";
    std::string csv;
    csv.reserve(beacons.size() * 206);
    for (std::size_t i = 0; i < beacons.size(); ++i) {
        // The time is cut to whole seconds (the first 19 characters), then a bar, then the frame
        // in hex.
        const std::string line = UtcText(beacons[i].RxMs).substr(0, 19) + "|" +
                                 HexText(beacons[i].Frame, o.LowerCaseHex);
        // Lines whose index gives remainder 1, such as 1, 4, 7 when RepeatEvery is 3, are written
        // twice.
        const int times =
            o.RepeatEvery > 0 && i % static_cast<std::size_t>(o.RepeatEvery) == 1 ? 2 : 1;
        for (int t = 0; t < times; ++t) csv += line + eol;
    }
    return csv;
}

} // namespace orv::test
