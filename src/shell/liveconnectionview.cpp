/*
 * Builds the "TCP client" box, the connection lamp and the server label, and owns the live client
 * they control. The box's click pushes the configured host and port into the client and connects,
 * or closes the connection. A one-second timer, and the client's and socket's change signals while
 * reconnecting, write the state to the lamp and label through ShowConnectionState. Scheduled
 * retries go to the display's status line as text.
 */
#include "liveconnectionview.h"

#include "windowlayout.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <array>

namespace orv {

namespace {
constexpr QColor Grey(192, 192, 192);
constexpr QColor Yellow(255, 255, 0);
constexpr QColor Green(0, 255, 0);
constexpr QColor Red(255, 0, 0);

// By state number, as ConnectionState numbers them.
constexpr std::array<QColor, 10> LampColours{
    Grey,   // closed
    Yellow, // open
    Yellow, // listening
    Yellow, // connection pending
    Yellow, // resolving host
    Yellow, // host resolved
    Yellow, // connecting
    Green,  // connected
    Yellow, // peer closing
    Red,    // error
};
} // namespace

std::optional<QColor> ConnectionLampColour(int state) {
    // A number outside the table, such as -1 or 10, gives no colour, so the lamp keeps its last
    // one.
    if (state < 0 || state >= static_cast<int>(LampColours.size())) return std::nullopt;
    return LampColours[state];
}

QString ServerCaption(const ConfIni& config) {
    // A server given without a port gives "[host:]"; only when both are missing is the caption
    // empty.
    if (!config.ServerGiven && !config.PortText) return {};
    return u'[' + config.Server + u':' + config.PortText.value_or(QString()) + u']';
}

QString RetryText(const QString& problem, int delayMs, std::int64_t localMs) {
    // localMs already counts local wall-clock time, so formatting it as UTC prints local time
    // without applying the zone a second time.
    const QString at = QDateTime::fromMSecsSinceEpoch(localMs + delayMs, Qt::UTC)
                           .toString(QStringLiteral("HH:mm:ss"));
    return QStringLiteral("TCP client: %1; next try in %2 s (at %3)")
        .arg(problem)
        .arg((static_cast<qint64>(delayMs) + 999) / 1000)
        .arg(at);
}

LiveConnectionView::LiveConnectionView(QWidget& client, ProgramState& state, Display& display,
                                       const ClockSource& clock, const QString& logDir,
                                       QObject* parent)
    : QObject(parent), display_(display), clock_(clock) {
    liveClientBox_ =
        Place(new QCheckBox(QStringLiteral("TCP client"), &client), "Check5", 120, 120, 1215, 255);
    SetColours(liveClientBox_, client.palette().color(QPalette::WindowText), WindowGrey);
    // clicked fires only on a user click, not when the check state is set in code.
    connect(liveClientBox_, &QCheckBox::clicked, this, [this] { OnLiveClientToggled(); });

    connectionLamp_ = Place(new QFrame(&client), "Shape10", 1560, 180, 255, 135);
    connectionLamp_->setFrameStyle(QFrame::Box | QFrame::Plain);
    connectionLamp_->setLineWidth(1);
    // Grey is the closed state's colour, which the client is in before any connect.
    SetLampColour(Grey);

    serverLabel_ = Place(new QLabel(&client), "Label2", 1920, 120, 4215, 255);
    SetColours(serverLabel_, TextGrey, WindowGrey);

    liveClient_ = new LiveClient(state, display, clock, logDir, this);
    liveClient_->setObjectName(QStringLiteral("LiveClient"));
    connect(liveClient_, &LiveClient::ConnectionChanged, this,
            &LiveConnectionView::OnConnectionChanged);
    // Both signals reach one slot, which ignores them unless the client reconnects.
    connect(&liveClient_->Socket(), &QTcpSocket::stateChanged, this,
            &LiveConnectionView::OnConnectionChanged);
    connect(liveClient_, &LiveClient::RetryScheduled, this, &LiveConnectionView::OnRetryScheduled);

    connectionTimer_ = new QTimer(this);
    connectionTimer_->setObjectName(QStringLiteral("Timer1"));
    connectionTimer_->setInterval(1000);
    connect(connectionTimer_, &QTimer::timeout, this, [this] { OnConnectionTimer(); });
    // Running from the start, it replaces the "[server:port]" caption with
    // "Closed" a second later: the label says what the client is doing.
    connectionTimer_->start();
}

void LiveConnectionView::Configure(const ConfIni& config) {
    remoteHost_ = config.Server;
    remotePort_ = config.Port;
    serverLabel_->setText(ServerCaption(config));
    // Host and port are only stored here; they reach the client when the box is next checked.
    liveClient_->SetReconnect(config.Reconnect);
}

void LiveConnectionView::OnLiveClientToggled() {
    if (liveClientBox_->isChecked()) {
        liveClient_->SetRemoteHost(remoteHost_);
        liveClient_->SetRemotePort(remotePort_);
        liveClient_->Connect();
        connectionTimer_->start();
    } else {
        liveClient_->Close();
        // Shown once before the timer stops, so the label does not keep a state from before the
        // close.
        ShowConnectionState();
        connectionTimer_->stop();
    }
}

void LiveConnectionView::OnConnectionTimer() {
    ShowConnectionState();
}

void LiveConnectionView::OnConnectionChanged() {
    // Without reconnecting, only the one-second tick updates the lamp and label.
    if (liveClient_->Reconnects()) ShowConnectionState();
}

void LiveConnectionView::OnRetryScheduled(int delayMs) {
    display_.SetStatusText(RetryText(liveClient_->Problem(), delayMs, clock_.Now().LocalMs));
}

void LiveConnectionView::ShowConnectionState() {
    const int state = static_cast<int>(liveClient_->State());
    // The label is written even when the state has no lamp colour.
    if (const std::optional<QColor> colour = ConnectionLampColour(state)) SetLampColour(*colour);
    serverLabel_->setText(ConnectionStateText(state));
}

void LiveConnectionView::SetLampColour(const QColor& colour) {
    QPalette p = connectionLamp_->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::WindowText, Qt::black);
    connectionLamp_->setPalette(p);
    // Without auto-fill the frame would not paint its Window colour, and the lamp would show no
    // colour.
    connectionLamp_->setAutoFillBackground(true);
}

} // namespace orv
