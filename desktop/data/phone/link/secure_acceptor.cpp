// The secure acceptor: admission with its shares and the room it makes, the
// wait for first bytes, the handshake with its deadline, and closing.
#include "desktop/data/phone/link/secure_acceptor.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vn::phonelink {

namespace {

// The address a share is kept for: an IPv4 peer on the dual-stack socket
// arrives IPv4-mapped and counts as the IPv4 address it is.
QHostAddress shareAddressOf(const QHostAddress& peer) {
  bool mapped = false;
  const quint32 v4 = peer.toIPv4Address(&mapped);
  return mapped ? QHostAddress(v4) : peer;
}

QHostAddress peerOfDescriptor(qintptr descriptor) {
  sockaddr_storage storage{};
  socklen_t length = sizeof(storage);
  if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return {};
  return shareAddressOf(QHostAddress(reinterpret_cast<const sockaddr*>(&storage)));
}

}  // namespace

// The TCP server: every accepted descriptor goes to the acceptor, which runs
// the handshake itself instead of queueing plain sockets.
class SecureAcceptor::Server : public QTcpServer {
 public:
  explicit Server(SecureAcceptor& owner) : owner_(owner) {}

 protected:
  void incomingConnection(qintptr descriptor) override { owner_.accept(descriptor); }

 private:
  SecureAcceptor& owner_;
};

// One connection from its acceptance: waiting for its first bytes (a bare
// descriptor), in its handshake, then open in the HTTP layer.
struct SecureAcceptor::Admission {
  enum class Stage { waiting, handshaking, open };
  Stage stage = Stage::waiting;
  quint64 order = 0;
  QHostAddress peer;
  qintptr descriptor = -1;
  std::unique_ptr<QSocketNotifier> notifier;
  std::unique_ptr<QTimer> timer;
  QElapsedTimer watch;
  QPointer<QSslSocket> socket;
  bool authenticated = false;
  bool busy = false;

  bool inHandshake() const { return stage != Stage::open; }
  bool live() const {
    return inHandshake() || (socket && socket->state() != QAbstractSocket::UnconnectedState);
  }
};

SecureAcceptor::SecureAcceptor(QSslConfiguration context, AcceptorLimits limits, QObject* parent)
    : QObject(parent), context_(std::move(context)), limits_(limits), server_(std::make_unique<Server>(*this)) {}

SecureAcceptor::~SecureAcceptor() { close(true); }

void SecureAcceptor::listen(const QHostAddress& address, quint16 port) {
  if (listenCalled_ || closed_) throw std::logic_error("SecureAcceptor.listen is called once");
  listenCalled_ = true;
  if (!server_->listen(address, port)) throw AcceptorBindError(server_->serverError());
}

bool SecureAcceptor::isListening() const { return server_->isListening(); }

quint16 SecureAcceptor::port() const {
  if (!server_->isListening()) throw std::logic_error("SecureAcceptor is not listening");
  return server_->serverPort();
}

QHostAddress SecureAcceptor::address() const { return server_->serverAddress(); }

void SecureAcceptor::prune() {
  admissions_.removeIf([](const AdmissionPtr& a) { return a->stage == Admission::Stage::open && !a->live(); });
}

int SecureAcceptor::liveConnections() const {
  return int(std::count_if(admissions_.begin(), admissions_.end(), [](const AdmissionPtr& a) { return a->live(); }));
}

int SecureAcceptor::liveConnectionsFrom(const QHostAddress& peer) const {
  const QHostAddress share = shareAddressOf(peer);
  return int(std::count_if(admissions_.begin(), admissions_.end(),
                           [&share](const AdmissionPtr& a) { return a->live() && a->peer == share; }));
}

SecureAcceptor::AdmissionPtr SecureAcceptor::admissionOf(QSslSocket* socket) const {
  for (const AdmissionPtr& a : admissions_) {
    if (a->socket == socket) return a;
  }
  return nullptr;
}

void SecureAcceptor::markAuthenticated(QSslSocket* socket) {
  if (const AdmissionPtr a = admissionOf(socket)) a->authenticated = true;
}

void SecureAcceptor::markBusy(QSslSocket* socket, bool busy) {
  if (const AdmissionPtr a = admissionOf(socket)) a->busy = busy;
}

void SecureAcceptor::accept(qintptr descriptor) {
  prune();
  const QHostAddress peer = peerOfDescriptor(descriptor);
  const auto fromPeer = [&peer](const AdmissionPtr& a) { return a->live() && a->peer == peer; };
  const auto handshakingFromPeer = [&peer](const AdmissionPtr& a) { return a->inHandshake() && a->peer == peer; };
  // Refused connections are closed before any TLS byte: after close, and
  // beyond the address's share of connections or of handshakes.
  if (closed_ || std::count_if(admissions_.begin(), admissions_.end(), fromPeer) >= limits_.maxPerAddress ||
      std::count_if(admissions_.begin(), admissions_.end(), handshakingFromPeer) >= limits_.maxHandshakesPerAddress ||
      (liveConnections() >= limits_.maxLiveConnections && !makeRoom())) {
    ::close(int(descriptor));
    return;
  }
  auto admission = std::make_shared<Admission>();
  admission->order = ++admitted_;
  admission->peer = peer;
  admission->descriptor = descriptor;
  admission->watch.start();
  admission->notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
  const std::weak_ptr<Admission> weak = admission;
  connect(admission->notifier.get(), &QSocketNotifier::activated, this, [this, weak] {
    if (const AdmissionPtr a = weak.lock()) firstBytes(a);
  });
  admission->timer = std::make_unique<QTimer>();
  admission->timer->setSingleShot(true);
  connect(admission->timer.get(), &QTimer::timeout, this, [this, weak] {
    if (const AdmissionPtr a = weak.lock()) giveUp(a);
  });
  admission->timer->start(limits_.handshakeMs);
  admissions_.append(std::move(admission));
}

