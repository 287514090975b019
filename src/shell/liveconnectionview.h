#pragma once
// The live connection as the window shows it: the "TCP client" box that
// switches the live client on and off, and the lamp and label that show the
// client's connection state once a second.

#include "confini.h"
#include "display.h"
#include "liveclient.h"
#include "programstate.h"
#include "utcclock.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QTimer;
class QWidget;

namespace orv {

// The lamp's colour for a connection state number: grey closed, green
// connected, red failed, yellow on the way; none (the lamp stays as it is)
// outside 0..9.
std::optional<QColor> ConnectionLampColour(int state);

// "[server:port]" as the latest TCP_SERVER and TCP_PORT lines of conf.ini
// give them (each part empty while its key is missing); empty when neither
// key occurs.
QString ServerCaption(const ConfIni& config);

// The status line while a try is pending: why the connection ended and when
// the next try comes, at localMs (the local wall clock's milliseconds since
// 1970) plus delayMs; whole seconds, rounded up.
QString RetryText(const QString& problem, int delayMs, std::int64_t localMs);

class LiveConnectionView : public QObject {
    Q_OBJECT
  public:
    // Builds the box, the lamp and the label on the client area, and the live
    // client that reports to display. The one-second timer runs from the
    // start.
    LiveConnectionView(QWidget& client, ProgramState& state, Display& display,
                       const ClockSource& clock, const QString& logDir, QObject* parent);

    LiveClient& Client() { return *liveClient_; }

    // The server and port the client connects to, the label's caption, and
    // whether the client reconnects.
    void Configure(const ConfIni& config);
    const QString& RemoteHost() const { return remoteHost_; }
    int RemotePort() const { return remotePort_; }

    // The box was clicked: connects (the timer then shows how it goes) or
    // closes the connection, shows the state once and stops the timer.
    void OnLiveClientToggled();
    // Once a second: the connection state.
    void OnConnectionTimer();

  private:
    void ShowConnectionState();
    // When reconnecting: a change of the connection shows at once, not at
    // the next tick, so no state of a quick retry is missed.
    void OnConnectionChanged();
    void OnRetryScheduled(int delayMs);
    void SetLampColour(const QColor& colour);

    QCheckBox* liveClientBox_ = nullptr;
    QFrame* connectionLamp_ = nullptr;
    QLabel* serverLabel_ = nullptr;
    LiveClient* liveClient_ = nullptr;
    QTimer* connectionTimer_ = nullptr;
    Display& display_;
    const ClockSource& clock_;
    QString remoteHost_;
    int remotePort_ = 0;
};

} // namespace orv
