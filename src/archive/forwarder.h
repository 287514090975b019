#pragma once
// The forwarder: sends the receptions waiting in the archive's forwarding
// queue (outbox.h) to the telemetry servers of FORWARD_URL, by the Simple
// Downlink Share convention: one form-encoded HTTP POST per reception and
// server, and records each answer in the archive.
//
// How to use it (the window, orvanta-tlm listen, orvanta-tlm forward):
//
//     const ForwardSetup setup = CheckForwardSettings(config);  // conf.ini
//     if (setup.Is == ForwardSetup::State::Invalid) ...;  // setup.Problem, once
//     ArchiveWriterOptions archive;  ...
//     if (setup.Is == ForwardSetup::State::Ready)
//         archive.ForwardUrls = setup.Settings.Urls;      // live beacons queued
//     ArchiveWriter writer(archive);
//     ForwarderOptions options;
//     options.ArchivePath = archive.Path;
//     options.Settings = setup.Settings;
//     Forwarder forwarder(options);          // runs on a thread of its own
//     forwarder.WatchWriter(writer);         // sends each commit at once
//     connect(&forwarder, &Forwarder::Failing, ...);      // status line
//     connect(&forwarder, &Forwarder::Recovered, ...);    // status line
//     connect(&forwarder, &Forwarder::TargetChanged, ...);// per-URL figures
//     connect(&forwarder, &Forwarder::ProblemChanged, ...);
//     ...
//     // Destroying it stops it: a request in flight is abandoned and its
//     // reception stays waiting. Destroy it before the writer.
//
// Every signal is delivered on the thread the Forwarder was made on (queued
// from its own thread). Nothing of it ever runs on the caller's thread but
// those deliveries and the snapshots below: a live arrival is never delayed,
// it only enters the archive writer's queue.
//
// What it does:
// - Its own thread, event loop and SQLite connection to the archive. One
//   program at a time forwards from one archive (a lock file beside it,
//   released by the system when the program ends, kill -9 included); another
//   waits, says so through ProblemChanged, and takes over when that one ends.
//   Receptions queued by any program are found within PollIntervalMs, those
//   of the watched writer at once.
// - Per URL: one request at a time, in the order of the receptions, at most
//   MaxPerSecond requests a second; the request times out after TimeoutMs.
// - A 2xx answer: the reception is sent (time and status recorded) and never
//   sent there again. A 4xx but 408 and 429: refused, with the first line of
//   the answer, and not tried again (orvanta-tlm forward --retry-refused puts
//   it back). Anything else (no connection, no answer in time, 3xx, 408, 429,
//   5xx): it stays waiting and the URL waits BackoffFirstMs, doubling to
//   BackoffMaxMs, or longer when Retry-After asks (at most RetryAfterMaxMs),
//   before the same reception is tried again.
// - No redirect is followed (see forwarder.cpp), certificates are checked
//   against the system's store as Qt does by default (there is no switch to
//   turn that off), and the proxy of the http_proxy, https_proxy and
//   no_proxy environment variables is used.

#include "archive.h"
#include "confini.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

class QThread;

namespace orv {

class ArchiveWriter;
class ForwardWorker;

struct ForwarderOptions {
    // The archive: made and brought up to date by an ArchiveWriter (or
    // Archive::Open for writing); the forwarder waits until it is.
    QString ArchivePath;
    // Station, position, NORAD id and URLs: CheckForwardSettings's.
    ForwardSettings Settings;
    // A request without an answer after this long is given up.
    int TimeoutMs = 10000;
    // The back-off after a failure: first, doubling up to max.
    int BackoffFirstMs = 5000;
    int BackoffMaxMs = 10 * 60 * 1000;
    // Retry-After is honoured up to this long.
    int RetryAfterMaxMs = 60 * 60 * 1000;
    // Requests per second and URL at most; 0: no limit (benchmarks).
    double MaxPerSecond = 10;
    // Receptions queued by other programs are looked for this often, and a
    // lock held by another program is tried again this often.
    int PollIntervalMs = 1000;
    // Per-URL figures are told at most this often (a change of state at once).
    int StatusIntervalMs = 250;
    // The SQLite connection's options (its busy timeout: how long one write of
    // the forwarder waits for another program's transaction at a time).
    ArchiveOpenOptions Open;
};

enum class ForwarderState {
    Starting,     // opening the archive and taking its forwarding lock
    Forwarding,   // sending
    OtherProgram, // another program forwards from the archive: waiting for it to end
    Blocked,      // the archive (or its lock file) cannot be used now: tried again
};

// What the Archive window and forward --status show of one URL.
struct ForwardTargetStatus {
    QString Url;
    std::int64_t Sent = 0;
    std::int64_t Waiting = 0;
    std::int64_t Refused = 0;
    // The last failure or refusal, empty when none; and when it came.
    QString LastError;
    std::optional<std::int64_t> LastErrorUtcMs;
    // When the next try comes (ms since 1970 UTC): set while the URL waits out
    // a back-off after a failure.
    std::optional<std::int64_t> NextTryUtcMs;
    // Between a failure and the next 2xx answer.
    bool Failing = false;
    // The figures were read from the archive (false until the forwarder runs).
    bool Known = false;
};

// The texts of the status line: one when forwarding to a URL starts failing,
// one when it works again.
QString ForwardFailingText(const QString& url, const QString& reason);
QString ForwardRecoveredText(const QString& url);

// "2021-04-21T10:13:19.123Z": a reception time as the request gives it.
QString SidsTimestamp(std::int64_t utcMs);
// The form-encoded body of the request for one reception of a 90-byte frame:
// noradID, source, timestamp, frame, locator, longitude, latitude, version.
QByteArray SidsRequestBody(const ForwardSettings& settings, std::int64_t utcMs,
                           std::string_view frame);

class Forwarder : public QObject {
    Q_OBJECT
  public:
    explicit Forwarder(const ForwarderOptions& options, QObject* parent = nullptr);
    // Stops the thread; receptions in flight stay waiting.
    ~Forwarder() override;

    // Receptions the writer queues are sent as soon as it commits them.
    void WatchWriter(ArchiveWriter& writer);
    // Looks for newly queued receptions now. Any thread.
    void Wake();

    // Snapshots, any thread.
    std::vector<ForwardTargetStatus> Status() const;
    // Why nothing is sent (the archive cannot be used, another program
    // forwards from it); empty while forwarding works.
    QString Problem() const;
    ForwarderState State() const;
    // Holds the archive's forwarding lock and has read the queues.
    bool Forwarding() const { return State() == ForwarderState::Forwarding; }

    // What the thread shares with the Forwarder.
    struct Shared {
        mutable std::mutex Mutex;
        std::vector<ForwardTargetStatus> Targets;
        QString Problem;
        ForwarderState State = ForwarderState::Starting;
    };

  signals:
    // The figures of one URL changed (at most every StatusIntervalMs).
    void TargetChanged(const orv::ForwardTargetStatus& status);
    // Forwarding to url started failing (a failure or refusal after a 2xx
    // answer or the start); reason as in LastError. Once per episode.
    void Failing(const QString& url, const QString& reason);
    // The first 2xx answer of url after Failing.
    void Recovered(const QString& url);
    // A problem began or changed, or ended (empty text).
    void ProblemChanged(const QString& text);

  private:
    std::shared_ptr<Shared> shared_;
    QThread* thread_ = nullptr;
    ForwardWorker* worker_ = nullptr;
};

} // namespace orv

Q_DECLARE_METATYPE(orv::ForwardTargetStatus)
