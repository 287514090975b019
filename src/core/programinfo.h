#pragma once
// The program's name; its version is in the generated version.h.

namespace orv {

// Window and message-box title, and the first line of the TLM report.
inline constexpr const char* ProgramTitle = "Orvanta Telemetry Decoder";

} // namespace orv
