#pragma once
// The Archive window: the passes of the station archive, newest first, and the
// state of forwarding per server. Non-modal; the main window keeps one and
// raises it when asked again. The passes are read on a thread of its own with
// a connection of its own, never on the window's thread, when it opens and
// again while it is open once new beacons were archived.
//
// Controls (objectName):
//   PassList      the passes: start and end UTC, beacons, receptions, stations
//   PassNote      why there are no passes (the archive is off, cannot be read)
//   ForwardList   per server: sent, waiting, refused, last error, next try
//   ForwardNote   forwarding off, or what stops it
//   HistoryButton "History": asks for the history of the channels

#include "archivequery.h"
#include "forwarder.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QThread;
class QTreeWidget;
class QTreeWidgetItem;

namespace orv {

class StationArchive;

// What one reading of the passes gave.
struct PassReading {
    std::vector<ArchivePass> Passes; // oldest first
    QString Error;                   // empty when they were read
    qint64 ElapsedMs = 0;            // how long the reading took
};

// Reads the passes on the thread it lives on.
class PassReader : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~PassReader() override;
  public slots:
    void Read(const QString& path);
  signals:
    void Done(const orv::PassReading& reading);

  private:
    std::unique_ptr<Archive> archive_;
};

class ArchiveWindow : public QWidget {
    Q_OBJECT
  public:
    // A window of its own over parent; archive: the station archive it shows.
    ArchiveWindow(QWidget* parent, StationArchive& archive);
    ~ArchiveWindow() override;

    // Shows it (first beside the parent) and raises it.
    void ShowRaised();
    // The passes shown, newest first.
    const std::vector<ArchivePass>& Passes() const { return passes_; }
    // Reads were answered since the window was made (tests wait on it).
    int Readings() const { return readings_; }
    // Reads the passes again now (once the running read has ended).
    void Refresh();

  signals:
    // A pass was double-clicked: [startUtcMs, endUtcMs].
    void PassChosen(qint64 startUtcMs, qint64 endUtcMs);
    // "History" was clicked.
    void HistoryRequested();
    // Asks the reader's thread for the passes of the archive at path.
    void ReadRequested(const QString& path);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void ShowPasses(const PassReading& reading);
    void ShowForwarding();
    void OnArchived();
    void OnPassActivated(QTreeWidgetItem* item);

    StationArchive& archive_;
    QTreeWidget* passList_ = nullptr;
    QLabel* passNote_ = nullptr;
    QTreeWidget* forwardList_ = nullptr;
    QLabel* forwardNote_ = nullptr;
    QPushButton* historyButton_ = nullptr;
    std::vector<ArchivePass> passes_;
    QThread* thread_ = nullptr;
    PassReader* reader_ = nullptr;
    // New beacons were archived since the last read began.
    bool stale_ = true;
    bool reading_ = false;
    bool again_ = false;
    bool placed_ = false;
    int readings_ = 0;
    // While shown: a stale list is read again this often.
    QTimer refreshTimer_;
};

// "yyyy-MM-dd HH:mm:ss" of ms since 1970, UTC.
QString PassTimeText(std::int64_t utcMs);

} // namespace orv

Q_DECLARE_METATYPE(orv::PassReading)
