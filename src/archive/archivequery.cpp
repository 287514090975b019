/*
 * Answers queries on an open Archive: parses UTC arguments, counts totals, groups receptions into
 * passes, streams beacons' channel columns as CSV, and hands beacons to a callback. Each reader
 * prepares its own statement on the archive's connection. On a failed prepare or step it sets the
 * archive's LastError through Fail and returns false. A missing From or To becomes the matching
 * int64 extreme, so one query serves bounded and open ranges alike. ReadPasses first widens its
 * range outward across short gaps, then splits the rows it reads at long gaps.
 */
#include "archivequery.h"

#include "reception.h"
#include "sqlitestatement.h"

#include <QFileInfo>
#include <limits>
#include <sqlite3.h>
#include <unordered_set>

namespace orv {

namespace {

// Bounds used in place of a missing From or To, so every timed row passes that comparison.
constexpr std::int64_t Earliest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Latest = std::numeric_limits<std::int64_t>::max();

// One integer from a statement with up to one parameter; unset for NULL or
// no row. False (with the archive's error set) when the statement failed.
bool OneValue(Archive& archive, const char* sql, std::optional<std::int64_t> parameter,
              std::optional<std::int64_t>& value) {
    SqliteStatement s(archive.Db(), sql);
    // The comma operator records the error through Fail, then returns false.
    if (!s.Valid()) return archive.Fail(sqlite3_errcode(archive.Db())), false;
    if (parameter) s.Bind(1, *parameter);
    const int rc = s.Step();
    // Cleared before the result is checked, so value is unset after no row, a NULL, or a failure.
    value.reset();
    if (rc == SQLITE_ROW && !s.IsNull(0)) value = s.Int(0);
    // Only one step is taken, so any rows after the first are ignored.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return archive.Fail(rc), false;
    return true;
}

// A NULL or a missing row counts as 0.
bool Count(Archive& archive, const char* sql, std::int64_t& count) {
    std::optional<std::int64_t> v;
    if (!OneValue(archive, sql, std::nullopt, v)) return false;
    count = v.value_or(0);
    return true;
}

// The n decimal digits at position at, or -1 when they run past the end or any is not a digit;
// Digits("12:34", 3, 2) gives 34.
int Digits(std::string_view text, std::size_t at, std::size_t n) {
    if (at + n > text.size()) return -1;
    int v = 0;
    for (std::size_t k = at; k < at + n; ++k) {
        if (text[k] < '0' || text[k] > '9') return -1;
        v = v * 10 + (text[k] - '0');
    }
    return v;
}

} // namespace

// Accepts YYYY-MM-DD (length 10), then " hh:mm" (16), ":ss" (19) and ".mmm" (23), with an optional
// trailing Z. Fields that are left out stay 0. A field that is not all digits reaches UtcMsOf as
// -1.
std::optional<std::int64_t> ParseUtcArgument(std::string_view t) {
    // The Z is dropped first, so forms with and without it share the lengths checked below.
    if (!t.empty() && (t.back() == 'Z' || t.back() == 'z')) t.remove_suffix(1);
    const std::size_t n = t.size();
    if (n != 10 && n != 16 && n != 19 && n != 23) return std::nullopt;
    // n is at least 10 here, so indexes 4 and 7 are in bounds.
    if (t[4] != '-' || t[7] != '-') return std::nullopt;
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (n > 10) {
        if ((t[10] != ' ' && t[10] != 'T' && t[10] != 't') || t[13] != ':') return std::nullopt;
        hour = Digits(t, 11, 2);
        minute = Digits(t, 14, 2);
    }
    if (n > 16) {
        if (t[16] != ':') return std::nullopt;
        second = Digits(t, 17, 2);
    }
    if (n > 19) {
        if (t[19] != '.') return std::nullopt;
        ms = Digits(t, 20, 3);
    }
    return UtcMsOf(Digits(t, 0, 4), Digits(t, 5, 2), Digits(t, 8, 2), hour, minute, second, ms);
}

bool ReadStats(Archive& archive, ArchiveStats& stats) {
    // Reset first; the chain stops at the first query that fails.
    stats = {};
    if (!Count(archive, "SELECT count(*) FROM beacons", stats.Beacons) ||
        !Count(archive, "SELECT count(*) FROM receptions", stats.Receptions) ||
        !Count(archive, "SELECT count(*) FROM receptions WHERE received_utc IS NULL",
               stats.UntimedReceptions) ||
        !Count(archive, "SELECT count(DISTINCT station_id) FROM receptions", stats.Stations) ||
        !OneValue(archive, "SELECT min(received_utc) FROM receptions", std::nullopt,
                  stats.FirstUtcMs) ||
        !OneValue(archive, "SELECT max(received_utc) FROM receptions", std::nullopt,
                  stats.LastUtcMs))
        return false;
    // Receptions per origin source. Each row's text is matched against the name of each
    // ReceptionSource index; a name matching none is ignored.
    SqliteStatement s(archive.Db(), "SELECT o.source, count(*) FROM receptions r JOIN origins o "
                                    "ON o.id = r.origin_id GROUP BY o.source");
    if (!s.Valid()) return archive.Fail(sqlite3_errcode(archive.Db())), false;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        for (std::size_t k = 0; k < stats.BySource.size(); ++k)
            if (s.Text(0) == ReceptionSourceName(static_cast<ReceptionSource>(k)))
                stats.BySource[k] = s.Int(1);
    }
    if (rc != SQLITE_DONE) return archive.Fail(rc), false;
    // The -wal file is added because, in WAL mode, recent writes live there until a checkpoint.
    stats.FileBytes = QFileInfo(archive.Path()).size();
    const QFileInfo wal(archive.Path() + QStringLiteral("-wal"));
    if (wal.exists()) stats.FileBytes += wal.size();
    return true;
}

