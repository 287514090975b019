#pragma once
// The main window's commands: "Open KISS File" and "Open SatNOGS CSV" with
// their file dialog, "Write CSV File" and "Write TLM File", the screenshot
// button "S", "Info" and "Exit".

#include "display.h"
#include "fileload.h"
#include "programstate.h"
#include "utcclock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QAction;
class QMenuBar;
class QPushButton;
class QWidget;

namespace orv {

class InfoWindow;
class OpenFileDialog;
class ValuePanel;

// The commands work on what they are given, not on the window: the state,
// the display and the panel, the client area for the picture, the daily log's
// folder for the files no export may replace. What only the window can do,
// they ask for with a signal.
class WindowCommands : public QObject {
    Q_OBJECT
  public:
    // Adds the menus "File" and "TLM File" and the command "Info" to the
    // menu bar and places the "S" button on the client area. window: the
    // parent of the dialogs and of the info window. barsBox: left out of the
    // picture, as the "S" button is.
    WindowCommands(QWidget& window, QMenuBar& menuBar, QWidget& clientArea, QWidget& barsBox,
                   ProgramState& state, Display& display, ValuePanel& panel,
                   const ClockSource& clock);
    ~WindowCommands() override;

    // conf.ini may hide the "S" button.
    void ShowScreenshotButton(bool visible);
    // The folder of the daily log, whose file no export may replace.
    void SetLogDir(const QString& dir) { logDir_ = dir; }
    // A folder the screenshot makes when it is missing (the pictures folder
    // of an installed program); empty: none.
    void SetPictureDirToMake(const QString& dir) { pictureDirToMake_ = dir; }

    // The menu items' and the button's handlers; each may also be called
    // directly. The open commands are refused while a load or a screenshot
    // lets pending events run: they would refill the store and the chosen
    // paths under the command that is still using them.
    void OpenKissFile();
    void OpenSatnogs();
    void WriteCsv();
    void WriteTlm();
    void TakeScreenshot();
    void ShowInfo();
    void Exit();

    // Opens files without the dialog (the command line, a drop): the given
    // paths, made absolute, are loaded and kept as the last chosen paths as
    // the open commands do with the files of their dialog, each by the kind
    // of its name (FileKindOf); a ".csv" counts as chosen as a SatNOGS
    // export. Files that cannot be read, devices, FIFOs and names that are no
    // UTF-8 are left out and named in the status line. Refused, like the open
    // commands, while a load or screenshot runs.
    void OpenFiles(const QStringList& paths);
    // Loads the beacons of the archive at archivePath whose first reception
    // lies in [startUtcMs, endUtcMs] (a pass), by time, as an open command
    // loads a file: the store emptied first, at most RecordCapacity beacons,
    // then the end-of-load refresh. The input name (for the exports) is
    // "pass_<start, UTC>" in the archive's folder. Refused, like the open
    // commands, while a load or screenshot runs. Returns the record number
    // the beacon showBeaconId got, 0 when it was not loaded.
    int LoadArchivedPass(const QString& archivePath, qint64 startUtcMs, qint64 endUtcMs,
                         std::int64_t showBeaconId = -1);
    // Refuses (with the status text) an open command while a load or a
    // screenshot runs.
    bool OpenRefused();

    // The open commands' dialog (tests put in their own).
    void SetOpenFileDialog(std::unique_ptr<OpenFileDialog> dialog);
    // The sorted paths of the last dialog that was not cancelled, or of the
    // last OpenFiles; a cancelled dialog loads them again.
    const QStringList& LastChosenPaths() const { return lastChosenPaths_; }
    // Files that no export may replace: the last chosen paths and the daily
    // log.
    QStringList KeptFiles() const;
    // The info window while it is open.
    InfoWindow* ShownInfoWindow() const;

  signals:
    // "Exit": the program is to end.
    void ExitRequested();
    // A load begins: the frame log is to be emptied.
    void FrameLogClearRequested();

  private:
    // Sets the flag of a command that lets pending events run, for as long
    // as it runs; the open commands' menu items are disabled while one is set.
    class RunningCommand {
      public:
        RunningCommand(WindowCommands& commands, bool& flag);
        ~RunningCommand();
        RunningCommand(const RunningCommand&) = delete;
        RunningCommand& operator=(const RunningCommand&) = delete;

      private:
        WindowCommands& commands_;
        bool& flag_;
    };

    void OpenCommand(FileKind kind);
    // The panel and frame log cleared and the record count 0 before a load.
    void ClearForLoad();
    // The last chosen paths in their order, by the command's loader or,
    // without a command, by each file's own kind; the status line ends with
    // the notes given and those of the load.
    void LoadChosenPaths(std::optional<FileKind> command, const QStringList& notes = {});
    void EnableOpenCommands();

    QWidget& window_;
    QWidget& clientArea_;
    QWidget& barsBox_;
    ProgramState& state_;
    Display& display_;
    ValuePanel& panel_;
    const ClockSource& clock_;
    QString logDir_;
    QString pictureDirToMake_;
    std::unique_ptr<OpenFileDialog> dialog_;
    QAction* openKissAction_ = nullptr;
    QAction* openSatnogsAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* writeCsvAction_ = nullptr;
    QAction* writeTlmAction_ = nullptr;
    QAction* infoAction_ = nullptr;
    QPushButton* screenshotButton_ = nullptr;
    QStringList lastChosenPaths_;
    // Which open command's dialog chose them; none when OpenFiles did, whose
    // files have the kinds of their names.
    std::optional<FileKind> lastChosenKind_;
    // Commands running further down the stack.
    bool loading_ = false;
    bool shooting_ = false;
    QPointer<InfoWindow> info_;
};

} // namespace orv
