#pragma once
// The main window's commands: "Open KISS File" and "Open SatNOGS CSV" with
// their file dialog, "Write CSV File" and "Write TLM File", the screenshot
// button "S", "Info" and "Exit".

#include "fileload.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class QAction;
class QMenuBar;
class QPushButton;
class QWidget;

namespace orv {

class InfoWindow;
class MainWindow;
class OpenFileDialog;

class WindowCommands : public QObject {
    Q_OBJECT
  public:
    // Adds the menus "File" and "TLM File" and the command "Info" to the
    // window's menu bar.
    WindowCommands(MainWindow& window, QMenuBar& menuBar);
    ~WindowCommands() override;

    // Builds the "S" button on the client area; conf.ini may hide it.
    void PlaceScreenshotButton(QWidget& client);
    void ShowScreenshotButton(bool visible);

    // The menu items' and the button's handlers; each may also be called
    // directly. The open commands are refused while a load or a screenshot
    // lets pending events run: they would refill the store and the chosen
    // paths under the command that is still using them.
    void onOpenKissFile();
    void onOpenSatnogs();
    void onWriteCsv();
    void onWriteTlm();
    void onScreenshot();
    void onInfo();
    void onExit();

    // Opens files without the dialog (the command line, a drop): the given
    // paths, made absolute, are loaded and kept as the last chosen paths as
    // the open commands do with the files of their dialog, each by the kind
    // of its name (FileKindOf); a ".csv" counts as chosen as a SatNOGS
    // export. Files that cannot be read, devices, FIFOs and names that are no
    // UTF-8 are left out and named in the status line. Refused, like the open
    // commands, while a load or screenshot runs.
    void OpenFiles(const QStringList& paths);
    // Refuses (with the status text) an open command while a load or a
    // screenshot runs.
    bool OpenRefused();

    // The open commands' dialog (tests put in their own).
    void SetOpenFileDialog(std::unique_ptr<OpenFileDialog> dialog);
    // The sorted paths of the last dialog that was not cancelled, or of the
    // last OpenFiles; a cancelled dialog loads them again.
    const QStringList& lastChosenPaths() const { return lastChosenPaths_; }
    // Files that no export may replace: the last chosen paths and the daily
    // log.
    QStringList KeptFiles() const;
    // The info window while it is open.
    InfoWindow* Info() const;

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

    MainWindow& window_;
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
