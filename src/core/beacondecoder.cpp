#include "beacondecoder.h"

#include <algorithm>

namespace orv {

namespace {
// A callsign byte divided by two, halves to the even neighbour.
char CallsignChar(std::uint8_t b) {
    unsigned q = b >> 1;
    if ((b & 1) && (q & 1)) ++q;
    return static_cast<char>(q);
}

void AppendCall(std::string& out, const FrameBuffer& fb, int first) {
    char call[6];
    for (int k = 0; k < 6; ++k) call[k] = CallsignChar(fb[static_cast<std::size_t>(first + k)]);
    int b = 0, e = 6;
    while (b < e && call[b] == ' ') ++b;
    while (e > b && call[e - 1] == ' ') --e;
    out.append(call + b, call + e);
    const int ssid = (fb[static_cast<std::size_t>(first + 6)] & 0x1E) / 2;
    if (ssid > 0) {
        out.push_back('-');
        if (ssid >= 10) out.push_back('1');
        out.push_back(static_cast<char>('0' + ssid % 10));
    }
}
} // namespace

std::string AddressText(const FrameBuffer& fb) {
    std::string dest, text;
    AppendCall(dest, fb, 1);
    AppendCall(text, fb, 8);
    text += "->";
    text += dest;
    return text;
}

void BuildFrameLogLine(std::string& out, std::string_view rxTimestamp, std::string_view frameHex) {
    out.clear();
    out.reserve(rxTimestamp.size() + frameHex.size() + 5);
    out.append(rxTimestamp);
    out.append(" | ");
    out.append(frameHex);
    out.append("\r\n");
}

void DecodeValues(const FrameBuffer& fb, const DateTextFormat& dateText, TelemetryRecord& record) {
    for (int i = 0; i < ChannelCount; ++i) {
        const Channel& ch = ChannelTable[static_cast<std::size_t>(i)];
        const int pos = ch.Position();
        double v = 0;
        switch (ch.Read) {
        case Reader::U8:
            v = GetU8(fb, pos);
            break;
        case Reader::S8:
            v = GetS8(fb, pos);
            break;
        case Reader::Bit:
            v = GetBit(fb, pos, ch.Bit);
            break;
        case Reader::U16LE:
            v = GetU16LE(fb, pos);
            break;
        case Reader::S16LE:
            v = GetS16LE(fb, pos);
            break;
        case Reader::U32LE:
            v = GetU32LE(fb, pos);
            break;
        case Reader::S32LE:
            v = GetS32LE(fb, pos);
            break;
        }
        record.Values[static_cast<std::size_t>(i)] = v;
    }
    record.UhfTime.clear();
    dateText.AppendText(record.UhfTime, UnixToDate(GetS32LE(fb, 79)));
}

QString StoreFullText() {
    return QStringLiteral("record store full (%1 records): frame not stored").arg(RecordCapacity);
}

void DecodeBeacon(ProgramState& state, Display& display, std::string_view frame) {
    const bool streaming = state.Sink != nullptr;
    const bool full = !streaming && state.RecordCount >= RecordCapacity;
    if (!full) {
        ++state.RecordCount;
        display.SetRecordCount(static_cast<std::int16_t>(state.RecordCount));
    }
    BuildFrameLogLine(state.LineScratch, state.RxTimestamp, state.FrameHex);
    display.AppendFrameLog(state.LineScratch);

    const std::size_t n = std::min<std::size_t>(frame.size(), state.FrameBytes.size() - 1);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(frame.data()), n,
                state.FrameBytes.begin() + 1);
    display.SetAddressText(AddressText(state.FrameBytes));

    if (full) {
        display.SetStatusText(StoreFullText());
        return;
    }
    TelemetryRecord& record =
        streaming ? state.Scratch : state.Records[static_cast<std::size_t>(state.RecordCount)];
    record.RxTime = state.RxTimestamp;
    DecodeValues(state.FrameBytes, state.DateText, record);
    if (streaming) state.Sink->Take(record);
}

} // namespace orv
