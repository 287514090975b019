#pragma once
// Turns one 90-byte beacon into a record of the store.

#include "channeltable.h"
#include "datetext.h"
#include "display.h"
#include "fieldreaders.h"
#include "reception.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

struct ProgramState;

inline constexpr int BeaconLength = 90;

// A beacon as a frame source hands it to the decoder.
struct BeaconFrame {
    // The 90 bytes, one character per byte.
    std::string_view Bytes;
    // The reception time the record receives.
    std::string_view RxTime;
    // The frame's hex text as the source received it (a SatNOGS line). Unset
    // for frames that arrive as bytes: the frame log shows those in upper-case
    // hex.
    std::optional<std::string_view> Hex = std::nullopt;
    // A live beacon: with the store full, the oldest record leaves to make
    // room for it. Frames from files are refused instead.
    bool Rolls = false;
    // For the state's ReceptionSink: the reception time in UTC when known,
    // and where the frame came from. A frame without an origin (one taken
    // back out of the archive) is not handed on.
    std::optional<std::int64_t> UtcMs = std::nullopt;
    const ReceptionOrigin* Origin = nullptr;
};

// What the decoder keeps from one frame to the next.
class DecoderMemory {
  public:
    // Positions 1..90 hold the frame decoded last. The buffer is never cleared,
    // so the positions beyond hold whatever an earlier frame left there.
    const FrameBuffer& FrameBytes() const { return frameBytes_; }

  private:
    friend bool DecodeBeacon(ProgramState& state, Display& display, const BeaconFrame& frame);
    FrameBuffer frameBytes_{};
    std::string logLine_;
    TelemetryRecord streamed_;
};

// Decodes one beacon into the slot the store gives it (RecordStore::Append),
// or hands the record to the state's sink, and gives the display the new
// count (not with a sink), the frame-log line and the address text, in that
// order. A frame that the full store refuses is logged but not stored, the
// status line says so and the result is false.
// Every frame with an origin, stored or not, goes to the state's
// ReceptionSink first.
bool DecodeBeacon(ProgramState& state, Display& display, const BeaconFrame& frame);

// "SOURCE-n->DEST" from the address bytes at positions 1..14 of the buffer.
std::string AddressText(const FrameBuffer& fb);

// The 46 channel values of a 90-byte frame.
void DecodeChannelValues(std::string_view frame, std::array<std::int64_t, ChannelCount>& values);

// Fills a record's values and UHF time from the buffer.
void DecodeValues(const FrameBuffer& fb, const DateTextFormat& dateText, TelemetryRecord& record);

// The status text for a frame that found the store full.
QString StoreFullText();

} // namespace orv
