#pragma once
// The program's name and version.

namespace orv {

// Window and message-box title, and the first line of the TLM report.
inline constexpr const char* ProgramTitle = "Orvanta Telemetry Decoder";

// The project version of the build (CMake's project() line).
inline constexpr const char* ProgramVersion = ORV_VERSION;

} // namespace orv
