#include "satnogs.h"

#include "beacondecoder.h"
#include "fieldreaders.h"
#include "fileaccess.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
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

namespace {

// Reading is also a pending-events point after every so many bytes, so that
// a long line or a long run of lines that are not decoded holds nothing up.
constexpr qint64 EventsEveryBytes = qint64{1} << 20;

// A line as the import compares it. A line longer than SatnogsHeldLineBytes
// cannot hold a frame and is never held: it is known by its first 19
// characters (its reception time), its length and a digest of its bytes.
struct ExportLine {
    bool Long = false;
    std::string Text; // the line; for a long one its first 19 characters
    qint64 Length = 0;
    QByteArray Digest;

    bool operator==(const ExportLine& other) const {
        return Long == other.Long && Text == other.Text && Length == other.Length &&
               Digest == other.Digest;
    }
};

// Collects the bytes of one line, given in order (or, reading backwards, in
// reverse order: then the line's first characters come last).
class LineCollector {
  public:
    explicit LineCollector(bool reversed) : reversed_(reversed) {}

    void Add(const char* bytes, std::size_t n) {
        length_ += static_cast<qint64>(n);
        if (!digest_ && held_.size() + n <= SatnogsHeldLineBytes) {
            held_.append(bytes, n);
            return;
        }
        if (!digest_) {
            digest_.emplace(QCryptographicHash::Blake2b_256);
            head_ = reversed_ ? held_.substr(held_.size() - std::min(held_.size(), TimeLength))
                              : held_.substr(0, TimeLength);
            Digest(held_.data(), held_.size());
            held_.clear();
        }
        if (!reversed_) {
            if (head_.size() < TimeLength)
                head_.append(bytes, std::min(n, TimeLength - head_.size()));
            Digest(bytes, n);
            return;
        }
        // Backwards: the last bytes given are the line's first; keep the
        // latest TimeLength of them.
        Digest(bytes, n);
        if (n >= TimeLength) {
            head_.assign(bytes + n - TimeLength, TimeLength);
        } else {
            head_.append(bytes, n);
            if (head_.size() > TimeLength) head_.erase(0, head_.size() - TimeLength);
        }
    }

    // The line collected; the collector is empty again.
    ExportLine Take() {
        ExportLine line;
        line.Length = length_;
        if (digest_) {
            line.Long = true;
            line.Text = head_;
            if (reversed_) std::reverse(line.Text.begin(), line.Text.end());
            line.Digest = digest_->result();
        } else {
            line.Text = held_;
            if (reversed_) std::reverse(line.Text.begin(), line.Text.end());
        }
        held_.clear();
        head_.clear();
        digest_.reset();
        length_ = 0;
        return line;
    }

  private:
    void Digest(const char* bytes, std::size_t n) {
        digest_->addData(QByteArrayView(bytes, static_cast<qsizetype>(n)));
    }

