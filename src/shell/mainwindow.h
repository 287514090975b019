#pragma once
// The main window: its layout and menu bar, and the display that the frame
// sources report to. It owns the program state and four parts, each with the
// controls it works on:
//   ValuePanel          the channel cells and the two timestamp lines
//   RecordBrowser       the record scroll bar and the position box
//   WindowCommands      the menu commands and the screenshot button
//   LiveConnectionView  the live client with its box, lamp and state label
// The window itself keeps the address line, the tabs, the frame log, the chart
// frame with the chart and "B", and the status line.
//
// Every control keeps the objectName it has always had, so tests and
// automation find it with findChild. Members and objectNames, top to bottom:
//
// clang-format off
// | Member                               | objectName       | Role                                |
// |--------------------------------------|------------------|-------------------------------------|
// | MainWindow                           | Form1            | the main window                     |
// | MainWindow::centralWidget()          | ClientArea       | the client area below the menu bar  |
// | WindowCommands, "File" menu          | MnuFile          | the open commands and Exit          |
// | WindowCommands::openKissAction_      | MnuOpenKISSFile  | "Open KISS File"                    |
// | WindowCommands::openSatnogsAction_   | MnuOpenServerLog | "Open SatNOGS CSV"                  |
// | WindowCommands::exitAction_          | MenuFileExit     | "Exit"                              |
// | WindowCommands, "TLM File" menu      | MnuSettings      | the two exports                     |
// | WindowCommands::writeCsvAction_      | WriteCSVFile     | "Write CSV File"                    |
// | WindowCommands::writeTlmAction_      | WriteTLMFile     | "Write TLM File"                    |
// | WindowCommands::infoAction_          | MnuInfo          | "Info", a command on the menu bar   |
// | MainWindow::archiveAction_           | MnuArchive       | "Archive", a command on the menu bar|
// | LiveConnectionView::liveClientBox_   | Check5           | "TCP client": live client on or off |
// | LiveConnectionView::connectionLamp_  | Shape10          | colour of the connection state      |
// | LiveConnectionView::serverLabel_     | Label2           | "[server:port]", then the state     |
// | LiveConnectionView::liveClient_      | LiveClient       | the live client                     |
// | LiveClient::Socket()                 | Winsock1         | the live client's TCP socket        |
// | LiveConnectionView::connectionTimer_ | Timer1           | shows the state once a second       |
// | MainWindow::addressLabel_            | Label5           | address line of the last frame      |
// | MainWindow::tabs_                    | SSTab1           | tabs: panel, blank cells, frame log |
// | ValuePanel::ChannelButton(i)         | Option1_<i>      | caption of cell i; selects it       |
// | ValuePanel::ChannelValue(i)          | Text1_<i>        | value of cell i                     |
// | ValuePanel::ChannelUnit(i)           | Label1_<i>       | unit of cell i                      |
// | MainWindow::frameLog_                | Text5            | the frame log on "debug"            |
// | ValuePanel::uhfTimeLabel_            | Label3           | "UHF Timestamp: " of the record     |
// | ValuePanel::rxTimeLabel_             | Label4           | "RX Timestamp: " of the record      |
// | MainWindow::chartFrame_              | Frame1           | frame of the chart, its title       |
// | MainWindow::chart_                   | MSChart1         | the chart                           |
// | MainWindow::barsBox_                 | Check1           | "B": bars or a line                 |
// | WindowCommands::screenshotButton_    | Command1         | "S": screenshot                     |
// | MainWindow::statusLine_              | Text4            | status line                         |
// | RecordBrowser::positionBox_          | Text2            | "#position / maximum", progress     |
// | RecordBrowser::recordScroller_       | HScroll1         | record browser                      |
// | InfoWindow                           | Info             | the info window                     |
// | InfoWindow::titleLabel_              | Label1           | program title                       |
// | InfoWindow::pictureLabel_            | Image1           | picture                             |
// | InfoWindow::versionFrame_            | Frame1           | frame of the version line           |
// | InfoWindow::versionLabel_            | Label2           | "Version ..." line                  |
// | InfoWindow::disclaimerLabel_         | Label11          | licence and disclaimer              |
// | ArchiveWindow                        | ArchiveWindow    | passes and forwarding (its header)  |
// clang-format on
//
// Cells i are the channels 0..45 on "Beacon" and the blank cells 50..97 on
// "Extended Beacon"; indexes 46..49 have no cell.

#include "channelcharts.h"
#include "display.h"
#include "filelocations.h"
#include "programstate.h"
#include "utcclock.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <string_view>

class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QMessageBox;
class QPlainTextEdit;

namespace orv {

class ArchiveWindow;
class HistoryWindow;
class LiveConnectionView;
class StationArchive;
class RecordBrowser;
class TabControl;
class ValuePanel;
class WindowCommands;

class MainWindow : public QMainWindow, public Display, public ChartHost {
    Q_OBJECT
  public:
    // Builds the window and runs the start-up. files: where conf.ini, the
    // daily log and the screenshots are; the running program's own places
    // unless a test gives others.
    explicit MainWindow(QWidget* parent = nullptr,
                        const FileLocations& files = ProgramFileLocations());
    // A portable copy whose conf.ini is confIniPath (it may be missing): the
    // daily log and screenshots go to that file's directory.
    MainWindow(QWidget* parent, const QString& confIniPath);
    ~MainWindow() override;

