// MainWindow: the menu commands (open, export, exit, info).
#include "mainwindow.h"

#include "filedialog.h"
#include "infowindow.h"
#include "kisslog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace orv {

namespace {
const QString OpenRefusedText =
    QStringLiteral("open refused: wait until the running load or screenshot has ended");
} // namespace

MainWindow::RunningCommand::RunningCommand(MainWindow& window, bool& flag)
    : window_(window), flag_(flag) {
    flag_ = true;
    window_.EnableOpenCommands();
}

MainWindow::RunningCommand::~RunningCommand() {
    flag_ = false;
    window_.EnableOpenCommands();
}

void MainWindow::EnableOpenCommands() {
    const bool enabled = !loading_ && !shooting_;
    openKissAction->setEnabled(enabled);
    openSatnogsAction->setEnabled(enabled);
}

void MainWindow::SetOpenFileDialog(std::unique_ptr<OpenFileDialog> dialog) {
    dialog_ = std::move(dialog);
}

void MainWindow::onOpenKissFile() {
    OpenCommand(FileKind::Kiss);
}

void MainWindow::onOpenSatnogs() {
    OpenCommand(FileKind::Satnogs);
}

void MainWindow::OpenCommand(FileKind kind) {
    // Handlers run at the pending-events points of a load and of a screenshot.
    // A second open command there would refill the store and the chosen paths under the
    // command that is still using them.
    if (loading_ || shooting_) {
        statusLine->setText(OpenRefusedText);
        return;
    }
    const RunningCommand running(*this, loading_);
    InitChannelLabels();
    for (int i = 0; i < ChannelCount; ++i) channelValue(i)->clear();
    state_.RecordCount = 0;
    pendingLog_.clear();
    frameLog->clear();

    // "All Files" matches names without an extension too.
    const QStringList filters =
        kind == FileKind::Kiss
            ? QStringList{QStringLiteral("KISS Files (*.kss)"), QStringLiteral("All Files (*)")}
            : QStringList{QStringLiteral("Log Files (*.csv)"), QStringLiteral("All Files (*)")};
    const OpenDialogResult chosen = dialog_->Open(this, filters);
    switch (chosen.Result) {
    case OpenDialogResult::Outcome::Files:
        lastChosenPaths_ = SortedPaths(chosen.Paths);
        lastChosenKind_ = kind;
        break;
    case OpenDialogResult::Outcome::Cancelled:
        // The files of the last dialog are loaded again (none at first use).
        break;
    case OpenDialogResult::Outcome::TooMany:
        ShowMessage(QString::fromLatin1(ProgramTitle),
                    QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
        return;
    case OpenDialogResult::Outcome::Failed:
        return;
    }
    // Line ends are only ever rewritten in files chosen as SatNOGS exports.
    const bool normalise = kind == FileKind::Satnogs && lastChosenKind_ == FileKind::Satnogs;
    LoadFiles(state_, *this, kind, lastChosenPaths_, normalise);
    SetBusy(false); // also after a load that was abandoned
}

QStringList MainWindow::KeptFiles() const {
    QStringList kept = lastChosenPaths_;
    kept << DailyLogPath(liveClient->Receiver().LogDir(), clock_);
    return kept;
}

PanelCells MainWindow::CurrentPanelCells() const {
    PanelCells cells;
    for (int i = 0; i < ChannelCount; ++i) {
        auto& c = cells[static_cast<std::size_t>(i)];
        c.Caption = channelButton(i)->text();
        c.Value = channelValue(i)->text();
        c.Unit = channelUnit(i)->text();
    }
    return cells;
}

void MainWindow::onWriteCsv() {
    statusLine->setText(WriteCsvCommand(state_, KeptFiles()));
}

void MainWindow::onWriteTlm() {
    statusLine->setText(WriteTlmCommand(state_, CurrentPanelCells(), KeptFiles()));
}

void MainWindow::onExit() {
    EndProgram();
}

// Ends the program at once: no question, nothing saved.
void MainWindow::EndProgram() {
    ending_ = true;
    QCoreApplication::quit();
}

void MainWindow::onInfo() {
    if (!info_) info_ = new InfoWindow(this);
    info_->ShowCentred();
}

InfoWindow* MainWindow::Info() const {
    return info_.data();
}

} // namespace orv
