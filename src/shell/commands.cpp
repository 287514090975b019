// Form1: the menu commands (open, export, exit, info).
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

Form1::RunningCommand::RunningCommand(Form1& window, bool& flag) : window_(window), flag_(flag) {
    flag_ = true;
    window_.EnableOpenCommands();
}

Form1::RunningCommand::~RunningCommand() {
    flag_ = false;
    window_.EnableOpenCommands();
}

void Form1::EnableOpenCommands() {
    const bool enabled = !loading_ && !shooting_;
    MnuOpenKISSFile->setEnabled(enabled);
    MnuOpenServerLog->setEnabled(enabled);
}

void Form1::SetOpenFileDialog(std::unique_ptr<OpenFileDialog> dialog) {
    dialog_ = std::move(dialog);
}

void Form1::MnuOpenKISSFile_Click() {
    OpenCommand(FileKind::Kiss);
}

void Form1::MnuOpenServerLog_Click() {
    OpenCommand(FileKind::Satnogs);
}

void Form1::OpenCommand(FileKind kind) {
    // Handlers run at the pending-events points of a load and of a screenshot.
    // A second open command there would refill the store and List3 under the
    // command that is still using them.
    if (loading_ || shooting_) {
        Text4->setText(OpenRefusedText);
        return;
    }
    const RunningCommand running(*this, loading_);
    InitChannelLabels();
    for (int i = 0; i < ChannelCount; ++i) Text1(i)->clear();
    state_.RecordCount = 0;
    pendingLog_.clear();
    Text5->clear();

    // "All Files" matches names without an extension too.
    const QStringList filters =
        kind == FileKind::Kiss
            ? QStringList{QStringLiteral("KISS Files (*.kss)"), QStringLiteral("All Files (*)")}
            : QStringList{QStringLiteral("Log Files (*.csv)"), QStringLiteral("All Files (*)")};
    const OpenDialogResult chosen = dialog_->Open(this, filters);
    switch (chosen.Result) {
    case OpenDialogResult::Outcome::Files:
        list3_ = SortedPaths(chosen.Paths);
        list3Kind_ = kind;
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
    const bool normalise = kind == FileKind::Satnogs && list3Kind_ == FileKind::Satnogs;
    LoadFiles(state_, *this, kind, list3_, normalise);
    SetBusy(false); // also after a load that was abandoned
}

QStringList Form1::KeptFiles() const {
    QStringList kept = list3_;
    kept << DailyLogPath(liveClient->Receiver().LogDir(), clock_);
    return kept;
}

PanelCells Form1::CurrentPanelCells() const {
    PanelCells cells;
    for (int i = 0; i < ChannelCount; ++i) {
        auto& c = cells[static_cast<std::size_t>(i)];
        c.Caption = Option1(i)->text();
        c.Value = Text1(i)->text();
        c.Unit = Label1(i)->text();
    }
    return cells;
}

void Form1::WriteCSVFile_Click() {
    Text4->setText(WriteCsvCommand(state_, KeptFiles()));
}

void Form1::WriteTLMFile_Click() {
    Text4->setText(WriteTlmCommand(state_, CurrentPanelCells(), KeptFiles()));
}

void Form1::MenuFileExit_Click() {
    EndProgram();
}

// Ends the program at once: no question, nothing saved.
void Form1::EndProgram() {
    ending_ = true;
    QCoreApplication::quit();
}

void Form1::MnuInfo_Click() {
    if (!info_) info_ = new InfoWindow(this);
    info_->ShowCentred();
}

InfoWindow* Form1::Info() const {
    return info_.data();
}

} // namespace orv
