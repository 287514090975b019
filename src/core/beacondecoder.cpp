/*
 * Decodes one 90-byte beacon by copying its bytes to positions 1 onward of a FrameBuffer and
 * reading every channel with the reader ChannelTable picks for it at compile time. DecodeBeacon
 * hands a frame with an origin to the reception sink first, then gets a slot from the store or
 * uses the state's sink, writes the frame-log line and address text when the display shows them,
 * and fills the record. DecoderMemory keeps the buffer, log line and streamed record between calls
 * so each frame reuses them.
 */
#include "beacondecoder.h"

#include "programstate.h"

#include <algorithm>
#include <utility>

namespace orv {

namespace {
// A callsign byte divided by two. Valid callsign bytes are even; an odd one,
// from a damaged frame, gives a quotient ending in .5, rounded to the even
// neighbour as the address line has always shown it.
char CallsignChar(std::uint8_t b) {
    // Example: 0x83 gives q = 0x41, which is odd, so it becomes 0x42; 0x85 gives q = 0x42, already
    // even, so it stays.
    unsigned q = b >> 1;
    if ((b & 1) && (q & 1)) ++q;
    return static_cast<char>(q);
}

// Six callsign bytes from position first, blanks trimmed, then "-SSID" when
// the SSID (bits 1..4 of the byte after them) is not 0.
void AppendCall(std::string& out, const FrameBuffer& fb, int first) {
    char call[6];
    for (int k = 0; k < 6; ++k) call[k] = CallsignChar(fb[first + k]);
    // A callsign of six blanks trims to empty text.
    int b = 0, e = 6;
    while (b < e && call[b] == ' ') ++b;
    while (e > b && call[e - 1] == ' ') --e;
    out.append(call + b, call + e);
    // Example: a byte of 0x6A masks to 0x0A, so the SSID is 5 and "-5" is appended.
    const int ssid = (fb[first + 6] & 0x1E) / 2;
    if (ssid > 0) {
        out.push_back('-');
        // The 4-bit SSID is at most 15, so the tens digit can only be 1.
        if (ssid >= 10) out.push_back('1');
        out.push_back(static_cast<char>('0' + ssid % 10));
    }
}

// Reception time " | " hex dump CR LF.
void BuildFrameLogLine(std::string& out, const BeaconFrame& frame) {
    out.assign(frame.RxTime);
    out.append(" | ");
    if (frame.Hex)
        out.append(*frame.Hex);
    else
        AppendHex(out, frame.Bytes);
    out.append("\r\n");
}

template <std::size_t I> std::int64_t ReadChannel(const FrameBuffer& fb) {
    // An unhandled Reader value reaches the static_assert branch and stops compiling.
    constexpr Channel ch = ChannelTable[I];
    if constexpr (ch.Read == Reader::U8)
        return GetU8(fb, ch.Position());
    else if constexpr (ch.Read == Reader::S8)
        return GetS8(fb, ch.Position());
    else if constexpr (ch.Read == Reader::Bit)
        return GetBit(fb, ch.Position(), ch.Bit);
    else if constexpr (ch.Read == Reader::U16LE)
        return GetU16LE(fb, ch.Position());
    else if constexpr (ch.Read == Reader::S16LE)
        return GetS16LE(fb, ch.Position());
    else if constexpr (ch.Read == Reader::U32LE)
        return GetU32LE(fb, ch.Position());
    else {
        static_assert(ch.Read == Reader::S32LE);
        return GetS32LE(fb, ch.Position());
    }
}

// Each channel's reader at its position, chosen when compiling.
template <std::size_t... I>
void ReadChannels(const FrameBuffer& fb, TelemetryRecord& record, std::index_sequence<I...>) {
    ((record.Values[I] = ReadChannel<I>(fb)), ...);
}
} // namespace

std::string AddressText(const FrameBuffer& fb) {
    std::string dest, text;
    // The destination starts at position 1 and the source at 8, but the text puts the source
    // first.
    AppendCall(dest, fb, 1);
    AppendCall(text, fb, 8);
    text += "->";
    text += dest;
    return text;
}

void DecodeValues(const FrameBuffer& fb, const DateTextFormat& dateText, TelemetryRecord& record) {
    ReadChannels(fb, record, std::make_index_sequence<ChannelCount>());
    record.UhfTime.clear();
    dateText.AppendText(record.UhfTime,
                        UnixToDate(static_cast<double>(record.Values[UhfTimestampChannel])));
}

QString StoreFullText() {
    return QStringLiteral("record store full (%1 records): frame not stored").arg(RecordCapacity);
}

void DecodeChannelValues(std::string_view frame, std::array<std::int64_t, ChannelCount>& values) {
    FrameBuffer fb{};
    // The zero-initialised buffer leaves positions past a short frame at 0, and bytes beyond the
    // buffer are cut off.
    std::copy_n(reinterpret_cast<const std::uint8_t*>(frame.data()),
                std::min<std::size_t>(frame.size(), fb.size() - 1), fb.begin() + 1);
    TelemetryRecord record;
    ReadChannels(fb, record, std::make_index_sequence<ChannelCount>());
    values = record.Values;
}

bool DecodeBeacon(ProgramState& state, Display& display, const BeaconFrame& frame) {
    // This comes before the store decides, so a frame refused by a full store still reaches the
    // sink.
    if (frame.Origin && state.Receptions)
        state.Receptions->Receive({frame.Bytes, frame.UtcMs, *frame.Origin});
    DecoderMemory& memory = state.Decoder;
    const bool streaming = state.Sink != nullptr;
    // The store decides where the record goes, and whether it goes at all.
    const int slot = streaming ? 0 : state.Records.Append(frame.Rolls);
    const bool refused = !streaming && slot == 0;
    if (slot != 0) display.SetRecordCount(state.RecordCount());
    const bool texts = display.ShowsFrameTexts();
    if (texts) {
        BuildFrameLogLine(memory.logLine_, frame);
        display.AppendFrameLog(memory.logLine_);
    }

    FrameBuffer& bytes = memory.frameBytes_;
    // After a short frame, the positions past it keep the previous frame's bytes.
    const std::size_t n = std::min<std::size_t>(frame.Bytes.size(), bytes.size() - 1);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(frame.Bytes.data()), n, bytes.begin() + 1);
    if (texts) display.SetAddressText(AddressText(bytes));

    if (refused) {
        display.SetStatusText(StoreFullText());
        return false;
    }
    TelemetryRecord& record = streaming ? memory.streamed_ : state.Records[slot];
    record.RxTime.assign(frame.RxTime);
    // The sink can ask to skip the UHF date text, which saves formatting a date per beacon;
    // CsvPrinter asks for this.
    if (streaming && !state.Sink->NeedsUhfTime()) {
        ReadChannels(bytes, record, std::make_index_sequence<ChannelCount>());
        record.UhfTime.clear();
    } else {
        DecodeValues(bytes, state.DateText, record);
    }
    if (streaming) state.Sink->Take(record);
    return true;
}

} // namespace orv
