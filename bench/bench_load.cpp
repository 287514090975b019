// Loading files into the store and the streaming CSV conversion, on generated
// beacons. Targets: each 10000-frame load in at most 20 ms; the conversion of
// 100,000 beacons well inside the 70 ms that the whole orvanta-tlm csv run of
// 99,000 beacons may take.
#include "beacon_generator.h"
#include "exports.h"
#include "kisslog.h"
#include "satnogs.h"

#include <benchmark/benchmark.h>

namespace {

using orv::test::BeaconGenerator;

QLocale BenchLocale() {
    return QLocale(QStringLiteral("sv_SE"));
}

void BM_LoadKissLog10000(benchmark::State& st) {
    BeaconGenerator gen(1);
    const std::string log = BeaconGenerator::KissLog(gen.Beacons(10000));
    orv::ProgramState state(BenchLocale());
    orv::NullDisplay display;
    for (auto _ : st) {
        state.Records.Clear();
        orv::LoadKissBytes(state, display, log);
        display.EndOfLoadRefresh();
    }
    if (state.RecordCount() != 10000) st.SkipWithError("not every beacon decoded");
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * log.size()));
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * 10000);
}
BENCHMARK(BM_LoadKissLog10000)->Unit(benchmark::kMillisecond);

void BM_LoadSatnogsCsv10000(benchmark::State& st) {
    BeaconGenerator gen(2);
    // 10001 lines: the first one is never decoded.
    const QByteArray csv =
        QByteArray::fromStdString(BeaconGenerator::SatnogsCsv(gen.Beacons(10001)));
    orv::ProgramState state(BenchLocale());
    orv::NullDisplay display;
    for (auto _ : st) {
        state.Records.Clear();
        orv::LoadSatnogsBytes(state, display, orv::NormaliseLineEnds(csv));
    }
    if (state.RecordCount() != 10000) st.SkipWithError("not every line decoded");
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * csv.size()));
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * 10000);
}
BENCHMARK(BM_LoadSatnogsCsv10000)->Unit(benchmark::kMillisecond);

// The conversion as orvanta-tlm runs it, minus reading the file and process
// start: decode while streaming CSV lines into a buffer flushed in chunks.
class CountingSink : public orv::RecordSink {
  public:
    void Take(const orv::TelemetryRecord& record) override {
        orv::AppendCsvLine(buffer, record);
        if (buffer.size() >= (1u << 20)) {
            written += buffer.size();
            buffer.clear();
        }
    }
    bool NeedsUhfTime() const override { return false; }
    std::string buffer;
    std::size_t written = 0;
};

void BM_CsvConversion100000(benchmark::State& st) {
    BeaconGenerator gen(3);
    const std::string log = BeaconGenerator::KissLog(gen.Beacons(100000));
    std::size_t out = 0;
    for (auto _ : st) {
        CountingSink sink;
        sink.buffer.reserve((1u << 20) + 4096);
        orv::ProgramState state(sink, BenchLocale());
        orv::NullDisplay display;
        orv::AppendCsvHeader(sink.buffer);
        orv::LoadKissBytes(state, display, log);
        out = sink.written + sink.buffer.size();
        benchmark::DoNotOptimize(out);
    }
    st.counters["csv_MB"] = static_cast<double>(out) / 1e6;
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * log.size()));
}
BENCHMARK(BM_CsvConversion100000)->Unit(benchmark::kMillisecond);

void BM_CsvText10000(benchmark::State& st) {
    BeaconGenerator gen(4);
    orv::ProgramState state(BenchLocale());
    orv::NullDisplay display;
    orv::LoadKissBytes(state, display, BeaconGenerator::KissLog(gen.Beacons(10000)));
    for (auto _ : st) benchmark::DoNotOptimize(orv::CsvText(state));
}
BENCHMARK(BM_CsvText10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
