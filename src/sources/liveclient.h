#pragma once
// The live source: a TCP client of a KISS server. Every frame that arrives is
// decoded when it is a beacon and appended, after a timestamp frame, to the
// daily KISS log. No widgets here: the window, the command-line tool and the
// tests share it through the Display interface.

#include "display.h"
#include "kissstream.h"
#include "programstate.h"
#include "utcclock.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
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
    const QString& LogDir() const { return logDir_; }
    // create: the folder is made, when missing, before each frame is logged.
    void SetLogDir(const QString& dir, bool create = false) {
        logDir_ = dir;
        createLogDir_ = create;
    }

  private:
    void HandleFrame(std::string_view raw);
    void AppendToLog(std::string_view raw, bool storeFull);
    void LogFailed(qint64 bytes, const QString& path, const QString& caption,
                   const QString& reason);

    ProgramState& state_;
    Display& display_;
    const ClockSource& clock_;
    QString logDir_;
    bool createLogDir_ = false;
    KissStreamDeframer deframer_;
    KissStreamDeframer::Result frames_;
    std::string unescaped_;
    QByteArray entry_;
    // Set by a failed log write until one succeeds again: one message box per
    // episode, not one per frame.
    bool logFailing_ = false;
};

// The TCP client socket of the live source and what it receives.
class LiveClient : public QObject {
    Q_OBJECT
  public:
    LiveClient(ProgramState& state, Display& display, const ClockSource& clock,
               const QString& logDir, QObject* parent = nullptr);

    QTcpSocket& Socket() { return socket_; }
    KissReceiver& Receiver() { return receiver_; }

    void SetRemoteHost(const QString& host) { remoteHost_ = host; }
    void SetRemotePort(qint64 port) { remotePort_ = port; }
    const QString& RemoteHost() const { return remoteHost_; }
    qint64 RemotePort() const { return remotePort_; }

    // Starts connecting to the remote host and port; never waits. A missing
    // server or an invalid port gives the error state and a status text.
    void Connect();
    // Closes the connection and clears the error state.
    void Close();

    ConnectionState State() const;

  signals:
    // The socket connected, lost its connection or failed.
    void ConnectionChanged();

  private:
    void OnConnected();
    void OnError(QAbstractSocket::SocketError error);
    void OnReadyRead();

    Display& display_;
    KissReceiver receiver_;
    QTcpSocket socket_;
    QString remoteHost_;
    qint64 remotePort_ = 0;
    bool failed_ = false;
    bool peerClosed_ = false;
};

} // namespace orv
