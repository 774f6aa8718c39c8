// The LAN server: port choice and memory, the start and stop chain, and the
// connections it serves.
#include "desktop/data/phone/link/lan_server.h"

#include "desktop/data/phone/link/phone_link_names.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/sync/link/pairing_link.h"

#include <QCoro/QCoroSignal>

#include <chrono>

namespace vn::phonelink {

namespace {

// The write runs on its own; a failure, now or later, is dropped.
QCoro::Task<void> writeQuietly(std::shared_ptr<prefs::PreferenceStore> store, int port) {
  try {
    // The coroutine holds its own reference to the store, so the store outlives the
    // PrefsLanPortMemory that began the write. The try spans both the call and the await.
    auto write = store->setInt(QString::fromLatin1(kLanLastPortKey), port);
    co_await std::move(write);
  } catch (...) {
    // Remembering the port is a convenience; the server runs without it.
    diagnostics::ignoreFailure("phone.lan.port");
  }
}

}  // namespace

PrefsLanPortMemory::PrefsLanPortMemory(std::shared_ptr<prefs::PreferenceStore> store) : store_(std::move(store)) {}

std::optional<int> PrefsLanPortMemory::read() {
  const std::optional<qint64> port = store_ ? store_->getInt(QString::fromLatin1(kLanLastPortKey)) : std::nullopt;
  // Checked while still 64 bits wide, since narrowing first could turn a huge stored number into a
  // plausible port. Zero passes here, but bind() uses a remembered port only if it is among its
  // candidates.
  if (!port || *port < 0 || *port > 65535) return std::nullopt;
  return int(*port);
}

void PrefsLanPortMemory::write(int port) {
  if (!store_) return;
  // Not awaited: the task finishes and frees itself after this returns.
  auto detached = writeQuietly(store_, port);
  Q_UNUSED(detached);
}

QList<int> LanServerOptions::defaultPorts() {
  QList<int> ports;
  for (int port = sync::kLanPortFirst; port <= sync::kLanPortLast; ++port) ports.append(port);
  return ports;
}

LanServer::LanServer(ApiHandler handler, std::shared_ptr<PortMemory> memory, LanServerOptions options, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), memory_(std::move(memory)), options_(std::move(options)) {}

LanServer::~LanServer() {
  // The entries are guarded pointers: a connection already destroyed reads as null and is skipped.
  for (const auto& connection : connections_) {
    if (connection) connection->cut();
  }
}

std::optional<quint16> LanServer::port() const {
  if (!acceptor_ || !acceptor_->isListening()) return std::nullopt;
  return acceptor_->port();
}

std::optional<QHostAddress> LanServer::boundAddress() const {
  if (!acceptor_ || !acceptor_->isListening()) return std::nullopt;
  return acceptor_->address();
}

// Three cases: a start under way is joined, a bound server with no stop pending answers at once,
// and anything else queues a new run on the chain. In the first two the given context is not used.
QCoro::Task<int> LanServer::start(QSslConfiguration context) {
  if (!starting_) {
    if (acceptor_ && !stopping_) co_return int(acceptor_->port());
    // With the chain idle the start may end before it is kept: one that
    // already ended is not under way, or a failed start would answer every
    // later one.
    const async::SharedTask<int> started(runStart(std::move(context), ++generation_));
    // A stop still running belongs to the past now. Were it kept, a later stop() would join it and
    // leave this start's port open.
    stopping_.reset();
    if (started.isReady()) {
      auto wait = started.wait();
      co_return co_await std::move(wait);
    }
    starting_ = started;
  }
  // The local copy keeps the task alive, because runStart() clears the member before the waiters
  // resume.
  const async::SharedTask<int> shared = *starting_;
  auto wait = shared.wait();
  co_return co_await std::move(wait);
}

QCoro::Task<void> LanServer::stop() {
  if (!stopping_) {
    if (!acceptor_ && !starting_) co_return;
    const async::SharedTask<bool> stopped(runStop(++generation_));
    // A start() after this must queue a fresh run, not join the one this stop is about to undo.
    // Callers already waiting on the old start hold their own copy and still get its result.
    starting_.reset();
    if (stopped.isReady()) co_return;
    stopping_ = stopped;
  }
  const async::SharedTask<bool> shared = *stopping_;
  auto wait = shared.wait();
  co_await std::move(wait);
}

QCoro::Task<int> LanServer::runStart(QSslConfiguration context, quint64 generation) {
  // Starts and stops take turns on one chain, so bind() and closeListening() never overlap.
  const auto turn = chain_.take();
  auto previous = turn->wait();
  co_await std::move(previous);
  std::exception_ptr error;
  int bound = 0;
  try {
    bound = bind(context);
  } catch (...) {
    // Held back until the member is cleared, so that a failed start does not answer the next one.
    error = std::current_exception();
  }
  if (generation_ == generation) starting_.reset();
  if (error) std::rethrow_exception(error);
  co_return bound;
}

QCoro::Task<bool> LanServer::runStop(quint64 generation) {
  const auto turn = chain_.take();
  auto previous = turn->wait();
  co_await std::move(previous);
  auto close = closeListening();
  co_await std::move(close);
  // Only the newest run may clear the member. With start 1, stop 2, start 3 and stop 4 queued,
  // stop 2 ends while the generation is 4 and so leaves the entry of stop 4 in place.
  if (generation_ == generation) stopping_.reset();
  co_return true;
}

int LanServer::bind(const QSslConfiguration& context) {
  if (acceptor_) return int(acceptor_->port());
  std::optional<int> remembered;
  try {
    if (memory_) remembered = memory_->read();
  } catch (...) {
    remembered.reset();
  }
  QList<int> candidates = options_.ports;
  // The remembered port moves to the front: with 53920 kept, the order is 53920, 53917, 53918 and
  // so on. One outside the configured list is ignored.
  if (remembered && candidates.contains(*remembered)) {
    candidates.removeAll(*remembered);
    candidates.prepend(*remembered);
  }
  std::optional<QAbstractSocket::SocketError> lastError;
  for (const int port : candidates) {
    // Every target is tried on a port before the next port, and the first success ends the search,
    // so one acceptor is bound at a time.
    for (const QHostAddress& target : options_.targets) {
      auto acceptor = std::make_unique<SecureAcceptor>(context, options_.acceptor);
      try {
        acceptor->listen(target, quint16(port));
      } catch (const AcceptorBindError& refused) {
        lastError = refused.socketError();
        continue;
      }
      connect(acceptor.get(), &SecureAcceptor::secured, this, &LanServer::onSecured);
      acceptor_ = std::move(acceptor);
      if (memory_ && remembered != port) {
        try {
          memory_->write(port);
        } catch (...) {
          // Ignored: the next run scans from the first port again.
          diagnostics::ignoreFailure("phone.lan.portMemory");
        }
      }
      return port;
    }
  }
  // The error is empty when there was no port or no target to try.
  throw LanBindException(lastError);
}

void LanServer::onSecured(QSslSocket* socket) {
  // The acceptor learns what each connection does, so that making room
  // never drops a known phone's connection, nor one serving a request first.
  const QPointer<SecureAcceptor> acceptor(acceptor_.get());
  const QPointer<QSslSocket> held(socket);
  auto* connection = new HttpConnection(socket, handler_, options_.connection, this);
  connections_.removeIf([](const QPointer<HttpConnection>& c) { return c.isNull(); });
  connections_.append(connection);
  connect(connection, &HttpConnection::requestStarted, this, [this, acceptor, held] {
    // Counted even when the acceptor is gone, because closeListening() relies on this number to
    // know when requests have ended.
    ++inFlight_;
    if (acceptor && held) acceptor->markBusy(held, true);
  });
  connect(connection, &HttpConnection::requestEnded, this, [this, acceptor, held] {
    if (acceptor && held) acceptor->markBusy(held, false);
    if (--inFlight_ == 0) emit drained();
  });
  connect(connection, &HttpConnection::authenticated, this, [acceptor, held] {
    if (acceptor && held) acceptor->markAuthenticated(held);
  });
}

QCoro::Task<void> LanServer::closeListening() {
  if (!acceptor_) co_return;
  // From here port() answers none, while the acceptor itself lives to the end of this coroutine,
  // so connections finishing a request can still be marked on it.
  const std::unique_ptr<SecureAcceptor> acceptor = std::move(acceptor_);
  acceptor->close(false);
  for (const auto& connection : connections_) {
    if (connection) connection->closeWhenIdle();
  }
  // The signal comes only when the count falls to zero. Waiting with nothing in flight would use
  // up the whole grace time.
  if (inFlight_ > 0) {
    auto quiet = qCoro(this, &LanServer::drained, std::chrono::milliseconds(options_.stopGraceMs));
    co_await std::move(quiet);
  }
  // What is left here was idle or outlasted the grace time.
  for (const auto& connection : connections_) {
    if (connection) connection->cut();
  }
  connections_.clear();
  acceptor->close(true);
}

}  // namespace vn::phonelink
