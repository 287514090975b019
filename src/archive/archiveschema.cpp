/*
 * Builds the SQL text of the archive's schema steps, plus the naming, hashing and time helpers the
 * other archive code shares. Version1 makes the tables with one INTEGER column per channel,
 * generated from ChannelTable, and fills the channels table. Version3 adds the hourly summary and
 * runs SummarizeNewBeaconsSql once. ArchiveMigrations keeps the three steps in order, with step 2
 * taken from the outbox.
 */
#include "archiveschema.h"

#include "channelgroups.h"
#include "outbox.h"

#include <array>
#include <cctype>
#include <vector>

namespace orv {

namespace {

// The text stored in channels.reader; an enumerator value outside the cases falls back to "u8".
const char* ReaderName(Reader r) {
    switch (r) {
    case Reader::U8:
        return "u8";
    case Reader::S8:
        return "s8";
    case Reader::Bit:
        return "bit";
    case Reader::U16LE:
        return "u16le";
    case Reader::S16LE:
        return "s16le";
    case Reader::U32LE:
        return "u32le";
    case Reader::S32LE:
        return "s32le";
    }
    return "u8";
}

// A text as an SQL string literal.
std::string Quoted(std::string_view text) {
    // Each single quote is doubled, so it's becomes 'it''s' and the text cannot end the literal
    // early.
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') q += '\'';
        q += c;
    }
    q += '\'';
    return q;
}

// The raw string stops after frame_hash with its comma, so each generated channel line also ends
// in a comma and frame closes the column list.
std::string Version1() {
    std::string sql = R"(
CREATE TABLE schema_version (
    version INTEGER NOT NULL
);
CREATE TABLE channels (
    channel INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    column_name TEXT NOT NULL UNIQUE,
    unit TEXT NOT NULL,
    group_name TEXT,
    kind TEXT NOT NULL CHECK (kind IN ('number', 'flag')),
    frame_offset INTEGER NOT NULL,
    frame_bit INTEGER,
    reader TEXT NOT NULL
);
CREATE TABLE stations (
    id INTEGER PRIMARY KEY,
    callsign TEXT NOT NULL UNIQUE
);
CREATE TABLE origins (
    id INTEGER PRIMARY KEY,
    source TEXT NOT NULL CHECK (source IN ('live', 'kiss-file', 'satnogs-file')),
    name TEXT NOT NULL,
    UNIQUE (source, name)
);
CREATE TABLE beacons (
    id INTEGER PRIMARY KEY,
    received_utc INTEGER,
    frame_hash INTEGER NOT NULL,
)";
    for (int i = 0; i < ChannelCount; ++i)
        sql += "    " + ChannelColumnName(i) + " INTEGER NOT NULL,\n";
    sql += R"(    frame BLOB NOT NULL
);
CREATE INDEX beacons_by_hash ON beacons (frame_hash);
CREATE INDEX beacons_by_time ON beacons (received_utc);
CREATE TABLE receptions (
    id INTEGER PRIMARY KEY,
    beacon_id INTEGER NOT NULL REFERENCES beacons (id),
    received_utc INTEGER,
    origin_id INTEGER NOT NULL REFERENCES origins (id),
    station_id INTEGER NOT NULL REFERENCES stations (id)
);
CREATE INDEX receptions_by_time ON receptions (received_utc, beacon_id, station_id);
CREATE VIEW beacons_readable AS
SELECT id, )" +
           UtcTextSql("received_utc") + " AS received_utc_text, received_utc";
    for (int i = 0; i < ChannelCount; ++i) sql += ", " + ChannelColumnName(i);
    sql += R"(, hex(frame) AS frame_hex
FROM beacons;
CREATE VIEW receptions_readable AS
SELECT r.id, r.beacon_id, )" +
           UtcTextSql("r.received_utc") + R"( AS received_utc_text, r.received_utc,
       o.source, o.name AS origin, s.callsign AS station
FROM receptions r JOIN origins o ON o.id = r.origin_id JOIN stations s ON s.id = r.station_id;
INSERT INTO schema_version (version) VALUES (1);
)";
    // One row per channel in table order; a channel with no group gets NULL group_name, and a
    // negative Bit is stored as NULL frame_bit.
    for (int i = 0; i < ChannelCount; ++i) {
        const Channel& c = ChannelTable[static_cast<std::size_t>(i)];
        const ChannelGroup* g = GroupOfChannel(i);
        sql += "INSERT INTO channels VALUES (" + std::to_string(i) + ", " + Quoted(c.Caption) +
               ", " + Quoted(ChannelColumnName(i)) + ", " + Quoted(c.Unit) + ", " +
               (g ? Quoted(g->Name) : std::string("NULL")) + ", " +
               (c.Kind == DisplayKind::Flag ? "'flag'" : "'number'") + ", " +
               std::to_string(c.Offset) + ", " + (c.Bit >= 0 ? std::to_string(c.Bit) : "NULL") +
               ", " + Quoted(ReaderName(c.Read)) + ");\n";
    }
    return sql;
}

