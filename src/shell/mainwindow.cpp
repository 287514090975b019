#include "mainwindow.h"

#include "archivequery.h"
#include "archivewindow.h"
#include "artwork.h"
#include "confini.h"
#include "exports.h"
#include "historywindow.h"
#include "liveconnectionview.h"
#include "recordbrowser.h"
#include "stationarchive.h"
#include "tabcontrol.h"
#include "valuepanel.h"
#include "windowcommands.h"
#include "windowlayout.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace orv {

namespace {
// The client area, 10665 x 11130 twips, and the tabs' row.
constexpr int ClientWidth = 10665;
constexpr int ClientHeight = 11130;
constexpr int TabRowHeight = 295;

// Every glyph advances as far as "W", measured: what the font database says
// of a face (fixed pitch or not) is not reliable on every platform plugin.
bool MeasuresMonospaced(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(u'W');
    for (const QChar c : QStringLiteral("il.:M0 |"))
        if (metrics.horizontalAdvance(c) != advance) return false;
    return advance > 0;
}

// The frame log's font of the given size: the first face that measures
// monospaced of Consolas, the platform's fixed font, the usual monospace
// families and at last any installed family. A name that the font database
// does not know resolves to whatever it falls back to, which is measured too.
QFont MonospaceFont(double points) {
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QStringList families{QStringLiteral("Consolas"),         system.family(),
                         QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                         QStringLiteral("Noto Sans Mono"),   QStringLiteral("Noto Mono"),
                         QStringLiteral("Cousine"),          QStringLiteral("Courier New"),
                         QStringLiteral("Nimbus Mono PS"),   QStringLiteral("monospace")};
    families += QFontDatabase::families();
    for (const QString& family : std::as_const(families)) {
        QFont font(family);
        font.setStyleHint(QFont::TypeWriter);
        font.setPointSizeF(points);
        if (MeasuresMonospaced(font)) return font;
    }
    QFont font = system; // no monospaced face at all
    font.setPointSizeF(points);
    return font;
}

// Files dragged from a file manager: their local paths.
QStringList DroppedFiles(const QMimeData& data) {
    QStringList paths;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}
} // namespace

MainWindow::MainWindow(QWidget* parent, const FileLocations& files)
    : QMainWindow(parent), files_(files) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(ProgramTitle));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(SansFont(WindowFontPoints, false));
    QPalette p = palette();
    p.setColor(QPalette::Window, WindowGrey);
    p.setColor(QPalette::Button, WindowGrey);
    setPalette(p);
    setAutoFillBackground(true);

    QMenuBar& menus = *menuBar();
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(Px(ClientWidth), Px(ClientHeight));
    setCentralWidget(client);
    BuildControls(*client, menus);
    // Files dropped on any control reach the window (OpenFiles), not a text box.
    for (QWidget* child : findChildren<QWidget*>()) child->setAcceptDrops(false);
    setAcceptDrops(true);
    setFixedSize(Px(ClientWidth), Px(ClientHeight) + menuBar()->sizeHint().height());

    charts_ = std::make_unique<ChannelCharts>(*chart_, keys_, state_, *this);
    qApp->installEventFilter(&keys_);
    StartUp();
}

MainWindow::MainWindow(QWidget* parent, const QString& confIniPath)
    : MainWindow(parent, [&confIniPath] {
          FileLocations files = PortableFileLocations(QFileInfo(confIniPath).absolutePath());
          files.ConfIni = confIniPath;
          return files;
      }()) {}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(&keys_);
    // The Archive window shows the archive's figures: it goes first; then
    // the archive commits what it was handed.
    delete archiveWindow_.data();
    archive_.reset();
}

