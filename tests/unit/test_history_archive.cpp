// The archive's side of the history: the hourly summary against the beacons,
// bringing it up to date, the beacons of a range, new beacons and the
// receptions of one beacon.

#include "archive.h"
#include "historyarchive.h"
#include "historyquery.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace orv {
namespace {

constexpr int Voltage = 29;

class HistoryArchiveTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString Path() const { return dir.filePath(QStringLiteral("archive.sqlite")); }
    std::unique_ptr<Archive> Open() {
        ArchiveError error;
        auto a = Archive::Open(Path(), {}, error);
        EXPECT_TRUE(a) << error.Text.toStdString();
        return a;
    }
    // Per hour min and max of a column, straight from the beacons.
    std::vector<std::pair<double, double>> HourBounds(Archive& a, const std::string& column) {
        std::vector<std::pair<double, double>> out;
        sqlite3_stmt* s = nullptr;
        const std::string sql = "SELECT min(" + column + "), max(" + column +
                                ") FROM beacons WHERE received_utc IS NOT NULL GROUP BY "
                                "received_utc / 3600000 ORDER BY 1";
        sqlite3_prepare_v2(a.Db(), sql.c_str(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            out.emplace_back(sqlite3_column_double(s, 0), sqlite3_column_double(s, 1));
        sqlite3_finalize(s);
        return out;
    }
};

TEST_F(HistoryArchiveTest, SummaryHoldsEachHoursBoundsAndCatchesUp) {
    test::HistoryArchiveOptions o;
    o.Beacons = 600;
    o.Summarize = false; // as a writer leaves it: the summary behind
    ASSERT_EQ(test::MakeHistoryArchive(Path(), o), QString());
    auto a = Open();
    HistorySamples s;
    ASSERT_TRUE(ReadHourSummary(*a, {Voltage, 8}, {}, s));
    EXPECT_TRUE(s.Times.empty());
    ASSERT_TRUE(SummarizeNewBeacons(*a));
    ASSERT_TRUE(ReadHourSummary(*a, {Voltage, 8}, {}, s));
    const auto expected = HourBounds(*a, "battery_voltage");
    ASSERT_EQ(s.Times.size(), 2 * expected.size());
    for (std::size_t h = 0; h < expected.size(); ++h) {
        EXPECT_EQ(s.Values[0][2 * h], expected[h].first);
        EXPECT_EQ(s.Values[0][2 * h + 1], expected[h].second);
        EXPECT_EQ(s.Times[2 * h], s.Times[2 * h + 1]);
        EXPECT_EQ(s.Times[2 * h] % HistoryHourMs, HistoryHourMs / 2);
    }
    // New beacons (one with a spike) reach it when it is brought up to date,
    // and only those: the counts stay right.
    o.Value = [](std::int64_t i, int c) {
        return c == Voltage && i == 650 ? std::int64_t{12345} : test::HistoryValue(i, c);
    };
    ASSERT_EQ(test::AddHistoryBeacons(Path(), o, 600, 700), QString());
    ASSERT_TRUE(SummarizeNewBeacons(*a));
    ASSERT_TRUE(SummarizeNewBeacons(*a)); // nothing new: nothing changes
    ASSERT_TRUE(ReadHourSummary(*a, {Voltage}, {}, s));
    EXPECT_EQ(*std::max_element(s.Values[0].begin(), s.Values[0].end()), 12345);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(a->Db(), "SELECT sum(beacons) FROM beacon_hours", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(st, 0), 700);
    sqlite3_finalize(st);
    // A range: only the hours it meets.
    const std::int64_t from = test::HistoryBeaconTime(o, 300), to = test::HistoryBeaconTime(o, 359);
    ASSERT_TRUE(ReadHourSummary(*a, {Voltage}, {from, to}, s));
    ASSERT_FALSE(s.Times.empty());
    EXPECT_GE(s.Times.front(), from - HistoryHourMs);
    EXPECT_LE(s.Times.back(), to + HistoryHourMs);
}

TEST_F(HistoryArchiveTest, BeaconsOfARangeNewOnesAndReceptions) {
    test::HistoryArchiveOptions o;
    o.Beacons = 300;
    ASSERT_EQ(test::MakeHistoryArchive(Path(), o), QString());
    auto a = Open();
    HistorySamples all;
    ASSERT_TRUE(ReadHistory(*a, {Voltage, 12}, {}, all));
    ASSERT_EQ(all.Times.size(), 300u);
    EXPECT_TRUE(std::is_sorted(all.Times.begin(), all.Times.end()));
    EXPECT_EQ(all.LastId, 300);
    for (std::int64_t i : {0, 59, 60, 299}) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_EQ(all.Ids[k], i + 1);
        EXPECT_EQ(all.Times[k], test::HistoryBeaconTime(o, i));
        EXPECT_EQ(all.Values[0][k], test::HistoryValue(i, Voltage));
        EXPECT_EQ(all.Values[1][k], test::HistoryValue(i, 12));
    }
    HistorySamples pass;
    ASSERT_TRUE(ReadHistory(
        *a, {Voltage}, {test::HistoryBeaconTime(o, 60), test::HistoryBeaconTime(o, 120)}, pass));
    EXPECT_EQ(pass.Times.size(), 60u);
    EXPECT_EQ(pass.Ids.front(), 61);
    // A beacon of unknown time is in no history; later ones are new.
    ASSERT_EQ(test::AddHistoryBeacons(Path(), o, 300, 320), QString());
    sqlite3_exec(a->Db(), "UPDATE beacons SET received_utc = NULL WHERE id = 305", nullptr, nullptr,
                 nullptr);
    EXPECT_EQ(ReadNewBeacons(*a, {}, all), 19);
    EXPECT_EQ(all.Times.size(), 319u);
    EXPECT_EQ(all.LastId, 320);
    EXPECT_EQ(ReadNewBeacons(*a, {}, all), 0);

    BeaconReceptions r;
    ASSERT_TRUE(ReadBeaconReceptions(*a, 1, test::HistoryBeaconTime(o, 0),
                                     r)); // beacon 0: a second reception
    EXPECT_EQ(r.Count, 2);
    EXPECT_EQ(r.Stations, "DL1XYZ, OH2ABC");
    ASSERT_TRUE(ReadBeaconReceptions(*a, 2, test::HistoryBeaconTime(o, 1), r));
    EXPECT_EQ(r.Count, 1);
    EXPECT_EQ(r.Stations, "OH2ABC");
    std::int64_t first = 0, last = 0;
    ASSERT_TRUE(ReadBeaconTimeSpan(*a, first, last));
    EXPECT_EQ(first, o.StartUtcMs);
    EXPECT_EQ(last, test::HistoryBeaconTime(o, 319));
}

} // namespace
} // namespace orv
