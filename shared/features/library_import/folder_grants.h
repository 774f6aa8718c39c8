// Folder grants: for every folder or file the user picked, the token the
// folder-permission layer gave for it and the path it covers, kept in
// "folder-grants.json". On this system the permission layer is trivial (the
// token is the path), but grants still drive the launch check for moved or
// unreachable folders and the clean-up of grants no longer needed.
//
// Grant keys and coverage follow this file system's own rules: POSIX paths,
// case-sensitive, so folders whose names differ only in letter case stay two
// grants.
#pragma once

#include "shared/core/storage/async_queue.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vn::libraryimport {

struct FolderGrant {
  QString token;  // what the permission layer returned (here the path)
  QString path;   // as the caller passed it
  qint64 createdAtMs = 0;

  bool operator==(const FolderGrant&) const = default;

  // {"token","path","createdAtMs"} in that order.
  nlohmann::ordered_json toJson() const;
  // None unless "token" and "path" are non-empty texts and "createdAtMs" an integer.
  static std::optional<FolderGrant> fromJson(const nlohmann::ordered_json& value);
};

// The folder-permission layer.
class FolderAccess {
 public:
  virtual ~FolderAccess() = default;
  virtual QCoro::Task<QString> remember(QString path) = 0;
};

// Plain paths: the token is the path itself.
class PathFolderAccess : public FolderAccess {
 public:
  QCoro::Task<QString> remember(QString path) override;
};

// The grants in memory and, for a file-backed store, on disk. The file is
// read at most once; from then on the list in memory is the truth and each
// save rewrites the whole file (temporary file, flush, rename), one write
// after another. A file of a newer version is never written over; an
// unreadable one is moved aside to "<file>.damaged-<ms>" before the first
// write.
class FolderGrantStore {
 public:
  // `file` gives the grants file; none is a store in memory only.
  explicit FolderGrantStore(std::function<QString()> file, bool migrated = false);
  // Counts as loaded, migrated and empty.
  static std::shared_ptr<FolderGrantStore> memoryOnly();

  QCoro::Task<void> load();
  // Replaces the list at once and queues the write; completes when that
  // write has (and fails when it failed).
  QCoro::Task<void> save(std::vector<FolderGrant> grants, std::optional<bool> migrated = std::nullopt);

  const std::vector<FolderGrant>& grants() const { return grants_; }
  bool migrated() const { return migrated_; }
  bool readOnly() const { return readOnly_; }

 private:
  QCoro::Task<bool> read();
  QCoro::Task<void> write(QByteArray json);

  std::function<QString()> file_;
  bool loadStarted_ = false;
  std::shared_ptr<storage::Latch> loaded_ = std::make_shared<storage::Latch>();
  bool migrated_ = false;
  bool readOnly_ = false;
  bool setAside_ = false;
  std::vector<FolderGrant> grants_;
  storage::AsyncQueue writes_;
};

// The grant key of a path: the path normalised without "." segments, doubled
// and trailing separators, ".." resolved ("/a//b/./c/" -> "/a/b/c"); letter
// case kept.
QString grantKey(const QString& path);

class FolderGrants {
 public:
  using Clock = std::function<qint64()>;  // Unix ms

  FolderGrants(std::shared_ptr<FolderAccess> access, std::shared_ptr<FolderGrantStore> store, Clock clock = nullptr);

  // Grants every path no grant covers yet, in order (a path below one just
  // granted is covered by it); completes once the new grants are stored. A
  // path the permission layer cannot remember, or a failed write, is logged
  // and the rest goes on.
  QCoro::Task<void> grantAll(QStringList paths);

  const std::vector<FolderGrant>& grants() const { return store_->grants(); }
  // The keys made or found covering in this launch.
  const std::set<QString>& touchedKeys() const { return touched_; }
  std::shared_ptr<FolderGrantStore> store() const { return store_; }

 private:
  QCoro::Task<void> grantAllNow(QStringList paths);
  QCoro::Task<std::vector<FolderGrant>> addUncovered(QStringList paths);
  static const FolderGrant* coveringIn(const std::map<QString, FolderGrant>& index, const QString& key);

  std::shared_ptr<FolderAccess> access_;
  std::shared_ptr<FolderGrantStore> store_;
  Clock clock_;
  storage::AsyncQueue serial_;
  std::set<QString> touched_;
};

}  // namespace vn::libraryimport
