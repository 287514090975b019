/*
 * Shows the station archive's passes and the forwarding state per server, reading the passes
 * through a PassReader that lives on a worker thread. Refresh emits ReadRequested, which a queued
 * connection delivers to PassReader::Read, and its Done signal comes back to ShowPasses on the
 * window's thread. The flags reading_ and again_ keep at most one read in flight and remember one
 * more. stale_, set by each Archived signal, lets the timer read again only once new beacons
 * arrived.
 */
#include "archivewindow.h"

#include "stationarchive.h"
#include "windowlayout.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace orv {

namespace {
// A stale list is read again at most this often while the window is open (less
// often when reading it takes long).
constexpr int RefreshIntervalMs = 2000;

QString Number(std::int64_t n) {
    return QString::number(n);
}

// Builds a flat list with no expanding branches whose columns size to their contents; the object
// name lets the controls be found by name.
QTreeWidget* MakeList(QWidget* parent, const char* objectName, const QStringList& headers) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QLatin1String(objectName));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels(headers);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return list;
}
} // namespace

// Keeps the first 19 characters of UtcText's text, cutting it to whole seconds.
QString PassTimeText(std::int64_t utcMs) {
    const std::string text = UtcText(utcMs).substr(0, 19);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// --- The reader

PassReader::~PassReader() = default;

void PassReader::Read(const QString& path) {
    PassReading reading;
    QElapsedTimer clock;
    clock.start();
    // The open archive is kept between reads and opened again only when there is none or the path
    // changed, read-only with a 5 s busy timeout.
    if (!archive_ || archive_->Path() != path) {
        archive_.reset();
        ArchiveOpenOptions options;
        options.Write = false;
        options.BusyTimeoutMs = 5000;
        ArchiveError error;
        archive_ = Archive::Open(path, options, error);
        if (!archive_) {
            // A missing archive file is reported in words; any other error passes its own text
            // through.
            reading.Error = error.Kind == ArchiveErrorKind::Missing
                                ? QStringLiteral("no beacon has been archived yet")
                                : error.Text;
            emit Done(reading);
            return;
        }
    }
    // On failure the passes read so far are thrown away, so the window shows none, only the error.
    if (!ReadPasses(*archive_, {}, reading.Passes)) {
        reading.Error = archive_->LastError().Text;
        reading.Passes.clear();
        archive_.reset(); // opened anew next time
    }
    reading.ElapsedMs = clock.elapsed();
    emit Done(reading);
}

// --- The window

ArchiveWindow::ArchiveWindow(QWidget* parent, StationArchive& archive)
    : QWidget(parent, Qt::Window), archive_(archive) {
    // Registering PassReading lets it travel in the queued Done signal between the two threads.
    qRegisterMetaType<orv::PassReading>();
    setObjectName(QStringLiteral("ArchiveWindow"));
    setWindowTitle(QStringLiteral("Archive"));

    auto* layout = new QVBoxLayout(this);
    auto* passesTitle = new QLabel(QStringLiteral("Passes (newest first)"), this);
    layout->addWidget(passesTitle);
    passList_ = MakeList(this, "PassList",
                         {QStringLiteral("Start (UTC)"), QStringLiteral("End (UTC)"),
                          QStringLiteral("Beacons"), QStringLiteral("Receptions"),
                          QStringLiteral("Stations")});
    passList_->setToolTip(QStringLiteral("double-click a pass to load it"));
    layout->addWidget(passList_, 3);
    passNote_ = new QLabel(this);
    passNote_->setObjectName(QStringLiteral("PassNote"));
    passNote_->setWordWrap(true);
    layout->addWidget(passNote_);

    layout->addWidget(new QLabel(QStringLiteral("Forwarding"), this));
    forwardList_ = MakeList(this, "ForwardList",
                            {QStringLiteral("Server"), QStringLiteral("Sent"),
                             QStringLiteral("Waiting"), QStringLiteral("Refused"),
                             QStringLiteral("Last error"), QStringLiteral("Next try (UTC)")});
    layout->addWidget(forwardList_, 1);
    forwardNote_ = new QLabel(this);
    forwardNote_->setObjectName(QStringLiteral("ForwardNote"));
    forwardNote_->setWordWrap(true);
    layout->addWidget(forwardNote_);

    historyButton_ = new QPushButton(QStringLiteral("History"), this);
    historyButton_->setObjectName(QStringLiteral("HistoryButton"));
    layout->addWidget(historyButton_, 0, Qt::AlignRight);
    connect(historyButton_, &QPushButton::clicked, this, [this] { emit HistoryRequested(); });

    connect(passList_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OnPassActivated(item); });
    connect(&archive_, &StationArchive::Archived, this, [this] { OnArchived(); });
    connect(&archive_, &StationArchive::ForwardTargetChanged, this, [this] { ShowForwarding(); });

    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("PassReader"));
    // The reader has no parent so it can move to the thread; deleteLater removes it once the
    // thread finishes.
    reader_ = new PassReader;
    reader_->moveToThread(thread_);
    connect(thread_, &QThread::finished, reader_, &QObject::deleteLater);
    // The reader lives on another thread, so this connection queues each request and Read runs
    // there.
    connect(this, &ArchiveWindow::ReadRequested, reader_, &PassReader::Read);
    connect(reader_, &PassReader::Done, this,
            [this](const PassReading& reading) { ShowPasses(reading); });
    thread_->start();

    refreshTimer_.setInterval(RefreshIntervalMs);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        // Ticks do nothing unless OnArchived marked the list stale.
        if (stale_) Refresh();
    });
    resize(Px(9000), Px(6000));
    ShowForwarding();
}

