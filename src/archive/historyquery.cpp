/*
 * Reads channel samples over time from the archive's beacons and beacon_hours tables into
 * HistorySamples, whose Times, Ids and per-channel Values vectors stay parallel, index for index.
 * ReadHourSummary and ReadHistory reset the output through Start and fill it. ReadNewBeacons then
 * appends to what an earlier read left, using LastId as its cursor, and sorts only when an arrival
 * lands before the last time. SummarizeNewBeacons writes the hourly table in one immediate
 * transaction. The remaining functions each answer a single question about one beacon or about the
 * archive's time span.
 */
#include "historyquery.h"

#include "sqlitestatement.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <sqlite3.h>

namespace orv {

namespace {

// Bound in place of an open end of a range, so one query text serves bounded and unbounded sides
// alike.
constexpr std::int64_t Earliest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Latest = std::numeric_limits<std::int64_t>::max();

// Each channel adds ", name", so the result follows the fixed columns directly; with no channels
// it is empty and the query reads only id and time.
std::string ColumnList(const std::vector<int>& channels) {
    std::string columns;
    for (int c : channels) columns += ", " + ChannelColumnName(c);
    return columns;
}

// Replaces out whole, so LastId goes back to 0, and makes one empty value vector per channel so
// that Values[k] belongs to Channels[k].
void Start(HistorySamples& out, const std::vector<int>& channels, bool summary) {
    out = {};
    out.Channels = channels;
    out.Values.resize(channels.size());
    out.Summary = summary;
}

// Puts the samples by time (ties by id) when they are not.
void Sort(HistorySamples& s) {
    // A linear check first, so already ordered samples cost one pass. Otherwise an index
    // permutation sorted by (time, id) is applied to every parallel vector, keeping them aligned:
    // Times {5, 3} with Ids {1, 2} gives order {1, 0}, so Times becomes {3, 5} and Ids becomes {2,
    // 1}.
    const std::size_t n = s.Times.size();
    bool sorted = true;
    for (std::size_t i = 1; i < n && sorted; ++i)
        sorted = s.Times[i - 1] < s.Times[i] ||
                 (s.Times[i - 1] == s.Times[i] && s.Ids[i - 1] <= s.Ids[i]);
    if (sorted) return;
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return s.Times[a] < s.Times[b] || (s.Times[a] == s.Times[b] && s.Ids[a] < s.Ids[b]);
    });
    // Builds a reordered copy of the same vector type and swaps it in, so only one extra vector
    // exists at a time.
    const auto apply = [&](auto& v) {
        std::remove_reference_t<decltype(v)> sortedValues(n);
        for (std::size_t i = 0; i < n; ++i) sortedValues[i] = v[order[i]];
        v.swap(sortedValues);
    };
    apply(s.Times);
    apply(s.Ids);
    for (auto& v : s.Values) apply(v);
}

} // namespace

// Counts capacity, not size, so room reserved by ReadHistory counts even where no row filled it.
std::size_t HistorySamples::Bytes() const {
    std::size_t n = Times.capacity() * sizeof(std::int64_t) + Ids.capacity() * sizeof(std::int64_t);
    for (const auto& v : Values) n += v.capacity() * sizeof(double);
    return n;
}

