/*
 * Plots chosen archive channels over a time range and keeps the plot current. Reload handles every
 * change of channels or range: it stops any running read and bumps generation_. For ranges wider
 * than two days it paints the hourly summary at once. StartFullRead then reads the beacons on
 * reader_ over a separate archive connection and hands them back through a queued call to
 * OnFullRead on the GUI thread, which drops results of an older generation. Once full samples are
 * on show and the range ends now, the one-second Poll appends beacons read after samples_->LastId.
 */
#include "historywindow.h"

#include "archive.h"
#include "channelgroups.h"
#include "channeltable.h"
#include "historyquery.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTimer>
#include <QVBoxLayout>

#include <QDateTime>

namespace orv {

namespace {

// All range arithmetic is in milliseconds since the epoch, the unit
// QDateTime::currentMSecsSinceEpoch returns and the editors convert to.
constexpr std::int64_t HourMs = 3600000;
constexpr std::int64_t DayMs = 24 * HourMs;
// Wider than this, the summary is painted first.
constexpr std::int64_t SummaryFirstMs = 2 * DayMs;

std::int64_t SystemNow() {
    return QDateTime::currentMSecsSinceEpoch();
}

// ChannelTable is indexed without a check, so c must lie in 0..ChannelCount-1; a channel with an
// empty Unit gets its bare caption, otherwise the unit in parentheses after it.
QString ChannelLabel(int c) {
    const Channel& ch = ChannelTable[static_cast<std::size_t>(c)];
    const QString name = QString::fromLatin1(ch.Caption);
    return *ch.Unit ? name + QStringLiteral(" (") + QString::fromLatin1(ch.Unit) + QLatin1Char(')')
                    : name;
}

// The columns are moved out, so s is left without them; Channels and LastId are not carried over,
// which is why OnFullRead copies those before calling this.
std::shared_ptr<PlotSamples> ToPlot(HistorySamples& s) {
    auto p = std::make_shared<PlotSamples>();
    p->Times = std::move(s.Times);
    p->Ids = std::move(s.Ids);
    p->Values = std::move(s.Values);
    return p;
}

} // namespace

// Now starts as the system clock; an empty settingsFile uses the default QSettings, any other path
// an INI file.
HistoryWindow::HistoryWindow(const QString& archivePath, QWidget* parent,
                             const QString& settingsFile)
    : QWidget(parent, Qt::Window), Now(SystemNow), archivePath_(archivePath),
      settings_(settingsFile.isEmpty()
                    ? std::make_unique<QSettings>()
                    : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat)) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("History"));
    // Closing only hides the window, so its archive connection, channels and range survive until
    // it is shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    BuildControls();
    resize(settings_->value(QStringLiteral("history/size"), QSize(1000, 600)).toSize());
    // The stored range is clamped to the six enum values; a missing key gives 4, which is
    // HistoryRange::All.
    range_ = static_cast<HistoryRange>(
        std::clamp(settings_->value(QStringLiteral("history/range"), 4).toInt(), 0, 5));
    customFrom_ = settings_->value(QStringLiteral("history/from"), 0).toLongLong();
    customTo_ = settings_->value(QStringLiteral("history/to"), 0).toLongLong();
    std::vector<int> channels;
    // Stored indices outside 0..ChannelCount-1 are dropped without a message.
    for (const QVariant& v : settings_->value(QStringLiteral("history/channels")).toList())
        if (v.toInt() >= 0 && v.toInt() < ChannelCount) channels.push_back(v.toInt());
    if (channels.empty()) channels.push_back(29); // battery voltage
    // building_ keeps SetChannels and the list's itemChanged handler from reloading here; the
    // single Reload at the end of the constructor runs only after the archive is open.
    building_ = true;
    SetChannels(channels);
    building_ = false;

    ArchiveError error;
    if (!QFileInfo::exists(archivePath_)) {
        status_->setText(QStringLiteral("No station archive at %1 yet").arg(archivePath_));
    } else {
        ArchiveOpenOptions options;
        options.Write = true; // brings an older archive up to date (the summary)
        archive_ = Archive::Open(archivePath_, options, error);
        // If the writable open fails, a read-only open is tried; the status shows an error only
        // when both fail.
        if (!archive_) {
            options.Write = false;
            archive_ = Archive::Open(archivePath_, options, error);
        }
        if (!archive_) status_->setText(error.Text);
        if (archive_) ReadWithoutMap(*archive_);
    }
    // The timer runs for the window's whole life; Poll itself decides whether there is anything to
    // do.
    poll_ = new QTimer(this);
    poll_->setInterval(1000);
    connect(poll_, &QTimer::timeout, this, &HistoryWindow::Poll);
    poll_->start();
    Reload();
}

