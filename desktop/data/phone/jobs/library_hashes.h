// The SHA-256 of every file the library pull offers, each large audio file
// hashed once per path, size and modification time, with the results kept
// in `library-hashes.json`; and the bundle parts that exist only in memory,
// kept as files named by their SHA-256 under `library-parts/` so they can be
// served like any other file, swept away after seven days without use.
#pragma once

#include "shared/core/sync/bundle/bundle_writer.h"
#include "shared/core/util/async/shared_task_map.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace vn::phoneengine {

// The whole file's lowercase hex SHA-256, hashed on a pool thread that is
// handed the path alone.
QCoro::Task<QString> hashFileInIsolate(QString path);

class LibraryHashes : public std::enable_shared_from_this<LibraryHashes> {
 public:
  static constexpr int kMaxEntries = 5'000;
  static constexpr qint64 kPartLifetimeMs = 604'800'000;
  static constexpr std::chrono::milliseconds kWriteDelay{2000};
  // Failures reach it by tag ("phone.library.hashes", "phone.library.sweep");
  // the default is the phone link's failure log, which keeps the type only.
  using OnError = std::function<void(const QString& tag, std::exception_ptr error)>;
  using HashFile = std::function<QCoro::Task<QString>(QString path)>;

  // Held by a shared pointer: running hashes keep it alive.
  static std::shared_ptr<LibraryHashes> create(QString folder, std::shared_ptr<clock::Clock> clock = clock::systemClock(),
                                               OnError onError = {}, HashFile hashFile = {});
  ~LibraryHashes();

  QString file() const;
  QString partsDir() const;

  // Reads the file once; never fails.
  QCoro::Task<void> load();
  // Throws platform::FileSystemError when the source is no regular file or
  // cannot be read.
  QCoro::Task<QString> shaOf(sync::BundlePart part);
  // The cached hash of exactly that file state; a hit counts as a use.
  std::optional<QString> knownSha(const QString& path, qint64 size, qint64 mtimeMs);
  // The file under `library-parts/` holding an in-memory part's bytes.
  // Throws sync::WireArgumentError ("bytesPart") for a part without bytes.
  QCoro::Task<QString> partFile(sync::BundlePart part);
  // Deletes part files unused for seven days and stray temporary files;
  // never fails.
  QCoro::Task<void> sweepParts();
  // Writes a pending change (with `withUses`, also pure use changes); write
  // failures are logged.
  QCoro::Task<void> flush(bool withUses = false);

 private:
  // (mtimeMs, path, size)
  using Key = std::tuple<qint64, QString, qint64>;
  struct Entry {
    Key key;
    QString sha;
  };

  LibraryHashes(QString folder, std::shared_ptr<clock::Clock> clock, OnError onError, HashFile hashFile);
  void ensureLoaded();
  void loadFile();
  void remember(const Key& key, const QString& sha);
  void noteChange();
  void writeNow();
  QCoro::Task<QString> hashKey(Key key);
  QCoro::Task<QString> writePart(QString sha, QByteArray bytes);

  QString folder_;
  std::shared_ptr<clock::Clock> clock_;
  OnError onError_;
  HashFile hashFile_;
  std::unique_ptr<clock::ClockTimer> timer_;
  std::list<Entry> cache_;  // least recently used first
  std::map<Key, std::list<Entry>::iterator> byKey_;
  QHash<QString, Key> byPath_;
  std::map<QString, qint64> usedAt_;  // part SHA-256 → last use, Unix ms
  async::SharedTaskMap<Key, QString> hashing_;
  async::SharedTaskMap<QString, QString> writingParts_;
  bool loaded_ = false;
  bool dirty_ = false;
  bool usesTouched_ = false;
};

}  // namespace vn::phoneengine
