#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: it records every request
// (method, target, headers, body and the form fields of a form-encoded body)
// and answers each as the test says: a status, headers and a body, no answer
// at all (the client times out), or a closed connection. Connections are kept
// alive as clients expect. It also serves as an HTTP proxy: a request sent to
// it through a proxy has the whole URL as its target.
//
// It runs on the thread it was made on; HttpFixtureThread runs one on a
// thread of its own (for benchmarks, where the caller's loop is measured).
// Requests() and RequestCount() may be called from any thread.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QThread>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QTcpSocket;

namespace orv::test {

struct HttpRequest {
    QByteArray Method;
    // "/path?query", or the absolute URL of a request to a proxy.
    QByteArray Target;
    // Names in lower case, in the order sent.
    QList<std::pair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    // The fields of an application/x-www-form-urlencoded body, in order,
    // decoded.
    QList<std::pair<QString, QString>> Fields;
    // When it came, ms since 1970 (for the order of requests, not timing).
    qint64 ArrivedUtcMs = 0;

    QByteArray Header(const QByteArray& lowerCaseName) const;
    // The value of a field; a null string when there is none.
    QString Field(const QString& name) const;
};

struct HttpAnswer {
    int Status = 200;
    QByteArray Reason = "OK";
    QList<std::pair<QByteArray, QByteArray>> Headers;
    QByteArray Body = "{}";
    // No answer at all: the connection stays open and silent.
    bool Hang = false;
    // The connection is closed without an answer.
    bool Drop = false;
};

class HttpFixture : public QObject {
    Q_OBJECT
  public:
    // index: the request's number, from 0.
    using Responder = std::function<HttpAnswer(const HttpRequest& request, int index)>;

    explicit HttpFixture(QObject* parent = nullptr);
    ~HttpFixture() override;

    // Listens on 127.0.0.1 at port (0: a free one); false when it cannot.
    bool Listen(quint16 port = 0);
    // The server goes down: it stops listening and drops every connection, so
    // that clients are refused. Listen(Port()) brings it up again.
    void Close();
    quint16 Port() const { return port_; }
    // "http://127.0.0.1:<port><path>".
    QString Url(const QString& path = QStringLiteral("/telemetry")) const;

    // Every request is answered by responder (default: 200 OK).
    void SetResponder(Responder responder);

    std::vector<HttpRequest> Requests() const;
    int RequestCount() const;
    // Forgets the requests seen so far.
    void ClearRequests();

  private:
    void Accept();
    void Read(QTcpSocket* socket);

    QTcpServer server_;
    quint16 port_ = 0;
    Responder responder_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    int count_ = 0;
};

// An HttpFixture on a thread of its own: made, listening, on construction;
// stopped on destruction.
class HttpFixtureThread {
  public:
    explicit HttpFixtureThread(HttpFixture::Responder responder = {});
    ~HttpFixtureThread();
    HttpFixtureThread(const HttpFixtureThread&) = delete;
    HttpFixtureThread& operator=(const HttpFixtureThread&) = delete;

    bool Listening() const { return fixture_ && fixture_->Port() != 0; }
    QString Url(const QString& path = QStringLiteral("/telemetry")) const {
        return fixture_->Url(path);
    }
    HttpFixture& Fixture() { return *fixture_; }

  private:
    QThread thread_;
    QObject* context_ = nullptr; // lives on thread_
    HttpFixture* fixture_ = nullptr;
};

} // namespace orv::test
