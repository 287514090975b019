// Form1: the menu commands (open, export, exit, info) and opening files
// without the dialog (command line, drop).
#include "mainwindow.h"

#include "filedialog.h"
#include "infowindow.h"
#include "kisslog.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QUrl>
#include <vector>

namespace orv {

namespace {
const QString OpenRefusedText =
    QStringLiteral("open refused: wait until the running load or screenshot has ended");

// Files dragged from a file manager: their local paths.
QStringList DroppedFiles(const QMimeData& data) {
    QStringList paths;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}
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

// Handlers run at the pending-events points of a load and of a screenshot.
// A second open command there would refill the store and List3 under the
// command that is still using them: it is refused with a status text.
bool Form1::OpenRefused() {
    if (!loading_ && !shooting_) return false;
    Text4->setText(OpenRefusedText);
    return true;
}

void Form1::ClearForLoad() {
    InitChannelLabels();
    for (int i = 0; i < ChannelCount; ++i) Text1(i)->clear();
    state_.RecordCount = 0;
    pendingLog_.clear();
    Text5->clear();
}

void Form1::OpenCommand(FileKind kind) {
    if (OpenRefused()) return;
    const RunningCommand running(*this, loading_);
    ClearForLoad();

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
    LoadList3(kind);
}

void Form1::OpenFiles(const QStringList& paths) {
    if (OpenRefused()) return;
    QStringList readable, unreadable;
    for (const QString& given : paths) {
        const QString path = QFileInfo(given).absoluteFilePath();
        QFile file(path);
        const QString reason = OpenForReading(file);
        if (reason.isEmpty())
            readable << path;
        else
            unreadable << QStringLiteral("cannot read %1: %2").arg(path, reason);
    }
    if (!readable.isEmpty()) {
        const RunningCommand running(*this, loading_);
        ClearForLoad();
        list3_ = SortedPaths(readable);
        list3Kind_.reset();
        LoadList3(std::nullopt);
    }
    if (!unreadable.isEmpty()) Text4->setText(unreadable.join(QStringLiteral("; ")));
}

// The files of List3 in their order, each through the loader of the command
// (or, without one, of its own kind). Line ends are only ever rewritten in
// files chosen as SatNOGS exports: in that command's dialog, or by the name's
// ".csv" when given without a dialog.
void Form1::LoadList3(std::optional<FileKind> command) {
    std::vector<FileToLoad> files;
    files.reserve(static_cast<std::size_t>(list3_.size()));
    for (const QString& path : std::as_const(list3_)) {
        const FileKind chosenAs = list3Kind_.value_or(FileKindOf(path));
        const FileKind kind = command.value_or(chosenAs);
        files.push_back({path, kind, kind == FileKind::Satnogs && chosenAs == FileKind::Satnogs});
    }
    LoadFiles(state_, *this, std::move(files));
    SetBusy(false); // also after a load that was abandoned
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedFiles(*event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
    const QStringList paths = DroppedFiles(*event->mimeData());
    if (paths.isEmpty() || OpenRefused()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Loaded once the drop has been answered: the program the files come from
    // waits for that answer.
    QMetaObject::invokeMethod(
        this, [this, paths] { OpenFiles(paths); }, Qt::QueuedConnection);
}

QStringList Form1::KeptFiles() const {
    QStringList kept = list3_;
    kept << DailyLogPath(Winsock1->Receiver().LogDir(), clock_);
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
