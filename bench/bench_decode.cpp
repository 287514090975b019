// Decoding throughput, the UHF time text included.
#include "beacondecoder.h"
#include "programstate.h"

#include <benchmark/benchmark.h>
#include <random>

namespace {
void BM_DecodeBeacon(benchmark::State& st) {
    orv::ProgramState state(QLocale(QStringLiteral("sv_SE")));
    orv::NullDisplay display;
    std::mt19937 rng(7);
    // Each of the 256 frames is BeaconLength random bytes from a fixed seed, so the decoder sees
    // varied input that is the same on every run.
    std::vector<std::string> frames(256, std::string(orv::BeaconLength, '\0'));
    for (auto& f : frames)
        for (char& c : f) c = static_cast<char>(rng());
    const std::string rxTime = "2021-04-21 10:13:19.123 UTC";
    std::size_t i = 0;
    for (auto _ : st) {
        // Clearing the store once it is full keeps it from staying full for the rest of the run.
        if (state.Records.Full()) state.Records.Clear();
        // Masking with 255 cycles through the frames: iteration 256 reuses frames[0].
        orv::DecodeBeacon(state, display, {frames[i++ & 255], rxTime});
    }
    benchmark::DoNotOptimize(state.Records[1].Values[0]);
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()));
}
BENCHMARK(BM_DecodeBeacon);
} // namespace

BENCHMARK_MAIN();
