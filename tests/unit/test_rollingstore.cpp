// The record store when it is full: live beacons roll it (the oldest record
// leaves), frames from files are refused, and a load starts it again at slot 1.

#include "beacon_generator.h"
#include "beacondecoder.h"
#include "exports.h"
#include "kisslog.h"
#include "programstate.h"
#include "recordingdisplay.h"
#include "recordstore.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

using namespace orv;
using orv::test::BeaconGenerator;

namespace {

constexpr int Capacity = RecordCapacity;

// A beacon whose PSS telemetry number (channel 30, offsets 60..63) is id.
std::string Frame(int id) {
    std::string f(BeaconLength, '\0');
    for (int k = 0; k < 4; ++k)
        f[static_cast<std::size_t>(60 + k)] = static_cast<char>(id >> (8 * k));
    return f;
}

std::string RxTime(int id) {
    return "2021-04-21 10:00:00." + std::to_string(id);
}

bool Arrive(ProgramState& state, Display& display, int id, bool live) {
    const std::string frame = Frame(id);
    const std::string rxTime = RxTime(id);
    return DecodeBeacon(state, display, {.Bytes = frame, .RxTime = rxTime, .Rolls = live});
}

// Live beacons first..last, without display outputs.
void ArriveLive(ProgramState& state, int first, int last) {
    NullDisplay display;
    for (int id = first; id <= last; ++id) Arrive(state, display, id, true);
}

// The ids of slots 1..RecordCount().
std::vector<std::int64_t> Ids(const ProgramState& state) {
    std::vector<std::int64_t> ids;
    for (int n = 1; n <= state.RecordCount(); ++n)
        ids.push_back(state.Records[static_cast<std::size_t>(n)].Values[30]);
    return ids;
}

std::vector<std::int64_t> Range(int first, int last) {
    std::vector<std::int64_t> ids(static_cast<std::size_t>(last - first + 1));
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

// A KISS log of the beacons first..last, each after a text timestamp frame.
std::string KissLog(int first, int last) {
    std::string log;
    for (int id = first; id <= last; ++id) {
        log += BeaconGenerator::TextTimestampFrame(1618999200000);
        log += BeaconGenerator::DataFrame(Frame(id));
    }
    return log;
}

} // namespace

// The store's own rule, without the decoder: a store of three slots, each
// record marked with an id in its first value.
TEST(RollingStore, AppendRollsOrRefusesWhenFull) {
    RecordStore store(3);
    int nextId = 1;
    // Appends one record (live or from a file) and returns its slot.
    auto append = [&](bool rolls) {
        const int slot = store.Append(rolls);
        if (slot != 0) store[slot].Values[0] = nextId++;
        return slot;
    };
    auto ids = [&] {
        std::vector<std::int64_t> v;
        for (int n = 1; n <= store.Count(); ++n) v.push_back(store[n].Values[0]);
        return v;
    };
    using Ids = std::vector<std::int64_t>;

    // Not full: file and live records alike take the next slot.
    EXPECT_EQ(append(false), 1);
    EXPECT_EQ(append(true), 2);
    EXPECT_EQ(append(false), 3);
    EXPECT_TRUE(store.Full());
    EXPECT_EQ(ids(), (Ids{1, 2, 3}));
    // Full: a file's record is refused and nothing changes ...
    EXPECT_EQ(append(false), 0);
    EXPECT_EQ(store.Count(), 3);
    EXPECT_EQ(ids(), (Ids{1, 2, 3}));
    // ... a live one takes the last slot and the oldest leaves, round and round.
    EXPECT_EQ(store.Rolls(), 0u);
    for (int round = 0; round < 7; ++round) EXPECT_EQ(append(true), 3);
    EXPECT_EQ(ids(), (Ids{8, 9, 10}));
    // Each roll is counted: every record moved down a slot.
    EXPECT_EQ(store.Rolls(), 7u);

    // Cleared, as before a load: the next record goes to slot 1, and the
    // slots above it keep what they held.
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
    EXPECT_FALSE(store.Full());
    EXPECT_EQ(append(false), 1);
    EXPECT_EQ(store[1].Values[0], 11);
    EXPECT_EQ(store[2].Values[0], 9);
    EXPECT_EQ(store[3].Values[0], 10);

    // A store without slots (records go to a sink) takes nothing.
    RecordStore none;
    EXPECT_EQ(none.Capacity(), 0);
    EXPECT_EQ(none.Append(true), 0);
    EXPECT_EQ(none.Append(false), 0);
    EXPECT_EQ(none.Count(), 0);
}

TEST(RollingStore, LiveBeaconsKeepTheNewestInArrivalOrder) {
    // k full rounds of the ring and m more.
    const int arrivals[] = {
        1, Capacity - 1, Capacity, Capacity + 1, 2 * Capacity - 1, 2 * Capacity, 3 * Capacity + 7};
    for (const int n : arrivals) {
        SCOPED_TRACE(n);
        ProgramState state(QLocale::c());
        ArriveLive(state, 1, n - 1);
        // The last arrival shows as any stored frame does, without a status.
        test::RecordingDisplay display;
        EXPECT_TRUE(Arrive(state, display, n, true));
        const int count = std::min(n, Capacity);
        EXPECT_EQ(display.counts, std::vector<int>{count});
        EXPECT_EQ(display.events, (std::vector<std::string>{"count", "log", "address"}));
        EXPECT_EQ(display.frameLog.rfind(RxTime(n) + " | ", 0), 0u);
        EXPECT_TRUE(display.status.isEmpty());

        ASSERT_EQ(state.RecordCount(), count);
        EXPECT_EQ(Ids(state), Range(n - count + 1, n));
        EXPECT_EQ(state.Records[static_cast<std::size_t>(count)].RxTime, RxTime(n));
        EXPECT_EQ(state.Records[1].RxTime, RxTime(n - count + 1));
    }
}

TEST(RollingStore, ALoadAfterRollingStartsAtSlotOne) {
    ProgramState state(QLocale::c());
    ArriveLive(state, 1, Capacity + 123);

    // What the open commands do: the count back to 0, then the files.
    state.Records.Clear();
    NullDisplay display;
    LoadKissBytes(state, display, KissLog(50001, 50003));
    EXPECT_EQ(Ids(state), Range(50001, 50003));
    // The slot above them still holds the record it held before the load.
    EXPECT_EQ(state.Records[4].Values[30], 127);

    // A live beacon after the load follows its records.
    ArriveLive(state, 7, 7);
    EXPECT_EQ(Ids(state), (std::vector<std::int64_t>{50001, 50002, 50003, 7}));
}

TEST(RollingStore, FilesPastTheCapacityAreRefusedWhileLiveBeaconsRoll) {
    ProgramState state(QLocale::c());
    test::RecordingDisplay display;
    LoadKissBytes(state, display, KissLog(1, Capacity + 2));
    EXPECT_EQ(Ids(state), Range(1, Capacity));
    EXPECT_EQ(display.status.count(StoreFullText()), 2);

    // A live beacon arriving amid the load rolls the store ...
    display.status.clear();
    EXPECT_TRUE(Arrive(state, display, 70000, true));
    std::vector<std::int64_t> rolled = Range(2, Capacity);
    rolled.push_back(70000);
    EXPECT_EQ(Ids(state), rolled);
    EXPECT_TRUE(display.status.isEmpty());

    // ... while the load's next frame is still refused.
    LoadKissBytes(state, display, KissLog(Capacity + 3, Capacity + 3));
    EXPECT_EQ(Ids(state), rolled);
    EXPECT_EQ(display.status, QStringList{StoreFullText()});
}

TEST(RollingStore, CsvOfARolledStoreListsTheNewestInOrder) {
    ProgramState rolled(QLocale::c());
    ArriveLive(rolled, 1, 2 * Capacity + 5);

    // The same records as they would stand after a load of just these.
    ProgramState loaded(QLocale::c());
    NullDisplay display;
    for (int id = Capacity + 6; id <= 2 * Capacity + 5; ++id) Arrive(loaded, display, id, false);

    const std::string csv = CsvText(rolled);
    EXPECT_EQ(csv, CsvText(loaded));
    const auto firstLine = csv.find("\r\n") + 2;
    EXPECT_EQ(csv.compare(firstLine, RxTime(Capacity + 6).size() + 1, RxTime(Capacity + 6) + ";"),
              0);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + Capacity);
}
