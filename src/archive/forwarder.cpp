/*
 * Forwards archived beacon receptions to one or more configured URLs as form-encoded HTTP POSTs,
 * and records each answer in the archive as sent, refused or waiting with a back-off. Forwarder
 * builds a ForwardWorker and moves it to its own QThread; the thread's start runs Start, which
 * builds one Target per URL and polls through Tick. Tick keeps calling Activate until the archive
 * is current, opened and locked; after that, Pump, Send, OnFinished, Record, TryRecord and Apply
 * form a loop per target with at most one request in flight. Per-URL figures are copied into
 * Shared under its mutex for the front's getters, and signals cross back to the caller's thread.
 * Stop must run on the worker thread before the worker is deleted, which the destructor arranges.
 */
#include "forwarder.h"

#include "archivewriter.h"
#include "outbox.h"
#include "sqlitestatement.h"
#include "version.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <deque>
#include <sqlite3.h>

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// Waiting receptions read from the archive at a time, per URL.
constexpr int RefillSize = 256;
// Of an answer's body only the start is kept (for its first line).
constexpr qsizetype KeptAnswerBytes = 4096;
// The longest first line kept of an answer or a Location.
constexpr qsizetype LineLimit = 200;
// A write the archive refused for a moment (another program's transaction)
// is tried again after this long.
constexpr int BusyRetryMs = 50;

// Wall-clock time, used for recorded times and Retry-After dates; scheduling uses the steady Clock
// instead, so clock changes do not move pending retries.
std::int64_t UtcNowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// The first line of a text, trimmed, without control characters, cut at
// LineLimit characters.
QString FirstLine(const QByteArray& bytes) {
    // Stops at the first CR or LF: "Bad frame\r\nmore" gives "Bad frame". Control characters
    // become spaces before trimming, so a tab at either end is trimmed away.
    qsizetype end = 0;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    QString line = QString::fromUtf8(bytes.left(end));
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control) c = u' ';
    line = line.trimmed();
    // A 250-character line becomes its first 200 characters plus "...", 203 in all.
    if (line.size() > LineLimit) line = line.left(LineLimit) + QStringLiteral("...");
    return line;
}

// Retry-After: seconds, or an HTTP date; the delay from now in ms.
std::optional<std::int64_t> RetryAfterMs(const QByteArray& value) {
    // "120" gives 120000 ms; an empty or blank value gives nothing.
    const QByteArray text = value.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const qlonglong seconds = text.toLongLong(&ok);
    // A negative number of seconds is rejected rather than read as "now".
    if (ok) return seconds < 0 ? std::nullopt : std::optional<std::int64_t>(seconds * 1000);
    // The C locale makes the English day and month names parse whatever the system locale is.
    QDateTime at = QLocale::c().toDateTime(QString::fromLatin1(text),
                                           QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!at.isValid()) return std::nullopt;
    // The text is parsed as local time; setting UTC makes the 'GMT' in it count. A date already
    // past gives 0 through the max below.
    at.setTimeSpec(Qt::UTC);
    return std::max<std::int64_t>(0, at.toMSecsSinceEpoch() - UtcNowMs());
}

// The schema version of the archive at path; 0 while there is none (or no
// archive at all: its writer tells that).
int SchemaVersionAt(const QString& path) {
    // No file means 0 without opening anything.
    if (!QFileInfo(path).isFile()) return 0;
    sqlite3* db = nullptr;
    int version = 0;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        // Lets the query wait up to a second while the writer holds its lock.
        sqlite3_busy_timeout(db, 1000);
        SqliteStatement s(db, "SELECT max(version) FROM schema_version");
        // A missing schema_version table fails to prepare, so version stays 0.
        if (s.Valid() && s.Step() == SQLITE_ROW) version = static_cast<int>(s.Int(0));
    }
    // Closed even when the open failed, since SQLite can return a handle on error as well.
    sqlite3_close_v2(db);
    return version;
}

// The proxy the environment names (http_proxy, https_proxy, no_proxy), as
// the system's proxy configuration reads it; for this manager only.
class SystemProxy : public QNetworkProxyFactory {
  public:
    // Installed on this worker's manager only, so the application's own proxy setting is left
    // alone.
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

} // namespace

// Texts for the Failing and Recovered signals, with the URL first.
QString ForwardFailingText(const QString& url, const QString& reason) {
    return QStringLiteral("forwarding to %1 fails: %2; the beacons wait and are sent when it "
                          "works again")
        .arg(url, reason);
}

