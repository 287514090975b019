#pragma once
// Where every received beacon goes besides the record store: the station
// archive. The frame sources say where each beacon came from and when it was
// received in UTC; DecodeBeacon hands it on to the state's ReceptionSink.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

struct ProgramState;

enum class ReceptionSource : std::uint8_t { Live, KissFile, SatnogsFile };

// "live", "kiss-file", "satnogs-file": the texts the archive keeps.
std::string_view ReceptionSourceName(ReceptionSource source);

// Where a beacon came from: a connection (server:port) or a file (its name).
struct ReceptionOrigin {
    ReceptionSource Source = ReceptionSource::Live;
    std::string Name;
};

// One received beacon.
struct Reception {
    // The 90 bytes, one character per byte.
    std::string_view Frame;
    // Milliseconds since 1970-01-01 00:00:00 UTC; unset when the reception
    // time is not known (it is never made up).
    std::optional<std::int64_t> UtcMs;
    const ReceptionOrigin& Origin;
};

// Takes every received beacon. Called on the thread that decodes, once per
// beacon (those that a full store refuses included); it must never wait on a
// disk or a network.
class ReceptionSink {
  public:
    virtual ~ReceptionSink() = default;
    virtual void Receive(const Reception& reception) = 0;
    // A file load begins and ends: its beacons belong together (the archive
    // writes one transaction per file). Nested calls count.
    virtual void BeginFile(const ReceptionOrigin& origin) = 0;
    virtual void EndFile() = 0;
};

// One file load for the state's sink, from construction to destruction: the
// origin of its beacons (the file's name without its folder, UTF-8) and the
// BeginFile/EndFile pair.
class ReceptionFileScope {
  public:
    ReceptionFileScope(ProgramState& state, ReceptionSource source, const QString& path);
    ~ReceptionFileScope();
    ReceptionFileScope(const ReceptionFileScope&) = delete;
    ReceptionFileScope& operator=(const ReceptionFileScope&) = delete;

    const ReceptionOrigin& Origin() const { return origin_; }

  private:
    ReceptionSink* sink_;
    ReceptionOrigin origin_;
};

// Milliseconds since 1970 of a UTC date and time, checked field by field;
// unset for a date or time that does not exist.
std::optional<std::int64_t> UtcMsOf(int year, int month, int day, int hour, int minute, int second,
                                    int ms);

// "yyyy-MM-dd HH:mm:ss.fff UTC", the text of a timestamp frame as the live
// log writes it, exactly; unset for any other text.
std::optional<std::int64_t> UtcMsFromTimestampText(std::string_view text);

// The first 19 characters of a SatNOGS line, "yyyy-MM-dd HH:mm:ss" in UTC;
// unset for any other text.
std::optional<std::int64_t> UtcMsFromSatnogsTime(std::string_view text);

// "yyyy-MM-dd HH:mm:ss.fff" (23 characters) of milliseconds since 1970.
void AppendUtcText(std::string& out, std::int64_t utcMs);
std::string UtcText(std::int64_t utcMs);

} // namespace orv
