// Any bytes as a SatNOGS export: at most one record per line that ends in CR
// LF, LF or a lone CR, the store within its capacity, values within range; the
// line-end normalisation keeps every byte and is idempotent.
#include "fuzz_common.h"
#include "satnogs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* f = new orv::fuzz::Fixture;
    orv::ProgramState& s = f->state;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QByteArray normal = orv::NormaliseLineEnds(bytes);
    if (orv::NormaliseLineEnds(normal) != normal) std::abort();
    if (normal.size() < bytes.size()) std::abort();
    // Without any CR LF every LF gained a CR and nothing else changed;
    // otherwise nothing changed at all.
    if (bytes.contains("\r\n") ? normal != bytes
                               : QByteArray(normal).replace("\r\n", "\n") != bytes)
        std::abort();

    s.Records.Clear();
    orv::LoadSatnogsBytes(s, f->display, normal);
    orv::fuzz::CheckStore(s);
    // The text after the last line end is never decoded.
    const qsizetype lineEnds = normal.count('\n') + normal.count('\r') - normal.count("\r\n");
    if (s.RecordCount() > lineEnds) std::abort();
    return 0;
}
