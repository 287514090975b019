// MainWindow: start-up and the hooks of the live client and the screenshot.
#include "mainwindow.h"
#include "screenshot.h"
#include "utcclock.h"

#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace orv {

void MainWindow::StartUp() {
    InitChannelLabels();
    state_.ImageDir = files_.ImageDir;
    liveClient->Receiver().SetLogDir(files_.LogDir, files_.CreateLogDir);

    // A missing or unreadable file leaves the defaults.
    config_ = ReadConfIni(files_.ConfIni);
    if (config_.ImageDir) state_.ImageDir = *config_.ImageDir;
    RemoteHost = config_.Server;
    RemotePort = config_.Port;
    serverLabel->setText(config_.Label2Caption);
    screenshotButton->setVisible(config_.ScreenshotVisible);
    if (!config_.PortValid) statusLine->setText(config_.PortMessage);
}

// Live client on or off. Connecting never waits: the timer shows how it goes.
void MainWindow::onLiveClientToggled() {
    if (liveClientBox->isChecked()) {
        liveClient->SetRemoteHost(RemoteHost);
        liveClient->SetRemotePort(RemotePort);
        liveClient->Connect();
        connectionTimer->start();
    } else {
        liveClient->Close();
        ShowConnectionState();
        connectionTimer->stop();
    }
}

// Once a second: the connection state.
void MainWindow::onConnectionTimer() {
    ShowConnectionState();
}

// The connection state: the lamp's colour and the state's text.
void MainWindow::ShowConnectionState() {
    const int state = static_cast<int>(liveClient->State());
    if (const std::optional<Rgb> c = ConnectionStateColour(state))
        SetLampColour(QColor(c->R, c->G, c->B));
    serverLabel->setText(ConnectionStateText(state));
}

// Screenshot of the window. Its pending-events point cannot start another
// one (the button is hidden meanwhile; a direct call returns at once). The
// user's pictures folder, the default of an installed program, is made when it
// is missing.
void MainWindow::onScreenshot() {
    if (shooting_) return;
    const RunningCommand running(*this, shooting_);
    if (!files_.Portable && !config_.ImageDir) QDir().mkpath(files_.ImageDir);
    SaveScreenshot(*centralWidget(), *barsBox, *screenshotButton, state_, *this, clock_,
                   KeptFiles());
}

} // namespace orv