QString ForwardRecoveredText(const QString& url) {
    return QStringLiteral("forwarding to %1 works again").arg(url);
}

// Overwrites the eleventh character of UtcText's text with 'T' and appends 'Z'; that text must
// have at least eleven characters.
QString SidsTimestamp(std::int64_t utcMs) {
    std::string text = UtcText(utcMs);
    text[10] = 'T';
    text += 'Z';
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray SidsRequestBody(const ForwardSettings& settings, std::int64_t utcMs,
                           std::string_view frame) {
    // 320 bytes is only a starting size; the body grows past it if needed.
    QByteArray body;
    body.reserve(320);
    const auto field = [&](const char* name, const QByteArray& value) {
        // The '&' goes only between fields, because the body is empty before the first one.
        if (!body.isEmpty()) body += '&';
        body += name;
        body += '=';
        // Each value is percent-encoded; an empty value still gives "name=".
        body += QUrl::toPercentEncoding(QString::fromUtf8(value));
    };
    field("noradID", settings.NoradId.toUtf8());
    field("source", settings.Callsign.toUtf8());
    field("timestamp", SidsTimestamp(utcMs).toLatin1());
    // A 90-byte frame becomes 180 upper-case hex characters.
    field("frame",
          QByteArray(frame.data(), static_cast<qsizetype>(frame.size())).toHex().toUpper());
    field("locator", "longLat");
    field("longitude", settings.Longitude.toUtf8());
    field("latitude", settings.Latitude.toUtf8());
    field("version", VersionNumber);
    return body;
}

// ---------------------------------------------------------------- the thread

class ForwardWorker : public QObject {
    Q_OBJECT
  public:
    ForwardWorker(const ForwarderOptions& options, std::shared_ptr<Forwarder::Shared> shared)
        : options_(options), shared_(std::move(shared)) {
        // MaxPerSecond 4 gives 250000 µs between request starts; zero or less leaves the interval
        // at 0, which means no rate limit.
        if (options_.MaxPerSecond > 0)
            interval_ = std::chrono::microseconds(std::llround(1e6 / options_.MaxPerSecond));
    }

  public slots:
    void Start();
    void Stop();
    void Wake();
    // Reached through a queued connection from the writer's thread, which needs the ArchiveCommit
    // meta type; commits that queued nothing do not wake the worker.
    void OnCommitted(const orv::ArchiveCommit& commit) {
        if (commit.Queued > 0) Wake();
    }

  signals:
    void TargetChanged(const orv::ForwardTargetStatus& status);
    void Failing(const QString& url, const QString& reason);
    void Recovered(const QString& url);
    void ProblemChanged(const QString& text);

  private:
    // What became of one request, to be recorded in the archive.
    struct Outcome {
        // Waiting keeps the reception queued and sets a next try; Sent and Refused take it off the
        // queue.
        ForwardState What = ForwardState::Waiting;
        std::int64_t ReceptionId = 0;
        // Empty when no HTTP answer came (a timeout or a network error).
        std::optional<int> HttpStatus;
        // The refusal's first line, or the failure.
        QString Text;
        std::int64_t AtUtcMs = 0;
        // Retry: the back-off.
        std::int64_t DelayMs = 0;
    };
    struct Target {
        // Position both in targets_ and in shared_->Targets, which Publish writes through.
        std::size_t Index = 0;
        QUrl Address;
        // The archive's id for this URL, filled in by Activate.
        std::int64_t Id = 0;
        // The front item is the one in flight or next; it leaves only after a Sent or Refused
        // outcome is committed.
        std::deque<OutboxItem> Queue;
        // The archive had no more waiting receptions when last asked.
        bool Exhausted = false;
        // Non-null while a request is in flight; Pump sends nothing while it is set.
        QNetworkReply* Reply = nullptr;
        QByteArray Answer;
        // Set only by this worker's own timeout, to tell its abort apart from other network
        // errors.
        bool TimedOut = false;
        QTimer Timeout;
        QTimer Next;
        QTimer PublishLater;
        QTimer RecordLater;
        // Consecutive Waiting outcomes; the back-off exponent is this count minus one.
        int Failures = 0;
        // Steady time before which Pump sends nothing; the default (epoch) means at once.
        Clock::time_point NotBefore{};
        Clock::time_point LastStart{};
        // False until the first request, so the rate interval does not delay the first one.
        bool Started = false;
        // An outcome whose archive write has not committed yet; while it is set, Pump sends
        // nothing to this URL.
        std::optional<Outcome> Unrecorded;
        ForwardTargetStatus Status;
        Clock::time_point LastPublish{};
    };

    void Tick();
    bool Activate();
    void CheckChanges();
    void Recount(Target& t);
    void Pump(Target& t);
    void Send(Target& t);
    void OnFinished(Target& t);
    void Record(Target& t, const Outcome& outcome);
    void TryRecord(Target& t);
    void Apply(Target& t, const Outcome& outcome);
    void Publish(Target& t, bool now);
    void SetProblem(const QString& text, ForwarderState state);
    void ArchiveFailed();
    // "data.db" gives "data.db.forwarding.lock", beside the archive.
    QString LockPath() const { return options_.ArchivePath + QStringLiteral(".forwarding.lock"); }

    const ForwarderOptions options_;
    // Owned jointly with Forwarder, so either side may outlive the other.
    const std::shared_ptr<Forwarder::Shared> shared_;
    std::chrono::microseconds interval_{0};
    QNetworkAccessManager* nam_ = nullptr;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<Archive> archive_;
    std::unique_ptr<Outbox> outbox_;
    // Prepared once on the archive's connection and reset around each use.
    std::unique_ptr<SqliteStatement> dataVersion_;
    // -1 never matches, so the first check always counts as a change.
    std::int64_t lastDataVersion_ = -1;
    // Held by pointer so each Target keeps its address; the timer lambdas and reply handlers
    // capture raw Target pointers.
    std::vector<std::unique_ptr<Target>> targets_;
    QTimer poll_{this}; // a child: it moves to the thread with the worker
    // The last text emitted, so that ProblemChanged fires only when the text changes.
    QString problem_;
    // Set once Activate succeeds and never cleared.
    bool active_ = false;
    bool stopping_ = false;
};

void ForwardWorker::Start() {
    // Created here, on the worker's thread, so its replies live and signal there.
    nam_ = new QNetworkAccessManager(this);
    nam_->setProxyFactory(new SystemProxy);
    // No redirect is followed: a 301, 302 or 303 would turn the POST into a
    // GET whose 2xx answer would mark a reception sent that the server never
    // got, and one to another host would send the station's frames where
    // nobody configured them. The 3xx keeps the reception waiting and its
    // Location is shown, so that FORWARD_URL can be set to it.
    nam_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    for (const QString& url : options_.Settings.Urls) {
        auto t = std::make_unique<Target>();
        t->Index = targets_.size();
        t->Address = QUrl(url);
        t->Status.Url = url;
        // Next is precise because it paces the rate interval and the back-off.
        t->Timeout.setSingleShot(true);
        t->Next.setSingleShot(true);
        t->Next.setTimerType(Qt::PreciseTimer);
        t->PublishLater.setSingleShot(true);
        t->RecordLater.setSingleShot(true);
        Target* p = t.get();
        // abort makes the reply finish, and OnFinished then reports the timeout through TimedOut.
        connect(&t->Timeout, &QTimer::timeout, this, [p] {
            if (!p->Reply) return;
            p->TimedOut = true;
            p->Reply->abort();
        });
        connect(&t->Next, &QTimer::timeout, this, [this, p] { Pump(*p); });
        connect(&t->PublishLater, &QTimer::timeout, this, [this, p] { Publish(*p, true); });
        connect(&t->RecordLater, &QTimer::timeout, this, [this, p] {
            if (p->Unrecorded) TryRecord(*p);
        });
        targets_.push_back(std::move(t));
    }
    {
        // Seeded before activation, so the front sees every URL at once and Publish's index check
        // holds.
        std::lock_guard lock(shared_->Mutex);
        shared_->Targets.clear();
        for (const auto& t : targets_) shared_->Targets.push_back(t->Status);
    }
    connect(&poll_, &QTimer::timeout, this, &ForwardWorker::Tick);
    // The poll runs no more often than every 10 ms, whatever the option says.
    poll_.start(std::max(options_.PollIntervalMs, 10));
    // The first try is made at once rather than one poll interval later.
    Tick();
}

void ForwardWorker::Stop() {
    // Set before the aborts, so OnFinished returns without recording and each aborted reception
    // stays waiting.
    stopping_ = true;
    poll_.stop();
    for (auto& t : targets_) {
        t->Timeout.stop();
        t->Next.stop();
        t->PublishLater.stop();
        t->RecordLater.stop();
        // Abandoned: the reception stays waiting.
        if (t->Reply) t->Reply->abort();
    }
    // An answer not yet recorded is recorded now, waiting longer for
    // another program's transaction.
    if (archive_) {
        // The final writes wait up to 5 s instead of being left for a retry timer that will not
        // run; TryRecord neither reschedules nor applies while stopping_ is set.
        sqlite3_busy_timeout(archive_->Db(), 5000);
        for (auto& t : targets_)
            if (t->Unrecorded) TryRecord(*t);
    }
    // The manager goes first, taking its replies with it; the statement is finalized before the
    // archive that holds its connection, and the lock is released last, after the archive is
    // closed.
    delete nam_;
    nam_ = nullptr;
    dataVersion_.reset();
    outbox_.reset();
    archive_.reset();
    lock_.reset();
    targets_.clear();
}

// Shared state is always written, because the state can change while the text stays the same; an
// empty text means no problem.
void ForwardWorker::SetProblem(const QString& text, ForwarderState state) {
    {
        std::lock_guard lock(shared_->Mutex);
        shared_->State = state;
        shared_->Problem = text;
    }
    if (problem_ == text) return;
    problem_ = text;
    emit ProblemChanged(text);
}

// While inactive, each poll retries activation; once active, it retries stalled writes that are
// not already on the short busy timer, then looks for changes.
void ForwardWorker::Tick() {
    if (stopping_) return;
    if (!active_) {
        if (Activate())
            for (auto& t : targets_) Pump(*t);
        return;
    }
    // Writes that failed for longer than a moment are tried again here.
    for (auto& t : targets_)
        if (t->Unrecorded && !t->RecordLater.isActive()) TryRecord(*t);
    CheckChanges();
}

bool ForwardWorker::Activate() {
    const QString path = QDir::toNativeSeparators(options_.ArchivePath);
    // An open archive is kept across calls, so a failed lock later only retries the lock.
    if (!archive_) {
        // The archive is made and brought up to date by its writer, never
        // here: two connections that make one file at once can leave the
        // writer's without the archive. Until then this waits, quietly.
        if (SchemaVersionAt(options_.ArchivePath) < ArchiveSchemaVersion) {
            SetProblem(QString(), ForwarderState::Starting);
            return false;
        }
        ArchiveOpenOptions open = options_.Open;
        ArchiveError error;
        // Forced on, since outcomes are written back to the archive.
        open.Write = true;
        archive_ = Archive::Open(options_.ArchivePath, open, error);
        if (!archive_) {
            SetProblem(QStringLiteral("forwarding waits: ") + error.Text, ForwarderState::Blocked);
            return false;
        }
        outbox_ = std::make_unique<Outbox>(*archive_);
        // SQLite changes data_version only for commits made by other connections, so this worker's
        // own writes do not wake it.
        dataVersion_ = std::make_unique<SqliteStatement>(archive_->Db(), "PRAGMA data_version");
    }
    if (!lock_) {
        lock_ = std::make_unique<QLockFile>(LockPath());
        lock_->setStaleLockTime(0); // stale only when its program has ended
    }
    // tryLock(0) does not wait; a lock already held is not taken again.
    if (!lock_->isLocked() && !lock_->tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        // Holder information is shown only when the lock is held by another process; any other
        // failure blocks.
        if (lock_->error() == QLockFile::LockFailedError && lock_->getLockInfo(&pid, &host, &app))
            SetProblem(QStringLiteral("forwarding waits: another program (%1, process %2) "
                                      "forwards from the archive %3; this one takes over when "
                                      "it ends")
                           .arg(app.isEmpty() ? QStringLiteral("?") : app)
                           .arg(pid)
                           .arg(path),
                       ForwarderState::OtherProgram);
        else
            SetProblem(QStringLiteral("forwarding waits: the lock file %1 cannot be made")
                           .arg(QDir::toNativeSeparators(LockPath())),
                       ForwarderState::Blocked);
        return false;
    }
    // The URLs' queues (new ones added) and their figures.
    bool ok = outbox_->Begin();
    for (auto& t : targets_) {
        if (!ok) break;
        const auto id = outbox_->TargetId(t->Status.Url);
        ok = id.has_value();
        if (ok) t->Id = *id;
    }
    ok = ok && outbox_->Commit();
    // A failure in any step, Commit included, rolls back the whole transaction.
    if (!ok) {
        outbox_->Rollback();
        ArchiveFailed();
        return false;
    }
    // The figures are read after the commit, one URL at a time.
    for (auto& t : targets_) {
        OutboxTarget read;
        read.Id = t->Id;
        if (!outbox_->Read(read)) {
            ArchiveFailed();
            return false;
        }
        t->Status.Sent = read.Sent;
        t->Status.Waiting = read.Waiting;
        t->Status.Refused = read.Refused;
        t->Status.LastError = read.LastError;
        t->Status.LastErrorUtcMs = read.LastErrorUtcMs;
        t->Status.NextTryUtcMs.reset(); // a new start tries at once
        t->Status.Known = true;
        // Cleared so that the first Pump reads from the archive.
        t->Exhausted = false;
    }
    active_ = true;
    SetProblem(QString(), ForwarderState::Forwarding);
    // With lastDataVersion_ at -1 this always calls Wake, which recounts and pumps every URL.
    CheckChanges();
    for (auto& t : targets_) Publish(*t, true);
    return true;
}

// Reads archive_'s last error, so it is only called once the archive is open; the state stays
// Forwarding once active, so the poll keeps retrying.
void ForwardWorker::ArchiveFailed() {
    SetProblem(QStringLiteral("forwarding waits: ") + archive_->LastError().Text,
               active_ ? ForwarderState::Forwarding : ForwarderState::Blocked);
}

void ForwardWorker::Wake() {
    if (!active_ || stopping_) return;
    // Exhausted is cleared because a commit or another connection may have queued new receptions;
    // Pump still does nothing for a target with a reply or an unrecorded outcome.
    for (auto& t : targets_) {
        Recount(*t);
        t->Exhausted = false;
        Pump(*t);
    }
}

void ForwardWorker::CheckChanges() {
    // Changes by other connections (the writer's included) since the last look.
    dataVersion_->Reset();
    if (dataVersion_->Step() != SQLITE_ROW) return;
    const std::int64_t version = dataVersion_->Int(0);
    // Reset again after reading, so the statement does not keep a read transaction open between
    // polls.
    dataVersion_->Reset();
    if (version == lastDataVersion_) return;
    lastDataVersion_ = version;
    Wake();
}

void ForwardWorker::Recount(Target& t) {
    const auto waiting = outbox_->CountWaiting(t.Id);
    const auto refused = outbox_->CountRefused(t.Id);
    // If either count fails, the previous figures are kept and nothing is published.
    if (!waiting || !refused) return;
    if (*waiting == t.Status.Waiting && *refused == t.Status.Refused) return;
    t.Status.Waiting = *waiting;
    t.Status.Refused = *refused;
    Publish(t, false);
}

void ForwardWorker::Pump(Target& t) {
    // One request per target at a time, and none while an outcome waits to be written.
    if (!active_ || stopping_ || t.Reply || t.Unrecorded) return;
    const auto now = Clock::now();
    auto due = t.NotBefore;
    // Example: interval 250 ms, last start at t, now t+100 ms: due is t+250 ms, so Next waits 150
    // ms. A later NotBefore from a back-off wins through the max.
    if (t.Started && interval_.count() > 0)
        due = std::max(due, t.LastStart + std::chrono::duration_cast<Clock::duration>(interval_));
    if (now < due) {
        const auto wait = std::chrono::ceil<Ms>(due - now).count();
        // QTimer takes an int, so waits are capped at a day; when it fires, Pump works out the
        // rest.
        t.Next.start(static_cast<int>(std::min<std::int64_t>(wait, 24 * 3600 * 1000)));
        return;
    }
    if (t.Queue.empty()) {
        if (t.Exhausted) return;
        std::vector<OutboxItem> items;
        if (!outbox_->Waiting(t.Id, RefillSize, items)) {
            ArchiveFailed();
            return;
        }
        // Fewer than 256 means the archive had no more; exactly 256 means the next empty queue
        // asks again.
        t.Exhausted = items.size() < static_cast<std::size_t>(RefillSize);
        for (OutboxItem& item : items) t.Queue.push_back(std::move(item));
        // Nothing waiting: the target idles until Wake or CheckChanges.
        if (t.Queue.empty()) return;
    }
    Send(t);
}

void ForwardWorker::Send(Target& t) {
    const OutboxItem& item = t.Queue.front();
    // Such items are refused without a request, and Apply takes them off the queue.
    if (!item.UtcMs || item.Frame.size() != 90) {
        // Never sent: a reception without a known time (or not a beacon).
        Outcome o;
        o.What = ForwardState::Refused;
        o.ReceptionId = item.ReceptionId;
        o.Text = item.UtcMs ? QStringLiteral("not a 90-byte frame: never sent")
                            : QStringLiteral("no known UTC reception time: never sent");
        o.AtUtcMs = UtcNowMs();
        Record(t, o);
        return;
    }
    QNetworkRequest request(t.Address);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArray("OrvantaTelemetryDecoder/") + VersionNumber);
    // Set on the request as well as on the manager, so no redirect is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    t.Answer.clear();
    t.TimedOut = false;
    // Stamped before the post, so the rate interval counts from request start to request start.
    t.LastStart = Clock::now();
    t.Started = true;
    QNetworkReply* reply =
        nam_->post(request, SidsRequestBody(options_.Settings, *item.UtcMs, item.Frame));
    t.Reply = reply;
    Target* p = &t;
    // The whole part is read to drain the reply; with 4000 bytes kept and a 500-byte part, 96 are
    // added.
    connect(reply, &QNetworkReply::readyRead, this, [p, reply] {
        // Only the start of an answer is kept, however long it is.
        const QByteArray part = reply->readAll();
        if (p->Answer.size() < KeptAnswerBytes)
            p->Answer += part.left(KeptAnswerBytes - p->Answer.size());
    });
    connect(reply, &QNetworkReply::finished, this, [this, p] { OnFinished(*p); });
    t.Timeout.start(options_.TimeoutMs);
}

