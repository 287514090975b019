// The station archive. Targets: an import of 99,000 beacons at 200,000
// beacons/s or more (and within 5x the time of orvanta-tlm csv on the same
// file, timed as whole commands), a second import of the same file (all
// duplicates) within 2x csv, at most 300 bytes per beacon on disk, and the
// export of one channel of 1,000,000 beacons in at most 1 s.
#include "archivequery.h"
#include "archivewriter.h"
#include "beacon_generator.h"
#include "kisslog.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using orv::test::BeaconGenerator;

class NoRecords : public orv::RecordSink {
  public:
    void Take(const orv::TelemetryRecord&) override {}
    bool NeedsUhfTime() const override { return false; }
};

// The import as orvanta-tlm archive import runs it, the file in memory.
void Import(const QString& path, const std::string& log) {
    orv::ArchiveWriterOptions options;
    options.Path = path;
    options.WaitWhenFull = true;
    options.QueueCapacity = 8192;
    orv::ArchiveWriter writer(options);
    NoRecords records;
    orv::ProgramState state(records);
    state.Receptions = &writer;
    orv::NullDisplay display;
    orv::LoadKissBytes(state, display, log, QStringLiteral("log.kss"));
    state.Receptions = nullptr;
    writer.Flush();
}

const std::string& Log99000() {
    static const std::string log = [] {
        BeaconGenerator gen(1);
        return BeaconGenerator::KissLog(gen.Beacons(99000));
    }();
    return log;
}

void BM_Import99000(benchmark::State& st) {
    std::int64_t bytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
        st.ResumeTiming();
        Import(path, Log99000());
        st.PauseTiming();
        bytes = QFileInfo(path).size();
        st.ResumeTiming();
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * 99000);
    st.counters["bytes_per_beacon"] = static_cast<double>(bytes) / 99000;
}
BENCHMARK(BM_Import99000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ImportAgain99000(benchmark::State& st) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    Import(path, Log99000());
    for (auto _ : st) Import(path, Log99000());
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * 99000);
}
BENCHMARK(BM_ImportAgain99000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ExportOneChannel1000000(benchmark::State& st) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    {
        BeaconGenerator gen(7);
        for (int part = 0; part < 10; ++part)
            Import(path, BeaconGenerator::KissLog(gen.Beacons(100000)));
    }
    orv::ArchiveOpenOptions read;
    read.Write = false;
    orv::ArchiveError error;
    auto archive = orv::Archive::Open(path, read, error);
    if (!archive) {
        st.SkipWithError(error.Text.toStdString().c_str());
        return;
    }
    std::size_t out = 0;
    for (auto _ : st) {
        out = 0;
        orv::ExportCsv(*archive, {{}, {29}}, [&](std::string_view text) {
            out += text.size();
            return true;
        });
    }
    st.counters["csv_MB"] = static_cast<double>(out) / 1e6;
    st.counters["bytes_per_beacon"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * 1000000);
}
BENCHMARK(BM_ExportOneChannel1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
