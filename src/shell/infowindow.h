#pragma once
// The about window "Info": title, version line, picture and disclaimer.

#include "version.h"

#include <QWidget>

class QFrame;
class QLabel;

namespace orv {

// "Version 0.2    (21 Apr 2021)": four blanks before the parenthesis.
QString VersionLine();

class InfoWindow : public QWidget {
  public:
    // A window of its own that closes with the parent; deleted when closed.
    explicit InfoWindow(QWidget* parent);

    // Shows the window centred on the screen (the first time) and raises it.
    void ShowCentred();

    QLabel* titleLabel = nullptr;
    QLabel* pictureLabel = nullptr;
    QFrame* versionFrame = nullptr;
    QLabel* versionLabel = nullptr;
    QLabel* disclaimerLabel = nullptr;

  private:
    void FillTexts();
    bool centred_ = false;
};

} // namespace orv
