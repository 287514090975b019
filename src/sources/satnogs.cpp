#include "satnogs.h"

#include "beacondecoder.h"
#include "fieldreaders.h"

#include <QFile>
#include <QSaveFile>
#include <string_view>

namespace orv {

namespace {
// A line: the reception time in its first 19 characters, one separator, then
// the frame in hex.
constexpr std::size_t TimeLength = 19;
constexpr std::size_t HexStart = 20;

// Element 0, the header line, is neither kept nor compared.
template <typename Line>
std::vector<Line> RemoveRepeated(const std::vector<Line>& lines, Display& display) {
    if (lines.size() < 2) return lines;
    std::vector<Line> kept;
    kept.reserve(lines.size());
    kept.emplace_back();
    kept.push_back(lines[1]);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (lines[i] != kept.back()) kept.push_back(lines[i]);
        display.SetProgressText(QString::number(i));
    }
    return kept;
}

std::vector<std::string_view> SplitCrLf(std::string_view text) {
    std::vector<std::string_view> lines;
    if (text.empty()) return lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find("\r\n", from);
        if (at == std::string_view::npos) break;
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    lines.push_back(text.substr(from));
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

void LoadSatnogsBytes(ProgramState& state, Display& display, const QByteArray& bytes) {
    const std::string_view text(bytes.constData(), bytes.size());
    const std::vector<std::string_view> lines = SplitCrLf(text);
    const long long u = static_cast<long long>(lines.size()) - 1;
    AppendCountLine(display, "records from SatNOGS: ", u);
    std::vector<std::string_view> kept;
    long long k = u;
    if (u >= 1) {
        kept = RemoveRepeated(lines, display);
        k = static_cast<long long>(kept.size()) - 1;
    }
    AppendCountLine(display, "after removing duplicates: ", k);

    const std::vector<std::string_view>& list = u >= 1 ? kept : lines;
    char frame[BeaconLength];
    // Bottom-up, from the element below the last down to the first after the
    // header. The last element is the text after the final CR LF, empty in an
    // export, and is skipped without a look, so a file that lacks the closing
    // CR LF loses its last line, as such files always have.
    for (long long n = k - 1; n >= 1; --n) {
        const std::string_view line = list[n];
        if (n % 100 == 0) {
            display.SetProgressText(QString::number(n));
            display.ProcessPendingEvents();
            if (display.LoadAbandoned()) return;
        }
        // Every line sets the reception time, decoded or not.
        state.RxTimestamp.assign(line.substr(0, TimeLength));
        const std::string_view hex =
            line.size() > HexStart ? line.substr(HexStart) : std::string_view();
        if (BeaconFromHex(hex, frame))
            DecodeBeacon(state, display,
                         {std::string_view(frame, sizeof frame), state.RxTimestamp, hex});
    }
    display.EndOfLoadRefresh();
}

void LoadSatnogsCsv(ProgramState& state, Display& display, const QString& path) {
    display.SetBusy(true);
    display.ProcessPendingEvents();
    if (display.LoadAbandoned()) return;
    QByteArray bytes;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    LoadSatnogsBytes(state, display, bytes);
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

bool NormaliseFileLineEnds(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = file.errorString();
        return false;
    }
    file.close();
    const QByteArray normalised = NormaliseLineEnds(bytes);
    if (normalised.size() == bytes.size()) return true; // nothing to change
    // Written beside the file and renamed over it: the old content stays whole
    // until the new one is complete.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(normalised) != normalised.size() ||
        !out.commit()) {
        if (error) *error = out.errorString();
        out.cancelWriting();
        return false;
    }
    return true;
}

} // namespace orv
