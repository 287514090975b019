/*
 * Fills an archive with synthetic beacons by writing its beacons and receptions tables straight
 * through SQLite. HistoryBeaconTime and HistoryValue make each beacon's time and channel values
 * pure functions of its index, so a test can recompute what was stored. AddHistoryBeacons inserts
 * a range of indices inside one transaction, and MakeHistoryArchive is that call for indices 0 up
 * to Beacons. After a commit that succeeds, it can also bring the hourly summary up to date.
 */
#include "historyarchive.h"

#include "archive.h"
#include "archiveschema.h"
#include "channeltable.h"
#include "historyquery.h"

#include <sqlite3.h>

#include <cmath>
#include <string>

namespace orv::test {

// Integer division picks the pass and the remainder picks the slot within it. With the defaults, i
// = 61 is pass 1, slot 1, so the time is StartUtcMs + 95 min + 10 s. BeaconsPerPass must not be
// zero.
std::int64_t HistoryBeaconTime(const HistoryArchiveOptions& o, std::int64_t i) {
    return o.StartUtcMs + (i / o.BeaconsPerPass) * o.PassStepMs +
           (i % o.BeaconsPerPass) * o.BeaconStepMs;
}

std::int64_t HistoryValue(std::int64_t i, int channel) {
    const Channel& c = ChannelTable[static_cast<std::size_t>(channel)];
    // Flags flip every 60 beacons, which is one default pass, and the channel number offsets the
    // phase so neighbouring flags differ.
    if (c.Kind == DisplayKind::Flag) return (i / 60 + channel) % 2;
    if (channel == 29) // battery voltage
        return 7400 + static_cast<std::int64_t>(std::lround(200 * std::sin(i / 5000.0))) + i % 7;
    // The remainder by 250 keeps the value below 250. The index term repeats every 97 beacons and
    // the sine adds a slower wave.
    return (channel * 13 + i % 97 +
            static_cast<std::int64_t>(std::lround(40 * std::sin(i / 900.0)))) %
           250;
}

QString AddHistoryBeacons(const QString& path, const HistoryArchiveOptions& o, std::int64_t from,
                          std::int64_t to) {
    ArchiveError error;
    auto archive = Archive::Open(path, {}, error);
    if (!archive) return error.Text;
    sqlite3* db = archive->Db();
    // Runs SQL text. It gives an empty string on success, otherwise SQLite's message, and it frees
    // the message buffer on every call.
    const auto exec = [db](const std::string& sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        const QString text = message ? QString::fromUtf8(message) : QString();
        sqlite3_free(message);
        return rc == SQLITE_OK ? QString() : text;
    };
    // BEGIN opens the transaction that every later insert joins. INSERT OR IGNORE lets the fixed
    // station rows 1 and 2 and origin 1 already exist, so filling the same archive again does not
    // fail on them.
    QString fail =
        exec("BEGIN; INSERT OR IGNORE INTO stations (id, callsign) VALUES (1, 'OH2ABC'), "
             "(2, 'DL1XYZ'); INSERT OR IGNORE INTO origins (id, source, name) VALUES "
             "(1, 'live', 'kiss:8001')");
    if (!fail.isEmpty()) return fail;
    // Each channel column gets the placeholders from ?4 on, in channel order, and the frame comes
    // last. With 3 channels they would be ?4 to ?6 and the frame ?7.
    std::string sql = "INSERT INTO beacons (id, received_utc, frame_hash";
    for (int c = 0; c < ChannelCount; ++c) sql += ", " + ChannelColumnName(c);
    sql += ", frame) VALUES (?1, ?2, ?3";
    for (int c = 0; c < ChannelCount; ++c) sql += ", ?" + std::to_string(c + 4);
    sql += ", ?" + std::to_string(ChannelCount + 4) + ")";
    sqlite3_stmt* beacon = nullptr;
    sqlite3_stmt* reception = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &beacon, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO receptions (beacon_id, received_utc, origin_id, station_id) "
                       "VALUES (?1, ?2, 1, ?3)",
                       -1, &reception, nullptr);
    // When either statement could not be prepared, SQLite's message is returned.
    if (!beacon || !reception) return QString::fromUtf8(sqlite3_errmsg(db));
    // A 90-byte frame. Its first 8 bytes hold the id, low byte first, and the rest stay zero, so
    // each beacon's frame and hash differ.
    std::string frame(90, '\0');
    int rc = SQLITE_DONE;
    // Row ids are index + 1, so index 0 becomes id 1. The loop stops at the first step that does
    // not return SQLITE_DONE.
    for (std::int64_t i = from; i < to && rc == SQLITE_DONE; ++i) {
        const std::int64_t id = i + 1, t = HistoryBeaconTime(o, i);
        for (int k = 0; k < 8; ++k)
            frame[static_cast<std::size_t>(k)] = static_cast<char>(id >> (8 * k));
        sqlite3_bind_int64(beacon, 1, id);
        sqlite3_bind_int64(beacon, 2, t);
        sqlite3_bind_int64(beacon, 3, FrameHash(frame));
        for (int c = 0; c < ChannelCount; ++c)
            sqlite3_bind_int64(beacon, c + 4, o.Value ? o.Value(i, c) : HistoryValue(i, c));
        sqlite3_bind_blob(beacon, ChannelCount + 4, frame.data(), 90, SQLITE_TRANSIENT);
        rc = sqlite3_step(beacon);
        sqlite3_reset(beacon);
        // Each beacon gets one reception from station 1. Every SecondReceptionEvery-th index, 0
        // included, also gets one from station 2, 300 ms later. A value of 0 or less turns the
        // second reception off.
        for (int s = 1;
             s <= (o.SecondReceptionEvery > 0 && i % o.SecondReceptionEvery == 0 ? 2 : 1) &&
             rc == SQLITE_DONE;
             ++s) {
            sqlite3_bind_int64(reception, 1, id);
            sqlite3_bind_int64(reception, 2, t + (s - 1) * 300);
            sqlite3_bind_int64(reception, 3, s);
            rc = sqlite3_step(reception);
            sqlite3_reset(reception);
        }
    }
    // Any failed step rolls back the whole range, so the archive gets all of [from, to) or none of
    // it.
    if (rc != SQLITE_DONE) fail = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(beacon);
    sqlite3_finalize(reception);
    if (!fail.isEmpty()) {
        exec("ROLLBACK");
        return fail;
    }
    fail = exec("COMMIT");
    // The summary runs only after the commit succeeded.
    if (fail.isEmpty() && o.Summarize && !SummarizeNewBeacons(*archive))
        fail = QStringLiteral("the summary failed");
    return fail;
}

QString MakeHistoryArchive(const QString& path, const HistoryArchiveOptions& options) {
    return AddHistoryBeacons(path, options, 0, options.Beacons);
}

} // namespace orv::test
