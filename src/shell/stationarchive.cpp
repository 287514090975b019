#include "stationarchive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstring>

namespace orv {

namespace {
constexpr std::size_t FrameBytes = 90;
// Items handed on per event-loop turn at most, and the pause while the
// writer's queue is full.
constexpr int DrainSlice = 4096;
constexpr int DrainPauseMs = 10;
// How long the end waits for the writer to take what waits here.
constexpr int EndWaitMs = 10000;
} // namespace

StationArchiveOptions StationArchiveOptionsFor(const ConfIni& config, const FileLocations& files) {
    StationArchiveOptions options;
    if (config.ArchiveOn) options.Path = files.Archive;
    options.CreateDir = files.CreateLogDir;
    options.Station = config.Callsign;
    options.Forward = CheckForwardSettings(config);
    return options;
}

StationArchive::StationArchive(ProgramState& state, Display& display, QObject* parent)
    : QObject(parent), state_(state), display_(display) {
    qRegisterMetaType<orv::ForwardTargetStatus>();
    drainTimer_.setSingleShot(true);
    connect(&drainTimer_, &QTimer::timeout, this, [this] { Drain(); });
}

StationArchive::~StationArchive() {
    Stop();
}

QString StationArchive::Path() const {
    return writer_ ? writer_->Path() : QString();
}

void StationArchive::Stop() {
    if (state_.Receptions == this) state_.Receptions = nullptr;
    DrainAll();
    // The forwarder before the writer it watches; what it has not sent stays
    // queued in the archive for the next start.
    forwarder_.reset();
    writer_.reset();
    targets_.clear();
    writerProblem_.clear();
    backlog_.clear();
    origins_.clear();
    backlogFull_ = false;
}

void StationArchive::Start(const StationArchiveOptions& options) {
    Stop();
    options_ = options;
    const ForwardSetup& forward = options.Forward;
    bool forwarding = forward.Is == ForwardSetup::State::Ready;
    if (forward.Is == ForwardSetup::State::Invalid) ShowProblem(forward.Problem);
    if (forwarding && options.Path.isEmpty()) {
        ShowProblem(QStringLiteral("forwarding cannot start without the archive, which keeps "
                                   "its queue: FORWARD = YES in conf.ini, but ARCHIVE = NO"));
        forwarding = false;
    }
    if (options.Path.isEmpty()) return;

    ArchiveWriterOptions writerOptions;
    writerOptions.Path = options.Path;
    writerOptions.CreateDir = options.CreateDir;
    writerOptions.Station = options.Station;
    writerOptions.Open = options.Open;
    writerOptions.QueueCapacity = std::max<std::size_t>(options.QueueCapacity, 4);
    if (forwarding) writerOptions.ForwardUrls = forward.Settings.Urls;
    highWater_ = writerOptions.QueueCapacity / 4 * 3;
    // The writer opens the archive on its own thread and tells its problems
    // from there (or from a full queue): shown once the window's turn comes.
    writer_ = std::make_unique<ArchiveWriter>(writerOptions);
    connect(
        writer_.get(), &ArchiveWriter::ProblemChanged, this,
        [this](const QString& text) { ShowWriterProblem(text); }, Qt::QueuedConnection);
    // A problem told before the connection was made (the archive cannot be
    // opened) is read once the window's turn comes.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (writer_) ShowWriterProblem(writer_->Problem());
        },
        Qt::QueuedConnection);
    connect(
        writer_.get(), &ArchiveWriter::Committed, this, [this] { emit Archived(); },
        Qt::QueuedConnection);
    state_.Receptions = this;
    if (!forwarding) return;

    ForwarderOptions forwarderOptions = options.ForwardTiming;
    forwarderOptions.ArchivePath = options.Path;
    forwarderOptions.Settings = forward.Settings;
    for (const QString& url : forward.Settings.Urls) targets_[url].Url = url;
    forwarder_ = std::make_unique<Forwarder>(forwarderOptions);
    forwarder_->WatchWriter(*writer_);
    connect(forwarder_.get(), &Forwarder::Failing, this,
            [this](const QString& url, const QString& reason) {
                ShowProblem(ForwardFailingText(url, reason));
            });
    connect(forwarder_.get(), &Forwarder::Recovered, this,
            [this](const QString& url) { display_.SetStatusText(ForwardRecoveredText(url)); });
    connect(forwarder_.get(), &Forwarder::ProblemChanged, this,
            [this](const QString& text) { ShowProblem(text); });
    connect(forwarder_.get(), &Forwarder::TargetChanged, this,
            [this](const ForwardTargetStatus& status) {
                targets_[status.Url] = status;
                emit ForwardTargetChanged(status);
            });
}

std::vector<ForwardTargetStatus> StationArchive::ForwardTargets() const {
    std::vector<ForwardTargetStatus> list;
    if (!forwarder_) return list;
    for (const QString& url : options_.Forward.Settings.Urls) {
        const auto it = targets_.find(url);
        if (it != targets_.end()) list.push_back(it->second);
    }
    return list;
}