// A full acceptor takes a newcomer whose address is within its shares by
// dropping the oldest connection that has not authenticated, one serving a
// request (a number comparison waits on the user) only when no other is left.
bool SecureAcceptor::makeRoom() {
  AdmissionPtr idle;
  AdmissionPtr any;
  for (const AdmissionPtr& a : admissions_) {
    if (!a->live() || a->authenticated) continue;
    if (!any) any = a;
    if (!a->busy) {
      idle = a;
      break;
    }
  }
  const AdmissionPtr victim = idle ? idle : any;
  if (!victim) return false;
  drop(victim);
  return true;
}

void SecureAcceptor::drop(const AdmissionPtr& admission) {
  switch (admission->stage) {
    case Admission::Stage::waiting:
      giveUp(admission);
      return;
    case Admission::Stage::handshaking:
      if (!endHandshake(admission)) return;
      if (admission->socket) {
        admission->socket->abort();
        admission->socket->deleteLater();
      }
      return;
    case Admission::Stage::open:
      forget(admission);
      // The HTTP connection that owns the socket sees it end and goes.
      if (admission->socket) admission->socket->abort();
      return;
  }
}

void SecureAcceptor::forget(const AdmissionPtr& admission) { admissions_.removeOne(admission); }

void SecureAcceptor::firstBytes(const AdmissionPtr& admission) {
  if (admission->stage != Admission::Stage::waiting || admission->descriptor < 0) return;
  char byte = 0;
  // A peek leaves the bytes for the handshake and also sees a close (0).
  const ssize_t seen = ::recv(int(admission->descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (seen < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (seen <= 0) {
    giveUp(admission);
    return;
  }
  const int leftMs = std::max<int>(0, limits_.handshakeMs - int(admission->watch.elapsed()));
  admission->notifier.reset();
  admission->timer.reset();
  handshake(admission, leftMs);
}

void SecureAcceptor::giveUp(const AdmissionPtr& admission) {
  if (admission->stage != Admission::Stage::waiting || admission->descriptor < 0) return;
  admission->notifier.reset();
  admission->timer.reset();
  ::close(int(admission->descriptor));
  admission->descriptor = -1;
  forget(admission);
}

void SecureAcceptor::handshake(const AdmissionPtr& admission, int leftMs) {
  const qintptr descriptor = admission->descriptor;
  admission->descriptor = -1;
  auto* socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    ::close(int(descriptor));
    forget(admission);
    socket->deleteLater();
    return;
  }
  admission->stage = Admission::Stage::handshaking;
  admission->socket = socket;
  socket->setSslConfiguration(context_);
  const std::weak_ptr<Admission> weak = admission;
  connect(socket, &QSslSocket::encrypted, this, [this, weak] {
    if (const AdmissionPtr a = weak.lock()) handshakeDone(a);
  });
  const auto failed = [this, weak, socket] {
    const AdmissionPtr a = weak.lock();
    if (a && endHandshake(a)) socket->deleteLater();
  };
  connect(socket, &QSslSocket::errorOccurred, this, failed);
  connect(socket, &QSslSocket::disconnected, this, failed);
  // A handshake that has not finished when its time is spent is destroyed,
  // so a peer that stalls mid-handshake cannot hold one of the slots.
  QTimer::singleShot(leftMs, socket, [this, weak, socket] {
    const AdmissionPtr a = weak.lock();
    if (!a || !endHandshake(a)) return;
    socket->abort();
    socket->deleteLater();
  });
  socket->startServerEncryption();
}

bool SecureAcceptor::endHandshake(const AdmissionPtr& admission) {
  if (admission->stage != Admission::Stage::handshaking || !admissions_.contains(admission)) return false;
  forget(admission);
  return true;
}

void SecureAcceptor::handshakeDone(const AdmissionPtr& admission) {
  QSslSocket* socket = admission->socket;
  if (admission->stage != Admission::Stage::handshaking || !admissions_.contains(admission) || !socket) return;
  socket->disconnect(this);
  if (closed_ || socket->state() != QAbstractSocket::ConnectedState) {
    forget(admission);
    socket->abort();
    socket->deleteLater();
    return;
  }
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  admission->stage = Admission::Stage::open;
  emit secured(socket);
}

void SecureAcceptor::close(bool force) {
  closed_ = true;
  server_->close();
  const QList<AdmissionPtr> all = admissions_;
  for (const AdmissionPtr& a : all) {
    if (a->stage == Admission::Stage::open && !force) continue;
    drop(a);
  }
}

}  // namespace vn::phonelink
