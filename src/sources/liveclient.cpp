#include "liveclient.h"

#include "beacondecoder.h"
#include "fieldreaders.h"
#include "kisslog.h"
#include "programinfo.h"

#include <QBuffer>
#include <QDir>
#include <array>

namespace orv {

namespace {

// By state number, as ConnectionState numbers them.
constexpr std::array<const char*, 10> StateTexts{
    "Closed",
    "Open",
    "Listening",
    "Connection pending",
    "Resolving host",
    "Host resolved",
    "Connecting",
    "Connected",
    "Peer is closing the connection",
    "Error",
};

} // namespace

QString ConnectionStateText(int state) {
    if (state < 0 || state >= static_cast<int>(StateTexts.size())) return {};
    return QString::fromLatin1(StateTexts[state]);
}

ConnectionState ConnectionStateOf(QAbstractSocket::SocketState socketState, bool failed,
                                  bool peerClosed) {
    if (failed) return ConnectionState::Error;
    switch (socketState) {
    case QAbstractSocket::UnconnectedState:
        return peerClosed ? ConnectionState::PeerClosing : ConnectionState::Closed;
    case QAbstractSocket::HostLookupState:
        return ConnectionState::ResolvingHost;
    case QAbstractSocket::ConnectingState:
        return ConnectionState::Connecting;
    case QAbstractSocket::ConnectedState:
        return ConnectionState::Connected;
    case QAbstractSocket::BoundState:
        return ConnectionState::Open;
    case QAbstractSocket::ListeningState:
        return ConnectionState::Listening;
    case QAbstractSocket::ClosingState:
        return ConnectionState::PeerClosing;
    }
    return ConnectionState::Closed;
}

QString LogAddedText(qint64 bytes, const QString& path) {
    return QStringLiteral("%1 bytes has been added to %2")
        .arg(bytes)
        .arg(QDir::toNativeSeparators(path));
}

QString LogFailedText(qint64 bytes, const QString& path, const QString& reason) {
    return QStringLiteral("frame not logged: %1 bytes could not be added to %2 (%3)")
        .arg(bytes)
        .arg(QDir::toNativeSeparators(path), reason);
}

// ---------------------------------------------------------------------------

KissReceiver::KissReceiver(ProgramState& state, Display& display, const ClockSource& clock,
                           const QString& logDir)
    : state_(state), display_(display), clock_(clock), logDir_(logDir) {}

void KissReceiver::HandleRead(std::string_view bytes) {
    const int dropped = deframer_.Feed(bytes, [this](std::string_view raw) { HandleFrame(raw); });
    if (dropped > 0)
        display_.SetStatusText(
            QStringLiteral("TCP client: a frame longer than %1 bytes without FEND was dropped")
                .arg(MaxKissFrameBytes));
    display_.RefreshAfterArrival();
}

void KissReceiver::HandleFrame(std::string_view raw) {
    KissUnescapeInto(unescaped_, raw);
    const std::string& t = unescaped_;
    // The command byte and at most 9 bytes: a KISS control frame (such as
    // TXDELAY), neither logged nor decoded.
    if (t.size() <= 10) return;
    const std::string_view payload = std::string_view(t).substr(1);

    // One reading of the clock gives the frame its time everywhere: the
    // record, the archive, the daily log's name and its timestamp frame. A
    // daily log loaded later thus finds the very times the archive holds.
    const ClockReading now = clock_.Now();
    state_.RxTimestamp = UtcTimestamp(now);
    // A live beacon always finds a slot: a full store rolls.
    if (payload.size() == BeaconLength)
        DecodeBeacon(state_, display_,
                     {.Bytes = payload,
                      .RxTime = state_.RxTimestamp,
                      .Rolls = true,
                      .UtcMs = UtcMs(now),
                      .Origin = &origin_});
    AppendToLog(raw, now);
}

void KissReceiver::AppendToLog(std::string_view raw, const ClockReading& now) {
    const QString path = DailyLogPath(logDir_, now);
    if (createLogDir_) QDir().mkpath(logDir_); // a failure shows when the log is opened
    // The frame goes to the log with its FENDs, as it came.
    const qint64 frameBytes = static_cast<qint64>(raw.size()) + 2;

    // Timestamp frame and frame are written in one piece, so a failure never
    // leaves a timestamp without its frame.
    entry_.clear();
    {
        QBuffer buffer(&entry_);
        buffer.open(QIODevice::WriteOnly);
        WriteTimestampFrame(buffer, state_, now);
    }
    entry_.append(static_cast<char>(FEND));
    entry_.append(raw.data(), static_cast<qsizetype>(raw.size()));
    entry_.append(static_cast<char>(FEND));

    const LogAppendResult result =
        AppendLogEntry(path, std::string_view(entry_.constData(), entry_.size()), logWrite_);
    if (!result.Written) {
        LogFailed(frameBytes, path, result);
        return;
    }
    logFailing_ = false;
    display_.SetStatusText(LogAddedText(frameBytes, path));
}

// The message never waits for the user's OK: this runs in the socket's
// arrival handler, and the frames behind this one must go on being handled.
void KissReceiver::LogFailed(qint64 bytes, const QString& path, const LogAppendResult& result) {
    display_.SetStatusText(LogFailedText(bytes, path, SystemErrorText(result.Error)));
    if (logFailing_) return;
    logFailing_ = true;
    const QString caption = LogFailureCaption(result, path);
    if (!caption.isEmpty())
        display_.ShowMessageModeless(QString::fromLatin1(ProgramTitle), caption);
}

// ---------------------------------------------------------------------------

LiveClient::LiveClient(ProgramState& state, Display& display, const ClockSource& clock,
                       const QString& logDir, QObject* parent)
    : QObject(parent), display_(display), receiver_(state, display, clock, logDir), socket_(this) {
    socket_.setObjectName(QStringLiteral("Winsock1"));
    connect(&socket_, &QTcpSocket::connected, this, &LiveClient::OnConnected);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &LiveClient::OnError);
    connect(&socket_, &QTcpSocket::readyRead, this, &LiveClient::OnReadyRead);
    connect(&socket_, &QTcpSocket::disconnected, this, &LiveClient::ConnectionChanged);
    // First of its receivers, so a try is scheduled before others hear of the
    // change.
    connect(this, &LiveClient::ConnectionChanged, this, &LiveClient::FollowConnection);
    socket_.setReadBufferSize(SocketBufferBytes);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &LiveClient::OnRetryDue);
    sliceTimer_.setSingleShot(true);
    connect(&sliceTimer_, &QTimer::timeout, this, &LiveClient::ReadSlice);
}

