#include "kisslog.h"

#include "beacondecoder.h"
#include "fieldreaders.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>

namespace orv {

namespace {
constexpr char Fend = static_cast<char>(FEND);
constexpr char Fesc = static_cast<char>(FESC);
constexpr char Tfend = static_cast<char>(TFEND);
constexpr char Tfesc = static_cast<char>(TFESC);
constexpr unsigned char TimestampCommand = 9;
constexpr std::size_t BinaryTimestampLength = 9;
constexpr std::size_t BeaconFrameLength = BeaconLength + 1;
// Reception timestamps end in " UTC"; a text one has 24 characters before its
// "UTC".
constexpr std::string_view UtcSuffix = " UTC";
constexpr std::string_view UtcMark = UtcSuffix.substr(1);
constexpr std::size_t TextBeforeUtc = 24;

// One left-to-right pass that turns each non-overlapping FESC <second> pair into
// <result>, in place. It jumps from FESC to FESC: most frames hold one or none.
void ReplacePairs(std::string& s, char second, char result) {
    char* const begin = s.data();
    char* const end = begin + s.size();
    char* out = nullptr; // end of the rewritten part, once a pair was replaced
    char* kept = begin;  // first byte not yet moved down to out
    char* scan = begin;
    while (char* esc = static_cast<char*>(std::memchr(scan, Fesc, end - scan))) {
        if (esc + 1 == end || esc[1] != second) {
            scan = esc + 1;
            continue;
        }
        if (out) {
            std::memmove(out, kept, esc - kept);
            out += esc - kept;
        } else {
            out = esc;
        }
        *out++ = result;
        kept = scan = esc + 2;
    }
    if (!out) return;
    std::memmove(out, kept, end - kept);
    s.resize(out + (end - kept) - begin);
}

// Text timestamp: the 24 characters before the first "UTC" and "UTC" itself,
// when there are 24 characters (command byte included) before it. That is
// the 27-character text WriteTimestampFrame writes, wherever it stands in the
// frame.
std::optional<std::string_view> TextTimestampOf(std::string_view frame) {
    const std::size_t at = frame.find(UtcMark);
    if (at == std::string_view::npos || at < TextBeforeUtc) return std::nullopt;
    return frame.substr(at - TextBeforeUtc, TextBeforeUtc + UtcMark.size());
}

// Binary timestamp: milliseconds since 1970, most significant byte first.
std::uint64_t BinaryTimestampMs(std::string_view frame) {
    std::uint64_t count = 0;
    for (std::size_t k = 1; k < BinaryTimestampLength; ++k)
        count = (count << 8) | static_cast<unsigned char>(frame[k]);
    return count;
}

void ReadBinaryTimestamp(ProgramState& state, std::uint64_t count) {
    std::string& ts = state.RxTimestamp;
    ts.clear();
    state.DateText.AppendText(ts, UnixToDate(static_cast<double>(count / 1000)));
    ts.push_back('.');
    ts += MsDigits(count);
    ts += UtcSuffix;
}

} // namespace

// One unescaped frame: a timestamp frame sets the reception time, a beacon is
// decoded after its command byte, anything else is dropped without a message.
// Only the exact command byte 9 makes a timestamp frame; the byte is not split
// into port and command, so beacons logged from any TNC port are decoded.
// The display's reception text carries over when a text timestamp cannot be
// read; the archive's UTC time is known only from a timestamp frame that
// gives it exactly.
void KissLogReader::HandleFrame(std::string_view frame) {
    if (static_cast<unsigned char>(frame[0]) == TimestampCommand) {
        if (frame.size() == BinaryTimestampLength) {
            const std::uint64_t ms = BinaryTimestampMs(frame);
            ReadBinaryTimestamp(state_, ms);
            rxUtcMs_ = ms <= static_cast<std::uint64_t>(INT64_MAX)
                           ? std::optional<std::int64_t>(static_cast<std::int64_t>(ms))
                           : std::nullopt;
        } else {
            const std::optional<std::string_view> text = TextTimestampOf(frame);
            if (text) state_.RxTimestamp.assign(*text);
            rxUtcMs_ = text ? UtcMsFromTimestampText(*text) : std::nullopt;
        }
        return;
    }
    if (frame.size() == BeaconFrameLength)
        DecodeBeacon(state_, display_,
                     {.Bytes = frame.substr(1),
                      .RxTime = state_.RxTimestamp,
                      .UtcMs = rxUtcMs_,
                      .Origin = &file_.Origin()});
}

void KissUnescapeInto(std::string& out, std::string_view piece) {
    out.assign(piece);
    if (std::memchr(piece.data(), Fesc, piece.size()) == nullptr) return;
    // Two passes rather than one scan: that is how these logs have always been
    // read, and it decides what a malformed escape such as FESC FESC TFEND
    // becomes (FESC FEND). The order matters: the escaped data bytes FESC TFEND
    // (FESC TFESC TFEND) must come out as FESC TFEND, never FEND.
    ReplacePairs(out, Tfend, Fend);
    ReplacePairs(out, Tfesc, Fesc);
}

std::string KissUnescape(std::string_view piece) {
    std::string out;
    KissUnescapeInto(out, piece);
    return out;
}

KissLogReader::KissLogReader(ProgramState& state, Display& display, const QString& path)
    : state_(state), display_(display), file_(state, ReceptionSource::KissFile, path) {}

void KissLogReader::Feed(std::string_view bytes) {
    deframer_.Feed(bytes, [this](std::string_view piece) { HandlePiece(piece); });
}

void KissLogReader::HandlePiece(std::string_view piece) {
    if (std::memchr(piece.data(), Fesc, piece.size()) == nullptr) {
        HandleFrame(piece); // nothing to unescape
        return;
    }
    KissUnescapeInto(unescaped_, piece);
    HandleFrame(unescaped_);
}

void LoadKissBytes(ProgramState& state, Display& display, std::string_view bytes,
                   const QString& path) {
    KissLogReader reader(state, display, path);
    reader.Feed(bytes);
}

bool ReadKissParts(KissLogReader& reader, QIODevice& in, std::size_t partBytes,
                   const std::function<bool()>& afterPart, QString& reason) {
    std::vector<char> part(std::max<std::size_t>(partBytes, 1));
    for (bool first = true;; first = false) {
        const qint64 n = in.read(part.data(), static_cast<qint64>(part.size()));
        if (n == 0) return true;
        if (n < 0) {
            reason = in.errorString();
            return true;
        }
        // Between two parts only: none after the last.
        if (!first && afterPart && !afterPart()) return false;
        reader.Feed(std::string_view(part.data(), static_cast<std::size_t>(n)));
    }
}

void LoadKissFile(ProgramState& state, Display& display, const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        KissLogReader reader(state, display, path);
        QString reason;
        ReadKissParts(reader, file, std::size_t{1} << 16, {}, reason);
    }
    display.EndOfLoadRefresh();
}

