#pragma once
// The forwarding queue in the archive: for every telemetry server (a
// FORWARD_URL) and every reception to be sent there, whether it is waiting,
// sent (when, with which HTTP status) or refused (the server's 4xx and the
// first line of its answer), how often it was tried and when it is tried next.
// Rows are added by the archive writer in the very transaction that adds the
// reception, so the queue survives a restart, a reboot and a kill -9; the
// forwarder (forwarder.h) sends them and records each answer.
//
// Schema version 2 adds to version 1:
//   forward_targets(id, url, last_error, last_error_utc, next_try_utc)
//       one row per server address; the last error and the next try of its
//       queue as the forwarder left them
//   forwards(target_id, reception_id, state, attempts, next_try_utc,
//            done_utc, http_status, answer)
//       one row per server and reception; state 'waiting', 'sent' or
//       'refused'; done_utc the time of the 2xx or the refusal; http_status
//       the last answer's status (NULL: none came); answer the first line of
//       a refusal, or the last error of a reception still waiting
//   indexes forwards_waiting and forwards_refused: the waiting and the
//       refused rows of a server, by reception
//   view forwards_readable: the same with the URL and UTC times as text
//
// An Outbox works on one Archive connection, on that connection's thread.

#include "archive.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class SqliteStatement;

// The SQL of schema step 2.
std::string OutboxSchemaSql();

enum class ForwardState : std::uint8_t { Waiting, Sent, Refused };
// "waiting", "sent", "refused": the texts of the state column.
std::string_view ForwardStateName(ForwardState state);

// A waiting reception, as the forwarder sends it.
struct OutboxItem {
    std::int64_t ReceptionId = 0;
    // Unset: no known reception time (such a row is never sent).
    std::optional<std::int64_t> UtcMs;
    std::string Frame; // the 90 bytes
    std::int64_t Attempts = 0;
};

// The queue of one server as the archive holds it.
struct OutboxTarget {
    std::int64_t Id = 0;
    QString Url;
    std::int64_t Sent = 0;
    std::int64_t Waiting = 0;
    std::int64_t Refused = 0;
    QString LastError;
    std::optional<std::int64_t> LastErrorUtcMs;
    std::optional<std::int64_t> NextTryUtcMs;
};

class Outbox {
  public:
    explicit Outbox(Archive& archive);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    Archive& Db() { return archive_; }

    // --- The writer's side, inside its write transaction.
    // The servers every new reception is queued for.
    void SetUrls(const QStringList& urls) { urls_ = urls; }
    bool HasUrls() const { return !urls_.isEmpty(); }
    // A new transaction: the servers' ids are looked up (or added) again.
    void BeginTransaction() { targetIds_.clear(); }
    // Queues the reception for every server, where it is not queued (or sent,
    // or refused) already; how many rows it added, or nothing on failure (the
    // archive's LastError says why).
    std::optional<int> Enqueue(std::int64_t receptionId);
    // The reception of frame at utcMs by station, when the archive holds one.
    std::optional<std::int64_t> FindReception(std::string_view frame, std::int64_t utcMs,
                                              std::int64_t stationId, bool& failed);

    // --- The forwarder's side.
    // The id of a server's queue, added when new (outside a transaction).
    std::optional<std::int64_t> TargetId(const QString& url);
    // The first waiting receptions of a server, by reception id.
    bool Waiting(std::int64_t targetId, int limit, std::vector<OutboxItem>& items);
    // A transaction of the forwarder's own (not Archive::BeginWrite, which
    // readies the adding of beacons).
    bool Begin();
    bool Commit();
    void Rollback();
    // One answer (or failure) per call, inside Begin/Commit.
    bool MarkSent(std::int64_t targetId, std::int64_t receptionId, std::int64_t utcMs,
                  int httpStatus);
    bool MarkRefused(std::int64_t targetId, std::int64_t receptionId, std::int64_t utcMs,
                     std::optional<int> httpStatus, const QString& answer);
    bool MarkRetry(std::int64_t targetId, std::int64_t receptionId, std::optional<int> httpStatus,
                   const QString& error, std::int64_t nextTryUtcMs);
    bool SetTargetState(std::int64_t targetId, const QString& lastError,
                        std::optional<std::int64_t> lastErrorUtcMs,
                        std::optional<std::int64_t> nextTryUtcMs);
    // The counts, last error and next try of one server.
    bool Read(OutboxTarget& target);
    // How many receptions wait for the server (cheap: the waiting rows only).
    std::optional<std::int64_t> CountWaiting(std::int64_t targetId);
    std::optional<std::int64_t> CountRefused(std::int64_t targetId);

    // --- Everyone's.
    // Every server the archive has a queue for, by id, with its figures.
    bool ReadTargets(std::vector<OutboxTarget>& targets);
    // Puts the refused receptions of the servers back in their queues (all
    // servers when urls is empty); how many, or nothing on failure.
    std::optional<std::int64_t> RetryRefused(const QStringList& urls);

  private:
    SqliteStatement& Statement(int which);

    Archive& archive_;
    QStringList urls_;
    std::vector<std::int64_t> targetIds_;
    std::vector<std::unique_ptr<SqliteStatement>> statements_;
};

} // namespace orv
