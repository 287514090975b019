#pragma once
// The about window "Info": title, version line, picture and disclaimer. Its
// controls and their objectNames are listed in mainwindow.h.

#include "version.h"

#include <QWidget>

class QFrame;
class QLabel;

namespace orv {

// "Version <version>    (<release date>)": four blanks before the parenthesis.
QString VersionLine();

class InfoWindow : public QWidget {
  public:
    // A window of its own that closes with the parent; deleted when closed.
    explicit InfoWindow(QWidget* parent);

    // Shows the window centred on the screen (the first time) and raises it.
    void ShowCentred();

  private:
    // The version line and the disclaimer, written each time the window is
    // made.
    void FillTexts();

    QLabel* titleLabel_ = nullptr;
    QLabel* pictureLabel_ = nullptr;
    QFrame* versionFrame_ = nullptr;
    QLabel* versionLabel_ = nullptr;
    QLabel* disclaimerLabel_ = nullptr;
    bool centred_ = false;
};

} // namespace orv
