#include "satnogs.h"

#include "beacondecoder.h"
#include "fieldreaders.h"
#include "fileaccess.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace orv {

namespace {
// A line: the reception time in its first 19 characters, one separator, then
// the frame in hex.
constexpr std::size_t TimeLength = 19;
constexpr std::size_t HexStart = 20;

// Element 0 is kept and compared only when keepFirst says so (it holds a
// frame); otherwise it is taken for a header line and neither kept nor
// compared.
template <typename Line>
std::vector<Line> RemoveRepeated(const std::vector<Line>& lines, Display& display,
                                 bool keepFirst = false) {
    if (lines.size() < 2) return lines;
    std::vector<Line> kept;
    kept.reserve(lines.size() + 1);
    kept.emplace_back();
    if (keepFirst) kept.push_back(lines[0]);
    if (!keepFirst || lines[1] != lines[0]) kept.push_back(lines[1]);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (lines[i] != kept.back()) kept.push_back(lines[i]);
        display.SetProgressText(QString::number(i));
    }
    return kept;
}

// Lines end in CR LF, LF or a lone CR, in any mixture: exports have been
// written with each of them. The text after the last line end is the last
// element (empty when the text ends in a line end); an empty text has none.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    if (text.empty()) return lines;
    const char* const end = text.data() + text.size();
    // The next CR and the next LF, each searched for again only once passed.
    const auto next = [end](const char* from, char c) {
        const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return at ? static_cast<const char*>(at) : end;
    };
    const char* from = text.data();
    const char* cr = next(from, '\r');
    const char* lf = next(from, '\n');
    for (;;) {
        const char* const at = std::min(cr, lf);
        if (at == end) break;
        lines.emplace_back(from, static_cast<std::size_t>(at - from));
        from = at + 1;
        if (at == cr && from < end && *from == '\n') ++from; // CR LF
        if (cr < from) cr = next(from, '\r');
        if (lf < from) lf = next(from, '\n');
    }
    lines.emplace_back(from, static_cast<std::size_t>(end - from));
    return lines;
}

// The frame of a hex text: one byte per pair (a final single character gives
// the last byte), each as HexToLong reads it, so a damaged pair still gives a
// byte from the digits before its first non-digit. Only a text of 179 or 180
// characters gives the 90 bytes of a beacon, so other texts are not converted.
bool BeaconFromHex(std::string_view hex, char* frame) {
    const std::size_t bytes = (hex.size() + 1) / 2;
    if (bytes != BeaconLength) return false;
    for (std::size_t k = 0; k < bytes; ++k) {
        const std::string_view pair = hex.substr(2 * k, 2);
        const int hi = HexDigit(pair[0]);
        const int lo = pair.size() == 2 ? HexDigit(pair[1]) : -1;
        if (hi >= 0 && lo >= 0)
            frame[k] = static_cast<char>(hi * 16 + lo);
        else
            frame[k] = static_cast<char>(HexToLong(pair) & 0xFF);
    }
    return true;
}

std::string_view HexOf(std::string_view line) {
    return line.size() > HexStart ? line.substr(HexStart) : std::string_view();
}

void AppendCountLine(Display& display, const char* label, long long count) {
    std::string line = label;
    line += std::to_string(count);
    line += "\r\n";
    display.AppendFrameLog(line);
}
} // namespace

std::vector<std::string> RemoveRepeatedLines(const std::vector<std::string>& lines,
                                             Display& display) {
    return RemoveRepeated(lines, display);
}

void LoadSatnogsBytes(ProgramState& state, Display& display, const QByteArray& bytes,
                      const QString& path) {
    const ReceptionFileScope file(state, ReceptionSource::SatnogsFile, path);
    const std::string_view text(bytes.constData(), bytes.size());
    const std::vector<std::string_view> lines = SplitLines(text);
    const long long u = static_cast<long long>(lines.size()) - 1;
    AppendCountLine(display, "records from SatNOGS: ", u);
    char frame[BeaconLength];
    // Exports have no header line: each line is a frame, the newest first. So
    // the first line is decoded as any other when it holds a frame (the last
    // of all, as the newest); anything else there is left alone as a header.
    const bool firstIsFrame = u >= 1 && BeaconFromHex(HexOf(lines[0]), frame);
    std::vector<std::string_view> kept;
    long long k = u;
    if (u >= 1) {
        kept = RemoveRepeated(lines, display, firstIsFrame);
        // The lines kept after the first, as the count has always been.
        k = static_cast<long long>(kept.size()) - 1 - (firstIsFrame ? 1 : 0);
    }
    AppendCountLine(display, "after removing duplicates: ", k);

    const std::vector<std::string_view>& list = u >= 1 ? kept : lines;
    // Bottom-up, from the element below the last down to element 1 (the
    // first line when it holds a frame, else the one after the header). The
    // last element is the text after the final line end, empty in an export,
    // and is skipped without a look, so a file that lacks the closing line
    // end loses its last line, as such files always have.
    const long long top = static_cast<long long>(list.size()) - 1;
    for (long long n = top - 1; n >= 1; --n) {
        const std::string_view line = list[n];
        if (n % 100 == 0) {
            display.SetProgressText(QString::number(n));
            display.ProcessPendingEvents();
            if (display.LoadAbandoned()) return;
        }
        // Every line sets the reception time, decoded or not.
        const std::string_view time = line.substr(0, TimeLength);
        state.RxTimestamp.assign(time);
        const std::string_view hex = HexOf(line);
        if (BeaconFromHex(hex, frame))
            DecodeBeacon(state, display,
                         {.Bytes = std::string_view(frame, sizeof frame),
                          .RxTime = state.RxTimestamp,
                          .Hex = hex,
                          .UtcMs = UtcMsFromSatnogsTime(time),
                          .Origin = &file.Origin()});
    }
    display.EndOfLoadRefresh();
}

void LoadSatnogsExport(ProgramState& state, Display& display, const QByteArray& bytes,
                       const QString& path) {
    display.SetBusy(true);
    display.ProcessPendingEvents();
    if (display.LoadAbandoned()) return;
    LoadSatnogsBytes(state, display, bytes, path);
}

void LoadSatnogsCsv(ProgramState& state, Display& display, const QString& path) {
    QByteArray bytes;
    QFile file(path);
    if (OpenRegularFile(file).isEmpty()) bytes = file.readAll();
    LoadSatnogsExport(state, display, bytes, path);
}

QByteArray NormaliseLineEnds(const QByteArray& bytes) {
    if (bytes.contains("\r\n") || !bytes.contains('\n')) return bytes;
    QByteArray out;
    out.reserve(bytes.size() + bytes.count('\n'));
    for (char c : bytes) {
        if (c == '\n') out.append('\r');
        out.append(c);
    }
    return out;
}

bool IsTextExport(const QByteArray& bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c == 0xC0 || c == 0x7F || (c < 0x20 && c != '\t' && c != '\n' && c != '\r');
    });
}

bool NormaliseFileLineEnds(const QString& path, const QByteArray& bytes, QString* error) {
    if (!IsTextExport(bytes)) return true; // a KISS log, say: never altered
    const QByteArray normalised = NormaliseLineEnds(bytes);
    if (normalised.size() == bytes.size()) return true; // nothing to change
    // Written beside the file and renamed over it: the old content stays whole
    // until the new one is complete. The export keeps its mode and owner.
    OutputOptions options;
    options.WaitForReader = false;
    options.KeepOwner = true;
    return WriteOutputFile(
        path, std::string_view(normalised.constData(), static_cast<std::size_t>(normalised.size())),
        options, error);
}

} // namespace orv