    ProgramState& State() { return state_; }
    const ProgramState& State() const { return state_; }

    // The window's parts.
    WindowCommands& Commands() { return *commands_; }
    LiveConnectionView& LiveConnection() { return *liveConnection_; }
    // The chart widget, and what draws the charts of the channels into it.
    const ChartWidget& ChartControl() const { return *chart_; }
    ChannelCharts& Charting() { return *charts_; }

    // The station archive and forwarding.
    StationArchive& Archiving() { return *archive_; }
    // "Archive": opens the Archive window, or raises it when it is open.
    void ShowArchiveWindow();
    // The Archive window once it was opened.
    ArchiveWindow* ShownArchiveWindow() const;
    // "History": opens the history window, or raises it when it is open.
    void ShowHistoryWindow();
    HistoryWindow* ShownHistoryWindow() const;
    // A beacon clicked in the history window: its pass loaded as "Archive"
    // loads one, and the browser moved to the beacon.
    void ShowArchivedBeacon(std::int64_t beaconId, std::int64_t utcMs);

    // Where the live client keeps the daily log (the folder of the program's
    // files unless a test gives another); create: the folder is made when
    // the first frame arrives.
    void SetLogDir(const QString& dir, bool create = false);

    // --- Channels and records ---
    // Selects the channel (or blank cell) of a click: the chart frame's title,
    // the position text, the highlight, and the chart of the channel or its
    // group, which ends by showing record 1.
    void SelectChannel(int index);
    // Shows the record under the browser and its position.
    void ShowScrolledRecord();
    // Record n into the panel; 0 or a number outside the store does nothing.
    void ShowRecord(int n) override;
    // Moves the record browser to record n; shows it even where the browser
    // stands already.
    void BrowseToRecord(int n) override;
    int ShownRecord() const override;

    // Opens files without the dialog (the command line, a drop); see
    // WindowCommands::OpenFiles.
    void OpenFiles(const QStringList& paths);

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
    // A box that is not modal: the window goes on working while it shows. A
    // second message while it is still open replaces its text.
    void ShowMessageModeless(const QString& caption, const QString& text) override;
    // Where messages go instead of a message box (tests); empty: message box.
    void SetMessageHandler(std::function<void(const QString& caption, const QString& text)> h) {
        messageHandler_ = std::move(h);
    }
    // Lines of frames (live or loaded) the frame log keeps at least, as many
    // as the store keeps records; it never holds more than FrameLogTrimLines
    // more, nor do the lines waiting to be written to it.
    static constexpr int FrameLogKeptLines = RecordCapacity;
    static constexpr int FrameLogTrimLines = 1000;
    // The frame log as shown (pending lines written out first).
    QString FrameLogText();
    void ClearFrameLog();

    // --- Chart host ---
    bool BarsChecked() const override;
    QString OptionCaption(int index) const override;

    // Exit and closing the window: the event loop ends and a running load
    // stops at its next pending-events point. Nothing is saved or asked.
    void EndProgram();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Local files dropped anywhere on the window are opened (OpenFiles).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void BuildControls(QWidget& client, QMenuBar& menus);
    // Reads conf.ini and sets up the parts from it.
    void StartUp();
    void FlushFrameLog();
    void TrimFrameLog();

    ProgramState state_;
    SystemClock clock_;
    FileLocations files_;
    KeyPressTracker keys_;

    QLabel* addressLabel_ = nullptr;
    TabControl* tabs_ = nullptr;
    QPlainTextEdit* frameLog_ = nullptr;
    QGroupBox* chartFrame_ = nullptr;
    ChartWidget* chart_ = nullptr;
    QCheckBox* barsBox_ = nullptr;
    QLineEdit* statusLine_ = nullptr;

    // The parts are children of the window, and deleted before the controls
    // they use.
    std::unique_ptr<WindowCommands> commands_;
    std::unique_ptr<LiveConnectionView> liveConnection_;
    std::unique_ptr<ValuePanel> panel_;
    std::unique_ptr<RecordBrowser> browser_;
    std::unique_ptr<ChannelCharts> charts_;
    // Takes every beacon (state_.Receptions) while the archive is on.
    std::unique_ptr<StationArchive> archive_;
    QAction* archiveAction_ = nullptr;
    QPointer<ArchiveWindow> archiveWindow_;
    // The "History" window, made when first asked for.
    QPointer<HistoryWindow> historyWindow_;

    // Frame-log lines not yet written to the frame log.
    QString pendingLog_;
    int pendingLines_ = 0;
    bool busy_ = false;
    bool centred_ = false;
    bool ending_ = false;
    std::function<void(const QString&, const QString&)> messageHandler_;
    QPointer<QMessageBox> modelessBox_;
};

} // namespace orv
