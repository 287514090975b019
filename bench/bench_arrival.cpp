// One live arrival with a full store behind it: deframe, unescape, decode,
// daily log append (open, write, close) and the display refresh.
#include "beacon_generator.h"
#include "beacondecoder.h"
#include "kissclient.h"
#include "kisslog.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// 10000 records in the store before the measured arrival.
void FillStore(orv::ProgramState& state) {
    orv::NullDisplay display;
    orv::test::BeaconGenerator gen(3);
    state.RxTimestamp = "2021-04-21 10:13:19.123";
    state.FrameHex = std::string(180, 'A');
    for (const auto& b : gen.Beacons(orv::RecordCapacity))
        orv::DecodeBeacon(state, display, b.Frame);
}

void RunArrivals(benchmark::State& st, int framesPerRead) {
    orv::ProgramState state(QLocale(QStringLiteral("sv_SE")));
    FillStore(state);
    orv::NullDisplay display;
    orv::SystemClock clock;
    QTemporaryDir dir;
    orv::KissReceiver receiver(state, display, clock, dir.path());
    orv::test::BeaconGenerator gen(9);
    std::string read;
    for (const auto& b : gen.Beacons(framesPerRead))
        read += orv::test::BeaconGenerator::DataFrame(b.Frame);
    for (auto _ : st) {
        // Keep the store at 10000 - frames so every frame is stored.
        state.RecordCount = orv::RecordCapacity - framesPerRead;
        receiver.HandleRead(read);
    }
    benchmark::DoNotOptimize(state.Records[orv::RecordCapacity].Values[0]);
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * framesPerRead);
}

void BM_ArrivalOneFrame(benchmark::State& st) {
    RunArrivals(st, 1);
}
void BM_ArrivalBurstOf20(benchmark::State& st) {
    RunArrivals(st, 20);
}

BENCHMARK(BM_ArrivalOneFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArrivalBurstOf20)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
