/*
 * Moves receptions from caller threads to one worker thread that writes them into the archive.
 * Push puts fixed-size Items into queue_ under mutex_ and wakes the thread through wake_. Run
 * takes the whole queue and hands each Item to Handle: receptions of a file load go straight into
 * one open transaction, while live ones gather in live_ until WriteLive writes and commits them on
 * the interval. Write tracks what the open transaction added in pending_, Commit adds it to
 * counts_, and a failed step rolls back and Lose counts the loss. Callers wait on room_ for queue
 * room, the open and flushes.
 */
#include "archivewriter.h"

#include "outbox.h"

#include <cstring>

namespace orv {

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::size_t FrameBytes = 90;
} // namespace

ArchiveWriter::ArchiveWriter(const ArchiveWriterOptions& options, QObject* parent)
    : QObject(parent), options_(options), station_(options.Station.toStdString()) {
    // Registered so that Committed, emitted on the writer's thread, can be queued to receivers on
    // other threads; the thread starts in the body, once every member exists.
    qRegisterMetaType<orv::ArchiveCommit>();
    thread_ = std::thread([this] { Run(); });
}

ArchiveWriter::~ArchiveWriter() {
    {
        // stop_ is set under the lock so Run's wait cannot miss it; Run drains the queue and
        // commits before join returns.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// --- the caller's side

void ArchiveWriter::Push(const Item& item) {
    std::unique_lock lock(mutex_);
    if (item.What == Item::Kind::Reception) {
        ++counts_.Received;
        // Only receptions are bounded; marks always get in, so a file's EndFile or a Flush is
        // never dropped.
        if (queue_.size() >= options_.QueueCapacity) {
            if (!options_.WaitWhenFull) {
                ++counts_.NotArchived;
                const QString text =
                    QStringLiteral("the archive %1 is falling behind; beacons are not archived")
                        .arg(options_.Path);
                // Unlocked first because SetProblem takes mutex_ itself.
                lock.unlock();
                SetProblem(text);
                return;
            }
            room_.wait(lock, [&] { return queue_.size() < options_.QueueCapacity || stop_; });
        }
    }
    // Notified only when the queue turns non-empty: the thread takes the whole queue at once, so
    // the wake for the first item covers the rest.
    const bool wasEmpty = queue_.empty();
    queue_.push_back(item);
    if (wasEmpty) wake_.notify_one();
}

void ArchiveWriter::Receive(const Reception& reception) {
    // Frames of another size are dropped before being counted as Received.
    if (reception.Frame.size() != FrameBytes) return;
    Item item;
    item.What = Item::Kind::Reception;
    item.HasTime = reception.UtcMs.has_value();
    item.Live = reception.Origin.Source == ReceptionSource::Live;
    item.UtcMs = reception.UtcMs.value_or(0);
    std::memcpy(item.Frame, reception.Frame.data(), FrameBytes);
    {
        // The origins are few (one per file and connection): the one used
        // last is nearly always the one.
        std::lock_guard lock(mutex_);
        const ReceptionOrigin& o = reception.Origin;
        const auto same = [&](const ReceptionOrigin& k) {
            return k.Source == o.Source && k.Name == o.Name;
        };
        // origins_ only grows, so an index stored in an Item stays valid and the Item needs no
        // strings.
        if (origins_.empty() || !same(origins_[lastOrigin_])) {
            std::size_t i = 0;
            while (i < origins_.size() && !same(origins_[i])) ++i;
            if (i == origins_.size()) origins_.push_back(o);
            lastOrigin_ = i;
        }
        item.Origin = static_cast<std::uint32_t>(lastOrigin_);
    }
    Push(item);
}

void ArchiveWriter::BeginFile(const ReceptionOrigin&) {
    Item item;
    item.What = Item::Kind::BeginFile;
    Push(item);
}

void ArchiveWriter::EndFile() {
    Item item;
    item.What = Item::Kind::EndFile;
    Push(item);
}

ArchiveError ArchiveWriter::WaitUntilOpen() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return opened_; });
    return openError_;
}

bool ArchiveWriter::Flush() {
    Item item;
    item.What = Item::Kind::Flush;
    {
        std::lock_guard lock(mutex_);
        // Tickets rise, and the thread records the highest one handled, so each caller waits for
        // its own.
        item.Ticket = ++flushTickets_;
    }
    Push(item);
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return flushesDone_ >= item.Ticket; });
    return counts_.NotArchived == 0;
}

std::size_t ArchiveWriter::QueueDepth() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool ArchiveWriter::WaitForQueueBelow(std::size_t depth, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Checked again after the wait because stop_ also ends it while the queue may still be full.
    return room_.wait_for(lock, timeout, [&] { return queue_.size() < depth || stop_; }) &&
           queue_.size() < depth;
}

QString ArchiveWriter::Problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

ArchiveWriterCounts ArchiveWriter::Counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

void ArchiveWriter::SetProblem(const QString& text) {
    {
        std::lock_guard lock(mutex_);
        // Repeats of the same text emit nothing; the signal goes out after the lock is released.
        if (problem_ == text) return;
        problem_ = text;
    }
    emit ProblemChanged(text);
}

