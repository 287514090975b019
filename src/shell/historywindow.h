#pragma once
// The "History" window: channels of the station archive over time, on a UTC
// time axis, from a pass to the mission's whole life. Non-modal and resizable;
// it remembers its size, channels and range in the per-user settings.
//
// A wide range is painted first from the archive's hourly summary (a few
// thousand rows), then the beacons themselves are read on a thread of their
// own and replace it. While the range ends "now", the archive is asked once a
// second for beacons added since, and the plot grows.
//
// Controls (objectName):
// | Channels       | the 46 channels, checkable, by panel order    |
// | ChannelSet     | the groups as ready-made sets                 |
// | RangeLastPass, Range24h, Range7d, Range30d, RangeAll  | presets |
// | RangeFrom, RangeTo, RangeApply | a range in UTC                |
// | ExportCsv      | "Export range as CSV"                         |
// | SavePicture    | "Save picture"                                |
// | HistoryPlot    | the plot                                      |
// | HistoryStatus  | what was read, or what went wrong             |

#include "historyplot.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QListWidget;
class QSettings;
class QTimer;

namespace orv {

class Archive;
struct HistorySamples;

// The range of the window: a preset that ends now, or from/to.
enum class HistoryRange { LastPass, Day, Week, Month, All, Custom };

class HistoryWindow : public QWidget {
    Q_OBJECT
  public:
    // archivePath: the station archive. settingsFile: where the window keeps
    // its size, channels and range (empty: the user's settings).
    HistoryWindow(const QString& archivePath, QWidget* parent = nullptr,
                  const QString& settingsFile = {});
    ~HistoryWindow() override;

    HistoryPlot& Plot() { return *plot_; }
    // Channels shown, in panel order.
    std::vector<int> Channels() const;
    void SetChannels(const std::vector<int>& channels);
    void SetRange(HistoryRange range, std::int64_t fromMs = 0, std::int64_t toMs = 0);
    // Whether the beacons themselves (not the summary) are on show.
    bool FullResolution() const { return fullResolution_; }
    // The clock of "now" (tests set it).
    std::function<std::int64_t()> Now;
    // Writes the beacons in view, with UTC times and the channels' value
    // texts (all channels when all is set), to path. False: status says why.
    bool ExportCsvTo(const QString& path, bool all);
    bool SavePictureTo(const QString& path);
    // Asks the archive for new beacons now (the timer does it every second).
    void Poll();

  signals:
    // A click on a beacon in the plot.
    void BeaconClicked(std::int64_t beaconId, std::int64_t utcMs);
    // The beacons themselves are on show (after a read on the thread).
    void Loaded();

  protected:
    void closeEvent(QCloseEvent*) override;

  private:
    void BuildControls();
    void Reload();
    void StartFullRead(std::uint64_t generation);
    void OnFullRead(std::uint64_t generation, std::shared_ptr<HistorySamples> samples, bool ok);
    void Show(const HistorySamples& samples, bool keepView);
    void OnExportCsv();
    void OnSavePicture();
    void SaveSettings();
    void StopReader();
    std::optional<std::pair<std::int64_t, std::int64_t>> RangeTimes();
    bool EndsNow() const { return range_ != HistoryRange::Custom; }
    QString ReceptionsLine(std::int64_t id, std::int64_t utcMs);

    QString archivePath_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<Archive> archive_; // the window's own connection
    QListWidget* channelList_ = nullptr;
    QComboBox* setBox_ = nullptr;
    QDateTimeEdit* fromEdit_ = nullptr;
    QDateTimeEdit* toEdit_ = nullptr;
    QLabel* status_ = nullptr;
    HistoryPlot* plot_ = nullptr;
    QTimer* poll_ = nullptr;

    HistoryRange range_ = HistoryRange::All;
    std::int64_t customFrom_ = 0;
    std::int64_t customTo_ = 0;
    std::vector<int> shown_;
    std::shared_ptr<HistorySamples> samples_; // what was read: channels, last id
    std::shared_ptr<PlotSamples> plotSamples_;
    bool fullResolution_ = false;
    std::uint64_t generation_ = 0;
    std::thread reader_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::int64_t readoutId_ = -1;
    QString readoutLine_;
    bool building_ = false;
};

} // namespace orv
