#pragma once
// The window's station archive and forwarding: an ArchiveWriter that takes
// every beacon the frame sources give (live arrivals, opened KISS logs and
// SatNOGS exports, with their UTC reception times) and, with FORWARD = YES, a
// Forwarder that sends the live ones to the telemetry servers. Both work on
// threads of their own; the window only hands beacons over and shows what
// they report in the status line, once per episode.
//
// A file load hands its beacons over as fast as it decodes them, faster than
// any disk takes them. The writer's queue is bounded and a full queue loses
// beacons, so the part hands a beacon over only while the queue is below
// three quarters of its capacity; the others wait here, in order, and a timer
// hands them on as the writer takes the queue, one slice per event-loop turn.
// The window never waits for the writer, and no beacon of a file is lost.

#include "archivewriter.h"
#include "confini.h"
#include "display.h"
#include "filelocations.h"
#include "forwarder.h"
#include "programstate.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace orv {

struct StationArchiveOptions {
    // The archive; empty: the archive is off (ARCHIVE = NO).
    QString Path;
    // Makes its folder when missing (the per-user data folder).
    bool CreateDir = false;
    // conf.ini's CALLSIGN and forwarding settings.
    QString Station;
    ForwardSetup Forward;
    // Beacons that may wait in the writer's queue (tests give few). A file
    // load waits between its parts for the writer anyway, so a queue of a
    // few hundred milliseconds of writing is enough: 120 bytes a beacon,
    // twice (the queue and the batch the thread writes).
    std::size_t QueueCapacity = std::size_t{1} << 15;
    // Beacons that may wait here for the writer before they are lost, so that
    // memory stays bounded while the disk stalls.
    std::size_t BacklogCapacity = std::size_t{1} << 21;
    // The forwarder's timing (tests shorten the back-off).
    ForwarderOptions ForwardTiming;
    // The writer's SQLite options (tests limit the size: a full disk).
    ArchiveOpenOptions Open;
};

// The options of conf.ini at the program's file locations: the archive beside
// the daily log unless ARCHIVE = NO.
StationArchiveOptions StationArchiveOptionsFor(const ConfIni& config, const FileLocations& files);

class StationArchive : public QObject, public ReceptionSink {
    Q_OBJECT
  public:
    // state: its Receptions is set to this part while the archive runs.
    // display: the status line.
    StationArchive(ProgramState& state, Display& display, QObject* parent = nullptr);
    // Hands what waits here to the writer (waiting for room a bounded time),
    // stops the forwarder and commits what the writer holds.
    ~StationArchive() override;

    // Stops what runs and starts anew with options. Forwarding settings that
    // are missing or malformed, or forwarding without the archive, give one
    // status text and no forwarding.
    void Start(const StationArchiveOptions& options);
    // Stops the forwarder and the writer (after handing everything over).
    void Stop();

    // The archive's file; empty while it is off.
    QString Path() const;
    ArchiveWriter* Writer() const { return writer_.get(); }
    Forwarder* Forwarding() const { return forwarder_.get(); }
    // The URLs forwarded to, in the order of FORWARD_URL, with their latest
    // figures.
    std::vector<ForwardTargetStatus> ForwardTargets() const;
    // Beacons waiting here for room in the writer's queue.
    std::size_t Backlog() const { return backlog_.size(); }
    // Lets a file load wait, at its next pause, until what waits here is back
    // under one slice: the backlog then stays bounded whatever the file's
    // size, and no beacon of it is lost. Events are processed meanwhile, so
    // the window answers and Exit ends the wait (abandoned() true). A writer
    // that takes nothing for EndWaitMs (a hung disk) is waited for no
    // longer: the load goes on and the backlog's own cap holds.
    void WaitUntilCaughtUp(const std::function<bool()>& abandoned);
    // Waits (processing no events) until everything handed to this part is
    // committed; true when nothing was lost. For tests and the end.
    bool Flush();

    // --- ReceptionSink: never waits.
    void Receive(const Reception& reception) override;
    void BeginFile(const ReceptionOrigin& origin) override;
    void EndFile() override;

  signals:
    // New receptions were committed.
    void Archived();
    // The figures of a forwarding URL changed.
    void ForwardTargetChanged(const orv::ForwardTargetStatus& status);

  private:
    struct Waiting {
        enum class Kind : std::uint8_t { Reception, BeginFile, EndFile };
        Kind What = Kind::Reception;
        bool HasTime = false;
        std::uint32_t Origin = 0; // index into origins_
        std::int64_t UtcMs = 0;
        char Frame[90] = {};
    };
    // Whether an item may go to the writer now.
    bool WriterHasRoom() const;
    std::uint32_t OriginIndex(const ReceptionOrigin& origin);
    void Hold(const Waiting& item);
    void HandOn(const Waiting& item);
    // Hands on what waits while the writer's queue has room; at most a slice.
    void Drain();
    // Hands on everything, waiting for room at most a bounded time.
    void DrainAll();
    void ShowProblem(const QString& text);
    void ShowWriterProblem(const QString& text);

    ProgramState& state_;
    Display& display_;
    StationArchiveOptions options_;
    std::unique_ptr<ArchiveWriter> writer_;
    std::unique_ptr<Forwarder> forwarder_;
    std::map<QString, ForwardTargetStatus> targets_;
    // The writer's problem shown last.
    QString writerProblem_;
    std::deque<Waiting> backlog_;
    std::vector<ReceptionOrigin> origins_;
    std::size_t highWater_ = 0;
    bool backlogFull_ = false;
    QTimer drainTimer_;
};

} // namespace orv