// The controls from top to bottom. Their order is also the order in which Tab
// moves the keyboard focus.
void MainWindow::BuildControls(QWidget& client, QMenuBar& menus) {
    liveConnection_ =
        std::make_unique<LiveConnectionView>(client, state_, *this, clock_, files_.LogDir, this);

    addressLabel_ = Place(new QLabel(&client), "Label5", 6000, 120, 4455, 255);
    addressLabel_->setFont(SansFont(WindowFontPoints, true));
    addressLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetColours(addressLabel_, QColor(0, 0, 255), WindowGrey);

    tabs_ = Place(new TabControl(&client, Px(TabRowHeight)), "SSTab1", 120, 480, 10455, 4575);
    QWidget* beacon = tabs_->AddTab(QStringLiteral("Beacon"));
    QWidget* extended = tabs_->AddTab(QStringLiteral("Extended Beacon"));
    QWidget* debug = tabs_->AddTab(QStringLiteral("debug"));
    tabs_->SetCurrentIndex(0);

    panel_ = std::make_unique<ValuePanel>(*beacon, *extended, client, state_, this);
    connect(panel_.get(), &ValuePanel::ChannelClicked, this,
            [this](int index) { SelectChannel(index); });
    // A right-click counts as a newly pressed right button for the chart.
    connect(panel_.get(), &ValuePanel::ChannelRightClicked, this, [this](int index) {
        keys_.NoteRightClick();
        SelectChannel(index);
    });

    // 4335 twips high would reach 8 px below the tab control, which would cut
    // off the horizontal scroll bar: the log ends 2 px above its bottom edge.
    frameLog_ = Place(new QPlainTextEdit(debug), "Text5", 120, 360, 10215, 4335);
    frameLog_->resize(frameLog_->width(), tabs_->height() - frameLog_->y() - 2);
    frameLog_->setFont(MonospaceFont(8.25));
    frameLog_->setLineWrapMode(QPlainTextEdit::NoWrap);
    frameLog_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    frameLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    frameLog_->setUndoRedoEnabled(false);

    chartFrame_ = Place(new QGroupBox(&client), "Frame1", 120, 5640, 10455, 4935);
    chartFrame_->setFont(SansFont(9.75, true));
    chart_ = Place(new ChartWidget(chartFrame_), "MSChart1", 120, 240, 10215, 4575);
    chart_->setToolTip(QStringLiteral("graphical value"));
    chart_->setFont(font());
    barsBox_ =
        Place(new QCheckBox(QStringLiteral("B"), chartFrame_), "Check1", 9720, 4560, 375, 255);
    barsBox_->setFont(font());
    barsBox_->setChecked(true);
    barsBox_->setStyleSheet(QStringLiteral("QCheckBox { spacing: 1px; }")); // "B" fits its 25 px
    SetColours(barsBox_, palette().color(QPalette::WindowText), WindowGrey);
    barsBox_->raise(); // over the chart's lower right corner
    connect(barsBox_, &QCheckBox::clicked, this, [this] { charts_->BarsToggled(); });

    commands_ = std::make_unique<WindowCommands>(*this, menus, client, *barsBox_, state_, *this,
                                                 *panel_, clock_);
    connect(commands_.get(), &WindowCommands::ExitRequested, this, [this] { EndProgram(); });
    connect(commands_.get(), &WindowCommands::FrameLogClearRequested, this,
            [this] { ClearFrameLog(); });
    // "Archive" is a command on the menu bar, as "Info" is.
    archive_ = std::make_unique<StationArchive>(state_, *this, this);
    archiveAction_ = menus.addAction(QStringLiteral("&Archive"));
    archiveAction_->setObjectName(QStringLiteral("MnuArchive"));
    connect(archiveAction_, &QAction::triggered, this, [this] { ShowArchiveWindow(); });
    QAction* history = menus.addAction(QStringLiteral("&History"));
    history->setObjectName(QStringLiteral("MnuHistory"));
    connect(history, &QAction::triggered, this, [this] { ShowHistoryWindow(); });

    statusLine_ = Place(new QLineEdit(&client), "Text4", 720, 10680, 7335, 285);
    statusLine_->setFrame(false);
    statusLine_->setReadOnly(true);
    SetColours(statusLine_, TextGrey, WindowGrey);

    browser_ = std::make_unique<RecordBrowser>(client, this);
    connect(browser_.get(), &RecordBrowser::PositionChanged, this,
            [this] { ShowScrolledRecord(); });
}

// Start-up: the panel labelled, the default places, then conf.ini. A missing
// or unreadable file leaves the defaults.
void MainWindow::StartUp() {
    panel_->InitChannelLabels();
    state_.ImageDir = files_.ImageDir;
    SetLogDir(files_.LogDir, files_.CreateLogDir);

    const ConfIni config = ReadConfIni(files_.ConfIni);
    if (config.ImageDir) state_.ImageDir = *config.ImageDir;
    // The pictures folder of an installed program is made when a screenshot
    // needs it.
    if (!files_.Portable && !config.ImageDir) commands_->SetPictureDirToMake(files_.ImageDir);
    liveConnection_->Configure(config);
    commands_->ShowScreenshotButton(config.ScreenshotVisible);
    if (!config.PortValid) statusLine_->setText(config.PortMessage);
    // The archive opens on the writer's thread; what goes wrong there, and a
    // forwarding setting that is missing or malformed, reaches the status
    // line.
    archive_->Start(StationArchiveOptionsFor(config, files_));
}