bool ReadPasses(Archive& archive, const UtcRange& range, std::vector<ArchivePass>& passes) {
    passes.clear();
    // Widen the range to whole passes: step back from the first reception in
    // range, and on from the last, while the gaps stay short.
    std::optional<std::int64_t> first, last, next;
    // The earliest timed reception at or after From and the latest before To; min and max skip
    // NULLs, so untimed receptions never join a pass.
    if (!OneValue(archive, "SELECT min(received_utc) FROM receptions WHERE received_utc >= ?1",
                  range.From.value_or(Earliest), first) ||
        !OneValue(archive, "SELECT max(received_utc) FROM receptions WHERE received_utc < ?1",
                  range.To.value_or(Latest), last))
        return false;
    // first can exceed last when no reception lies in the range, for example when From is not
    // below To.
    if (!first || !last || *first > *last) return true; // nothing in range
    // Steps back one reception per query while the gap stays at most PassGapMs. With receptions at
    // t, t-10 and t-500 and a PassGapMs of 100, first moves to t-10 and then stops.
    for (;;) {
        if (!OneValue(archive, "SELECT max(received_utc) FROM receptions WHERE received_utc < ?1",
                      *first, next))
            return false;
        if (!next || *first - *next > PassGapMs) break;
        first = next;
    }
    for (;;) {
        if (!OneValue(archive, "SELECT min(received_utc) FROM receptions WHERE received_utc > ?1",
                      *last, next))
            return false;
        if (!next || *next - *last > PassGapMs) break;
        last = next;
    }

    // Inclusive at both ends, unlike the caller's half-open range, because first and last are
    // actual reception times.
    SqliteStatement s(archive.Db(),
                      "SELECT received_utc, beacon_id, station_id FROM receptions "
                      "WHERE received_utc >= ?1 AND received_utc <= ?2 ORDER BY received_utc");
    if (!s.Valid()) return archive.Fail(sqlite3_errcode(archive.Db())), false;
    s.Bind(1, *first);
    s.Bind(2, *last);
    std::unordered_set<std::int64_t> beacons, stations;
    ArchivePass pass;
    // Closes the current pass with its distinct beacon and station counts, keeps it only if it
    // holds receptions, and resets the state for the next one.
    const auto finish = [&] {
        pass.Beacons = static_cast<std::int64_t>(beacons.size());
        pass.Stations = static_cast<std::int64_t>(stations.size());
        if (pass.Receptions > 0) passes.push_back(pass);
        beacons.clear();
        stations.clear();
        pass = {};
    };
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        const std::int64_t t = s.Int(0);
        // A gap larger than PassGapMs starts a new pass; a gap exactly equal to it stays in the
        // same pass.
        if (pass.Receptions > 0 && t - pass.EndUtcMs > PassGapMs) finish();
        if (pass.Receptions == 0) pass.StartUtcMs = t;
        pass.EndUtcMs = t;
        ++pass.Receptions;
        beacons.insert(s.Int(1));
        stations.insert(s.Int(2));
    }
    if (rc != SQLITE_DONE) return archive.Fail(rc), false;
    // Closes the last pass; when no rows were read, finish adds nothing.
    finish();
    return true;
}