HistoryWindow::~HistoryWindow() {
    StopReader();
}

void HistoryWindow::BuildControls() {
    auto* top = new QVBoxLayout(this);
    auto* rangeBar = new QHBoxLayout;
    // Each preset button's lambda captures its own HistoryRange by value.
    const auto preset = [&](const char* name, const QString& text, HistoryRange r) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, r] { SetRange(r); });
        rangeBar->addWidget(b);
    };
    preset("RangeLastPass", QStringLiteral("Last pass"), HistoryRange::LastPass);
    preset("Range24h", QStringLiteral("24 h"), HistoryRange::Day);
    preset("Range7d", QStringLiteral("7 days"), HistoryRange::Week);
    preset("Range30d", QStringLiteral("30 days"), HistoryRange::Month);
    preset("RangeAll", QStringLiteral("All"), HistoryRange::All);
    rangeBar->addSpacing(12);
    rangeBar->addWidget(new QLabel(QStringLiteral("From (UTC)"), this));
    fromEdit_ = new QDateTimeEdit(this);
    fromEdit_->setObjectName(QStringLiteral("RangeFrom"));
    fromEdit_->setTimeSpec(Qt::UTC);
    fromEdit_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    rangeBar->addWidget(fromEdit_);
    rangeBar->addWidget(new QLabel(QStringLiteral("to"), this));
    toEdit_ = new QDateTimeEdit(this);
    toEdit_->setObjectName(QStringLiteral("RangeTo"));
    toEdit_->setTimeSpec(Qt::UTC);
    toEdit_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    rangeBar->addWidget(toEdit_);
    auto* apply = new QPushButton(QStringLiteral("Show"), this);
    apply->setObjectName(QStringLiteral("RangeApply"));
    // The editors work in UTC, so their epoch milliseconds match the archive's times; SetRange
    // puts the two ends in order.
    connect(apply, &QPushButton::clicked, this, [this] {
        SetRange(HistoryRange::Custom, fromEdit_->dateTime().toMSecsSinceEpoch(),
                 toEdit_->dateTime().toMSecsSinceEpoch());
    });
    rangeBar->addWidget(apply);
    rangeBar->addStretch();
    top->addLayout(rangeBar);

    auto* split = new QSplitter(this);
    auto* side = new QWidget(split);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    setBox_ = new QComboBox(side);
    setBox_->setObjectName(QStringLiteral("ChannelSet"));
    setBox_->addItem(QStringLiteral("Channel sets..."));
    for (const ChannelGroup& g : ChannelGroups) setBox_->addItem(QString::fromLatin1(g.Name));
    // Item 0 is the prompt, so item i maps to group i-1; resetting to the prompt lets the same set
    // be picked again.
    connect(setBox_, &QComboBox::activated, this, [this](int i) {
        if (i <= 0) return;
        const ChannelGroup& g = ChannelGroups[static_cast<std::size_t>(i - 1)];
        SetChannels(std::vector<int>(g.Channels, g.Channels + g.Count));
        setBox_->setCurrentIndex(0);
    });
    sideLayout->addWidget(setBox_);
    channelList_ = new QListWidget(side);
    channelList_->setObjectName(QStringLiteral("Channels"));
    // One row per channel in table order, so row number equals channel index, which Channels and
    // SetChannels rely on.
    for (int c = 0; c < ChannelCount; ++c) {
        auto* item = new QListWidgetItem(ChannelLabel(c), channelList_);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    // Every single check toggle reloads, unless SetChannels is changing many items under
    // building_.
    connect(channelList_, &QListWidget::itemChanged, this, [this] {
        if (!building_) Reload();
    });
    sideLayout->addWidget(channelList_);
    auto* exportButton = new QPushButton(QStringLiteral("Export range as CSV"), side);
    exportButton->setObjectName(QStringLiteral("ExportCsv"));
    connect(exportButton, &QPushButton::clicked, this, &HistoryWindow::OnExportCsv);
    sideLayout->addWidget(exportButton);
    auto* pictureButton = new QPushButton(QStringLiteral("Save picture"), side);
    pictureButton->setObjectName(QStringLiteral("SavePicture"));
    connect(pictureButton, &QPushButton::clicked, this, &HistoryWindow::OnSavePicture);
    sideLayout->addWidget(pictureButton);
    plot_ = new HistoryPlot(split);
    split->addWidget(side);
    split->addWidget(plot_);
    split->setStretchFactor(1, 1);
    top->addWidget(split, 1);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("HistoryStatus"));
    top->addWidget(status_);

    // The plot asks for a beacon's reception line as the pointer moves; ReceptionsLine caches the
    // last one.
    plot_->BeaconLine = [this](std::int64_t id, std::int64_t utcMs) {
        return ReceptionsLine(id, utcMs);
    };
    // k is a series position, which Reload builds in shown_ order; an index outside shown_ falls
    // back to the plain number. The value is truncated to an integer before the channel's Kind
    // formats it.
    plot_->ValueText = [this](int k, double v) {
        if (k < 0 || k >= static_cast<int>(shown_.size())) return QString::number(v);
        const Channel& ch =
            ChannelTable[static_cast<std::size_t>(shown_[static_cast<std::size_t>(k)])];
        std::string text;
        AppendValueText(text, static_cast<std::int64_t>(v), ch.Kind);
        QString t = QString::fromStdString(text);
        return *ch.Unit ? t + QLatin1Char(' ') + QString::fromLatin1(ch.Unit) : t;
    };
    connect(plot_, &HistoryPlot::BeaconClicked, this, &HistoryWindow::BeaconClicked);
}

