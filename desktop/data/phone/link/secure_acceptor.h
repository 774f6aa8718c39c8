// The listening socket of the phone server. It admits a connection to the
// HTTP layer only after running the TLS handshake itself, so it can bound
// the live connections (handshakes plus open HTTP connections), in all and
// for each peer address, give each a fixed time to start and finish its
// handshake, and drop one before it costs more than a socket.
#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QObject>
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
  // No one address may hold more than half of the connections, so silent
  // sockets from one machine never lock the paired phone out.
  int maxPerAddress = 8;
  // Of an address's connections, how many may still be waiting for their
  // first bytes or in their handshake: room for a phone's burst of new
  // connections, not for a stranger's cheap ones.
  int maxHandshakesPerAddress = 6;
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
  // The same, of one peer address (an IPv4-mapped address counts as its IPv4 one).
  int liveConnectionsFrom(const QHostAddress& peer) const;

  // A secured connection that carried a request with good credentials: it is
  // never dropped to make room.
  void markAuthenticated(QSslSocket* socket);
  // Whether a secured connection is serving a request now; one that is
  // goes last when room is made.
  void markBusy(QSslSocket* socket, bool busy);

  // Stops accepting and drops the connections still waiting for their first
  // bytes or in their handshake; with `force`, the open connections too.
  void close(bool force = false);

 signals:
  // A connection whose handshake succeeded in time; the receiver owns it.
  void secured(QSslSocket* socket);

 private:
  class Server;
  struct Admission;
  using AdmissionPtr = std::shared_ptr<Admission>;
  void accept(qintptr descriptor);
  bool makeRoom();
  void drop(const AdmissionPtr& admission);
  void firstBytes(const AdmissionPtr& admission);
  void giveUp(const AdmissionPtr& admission);
  void handshake(const AdmissionPtr& admission, int leftMs);
  void handshakeDone(const AdmissionPtr& admission);
  // Leaves the handshake stage once, whatever ended the handshake.
  bool endHandshake(const AdmissionPtr& admission);
  void forget(const AdmissionPtr& admission);
  AdmissionPtr admissionOf(QSslSocket* socket) const;
  void prune();

  QSslConfiguration context_;
  AcceptorLimits limits_;
  std::unique_ptr<Server> server_;
  bool listenCalled_ = false;
  bool closed_ = false;
  quint64 admitted_ = 0;
  // Oldest first: every connection from its acceptance until it ends.
  QList<AdmissionPtr> admissions_;
};

}  // namespace vn::phonelink