// One column per channel, in the order given.
void AppendExportHeader(std::string& out, const std::vector<int>& channels) {
    out += "received_utc";
    for (int c : channels) {
        out += ',';
        out += ChannelColumnName(c);
    }
    out += '\n';
}

// values holds one entry per channel in the same order. An untimed row leaves the first field
// empty.
void AppendExportLine(std::string& out, std::optional<std::int64_t> utcMs,
                      const std::int64_t* values, const std::vector<int>& channels) {
    if (utcMs) AppendUtcText(out, *utcMs);
    for (std::size_t k = 0; k < channels.size(); ++k) {
        out += ',';
        AppendValueText(out, values[k], ChannelTable[static_cast<std::size_t>(channels[k])].Kind);
    }
    out += '\n';
}

bool ExportCsv(Archive& archive, const ArchiveExportOptions& options,
               const std::function<bool(std::string_view)>& write) {
    // An empty list means every channel, in table order.
    std::vector<int> channels = options.Channels;
    if (channels.empty())
        for (int i = 0; i < ChannelCount; ++i) channels.push_back(i);
    std::string columns;
    for (int c : channels) columns += ", " + ChannelColumnName(c);

    std::string out;
    // Output is buffered and handed to write once it reaches 64 KiB; the reserve leaves room for
    // the line that crosses that size.
    constexpr std::size_t chunk = 1 << 16;
    out.reserve(chunk + 4096);
    AppendExportHeader(out, channels);
    std::vector<std::int64_t> values(channels.size());

    // Column 0 is received_utc and columns 1 onward are the channels. When write returns false the
    // export stops with false, and no archive error is set.
    const auto run = [&](const std::string& sql, bool bind) {
        SqliteStatement s(archive.Db(), sql);
        if (!s.Valid()) return archive.Fail(sqlite3_errcode(archive.Db())), false;
        if (bind) {
            s.Bind(1, options.Range.From.value_or(Earliest));
            s.Bind(2, options.Range.To.value_or(Latest));
        }
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) {
            for (std::size_t k = 0; k < values.size(); ++k)
                values[k] = s.Int(static_cast<int>(k) + 1);
            AppendExportLine(out, s.IsNull(0) ? std::nullopt : std::optional(s.Int(0)),
                             values.data(), channels);
            if (out.size() >= chunk) {
                if (!write(out)) return false;
                out.clear();
            }
        }
        if (rc != SQLITE_DONE) return archive.Fail(rc), false;
        return true;
    };
    if (!run("SELECT received_utc" + columns +
                 " FROM beacons WHERE received_utc >= ?1 AND received_utc < ?2 "
                 "ORDER BY received_utc, id",
             true))
        return false;
    // Untimed beacons are exported only when the range is open at both ends, after all timed ones.
    if (!options.Range.From && !options.Range.To &&
        !run("SELECT received_utc" + columns +
                 " FROM beacons WHERE received_utc IS NULL ORDER BY id",
             false))
        return false;
    // Flushes whatever is left below the chunk size.
    return out.empty() || write(out);
}

bool ForEachBeacon(Archive& archive, const UtcRange& range, std::size_t limit,
                   const std::function<void(const ArchivedBeacon&)>& take) {
    SqliteStatement s(archive.Db(),
                      "SELECT id, received_utc, frame FROM beacons WHERE received_utc >= ?1 "
                      "AND received_utc < ?2 ORDER BY received_utc, id LIMIT ?3");
    if (!s.Valid()) return archive.Fail(sqlite3_errcode(archive.Db())), false;
    s.Bind(1, range.From.value_or(Earliest));
    s.Bind(2, range.To.value_or(Latest));
    // Clamped so that a huge limit such as SIZE_MAX fits the signed parameter instead of wrapping
    // to a negative value.
    s.Bind(3, static_cast<std::int64_t>(std::min<std::size_t>(limit, Latest)));
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        // A null blob pointer becomes "" so the view always has a valid pointer. The frame view
        // stays valid only during the take call, before the next step.
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(s.Handle(), 2));
        const int bytes = sqlite3_column_bytes(s.Handle(), 2);
        take({s.Int(0), s.IsNull(1) ? std::nullopt : std::optional(s.Int(1)),
              std::string_view(blob ? blob : "", static_cast<std::size_t>(bytes))});
    }
    if (rc != SQLITE_DONE) return archive.Fail(rc), false;
    return true;
}

} // namespace orv