// The result is in ascending channel order whatever order SetChannels was given.
std::vector<int> HistoryWindow::Channels() const {
    std::vector<int> out;
    for (int c = 0; c < ChannelCount; ++c)
        if (channelList_->item(c)->checkState() == Qt::Checked) out.push_back(c);
    return out;
}

// Restoring the previous building_ lets the constructor's call stay silent, while a call from the
// set box reloads once after all rows changed instead of once per row.
void HistoryWindow::SetChannels(const std::vector<int>& channels) {
    const bool wasBuilding = building_;
    building_ = true;
    for (int c = 0; c < ChannelCount; ++c)
        channelList_->item(c)->setCheckState(
            std::find(channels.begin(), channels.end(), c) != channels.end() ? Qt::Checked
                                                                             : Qt::Unchecked);
    building_ = wasBuilding;
    if (!building_) Reload();
}

// fromMs and toMs count only for Custom; reversed ends are swapped, so (5000, 1000) gives
// 1000..5000.
void HistoryWindow::SetRange(HistoryRange range, std::int64_t fromMs, std::int64_t toMs) {
    range_ = range;
    if (range == HistoryRange::Custom) {
        customFrom_ = std::min(fromMs, toMs);
        customTo_ = std::max(fromMs, toMs);
    }
    Reload();
}

