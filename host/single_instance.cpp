// The single-instance lock and the file hand-over over a local socket.
#include "host/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vn::host {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "varnolet.host.instance")

constexpr char kDataDirVariable[] = "VARNOLET_DATA_DIR";
constexpr qsizetype kMaxDataDirUnits = 2048;
constexpr quint64 kSuffixHashStart = 0x14650FB0739D0383ULL;
constexpr quint64 kSuffixHashPrime = 0x100000001B3ULL;
constexpr int kFrameHeaderBytes = 8;
constexpr char kAck = 0x01;

// The launch that sent a frame has hung up: it gave up waiting (this process
// was stopped or busy past its limit) and ended, so opening its paths now,
// perhaps long after, would surprise whoever asked for them.
bool senderGaveUp(const QLocalSocket& socket) {
  const qintptr fd = socket.socketDescriptor();
  if (fd < 0) return true;
  pollfd check{static_cast<int>(fd), POLLRDHUP, 0};
  return ::poll(&check, 1, 0) > 0 && (check.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The folder as this file system knows it, so that every spelling of one
// folder ("x", "./x", "x/", a link to it or to a folder above it) names one
// instance and two folders never share one: absolute, with "." and ".." and
// links resolved and no trailing separator. Letter case is kept, since it
// tells folders apart here. Of a folder not made yet, the part that exists
// is resolved and the rest appended, so a link above it still counts.
QString canonicalFolder(const QString& value) {
  const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(value));
  QString existing = absolute;
  QStringList missing;
  while (QFileInfo(existing).canonicalFilePath().isEmpty()) {
    const QString parent = QFileInfo(existing).path();
    if (parent == existing) return absolute;
    missing.prepend(QFileInfo(existing).fileName());
    existing = parent;
  }
  QString canonical = QFileInfo(existing).canonicalFilePath();
  for (const QString& name : missing) canonical = QDir(canonical).filePath(name);
  return canonical;
}

}  // namespace

QString dataFolderSuffix(const std::optional<QString>& value) {
  if (!value || value->isEmpty() || value->size() >= kMaxDataDirUnits) return {};
  quint64 hash = kSuffixHashStart;
  for (const QChar unit : canonicalFolder(*value)) {
    hash ^= unit.unicode();
    hash *= kSuffixHashPrime;
  }
  return QStringLiteral(".%1").arg(hash, 16, 16, QLatin1Char('0'));
}

QString dataFolderSuffix() {
  if (!qEnvironmentVariableIsSet(kDataDirVariable)) return dataFolderSuffix(std::nullopt);
  return dataFolderSuffix(qEnvironmentVariable(kDataDirVariable));
}

QString lockName() { return QStringLiteral("com.varnolet.varnolet.single-instance") + dataFolderSuffix(); }

QString handOverName() { return QStringLiteral("VarnoletSingleInstanceMessageWindow") + dataFolderSuffix(); }

bool isPrivateFolder(const QString& path) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString privateRuntimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (isPrivateFolder(runtime)) return runtime;
  const QString fallback = QDir(QDir::tempPath()).filePath(QStringLiteral("varnolet-runtime-%1").arg(::geteuid()));
  // mkdir fails on an existing path, which is then checked like any other.
  ::mkdir(QFile::encodeName(fallback).constData(), 0700);
  return isPrivateFolder(fallback) ? fallback : QString();
}

QByteArray encodeHandOverPayload(const QStringList& paths) {
  QByteArray payload;
  for (const QString& path : paths) {
    payload.append(path.toUtf8());
    payload.append('\n');
  }
  return payload;
}

QStringList decodeHandOverPayload(const QByteArray& payload) {
  QStringList paths;
  for (const QByteArray& piece : payload.split('\n')) {
    if (!piece.isEmpty()) paths.append(QString::fromUtf8(piece));
  }
  return paths;
}

QByteArray encodeHandOverFrame(const QStringList& paths) {
  const QByteArray payload = encodeHandOverPayload(paths);
  QByteArray frame(kFrameHeaderBytes, Qt::Uninitialized);
  qToBigEndian(kHandOverTag, frame.data());
  qToBigEndian(static_cast<quint32>(payload.size()), frame.data() + 4);
  return frame + payload;
}

void ForwardedFiles::setHandler(Handler handler) {
  handler_ = std::move(handler);
  if (!handler_) return;
  std::deque<QStringList> queued;
  queued.swap(queue_);
  const Handler deliverTo = handler_;
  for (const QStringList& paths : queued) deliverTo(paths);
}

void ForwardedFiles::deliver(const QStringList& paths) {
  if (handler_) {
    const Handler deliverTo = handler_;
    deliverTo(paths);
    return;
  }
  queue_.push_back(paths);
}