bool ReadHourSummary(Archive& archive, const std::vector<int>& channels, const UtcRange& range,
                     HistorySamples& out) {
    Start(out, channels, true);
    // Start has already run, so an old archive leaves out empty, with its channels set and Summary
    // true.
    if (archive.Version() < 3) return false;
    std::string sql = "SELECT hour";
    for (int c : channels) {
        const std::string name = ChannelColumnName(c);
        sql += ", " + name + "_min, " + name + "_max";
    }
    sql += " FROM beacon_hours WHERE hour >= ?1 AND hour <= ?2 AND beacons > 0 ORDER BY hour";
    SqliteStatement s(archive.Db(), sql);
    if (!s.Valid()) return archive.Fail(sqlite3_errcode(archive.Db())), false;
    // Floors instead of truncating for times before 1970: t = -1 gives 0 - 1 = -1, the hour before
    // hour 0, where plain division would give 0.
    const auto hourOf = [](std::int64_t t) {
        return t / HistoryHourMs - (t % HistoryHourMs < 0 ? 1 : 0);
    };
    s.Bind(1, range.From ? hourOf(*range.From) : Earliest);
    s.Bind(2, range.To ? hourOf(*range.To) : Latest);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        // Each hour yields two samples at its middle, the minimum first and then the maximum of
        // each channel, with id -1; hour 10 gives 36000000 + 1800000 = 37800000.
        const std::int64_t middle = s.Int(0) * HistoryHourMs + HistoryHourMs / 2;
        for (int k = 0; k < 2; ++k) {
            out.Times.push_back(middle);
            out.Ids.push_back(-1);
        }
        for (std::size_t k = 0; k < channels.size(); ++k) {
            out.Values[k].push_back(static_cast<double>(s.Int(1 + 2 * static_cast<int>(k))));
            out.Values[k].push_back(static_cast<double>(s.Int(2 + 2 * static_cast<int>(k))));
        }
    }
    if (rc != SQLITE_DONE) return archive.Fail(rc), false;
    // LastId comes from the whole table, so a later ReadNewBeacons starts after every beacon the
    // summary stood for; with no beacons it stays 0.
    SqliteStatement m(archive.Db(), "SELECT max(id) FROM beacons");
    if (m.Valid() && m.Step() == SQLITE_ROW && !m.IsNull(0)) out.LastId = m.Int(0);
    return true;
}

