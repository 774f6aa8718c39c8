// One secured connection of the phone server: HTTP/1.1 requests parsed by
// Boost.Beast's request parser, bodies read by the route's body policy,
// answers written with the protocol header, kept alive or closed, and every
// time limit cutting only this connection.
#pragma once

#include "desktop/data/phone/link/api_exchange.h"
#include "desktop/data/phone/link/body_policy.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "shared/core/util/async/promise.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <variant>
#include <optional>

class QSslSocket;

namespace vn::phonelink {

struct ConnectionLimits {
  int headDeadlineMs = 10'000;     // from a request's first byte to the end of its head
  qint64 maxHeadBytes = 32'768;    // request line and headers
  int maxHeaderCount = 100;
  int idleMs = 30'000;             // a kept-alive connection between requests
  int bodyReadMs = BodyLimits::kReadLimitMs;
  // To deliver an answer; for a file answer, without the phone taking any of it.
  int answerDeadlineMs = 60'000;
  // A streamed body, read or drained, without data while the server waits for it.
  int stallMs = BodyLimits::kStallLimitMs;
};

class HttpConnection : public QObject {
  Q_OBJECT
 public:
  // Takes the socket; deletes itself when the connection ends.
  HttpConnection(QSslSocket* socket, ApiHandler handler, ConnectionLimits limits, QObject* parent = nullptr);
  ~HttpConnection() override;

  bool busy() const { return busy_; }
  // Destroys the connection at once, writing nothing more.
  void cut();
  // Lets a request under way finish, then closes; an idle connection closes now.
  void closeWhenIdle();

 signals:
  void requestStarted();
  void requestEnded();
  // An answer showed that the request's credentials named a known phone.
  void authenticated();

 private:
  struct Parser;
  enum class Phase { head, body, handling, writing, streaming, draining, closing };
  enum class Feed { delivered, needMore, complete, failed };
  // Feeds buffered input to the body; `got` is the body bytes it gave.
  Feed feedBody(size_t& got);
  void onReadable();
  void pump();
  void onHead();
  void readBody();
  void bodyComplete();
  void serve();
  QCoro::Task<void> run();
  void answer(const ApiResponse& response, bool keepAlive);
  void failAnswer();
  void onWritten();
  void finishExchange();
  void startRequest();
  void drain();
  void pullChunk();
  void onStall();
  void sendContinue();
  QCoro::Task<void> pipe(std::shared_ptr<ByteSource> source, qint64 length);

  QPointer<QSslSocket> socket_;
  ApiHandler handler_;
  ConnectionLimits limits_;
  std::unique_ptr<Parser> parser_;
  QByteArray input_;
  Phase phase_ = Phase::head;
  bool busy_ = false;
  bool requestCounted_ = false;
  bool closing_ = false;
  std::optional<ApiResponse> pending_;

  // The request being read.
  ApiRequest request_;
  BodyMode mode_ = BodyMode::none;
  qint64 cap_ = 0;
  qint64 received_ = 0;
  QByteArray kept_;
  bool over_ = false;
  bool keepAlive_ = true;
  bool drainAfter_ = false;
  bool closeAfter_ = false;
  bool clientCloses_ = false;  // HTTP/1.0, or "Connection: close"
  // "Expect: 100-continue": the client holds the body back until it hears
  // "100 Continue", which goes out once, when the body is first read.
  bool expectsContinue_ = false;
  bool continued_ = false;
  std::shared_ptr<ChunkBody> chunk_;
  // Woken when the socket has written some of a file answer, or the connection ends.
  std::optional<async::Promise<std::monostate>> writable_;

  QTimer headTimer_;
  QTimer idleTimer_;
  QTimer bodyTimer_;
  QTimer answerTimer_;
  QTimer stallTimer_;
};

}  // namespace vn::phonelink
