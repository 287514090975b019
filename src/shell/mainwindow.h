#pragma once
// The main window Form1: value panel, record browser, status lines, chart
// frame and the menu commands. Form1 owns the program-wide state and is the
// display the frame sources report to.
//
// Control names: every control's objectName is its name (Check5, Text4, ...).
// The three control arrays of the value panel are named with the index after
// an underscore: Option1_<i>, Text1_<i>, Label1_<i> for the channels i = 0..45
// and the blank slots i = 50..97 (indexes 46..49 do not exist). In code they
// are reached through Option1(i), Text1(i) and Label1(i).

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

class Form1 : public QMainWindow, public Display, public ChartHost {
    Q_OBJECT
  public:
    // Builds the window and runs the start-up (Form_Load). files: where
    // conf.ini, the daily log and the screenshots are; the running program's
    // own places unless a test gives others.
    explicit Form1(QWidget* parent = nullptr, const FileLocations& files = ProgramFileLocations());
    // A portable copy whose conf.ini is confIniPath (it may be missing): the
    // daily log and screenshots go to that file's directory.
    Form1(QWidget* parent, const QString& confIniPath);
    ~Form1() override;

    ProgramState& State() { return state_; }
    const ProgramState& State() const { return state_; }

    // --- Controls (objectName = member name) ---
    QCheckBox* Check5 = nullptr;
    QFrame* Shape10 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label5 = nullptr;
    TabControl* SSTab1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QGroupBox* Frame1 = nullptr;
    orv::MSChart1* MSChart1 = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton* Command1 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text2 = nullptr;
    QScrollBar* HScroll1 = nullptr;
    QPlainTextEdit* Text5 = nullptr;
    QTimer* Timer1 = nullptr;
    QAction* MnuOpenKISSFile = nullptr;
    QAction* MnuOpenServerLog = nullptr;
    QAction* MenuFileExit = nullptr;
    QAction* WriteCSVFile = nullptr;
    QAction* WriteTLMFile = nullptr;
    QAction* MnuInfo = nullptr;

    // The control arrays; nullptr outside 0..45 and 50..97.
    QRadioButton* Option1(int i) const;
    QLineEdit* Text1(int i) const;
    QLabel* Label1(int i) const;

    // --- Value panel and record browser ---
    void InitChannelLabels();
    // Record n into the panel and the two timestamp lines; 0 or a number
    // outside the store leaves everything as it is.
    void ShowRecord(int n) override;
    void HScroll1_Change();
    void Option1_Click(int index);
    // "#position / maximum" into Text2.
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
    void Form_Load();
    const ConfIni& Config() const { return config_; }
    const FileLocations& Files() const { return files_; }
    // Remote host and port of the live client, from conf.ini.
    QString RemoteHost;
    int RemotePort = 0;

    // --- Live client and screenshot ---
    // The live client and its socket. Its daily log goes
    // to Files().LogDir (tests set another with Receiver().SetLogDir).
    LiveClient* liveClient = nullptr;
    void Check5_Click();
    void Timer1_Timer();
    QString Winsock_State();
    void Command1_Click();
    // Fill colour of the connection state shape.
    void SetShape10Colour(const QColor& colour);

    // --- Menu commands ---
    void MnuOpenKISSFile_Click();
    void MnuOpenServerLog_Click();
    void MenuFileExit_Click();
    void WriteCSVFile_Click();
    void WriteTLMFile_Click();
    void MnuInfo_Click();
    // The open commands' dialog (tests put in their own).
    void SetOpenFileDialog(std::unique_ptr<OpenFileDialog> dialog);
    // The sorted paths of the last dialog that was not cancelled.
    const QStringList& List3() const { return list3_; }
    // Files that no export may replace: every file of List3 and the daily log.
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
        RunningCommand(Form1& window, bool& flag);
        ~RunningCommand();
        RunningCommand(const RunningCommand&) = delete;
        RunningCommand& operator=(const RunningCommand&) = delete;

      private:
        Form1& window_;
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
    std::array<QRadioButton*, PanelSlots> option1_{};
    std::array<QLineEdit*, PanelSlots> text1_{};
    std::array<QLabel*, PanelSlots> label1_{};
    int browserMaximum_ = 32767;
    // Frame-log lines not yet written to Text5.
    QString pendingLog_;
    bool busy_ = false;
    bool centred_ = false;
    // Commands running further down the stack, and Exit chosen.
    bool loading_ = false;
    bool shooting_ = false;
    bool ending_ = false;
    QStringList list3_;
    // Which command's dialog filled List3.
    std::optional<FileKind> list3Kind_;
    QPointer<InfoWindow> info_;
    std::function<void(const QString&, const QString&)> messageHandler_;
};

} // namespace orv