// The hour of a column of ms since 1970, rounded down (times before 1970 too).
std::string HourOf(const std::string& column) {
    // SQLite's % keeps the dividend's sign, so the remainder is first brought into 0..3599999: -1
    // gives -1, then 3599999, and (-1 - 3599999) / 3600000 = -1, while 7200001 gives hour 2.
    return "((" + column + " - ((" + column + " % 3600000) + 3600000) % 3600000) / 3600000)";
}

// The mark starts at 0 and the summary runs in the same step, so an archive upgraded with beacons
// in it starts with them counted.
std::string Version3() {
    std::string sql = "CREATE TABLE beacon_hours (\n    hour INTEGER PRIMARY KEY,\n"
                      "    beacons INTEGER NOT NULL";
    for (int i = 0; i < ChannelCount; ++i) {
        const std::string c = ChannelColumnName(i);
        sql += ",\n    " + c + "_min INTEGER NOT NULL,\n    " + c + "_max INTEGER NOT NULL";
    }
    sql += "\n);\nCREATE TABLE beacon_hours_state (\n    summarized_up_to INTEGER NOT NULL\n);\n"
           "INSERT INTO beacon_hours_state VALUES (0);\n";
    sql += SummarizeNewBeaconsSql();
    return sql;
}

} // namespace

std::span<const ArchiveMigration> ArchiveMigrations() {
    // Built once on the first call (a function-local static), so the returned span stays valid for
    // the rest of the program.
    static const std::vector<ArchiveMigration> Steps{
        {1, Version1()}, {2, OutboxSchemaSql()}, {3, Version3()}};
    return Steps;
}

std::string ChannelColumnName(int channel) {
    std::string name;
    // The byte goes through unsigned char because std::tolower of a negative char is undefined;
    // channel must be a valid ChannelTable index.
    for (const char* p = ChannelTable[static_cast<std::size_t>(channel)].Caption; *p; ++p)
        name += *p == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return name;
}

int ChannelOfColumn(std::string_view column) {
    for (int i = 0; i < ChannelCount; ++i)
        if (ChannelColumnName(i) == column) return i;
    return -1;
}

std::int64_t FrameHash(std::string_view frame) {
    // Per byte: XOR, then multiply. The unsigned result is reinterpreted as signed because SQLite
    // integers are signed 64-bit.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c : frame) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return static_cast<std::int64_t>(h);
}

std::string SummarizeNewBeaconsSql() {
    // Groups the not-yet-summarized beacons of known time by hour; a beacon with NULL time is
    // passed by the id mark and so is never summarized.
    std::string sql = "INSERT INTO beacon_hours SELECT " + HourOf("received_utc") + ", count(*)";
    for (int i = 0; i < ChannelCount; ++i) {
        const std::string c = ChannelColumnName(i);
        sql += ", min(" + c + "), max(" + c + ")";
    }
    sql += " FROM beacons WHERE id > (SELECT summarized_up_to FROM beacon_hours_state) AND "
           "received_utc IS NOT NULL GROUP BY 1 ORDER BY 1\n"
           "ON CONFLICT (hour) DO UPDATE SET beacons = beacons + excluded.beacons";
    // An hour already present is merged: counts add and each min/max keeps the wider value, so
    // several runs give the same row as one.
    for (int i = 0; i < ChannelCount; ++i) {
        const std::string c = ChannelColumnName(i);
        sql += ", " + c + "_min = min(" + c + "_min, excluded." + c + "_min), " + c +
               "_max = max(" + c + "_max, excluded." + c + "_max)";
    }
    // The mark moves to the largest beacon id, or 0 with none, so the next run sees only later
    // ids.
    sql += ";\nUPDATE beacon_hours_state SET summarized_up_to = "
           "(SELECT coalesce(max(id), 0) FROM beacons);\n";
    return sql;
}

std::string UtcTextSql(std::string_view column) {
    const std::string c(column);
    // Dividing by 1000.0 keeps the milliseconds, which %f prints as three decimals: 1500 becomes
    // 1970-01-01 00:00:01.500.
    return "strftime('%Y-%m-%d %H:%M:%f', " + c + " / 1000.0, 'unixepoch')";
}

} // namespace orv
