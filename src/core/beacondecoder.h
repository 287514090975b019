#pragma once
// Turns one 90-byte beacon into a record of the store.

#include "display.h"
#include "programstate.h"

#include <string>
#include <string_view>

namespace orv {

inline constexpr int BeaconLength = 90;

// Decodes one beacon (one character per byte) into slot RecordCount + 1 and
// hands the count, the frame-log line and the address text to the display.
// With the store full the frame is logged but not stored, and the status line
// says so.
void DecodeBeacon(ProgramState& state, Display& display, std::string_view frame);

// "SOURCE-n->DEST" from the address bytes at positions 1..14 of the buffer.
std::string AddressText(const FrameBuffer& fb);

// RxTimestamp " | " FrameHex CR LF.
void BuildFrameLogLine(std::string& out, std::string_view rxTimestamp, std::string_view frameHex);

// Fills a record's values and UHF time from the buffer.
void DecodeValues(const FrameBuffer& fb, const DateTextFormat& dateText, TelemetryRecord& record);

QString StoreFullText();

} // namespace orv