// Returns nullopt when All or LastPass need the archive and there is none or it holds no beacon of
// known time. All widens a zero-length span by 1 ms, so a single beacon still gives a range.
// LastPass takes the last pass read from the newest beacon's time on, or the hour up to that
// beacon when no pass is found.
std::optional<std::pair<std::int64_t, std::int64_t>> HistoryWindow::RangeTimes() {
    const std::int64_t now = Now();
    switch (range_) {
    case HistoryRange::Day:
        return std::pair(now - DayMs, now);
    case HistoryRange::Week:
        return std::pair(now - 7 * DayMs, now);
    case HistoryRange::Month:
        return std::pair(now - 30 * DayMs, now);
    case HistoryRange::Custom:
        return std::pair(customFrom_, customTo_);
    case HistoryRange::All: {
        std::int64_t first = 0, last = 0;
        if (!archive_ || !ReadBeaconTimeSpan(*archive_, first, last)) return std::nullopt;
        return std::pair(first, std::max(last, first + 1));
    }
    case HistoryRange::LastPass: {
        std::int64_t first = 0, last = 0;
        if (!archive_ || !ReadBeaconTimeSpan(*archive_, first, last)) return std::nullopt;
        std::vector<ArchivePass> passes;
        if (!ReadPasses(*archive_, {last, std::nullopt}, passes) || passes.empty())
            return std::pair(last - HourMs, last + 1);
        return std::pair(passes.back().StartUtcMs, passes.back().EndUtcMs + 1);
    }
    }
    return std::nullopt;
}

// generation_ is bumped so a result already queued by an earlier read is ignored; fullResolution_
// is cleared so Poll stays idle until the new full read arrives.
void HistoryWindow::Reload() {
    StopReader();
    ++generation_;
    shown_ = Channels();
    fullResolution_ = false;
    samples_.reset();
    plotSamples_.reset();
    SaveSettings();
    // Series follow shown_ order and take their colour from their position k, as ValueText
    // assumes.
    std::vector<PlotSeries> series;
    for (std::size_t k = 0; k < shown_.size(); ++k) {
        const Channel& ch = ChannelTable[static_cast<std::size_t>(shown_[k])];
        series.push_back({QString::fromLatin1(ch.Caption), QString::fromLatin1(ch.Unit),
                          ch.Kind == DisplayKind::Flag, DefaultSeriesColor(static_cast<int>(k))});
    }
    const auto times = RangeTimes();
    // The status is set only when an archive exists, so the constructor's "no archive" or
    // open-error text stays visible.
    if (!archive_ || !times) {
        plot_->SetSamples(std::make_shared<PlotSamples>(), series, false);
        if (archive_) status_->setText(QStringLiteral("The archive holds no beacon of known time"));
        return;
    }
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(times->first, Qt::UTC);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(times->second, Qt::UTC);
    // The editors show the effective range, so pressing Show after a preset turns it into the same
    // custom range.
    fromEdit_->setDateTime(from);
    toEdit_->setDateTime(to);
    plot_->SetFullRange(TimeView{times->first, times->second});
    // A wide range: the summary first, at once.
    auto first = std::make_shared<HistorySamples>();
    // The range reaches 1 ms past the shown end, as the export's and the full read's do.
    const UtcRange range{times->first, times->second + 1};
    // A 24 h range spans 86 400 000 ms, not more than 172 800 000, so it starts empty; a 7-day
    // range shows the summary first if that read succeeds.
    if (times->second - times->first > SummaryFirstMs &&
        ReadHourSummary(*archive_, shown_, range, *first)) {
        plot_->SetSamples(ToPlot(*first), series, false);
        status_->setText(QStringLiteral("Reading the beacons..."));
    } else {
        plot_->SetSamples(std::make_shared<PlotSamples>(), series, false);
    }
    StartFullRead(generation_);
}

void HistoryWindow::StartFullRead(std::uint64_t generation) {
    // Times are computed again, so "now" may have moved slightly since Reload.
    const auto times = RangeTimes();
    if (!times) return;
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    // All reads with an unbounded UtcRange; presets leave the end open so beacons added during the
    // read are included; Custom stops 1 ms past its end.
    const UtcRange range =
        range_ == HistoryRange::All
            ? UtcRange{}
            : UtcRange{times->first, EndsNow() ? std::nullopt : std::optional(times->second + 1)};
    // The thread gets copies of the path, channels, range and cancel flag, so it reads no window
    // member; this is used only inside the queued call.
    reader_ = std::thread(
        [this, generation, path = archivePath_, channels = shown_, range, cancel = cancel_] {
            auto samples = std::make_shared<HistorySamples>();
            // Writing only to bring the summary up to date, and waiting
            // little for another writer: the window may close meanwhile.
            ArchiveOpenOptions options;
            // The first open uses the default options with a 2 s busy wait; only that connection
            // summarizes new beacons, and if it fails a read-only open is tried.
            options.BusyTimeoutMs = 2000;
            ArchiveError error;
            auto a = Archive::Open(path, options, error);
            if (a) {
                SummarizeNewBeacons(*a);
            } else {
                options.Write = false;
                a = Archive::Open(path, options, error);
            }
            bool ok = false;
            if (a) {
                ReadWithoutMap(*a);
                ok = ReadHistory(*a, channels, range, *samples, cancel.get());
            }
            // A cancelled read posts nothing; a finished read of an older generation is dropped by
            // OnFullRead.
            if (cancel->load()) return;
            QMetaObject::invokeMethod(
                this, [this, generation, samples, ok] { OnFullRead(generation, samples, ok); },
                Qt::QueuedConnection);
        });
}

