#pragma once
// The live source: a TCP client of a KISS server. Every frame that arrives is
// decoded when it is a beacon and appended, after a timestamp frame, to the
// daily KISS log. No widgets here: the window, the command-line tool and the
// tests share it through the Display interface.

#include "dailylog.h"
#include "display.h"
#include "kissdeframer.h"
#include "programstate.h"
#include "reconnectbackoff.h"
#include "utcclock.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <string_view>

namespace orv {

// The ten connection states the window shows, numbered as displayed.
enum class ConnectionState {
    Closed = 0,
    Open = 1,
    Listening = 2,
    ConnectionPending = 3,
    ResolvingHost = 4,
    HostResolved = 5,
    Connecting = 6,
    Connected = 7,
    PeerClosing = 8,
    Error = 9,
};

// Text of a state number; empty for a number outside 0..9.
QString ConnectionStateText(int state);

// The state to show for a socket. failed: the socket failed since it was last
// switched on; peerClosed: the server closed the connection.
ConnectionState ConnectionStateOf(QAbstractSocket::SocketState socketState, bool failed,
                                  bool peerClosed);

// Status texts of the daily log.
QString LogAddedText(qint64 bytes, const QString& path);
QString LogFailedText(qint64 bytes, const QString& path, const QString& reason);

// Handles the bytes read from a KISS server: frames, records, the daily log.
class KissReceiver {
  public:
    KissReceiver(ProgramState& state, Display& display, const ClockSource& clock,
                 const QString& logDir);

    // One read of the socket: every frame it completes is handled, then the
    // display is refreshed once.
    void HandleRead(std::string_view bytes);

    // Drops an unfinished frame; for a new connection.
    void Reset() { deframer_.Reset(); }

    std::size_t Pending() const { return deframer_.Pending(); }
    // create: the folder is made, when missing, before each frame is logged.
    void SetLogDir(const QString& dir, bool create = false) {
        logDir_ = dir;
        createLogDir_ = create;
    }
    // The server the bytes come from, "host:port", for the state's
    // ReceptionSink.
    void SetOrigin(const QString& server) { origin_.Name = server.toStdString(); }
    const ReceptionOrigin& Origin() const { return origin_; }
    // The call that writes the daily log's bytes (::write when empty).
    void SetLogWriteCall(LogWriteCall write) { logWrite_ = std::move(write); }

  private:
    void HandleFrame(std::string_view raw);
    void AppendToLog(std::string_view raw, const ClockReading& now);
    void LogFailed(qint64 bytes, const QString& path, const LogAppendResult& result);

    ProgramState& state_;
    Display& display_;
    const ClockSource& clock_;
    QString logDir_;
    bool createLogDir_ = false;
    ReceptionOrigin origin_{ReceptionSource::Live, {}};
    KissDeframer deframer_{MaxKissFrameBytes};
    std::string unescaped_;
    QByteArray entry_;
    LogWriteCall logWrite_;
    // Set by a failed log write until one succeeds again: one message box per
    // episode, not one per frame.
    bool logFailing_ = false;
};

// The TCP client socket of the live source and what it receives.
//
// A server may send faster than frames are handled (a flood, or a backlog
// after a pause). The client takes at most ReadSliceBytes from the socket in
// one turn of the event loop and comes back for the rest in the next turn, so
// every other event (a click, a timer, a signal) runs in between; and the
// socket buffers at most SocketBufferBytes, so a server that sends faster
// waits for TCP to let it on instead of filling memory. Nothing the server
// sent is lost: the socket is read until it is empty, whatever paused the
// program, and a try to reconnect waits until what the last connection
// delivered has been handled.
class LiveClient : public QObject {
    Q_OBJECT
  public:
    static constexpr qint64 ReadSliceBytes = 16 * 1024;
    static constexpr qint64 SocketBufferBytes = 1024 * 1024;

    LiveClient(ProgramState& state, Display& display, const ClockSource& clock,
               const QString& logDir, QObject* parent = nullptr);

    QTcpSocket& Socket() { return socket_; }
    KissReceiver& Receiver() { return receiver_; }

    void SetRemoteHost(const QString& host) { remoteHost_ = host; }
    void SetRemotePort(qint64 port) { remotePort_ = port; }
    const QString& RemoteHost() const { return remoteHost_; }
    qint64 RemotePort() const { return remotePort_; }

    // Switches the client on: starts connecting to the remote host and port;
    // never waits. A missing server or an invalid port gives the error state
    // and a status text.
    void Connect();
    // Switches the client off: closes the connection, clears the error state
    // and drops a pending try.
    void Close();

    ConnectionState State() const;

    // Reconnecting, off unless switched on: while the client is on, a
    // connection that ends (the server closed it, it failed, the host was
    // not found or refused) is tried again after the back-off's next delay.
    void SetReconnect(bool on);
    bool Reconnects() const { return reconnect_; }
    // The delays of the tries; Connect starts them from the first.
    void SetBackoff(const ReconnectBackoff& backoff) { backoff_ = backoff; }
    // A try is due: its delay runs, or it waits until the socket is read
    // empty.
    bool RetryPending() const { return retryTimer_.isActive() || retryWaiting_; }
    // Why the connection ended or could not be made, for the status line.
    const QString& Problem() const { return problem_; }

  signals:
    // The socket connected, lost its connection or failed.
    void ConnectionChanged();
    // A try is due in delayMs.
    void RetryScheduled(int delayMs);

  private:
    // Connect without starting the delays again.
    void StartConnecting();
    void OnConnected();
    void OnError(QAbstractSocket::SocketError error);
    void OnReadyRead();
    // Hands at most ReadSliceBytes of the socket to the receiver; when more
    // waits, the next slice follows in a later turn of the event loop.
    void ReadSlice();
    // The try the retry timer made due, once the socket is read empty.
    void OnRetryDue();
    // After each change of the connection: a try when it ended.
    void FollowConnection();
    void Fail(const QString& problem);

    Display& display_;
    KissReceiver receiver_;
    QTcpSocket socket_;
    QString remoteHost_;
    qint64 remotePort_ = 0;
    bool failed_ = false;
    bool peerClosed_ = false;
    QString problem_;
    // Between Connect and Close: a connection that ends is one to try again
    // (when reconnecting).
    bool switchedOn_ = false;
    bool reconnect_ = false;
    ReconnectBackoff backoff_;
    QTimer retryTimer_;
    // Runs the next slice; active while the socket holds unread bytes.
    QTimer sliceTimer_;
    QByteArray slice_;
    // A try came due while bytes were still unread.
    bool retryWaiting_ = false;
};

} // namespace orv
