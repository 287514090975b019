// Form1: start-up and the hooks of the live client and the screenshot.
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

void Form1::Form_Load() {
    InitChannelLabels();
    state_.ImageDir = files_.ImageDir;
    liveClient->Receiver().SetLogDir(files_.LogDir, files_.CreateLogDir);

    // A missing or unreadable file leaves the defaults.
    config_ = ReadConfIni(files_.ConfIni);
    if (config_.ImageDir) state_.ImageDir = *config_.ImageDir;
    RemoteHost = config_.Server;
    RemotePort = config_.Port;
    Label2->setText(config_.Label2Caption);
    Command1->setVisible(config_.ScreenshotVisible);
    if (!config_.PortValid) Text4->setText(config_.PortMessage);
}

// Live client on or off. Connecting never waits: the timer shows how it goes.
void Form1::Check5_Click() {
    if (Check5->isChecked()) {
        liveClient->SetRemoteHost(RemoteHost);
        liveClient->SetRemotePort(RemotePort);
        liveClient->Connect();
        Timer1->start();
    } else {
        liveClient->Close();
        Label2->setText(Winsock_State());
        Timer1->stop();
    }
}

// Once a second: the connection state.
void Form1::Timer1_Timer() {
    Label2->setText(Winsock_State());
}

// The connection state's text; colours Shape10 to match.
QString Form1::Winsock_State() {
    const int state = static_cast<int>(liveClient->State());
    if (const std::optional<Rgb> c = ConnectionStateColour(state))
        SetShape10Colour(QColor(c->R, c->G, c->B));
    return ConnectionStateText(state);
}

// Screenshot of the window. Its pending-events point cannot start another
// one (the button is hidden meanwhile; a direct call returns at once). The
// user's pictures folder, the default of an installed program, is made when it
// is missing.
void Form1::Command1_Click() {
    if (shooting_) return;
    const RunningCommand running(*this, shooting_);
    if (!files_.Portable && !config_.ImageDir) QDir().mkpath(files_.ImageDir);
    SaveScreenshot(*centralWidget(), *Check1, *Command1, state_, *this, clock_, KeptFiles());
}

} // namespace orv