void MainWindow::ShowArchiveWindow() {
    if (!archiveWindow_) {
        archiveWindow_ = new ArchiveWindow(this, *archive_);
        archiveWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(archiveWindow_, &ArchiveWindow::PassChosen, this, [this](qint64 start, qint64 end) {
            commands_->LoadArchivedPass(archive_->Path(), start, end);
        });
        connect(archiveWindow_, &ArchiveWindow::HistoryRequested, this,
                [this] { ShowHistoryWindow(); });
    }
    archiveWindow_->ShowRaised();
}

ArchiveWindow* MainWindow::ShownArchiveWindow() const {
    return archiveWindow_.data();
}

void MainWindow::ShowHistoryWindow() {
    if (!historyWindow_) {
        historyWindow_ = new HistoryWindow(files_.Archive, this);
        connect(historyWindow_, &HistoryWindow::BeaconClicked, this,
                [this](std::int64_t beaconId, std::int64_t utcMs) {
                    ShowArchivedBeacon(beaconId, utcMs);
                });
    }
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

HistoryWindow* MainWindow::ShownHistoryWindow() const {
    return historyWindow_.data();
}

void MainWindow::ShowArchivedBeacon(std::int64_t beaconId, std::int64_t utcMs) {
    // The pass the beacon was received in, read through the time index.
    std::vector<ArchivePass> passes;
    {
        ArchiveOpenOptions options;
        options.Write = false;
        options.BusyTimeoutMs = 2000;
        ArchiveError error;
        const auto archive = Archive::Open(files_.Archive, options, error);
        if (!archive || !ReadPasses(*archive, {utcMs, utcMs + 1}, passes)) {
            statusLine_->setText(archive ? archive->LastError().Text : error.Text);
            return;
        }
    }
    if (passes.empty()) return;
    const ArchivePass pass = passes.front();
    int record =
        commands_->LoadArchivedPass(files_.Archive, pass.StartUtcMs, pass.EndUtcMs, beaconId);
    // A pass longer than the store: the store from the beacon on.
    if (record == 0 && state_.RecordCount() == RecordCapacity)
        record = commands_->LoadArchivedPass(files_.Archive, utcMs, pass.EndUtcMs, beaconId);
    if (record > 0) browser_->MoveTo(record);
}

// --- Channels and records ---

void MainWindow::SelectChannel(int index) {
    if (!IsPanelIndex(index)) return;
    state_.SelectedChannel = index;
    chartFrame_->setTitle(panel_->CaptionWithUnit(index));
    browser_->ShowPosition();
    panel_->MarkSelected(index);
    charts_->ChartStep(index);
}

void MainWindow::ShowScrolledRecord() {
    browser_->ShowPosition();
    ShowRecord(browser_->Position());
}

void MainWindow::ShowRecord(int n) {
    panel_->ShowRecord(n);
}

void MainWindow::BrowseToRecord(int n) {
    browser_->MoveTo(n);
}

int MainWindow::ShownRecord() const {
    return panel_->ShownRecord();
}

void MainWindow::SetLogDir(const QString& dir, bool create) {
    liveConnection_->Client().Receiver().SetLogDir(dir, create);
    commands_->SetLogDir(dir);
}

void MainWindow::OpenFiles(const QStringList& paths) {
    commands_->OpenFiles(paths);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedFiles(*event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = DroppedFiles(*event->mimeData());
    if (paths.isEmpty() || commands_->OpenRefused()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Loaded once the drop has been answered: the program the files come from
    // waits for that answer.
    QMetaObject::invokeMethod(
        this, [this, paths] { OpenFiles(paths); }, Qt::QueuedConnection);
}

// --- Display ---

void MainWindow::SetRecordCount(int count) {
    browser_->SetMaximum(count);
}

void MainWindow::AppendFrameLog(std::string_view line) {
    // Collected here and written to the log in one piece when events run or
    // the load ends: appending line by line is far too slow for 10000 frames.
    if (line.ends_with("\r\n")) line.remove_suffix(2);
    if (line.find('\r') == std::string_view::npos) {
        pendingLog_.append(QLatin1StringView(line.data(), static_cast<qsizetype>(line.size())));
    } else {
        for (char c : line)
            if (c != '\r') pendingLog_.append(QChar(static_cast<unsigned char>(c)));
    }
    pendingLog_.append(u'\n');
    // A load of any size keeps only the newest lines, as live frames do.
    if (++pendingLines_ > FrameLogKeptLines + FrameLogTrimLines) FlushFrameLog();
}

void MainWindow::FlushFrameLog() {
    if (pendingLog_.isEmpty()) return;
    QTextCursor cursor(frameLog_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(pendingLog_);
    pendingLog_.clear();
    pendingLines_ = 0;
    TrimFrameLog();
}

QString MainWindow::FrameLogText() {
    FlushFrameLog();
    return frameLog_->toPlainText();
}

void MainWindow::ClearFrameLog() {
    pendingLog_.clear();
    pendingLines_ = 0;
    frameLog_->clear();
}

void MainWindow::SetAddressText(std::string_view text) {
    addressLabel_->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void MainWindow::SetStatusText(const QString& text) {
    statusLine_->setText(text);
}

void MainWindow::SetProgressText(const QString& text) {
    browser_->ShowText(text);
}

void MainWindow::SetBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// A load brings other records: a zoom into the earlier ones does not stay.
// Live arrivals keep it (RefreshAfterArrival).
void MainWindow::EndOfLoadRefresh() {
    FlushFrameLog();
    SetBusy(false);
    if (state_.RecordCount() > 0) chart_->ShowAllRows();
    panel_->CheckButton(0);
    SelectChannel(0);
    ShowScrolledRecord();
}

// The position text counts the records before the browser's maximum follows
// them: a maximum below the position moves it and writes the text anew. The
// newest record shown here stays only when the chart draws nothing; every
// chart ends by showing record 1.
void MainWindow::RefreshAfterArrival() {
    FlushFrameLog();
    browser_->ShowPosition(state_.RecordCount());
    browser_->SetMaximum(state_.RecordCount());
    ShowRecord(state_.RecordCount());
    SelectChannel(state_.SelectedChannel);
}

// Live frames arrive for as long as the program runs, and a load may hold
// millions of frames: the frame log would grow with every one of them. Like
// the store, it keeps the newest: once it holds FrameLogTrimLines more lines
// than it keeps, the oldest go in one piece.
void MainWindow::TrimFrameLog() {
    QTextDocument* log = frameLog_->document();
    // The text ends with a line break, so the last block is empty.
    const int lines = log->blockCount() - 1;
    if (lines <= FrameLogKeptLines + FrameLogTrimLines) return;
    QTextCursor cursor(log);
    cursor.setPosition(log->findBlockByNumber(lines - FrameLogKeptLines).position(),
                       QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void MainWindow::ProcessPendingEvents() {
    FlushFrameLog();
    QCoreApplication::processEvents();
    // A load goes on once the archive has taken most of what it handed over.
    archive_->WaitUntilCaughtUp([this] { return ending_; });
}

void MainWindow::ShowMessage(const QString& caption, const QString& text) {
    if (messageHandler_) {
        messageHandler_(caption, text);
        return;
    }
    QMessageBox::information(this, caption, text);
}

void MainWindow::ShowMessageModeless(const QString& caption, const QString& text) {
    if (messageHandler_) {
        messageHandler_(caption, text);
        return;
    }
    if (!modelessBox_) {
        modelessBox_ =
            new QMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok, this);
        modelessBox_->setObjectName(QStringLiteral("ModelessMessage"));
        modelessBox_->setWindowModality(Qt::NonModal);
        modelessBox_->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        modelessBox_->setWindowTitle(caption);
        modelessBox_->setText(text);
    }
    modelessBox_->show();
    modelessBox_->raise();
}

// --- Chart host ---

bool MainWindow::BarsChecked() const {
    return barsBox_->isChecked();
}

QString MainWindow::OptionCaption(int index) const {
    return panel_->Caption(index);
}

// --- The window ---

void MainWindow::EndProgram() {
    ending_ = true;
    QCoreApplication::quit();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!centred_) {
        centred_ = true;
        CentreOnScreen(*this);
    }
}

// Closing the window ends the program at once, without a question.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    EndProgram();
}

} // namespace orv
