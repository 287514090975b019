#include "windowcommands.h"

#include "archivequery.h"
#include "beacondecoder.h"
#include "exports.h"
#include "fileaccess.h"
#include "filedialog.h"
#include "infowindow.h"
#include "kisslog.h"
#include "screenshotcommand.h"
#include "valuepanel.h"
#include "windowlayout.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>
#include <vector>

namespace orv {

namespace {
// The menu bar's style: underlines the letters of its captions only while the
// keyboard works the menu bar (Alt held, or pressed and released, as on the
// desktop the window comes from), so the window at rest looks as without them.
class MenuBarStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_UnderlineShortcut) return 0;
        if (hint == SH_MenuBar_AltKeyNavigation) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The platform's key to quit a program, and Ctrl+Q on every platform.
QList<QKeySequence> QuitKeys() {
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
    const QKeySequence ctrlQ(Qt::CTRL | Qt::Key_Q);
    if (!keys.contains(ctrlQ)) keys.prepend(ctrlQ);
    return keys;
}
} // namespace

WindowCommands::RunningCommand::RunningCommand(WindowCommands& commands, bool& flag)
    : commands_(commands), flag_(flag) {
    flag_ = true;
    commands_.EnableOpenCommands();
}

WindowCommands::RunningCommand::~RunningCommand() {
    flag_ = false;
    commands_.EnableOpenCommands();
}

WindowCommands::WindowCommands(QWidget& window, QMenuBar& menuBar, QWidget& clientArea,
                               QWidget& barsBox, ProgramState& state, Display& display,
                               ValuePanel& panel, const ClockSource& clock)
    : QObject(&window), window_(window), clientArea_(clientArea), barsBox_(barsBox), state_(state),
      display_(display), panel_(panel), clock_(clock),
      dialog_(std::make_unique<QtOpenFileDialog>()) {
    // Captions carry the letter that Alt opens or chooses them with (the
    // style underlines it when it shows one); the usual shortcuts stand
    // beside the items.
    auto add = [this](QMenu* menu, const char* objectName, const char* caption,
                      void (WindowCommands::*handler)(), const QList<QKeySequence>& keys) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QLatin1String(objectName));
        a->setShortcuts(keys);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    auto* menuBarStyle = new MenuBarStyle;
    menuBarStyle->setParent(&menuBar);
    menuBar.setStyle(menuBarStyle);
    QMenu* file = menuBar.addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    openKissAction_ = add(file, "MnuOpenKISSFile", "&Open KISS File", &WindowCommands::OpenKissFile,
                          {QKeySequence(QKeySequence::Open)});
    openSatnogsAction_ =
        add(file, "MnuOpenServerLog", "Open &SatNOGS CSV", &WindowCommands::OpenSatnogs,
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)});
    exitAction_ = add(file, "MenuFileExit", "E&xit", &WindowCommands::Exit, QuitKeys());
    QMenu* tlmFile = menuBar.addMenu(QStringLiteral("&TLM File"));
    tlmFile->setObjectName(QStringLiteral("MnuSettings"));
    writeCsvAction_ = add(tlmFile, "WriteCSVFile", "Write &CSV File", &WindowCommands::WriteCsv,
                          {QKeySequence(QKeySequence::Save)});
    writeTlmAction_ = add(tlmFile, "WriteTLMFile", "Write &TLM File", &WindowCommands::WriteTlm,
                          {QKeySequence(Qt::CTRL | Qt::Key_T)});
    // "Info" is a command of its own on the menu bar, not a menu.
    infoAction_ = menuBar.addAction(QStringLiteral("&Info"));
    infoAction_->setObjectName(QStringLiteral("MnuInfo"));
    infoAction_->setShortcut(QKeySequence(Qt::Key_F1));
    connect(infoAction_, &QAction::triggered, this, [this] { ShowInfo(); });
    // F10 opens the first menu, as on the desktops that have a menu key.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), &window);
    menuKey->setObjectName(QStringLiteral("MenuKey"));
    connect(menuKey, &QShortcut::activated, this,
            [&menuBar, file] { menuBar.setActiveAction(file->menuAction()); });

    screenshotButton_ =
        Place(new QPushButton(QStringLiteral("S"), &clientArea), "Command1", 120, 10680, 495, 315);
    // A click leaves the keyboard focus where it is, so the picture shows the
    // window as it was; Tab still reaches the button.
    screenshotButton_->setFocusPolicy(Qt::TabFocus);
    connect(screenshotButton_, &QPushButton::clicked, this, [this] { TakeScreenshot(); });
}

