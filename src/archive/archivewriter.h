#pragma once
// The archive writer: takes every received beacon from the thread that
// decodes (the window's, or orvanta-tlm's) and writes it into the archive on a
// thread of its own, so that the caller never waits on the disk.
//
// How to use it (the window, orvanta-tlm listen, orvanta-tlm archive import):
//
//     ArchiveWriterOptions options;
//     options.Path = files.Archive;          // FileLocations::Archive
//     options.CreateDir = files.CreateLogDir;
//     options.Station = config.Callsign;     // conf.ini CALLSIGN
//     ArchiveWriter writer(options);         // opens on its own thread
//     state.Receptions = &writer;            // every beacon goes in from now on
//     connect(&writer, &ArchiveWriter::ProblemChanged, ...);  // status line
//     ...
//     state.Receptions = nullptr;            // before the writer goes
//
// Only with conf.ini's ARCHIVE not "NO" (ConfIni::ArchiveOn).
//
// Forwarding (forwarder.h): with ForwardUrls set (the checked FORWARD_URL of
// CheckForwardSettings), every live reception with a known UTC time is put in
// the forwarding queue of each URL in the transaction that adds it, so the
// queue is exactly as durable as the archive; with ForwardFiles the
// receptions of file loads as well (orvanta-tlm forward), those the archive
// held already included. Committed tells how many rows were queued. The frame
// sources call Receive for every beacon and BeginFile/EndFile around each file
// they load (see reception.h); nothing else is needed.
//
// What it writes when:
// - the beacons of one file load go into one transaction, committed when the
//   load ends (EndFile);
// - live beacons are gathered and committed at most once a second, each
//   within about a second of its arrival;
// - the destructor commits everything handed over and stops the thread.
//
// The queue between the caller and the thread is bounded. When it is full
// (the disk stalls), a beacon is not archived and counted, unless
// WaitWhenFull lets the caller wait (orvanta-tlm archive import). A failed
// transaction (full disk, read-only archive, a file that is no archive) loses
// its beacons for the archive only, and the writer goes on with the next; the
// daily log keeps every live frame, and loading a file again adds what is
// missing. Problems are told once per episode through ProblemChanged, not
// once per beacon.

#include "archive.h"
#include "reception.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orv {

class Outbox;

struct ArchiveWriterOptions {
    QString Path;
    // Makes the archive's folder when it is missing.
    bool CreateDir = false;
    // The station's CALLSIGN, recorded with each reception (may be empty).
    QString Station;
    // The caller waits for room in a full queue instead of losing the beacon.
    bool WaitWhenFull = false;
    // Live beacons are committed at most this often.
    int CommitIntervalMs = 1000;
    // Beacons that may wait for the thread.
    std::size_t QueueCapacity = std::size_t{1} << 18;
    // An archive that could not be opened is tried again after this long.
    int ReopenIntervalMs = 10000;
    // Busy timeout and, for tests, a size limit.
    ArchiveOpenOptions Open;
    // The servers live receptions with a known time are queued for; empty:
    // forwarding is off.
    QStringList ForwardUrls;
    // The receptions of file loads are queued as well.
    bool ForwardFiles = false;
};

// What one committed transaction added.
struct ArchiveCommit {
    std::int64_t Beacons = 0;
    std::int64_t Receptions = 0;
    // The ids of the receptions it added (rising), 0 when none.
    std::int64_t FirstReceptionId = 0;
    std::int64_t LastReceptionId = 0;
    // The earliest and latest known time of those receptions, in ms since 1970.
    std::optional<std::int64_t> FirstUtcMs;
    std::optional<std::int64_t> LastUtcMs;
    // The receptions it put in the forwarding queue (of one URL or more).
    std::int64_t Queued = 0;
};

// Totals since the writer started.
struct ArchiveWriterCounts {
    std::int64_t Received = 0;    // handed to Receive
    std::int64_t Beacons = 0;     // new beacons committed
    std::int64_t Receptions = 0;  // new receptions committed
    std::int64_t Duplicates = 0;  // receptions the archive held already
    std::int64_t NotArchived = 0; // lost to a full queue or a failed write
    std::int64_t Queued = 0;      // receptions put in the forwarding queue
};