bool SummarizeNewBeacons(Archive& archive) {
    if (archive.Version() < 3) return false;
    sqlite3* db = archive.Db();
    // IMMEDIATE takes the write lock before any work, so a busy or read-only archive fails here
    // with nothing changed.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    static const std::string Sql = SummarizeNewBeaconsSql();
    if (sqlite3_exec(db, Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Runs after a failed COMMIT too, so the connection is never left inside an open
        // transaction.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

bool ReadHistory(Archive& archive, const std::vector<int>& channels, const UtcRange& range,
                 HistorySamples& out, const std::atomic<bool>* cancel) {
    Start(out, channels, false);
    // Without a range the table is read in its own order (beacons mostly
    // come by time) and sorted after; a range is read through the time index.
    const bool whole = !range.From && !range.To;
    // Beacons of unknown time are skipped either way; a range is half-open, From included and To
    // excluded.
    std::string sql = "SELECT id, received_utc" + ColumnList(channels) + " FROM beacons WHERE ";
    sql += whole ? "received_utc IS NOT NULL"
                 : "received_utc >= ?1 AND received_utc < ?2 ORDER BY received_utc, id";
    SqliteStatement s(archive.Db(), sql);
    if (!s.Valid()) return archive.Fail(sqlite3_errcode(archive.Db())), false;
    if (!whole) {
        s.Bind(1, range.From.value_or(Earliest));
        s.Bind(2, range.To.value_or(Latest));
    }
    if (whole) { // room for every row at once: no copies while growing
        // The id span bounds the row count: ids 5 through 104 give 100. Only a positive count
        // reserves anything.
        SqliteStatement n(archive.Db(), "SELECT (SELECT max(id) FROM beacons) - "
                                        "(SELECT min(id) FROM beacons) + 1");
        if (n.Valid() && n.Step() == SQLITE_ROW && n.Int(0) > 0) {
            const auto rows = static_cast<std::size_t>(n.Int(0));
            out.Ids.reserve(rows);
            out.Times.reserve(rows);
            for (auto& v : out.Values) v.reserve(rows);
        }
    }
    sqlite3_stmt* h = s.Handle();
    int rc;
    std::size_t rows = 0;
    while ((rc = s.Step()) == SQLITE_ROW) {
        // The atomic is read only when the low 12 bits of the counter are zero, once per 4096
        // rows; cancelling returns false with out partly filled.
        if (cancel && (++rows & 0xFFF) == 0 && cancel->load(std::memory_order_relaxed))
            return false;
        const std::int64_t id = sqlite3_column_int64(h, 0);
        out.Ids.push_back(id);
        out.Times.push_back(sqlite3_column_int64(h, 1));
        for (std::size_t k = 0; k < channels.size(); ++k)
            out.Values[k].push_back(
                static_cast<double>(sqlite3_column_int64(h, 2 + static_cast<int>(k))));
        out.LastId = std::max(out.LastId, id);
    }
    if (rc != SQLITE_DONE) return archive.Fail(rc), false;
    Sort(out);
    // Beacons of unknown time are not in the samples but count as read.
    SqliteStatement m(archive.Db(), "SELECT max(id) FROM beacons");
    if (whole && m.Valid() && m.Step() == SQLITE_ROW && !m.IsNull(0))
        out.LastId = std::max(out.LastId, m.Int(0));
    return true;
}

// Reads ids above LastId in id order, at most NewBeaconsPerRead rows. LastId advances over every
// row read, including those of unknown time or outside range, so the next call goes on from there:
// LastId 100 with 20000 rows 101 through 20100 leaves it at 20100, and the next call starts at
// 20101.
std::int64_t ReadNewBeacons(Archive& archive, const UtcRange& range, HistorySamples& samples) {
    const std::string sql = "SELECT id, received_utc" + ColumnList(samples.Channels) +
                            " FROM beacons WHERE id > ?1 ORDER BY id LIMIT ?2";
    SqliteStatement s(archive.Db(), sql);
    if (!s.Valid()) return archive.Fail(sqlite3_errcode(archive.Db())), -1;
    s.Bind(1, samples.LastId);
    s.Bind(2, NewBeaconsPerRead);
    std::int64_t added = 0;
    bool inOrder = true;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        const std::int64_t id = s.Int(0);
        samples.LastId = std::max(samples.LastId, id);
        if (s.IsNull(1) || !range.Contains(s.Int(1))) continue;
        const std::int64_t t = s.Int(1);
        // New ids exceed every id already held, so only a strictly earlier time breaks the order
        // and calls for Sort.
        if (!samples.Times.empty() && t < samples.Times.back()) inOrder = false;
        samples.Ids.push_back(id);
        samples.Times.push_back(t);
        for (std::size_t k = 0; k < samples.Channels.size(); ++k)
            samples.Values[k].push_back(static_cast<double>(s.Int(2 + static_cast<int>(k))));
        ++added;
    }
    if (rc != SQLITE_DONE) return archive.Fail(rc), -1;
    if (!inOrder) Sort(samples);
    return added;
}

bool ReadBeaconReceptions(Archive& archive, std::int64_t beaconId, std::int64_t utcMs,
                          BeaconReceptions& out) {
    // mine holds this beacon's receptions timed from utcMs to utcMs + ReceptionSearchMs, both ends
    // included, plus those of unknown time. The count counts receptions, while the call signs are
    // distinct, sorted and joined with ", ".
    out = {};
    const std::string mine =
        "WITH mine AS (SELECT station_id FROM receptions WHERE beacon_id = ?1 AND "
        "(received_utc BETWEEN ?2 AND ?3 OR received_utc IS NULL)) ";
    SqliteStatement q(archive.Db(),
                      mine + "SELECT (SELECT count(*) FROM mine), (SELECT group_concat(callsign, "
                             "', ') FROM (SELECT DISTINCT s.callsign FROM stations s JOIN mine m "
                             "ON m.station_id = s.id ORDER BY s.callsign))");
    if (!q.Valid()) return archive.Fail(sqlite3_errcode(archive.Db())), false;
    q.Bind(1, beaconId);
    q.Bind(2, utcMs);
    q.Bind(3, utcMs + ReceptionSearchMs);
    const int rc = q.Step();
    // An aggregate query always gives one row, so any other result is a failure.
    if (rc != SQLITE_ROW) return archive.Fail(rc), false;
    out.Count = q.Int(0);
    out.Stations = std::string(q.Text(1));
    return true;
}

// A negative cache_size is in KiB, so the cache is held to 4096 KiB.
void ReadWithoutMap(Archive& archive) {
    // A scan gains nothing from a big page cache either.
    sqlite3_exec(archive.Db(), "PRAGMA mmap_size = 0; PRAGMA cache_size = -4096", nullptr, nullptr,
                 nullptr);
}

bool ReadBeaconTimeSpan(Archive& archive, std::int64_t& first, std::int64_t& last) {
    // Two subqueries: each one is a single step of the time index (min and
    // max together in one query would read every row).
    SqliteStatement s(archive.Db(), "SELECT (SELECT min(received_utc) FROM beacons), "
                                    "(SELECT max(received_utc) FROM beacons)");
    if (!s.Valid()) return archive.Fail(sqlite3_errcode(archive.Db())), false;
    // With no timed beacon the minimum is NULL: false, and first and last keep their values.
    if (s.Step() != SQLITE_ROW || s.IsNull(0)) return false;
    first = s.Int(0);
    last = s.Int(1);
    return true;
}

} // namespace orv