// A stale call leaves reader_ alone, since Reload has already joined it; otherwise the thread's
// last act was posting this call, so the join returns quickly and frees reader_ for the next read.
void HistoryWindow::OnFullRead(std::uint64_t generation, std::shared_ptr<HistorySamples> samples,
                               bool ok) {
    if (generation != generation_) return;
    if (reader_.joinable()) reader_.join();
    if (!ok) {
        status_->setText(QStringLiteral("Could not read the archive"));
        return;
    }
    std::vector<PlotSeries> series;
    for (std::size_t k = 0; k < shown_.size(); ++k) {
        const Channel& ch = ChannelTable[static_cast<std::size_t>(shown_[k])];
        series.push_back({QString::fromLatin1(ch.Caption), QString::fromLatin1(ch.Unit),
                          ch.Kind == DisplayKind::Flag, DefaultSeriesColor(static_cast<int>(k))});
    }
    // The count is taken before ToPlot moves Times out.
    const std::size_t count = samples->Times.size();
    // samples_ keeps only what Poll needs, the channels and the last id; the value columns live in
    // plotSamples_, which the plot shares.
    samples_ = std::make_shared<HistorySamples>();
    samples_->Channels = samples->Channels;
    samples_->LastId = samples->LastId;
    plotSamples_ = ToPlot(*samples);
    plot_->SetSamples(plotSamples_, series, true);
    fullResolution_ = true;
    status_->setText(QStringLiteral("%1 beacons").arg(count));
    emit Loaded();
}

void HistoryWindow::Poll() {
    // Polling uses the window's own connection on the GUI thread and only while the full read is
    // on show, the range ends now and the window is visible.
    if (!archive_ || !fullResolution_ || !samples_ || !EndsNow() || !isVisible()) return;
    HistorySamples fresh;
    fresh.Channels = samples_->Channels;
    // One value column per channel of the read, so column k appends to plotSamples_->Values[k]
    // below.
    fresh.Values.resize(fresh.Channels.size());
    fresh.LastId = samples_->LastId;
    const std::int64_t added = ReadNewBeacons(*archive_, {}, fresh);
    // A negative count means the read failed and LastId stays as it was; with zero new beacons
    // LastId still advances.
    if (added < 0) return;
    samples_->LastId = fresh.LastId;
    if (added == 0) return;
    // The plot's samples grow at their end; a beacon older than the last one
    // (an old file imported meanwhile) reads everything again.
    if (!plotSamples_->Times.empty() && fresh.Times.front() < plotSamples_->Times.back()) {
        Reload();
        return;
    }
    plotSamples_->Times.insert(plotSamples_->Times.end(), fresh.Times.begin(), fresh.Times.end());
    plotSamples_->Ids.insert(plotSamples_->Ids.end(), fresh.Ids.begin(), fresh.Ids.end());
    for (std::size_t k = 0; k < fresh.Values.size(); ++k)
        plotSamples_->Values[k].insert(plotSamples_->Values[k].end(), fresh.Values[k].begin(),
                                       fresh.Values[k].end());
    // The columns grew in place on the object the plot already holds; SamplesGrew tells it to take
    // the new tail.
    plot_->SamplesGrew(plotSamples_);
    status_->setText(QStringLiteral("%1 beacons").arg(plotSamples_->Times.size()));
}