// Problems are told when they begin or change; their end says nothing (the
// status line has moved on by then, or the next command's text replaces it).
void StationArchive::ShowProblem(const QString& text) {
    if (!text.isEmpty()) display_.SetStatusText(text);
}

// Once per episode: the signal and the first look may tell the same one.
void StationArchive::ShowWriterProblem(const QString& text) {
    if (text == writerProblem_) return;
    writerProblem_ = text;
    ShowProblem(text);
}

// --- Handing beacons over

bool StationArchive::WriterHasRoom() const {
    return writer_->QueueDepth() < highWater_;
}

void StationArchive::Receive(const Reception& reception) {
    if (!writer_ || reception.Frame.size() != FrameBytes) return;
    if (backlog_.empty() && WriterHasRoom()) {
        writer_->Receive(reception);
        return;
    }
    Waiting item;
    item.What = Waiting::Kind::Reception;
    item.HasTime = reception.UtcMs.has_value();
    item.UtcMs = reception.UtcMs.value_or(0);
    std::memcpy(item.Frame, reception.Frame.data(), FrameBytes);
    item.Origin = OriginIndex(reception.Origin);
    Hold(item);
}

// Few origins: one per file and connection.
std::uint32_t StationArchive::OriginIndex(const ReceptionOrigin& origin) {
    std::size_t i = origins_.size();
    while (i > 0 &&
           !(origins_[i - 1].Source == origin.Source && origins_[i - 1].Name == origin.Name))
        --i;
    if (i == 0) {
        origins_.push_back(origin);
        i = origins_.size();
    }
    return static_cast<std::uint32_t>(i - 1);
}

void StationArchive::BeginFile(const ReceptionOrigin& origin) {
    if (!writer_) return;
    if (backlog_.empty()) {
        writer_->BeginFile(origin);
        return;
    }
    Waiting item;
    item.What = Waiting::Kind::BeginFile;
    item.Origin = OriginIndex(origin);
    Hold(item);
}

void StationArchive::EndFile() {
    if (!writer_) return;
    if (backlog_.empty()) {
        writer_->EndFile();
        return;
    }
    Waiting item;
    item.What = Waiting::Kind::EndFile;
    Hold(item);
}

void StationArchive::Hold(const Waiting& item) {
    if (item.What == Waiting::Kind::Reception && backlog_.size() >= options_.BacklogCapacity) {
        // The disk has stalled for long: memory stays bounded.
        if (!backlogFull_)
            ShowProblem(QStringLiteral("the archive %1 is falling behind; beacons are not archived")
                            .arg(writer_->Path()));
        backlogFull_ = true;
        return;
    }
    backlog_.push_back(item);
    if (!drainTimer_.isActive()) drainTimer_.start(0);
}

void StationArchive::HandOn(const Waiting& item) {
    switch (item.What) {
    case Waiting::Kind::Reception:
        writer_->Receive({std::string_view(item.Frame, FrameBytes),
                          item.HasTime ? std::optional<std::int64_t>(item.UtcMs) : std::nullopt,
                          origins_[item.Origin]});
        break;
    case Waiting::Kind::BeginFile:
        writer_->BeginFile(origins_[item.Origin]);
        break;
    case Waiting::Kind::EndFile:
        writer_->EndFile();
        break;
    }
}

void StationArchive::Drain() {
    if (!writer_) return;
    int handed = 0;
    while (!backlog_.empty() && handed < DrainSlice && WriterHasRoom()) {
        HandOn(backlog_.front());
        backlog_.pop_front();
        ++handed;
    }
    if (backlog_.empty()) {
        backlogFull_ = false;
        origins_.clear();
        return;
    }
    // Full: the writer's thread empties the queue when it takes it.
    drainTimer_.start(handed == DrainSlice ? 0 : DrainPauseMs);
}

void StationArchive::WaitUntilCaughtUp(const std::function<bool()>& abandoned) {
    const auto slice = static_cast<std::size_t>(DrainSlice);
    if (backlog_.size() <= slice) return;
    QElapsedTimer still;
    still.start();
    std::size_t last = backlog_.size();
    // The drain timer runs at least every DrainPauseMs while beacons wait,
    // so the wait for the next event is short.
    while (backlog_.size() > slice && !abandoned() && still.elapsed() < EndWaitMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (backlog_.size() < last) {
            last = backlog_.size();
            still.restart();
        }
    }
}

void StationArchive::DrainAll() {
    drainTimer_.stop();
    if (!writer_) return;
    QElapsedTimer waited;
    waited.start();
    while (!backlog_.empty()) {
        if (!WriterHasRoom() &&
            !writer_->WaitForQueueBelow(highWater_, std::chrono::milliseconds(DrainPauseMs))) {
            if (waited.elapsed() > EndWaitMs) break; // the disk does not move
            continue;
        }
        HandOn(backlog_.front());
        backlog_.pop_front();
    }
    backlog_.clear();
    origins_.clear();
}

bool StationArchive::Flush() {
    if (!writer_) return true;
    DrainAll();
    return writer_->Flush();
}

} // namespace orv