std::pair<InstanceLock::Outcome, std::unique_ptr<InstanceLock>> InstanceLock::tryAcquire(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // A holder removes the file before it lets go; a file opened just before
  // that is no lock any more once won, so the one at the path is tried again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return {Outcome::unavailable, nullptr};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      return {error == EWOULDBLOCK ? Outcome::heldElsewhere : Outcome::unavailable, nullptr};
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return {Outcome::acquired, std::unique_ptr<InstanceLock>(new InstanceLock(fd, path))};
    }
    ::close(fd);
  }
  return {Outcome::unavailable, nullptr};
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

void InstanceLock::removeFile() {
  if (fd_ < 0) return;
  ::unlink(QFile::encodeName(path_).constData());
  ::close(fd_);
  fd_ = -1;
}

HandOverServer::HandOverServer(ForwardedFiles& files, QObject* parent) : QObject(parent), files_(files) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  QObject::connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

bool HandOverServer::listen(const QString& socketPath) {
  QLocalServer::removeServer(socketPath);
  return server_.listen(socketPath);
}

void HandOverServer::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    auto buffer = std::make_shared<QByteArray>();
    auto* timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    QObject::connect(timeout, &QTimer::timeout, socket, [socket] { socket->abort(); });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, timeout] {
      buffer->append(socket->readAll());
      if (buffer->size() < kFrameHeaderBytes) return;
      const quint32 tag = qFromBigEndian<quint32>(buffer->constData());
      const quint32 length = qFromBigEndian<quint32>(buffer->constData() + 4);
      if (tag != kHandOverTag || length > kMaxHandOverPayload) {
        qCInfo(lcInstance) << "hand-over frame refused";
        socket->abort();
        return;
      }
      if (static_cast<quint64>(buffer->size()) < kFrameHeaderBytes + static_cast<quint64>(length)) return;
      timeout->stop();
      const QStringList paths = decodeHandOverPayload(buffer->mid(kFrameHeaderBytes, length));
      buffer->clear();
      if (senderGaveUp(*socket)) {
        qCInfo(lcInstance) << "hand-over of" << paths.size() << "path(s) dropped: the launch that sent it had given up";
        socket->abort();
        return;
      }
      // The socket may go away inside the handler (a nested event loop); the
      // acknowledgement is written only to a socket that is still there.
      QPointer<QLocalSocket> guard(socket);
      files_.deliver(paths);
      if (!guard) return;
      guard->write(&kAck, 1);
      guard->flush();
      guard->disconnectFromServer();
    });
    timeout->start(readTimeout_);
  }
}

namespace {

bool deliverOnce(const QByteArray& frame, const QString& socketPath, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) return false;
  socket.write(frame);
  while (socket.bytesToWrite() > 0) {
    if (deadline.hasExpired() || !socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
  }
  while (socket.bytesAvailable() < 1) {
    if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) return false;
  }
  char ack = 0;
  return socket.read(&ack, 1) == 1 && ack == kAck;
}

}  // namespace

bool forwardArguments(const QStringList& paths, const QString& socketPath, const ForwardOptions& options) {
  if (socketPath.isEmpty()) return false;
  const QByteArray frame = encodeHandOverFrame(paths);
  const QDeadlineTimer giveUp(options.giveUpAfter);
  for (int attempt = 0; attempt < options.attempts && !giveUp.hasExpired(); ++attempt) {
    const auto left = std::chrono::milliseconds(giveUp.remainingTime());
    if (deliverOnce(frame, socketPath, std::min(options.sendTimeout, left))) return true;
    if (giveUp.hasExpired()) break;
    std::this_thread::sleep_for(std::min(options.retryDelay, std::chrono::milliseconds(giveUp.remainingTime())));
  }
  qCWarning(lcInstance) << "the running instance did not take the file hand-over;" << paths.size()
                        << "path(s) not delivered";
  return false;
}

InstanceClaim claimSingleInstance(const QString& runtimeFolder) {
  InstanceClaim claim;
  if (runtimeFolder.isEmpty()) {
    qCWarning(lcInstance) << "no private runtime folder; running without the single-instance lock";
    return claim;
  }
  if (qEnvironmentVariable(kDataDirVariable).size() >= kMaxDataDirUnits) {
    qCWarning(lcInstance) << "VARNOLET_DATA_DIR is 2048 characters or longer; it shares the single-instance name of"
                          << "an unset data folder";
  }
  const QDir folder(runtimeFolder);
  auto [outcome, lock] = InstanceLock::tryAcquire(folder.filePath(lockName()));
  switch (outcome) {
    case InstanceLock::Outcome::heldElsewhere:
      claim.isInstance = false;
      claim.socketPath = folder.filePath(handOverName());
      break;
    case InstanceLock::Outcome::unavailable:
      qCWarning(lcInstance) << "the single-instance lock could not be created; another instance may run on the"
                            << "same data folder";
      break;
    case InstanceLock::Outcome::acquired:
      claim.lock = std::move(lock);
      claim.socketPath = folder.filePath(handOverName());
      break;
  }
  return claim;
}

}  // namespace vn::host