void ForwardWorker::OnFinished(Target& t) {
    // Exchanged first so a second finished signal, or a reply already dropped, does nothing.
    QNetworkReply* reply = std::exchange(t.Reply, nullptr);
    if (!reply) return;
    t.Timeout.stop();
    // Deleted later because this runs inside the reply's own signal.
    reply->deleteLater();
    if (stopping_) return;
    const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
    if (t.Answer.size() < KeptAnswerBytes) t.Answer += rest.left(KeptAnswerBytes - t.Answer.size());

    Outcome o;
    o.ReceptionId = t.Queue.front().ReceptionId;
    o.AtUtcMs = UtcNowMs();
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::optional<std::int64_t> retryAfter;
    // An HTTP status exists only when a response arrived; timeouts and network errors take the
    // else branch.
    if (statusAttr.isValid()) {
        const int status = statusAttr.toInt();
        o.HttpStatus = status;
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        const QString statusLine = QStringLiteral("HTTP %1%2")
                                       .arg(status)
                                       .arg(reason.isEmpty() ? QString() : u' ' + reason);
        const QString line = FirstLine(t.Answer);
        if (status >= 200 && status < 300) {
            o.What = ForwardState::Sent;
        } else if (status >= 400 && status < 500 && status != 408 && status != 429) {
            o.What = ForwardState::Refused;
            o.Text = line.isEmpty() ? statusLine : line;
        } else if (status >= 300 && status < 400) {
            o.What = ForwardState::Waiting;
            const QString location = FirstLine(reply->rawHeader(QByteArrayLiteral("Location")));
            o.Text = location.isEmpty()
                         ? statusLine + QStringLiteral(": a redirect, not followed")
                         : statusLine + QStringLiteral(": redirected to %1, not followed (set "
                                                       "FORWARD_URL to it)")
                                            .arg(location);
        } else {
            o.What = ForwardState::Waiting;
            // Example: 503 "Service Unavailable" with body "busy" gives "HTTP 503 Service
            // Unavailable: busy".
            o.Text = line.isEmpty() ? statusLine : statusLine + QStringLiteral(": ") + line;
            if (reply->hasRawHeader(QByteArrayLiteral("Retry-After")))
                retryAfter = RetryAfterMs(reply->rawHeader(QByteArrayLiteral("Retry-After")));
        }
    } else {
        o.What = ForwardState::Waiting;
        // TimeoutMs 2500 gives "no answer within 2.5 s".
        o.Text = t.TimedOut ? QStringLiteral("no answer within %1 s")
                                  .arg(QLocale::c().toString(options_.TimeoutMs / 1000.0))
                            : reply->errorString();
    }
    if (o.What == ForwardState::Waiting) {
        const int failures = t.Failures + 1;
        // BackoffFirstMs 1000 gives 1000, 2000 and 4000 ms after the first three failures, up to
        // BackoffMaxMs; the exponent is capped at 40 so pow stays finite.
        double delay = static_cast<double>(options_.BackoffFirstMs) *
                       std::pow(2.0, std::min(failures - 1, 40));
        delay = std::min(delay, static_cast<double>(options_.BackoffMaxMs));
        o.DelayMs = static_cast<std::int64_t>(delay);
        // Retry-After can lengthen the delay but never shorten it: back-off 4000 ms, Retry-After
        // 120 s, RetryAfterMaxMs 60000 gives 60000 ms.
        if (retryAfter)
            o.DelayMs = std::max<std::int64_t>(
                o.DelayMs, std::min<std::int64_t>(*retryAfter, options_.RetryAfterMaxMs));
    }
    Record(t, o);
}

