#pragma once
// The archive's schema: its tables, indexes and views, the names of the
// channel columns, and the steps that bring an archive of any earlier version
// to the current one.
//
// Version 1:
//   schema_version(version)                        one row: the version
//   channels(channel, name, column_name, unit, group_name, kind, frame_offset,
//            frame_bit, reader)                    the 46 channels, panel order
//   stations(id, callsign)                         CALLSIGN of each station
//   origins(id, source, name)                      live/kiss-file/satnogs-file
//                                                  and the server or file name
//   beacons(id, received_utc, frame_hash, <46 channel columns>, frame)
//       one row per distinct 90-byte frame; received_utc is the earliest
//       known reception in ms since 1970 UTC (NULL: none known)
//   receptions(id, beacon_id, received_utc, origin_id, station_id)
//       one row per (beacon, received_utc, station)
//   indexes beacons_by_hash(frame_hash), beacons_by_time(received_utc),
//       receptions_by_time(received_utc, beacon_id, station_id)
//   views beacons_readable, receptions_readable: the same with the UTC time
//       as text "yyyy-MM-dd HH:mm:ss.fff" and names in place of ids
//
// Version 2 adds the forwarding queue: forward_targets, forwards and their
// view (see outbox.h).
//
// Version 3 adds what the history reads first and fast:
//   beacon_hours(hour, beacons, <channel>_min, <channel>_max for each channel)
//       per hour since 1970 (UTC, ms / 3600000 rounded down) the number of
//       beacons of known time and the smallest and largest value of each
//       channel
//   beacon_hours_state(summarized_up_to): the beacons up to this id are in
//       beacon_hours. The step fills it; whoever reads it brings it up to date
//       first (SummarizeNewBeaconsSql), so that adding beacons costs nothing
//       more. A beacon whose time moves to an earlier hour afterwards stays in
//       its first hour.

#include "channeltable.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv {

// PRAGMA application_id of every archive: "ORVA".
inline constexpr std::int32_t ArchiveApplicationId = 0x4F525641;

// The version this program writes.
inline constexpr int ArchiveSchemaVersion = 3;

// One step: the SQL that turns an archive of version ToVersion - 1 into one of
// version ToVersion. Step 1 makes the whole archive in an empty file.
struct ArchiveMigration {
    int ToVersion;
    std::string Sql;
};

// Every step from version 0 on, in order.
std::span<const ArchiveMigration> ArchiveMigrations();

// The column of a channel: its caption in lower case, blanks turned into
// '_' ("Battery Voltage" -> "battery_voltage").
std::string ChannelColumnName(int channel);
// The channel of a column name, or -1.
int ChannelOfColumn(std::string_view column);

// 64-bit FNV-1a of the frame, as the signed integer the frame_hash column
// holds.
std::int64_t FrameHash(std::string_view frame);

// Adds the beacons after beacon_hours_state's id to beacon_hours and moves
// the id on (run it in one write transaction).
std::string SummarizeNewBeaconsSql();

// The SQL expression of a column of milliseconds as UTC text.
std::string UtcTextSql(std::string_view column);

} // namespace orv
