#pragma once
// Helpers of the main-window tests: a dialog that answers as told, KISS logs
// and SatNOGS exports written into a temporary directory.

#include "beacon_generator.h"
#include "beacondecoder.h"
#include "filedialog.h"
#include "infowindow.h"
#include "liveconnectionview.h"
#include "mainwindow.h"
#include "recordbrowser.h"
#include "tabcontrol.h"
#include "valuepanel.h"
#include "windowcommands.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orv::test {

// The child of parent with this objectName, as automation finds it; the test
// program stops when there is none.
template <class T> T* Control(const QObject& parent, const QString& objectName) {
    T* control = parent.findChild<T*>(objectName);
    if (!control) qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(objectName));
    return control;
}

// The index of the channel with this caption in the channel table.
inline int ChannelIndex(std::string_view caption) {
    for (int i = 0; i < ChannelCount; ++i)
        if (ChannelTable[static_cast<std::size_t>(i)].Caption == caption) return i;
    qFatal("no channel %.*s", int(caption.size()), caption.data());
}

// The main window's controls, found by their objectNames.
struct WindowControls {
    explicit WindowControls(const QObject& window)
        : liveClientBox(Control<QCheckBox>(window, "Check5")),
          connectionLamp(Control<QFrame>(window, "Shape10")),
          serverLabel(Control<QLabel>(window, "Label2")),
          connectionTimer(Control<QTimer>(window, "Timer1")),
          addressLabel(Control<QLabel>(window, "Label5")),
          tabs(Control<TabControl>(window, "SSTab1")),
          frameLog(Control<QPlainTextEdit>(window, "Text5")),
          uhfTimeLabel(Control<QLabel>(window, "Label3")),
          rxTimeLabel(Control<QLabel>(window, "Label4")),
          chartFrame(Control<QGroupBox>(window, "Frame1")),
          barsBox(Control<QCheckBox>(window, "Check1")),
          screenshotButton(Control<QPushButton>(window, "Command1")),
          statusLine(Control<QLineEdit>(window, "Text4")),
          positionBox(Control<QLineEdit>(window, "Text2")),
          recordScroller(Control<QScrollBar>(window, "HScroll1")),
          openKissAction(Control<QAction>(window, "MnuOpenKISSFile")),
          openSatnogsAction(Control<QAction>(window, "MnuOpenServerLog")),
          exitAction(Control<QAction>(window, "MenuFileExit")),
          writeCsvAction(Control<QAction>(window, "WriteCSVFile")),
          writeTlmAction(Control<QAction>(window, "WriteTLMFile")),
          infoAction(Control<QAction>(window, "MnuInfo")) {
        for (int i = 0; i < PanelSlots; ++i) {
            if (!IsPanelIndex(i)) continue;
            const auto k = static_cast<std::size_t>(i);
            buttons_[k] = Control<QRadioButton>(window, QStringLiteral("Option1_%1").arg(i));
            values_[k] = Control<QLineEdit>(window, QStringLiteral("Text1_%1").arg(i));
            units_[k] = Control<QLabel>(window, QStringLiteral("Label1_%1").arg(i));
        }
    }

    QCheckBox* liveClientBox;
    QFrame* connectionLamp;
    QLabel* serverLabel;
    QTimer* connectionTimer;
    QLabel* addressLabel;
    TabControl* tabs;
    QPlainTextEdit* frameLog;
    QLabel* uhfTimeLabel;
    QLabel* rxTimeLabel;
    QGroupBox* chartFrame;
    QCheckBox* barsBox;
    QPushButton* screenshotButton;
    QLineEdit* statusLine;
    QLineEdit* positionBox;
    QScrollBar* recordScroller;
    QAction* openKissAction;
    QAction* openSatnogsAction;
    QAction* exitAction;
    QAction* writeCsvAction;
    QAction* writeTlmAction;
    QAction* infoAction;

    // The value panel's cells, by index (the blank cells 50..97 too) or by
    // the channel's caption.
    QRadioButton* channelButton(int i) const { return Cell(buttons_, i); }
    QLineEdit* channelValue(int i) const { return Cell(values_, i); }
    QLabel* channelUnit(int i) const { return Cell(units_, i); }
    QRadioButton* channelButton(std::string_view caption) const {
        return channelButton(ChannelIndex(caption));
    }
    QLineEdit* channelValue(std::string_view caption) const {
        return channelValue(ChannelIndex(caption));
    }
    QLabel* channelUnit(std::string_view caption) const {
        return channelUnit(ChannelIndex(caption));
    }