    bool reversed_;
    std::string held_;
    std::string head_;
    std::optional<QCryptographicHash> digest_;
    qint64 length_ = 0;
};

// What the forward pass learns of an export.
struct ExportShape {
    long long U = -1; // line ends
    bool FirstIsFrame = false;
    long long Runs = 0;  // lines kept (the first one included when it is a frame)
    qint64 KeptFrom = 0; // where the kept lines begin: 0 or the second line
    qint64 End = 0;      // the bytes read
};

// Forward: the lines of in from its current position to its end, in blocks.
// Returns false when the display abandoned the load (at a pending-events
// point) or in could not be read (reason set).
template <typename OnLine>
bool ReadLinesForward(QIODevice& in, std::size_t blockBytes, Display& display, QString& reason,
                      qint64& end, OnLine&& onLine) {
    std::vector<char> block(std::max<std::size_t>(blockBytes, 1));
    LineCollector line(false);
    qint64 at = 0;        // offset of block[0]
    qint64 lineStart = 0; // where the current line began
    qint64 sinceEvents = 0;
    bool afterCr = false;
    bool any = false;
    for (;;) {
        const qint64 n = in.read(block.data(), static_cast<qint64>(block.size()));
        if (n < 0) {
            reason = in.errorString();
            return false;
        }
        if (n == 0) break;
        any = true;
        const char* p = block.data();
        const char* const stop = p + n;
        while (p != stop) {
            if (afterCr && *p == '\n') { // the LF of a CR LF
                ++p;
                lineStart = at + (p - block.data());
            }
            afterCr = false;
            const char* eol = std::find_if(p, stop, [](char c) { return c == '\r' || c == '\n'; });
            line.Add(p, static_cast<std::size_t>(eol - p));
            if (eol == stop) break;
            afterCr = *eol == '\r';
            p = eol + 1;
            onLine(line.Take(), lineStart);
            lineStart = at + (p - block.data());
        }
        at += n;
        sinceEvents += n;
        if (sinceEvents >= EventsEveryBytes) {
            sinceEvents = 0;
            display.ProcessPendingEvents();
            if (display.LoadAbandoned()) return false;
        }
    }
    if (any) onLine(line.Take(), lineStart);
    end = at;
    return true;
}

// Backward: the lines of in between from and to, the last first, in blocks.
// onLine returns false to stop (the load abandoned).
template <typename OnLine>
bool ReadLinesBackward(QIODevice& in, qint64 from, qint64 to, std::size_t blockBytes,
                       Display& display, QString& reason, OnLine&& onLine) {
    std::vector<char> block(std::max<std::size_t>(blockBytes, 1));
    std::vector<char> reversed(block.size());
    LineCollector line(true);
    qint64 sinceEvents = 0;
    bool afterLf = false;
    for (qint64 pos = to; pos > from;) {
        const qint64 size = std::min<qint64>(pos - from, static_cast<qint64>(block.size()));
        pos -= size;
        if (!in.seek(pos) || in.read(block.data(), size) != size) {
            reason = in.errorString();
            return false;
        }
        const char* const first = block.data();
        const char* p = first + size; // one past the next byte to look at
        while (p != first) {
            if (afterLf && p[-1] == '\r') --p; // the CR of a CR LF
            afterLf = false;
            const char* q = p;
            while (q != first && q[-1] != '\r' && q[-1] != '\n') --q;
            // [q, p) belongs to the line: its bytes backwards.
            std::reverse_copy(q, p, reversed.begin());
            line.Add(reversed.data(), static_cast<std::size_t>(p - q));
            if (q == first) break;
            afterLf = q[-1] == '\n';
            p = q - 1;
            if (!onLine(line.Take())) return false;
        }
        sinceEvents += size;
        if (sinceEvents >= EventsEveryBytes) {
            sinceEvents = 0;
            display.ProcessPendingEvents();
            if (display.LoadAbandoned()) return false;
        }
    }
    return onLine(line.Take());
}

// The stand-in of a long line in the spool: its first 19 characters, then
// its length and digest, filled out beyond SatnogsHeldLineBytes so that it
// is long there too. Equal lines give equal stand-ins.
std::string StandIn(const ExportLine& line) {
    std::string text = line.Text;
    text.push_back('#');
    text += std::to_string(line.Length);
    text.push_back('#');
    text += line.Digest.toHex().toStdString();
    text.resize(SatnogsHeldLineBytes + 1, '#');
    return text;
}

} // namespace

bool LoadSatnogsFrom(ProgramState& state, Display& display, QIODevice& in, QString* reason,
                     const QString& path, std::size_t blockBytes) {
    const ReceptionFileScope file(state, ReceptionSource::SatnogsFile, path);
    QString why;
    // A failure ends the load as the end of the export would: the records
    // decoded so far stay, and the end-of-load refresh runs.
    const auto fail = [&] {
        if (reason) *reason = why;
        display.EndOfLoadRefresh();
        return false;
    };
    // A pipe or device cannot be read again backwards: the kept lines go to
    // a spool file, long ones as stand-ins, and are read back from there.
    std::optional<QTemporaryFile> spool;
    if (in.isSequential()) {
        spool.emplace();
        if (!spool->open()) {
            why = QStringLiteral("no temporary file: %1").arg(spool->errorString());
            return fail();
        }
    }
    const qint64 start = in.isSequential() ? 0 : in.pos();
    ExportShape shape;
    std::optional<ExportLine> first;
    std::optional<ExportLine> previous;
    bool spooled = false;
    bool spoolFailed = false;
    const auto keep = [&](const ExportLine& line) {
        ++shape.Runs;
        if (!spool) return;
        std::string text = line.Long ? StandIn(line) : line.Text;
        if (spooled) text.insert(text.begin(), '\n');
        spooled = true;
        if (spool->write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()))
            spoolFailed = true;
    };
    char frame[BeaconLength];
    long long index = -1;
    const bool read = ReadLinesForward(
        in, blockBytes, display, why, shape.End, [&](ExportLine line, qint64 lineStart) {
            ++index;
            if (index == 0) {
                first = std::move(line);
                return;
            }
            if (index == 1) {
                shape.FirstIsFrame = !first->Long && BeaconFromHex(HexOf(first->Text), frame);
                shape.KeptFrom = shape.FirstIsFrame ? 0 : lineStart - start;
                if (shape.FirstIsFrame) {
                    keep(*first);
                    previous = std::move(first);
                }
                first.reset();
            } else {
                display.SetProgressText(QString::number(index));
            }
            if (!previous || !(line == *previous)) {
                keep(line);
                previous = std::move(line);
            }
        });
    if (!read) {
        if (display.LoadAbandoned()) return false;
        return fail();
    }
    if (spoolFailed) {
        why = spool->errorString();
        return fail();
    }
    shape.U = index;
    previous.reset();
    if (spool && !spool->flush()) {
        why = spool->errorString();
        return fail();
    }
    AppendCountLine(display, "records from SatNOGS: ", shape.U);
    const long long k = shape.U >= 1 ? shape.Runs - (shape.FirstIsFrame ? 1 : 0) : shape.U;
    AppendCountLine(display, "after removing duplicates: ", k);

    // Bottom-up, from the line kept below the last down to the first kept
    // one (the first line when it holds a frame, else the one after the
    // header). The last kept line holds the text after the final line end,
    // empty in an export, and is skipped without a look, so a file that
    // lacks the closing line end loses its last line, as such files always
    // have.
    if (shape.U >= 1) {
        QIODevice& lines = spool ? static_cast<QIODevice&>(*spool) : in;
        const qint64 from = spool ? 0 : start + shape.KeptFrom;
        const qint64 to = spool ? spool->size() : start + shape.End;
        long long n = shape.Runs + 1;
        const bool decoded =
            ReadLinesBackward(lines, from, to, blockBytes, display, why, [&](ExportLine line) {
                if (previous && line == *previous) return true;
                previous = std::move(line);
                if (--n >= shape.Runs || n < 1) return true;
                if (n % 100 == 0) {
                    display.SetProgressText(QString::number(n));
                    display.ProcessPendingEvents();
                    if (display.LoadAbandoned()) return false;
                }
                // Every line sets the reception time, decoded or not.
                const std::string& text = previous->Text;
                const std::string_view time = std::string_view(text).substr(0, TimeLength);
                state.RxTimestamp.assign(time);
                if (previous->Long) return true;
                const std::string_view hex = HexOf(text);
                if (BeaconFromHex(hex, frame))
                    DecodeBeacon(state, display,
                                 {.Bytes = std::string_view(frame, sizeof frame),
                                  .RxTime = state.RxTimestamp,
                                  .Hex = hex,
                                  .UtcMs = UtcMsFromSatnogsTime(time),
                                  .Origin = &file.Origin()});
                return true;
            });
        if (!decoded) {
            if (display.LoadAbandoned()) return false;
            return fail();
        }
    }
    display.EndOfLoadRefresh();
    return true;
}

