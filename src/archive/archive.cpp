/*
 * Opens, checks and writes this program's SQLite archive of beacons, the receptions of each
 * beacon, and the origins and stations of those receptions. Open retries OpenOnce while the error
 * is Busy. OpenOnce checks the file header, reads the application id and schema version in one
 * read transaction, and refuses foreign, damaged or newer files. In write mode it also switches to
 * WAL, runs the pending migrations, checks the tables and prepares the statements that Add uses.
 * Writing goes BeginWrite, then OriginId, StationId and Add, then CommitWrite or RollbackWrite.
 * BeginWrite loads the hashes of new beacons into known_, which lets Add skip lookups for frames
 * the archive has never held.
 */
#include "archive.h"

#include "beacondecoder.h"
#include "sqlitestatement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace orv {

namespace {

// The statements of Add, prepared once per connection.
enum StatementId {
    // The order must match the array in StatementSql: Prepare pushes the statements in that order,
    // and Statement(which) indexes them by these values. StatementCount sizes the array.
    FindAtTime,
    FindBeacon,
    InsertBeacon,
    LowerBeaconTime,
    FindUntimed,
    InsertReception,
    FindOrigin,
    InsertOrigin,
    FindStation,
    InsertStation,
    StatementCount,
};

// With two channels this gives "INSERT INTO beacons (received_utc, frame_hash, <col0>, <col1>,
// frame) VALUES (?1, ?2, ?3, ?4, ?5)". The channels take ?3 to ?ChannelCount+2 and the frame takes
// the last parameter, matching Add's binds.
std::string InsertBeaconSql() {
    std::string sql = "INSERT INTO beacons (received_utc, frame_hash";
    for (int i = 0; i < ChannelCount; ++i) sql += ", " + ChannelColumnName(i);
    sql += ", frame) VALUES (?1, ?2";
    for (int i = 0; i < ChannelCount; ++i) sql += ", ?" + std::to_string(i + 3);
    sql += ", ?" + std::to_string(ChannelCount + 3) + ")";
    return sql;
}

// Built once, on the first call. The CROSS JOIN in the first statement keeps SQLite from
// reordering the join, so receptions at that time are scanned first. The frame itself is compared
// as well as its hash, so two different frames with equal hashes never count as the same beacon.
const std::array<std::string, StatementCount>& StatementSql() {
    static const std::array<std::string, StatementCount> Sql{
        "SELECT 1 FROM receptions r CROSS JOIN beacons b ON b.id = r.beacon_id "
        "WHERE r.received_utc = ?1 AND r.station_id = ?2 AND b.frame_hash = ?3 AND b.frame = ?4 "
        "LIMIT 1",
        "SELECT id, received_utc FROM beacons WHERE frame_hash = ?1 AND frame = ?2",
        InsertBeaconSql(),
        "UPDATE beacons SET received_utc = ?2 WHERE id = ?1",
        "SELECT 1 FROM receptions WHERE received_utc IS NULL AND beacon_id = ?1 AND station_id = "
        "?2",
        "INSERT INTO receptions (beacon_id, received_utc, origin_id, station_id) "
        "VALUES (?1, ?2, ?3, ?4)",
        "SELECT id FROM origins WHERE source = ?1 AND name = ?2",
        "INSERT INTO origins (source, name) VALUES (?1, ?2)",
        "SELECT id FROM stations WHERE callsign = ?1",
        "INSERT INTO stations (callsign) VALUES (?1)",
    };
    return Sql;
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Runs one statement that gives one integer (a PRAGMA or a count).
int QueryInt(sqlite3* db, const char* sql, std::int64_t& value) {
    SqliteStatement s(db, sql);
    // A statement that cannot be prepared reports the connection's error code.
    if (!s.Valid()) return sqlite3_errcode(db);
    const int rc = s.Step();
    if (rc == SQLITE_ROW) {
        value = s.Int(0);
        return SQLITE_OK;
    }
    // No row gives the value 0, and the query still counts as a success.
    value = 0;
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

bool TableExists(sqlite3* db, const char* name) {
    SqliteStatement s(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1");
    if (!s.Valid()) return false;
    s.BindText(1, name);
    return s.Step() == SQLITE_ROW;
}

// The columns every archive has, table by table: a file that lacks one is no
// archive this program can use.
bool HasColumns(sqlite3* db, const char* table, const std::vector<std::string>& columns) {
    // Only the column names are compared, so a table with extra columns still passes; column types
    // are not checked.
    SqliteStatement s(db, std::string("SELECT name FROM pragma_table_info('") + table + "')");
    if (!s.Valid()) return false;
    std::vector<std::string> found;
    while (s.Step() == SQLITE_ROW) found.emplace_back(s.Text(0));
    for (const std::string& c : columns)
        if (std::find(found.begin(), found.end(), c) == found.end()) return false;
    return true;
}

// The forward tables are required only from version 2 and beacon_hours only from version 3, so an
// older archive is judged by what its own version should have.
bool SchemaComplete(sqlite3* db, int version) {
    std::vector<std::string> beaconColumns{"id", "received_utc", "frame_hash", "frame"};
    for (int i = 0; i < ChannelCount; ++i) beaconColumns.push_back(ChannelColumnName(i));
    return HasColumns(db, "beacons", beaconColumns) &&
           HasColumns(db, "receptions",
                      {"id", "beacon_id", "received_utc", "origin_id", "station_id"}) &&
           HasColumns(db, "origins", {"id", "source", "name"}) &&
           HasColumns(db, "stations", {"id", "callsign"}) &&
           HasColumns(db, "channels", {"channel", "name", "column_name", "unit", "group_name"}) &&
           HasColumns(db, "schema_version", {"version"}) &&
           (version < 2 || (HasColumns(db, "forward_targets", {"id", "url"}) &&
                            HasColumns(db, "forwards", {"target_id", "reception_id", "state"}))) &&
           (version < 3 || HasColumns(db, "beacon_hours", {"hour", "beacons"}));
}

// The version a file holds: 0 for a file without tables; -1 when it has
// tables but no version.
int ReadVersion(sqlite3* db, int& version) {
    std::int64_t tables = 0;
    // Any table at all, even one of another program, makes the file non-empty.
    if (const int rc = QueryInt(db, "SELECT count(*) FROM sqlite_schema", tables)) return rc;
    if (tables == 0) {
        version = 0;
        return SQLITE_OK;
    }
    if (!TableExists(db, "schema_version")) {
        version = -1;
        return SQLITE_OK;
    }
    std::int64_t v = 0;
    // The largest row counts, should schema_version hold more than one.
    const int rc = QueryInt(db, "SELECT max(version) FROM schema_version", v);
    version = static_cast<int>(v);
    return rc;
}

} // namespace

// None gives an empty error. detail is used only by Foreign, Damaged, Newer (the archive's version
// number) and Failed.
ArchiveError MakeArchiveError(ArchiveErrorKind kind, const QString& path, const QString& detail) {
    const QString p = Native(path);
    QString text;
    switch (kind) {
    case ArchiveErrorKind::None:
        return {};
    case ArchiveErrorKind::Missing:
        text = QStringLiteral("there is no archive at %1").arg(p);
        break;
    case ArchiveErrorKind::Foreign:
        text = QStringLiteral("%1 is not an archive of this program (%2); it is left as it is")
                   .arg(p, detail);
        break;
    case ArchiveErrorKind::Damaged:
        text = QStringLiteral("the archive %1 is damaged (%2); it is left as it is").arg(p, detail);
        break;
    case ArchiveErrorKind::Newer:
        text = QStringLiteral("the archive %1 was written by a newer version of this program "
                              "(archive version %2); it is left as it is")
                   .arg(p, detail);
        break;
    case ArchiveErrorKind::ReadOnly:
        text = QStringLiteral("the archive %1 is read-only").arg(p);
        break;
    case ArchiveErrorKind::Full:
        text = QStringLiteral("the archive %1 cannot grow: the disk is full").arg(p);
        break;
    case ArchiveErrorKind::Busy:
        text = QStringLiteral("the archive %1 is busy: another program kept it locked").arg(p);
        break;
    case ArchiveErrorKind::Failed:
        text = QStringLiteral("the archive %1 cannot be used: %2").arg(p, detail);
        break;
    }
    return {kind, text};
}

ArchiveError CheckArchiveFile(const QString& path) {
    const QFileInfo info(path);
    // A missing file is no error here. OpenOnce decides: Missing in read mode, a new file in write
    // mode.
    if (!info.exists()) return {};
    if (!info.isFile())
        return MakeArchiveError(ArchiveErrorKind::Foreign, path, QStringLiteral("not a file"));
    if (info.size() == 0) return {}; // made but never written: a new archive
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return MakeArchiveError(ArchiveErrorKind::Failed, path, file.errorString());
    const QByteArray header = file.read(100);
    static constexpr char Magic[] = "SQLite format 3";
    // sizeof Magic includes the terminating NUL, so all 16 bytes of the header string are
    // compared, and a header shorter than 100 bytes is refused.
    if (header.size() < 100 || !header.startsWith(QByteArray(Magic, sizeof Magic)))
        return MakeArchiveError(ArchiveErrorKind::Foreign, path,
                                QStringLiteral("not an SQLite database"));
    // The application id at offset 68, big-endian. 0 may still be ours with
    // the id not yet copied from the write-ahead log; SQLite tells then.
    const auto byte = [&](int k) { return static_cast<std::uint32_t>(std::uint8_t(header[k])); };
    // Bytes 0x12 0x34 0x56 0x78 at offsets 68–71 give 0x12345678.
    const std::uint32_t id = byte(68) << 24 | byte(69) << 16 | byte(70) << 8 | byte(71);
    if (id != 0 && id != static_cast<std::uint32_t>(ArchiveApplicationId))
        return MakeArchiveError(ArchiveErrorKind::Foreign, path,
                                QStringLiteral("an SQLite database of another program"));
    return {};
}

// The archive owns db from here on, even when the open failed, so the destructor closes it.
Archive::Archive(sqlite3* db, const QString& path) : db_(db), path_(path) {}

Archive::~Archive() {
    // Any open write is taken back first. The statements are then finalised before
    // sqlite3_close_v2, so the connection can close at once instead of waiting for them.
    if (inWrite_) RollbackWrite();
    statements_.clear();
    sqlite3_close_v2(db_);
}

const ArchiveError& Archive::Fail(int code) {
    // The message is taken before the code is sorted. Without a connection, the generic text for
    // the code is used.
    const QString detail = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
    // With SQLITE_OPEN_EXRESCODE the codes are extended, and their low byte is the primary code;
    // an extended busy code, for example, still lands under SQLITE_BUSY.
    switch (code & 0xFF) {
    case SQLITE_FULL:
        error_ = MakeArchiveError(ArchiveErrorKind::Full, path_);
        break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        error_ = MakeArchiveError(ArchiveErrorKind::ReadOnly, path_);
        break;
    case SQLITE_CANTOPEN: {
        const QFileInfo info(path_);
        // A missing folder is told apart from a read-only file or folder, which becomes ReadOnly;
        // anything else falls to Failed with SQLite's message.
        if (!QFileInfo(info.absolutePath()).isDir()) {
            error_ = MakeArchiveError(ArchiveErrorKind::Failed, path_,
                                      QStringLiteral("its folder does not exist"));
            break;
        }
        const bool readOnly =
            (info.exists() && !info.isWritable()) || !QFileInfo(info.absolutePath()).isWritable();
        error_ = readOnly ? MakeArchiveError(ArchiveErrorKind::ReadOnly, path_)
                          : MakeArchiveError(ArchiveErrorKind::Failed, path_, detail);
        break;
    }
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        error_ = MakeArchiveError(ArchiveErrorKind::Busy, path_);
        break;
    case SQLITE_NOTADB:
        error_ = MakeArchiveError(ArchiveErrorKind::Foreign, path_, detail);
        break;
    case SQLITE_CORRUPT:
        error_ = MakeArchiveError(ArchiveErrorKind::Damaged, path_, detail);
        break;
    default:
        error_ = MakeArchiveError(ArchiveErrorKind::Failed, path_, detail);
        break;
    }
    return error_;
}

std::unique_ptr<Archive> Archive::Open(const QString& path, const ArchiveOpenOptions& options,
                                       ArchiveError& error) {
    // SQLite answers "busy" at once, without waiting, on a few steps of
    // opening: a file that another connection is just turning into WAL
    // mode, or a write lock asked for from inside a read. Two programs that
    // start on a new archive together meet exactly there, so the whole
    // opening is tried again, up to the busy timeout.
    QElapsedTimer waited;
    waited.start();
    // Each attempt reopens from the start.
    for (int attempt = 0;; ++attempt) {
        auto archive = OpenOnce(path, options, error);
        if (archive || error.Kind != ArchiveErrorKind::Busy ||
            waited.elapsed() >= options.BusyTimeoutMs)
            return archive;
        // Waits 5, 12, 19, … ms, growing by 7 up to 75 ms from the tenth attempt on. The time is
        // checked only after a failed attempt, so the total can exceed BusyTimeoutMs by one sleep
        // and one attempt.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * std::min(attempt, 10)));
    }
}

std::unique_ptr<Archive> Archive::OpenOnce(const QString& path, const ArchiveOpenOptions& options,
                                           ArchiveError& error) {
    // No memory statistics: they cost a lock on every allocation. Set before
    // SQLite starts, once in the process.
    static const bool Configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)Configured;
    error = {};
    const QFileInfo info(path);
    // Caught before SQLite, so the error is Missing rather than SQLite's cannot-open.
    if (!options.Write && !info.exists()) {
        error = MakeArchiveError(ArchiveErrorKind::Missing, path);
        return nullptr;
    }
    // The header check ends the open on a foreign file before SQLite touches it.
    if ((error = CheckArchiveFile(path))) return nullptr;
    if (options.Write && options.CreateDir) QDir().mkpath(info.absolutePath());

    // NOMUTEX: the connection is used by one thread at a time. EXRESCODE: extended codes, which
    // Fail reduces to their primary code.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    flags |= options.Write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    // Wrapped even on failure, so Fail can read the connection's message and the handle is closed.
    std::unique_ptr<Archive> archive(new Archive(db, path));
    const auto fail = [&](int code) {
        error = archive->Fail(code);
        return nullptr;
    };
    const auto refuse = [&](ArchiveErrorKind kind, const QString& detail = {}) {
        error = MakeArchiveError(kind, path, detail);
        return nullptr;
    };
    if (opened != SQLITE_OK) return fail(opened);
    sqlite3_busy_timeout(db, options.BusyTimeoutMs);
    // SQLite may open a write-protected file read-only even when read-write was asked for.
    if (options.Write && sqlite3_db_readonly(db, "main") == 1)
        return refuse(ArchiveErrorKind::ReadOnly);

    // What the file holds, read before anything is written to it.
    // Both in one read transaction: another program may be making the
    // tables and writing the id between two separate reads.
    std::int64_t appId = 0;
    int version = 0;
    if (const int rc = Exec(db, "BEGIN")) return fail(rc);
    int readRc = QueryInt(db, "PRAGMA application_id", appId);
    if (readRc == SQLITE_OK) readRc = ReadVersion(db, version);
    // Either statement ends the read transaction before any write is begun.
    Exec(db, readRc == SQLITE_OK ? "COMMIT" : "ROLLBACK");
    if (readRc != SQLITE_OK) return fail(readRc);
    // The newest version the migrations reach, or 0 without migrations.
    const auto last = options.Migrations.empty() ? 0 : options.Migrations.back().ToVersion;
    // Examples: an empty file opened for writing goes on to be made; tables with the right id but
    // no schema_version give -1, Damaged; version 5 with last 3 gives Newer "5".
    if (version == 0 && appId == 0) {
        if (!options.Write) return refuse(ArchiveErrorKind::Missing);
    } else if (appId != ArchiveApplicationId) {
        return refuse(ArchiveErrorKind::Foreign, QStringLiteral("an SQLite database of another "
                                                                "program"));
    } else if (version < 0) {
        return refuse(ArchiveErrorKind::Damaged, QStringLiteral("it has no schema version"));
    } else if (version > last) {
        return refuse(ArchiveErrorKind::Newer, QString::number(version));
    }

    if (options.Write) {
        std::int64_t ignored = 0;
        // Large pages for a new archive: fewer writes of the file and less
        // room lost per page. (No effect on an existing one.)
        if (version == 0) Exec(db, "PRAGMA page_size = 16384");
        // Each setting reads back a row; WAL is kept in the file from now on.
        SqliteStatement wal(db, "PRAGMA journal_mode = WAL");
        if (!wal.Valid()) return fail(sqlite3_errcode(db));
        const int walRc = wal.Step();
        if (walRc != SQLITE_ROW) return fail(walRc);
        if (wal.Text(0) != "wal")
            return refuse(ArchiveErrorKind::Failed,
                          QStringLiteral("it cannot be kept in WAL mode on this file system"));
        wal = SqliteStatement();
        // A commit survives the program's end at any moment (kill -9
        // included); after a power loss the archive is whole, though its
        // last commits may be missing, as the daily log's last writes may.
        Exec(db, "PRAGMA synchronous = NORMAL");
        // A negative size is in KiB: -32768 gives a page cache of 32 MiB.
        Exec(db, "PRAGMA cache_size = -32768");
        // Pages are read from the mapped file, not copied into the cache.
        Exec(db, "PRAGMA mmap_size = 1073741824");
        if (options.MaxPageCount > 0)
            QueryInt(db,
                     ("PRAGMA max_page_count = " + std::to_string(options.MaxPageCount)).c_str(),
                     ignored);
        // The steps since the file's version, in one transaction, the version
        // read again inside it: another program may have just done them.
        if (version < last) {
            // IMMEDIATE takes the write lock at once, so two programs migrating together take
            // turns, and the second reads the first's version.
            if (const int rc = Exec(db, "BEGIN IMMEDIATE")) return fail(rc);
            int now = 0;
            int rc = ReadVersion(db, now);
            for (const ArchiveMigration& step : options.Migrations) {
                if (rc != SQLITE_OK) break;
                // Steps already done are skipped: with now 1 and steps to 1, 2 and 3, only 2 and 3
                // run.
                if (step.ToVersion <= now) continue;
                rc = Exec(db, step.Sql);
                if (rc == SQLITE_OK)
                    rc = Exec(db, "UPDATE schema_version SET version = " +
                                      std::to_string(step.ToVersion));
                // The application id comes with the step to version 1, so a file gains its id in
                // the same commit as its first tables; OpenOnce reads both in one transaction for
                // this reason.
                if (rc == SQLITE_OK && step.ToVersion == 1)
                    rc =
                        Exec(db, "PRAGMA application_id = " + std::to_string(ArchiveApplicationId));
            }
            if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
            if (rc != SQLITE_OK) {
                // Fail runs before ROLLBACK, so the error describes the failing step rather than
                // the rollback.
                archive->Fail(rc);
                Exec(db, "ROLLBACK");
                error = archive->LastError();
                return nullptr;
            }
            version = last;
        }
    } else if (version < last) {
        // A read-only connection cannot migrate, so an older archive is refused.
        return refuse(ArchiveErrorKind::Failed,
                      QStringLiteral("it is of an earlier version; open it once for writing "
                                     "to bring it up to date"));
    }
    archive->version_ = version;
    // Checked after the migrations, against the version the file now has.
    if (!SchemaComplete(db, version))
        return refuse(ArchiveErrorKind::Damaged, QStringLiteral("its tables are incomplete"));
    // Statements are prepared only for writing; BeginWrite takes an empty statements_ to mean
    // read-only.
    if (options.Write && !archive->Prepare()) return fail(sqlite3_errcode(db));
    return archive;
}

bool Archive::Prepare() {
    for (const std::string& sql : StatementSql()) {
        auto s = std::make_unique<SqliteStatement>(db_, sql);
        if (!s->Valid()) return false;
        statements_.push_back(std::move(s));
    }
    return true;
}

SqliteStatement& Archive::Statement(int which) {
    SqliteStatement& s = *statements_[static_cast<std::size_t>(which)];
    // Reset so the statement starts from its first row again; every caller binds all its
    // parameters before stepping.
    s.Reset();
    return s;
}

bool Archive::BeginWrite() {
    if (statements_.empty()) {
        error_ = MakeArchiveError(ArchiveErrorKind::ReadOnly, path_);
        return false;
    }
    // The write lock is held from here until commit or rollback, so no other connection adds
    // beacons in between.
    if (const int rc = Exec(db_, "BEGIN IMMEDIATE")) {
        Fail(rc);
        return false;
    }
    inWrite_ = true;
    // The hashes of the beacons added since this connection last looked,
    // by this program or another: the write lock keeps the list complete.
    const bool first = knownUpTo_ < 0;
    // The first time, every hash is read through beacons_by_hash, which INDEXED BY makes SQLite
    // use. After that, only rows with a larger id than the last one seen are read.
    SqliteStatement s(db_, first ? "SELECT id, frame_hash FROM beacons INDEXED BY beacons_by_hash"
                                 : "SELECT id, frame_hash FROM beacons WHERE id > ?1");
    if (!first) s.Bind(1, knownUpTo_);
    int rc;
    // Starting at max(knownUpTo_, 0), an empty table leaves 0, and the mark never moves back.
    std::int64_t upTo = std::max<std::int64_t>(knownUpTo_, 0);
    while ((rc = s.Step()) == SQLITE_ROW) {
        known_.Add(static_cast<std::uint64_t>(s.Int(1)));
        upTo = std::max(upTo, s.Int(0));
    }
    if (rc != SQLITE_DONE) {
        Fail(rc);
        RollbackWrite();
        return false;
    }
    knownUpTo_ = upTo;
    // Kept so RollbackWrite can return the mark to where this write began.
    knownAtBegin_ = upTo;
    return true;
}

bool Archive::CommitWrite() {
    // Every statement is reset, so none is left mid-step when the transaction ends.
    for (auto& s : statements_) s->Reset();
    if (const int rc = Exec(db_, "COMMIT")) {
        Fail(rc);
        return false;
    }
    inWrite_ = false;
    return true;
}

void Archive::RollbackWrite() {
    for (auto& s : statements_) s->Reset();
    // Autocommit nonzero means no transaction is open, so ROLLBACK is sent only when there is one.
    if (sqlite3_get_autocommit(db_) == 0) Exec(db_, "ROLLBACK");
    inWrite_ = false;
    // The ids of beacons taken back may come again, for other frames: look
    // at them again next time. (Their hashes may stay: the set may hold more
    // than the archive, never less.)
    knownUpTo_ = knownAtBegin_;
}

std::optional<std::int64_t> Archive::OriginId(const ReceptionOrigin& origin) {
    const std::string_view source = ReceptionSourceName(origin.Source);
    SqliteStatement& find = Statement(FindOrigin);
    find.BindText(1, source);
    find.BindText(2, origin.Name);
    int rc = find.Step();
    if (rc == SQLITE_ROW) return find.Int(0);
    // The comma operator records the error and then returns no id.
    if (rc != SQLITE_DONE) return Fail(rc), std::nullopt;
    SqliteStatement& insert = Statement(InsertOrigin);
    insert.BindText(1, source);
    insert.BindText(2, origin.Name);
    if ((rc = insert.Step()) != SQLITE_DONE) return Fail(rc), std::nullopt;
    // Inside BeginWrite's transaction, no other connection can insert the same row between the
    // find and the insert.
    return sqlite3_last_insert_rowid(db_);
}

std::optional<std::int64_t> Archive::StationId(std::string_view callsign) {
    SqliteStatement& find = Statement(FindStation);
    find.BindText(1, callsign);
    int rc = find.Step();
    if (rc == SQLITE_ROW) return find.Int(0);
    if (rc != SQLITE_DONE) return Fail(rc), std::nullopt;
    SqliteStatement& insert = Statement(InsertStation);
    insert.BindText(1, callsign);
    if ((rc = insert.Step()) != SQLITE_DONE) return Fail(rc), std::nullopt;
    return sqlite3_last_insert_rowid(db_);
}

Archive::Added Archive::Add(std::string_view frame, std::optional<std::int64_t> utcMs,
                            std::int64_t originId, std::int64_t stationId) {
    const std::int64_t hash = FrameHash(frame);
    const auto failed = [&](int rc) {
        Fail(rc);
        return Added::Failed;
    };
    int rc = SQLITE_OK;
    // A frame whose hash the archive has never seen is a new beacon: no need
    // to look it up.
    const bool known = known_.MayHold(static_cast<std::uint64_t>(hash));
    // The usual duplicate, a file loaded again: a reception of this station
    // at this very time of this very frame.
    if (known && utcMs) {
        SqliteStatement& atTime = Statement(FindAtTime);
        atTime.Bind(1, *utcMs);
        atTime.Bind(2, stationId);
        atTime.Bind(3, hash);
        atTime.BindBlob(4, frame);
        rc = atTime.Step();
        if (rc == SQLITE_ROW) return Added::Nothing;
        if (rc != SQLITE_DONE) return failed(rc);
    }

    SqliteStatement& find = Statement(FindBeacon);
    // Left at SQLITE_DONE for an unknown hash, which leads to the insert branch.
    rc = SQLITE_DONE;
    if (known) {
        find.Bind(1, hash);
        find.BindBlob(2, frame);
        rc = find.Step();
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed(rc);
    std::int64_t beaconId = 0;
    Added added = Added::Reception;
    if (rc == SQLITE_ROW) {
        beaconId = find.Int(0);
        // The beacon keeps its earliest time, and any time replaces a missing one. Stored 1000 and
        // new 900 gives 900; new 1100 leaves 1000.
        const bool earlier = utcMs && (find.IsNull(1) || *utcMs < find.Int(1));
        if (earlier) {
            SqliteStatement& lower = Statement(LowerBeaconTime);
            lower.Bind(1, beaconId);
            lower.Bind(2, *utcMs);
            if ((rc = lower.Step()) != SQLITE_DONE) return failed(rc);
        }
        if (!utcMs) {
            SqliteStatement& untimed = Statement(FindUntimed);
            untimed.Bind(1, beaconId);
            untimed.Bind(2, stationId);
            rc = untimed.Step();
            // An untimed reception by this station already exists, so an untimed frame is stored
            // once per station.
            if (rc == SQLITE_ROW) return Added::Nothing;
            if (rc != SQLITE_DONE) return failed(rc);
        }
    } else {
        std::array<std::int64_t, ChannelCount> values{};
        // The channel values are decoded once, when the beacon is first stored, and kept in their
        // own columns.
        DecodeChannelValues(frame, values);
        SqliteStatement& insert = Statement(InsertBeacon);
        if (utcMs)
            insert.Bind(1, *utcMs);
        else
            insert.BindNull(1);
        insert.Bind(2, hash);
        for (int i = 0; i < ChannelCount; ++i)
            insert.Bind(i + 3, values[static_cast<std::size_t>(i)]);
        insert.BindBlob(ChannelCount + 3, frame);
        if ((rc = insert.Step()) != SQLITE_DONE) return failed(rc);
        beaconId = sqlite3_last_insert_rowid(db_);
        // Updated at once, so a second copy of this frame in the same transaction is looked up,
        // and the next BeginWrite does not read this row again.
        known_.Add(static_cast<std::uint64_t>(hash));
        knownUpTo_ = std::max(knownUpTo_, beaconId);
        added = Added::BeaconAndReception;
    }
    SqliteStatement& reception = Statement(InsertReception);
    reception.Bind(1, beaconId);
    if (utcMs)
        reception.Bind(2, *utcMs);
    else
        reception.BindNull(2);
    reception.Bind(3, originId);
    reception.Bind(4, stationId);
    if ((rc = reception.Step()) != SQLITE_DONE) return failed(rc);
    lastReceptionId_ = sqlite3_last_insert_rowid(db_);
    // Nothing for a duplicate, Reception for a known beacon with a new reception, and
    // BeaconAndReception for a new beacon.
    return added;
}

} // namespace orv