void ForwardWorker::Record(Target& t, const Outcome& outcome) {
    // Stored before the write, so a failed write keeps it for TryRecord and blocks Pump meanwhile.
    t.Unrecorded = outcome;
    TryRecord(t);
}

void ForwardWorker::TryRecord(Target& t) {
    const Outcome o = *t.Unrecorded;
    // Only a Waiting outcome has a next try; the others clear it.
    const std::optional<std::int64_t> nextTry =
        o.What == ForwardState::Waiting ? std::optional<std::int64_t>(o.AtUtcMs + o.DelayMs)
                                        : std::nullopt;
    const bool failed = o.What != ForwardState::Sent;
    bool ok = outbox_->Begin();
    if (ok) {
        // The reception's state and the URL's last error and next try are written in one
        // transaction.
        switch (o.What) {
        case ForwardState::Sent:
            // A Sent outcome always has a status, since it comes only from a 2xx answer.
            ok = outbox_->MarkSent(t.Id, o.ReceptionId, o.AtUtcMs, *o.HttpStatus);
            break;
        case ForwardState::Refused:
            ok = outbox_->MarkRefused(t.Id, o.ReceptionId, o.AtUtcMs, o.HttpStatus, o.Text);
            break;
        case ForwardState::Waiting:
            ok = outbox_->MarkRetry(t.Id, o.ReceptionId, o.HttpStatus, o.Text, *nextTry);
            break;
        }
        // A success keeps the previous last error rather than clearing it.
        const QString lastError = failed ? o.Text : t.Status.LastError;
        const auto lastErrorAt =
            failed ? std::optional<std::int64_t>(o.AtUtcMs) : t.Status.LastErrorUtcMs;
        ok = ok && outbox_->SetTargetState(t.Id, lastError, lastErrorAt, nextTry);
        ok = ok && outbox_->Commit();
    }
    if (!ok) {
        outbox_->Rollback();
        if (stopping_) return;
        // Nothing more is sent to this URL before the answer is recorded.
        if (archive_->LastError().Kind == ArchiveErrorKind::Busy)
            t.RecordLater.start(BusyRetryMs);
        else
            ArchiveFailed(); // the poll tries again
        return;
    }
    t.Unrecorded.reset();
    if (!stopping_) Apply(t, o);
}

