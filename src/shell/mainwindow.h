#pragma once
// The main window MainWindow: value panel, record browser, status lines, chart
// frame and the menu commands. MainWindow owns the program-wide state and is the
// display the frame sources report to.
//
// Control names: every control's objectName is its name (liveClientBox, statusLine, ...).
// The three control arrays of the value panel are named with the index after
// an underscore: Option1_<i>, Text1_<i>, Label1_<i> for the channels i = 0..45
// and the blank slots i = 50..97 (indexes 46..49 do not exist). In code they
// are reached through channelButton(i), channelValue(i) and channelUnit(i).

#include "chart.h"
#include "confini.h"
#include "display.h"
#include "exports.h"
#include "fileload.h"
#include "filelocations.h"
#include "liveclient.h"
#include "programstate.h"
#include "utcclock.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QScrollBar;
class QPushButton;
class QTimer;
class QAction;
class QColor;

namespace orv {

class InfoWindow;
class OpenFileDialog;
class TabControl;

// Twips to pixels at 96 dots per inch.
constexpr int Px(int twips) {
    return (twips + 7) / 15;
}

// Indexes of the value panel's cells: channels 0..45, blank slots 50..97.
inline constexpr int FirstBlankSlot = 50;
inline constexpr int LastBlankSlot = 97;
inline constexpr int PanelSlots = LastBlankSlot + 1;
constexpr bool IsPanelIndex(int i) {
    return (i >= 0 && i < ChannelCount) || (i >= FirstBlankSlot && i <= LastBlankSlot);
}

class MainWindow : public QMainWindow, public Display, public ChartHost {
    Q_OBJECT
  public:
    // Builds the window and runs the start-up (StartUp). files: where
    // conf.ini, the daily log and the screenshots are; the running program's
    // own places unless a test gives others.
    explicit MainWindow(QWidget* parent = nullptr,
                        const FileLocations& files = ProgramFileLocations());
    // A portable copy whose conf.ini is confIniPath (it may be missing): the
    // daily log and screenshots go to that file's directory.
    MainWindow(QWidget* parent, const QString& confIniPath);
    ~MainWindow() override;

    ProgramState& State() { return state_; }
    const ProgramState& State() const { return state_; }

    // --- Controls (objectName = member name) ---
    QCheckBox* liveClientBox = nullptr;
    QFrame* connectionLamp = nullptr;
    QLabel* serverLabel = nullptr;
    QLabel* addressLabel = nullptr;
    TabControl* tabs = nullptr;
    QLabel* uhfTimeLabel = nullptr;
    QLabel* rxTimeLabel = nullptr;
    QGroupBox* chartFrame = nullptr;
    orv::MSChart1* chart = nullptr;
    QCheckBox* barsBox = nullptr;
    QPushButton* screenshotButton = nullptr;
    QLineEdit* statusLine = nullptr;
    QLineEdit* positionBox = nullptr;
    QScrollBar* recordScroller = nullptr;
    QPlainTextEdit* frameLog = nullptr;
    QTimer* connectionTimer = nullptr;
    QAction* openKissAction = nullptr;
    QAction* openSatnogsAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* writeCsvAction = nullptr;
    QAction* writeTlmAction = nullptr;
    QAction* infoAction = nullptr;

    // The control arrays; nullptr outside 0..45 and 50..97.
    QRadioButton* channelButton(int i) const;
    QLineEdit* channelValue(int i) const;
    QLabel* channelUnit(int i) const;

    // --- Value panel and record browser ---
    void InitChannelLabels();
    // Record n into the panel and the two timestamp lines; 0 or a number
    // outside the store leaves everything as it is.
    void ShowRecord(int n) override;
    void ShowScrolledRecord();
    void SelectChannel(int index);
    // "#position / maximum" into positionBox.
    void ShowBrowserPosition();
    // The maximum of the record browser as last set (it may be 0; the scroll
    // bar itself never goes below its minimum 1).
    int BrowserMaximum() const { return browserMaximum_; }
    void SetBrowserMaximum(int maximum);

