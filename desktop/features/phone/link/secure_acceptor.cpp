// The secure acceptor: admission, the wait for first bytes, the handshake
// with its deadline, and closing.
#include "desktop/features/phone/link/secure_acceptor.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace vn::phonelink {

// The TCP server: every accepted descriptor goes to the acceptor, which runs
// the handshake itself instead of queueing plain sockets.
class SecureAcceptor::Server : public QTcpServer {
 public:
  explicit Server(SecureAcceptor& owner) : owner_(owner) {}

 protected:
  // From here the acceptor is responsible for the descriptor: it closes it, keeps it in pending_,
  // or hands it to a QSslSocket.
  void incomingConnection(qintptr descriptor) override { owner_.accept(descriptor); }

 private:
  SecureAcceptor& owner_;
};

// A connection that has not sent a byte yet. It costs a notifier, a timer and a clock, and no TLS
// socket.
struct SecureAcceptor::Pending {
  std::unique_ptr<QSocketNotifier> notifier;
  std::unique_ptr<QTimer> timer;
  QElapsedTimer watch;
};

SecureAcceptor::SecureAcceptor(QSslConfiguration context, AcceptorLimits limits, QObject* parent)
    : QObject(parent), context_(std::move(context)), limits_(limits), server_(std::make_unique<Server>(*this)) {}

SecureAcceptor::~SecureAcceptor() { close(true); }

void SecureAcceptor::listen(const QHostAddress& address, quint16 port) {
  if (listenCalled_ || closed_) throw std::logic_error("SecureAcceptor.listen is called once");
  // Set before the bind, so a listen that fails also uses up the one call.
  listenCalled_ = true;
  if (!server_->listen(address, port)) throw AcceptorBindError(server_->serverError());
}

bool SecureAcceptor::isListening() const { return server_->isListening(); }

quint16 SecureAcceptor::port() const {
  if (!server_->isListening()) throw std::logic_error("SecureAcceptor is not listening");
  return server_->serverPort();
}

QHostAddress SecureAcceptor::address() const { return server_->serverAddress(); }

void SecureAcceptor::prune() { open_.removeIf([](const QPointer<QSslSocket>& socket) { return socket.isNull(); }); }

// handshakes_ also counts connections still waiting for their first byte. With 3 waiting, 2 in TLS
// and 11 open the result is 16, and at the default limit the next one is refused. A socket that is
// still closing counts until it is unconnected.
int SecureAcceptor::liveConnections() const {
  int open = 0;
  for (const auto& socket : open_) open += socket.isNull() || socket->state() == QAbstractSocket::UnconnectedState ? 0 : 1;
  return handshakes_ + open;
}

void SecureAcceptor::accept(qintptr descriptor) {
  prune();
  // Refused connections are closed before any TLS byte.
  if (closed_ || liveConnections() >= limits_.maxLiveConnections) {
    ::close(int(descriptor));
    return;
  }
  // Takes the slot that is given back once: in giveUp(), in endHandshake(), or when the socket
  // refuses the descriptor.
  ++handshakes_;
  auto pending = std::make_shared<Pending>();
  pending->watch.start();
  pending->notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
  connect(pending->notifier.get(), &QSocketNotifier::activated, this, [this, descriptor] { firstBytes(descriptor); });
  pending->timer = std::make_unique<QTimer>();
  pending->timer->setSingleShot(true);
  connect(pending->timer.get(), &QTimer::timeout, this, [this, descriptor] { giveUp(descriptor); });
  pending->timer->start(limits_.handshakeMs);
  pending_.insert(descriptor, std::move(pending));
}

// No data yet or an interrupted call leaves the connection waiting; a close by the peer or another
// error gives it up.
void SecureAcceptor::firstBytes(qintptr descriptor) {
  const auto it = pending_.find(descriptor);
  if (it == pending_.end()) return;
  char byte = 0;
  // A peek leaves the bytes for the handshake and also sees a close (0).
  const ssize_t seen = ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (seen < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (seen <= 0) {
    giveUp(descriptor);
    return;
  }
  // The time already waited is taken off: with 10000 ms allowed and the first byte after 4000 ms,
  // TLS gets 6000 ms. The slot in handshakes_ carries over.
  const int leftMs = std::max<int>(0, limits_.handshakeMs - int(it.value()->watch.elapsed()));
  pending_.erase(it);
  handshake(descriptor, leftMs);
}

void SecureAcceptor::giveUp(qintptr descriptor) {
  const auto it = pending_.find(descriptor);
  if (it == pending_.end()) return;
  // The notifier goes before the descriptor is closed, since the system may give the same number
  // to a new connection.
  it.value()->notifier->setEnabled(false);
  pending_.erase(it);
  ::close(int(descriptor));
  --handshakes_;
}

void SecureAcceptor::handshake(qintptr descriptor, int leftMs) {
  auto* socket = new QSslSocket(this);
  // On failure the socket has not taken the descriptor, so it is closed by hand.
  if (!socket->setSocketDescriptor(descriptor)) {
    ::close(int(descriptor));
    --handshakes_;
    socket->deleteLater();
    return;
  }
  socket->setSslConfiguration(context_);
  handshaking_.insert(socket, socket);
  connect(socket, &QSslSocket::encrypted, this, [this, socket] { handshakeDone(socket); });
  const auto failed = [this, socket] {
    if (endHandshake(socket)) socket->deleteLater();
  };
  connect(socket, &QSslSocket::errorOccurred, this, failed);
  connect(socket, &QSslSocket::disconnected, this, failed);
  // A handshake that has not finished when its time is spent is destroyed,
  // so a peer that stalls mid-handshake cannot hold one of the slots.
  QTimer::singleShot(leftMs, socket, [this, socket] {
    if (!endHandshake(socket)) return;
    socket->abort();
    socket->deleteLater();
  });
  socket->startServerEncryption();
}

// Success, error, disconnect and timeout may follow one another for one socket. The first removes
// the entry and gets true; later ones get false and leave the count alone.
bool SecureAcceptor::endHandshake(QSslSocket* socket) {
  if (!handshaking_.remove(socket)) return false;
  --handshakes_;
  return true;
}

void SecureAcceptor::handshakeDone(QSslSocket* socket) {
  if (!endHandshake(socket)) return;
  // From here on errors and disconnects concern the receiver of secured(), not the acceptor.
  socket->disconnect(this);
  if (closed_ || socket->state() != QAbstractSocket::ConnectedState) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  prune();
  // Appended before the signal, so the connection is already counted while the receivers run.
  open_.append(socket);
  emit secured(socket);
}

void SecureAcceptor::close(bool force) {
  closed_ = true;
  server_->close();
  // keys() and values() return copies, which these loops need because giveUp() and endHandshake()
  // remove entries from the hashes.
  for (const qintptr descriptor : pending_.keys()) giveUp(descriptor);
  for (const QPointer<QSslSocket>& socket : handshaking_.values()) {
    // The entry is removed before abort(), so the disconnect that abort() can emit finds nothing
    // left to count.
    if (socket && endHandshake(socket)) {
      socket->abort();
      socket->deleteLater();
    }
  }
  if (!force) return;
  for (const QPointer<QSslSocket>& socket : open_) {
    if (socket) socket->abort();
  }
}

}  // namespace vn::phonelink
