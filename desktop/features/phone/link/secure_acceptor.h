// The listening socket of the phone server. It admits a connection to the
// HTTP layer only after running the TLS handshake itself, so it can bound
// the live connections (handshakes plus open HTTP connections), give each a
// fixed time to start and finish its handshake, and drop one before it costs
// more than a socket.
#pragma once

#include <QAbstractSocket>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>

#include <memory>
#include <optional>
#include <stdexcept>

class QSslSocket;

namespace vn::phonelink {

struct AcceptorLimits {
  int handshakeMs = 10'000;  // from acceptance to the end of the handshake
  int maxLiveConnections = 16;
};

// A listen that the operating system refused, with its socket error.
class AcceptorBindError : public std::runtime_error {
 public:
  explicit AcceptorBindError(QAbstractSocket::SocketError error)
      : std::runtime_error("SecureAcceptor could not bind"), error_(error) {}
  QAbstractSocket::SocketError socketError() const { return error_; }

 private:
  QAbstractSocket::SocketError error_;
};

class SecureAcceptor : public QObject {
  Q_OBJECT
 public:
  SecureAcceptor(QSslConfiguration context, AcceptorLimits limits = {}, QObject* parent = nullptr);
  ~SecureAcceptor() override;

  // Binds the TCP socket. Throws std::logic_error("SecureAcceptor.listen is
  // called once") on a second call or after close, and AcceptorBindError
  // when the port cannot be bound. `QHostAddress::Any` is one dual-stack
  // socket.
  void listen(const QHostAddress& address, quint16 port);
  bool isListening() const;
  // Throws std::logic_error("SecureAcceptor is not listening") before listen.
  quint16 port() const;
  QHostAddress address() const;

  // Handshakes under way plus the secured connections still open.
  int liveConnections() const;

  // Stops accepting and drops the connections still waiting for their first
  // bytes or in their handshake; with `force`, the open connections too.
  void close(bool force = false);

 signals:
  // A connection whose handshake succeeded in time; the receiver owns it.
  void secured(QSslSocket* socket);

 private:
  class Server;
  struct Pending;
  void accept(qintptr descriptor);
  void firstBytes(qintptr descriptor);
  void giveUp(qintptr descriptor);
  void handshake(qintptr descriptor, int leftMs);
  void handshakeDone(QSslSocket* socket);
  // Leaves the handshake count once, whatever ended the handshake.
  bool endHandshake(QSslSocket* socket);
  void prune();

  QSslConfiguration context_;
  AcceptorLimits limits_;
  std::unique_ptr<Server> server_;
  bool listenCalled_ = false;
  bool closed_ = false;
  int handshakes_ = 0;
  QHash<qintptr, std::shared_ptr<Pending>> pending_;
  QHash<QSslSocket*, QPointer<QSslSocket>> handshaking_;
  QList<QPointer<QSslSocket>> open_;
};

}  // namespace vn::phonelink