    // --- Display ---
    void SetRecordCount(int count) override;
    void AppendFrameLog(std::string_view line) override;
    void SetAddressText(std::string_view text) override;
    void SetStatusText(const QString& text) override;
    void SetProgressText(const QString& text) override;
    void SetBusy(bool busy) override;
    void EndOfLoadRefresh() override;
    void RefreshAfterArrival() override;
    void ProcessPendingEvents() override;
    bool LoadAbandoned() const override { return ending_; }
    void ShowMessage(const QString& caption, const QString& text) override;
    // Where messages go instead of a message box (tests); empty: message box.
    void SetMessageHandler(std::function<void(const QString& caption, const QString& text)> h) {
        messageHandler_ = std::move(h);
    }
    // The frame log as shown (pending lines written out first).
    QString FrameLogText();

    // --- Chart host ---
    bool BarsChecked() const override;
    QString OptionCaption(int index) const override;
    Charts& ChartView() { return *charts_; }
    KeyPressTracker& Keys() { return keys_; }

    // --- Start-up and configuration ---
    void StartUp();
    const ConfIni& Config() const { return config_; }
    const FileLocations& Files() const { return files_; }
    // Remote host and port of the live client, from conf.ini.
    QString RemoteHost;
    int RemotePort = 0;

    // --- Live client and screenshot ---
    // The live client and its socket. Its daily log goes
    // to Files().LogDir (tests set another with Receiver().SetLogDir).
    LiveClient* liveClient = nullptr;
    void onLiveClientToggled();
    void onConnectionTimer();
    void ShowConnectionState();
    void onScreenshot();
    // Fill colour of the connection state shape.
    void SetLampColour(const QColor& colour);

    // --- Menu commands ---
    void onOpenKissFile();
    void onOpenSatnogs();
    void onExit();
    void onWriteCsv();
    void onWriteTlm();
    void onInfo();
    // The open commands' dialog (tests put in their own).
    void SetOpenFileDialog(std::unique_ptr<OpenFileDialog> dialog);
    // The sorted paths of the last dialog that was not cancelled.
    const QStringList& lastChosenPaths() const { return lastChosenPaths_; }
    // Files that no export may replace: every file of the last chosen paths and the daily log.
    QStringList KeptFiles() const;
    // The panel's current texts, as the report prints them.
    PanelCells CurrentPanelCells() const;
    // The info window while it is open.
    InfoWindow* Info() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Layout (mainwindow.cpp).
    void BuildMenu();
    void BuildControls(QWidget* client);
    void BuildPanelCell(QWidget* page, int index, int row, int column);
    // The common sequence and dialog of both open commands.
    void OpenCommand(FileKind kind);
    void FlushFrameLog();
    // Exit and closing the window: the event loop ends and a running load
    // stops at its next pending-events point.
    void EndProgram();
    // Sets the flag of a command that lets pending events run, for as long as
    // it runs; the open commands' menu items are disabled while one is set.
    class RunningCommand {
      public:
        RunningCommand(MainWindow& window, bool& flag);
        ~RunningCommand();
        RunningCommand(const RunningCommand&) = delete;
        RunningCommand& operator=(const RunningCommand&) = delete;

      private:
        MainWindow& window_;
        bool& flag_;
    };
    void EnableOpenCommands();

    ProgramState state_;
    SystemClock clock_;
    FileLocations files_;
    ConfIni config_;
    KeyPressTracker keys_;
    std::unique_ptr<Charts> charts_;
    std::unique_ptr<OpenFileDialog> dialog_;
    QButtonGroup* optionGroup_ = nullptr;
    std::array<QRadioButton*, PanelSlots> channelButtons_{};
    std::array<QLineEdit*, PanelSlots> channelValues_{};
    std::array<QLabel*, PanelSlots> channelUnits_{};
    int browserMaximum_ = 32767;
    // Frame-log lines not yet written to frameLog.
    QString pendingLog_;
    bool busy_ = false;
    bool centred_ = false;
    // Commands running further down the stack, and Exit chosen.
    bool loading_ = false;
    bool shooting_ = false;
    bool ending_ = false;
    QStringList lastChosenPaths_;
    // Which command's dialog filled lastChosenPaths_.
    std::optional<FileKind> lastChosenKind_;
    QPointer<InfoWindow> info_;
    std::function<void(const QString&, const QString&)> messageHandler_;
};

} // namespace orv