ArchiveWindow::~ArchiveWindow() {
    // A read in flight ends first; its answer is not delivered.
    thread_->quit();
    thread_->wait();
}

void ArchiveWindow::ShowRaised() {
    show();
    // Centred only on the first showing; later calls leave the window where it is.
    if (!placed_) {
        placed_ = true;
        CentreOnScreen(*this);
    }
    raise();
    activateWindow();
}

void ArchiveWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ShowForwarding();
    // Every showing reads the passes again, stale or not, then starts the periodic check.
    Refresh();
    refreshTimer_.start();
}

void ArchiveWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden windows do no periodic reads; stale_ still collects Archived signals for the next
    // showing.
    refreshTimer_.stop();
}

void ArchiveWindow::Refresh() {
    const QString path = archive_.Path();
    // An empty path means the archive is off: no read is requested, but readings_ still counts it
    // as an answer.
    if (path.isEmpty()) {
        passes_.clear();
        passList_->clear();
        passNote_->setText(
            QStringLiteral("The archive is off (ARCHIVE = NO in conf.ini): no passes are kept."));
        stale_ = false;
        ++readings_;
        return;
    }
    // A read is running: remember to read once more when it answers instead of queuing a second
    // one.
    if (reading_) {
        again_ = true;
        return;
    }
    reading_ = true;
    again_ = false;
    // Cleared before the read starts, so beacons archived during the read mark the list stale
    // again.
    stale_ = false;
    emit ReadRequested(path);
}

void ArchiveWindow::OnArchived() {
    stale_ = true;
}

void ArchiveWindow::ShowPasses(const PassReading& reading) {
    reading_ = false;
    ++readings_;
    // A large archive takes long to read: the reader's thread is busy at
    // most a tenth of the time while beacons keep coming.
    refreshTimer_.setInterval(
        static_cast<int>(std::clamp<qint64>(reading.ElapsedMs * 10, RefreshIntervalMs, 60000)));
    // Reversed copy: the reader gives oldest first, the window shows newest first.
    passes_.assign(reading.Passes.rbegin(), reading.Passes.rend());
    // The pass under the cursor stays selected when the list is read anew.
    const QTreeWidgetItem* current = passList_->currentItem();
    // The pass is matched by its start time kept in column 0's user data; -1 when nothing is
    // current.
    const qint64 selected = current ? current->data(0, Qt::UserRole).toLongLong() : -1;
    // Updates are paused so clearing and refilling the list repaints once.
    passList_->setUpdatesEnabled(false);
    passList_->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(passes_.size()));
    QTreeWidgetItem* reselect = nullptr;
    for (const ArchivePass& p : passes_) {
        auto* item = new QTreeWidgetItem(QStringList{PassTimeText(p.StartUtcMs),
                                                     PassTimeText(p.EndUtcMs), Number(p.Beacons),
                                                     Number(p.Receptions), Number(p.Stations)});
        item->setData(0, Qt::UserRole, QVariant::fromValue<qint64>(p.StartUtcMs));
        item->setData(1, Qt::UserRole, QVariant::fromValue<qint64>(p.EndUtcMs));
        for (int c = 2; c < 5; ++c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        if (p.StartUtcMs == selected) reselect = item;
        items << item;
    }
    passList_->addTopLevelItems(items);
    if (reselect) passList_->setCurrentItem(reselect);
    passList_->setUpdatesEnabled(true);
    if (!reading.Error.isEmpty())
        passNote_->setText(reading.Error);
    else if (passes_.empty())
        passNote_->setText(QStringLiteral("No passes yet: no beacon with a known reception time "
                                          "has been archived."));
    else
        passNote_->setText(
            QStringLiteral("%1 passes; double-click one to load it.").arg(passes_.size()));
    // A Refresh asked for during this read runs now.
    if (again_) Refresh();
}

void ArchiveWindow::OnPassActivated(QTreeWidgetItem* item) {
    if (!item) return;
    // Emits the start and end times stored in the item, not its displayed text.
    emit PassChosen(item->data(0, Qt::UserRole).toLongLong(),
                    item->data(1, Qt::UserRole).toLongLong());
}

void ArchiveWindow::ShowForwarding() {
    const std::vector<ForwardTargetStatus> targets = archive_.ForwardTargets();
    forwardList_->clear();
    if (targets.empty()) {
        forwardNote_->setText(
            QStringLiteral("Forwarding is off (FORWARD = YES and its settings in conf.ini "
                           "turn it on)."));
        // With no targets the list is hidden and only the note explains why.
        forwardList_->setVisible(false);
        return;
    }
    forwardList_->setVisible(true);
    const Forwarder* forwarder = archive_.Forwarding();
    const QString problem = forwarder ? forwarder->Problem() : QString();
    forwardNote_->setText(problem);
    for (const ForwardTargetStatus& t : targets) {
        // Counts stay blank for a server whose state is not Known rather than showing zero; the
        // next try is blank without a scheduled time.
        auto* item = new QTreeWidgetItem(QStringList{
            t.Url, t.Known ? Number(t.Sent) : QString(), t.Known ? Number(t.Waiting) : QString(),
            t.Known ? Number(t.Refused) : QString(), t.LastError,
            t.NextTryUtcMs ? PassTimeText(*t.NextTryUtcMs) : QString()});
        for (int c = 1; c < 4; ++c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        forwardList_->addTopLevelItem(item);
    }
}

} // namespace orv
