/*
 * Implements a loopback HTTP server on QTcpServer for tests. Accept makes each new socket a child
 * of the fixture, which is how Close later finds and aborts them. Read turns buffered bytes into
 * HttpRequest records and stores each one under mutex_ with a running index. It then asks the
 * responder for the answer, and keeps an unfinished request in the socket's "pending" property
 * between reads. HttpFixtureThread creates, starts and deletes a fixture on its own QThread
 * through blocking queued calls.
 */
#include "httpfixture.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QUrl>

namespace orv::test {

namespace {

// A connection's unread bytes are bounded: a client that sends more without
// finishing a request is dropped.
constexpr qsizetype MaxPending = qsizetype{1} << 20;

// '+' becomes a space before percent-decoding, so an encoded "%2B" still yields a literal plus.
QString FormDecode(QByteArray text) {
    text.replace('+', ' ');
    return QUrl::fromPercentEncoding(text);
}

// Content-Length is taken from the body, and Content-Type is always plain text whatever the body
// holds. The answer's own headers follow, so a name sent there too appears twice.
QByteArray Reply(const HttpAnswer& answer, bool close) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.Status) + ' ' + answer.Reason +
                     "\r\nContent-Length: " + QByteArray::number(answer.Body.size()) +
                     "\r\nContent-Type: text/plain; charset=utf-8\r\n";
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    for (const auto& [name, value] : answer.Headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += answer.Body;
    return out;
}

} // namespace

// The match is exact, so the caller must pass a lower-case name as stored. The first match wins;
// the result is empty when there is none.
QByteArray HttpRequest::Header(const QByteArray& lowerCaseName) const {
    for (const auto& [name, value] : Headers)
        if (name == lowerCaseName) return value;
    return {};
}

QString HttpRequest::Field(const QString& name) const {
    for (const auto& [key, value] : Fields)
        if (key == name) return value;
    return {};
}

HttpFixture::HttpFixture(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &HttpFixture::Accept);
}

HttpFixture::~HttpFixture() {
    Close();
}

// port_ is read back from the server, so asking for port 0 records the port that was actually
// chosen.
bool HttpFixture::Listen(quint16 port) {
    if (!server_.listen(QHostAddress::LocalHost, port)) return false;
    port_ = server_.serverPort();
    return true;
}

// port_ is kept, so Listen(Port()) can reopen on the same port. Sockets are found as children,
// which holds only because Accept reparents them.
void HttpFixture::Close() {
    server_.close();
    for (QTcpSocket* socket : findChildren<QTcpSocket*>()) {
        socket->abort();
        socket->deleteLater();
    }
}

QString HttpFixture::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

void HttpFixture::SetResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

std::vector<HttpRequest> HttpFixture::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int HttpFixture::RequestCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(requests_.size());
}

void HttpFixture::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void HttpFixture::Accept() {
    // This loops, because one newConnection signal can stand for several waiting connections.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void HttpFixture::Read(QTcpSocket* socket) {
    // Bytes left over from earlier reads come first, then the new ones.
    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
    // Each pass handles one complete request, so several requests sent in one burst on a
    // kept-alive connection are all handled here.
    for (;;) {
        const qsizetype headerEnd = pending.indexOf("\r\n\r\n");
        if (headerEnd < 0) break;
        const QList<QByteArray> lines = pending.left(headerEnd).split('\n');
        HttpRequest request;
        // "GET /x HTTP/1.1" gives Method GET and Target /x; missing parts come out empty.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.Method = first.value(0);
        request.Target = first.value(1);
        // Without Content-Length the body is empty.
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.Headers.append({name, value});
            if (name == "content-length") length = value.toLongLong();
        }
        // When the body is still incomplete, the loop stops and the headers are parsed again on
        // the next read.
        if (pending.size() < headerEnd + 4 + length) break;
        request.Body = pending.mid(headerEnd + 4, length);
        pending.remove(0, headerEnd + 4 + length);
        if (request.Header("content-type").startsWith("application/x-www-form-urlencoded"))
            for (const QByteArray& pair : request.Body.split('&')) {
                // A pair without '=' becomes a name with a null value.
                const qsizetype eq = pair.indexOf('=');
                request.Fields.append({FormDecode(pair.left(eq < 0 ? pair.size() : eq)),
                                       eq < 0 ? QString() : FormDecode(pair.mid(eq + 1))});
            }
        request.ArrivedUtcMs = QDateTime::currentMSecsSinceEpoch();

        HttpAnswer answer;
        {
            std::lock_guard lock(mutex_);
            // count_ is not reset by ClearRequests, so responder indices keep growing across
            // clears.
            const int index = count_++;
            requests_.push_back(request);
            if (responder_) answer = responder_(request, index);
        }
        // A dropped request stays recorded; the socket is aborted without writing anything.
        if (answer.Drop) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (answer.Hang) continue; // this connection never answers again
        const bool close = request.Header("connection").toLower() == "close";
        socket->write(Reply(answer, close));
        if (close) {
            socket->disconnectFromHost();
            return;
        }
    }
    // Only the unfinished remainder counts toward MaxPending.
    if (pending.size() > MaxPending) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setProperty("pending", pending);
}

// The thread starts before the context moves onto it. The blocking call returns only once the
// fixture exists and has tried to listen, so Listening() means something afterwards. Because the
// fixture is made on that thread, its socket events run there.
HttpFixtureThread::HttpFixtureThread(HttpFixture::Responder responder) {
    thread_.start();
    context_ = new QObject;
    context_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        context_,
        [this, responder] {
            fixture_ = new HttpFixture;
            if (responder) fixture_->SetResponder(responder);
            fixture_->Listen();
        },
        Qt::BlockingQueuedConnection);
}

// The fixture and the context are deleted on their own thread, then the thread is stopped and
// joined.
HttpFixtureThread::~HttpFixtureThread() {
    QMetaObject::invokeMethod(
        context_,
        [this] {
            delete fixture_;
            delete context_;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

} // namespace orv::test