void LoadSatnogsBytes(ProgramState& state, Display& display, const QByteArray& bytes,
                      const QString& path) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    LoadSatnogsFrom(state, display, buffer, nullptr, path);
}

QString LoadSatnogsExport(ProgramState& state, Display& display, QIODevice& in,
                          const QString& path) {
    display.SetBusy(true);
    display.ProcessPendingEvents();
    if (display.LoadAbandoned()) return {};
    QString reason;
    LoadSatnogsFrom(state, display, in, &reason, path);
    return reason;
}

void LoadSatnogsCsv(ProgramState& state, Display& display, const QString& path) {
    QFile file(path);
    if (OpenRegularFile(file).isEmpty()) {
        LoadSatnogsExport(state, display, file, path);
        return;
    }
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    LoadSatnogsExport(state, display, empty, path);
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

namespace orv {

bool NormaliseFileLineEnds(const QString& path, QIODevice& in, QString* error,
                           const std::function<bool()>& goOn) {
    // What the rewrite needs to know, block by block: whether the export is
    // text and holds an LF but no CR LF.
    const auto fail = [&] {
        if (error) *error = in.errorString();
        return false;
    };
    std::vector<char> block(SatnogsBlockBytes);
    qint64 sinceGoOn = 0;
    const auto stopped = [&](qint64 n) {
        sinceGoOn += n;
        if (sinceGoOn < EventsEveryBytes || !goOn) return false;
        sinceGoOn = 0;
        return !goOn();
    };
    bool text = true, lf = false, crLf = false, afterCr = false;
    // Nothing is rewritten once the export shows it is no text or has a CR LF.
    while (text && !crLf) {
        const qint64 n = in.read(block.data(), static_cast<qint64>(block.size()));
        if (n < 0) return fail();
        if (n == 0) break;
        if (stopped(n)) {
            in.seek(0);
            return true;
        }
        const QByteArray part = QByteArray::fromRawData(block.data(), n);
        text = text && IsTextExport(part);
        lf = lf || part.contains('\n');
        crLf = crLf || part.contains("\r\n") || (afterCr && part.front() == '\n');
        afterCr = part.back() == '\r';
    }
    if (!in.seek(0)) return fail();
    if (!text || !lf || crLf) return true;
    OutputOptions options;
    options.WaitForReader = false;
    options.KeepOwner = true;
    OutputFile out(path, options);
    bool written = out.Open();
    std::string normalised;
    while (written) {
        const qint64 n = in.read(block.data(), static_cast<qint64>(block.size()));
        if (n < 0) {
            out.Cancel();
            in.seek(0);
            return fail();
        }
        if (n == 0) break;
        if (stopped(n)) {
            out.Cancel();
            in.seek(0);
            return true;
        }
        normalised.clear();
        for (const char c : std::string_view(block.data(), static_cast<std::size_t>(n))) {
            if (c == '\n') normalised.push_back('\r');
            normalised.push_back(c);
        }
        written = out.Write(normalised);
    }
    if (!in.seek(0)) return fail();
    if (written && out.Commit()) return true;
    if (error) *error = out.ErrorString();
    return false;
}

} // namespace orv
