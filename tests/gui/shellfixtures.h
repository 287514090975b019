#pragma once
// Helpers of the main-window tests: a dialog that answers as told, KISS logs
// and SatNOGS exports written into a temporary directory.

#include "beacon_generator.h"
#include "filedialog.h"
#include "mainwindow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>

namespace orv::test {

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
        window->SetOpenFileDialog(std::move(d));
        window->SetMessageHandler([this](const QString& caption, const QString& text) {
            messages << caption + u'|' + text;
        });
    }
    MainWindow* operator->() { return window.get(); }

    std::unique_ptr<HookedWindow> window;
    FakeDialog* dialog = nullptr;
    QStringList messages;
};

} // namespace orv::test