void LiveClient::OnRetryDue() {
    // Close may have come in the same turn as the due try.
    if (!switchedOn_) return;
    // A new try would drop what the socket still holds of the last
    // connection: it waits until the slices have read it.
    if (socket_.bytesAvailable() > 0) {
        retryWaiting_ = true;
        if (!sliceTimer_.isActive()) sliceTimer_.start(0);
        return;
    }
    StartConnecting();
}

void LiveClient::SetReconnect(bool on) {
    reconnect_ = on;
    if (!on) retryTimer_.stop();
}

void LiveClient::Connect() {
    backoff_.Restart();
    StartConnecting();
}

void LiveClient::StartConnecting() {
    // Aborting what is left of an earlier connection is no loss to try again.
    switchedOn_ = false;
    retryTimer_.stop();
    retryWaiting_ = false;
    sliceTimer_.stop();
    socket_.abort();
    switchedOn_ = true;
    failed_ = false;
    peerClosed_ = false;
    problem_ = QStringLiteral("the connection ended");
    receiver_.Reset();
    receiver_.SetOrigin(QStringLiteral("%1:%2").arg(remoteHost_.trimmed()).arg(remotePort_));
    if (remoteHost_.trimmed().isEmpty()) {
        Fail(QStringLiteral("no server configured (TCP_SERVER)"));
        return;
    }
    if (remotePort_ <= 0 || remotePort_ > 65535) {
        Fail(QStringLiteral("%1 is not a valid TCP port (TCP_PORT)").arg(remotePort_));
        return;
    }
    socket_.connectToHost(remoteHost_.trimmed(), static_cast<quint16>(remotePort_));
}

void LiveClient::Close() {
    switchedOn_ = false;
    retryTimer_.stop();
    retryWaiting_ = false;
    sliceTimer_.stop();
    socket_.abort();
    failed_ = false;
    peerClosed_ = false;
    receiver_.Reset();
}

ConnectionState LiveClient::State() const {
    return ConnectionStateOf(socket_.state(), failed_, peerClosed_);
}

void LiveClient::Fail(const QString& problem) {
    failed_ = true;
    problem_ = problem;
    display_.SetStatusText(QStringLiteral("TCP client: ") + problem);
    emit ConnectionChanged();
}

void LiveClient::OnConnected() {
    receiver_.Reset();
    socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    display_.SetStatusText(QStringLiteral("TCP client: connected to %1:%2")
                               .arg(socket_.peerName())
                               .arg(socket_.peerPort()));
    emit ConnectionChanged();
}

void LiveClient::OnError(QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) {
        peerClosed_ = true;
        problem_ = QStringLiteral("the server closed the connection");
        display_.SetStatusText(QStringLiteral("TCP client: ") + problem_);
        emit ConnectionChanged();
    } else {
        Fail(socket_.errorString());
    }
}

void LiveClient::FollowConnection() {
    if (!reconnect_ || !switchedOn_) return;
    const ConnectionState s = State();
    if (s == ConnectionState::Connected) {
        backoff_.ConnectionUp();
        retryTimer_.stop();
        return;
    }
    if (RetryPending()) return;
    if (s == ConnectionState::Error || s == ConnectionState::PeerClosing ||
        s == ConnectionState::Closed) {
        const int delay = backoff_.NextDelayMs();
        retryTimer_.start(delay);
        emit RetryScheduled(delay);
    }
}

void LiveClient::OnReadyRead() {
    // With a slice due, the bytes wait for it: one slice per turn.
    if (!sliceTimer_.isActive()) ReadSlice();
}

void LiveClient::ReadSlice() {
    slice_.resize(ReadSliceBytes);
    const qint64 n = socket_.read(slice_.data(), ReadSliceBytes);
    if (n > 0)
        receiver_.HandleRead(std::string_view(slice_.constData(), static_cast<std::size_t>(n)));
    // Checked after the bytes were handled: what came meanwhile is read too,
    // even when Qt does not tell of it again.
    if (socket_.bytesAvailable() > 0) {
        sliceTimer_.start(0);
    } else if (retryWaiting_) {
        retryWaiting_ = false;
        if (switchedOn_) StartConnecting();
    }
}

} // namespace orv
