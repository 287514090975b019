/*
 * Keeps the per-URL forwarding queue inside the archive: forward_targets holds one row per URL
 * with its last error and next try, and forwards holds one row per target and reception, in state
 * waiting, sent or refused. Outbox prepares each SQL text of StatementSql on first use and resets
 * it before every use, all on the archive's one connection. Enqueue maps urls_ to target ids,
 * creating rows as needed, and queues one waiting row per target. Waiting lists a target's queue,
 * the Mark methods change one waiting row, the counts and ReadTargets give figures, and
 * RetryRefused puts refused rows back. Failures go to archive_.Fail.
 */
#include "outbox.h"

#include "archiveschema.h"
#include "sqlitestatement.h"

#include <array>
#include <sqlite3.h>

namespace orv {

namespace {

// Indexes into StatementSql's array and into statements_; StatementCount, kept last, sizes both,
// so each name must sit at the same position as its SQL text.
enum StatementId {
    FindTarget,
    InsertTarget,
    Enqueue,
    FindReception,
    Waiting,
    Sent,
    Refused,
    Retry,
    TargetState,
    CountWaiting,
    CountRefused,
    CountSent,
    TargetRow,
    RetryRefused,
    StatementCount,
};

const std::array<const char*, StatementCount>& StatementSql() {
    // The reception lookup compares frame_hash and then the frame bytes themselves. Each UPDATE of
    // one forward requires state 'waiting', so a row already sent or refused is left as it is
    // while Step still reports done.
    static const std::array<const char*, StatementCount> Sql{
        "SELECT id FROM forward_targets WHERE url = ?1",
        "INSERT INTO forward_targets (url) VALUES (?1)",
        "INSERT OR IGNORE INTO forwards (target_id, reception_id) VALUES (?1, ?2)",
        "SELECT r.id FROM beacons b JOIN receptions r ON r.beacon_id = b.id "
        "WHERE b.frame_hash = ?1 AND b.frame = ?2 AND r.received_utc = ?3 AND r.station_id = ?4 "
        "LIMIT 1",
        "SELECT f.reception_id, r.received_utc, b.frame, f.attempts "
        "FROM forwards f INDEXED BY forwards_waiting "
        "JOIN receptions r ON r.id = f.reception_id JOIN beacons b ON b.id = r.beacon_id "
        "WHERE f.target_id = ?1 AND f.state = 'waiting' ORDER BY f.reception_id LIMIT ?2",
        "UPDATE forwards SET state = 'sent', attempts = attempts + 1, done_utc = ?3, "
        "http_status = ?4, next_try_utc = NULL, answer = NULL "
        "WHERE target_id = ?1 AND reception_id = ?2 AND state = 'waiting'",
        "UPDATE forwards SET state = 'refused', attempts = attempts + 1, done_utc = ?3, "
        "http_status = ?4, next_try_utc = NULL, answer = ?5 "
        "WHERE target_id = ?1 AND reception_id = ?2 AND state = 'waiting'",
        "UPDATE forwards SET attempts = attempts + 1, next_try_utc = ?3, http_status = ?4, "
        "answer = ?5 WHERE target_id = ?1 AND reception_id = ?2 AND state = 'waiting'",
        "UPDATE forward_targets SET last_error = ?2, last_error_utc = ?3, next_try_utc = ?4 "
        "WHERE id = ?1",
        "SELECT count(*) FROM forwards INDEXED BY forwards_waiting "
        "WHERE target_id = ?1 AND state = 'waiting'",
        "SELECT count(*) FROM forwards INDEXED BY forwards_refused "
        "WHERE target_id = ?1 AND state = 'refused'",
        "SELECT count(*) FROM forwards WHERE target_id = ?1 AND state = 'sent'",
        "SELECT url, last_error, last_error_utc, next_try_utc FROM forward_targets WHERE id = ?1",
        "UPDATE forwards SET state = 'waiting', next_try_utc = NULL, done_utc = NULL, "
        "http_status = NULL, answer = NULL WHERE target_id = ?1 AND state = 'refused'",
    };
    return Sql;
}

std::string UtcText(const char* column) {
    return UtcTextSql(column);
}

void BindOptional(SqliteStatement& s, int i, std::optional<std::int64_t> v) {
    if (v)
        s.Bind(i, *v);
    else
        s.BindNull(i);
}

// A null QString binds SQL NULL; an empty but non-null one binds empty text.
void BindText(SqliteStatement& s, int i, const QString& text) {
    if (text.isNull()) {
        s.BindNull(i);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    s.BindText(i, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::optional<std::int64_t> OptionalInt(const SqliteStatement& s, int col) {
    return s.IsNull(col) ? std::nullopt : std::optional<std::int64_t>(s.Int(col));
}

// NULL comes back as a null QString, the reverse of BindText.
QString TextOf(const SqliteStatement& s, int col) {
    if (s.IsNull(col)) return {};
    const std::string_view t = s.Text(col);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

} // namespace

// The primary key allows one forwards row per target and reception, which Enqueue's INSERT OR
// IGNORE relies on. The partial indexes hold only waiting or refused rows, so they stay small
// while sent rows pile up. The view shows the times as text.
std::string OutboxSchemaSql() {
    return R"(
CREATE TABLE forward_targets (
    id INTEGER PRIMARY KEY,
    url TEXT NOT NULL UNIQUE,
    last_error TEXT,
    last_error_utc INTEGER,
    next_try_utc INTEGER
);
CREATE TABLE forwards (
    target_id INTEGER NOT NULL REFERENCES forward_targets (id),
    reception_id INTEGER NOT NULL REFERENCES receptions (id),
    state TEXT NOT NULL DEFAULT 'waiting' CHECK (state IN ('waiting', 'sent', 'refused')),
    attempts INTEGER NOT NULL DEFAULT 0,
    next_try_utc INTEGER,
    done_utc INTEGER,
    http_status INTEGER,
    answer TEXT,
    PRIMARY KEY (target_id, reception_id)
) WITHOUT ROWID;
CREATE INDEX forwards_waiting ON forwards (target_id, reception_id) WHERE state = 'waiting';
CREATE INDEX forwards_refused ON forwards (target_id, reception_id) WHERE state = 'refused';
CREATE VIEW forwards_readable AS
SELECT t.url, f.reception_id, )" +
           UtcText("r.received_utc") + R"( AS received_utc_text, f.state, f.attempts,
       )" + UtcText("f.next_try_utc") +
           R"( AS next_try_utc_text, )" + UtcText("f.done_utc") +
           R"( AS done_utc_text,
       f.http_status, f.answer
FROM forwards f JOIN forward_targets t ON t.id = f.target_id
JOIN receptions r ON r.id = f.reception_id;
)";
}

std::string_view ForwardStateName(ForwardState state) {
    switch (state) {
    case ForwardState::Waiting:
        return "waiting";
    case ForwardState::Sent:
        return "sent";
    case ForwardState::Refused:
        return "refused";
    }
    // A value outside the enumeration reads as "waiting".
    return "waiting";
}

Outbox::Outbox(Archive& archive) : archive_(archive) {
    // One empty slot per statement; each is prepared on first use.
    statements_.resize(StatementCount);
}

Outbox::~Outbox() = default;

// A statement that fails to prepare is kept as it is, and every caller checks Valid. The reset
// starts over any statement an earlier call left stepping.
SqliteStatement& Outbox::Statement(int which) {
    auto& s = statements_[static_cast<std::size_t>(which)];
    if (!s)
        s = std::make_unique<SqliteStatement>(archive_.Db(),
                                              StatementSql()[static_cast<std::size_t>(which)]);
    s->Reset();
    return *s;
}

// Looks the URL up and inserts it when missing; since id is the INTEGER PRIMARY KEY, the last
// insert rowid is the new target's id.
std::optional<std::int64_t> Outbox::TargetId(const QString& url) {
    SqliteStatement& find = Statement(FindTarget);
    if (!find.Valid()) return archive_.Fail(sqlite3_errcode(archive_.Db())), std::nullopt;
    BindText(find, 1, url);
    int rc = find.Step();
    if (rc == SQLITE_ROW) {
        // Reset at once: a statement left stepping keeps its snapshot of the
        // archive, and the connection could not write after others did.
        const std::int64_t id = find.Int(0);
        find.Reset();
        return id;
    }
    if (rc != SQLITE_DONE) return archive_.Fail(rc), std::nullopt;
    SqliteStatement& insert = Statement(InsertTarget);
    if (!insert.Valid()) return archive_.Fail(sqlite3_errcode(archive_.Db())), std::nullopt;
    BindText(insert, 1, url);
    if ((rc = insert.Step()) != SQLITE_DONE) return archive_.Fail(rc), std::nullopt;
    return sqlite3_last_insert_rowid(archive_.Db());
}

std::optional<int> Outbox::Enqueue(std::int64_t receptionId) {
    // Target ids are cached in urls_ order and looked up again when the counts differ. A failure
    // partway leaves the cache short, so the next call starts over.
    if (targetIds_.size() != static_cast<std::size_t>(urls_.size())) {
        targetIds_.clear();
        for (const QString& url : urls_) {
            const auto id = TargetId(url);
            if (!id) return std::nullopt;
            targetIds_.push_back(*id);
        }
    }
    int added = 0;
    for (std::int64_t target : targetIds_) {
        SqliteStatement& s = Statement(StatementId::Enqueue);
        if (!s.Valid()) return archive_.Fail(sqlite3_errcode(archive_.Db())), std::nullopt;
        s.Bind(1, target);
        s.Bind(2, receptionId);
        if (const int rc = s.Step(); rc != SQLITE_DONE) return archive_.Fail(rc), std::nullopt;
        // An ignored duplicate changes 0 rows, so the result counts only new queue entries: two
        // URLs where one already had the reception give 1.
        added += sqlite3_changes(archive_.Db());
    }
    return added;
}

std::optional<std::int64_t> Outbox::FindReception(std::string_view frame, std::int64_t utcMs,
                                                  std::int64_t stationId, bool& failed) {
    failed = false;
    SqliteStatement& s = Statement(StatementId::FindReception);
    if (!s.Valid()) {
        archive_.Fail(sqlite3_errcode(archive_.Db()));
        failed = true;
        return std::nullopt;
    }
    s.Bind(1, FrameHash(frame));
    s.BindBlob(2, frame);
    s.Bind(3, utcMs);
    s.Bind(4, stationId);
    const int rc = s.Step();
    if (rc == SQLITE_ROW) {
        const std::int64_t id = s.Int(0);
        s.Reset(); // the frame's bytes are bound without a copy
        return id;
    }
    // Reset on every path, not only after a row, so no read is left open.
    s.Reset();
    if (rc != SQLITE_DONE) {
        archive_.Fail(rc);
        failed = true;
    }
    return std::nullopt;
}

// Up to limit waiting rows of one target in reception id order. A NULL time gives no UtcMs and a
// NULL frame leaves Frame empty; the reset after the loop ends the read.
bool Outbox::Waiting(std::int64_t targetId, int limit, std::vector<OutboxItem>& items) {
    items.clear();
    SqliteStatement& s = Statement(StatementId::Waiting);
    if (!s.Valid()) return archive_.Fail(sqlite3_errcode(archive_.Db())), false;
    s.Bind(1, targetId);
    s.Bind(2, limit);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        OutboxItem item;
        item.ReceptionId = s.Int(0);
        item.UtcMs = OptionalInt(s, 1);
        const void* blob = sqlite3_column_blob(s.Handle(), 2);
        const int bytes = sqlite3_column_bytes(s.Handle(), 2);
        if (blob)
            item.Frame.assign(static_cast<const char*>(blob), static_cast<std::size_t>(bytes));
        item.Attempts = s.Int(3);
        items.push_back(std::move(item));
    }
    s.Reset();
    if (rc != SQLITE_DONE) return archive_.Fail(rc), false;
    return true;
}

// IMMEDIATE takes the write lock at once, so a busy archive fails here rather than partway through
// the writes.
bool Outbox::Begin() {
    const int rc = sqlite3_exec(archive_.Db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    return rc == SQLITE_OK || (archive_.Fail(rc), false);
}

bool Outbox::Commit() {
    // Every statement is reset first, so none still holds a read open while the transaction
    // commits.
    for (auto& s : statements_)
        if (s) s->Reset();
    const int rc = sqlite3_exec(archive_.Db(), "COMMIT", nullptr, nullptr, nullptr);
    return rc == SQLITE_OK || (archive_.Fail(rc), false);
}

void Outbox::Rollback() {
    for (auto& s : statements_)
        if (s) s->Reset();
    // Rolls back only inside a transaction, so calling this after a failed Begin or Commit does
    // nothing harmful.
    if (sqlite3_get_autocommit(archive_.Db()) == 0)
        sqlite3_exec(archive_.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// Clears next_try_utc and answer; a row no longer waiting changes nothing yet still gives true.
bool Outbox::MarkSent(std::int64_t targetId, std::int64_t receptionId, std::int64_t utcMs,
                      int httpStatus) {
    SqliteStatement& s = Statement(Sent);
    if (!s.Valid()) return archive_.Fail(sqlite3_errcode(archive_.Db())), false;
    s.Bind(1, targetId);
    s.Bind(2, receptionId);
    s.Bind(3, utcMs);
    s.Bind(4, httpStatus);
    const int rc = s.Step();
    return rc == SQLITE_DONE || (archive_.Fail(rc), false);
}

bool Outbox::MarkRefused(std::int64_t targetId, std::int64_t receptionId, std::int64_t utcMs,
                         std::optional<int> httpStatus, const QString& answer) {
    SqliteStatement& s = Statement(Refused);
    if (!s.Valid()) return archive_.Fail(sqlite3_errcode(archive_.Db())), false;
    s.Bind(1, targetId);
    s.Bind(2, receptionId);
    s.Bind(3, utcMs);
    BindOptional(s, 4, httpStatus);
    // A refused row always gets text in answer: a null QString becomes empty text.
    BindText(s, 5, answer.isNull() ? QStringLiteral("") : answer);
    const int rc = s.Step();
    return rc == SQLITE_DONE || (archive_.Fail(rc), false);
}

// The row stays waiting: the attempt is counted, and the time of the next try and the error are
// recorded.
bool Outbox::MarkRetry(std::int64_t targetId, std::int64_t receptionId,
                       std::optional<int> httpStatus, const QString& error,
                       std::int64_t nextTryUtcMs) {
    SqliteStatement& s = Statement(Retry);
    if (!s.Valid()) return archive_.Fail(sqlite3_errcode(archive_.Db())), false;
    s.Bind(1, targetId);
    s.Bind(2, receptionId);
    s.Bind(3, nextTryUtcMs);
    BindOptional(s, 4, httpStatus);
    BindText(s, 5, error);
    const int rc = s.Step();
    return rc == SQLITE_DONE || (archive_.Fail(rc), false);
}

// A null lastError or absent time writes NULL, clearing what the URL had.
bool Outbox::SetTargetState(std::int64_t targetId, const QString& lastError,
                            std::optional<std::int64_t> lastErrorUtcMs,
                            std::optional<std::int64_t> nextTryUtcMs) {
    SqliteStatement& s = Statement(TargetState);
    if (!s.Valid()) return archive_.Fail(sqlite3_errcode(archive_.Db())), false;
    s.Bind(1, targetId);
    BindText(s, 2, lastError);
    BindOptional(s, 3, lastErrorUtcMs);
    BindOptional(s, 4, nextTryUtcMs);
    const int rc = s.Step();
    return rc == SQLITE_DONE || (archive_.Fail(rc), false);
}

namespace {
// Resets after reading the one row, so the count leaves no read open.
std::optional<std::int64_t> Count(Archive& archive, SqliteStatement& s, std::int64_t targetId) {
    if (!s.Valid()) return archive.Fail(sqlite3_errcode(archive.Db())), std::nullopt;
    s.Bind(1, targetId);
    const int rc = s.Step();
    if (rc != SQLITE_ROW) return archive.Fail(rc), std::nullopt;
    const std::int64_t n = s.Int(0);
    s.Reset();
    return n;
}
} // namespace

std::optional<std::int64_t> Outbox::CountWaiting(std::int64_t targetId) {
    return Count(archive_, Statement(StatementId::CountWaiting), targetId);
}

std::optional<std::int64_t> Outbox::CountRefused(std::int64_t targetId) {
    return Count(archive_, Statement(StatementId::CountRefused), targetId);
}

// All three counts must succeed before target changes. Without a forward_targets row, Url and the
// error fields keep their values and the result is still true.
bool Outbox::Read(OutboxTarget& target) {
    const auto waiting = CountWaiting(target.Id);
    const auto refused = CountRefused(target.Id);
    const auto sent = Count(archive_, Statement(CountSent), target.Id);
    if (!waiting || !refused || !sent) return false;
    target.Waiting = *waiting;
    target.Refused = *refused;
    target.Sent = *sent;
    SqliteStatement& s = Statement(TargetRow);
    if (!s.Valid()) return archive_.Fail(sqlite3_errcode(archive_.Db())), false;
    s.Bind(1, target.Id);
    const int rc = s.Step();
    if (rc == SQLITE_ROW) {
        target.Url = TextOf(s, 0);
        target.LastError = TextOf(s, 1);
        target.LastErrorUtcMs = OptionalInt(s, 2);
        target.NextTryUtcMs = OptionalInt(s, 3);
    }
    s.Reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return archive_.Fail(rc), false;
    return true;
}

// The ids are gathered and the statement is closed at the end of the block before Read runs its
// own statements for each id.
bool Outbox::ReadTargets(std::vector<OutboxTarget>& targets) {
    targets.clear();
    std::vector<std::int64_t> ids;
    {
        SqliteStatement s(archive_.Db(), "SELECT id FROM forward_targets ORDER BY id");
        if (!s.Valid()) return archive_.Fail(sqlite3_errcode(archive_.Db())), false;
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) ids.push_back(s.Int(0));
        if (rc != SQLITE_DONE) return archive_.Fail(rc), false;
    }
    for (std::int64_t id : ids) {
        OutboxTarget t;
        t.Id = id;
        if (!Read(t)) return false;
        targets.push_back(t);
    }
    return true;
}

// An empty urls list means every target. Targets are read before the transaction, and moved counts
// the rows turned back to waiting: 3 refused for A and 2 for B with urls {A} give 3.
std::optional<std::int64_t> Outbox::RetryRefused(const QStringList& urls) {
    std::vector<OutboxTarget> targets;
    if (!ReadTargets(targets)) return std::nullopt;
    if (!Begin()) return std::nullopt;
    std::int64_t moved = 0;
    for (const OutboxTarget& t : targets) {
        if (!urls.isEmpty() && !urls.contains(t.Url)) continue;
        SqliteStatement& s = Statement(StatementId::RetryRefused);
        int rc = s.Valid() ? SQLITE_OK : sqlite3_errcode(archive_.Db());
        if (rc == SQLITE_OK) {
            s.Bind(1, t.Id);
            rc = s.Step();
        }
        if (rc != SQLITE_DONE) {
            archive_.Fail(rc);
            Rollback();
            return std::nullopt;
        }
        moved += sqlite3_changes(archive_.Db());
    }
    if (!Commit()) {
        Rollback();
        return std::nullopt;
    }
    return moved;
}

} // namespace orv
