// A plain HTTP/1.1 server on 127.0.0.1 (or the same over TLS) that a test
// scripts answer by answer:
// status and headers, a body sent whole or in timed pieces, a connection
// dropped after some bytes or left silent. Every answer closes its
// connection. Runs on the test's own event loop.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::test {

struct ReceivedRequest {
  QByteArray method;
  QByteArray target;                   // path and query as sent
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;

  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct ScriptedAnswer {
  ScriptedAnswer(int status = 200, QList<QPair<QByteArray, QByteArray>> headers = {}, QByteArray body = {},
                 bool sendLength = true, std::optional<qint64> declaredLength = std::nullopt)
      : status(status), headers(std::move(headers)), body(std::move(body)), sendLength(sendLength),
        declaredLength(declaredLength) {}

  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // "Content-Length" is sent as the body's size, as this value instead, or
  // not at all (the body then ends when the connection closes).
  bool sendLength = true;
  std::optional<qint64> declaredLength;
  // Pieces of this many bytes, each after `pieceDelayMs`; 0 sends the body whole.
  int pieceBytes = 0;
  int pieceDelayMs = 0;
  // After this many body bytes: close the connection, or (with `stall`)
  // keep it open and send nothing more.
  std::optional<qint64> stopAfter;
  bool stall = false;

  static ScriptedAnswer redirect(int status, const QByteArray& location) {
    return {status, {{"Location", location}}, {}};
  }
};

class LoopbackHttpServer : public QObject {
 public:
  using Script = std::function<ScriptedAnswer(const ReceivedRequest&)>;

  explicit LoopbackHttpServer(Script script);
  // The same over TLS, with the server's certificate and key in `tls`; its
  // addresses are then https ones.
  LoopbackHttpServer(Script script, const QSslConfiguration& tls);
  bool isListening() const { return server_->isListening(); }
  QUrl url(const QString& path) const;
  const std::vector<ReceivedRequest>& requests() const { return requests_; }
  // How many answered connections have closed: the answer was sent whole,
  // or the client went away first.
  int connectionsClosed() const { return closed_; }

 private:
  void serve(class QTcpSocket* socket);
  void answer(QTcpSocket* socket, const ScriptedAnswer& answer);

  Script script_;
  std::unique_ptr<QTcpServer> server_;
  bool tls_ = false;
  std::vector<ReceivedRequest> requests_;
  int closed_ = 0;
};

}  // namespace vn::test