// --- the thread's side

void ArchiveWriter::Run() {
    // opened_ is set whether or not the open succeeded, so WaitUntilOpen returns with the error
    // either way.
    EnsureArchive();
    {
        std::lock_guard lock(mutex_);
        opened_ = true;
    }
    room_.notify_all();

    std::vector<Item> batch;
    for (;;) {
        bool stopping = false;
        {
            std::unique_lock lock(mutex_);
            const auto due = lastCommit_ + std::chrono::milliseconds(options_.CommitIntervalMs);
            const auto ready = [&] { return !queue_.empty() || stop_; };
            // With live beacons waiting and no file load, the wait ends at the commit deadline:
            // with CommitIntervalMs 1000 and the last commit at t, a beacon arriving at t+200 is
            // committed at about t+1000.
            if (live_.empty() || fileDepth_ > 0)
                wake_.wait(lock, ready);
            else
                wake_.wait_until(lock, due, ready);
            // The swap takes every Item at once; room_ is notified after the lock is released.
            batch.swap(queue_);
            // Stops only once stop_ is set and nothing is left, so every Item pushed before the
            // destructor is handled.
            stopping = stop_ && batch.empty();
        }
        room_.notify_all();
        for (const Item& item : batch) Handle(item);
        batch.clear();
        if (fileDepth_ == 0 && !live_.empty() &&
            (stopping ||
             Clock::now() >= lastCommit_ + std::chrono::milliseconds(options_.CommitIntervalMs)))
            WriteLive();
        if (stopping) break;
    }
    // A file load cut short: what it gave is committed, with any live beacons
    // still waiting.
    fileDepth_ = 0;
    if (!live_.empty())
        WriteLive();
    else if (archive_ && archive_->InWrite())
        Commit();
}

void ArchiveWriter::Handle(const Item& item) {
    switch (item.What) {
    case Item::Kind::Reception:
        // During a file load every reception, live ones too, joins the file's transaction; live_
        // keeps only those from before the load, and they are written after it ends.
        if (fileDepth_ == 0)
            live_.push_back(item);
        else
            Write(item);
        break;
    case Item::Kind::BeginFile:
        // Loads may nest: only the outermost BeginFile clears the failure, and only the outermost
        // EndFile commits, and then only with a transaction open.
        if (fileDepth_++ == 0) fileFailed_ = false;
        break;
    case Item::Kind::EndFile:
        if (fileDepth_ > 0 && --fileDepth_ == 0 && archive_ && archive_->InWrite()) Commit();
        break;
    case Item::Kind::Flush:
        // Outside a file load, the live beacons gathered so far are committed before the flush
        // counts as done.
        if (fileDepth_ == 0 && !live_.empty()) WriteLive();
        {
            std::lock_guard lock(mutex_);
            flushesDone_ = std::max(flushesDone_, item.Ticket);
        }
        room_.notify_all();
        break;
    }
}

bool ArchiveWriter::EnsureArchive() {
    if (archive_) return true;
    const auto now = Clock::now();
    // A default lastOpenTry_ means no try yet, so the first open is never delayed; later tries
    // come at most once per ReopenIntervalMs.
    if (lastOpenTry_ != Clock::time_point{} &&
        now - lastOpenTry_ < std::chrono::milliseconds(options_.ReopenIntervalMs))
        return false;
    lastOpenTry_ = now;
    ArchiveOpenOptions open = options_.Open;
    open.Write = true;
    open.CreateDir = options_.CreateDir;
    ArchiveError error;
    archive_ = Archive::Open(options_.Path, open, error);
    {
        std::lock_guard lock(mutex_);
        openError_ = error;
    }
    if (!archive_) {
        SetProblem(error.Text + QStringLiteral("; beacons are not archived"));
        return false;
    }
    stationId_.reset();
    originIds_.clear();
    if (!options_.ForwardUrls.isEmpty()) {
        outbox_ = std::make_unique<Outbox>(*archive_);
        outbox_->SetUrls(options_.ForwardUrls);
    }
    return true;
}

bool ArchiveWriter::EnsureWrite() {
    if (!EnsureArchive()) return false;
    if (archive_->InWrite()) return true;
    // pending_ describes exactly one transaction, so it starts empty with each.
    pending_ = {};
    pendingDuplicates_ = 0;
    if (outbox_) outbox_->BeginTransaction();
    return archive_->BeginWrite();
}