// The flag lets ReadHistory stop early through its cancel pointer; the join then blocks the GUI
// thread until the thread returns.
void HistoryWindow::StopReader() {
    if (cancel_) cancel_->store(true);
    if (reader_.joinable()) reader_.join();
}

// Only the last beacon id is cached, and a failed lookup caches an empty line for that id too;
// readoutId_ starts at -1.
QString HistoryWindow::ReceptionsLine(std::int64_t id, std::int64_t utcMs) {
    if (id == readoutId_) return readoutLine_;
    readoutId_ = id;
    BeaconReceptions r;
    if (archive_ && ReadBeaconReceptions(*archive_, id, utcMs, r))
        readoutLine_ = QStringLiteral("%1 reception(s), station %2")
                           .arg(r.Count)
                           .arg(QString::fromStdString(r.Stations));
    else
        readoutLine_.clear();
    return readoutLine_;
}

// Channels come from the check states rather than shown_; the range is stored as its enum number
// and clamped when read back.
void HistoryWindow::SaveSettings() {
    settings_->setValue(QStringLiteral("history/range"), static_cast<int>(range_));
    settings_->setValue(QStringLiteral("history/from"), QVariant::fromValue(customFrom_));
    settings_->setValue(QStringLiteral("history/to"), QVariant::fromValue(customTo_));
    QVariantList list;
    for (int c : Channels()) list << c;
    settings_->setValue(QStringLiteral("history/channels"), list);
}

// The size is stored only here; stopping the reader leaves no thread running while the hidden
// window waits to be shown again.
void HistoryWindow::closeEvent(QCloseEvent* e) {
    settings_->setValue(QStringLiteral("history/size"), size());
    SaveSettings();
    StopReader();
    QWidget::closeEvent(e);
}

// The export covers the plot's current View, which may be narrower than the selected range; with
// all set, Channels is left unset in the options.
bool HistoryWindow::ExportCsvTo(const QString& path, bool all) {
    if (!archive_) return false;
    const TimeView v = plot_->View();
    ArchiveExportOptions options;
    options.Range = {v.FromMs, v.ToMs + 1};
    if (!all) options.Channels = shown_;
    // QSaveFile replaces the target only on commit, so a failed export leaves any existing file as
    // it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        status_->setText(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    const bool ok = ExportCsv(*archive_, options, [&file](std::string_view text) {
        return file.write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size());
    });
    // When the writer fails, commit is skipped and the QSaveFile discards what was written.
    if (!ok || !file.commit()) {
        status_->setText(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    status_->setText(QStringLiteral("Wrote %1").arg(path));
    return true;
}

bool HistoryWindow::SavePictureTo(const QString& path) {
    // The plot at the window's size.
    const QSize size = this->size();
    bool ok = false;
    // Only a case-insensitive .svg ending gives SVG; any other name is written as PNG whatever its
    // extension.
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(QStringLiteral("History"));
        QPainter p;
        if (p.begin(&svg)) {
            plot_->Render(p, size);
            ok = p.end();
        }
        // A successful end of painting must also leave a non-empty file to count as written.
        ok = ok && QFileInfo(path).size() > 0;
    } else {
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        plot_->Render(p, size);
        p.end();
        ok = image.save(path, "PNG");
    }
    status_->setText(ok ? QStringLiteral("Wrote %1").arg(path)
                        : QStringLiteral("Cannot write %1").arg(path));
    return ok;
}

void HistoryWindow::OnExportCsv() {
    // The dialog asks before it replaces a file.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export range as CSV"),
                                                      QString(), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    // Any answer other than Yes exports only the channels shown.
    const auto all =
        QMessageBox::question(this, QStringLiteral("Export range as CSV"),
                              QStringLiteral("All 46 channels (Yes) or the ones shown (No)?"));
    ExportCsvTo(path, all == QMessageBox::Yes);
}

void HistoryWindow::OnSavePicture() {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save picture"), QString(),
                                     QStringLiteral("PNG picture (*.png);;SVG picture (*.svg)"));
    if (!path.isEmpty()) SavePictureTo(path);
}

} // namespace orv
