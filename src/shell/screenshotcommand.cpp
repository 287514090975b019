#include "screenshotcommand.h"

#include "exports.h"
#include "screenshotfiles.h"
#include "screenshotname.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <memory>

namespace orv {

namespace {

// Hides a control for the lifetime of the guard, then restores it.
class HiddenWhileAlive {
  public:
    explicit HiddenWhileAlive(QWidget& widget) : widget_(widget), wasHidden_(widget.isHidden()) {
        widget_.hide();
    }
    ~HiddenWhileAlive() { Restore(); }
    HiddenWhileAlive(const HiddenWhileAlive&) = delete;
    HiddenWhileAlive& operator=(const HiddenWhileAlive&) = delete;

    void Restore() {
        if (restored_) return;
        restored_ = true;
        widget_.setHidden(wasHidden_);
    }

  private:
    QWidget& widget_;
    bool wasHidden_;
    bool restored_ = false;
};

// Takes the keyboard focus from the controls hidden for the picture, so that
// hiding them does not pass it on (a text box that gains it that way selects
// all its text), and gives it back once they are shown again.
class FocusKeptWhileHidden {
  public:
    explicit FocusKeptWhileHidden(const std::vector<QWidget*>& hidden) {
        QWidget* focus = QApplication::focusWidget();
        const auto inside = [focus](QWidget* w) { return focus == w || w->isAncestorOf(focus); };
        if (focus && std::any_of(hidden.begin(), hidden.end(), inside)) {
            focus_ = focus;
            focus->clearFocus();
        }
    }
    ~FocusKeptWhileHidden() { Restore(); }
    FocusKeptWhileHidden(const FocusKeptWhileHidden&) = delete;
    FocusKeptWhileHidden& operator=(const FocusKeptWhileHidden&) = delete;

    void Restore() {
        if (focus_ && focus_->isVisible()) focus_->setFocus(Qt::OtherFocusReason);
        focus_ = nullptr;
    }

  private:
    QPointer<QWidget> focus_;
};

} // namespace

void SaveScreenshot(QWidget& clientArea, const std::vector<QWidget*>& leftOut,
                    const ProgramState& state, Display& display, const ClockSource& clock,
                    const QStringList& kept) {
    FocusKeptWhileHidden focus(leftOut);
    std::vector<std::unique_ptr<HiddenWhileAlive>> hidden;
    for (QWidget* control : leftOut) hidden.push_back(std::make_unique<HiddenWhileAlive>(*control));
    display.ProcessPendingEvents();

    // Named after the input as it is after the pending events have run.
    const ScreenshotPaths paths = ScreenshotPathsFor(state.ImageDir, state.InputPath, clock, kept);
    const QImage picture = clientArea.grab().toImage();

    QString error;
    const bool saved = SaveBitmap(picture, paths.Bitmap, &error);
    display.SetStatusText(saved ? paths.Bitmap + QStringLiteral(" saved")
                                : NotWrittenText(paths.Bitmap, error));
    for (const auto& control : hidden) control->Restore();
    focus.Restore();
    if (!saved) return;

    if (!ConvertToPalettePng(paths.Bitmap, paths.Png, &error)) {
        // The bitmap stays; the status keeps " saved".
        display.ShowMessage(QStringLiteral("Error"), NotWrittenText(paths.Png, error));
        return;
    }
    QFile::remove(paths.Bitmap);
    display.SetStatusText(paths.Png + QStringLiteral(" converted and saved"));
}

} // namespace orv
