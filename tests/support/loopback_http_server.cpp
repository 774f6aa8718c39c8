// Request parsing and scripted answers over QTcpSocket.
#include "tests/support/loopback_http_server.h"

#include <QPointer>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace vn::test {

namespace {

// Serves one request per connection: serve gathers bytes until parse finds the request whole,
// records it, asks the script and hands the result to answer, which writes it and closes unless
// told to stall. It is all driven by socket and timer signals, so a test must keep its event loop
// running, and code that blocks that thread would get no answer.
QByteArray reasonFor(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Parses one request from the start of `buffer`; none until it is complete.
std::optional<ReceivedRequest> parse(const QByteArray& buffer) {
  // With the blank line at byte 100 and a Content-Length of 20, the request is complete at 124
  // bytes: 100, the 4 of the separator, and the body.
  const qsizetype end = buffer.indexOf("\r\n\r\n");
  if (end < 0) return std::nullopt;
  const QList<QByteArray> lines = buffer.left(end).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  ReceivedRequest request;
  request.method = requestLine.value(0);
  request.target = requestLine.value(1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
  }
  // A missing or unreadable length counts as 0, so such a request is complete at the blank line.
  const qint64 length = request.header("content-length").toLongLong();
  if (buffer.size() - (end + 4) < length) return std::nullopt;
  request.body = buffer.mid(end + 4, length);
  return request;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(Script script)
    : script_(std::move(script)), server_(std::make_unique<QTcpServer>()) {
  // Port 0 lets the system pick a free one; url() reads it back.
  server_->listen(QHostAddress::LocalHost, 0);
  connect(server_.get(), &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_->nextPendingConnection()) serve(socket);
  });
}

LoopbackHttpServer::LoopbackHttpServer(Script script, const QSslConfiguration& tls)
    : script_(std::move(script)), tls_(true) {
  auto server = std::make_unique<QSslServer>();
  // Set before the pointer becomes a plain QTcpServer, which has no such setter.
  server->setSslConfiguration(tls);
  server_ = std::move(server);
  server_->listen(QHostAddress::LocalHost, 0);
  // A TLS connection joins the queue once its handshake is done.
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* socket = server_->nextPendingConnection()) serve(socket);
  });
}

QUrl LoopbackHttpServer::url(const QString& path) const {
  return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                  .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
                  .arg(server_->serverPort())
                  .arg(path));
}

void LoopbackHttpServer::serve(QTcpSocket* socket) {
  // Shared with the handler, since a request may arrive over several reads.
  auto buffer = std::make_shared<QByteArray>();
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  // On the socket: the server drops its own connections to the socket once
  // the request is in.
  connect(socket, &QTcpSocket::disconnected, socket, [this] { ++closed_; });
  connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
    buffer->append(socket->readAll());
    const auto request = parse(*buffer);
    if (!request) return;
    buffer->clear();
    // Later bytes on this connection are ignored, so the script runs once for it.
    socket->disconnect(this);
    requests_.push_back(*request);
    answer(socket, script_(*request));
  });
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const ScriptedAnswer& a) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reasonFor(a.status) + "\r\n";
  for (const auto& [name, value] : a.headers) head += name + ": " + value + "\r\n";
  // The length is that of the full body even when stopAfter cuts it: 1000 bytes stopped after 300
  // still declare 1000, and the client sees a broken transfer.
  if (a.sendLength) head += "Content-Length: " + QByteArray::number(a.declaredLength.value_or(a.body.size())) + "\r\n";
  head += "Connection: close\r\n\r\n";
  socket->write(head);
  const QByteArray body = a.stopAfter ? a.body.left(*a.stopAfter) : a.body;
  const bool stall = a.stall;
  auto finish = [stall](QTcpSocket* s) {
    // Closes only after the bytes already written have gone out.
    if (!stall) s->disconnectFromHost();
  };
  if (a.pieceBytes <= 0) {
    socket->write(body);
    return finish(socket);
  }
  // Timed pieces, driven by a timer owned by the socket.
  auto sent = std::make_shared<qsizetype>(0);
  // A child of the socket, so a client that leaves early ends the timer too.
  auto* timer = new QTimer(socket);
  const int pieceBytes = a.pieceBytes;
  QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent, pieceBytes, finish] {
    // Ten bytes in pieces of 4 go out as 4, 4 and 2; the fourth tick finds 12 counted and closes,
    // one delay after the last piece.
    if (*sent >= body.size()) {
      timer->stop();
      return finish(socket);
    }
    socket->write(body.mid(*sent, pieceBytes));
    *sent += pieceBytes;
  });
  timer->start(a.pieceDelayMs);
}

}  // namespace vn::test