WindowCommands::~WindowCommands() = default;

void WindowCommands::ShowScreenshotButton(bool visible) {
    screenshotButton_->setVisible(visible);
}

void WindowCommands::EnableOpenCommands() {
    const bool enabled = !loading_ && !shooting_;
    openKissAction_->setEnabled(enabled);
    openSatnogsAction_->setEnabled(enabled);
}

void WindowCommands::SetOpenFileDialog(std::unique_ptr<OpenFileDialog> dialog) {
    dialog_ = std::move(dialog);
}

void WindowCommands::OpenKissFile() {
    OpenCommand(FileKind::Kiss);
}

void WindowCommands::OpenSatnogs() {
    OpenCommand(FileKind::Satnogs);
}

bool WindowCommands::OpenRefused() {
    if (!loading_ && !shooting_) return false;
    display_.SetStatusText(
        QStringLiteral("open refused: wait until the running load or screenshot has ended"));
    return true;
}

void WindowCommands::ClearForLoad() {
    panel_.InitChannelLabels();
    panel_.ClearValues();
    state_.Records.Clear();
    emit FrameLogClearRequested();
}

void WindowCommands::OpenCommand(FileKind kind) {
    if (OpenRefused()) return;
    const RunningCommand running(*this, loading_);
    ClearForLoad();

    // "All Files" matches names without an extension too.
    const QStringList filters =
        kind == FileKind::Kiss
            ? QStringList{QStringLiteral("KISS Files (*.kss)"), QStringLiteral("All Files (*)")}
            : QStringList{QStringLiteral("Log Files (*.csv)"), QStringLiteral("All Files (*)")};
    const OpenDialogResult chosen = dialog_->Open(&window_, filters);
    switch (chosen.Result) {
    case OpenDialogResult::Outcome::Files:
        lastChosenPaths_ = SortedPaths(chosen.Paths);
        lastChosenKind_ = kind;
        break;
    case OpenDialogResult::Outcome::Cancelled:
        // The files of the last dialog are loaded again (none at first use).
        break;
    case OpenDialogResult::Outcome::TooMany:
        // This one message has always been German; users know it as it is.
        display_.ShowMessage(QString::fromLatin1(ProgramTitle),
                             QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
        return;
    case OpenDialogResult::Outcome::Failed:
        return;
    }
    LoadChosenPaths(kind);
}

void WindowCommands::OpenFiles(const QStringList& paths) {
    if (OpenRefused()) return;
    QStringList readable, unreadable;
    for (const QString& given : paths) {
        const QString path = AbsoluteFilePath(given);
        QFile file(path);
        const QString reason = OpenRegularFile(file);
        if (reason.isEmpty())
            readable << path;
        else
            unreadable << NotLoadedText(path, reason);
    }
    if (!readable.isEmpty()) {
        const RunningCommand running(*this, loading_);
        ClearForLoad();
        lastChosenPaths_ = SortedPaths(readable);
        lastChosenKind_.reset();
        LoadChosenPaths(std::nullopt, unreadable);
    } else if (!unreadable.isEmpty()) {
        display_.SetStatusText(unreadable.join(QStringLiteral("; ")));
    }
}

// Line ends are only ever rewritten in files chosen as SatNOGS exports: in
// that command's dialog, or by the name's ".csv" when given without a dialog.
// A cancelled "Open SatNOGS CSV" loads the last chosen files, which may be
// KISS logs.
void WindowCommands::LoadChosenPaths(std::optional<FileKind> command, const QStringList& notes) {
    std::vector<FileToLoad> files;
    files.reserve(lastChosenPaths_.size());
    for (const QString& path : std::as_const(lastChosenPaths_)) {
        const FileKind chosenAs = lastChosenKind_.value_or(FileKindOf(path));
        const FileKind kind = command.value_or(chosenAs);
        files.push_back({path, kind, kind == FileKind::Satnogs && chosenAs == FileKind::Satnogs});
    }
    LoadFiles(state_, display_, std::move(files), notes);
    display_.SetBusy(false); // also after a load that was abandoned
}

int WindowCommands::LoadArchivedPass(const QString& archivePath, qint64 startUtcMs, qint64 endUtcMs,
                                     std::int64_t showBeaconId) {
    if (OpenRefused()) return 0;
    int shownRecord = 0;
    const RunningCommand running(*this, loading_);
    ClearForLoad();
    std::string start = UtcText(startUtcMs).substr(0, 19);
    std::replace(start.begin(), start.end(), ' ', '_');
    std::replace(start.begin(), start.end(), ':', '-');
    state_.InputPath =
        QFileInfo(archivePath)
            .absoluteDir()
            .filePath(QStringLiteral("pass_") +
                      QString::fromLatin1(start.data(), static_cast<qsizetype>(start.size())));
    display_.SetStatusText(state_.InputPath);
    display_.SetBusy(true);
    // At most RecordCapacity rows through the time index: bounded, as the
    // read of a file is.
    ArchiveOpenOptions options;
    options.Write = false;
    options.BusyTimeoutMs = 2000;
    ArchiveError error;
    QString problem;
    if (const auto archive = Archive::Open(archivePath, options, error)) {
        std::string rxTime;
        const bool read =
            ForEachBeacon(*archive, {startUtcMs, endUtcMs + 1}, RecordCapacity,
                          [&](const ArchivedBeacon& beacon) {
                              if (beacon.Frame.size() != static_cast<std::size_t>(BeaconLength))
                                  return;
                              rxTime.clear();
                              if (beacon.UtcMs) {
                                  AppendUtcText(rxTime, *beacon.UtcMs);
                                  rxTime += " UTC";
                              }
                              state_.RxTimestamp = rxTime;
                              // No origin: a beacon taken back out of the archive does not
                              // go into it again.
                              DecodeBeacon(state_, display_,
                                           {.Bytes = beacon.Frame, .RxTime = state_.RxTimestamp});
                              if (beacon.Id == showBeaconId) shownRecord = state_.RecordCount();
                          });
        if (!read) problem = archive->LastError().Text;
    } else {
        problem = error.Text;
    }
    display_.EndOfLoadRefresh();
    display_.SetBusy(false);
    if (!problem.isEmpty()) display_.SetStatusText(problem);
    return shownRecord;
}

QStringList WindowCommands::KeptFiles() const {
    QStringList kept = lastChosenPaths_;
    kept << DailyLogPath(logDir_, clock_);
    return kept;
}

void WindowCommands::WriteCsv() {
    display_.SetStatusText(WriteCsvCommand(state_, KeptFiles()));
}

void WindowCommands::WriteTlm() {
    display_.SetStatusText(WriteTlmCommand(state_, panel_.Cells(), KeptFiles()));
}

// The screenshot's pending-events point cannot start another one: the button
// is hidden meanwhile, and a direct call returns at once.
void WindowCommands::TakeScreenshot() {
    if (shooting_) return;
    const RunningCommand running(*this, shooting_);
    if (!pictureDirToMake_.isEmpty()) QDir().mkpath(pictureDirToMake_);
    const std::vector<QWidget*> leftOut{&barsBox_, screenshotButton_};
    SaveScreenshot(clientArea_, leftOut, state_, display_, clock_, KeptFiles());
}

void WindowCommands::ShowInfo() {
    if (!info_) info_ = new InfoWindow(&window_);
    info_->ShowCentred();
}

InfoWindow* WindowCommands::ShownInfoWindow() const {
    return info_.data();
}

void WindowCommands::Exit() {
    emit ExitRequested();
}

} // namespace orv