void ArchiveWriter::Write(const Item& item) {
    // Once a file load failed, each later reception of it is counted lost without touching the
    // archive, until the next outermost BeginFile.
    if (fileFailed_ || !EnsureWrite()) {
        if (!fileFailed_ && fileDepth_ > 0) fileFailed_ = true;
        Lose(1, archive_ ? archive_->LastError() : ArchiveError{});
        return;
    }
    Archive& a = *archive_;
    // Station and origin ids are cached across transactions and cleared on rollback, since rows
    // added in a rolled-back transaction are gone.
    if (!stationId_) stationId_ = a.StationId(station_);
    if (originIds_.size() <= item.Origin) originIds_.resize(item.Origin + 1);
    std::optional<std::int64_t>& originId = originIds_[item.Origin];
    if (!originId && stationId_) {
        ReceptionOrigin origin;
        {
            std::lock_guard lock(mutex_);
            // Copied under the lock because Receive may append to origins_ from another thread and
            // move its storage.
            origin = origins_[item.Origin];
        }
        originId = a.OriginId(origin);
    }
    Archive::Added added = Archive::Added::Failed;
    if (stationId_ && originId)
        added = a.Add(std::string_view(item.Frame, FrameBytes),
                      item.HasTime ? std::optional<std::int64_t>(item.UtcMs) : std::nullopt,
                      *originId, *stationId_);
    // A failed enqueue fails the whole transaction, which keeps the forwarding queue and the
    // archive in step.
    if (added != Archive::Added::Failed && !Forward(item, added)) added = Archive::Added::Failed;
    if (added == Archive::Added::Failed) {
        // The transaction is lost, and with it what it held.
        const ArchiveError error = a.LastError();
        a.RollbackWrite();
        stationId_.reset();
        originIds_.clear();
        if (fileDepth_ > 0) fileFailed_ = true;
        // Everything the transaction held is counted lost: with 3 new receptions and 2 duplicates
        // pending, a failure on the sixth counts 6.
        Lose(pending_.Receptions + pendingDuplicates_ + 1, error);
        pending_ = {};
        pendingDuplicates_ = 0;
        return;
    }
    if (added == Archive::Added::Nothing) {
        // A reception the archive held already; it is counted as a duplicate only when the
        // transaction commits.
        ++pendingDuplicates_;
        return;
    }
    if (added == Archive::Added::BeaconAndReception) ++pending_.Beacons;
    ++pending_.Receptions;
    const std::int64_t id = a.LastReceptionId();
    // Reception ids rise within a transaction, so the first id is kept and the last is
    // overwritten.
    if (pending_.FirstReceptionId == 0) pending_.FirstReceptionId = id;
    pending_.LastReceptionId = id;
    if (item.HasTime) {
        if (!pending_.FirstUtcMs || item.UtcMs < *pending_.FirstUtcMs)
            pending_.FirstUtcMs = item.UtcMs;
        if (!pending_.LastUtcMs || item.UtcMs > *pending_.LastUtcMs)
            pending_.LastUtcMs = item.UtcMs;
    }
}

bool ArchiveWriter::Forward(const Item& item, Archive::Added added) {
    // Receptions that are not to be forwarded report success, not failure.
    if (!outbox_ || !item.HasTime || !(item.Live || options_.ForwardFiles)) return true;
    // A reception the archive held already may not be queued yet: queued
    // again, it keeps its state.
    std::optional<std::int64_t> id = archive_->LastReceptionId();
    if (added == Archive::Added::Nothing) {
        bool failed = false;
        id = outbox_->FindReception(std::string_view(item.Frame, FrameBytes), item.UtcMs,
                                    *stationId_, failed);
        if (failed) return false;
        if (!id) return true;
    }
    const std::optional<int> queued = outbox_->Enqueue(*id);
    if (!queued) return false;
    // Only a positive result from Enqueue raises Queued.
    if (*queued > 0) ++pending_.Queued;
    return true;
}

void ArchiveWriter::WriteLive() {
    for (const Item& item : live_) Write(item);
    live_.clear();
    if (archive_ && archive_->InWrite()) Commit();
    // Restarts even when nothing was written, so the next deadline counts from now.
    lastCommit_ = Clock::now();
}

void ArchiveWriter::Commit() {
    Archive& a = *archive_;
    // A failed commit loses the whole transaction; none of it reaches counts_.
    if (!a.CommitWrite()) {
        const ArchiveError error = a.LastError();
        a.RollbackWrite();
        stationId_.reset();
        originIds_.clear();
        Lose(pending_.Receptions + pendingDuplicates_, error);
        pending_ = {};
        pendingDuplicates_ = 0;
        return;
    }
    // Copied before pending_ is reset so the signal carries this transaction's numbers.
    const ArchiveCommit commit = pending_;
    {
        std::lock_guard lock(mutex_);
        counts_.Beacons += commit.Beacons;
        counts_.Receptions += commit.Receptions;
        counts_.Duplicates += pendingDuplicates_;
        counts_.Queued += commit.Queued;
    }
    pending_ = {};
    pendingDuplicates_ = 0;
    SetProblem(QString()); // writes work (again)
    // A transaction of duplicates only emits nothing.
    if (commit.Receptions > 0 || commit.Queued > 0) emit Committed(commit);
}

void ArchiveWriter::Lose(std::int64_t count, const ArchiveError& error) {
    {
        std::lock_guard lock(mutex_);
        counts_.NotArchived += count;
    }
    // The count grows either way; only a set error changes the problem.
    if (error) SetProblem(error.Text + QStringLiteral("; beacons are not archived"));
}

} // namespace orv