std::string MsDigits(std::uint64_t milliseconds) {
    const unsigned ms = static_cast<unsigned>(milliseconds % 1000);
    return {static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
            static_cast<char>('0' + ms % 10)};
}

bool WriteTimestampFrame(QIODevice& log, ProgramState& state, const ClockSource& clock) {
    return WriteTimestampFrame(log, state, clock.Now());
}

bool WriteTimestampFrame(QIODevice& log, ProgramState& state, const ClockReading& reading) {
    state.RxTimestamp = UtcTimestamp(reading);
    state.RxTimestamp += UtcSuffix;
    std::string bytes;
    bytes.reserve(30);
    bytes.push_back(Fend);
    bytes.push_back(static_cast<char>(TimestampCommand));
    bytes += state.RxTimestamp;
    bytes.push_back(Fend);
    return log.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

QString DailyLogPath(const QString& dir, const ClockSource& clock) {
    return DailyLogPath(dir, clock.Now());
}

QString DailyLogPath(const QString& dir, const ClockReading& reading) {
    const std::string date = UtcTimestamp(reading).substr(0, 10);
    return QDir(dir).filePath(
        QString::fromLatin1(date.data(), static_cast<qsizetype>(date.size())) +
        QStringLiteral("_tessik.kss"));
}

} // namespace orv
