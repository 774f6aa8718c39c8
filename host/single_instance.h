// One running instance per data folder: the lock, the hand-over endpoint that
// receives a later launch's file paths, and the sender that a later launch
// uses.
//
// On this platform the lock is an flock()ed file and the endpoint a local
// socket, both in the user's private runtime folder, so no other user can
// take the names, block a launch or read the paths.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vn::host {

// "VNS1" read as a big-endian 32-bit number: the tag of a hand-over frame.
inline constexpr quint32 kHandOverTag = 0x564E5331;
// A frame announcing more payload than this is refused unread.
inline constexpr quint32 kMaxHandOverPayload = 16 * 1024 * 1024;

// "." + 16 hex digits of the hash of the data folder's canonical path, or
// empty when the value is unset, empty or 2048 UTF-16 code units or longer.
QString dataFolderSuffix(const std::optional<QString>& value);
// The same for the current VARNOLET_DATA_DIR, read afresh on every call.
QString dataFolderSuffix();

// "com.varnolet.varnolet.single-instance" + suffix: the lock file's name.
QString lockName();
// "VarnoletSingleInstanceMessageWindow" + suffix: the endpoint's name.
QString handOverName();

// The user's private runtime folder ($XDG_RUNTIME_DIR, else a folder of our
// own in the temporary folder): a directory owned by this user that no one
// else may enter. Empty when no such folder can be had.
QString privateRuntimeFolder();
bool isPrivateFolder(const QString& path);

// Payload of a hand-over: each path's UTF-8 bytes followed by a line feed.
QByteArray encodeHandOverPayload(const QStringList& paths);
// Split at line feeds, empty pieces dropped.
QStringList decodeHandOverPayload(const QByteArray& payload);
// Tag (big-endian), payload length (big-endian 32-bit), payload.
QByteArray encodeHandOverFrame(const QStringList& paths);

// The forwarded-files slot: a handler, or a first-in first-out queue of path
// lists that arrived while none was set. Main thread only.
class ForwardedFiles {
 public:
  using Handler = std::function<void(const QStringList& paths)>;

  // Installs handler and hands it every queued list, oldest first, one call
  // per list. An empty handler only clears the slot; lists then queue again.
  void setHandler(Handler handler);
  // A list that arrived: to the handler, or to the queue.
  void deliver(const QStringList& paths);

  bool hasHandler() const { return static_cast<bool>(handler_); }
  std::size_t queuedLists() const { return queue_.size(); }

 private:
  Handler handler_;
  std::deque<QStringList> queue_;
};

// An exclusive lock on a file, held while this object lives. The descriptor
// is close-on-exec, so child processes never inherit the lock.
class InstanceLock {
 public:
  enum class Outcome {
    acquired,      // this process is the instance
    heldElsewhere, // another process holds it
    unavailable,   // the lock file could not be opened or locked
  };

  // A lock won on a file that was removed meanwhile (its last holder's
  // clean exit) is given up and taken again on the file now at the path.
  static std::pair<Outcome, std::unique_ptr<InstanceLock>> tryAcquire(const QString& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // A clean exit: removes the lock file while the lock is still held, then
  // lets go, so the runtime folder keeps nothing of this run.
  void removeFile();

 private:
  InstanceLock(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  QString path_;
};

// The receiving end: accepts hand-over frames on a local socket and passes
// each list of paths to the forwarded-files slot, then acknowledges it with
// one byte. Frames with another tag, an oversized length, that stay
// incomplete past the read time-out, or whose sender has already hung up
// are dropped without an acknowledgement.
class HandOverServer final : public QObject {
 public:
  explicit HandOverServer(ForwardedFiles& files, QObject* parent = nullptr);
  // Only the holder of the instance lock may call this: it removes a stale
  // socket of an earlier run before listening, owner-only.
  bool listen(const QString& socketPath);
  // Stops listening and removes the socket file.
  void close() { server_.close(); }
  QString errorString() const { return server_.errorString(); }

  void setReadTimeout(std::chrono::milliseconds timeout) { readTimeout_ = timeout; }

 private:
  void accept();

  ForwardedFiles& files_;
  QLocalServer server_;
  std::chrono::milliseconds readTimeout_{5000};
};

struct ForwardOptions {
  int attempts = 40;
  std::chrono::milliseconds retryDelay{250};
  std::chrono::milliseconds sendTimeout{5000};
  // However many attempts are left, the hand-over ends after this long, so a
  // running instance that does not answer holds a launch for seconds only.
  std::chrono::milliseconds giveUpAfter{10000};
};

// Sends paths to the instance listening at socketPath as one frame, even an
// empty list. Each attempt that does not get the acknowledgement (no endpoint
// yet, refused, timed out) is followed by a pause; true once delivered, false
// after the last attempt or once giveUpAfter has passed. Blocks the calling
// thread.
bool forwardArguments(const QStringList& paths, const QString& socketPath, const ForwardOptions& options = {});

// What a launch learns when it claims its data folder.
struct InstanceClaim {
  bool isInstance = true;                 // false: another process runs this data folder
  std::unique_ptr<InstanceLock> lock;     // held for the process' life when acquired
  QString socketPath;                     // the hand-over endpoint; empty without a lock
};

// Takes the lock for the current data folder in runtimeFolder. A lock that
// cannot be had at all still makes this process the instance, without a
// hand-over endpoint.
InstanceClaim claimSingleInstance(const QString& runtimeFolder);

}  // namespace vn::host