void ForwardWorker::Apply(Target& t, const Outcome& o) {
    ForwardTargetStatus& s = t.Status;
    bool now = false;
    // A successful write clears any archive problem shown before.
    if (!problem_.isEmpty()) SetProblem(QString(), ForwarderState::Forwarding);
    switch (o.What) {
    case ForwardState::Sent:
        t.Queue.pop_front();
        t.Failures = 0;
        t.NotBefore = {};
        s.Sent += 1;
        s.Waiting = std::max<std::int64_t>(0, s.Waiting - 1);
        s.NextTryUtcMs.reset();
        // Recovered fires only on the first success after a failure, and the status is published
        // at once.
        if (s.Failing) {
            s.Failing = false;
            now = true;
            emit Recovered(s.Url);
        }
        break;
    case ForwardState::Refused:
    case ForwardState::Waiting:
        // A refusal counts as a failure for the Failing flag, though the queue moves on and the
        // back-off resets.
        if (o.What == ForwardState::Refused) {
            t.Queue.pop_front();
            t.Failures = 0;
            t.NotBefore = {};
            s.Refused += 1;
            s.Waiting = std::max<std::int64_t>(0, s.Waiting - 1);
            s.NextTryUtcMs.reset();
            s.LastError =
                o.HttpStatus ? QStringLiteral("refused: HTTP %1: %2").arg(*o.HttpStatus).arg(o.Text)
                             : QStringLiteral("refused: ") + o.Text;
        } else {
            t.Failures += 1;
            // NotBefore is steady time for scheduling, and NextTryUtcMs is the same moment on the
            // wall clock for the status.
            t.NotBefore = Clock::now() + Ms(o.DelayMs);
            s.NextTryUtcMs = o.AtUtcMs + o.DelayMs;
            s.LastError = o.Text;
            now = true;
        }
        s.LastErrorUtcMs = o.AtUtcMs;
        if (!s.Failing) {
            s.Failing = true;
            now = true;
            emit Failing(s.Url, s.LastError);
        }
        break;
    }
    Publish(t, now);
    // The next request from the event loop, not from within this one's
    // handling.
    t.Next.start(0);
}