  private:
    template <class T> static T* Cell(const std::array<T*, PanelSlots>& cells, int i) {
        if (!IsPanelIndex(i)) qFatal("no cell %d", i);
        return cells[static_cast<std::size_t>(i)];
    }

    std::array<QRadioButton*, PanelSlots> buttons_{};
    std::array<QLineEdit*, PanelSlots> values_{};
    std::array<QLabel*, PanelSlots> units_{};
};

// The values a beacon decodes to.
inline auto ValuesOf(const std::string& beacon) {
    FrameBuffer fb{};
    std::copy(beacon.begin(), beacon.end(), fb.begin() + 1);
    TelemetryRecord record;
    DecodeValues(fb, DateTextFormat(QLocale::system()), record);
    return record.Values;
}

// Answers each Open with the outcome and paths it holds now; counts calls.
class FakeDialog : public OpenFileDialog {
  public:
    OpenDialogResult Open(QWidget*, const QStringList& filters) override {
        ++calls;
        lastFilters = filters;
        return next;
    }
    void Choose(const QStringList& paths) { next = {OpenDialogResult::Outcome::Files, paths}; }
    void Cancel() { next = {OpenDialogResult::Outcome::Cancelled, {}}; }
    void TooMany() { next = {OpenDialogResult::Outcome::TooMany, {}}; }
    void Fail() { next = {OpenDialogResult::Outcome::Failed, {}}; }

    OpenDialogResult next;
    QStringList lastFilters;
    int calls = 0;
};

inline bool WriteBytes(const QString& path, const std::string& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The entries of a folder, leaving out the station archive (archive.sqlite and
// its -wal and -shm files), which a window whose conf.ini lies there keeps in
// it.
inline QStringList EntriesButArchive(const QString& dir, QDir::Filters filters) {
    QStringList names = QDir(dir).entryList(filters, QDir::Name);
    names.removeIf([](const QString& n) { return n.startsWith(QLatin1String("archive.sqlite")); });
    return names;
}

// A KISS log of n generated beacons (seeded: same seed, same bytes).
inline QString WriteKissLog(const QTemporaryDir& dir, const QString& name, int n,
                            std::uint32_t seed) {
    BeaconGenerator gen(seed);
    const QString path = dir.filePath(name);
    WriteBytes(path, BeaconGenerator::KissLog(gen.Beacons(n)));
    return path;
}

// A window whose pending-events points (before each KISS file, at the start
// and every hundredth line of a SatNOGS export, before the screenshot's copy)
// can run an action: it is posted as the point begins, so it runs inside the
// processing of pending events, as an event sent at that moment would.
class HookedWindow : public MainWindow {
  public:
    using MainWindow::MainWindow;

    void ProcessPendingEvents() override {
        const int point = ++points;
        if (atPoint)
            QMetaObject::invokeMethod(
                this,
                [this, point] {
                    // A copy: the action may replace or clear atPoint.
                    if (const auto action = atPoint) action(point);
                },
                Qt::QueuedConnection);
        MainWindow::ProcessPendingEvents();
    }

    // Called with the number of the point, counted from 1 since the window
    // was made.
    std::function<void(int point)> atPoint;
    int points = 0;
};

// A window that reads its conf.ini from the temporary directory (absent
// unless the test writes one) and loads through the fake dialog.
struct TestWindow {
    explicit TestWindow(const QTemporaryDir& dir)
        : window(
              std::make_unique<HookedWindow>(nullptr, dir.filePath(QStringLiteral("conf.ini")))) {
        auto d = std::make_unique<FakeDialog>();
        dialog = d.get();
        window->Commands().SetOpenFileDialog(std::move(d));
        window->SetMessageHandler([this](const QString& caption, const QString& text) {
            messages << caption + u'|' + text;
        });
    }
    MainWindow* operator->() { return window.get(); }

    std::unique_ptr<HookedWindow> window;
    WindowControls ui{*window};
    FakeDialog* dialog = nullptr;
    QStringList messages;
};

// Runs action once, at the given pending-events point of the window's next
// load.
inline void AtLoadPoint(TestWindow& w, int point, std::function<void()> action) {
    const int target = w.window->points + point;
    w.window->atPoint = [&w, target, action = std::move(action)](int p) {
        if (p != target) return;
        w.window->atPoint = nullptr;
        action();
    };
}

} // namespace orv::test