class ArchiveWriter : public QObject, public ReceptionSink {
    Q_OBJECT
  public:
    explicit ArchiveWriter(const ArchiveWriterOptions& options, QObject* parent = nullptr);
    // Commits what was handed over and stops the thread.
    ~ArchiveWriter() override;

    // --- ReceptionSink: on the caller's thread; never waits on the disk.
    void Receive(const Reception& reception) override;
    void BeginFile(const ReceptionOrigin& origin) override;
    void EndFile() override;

    // Waits until the archive was opened (or could not be); its error.
    ArchiveError WaitUntilOpen();
    // Waits until everything handed over so far is committed (or lost);
    // true when nothing was lost since the writer started. Outside a file
    // load only. For the command-line tool and tests.
    bool Flush();

    // Beacons and marks handed over that the thread has not taken yet, and
    // how many may wait at most (ArchiveWriterOptions::QueueCapacity). A
    // caller that must not lose beacons (the window's file loads) hands more
    // over only while the queue has room. Any thread.
    std::size_t QueueDepth() const;
    std::size_t QueueCapacity() const { return options_.QueueCapacity; }
    // Waits at most timeout until fewer than depth wait in the queue; true
    // when they do.
    bool WaitForQueueBelow(std::size_t depth, std::chrono::milliseconds timeout);

    // The current problem, empty when the last write succeeded. Any thread.
    QString Problem() const;
    ArchiveWriterCounts Counts() const;
    const QString& Path() const { return options_.Path; }

  signals:
    // Emitted on the writer's thread (queued to receivers on others): a
    // problem began or changed, or ended (empty text).
    void ProblemChanged(const QString& text);
    // A transaction was committed.
    void Committed(const orv::ArchiveCommit& commit);

  private:
    // One entry of the queue: a beacon, or a mark.
    struct Item {
        enum class Kind : std::uint8_t { Reception, BeginFile, EndFile, Flush };
        Kind What = Kind::Reception;
        bool HasTime = false;
        bool Live = false;        // from a live source, not a file
        std::uint32_t Origin = 0; // index into origins_
        std::int64_t UtcMs = 0;
        std::uint64_t Ticket = 0; // of a flush
        char Frame[90] = {};
    };
    void Push(const Item& item);
    void Run();
    void Handle(const Item& item);
    void WriteLive();
    bool EnsureArchive();
    bool EnsureWrite();
    void Write(const Item& item);
    // Queues a written reception for forwarding when it is to be sent; false
    // on failure (the archive's LastError says why).
    bool Forward(const Item& item, Archive::Added added);
    void Commit();
    void Lose(std::int64_t count, const ArchiveError& error);
    void SetProblem(const QString& text);

    const ArchiveWriterOptions options_;
    const std::string station_;

    // Shared between the caller and the thread.
    mutable std::mutex mutex_;
    std::condition_variable wake_; // the thread: work, or stop
    std::condition_variable room_; // callers: room in the queue, flushes done
    std::vector<Item> queue_;
    std::vector<ReceptionOrigin> origins_;
    std::size_t lastOrigin_ = 0;
    std::uint64_t flushTickets_ = 0;
    std::uint64_t flushesDone_ = 0;
    bool opened_ = false;
    bool stop_ = false;
    ArchiveError openError_;
    QString problem_;
    ArchiveWriterCounts counts_;

    // The thread's own.
    std::unique_ptr<Archive> archive_;
    std::unique_ptr<Outbox> outbox_; // with ForwardUrls only
    std::chrono::steady_clock::time_point lastOpenTry_{};
    std::chrono::steady_clock::time_point lastCommit_{};
    std::vector<Item> live_;
    int fileDepth_ = 0;
    bool fileFailed_ = false;
    std::optional<std::int64_t> stationId_;
    std::vector<std::optional<std::int64_t>> originIds_;
    ArchiveCommit pending_;
    std::int64_t pendingDuplicates_ = 0;
    std::thread thread_;
};

} // namespace orv

Q_DECLARE_METATYPE(orv::ArchiveCommit)