void ForwardWorker::Publish(Target& t, bool now) {
    {
        std::lock_guard lock(shared_->Mutex);
        // The shared copy is updated on every call; only the signal is throttled.
        if (t.Index < shared_->Targets.size()) shared_->Targets[t.Index] = t.Status;
    }
    const auto clockNow = Clock::now();
    const auto due = t.LastPublish + Ms(options_.StatusIntervalMs);
    // StatusIntervalMs 1000, last emit at t, call at t+300 ms: PublishLater fires after 700 ms,
    // and calls in between do not restart it.
    if (now || clockNow >= due) {
        t.PublishLater.stop();
        t.LastPublish = clockNow;
        emit TargetChanged(t.Status);
    } else if (!t.PublishLater.isActive()) {
        t.PublishLater.start(static_cast<int>(std::chrono::ceil<Ms>(due - clockNow).count()));
    }
}

// ---------------------------------------------------------------- the front

Forwarder::Forwarder(const ForwarderOptions& options, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    // Needed for these types to cross the queued connections between the threads.
    qRegisterMetaType<orv::ForwardTargetStatus>();
    qRegisterMetaType<orv::ArchiveCommit>();
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("forwarder"));
    // Has no parent, so it can be moved to the thread; the destructor deletes it.
    worker_ = new ForwardWorker(options, shared_);
    worker_->moveToThread(thread_);
    connect(worker_, &ForwardWorker::TargetChanged, this, &Forwarder::TargetChanged);
    connect(worker_, &ForwardWorker::Failing, this, &Forwarder::Failing);
    connect(worker_, &ForwardWorker::Recovered, this, &Forwarder::Recovered);
    connect(worker_, &ForwardWorker::ProblemChanged, this, &Forwarder::ProblemChanged);
    connect(thread_, &QThread::started, worker_, &ForwardWorker::Start);
    thread_->start();
}

Forwarder::~Forwarder() {
    // Runs Stop on the worker's thread and blocks until it returns; calling this from the worker's
    // thread would deadlock.
    QMetaObject::invokeMethod(worker_, &ForwardWorker::Stop, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    // Deleted only after the thread has ended, so no slot can still be running.
    delete worker_;
}

void Forwarder::WatchWriter(ArchiveWriter& writer) {
    // The writer and the worker live in different threads, so each Committed signal is queued to
    // the worker's thread.
    connect(&writer, &ArchiveWriter::Committed, worker_, &ForwardWorker::OnCommitted);
}

void Forwarder::Wake() {
    QMetaObject::invokeMethod(worker_, &ForwardWorker::Wake, Qt::QueuedConnection);
}

std::vector<ForwardTargetStatus> Forwarder::Status() const {
    std::lock_guard lock(shared_->Mutex);
    // Returns a copy, taken under the mutex that the worker writes under.
    return shared_->Targets;
}

QString Forwarder::Problem() const {
    std::lock_guard lock(shared_->Mutex);
    return shared_->Problem;
}

ForwarderState Forwarder::State() const {
    std::lock_guard lock(shared_->Mutex);
    return shared_->State;
}

} // namespace orv

#include "forwarder.moc"
