#pragma once
// The 46 telemetry channels of a beacon and the record that holds their values.

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

enum class Reader { U8, S8, Bit, U16LE, S16LE, U32LE, S32LE };
enum class DisplayKind { Number, Flag };

struct Channel {
    const char* Caption;
    const char* Unit; // empty for channels without a unit
    int Offset;       // 0-based offset in the 90-byte frame
    int Bit;          // bit number for flags (7 = most significant), else -1
    Reader Read;
    DisplayKind Kind;
    constexpr int Position() const { return Offset + 1; }
};

inline constexpr int ChannelCount = 46;

// clang-format off
inline constexpr std::array<Channel, ChannelCount> ChannelTable{{
    {"Solar Panel 1 Curr", "mA", 30, -1, Reader::U16LE, DisplayKind::Number},
    {"Solar Panel 2 Curr", "mA", 32, -1, Reader::U16LE, DisplayKind::Number},
    {"Solar Panel 3 Curr", "mA", 34, -1, Reader::U16LE, DisplayKind::Number},
    {"Battery Curr",       "mA", 36, -1, Reader::S16LE, DisplayKind::Number},
    {"Channel 1 Curr",     "mA", 38, -1, Reader::U16LE, DisplayKind::Number},
    {"Channel 2 Curr",     "mA", 40, -1, Reader::U16LE, DisplayKind::Number},
    {"Channel 3 Curr",     "mA", 42, -1, Reader::U16LE, DisplayKind::Number},
    {"Channel 4 Curr",     "mA", 44, -1, Reader::U16LE, DisplayKind::Number},
    {"Battery Temp 1",     "C",  46, -1, Reader::S16LE, DisplayKind::Number},
    {"Battery Temp 2",     "C",  48, -1, Reader::S16LE, DisplayKind::Number},
    {"Battery Temp 3",     "C",  50, -1, Reader::S16LE, DisplayKind::Number},
    {"Battery Temp 4",     "C",  52, -1, Reader::S16LE, DisplayKind::Number},
    {"Critical Batt Volt", "",   54,  7, Reader::Bit,   DisplayKind::Flag},
    {"Minimal Batt Volt",  "",   54,  6, Reader::Bit,   DisplayKind::Flag},
    {"Heater 2 Man Ctrl",  "",   54,  5, Reader::Bit,   DisplayKind::Flag},
    {"Heater 1 Man Ctrl",  "",   54,  4, Reader::Bit,   DisplayKind::Flag},
    {"Heater 2 in on",     "",   54,  3, Reader::Bit,   DisplayKind::Flag},
    {"Heater 1 is on",     "",   54,  2, Reader::Bit,   DisplayKind::Flag},
    {"Batt OverTemp",      "",   54,  1, Reader::Bit,   DisplayKind::Flag},
    {"Batt UnderTemp",     "",   54,  0, Reader::Bit,   DisplayKind::Flag},
    {"Channel 4 is on",    "",   55,  7, Reader::Bit,   DisplayKind::Flag},
    {"Channel 3 is on",    "",   55,  6, Reader::Bit,   DisplayKind::Flag},
    {"Channel 2 is on",    "",   55,  5, Reader::Bit,   DisplayKind::Flag},
    {"Channel 1 is on",    "",   55,  4, Reader::Bit,   DisplayKind::Flag},
    {"Ch 4 Curr limit",    "",   55,  3, Reader::Bit,   DisplayKind::Flag},
    {"Ch 3 Curr limit",    "",   55,  2, Reader::Bit,   DisplayKind::Flag},
    {"Ch 2 Curr limit",    "",   55,  1, Reader::Bit,   DisplayKind::Flag},
    {"Ch 1 Curr limit",    "",   55,  0, Reader::Bit,   DisplayKind::Flag},
    {"Charging Voltage",   "",   56,  0, Reader::Bit,   DisplayKind::Flag},
    {"Battery Voltage",    "mV", 58, -1, Reader::S16LE, DisplayKind::Number},
    {"PSS Tlm Number",     "",   60, -1, Reader::U32LE, DisplayKind::Number},
    {"PSS Timestamp",      "",   64, -1, Reader::S32LE, DisplayKind::Number},
    {"PSS Reset Count",    "",   68, -1, Reader::U8,    DisplayKind::Number},
    {"PS Flags",           "",   69, -1, Reader::U8,    DisplayKind::Number},
    {"UHF PA Temp",        "",   70, -1, Reader::S8,    DisplayKind::Number},
    {"UHF Temp",           "",   71, -1, Reader::S8,    DisplayKind::Number},
    {"RX RSSI",            "",   72, -1, Reader::U8,    DisplayKind::Number},
    {"Idle RSSI",          "",   73, -1, Reader::U8,    DisplayKind::Number},
    {"Forward Power",      "dBm", 74, -1, Reader::S8,   DisplayKind::Number},
    {"Reflected Power",    "dBm", 75, -1, Reader::S8,   DisplayKind::Number},
    {"UHF Reset Count",    "",   76, -1, Reader::U8,    DisplayKind::Number},
    {"UHF Flags",          "",   77, -1, Reader::U8,    DisplayKind::Number},
    {"UHF Timestamp",      "",   78, -1, Reader::S32LE, DisplayKind::Number},
    {"Uptime",             "sec", 82, -1, Reader::U32LE, DisplayKind::Number},
    {"UHF Current",        "",   86, -1, Reader::U16LE, DisplayKind::Number},
    {"UHF Voltage",        "",   88, -1, Reader::S16LE, DisplayKind::Number},
}};
// clang-format on

// The UHF timestamp, whose seconds the record also holds as a date-time text.
inline constexpr int UhfTimestampChannel = 42;

// One decoded beacon. Texts are single-byte text, one character per byte.
struct TelemetryRecord {
    // Every channel value is a whole number (flags 0 or 1) that 64 bits hold
    // exactly.
    std::array<std::int64_t, ChannelCount> Values{};
    std::string RxTime;
    std::string UhfTime;
};

// The store holds slots 1..RecordCapacity.
inline constexpr int RecordCapacity = 10000;

// A value as plain decimal text (the panel and the CSV file). Writes at most
// NumberTextMax characters into buf and returns the end of what it wrote.
inline constexpr int NumberTextMax = 20;
inline char* NumberText(std::int64_t value, char* buf) {
    // Channel values fit 32 bits without their sign, and 32-bit digits are
    // quicker to make: the CSV export writes millions of them.
    char* const end = buf + NumberTextMax;
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *buf++ = '-';
        magnitude = 0 - magnitude;
    }
    if (magnitude < 10) {
        *buf = static_cast<char>('0' + magnitude);
        return buf + 1;
    }
    if (magnitude < 100) {
        buf[0] = static_cast<char>('0' + magnitude / 10);
        buf[1] = static_cast<char>('0' + magnitude % 10);
        return buf + 2;
    }
    if (magnitude <= UINT32_MAX)
        return std::to_chars(buf, end, static_cast<std::uint32_t>(magnitude)).ptr;
    return std::to_chars(buf, end, magnitude).ptr;
}

// A value as the value panel shows it: "True" or "False" for a flag channel,
// its plain decimal text for any other. The archive's CSV export writes the
// same texts.
inline std::string_view FlagText(std::int64_t value) {
    return value != 0 ? "True" : "False";
}
inline void AppendValueText(std::string& out, std::int64_t value, DisplayKind kind) {
    if (kind == DisplayKind::Flag) {
        out += FlagText(value);
        return;
    }
    char buf[NumberTextMax];
    out.append(buf, NumberText(value, buf));
}

} // namespace orv
