#pragma once
// Synthetic but realistic beacons of the satellite, and KISS logs and SatNOGS
// exports made of them. Seeded and deterministic: the same seed gives the same
// bytes on every machine.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test {

struct GeneratedBeacon {
    std::string Frame;     // the 90-byte AX.25 beacon, one character per byte
    std::int64_t RxMs = 0; // reception time, milliseconds since 1970 (UTC)
};

struct KissLogOptions {
    // Every beacon is preceded by a timestamp frame; every n-th of those is
    // binary (9 bytes), the others text as the live log writes them. 0: text only.
    int BinaryTimestampEvery = 3;
    // Command byte of the data frames.
    unsigned char Command = 0x00;
    // Every n-th beacon is followed by a short non-beacon frame (0: none).
    int ShortFrameEvery = 5;
};

struct SatnogsOptions {
    bool CrLf = true;          // line ends CR LF (else LF only)
    bool LowerCaseHex = false; // hex digits in lower case
    // Every n-th line is written twice in a row (0: never).
    int RepeatEvery = 0;
};

class BeaconGenerator {
  public:
    explicit BeaconGenerator(std::uint32_t seed = 1);

    // n beacons with rising reception times, about a minute apart. Some hold
    // the bytes FEND and FESC inside the frame.
    std::vector<GeneratedBeacon> Beacons(int n);

    static std::string KissLog(const std::vector<GeneratedBeacon>& beacons,
                               const KissLogOptions& options = {});
    static std::string SatnogsCsv(const std::vector<GeneratedBeacon>& beacons,
                                  const SatnogsOptions& options = {});

    // Pieces of the formats, for tests that build their own files.
    static std::string TextTimestampFrame(std::int64_t rxMs);   // FEND 9 text FEND
    static std::string BinaryTimestampFrame(std::int64_t rxMs); // FEND 9 <8 bytes> FEND, escaped
    static std::string DataFrame(std::string_view payload, unsigned char command = 0); // escaped
    static std::string UtcText(std::int64_t rxMs); // yyyy-MM-dd HH:mm:ss.fff
    static std::string HexText(std::string_view bytes, bool lowerCase = false);

  private:
    std::uint64_t Next();
    int Range(int lo, int hi); // inclusive

    std::uint64_t state_;
    std::int64_t clockMs_;
    std::uint32_t tlmNumber_;
    std::int32_t uptime_;
    int count_ = 0;
};

} // namespace orv::test
