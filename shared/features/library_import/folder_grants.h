// Folder grants: for every folder or file the user picked, the token the
// folder-permission layer gave for it and the path it covers, kept in
// "folder-grants.json". On this system the permission layer is trivial (the
// token is the path), but grants still drive the launch check for moved or
// unreachable folders, the following of moved folders and the clean-up of
// grants no longer needed.
//
// Grant keys and coverage follow this file system's own rules by default:
// POSIX paths, case-sensitive, so folders whose names differ only in letter
// case stay two grants. The Windows rules (either separator, drive letters
// and network shares, letter case ignored) serve paths written on Windows.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/storage/async_queue.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vn::libraryimport {

enum class GrantPathRules { posix, windows };

struct FolderGrant {
  QString token;  // what the permission layer returned (here the path)
  QString path;   // as the caller passed it
  qint64 createdAtMs = 0;

  bool operator==(const FolderGrant&) const = default;

  // {"token","path","createdAtMs"} in that order.
  nlohmann::ordered_json toJson() const;
  // None unless "token" and "path" are non-empty texts and "createdAtMs" an integer.
  static std::optional<FolderGrant> fromJson(const nlohmann::ordered_json& value);
  // "FolderGrant(<path>, <token>, <createdAtMs>)"
  QString toString() const;
};

// Where a grant's folder is now, and whether its token should be renewed.
struct ResolvedAccess {
  QString path;
  bool stale = false;
  bool operator==(const ResolvedAccess&) const = default;
  // "ResolvedAccess(<path>)", with ", stale" before the parenthesis when stale.
  QString toString() const;
};

struct MovedFolder {
  FolderGrant grant;
  QString nowAt;
  bool operator==(const MovedFolder&) const = default;
};

// What the launch resolution found: the grants that could not be resolved
// (store order) and the grants whose folder now resolves elsewhere.
struct FolderAccessReport {
  std::vector<FolderGrant> unreachable;
  std::vector<MovedFolder> moved;
  bool operator==(const FolderAccessReport&) const = default;
};

// What the library uses on disk, for the migration and the sweep.
struct FolderGrantSources {
  // The distinct locators of the audio sources kept in place.
  std::function<QCoro::Task<QStringList>()> audioFiles;
  // The import index's library folders; fails when there is no import
  // engine or the index cannot be read.
  std::function<QCoro::Task<QStringList>()> libraryRoots;
  std::function<QCoro::Task<std::optional<QString>>()> downloadFolder;
  // The managed books folder, none while not known.
  std::optional<QString> booksFolder;
};

// The folder-permission layer. Every token of this system is a path, so a
// layer that only remembers resolves and releases tokens as paths.
class FolderAccess {
 public:
  virtual ~FolderAccess() = default;
  // The token as the folder, not stale; none for an empty token.
  virtual QCoro::Task<std::optional<ResolvedAccess>> resolve(QString token);
  virtual QCoro::Task<QString> remember(QString path) = 0;
  // Nothing to give back for a path.
  virtual QCoro::Task<void> release(QString token);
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

// The rules a path is written in: Windows for a drive path ("C:\" or "C:/")
// and a "\\" network path, this system's for every other path.
GrantPathRules pathRulesOf(const QString& path);
// A path normalised under the rules: without "." segments, doubled and
// trailing separators, ".." resolved ("/a//b/./c/" -> "/a/b/c"; under the
// Windows rules "d:/Books\A\" -> "d:\Books\A"). Letter case kept.
QString normalizedGrantPath(const QString& path, GrantPathRules rules = GrantPathRules::posix);
// The grant key of a path: its normalised form, lower-cased under the
// Windows rules only.
QString grantKey(const QString& path, GrantPathRules rules = GrantPathRules::posix);
// The key of the folder above; a root (and an empty key) is its own parent.
QString parentGrantKey(const QString& key, GrantPathRules rules = GrantPathRules::posix);
// Whether the path is the folder or lies inside it, compared by key.
bool atOrUnder(const QString& path, const QString& folder, GrantPathRules rules = GrantPathRules::posix);
// The path moved from under the old folder to the same place under the new
// one, normalised; none unless the path is at or under the old folder.
std::optional<QString> rebasedPath(const QString& path, const QString& oldFolder, const QString& newFolder,
                                   GrantPathRules rules = GrantPathRules::posix);

// Every grant operation but `covering` runs in one serial queue, each after
// the one before has ended, and first waits for the store to be loaded.
class FolderGrants {
 public:
  using Clock = std::function<qint64()>;  // Unix ms
  // (old folder, new folder) -> the number of audio source locators moved.
  using Relocate = std::function<QCoro::Task<qint64>(QString oldFolder, QString newFolder)>;

  struct Options {
    Clock clock;  // none: the system clock
    GrantPathRules rules = GrantPathRules::posix;
    // The launch resolution waits this long in all for the folders' answers.
    std::chrono::milliseconds resolveCap = std::chrono::seconds(5);
  };

  FolderGrants(std::shared_ptr<FolderAccess> access, std::shared_ptr<FolderGrantStore> store, Clock clock = nullptr);
  FolderGrants(std::shared_ptr<FolderAccess> access, std::shared_ptr<FolderGrantStore> store, Options options);

  // The grant now covering the path (an existing one covering it, else a
  // new one that is stored); none for an empty path. A grant the user is
  // replacing (`unreachable`) is not taken as covering; when the permission
  // layer gives its token again, it is returned unchanged and nothing saved.
  QCoro::Task<std::optional<FolderGrant>> grant(QString path, std::optional<FolderGrant> unreachable = std::nullopt);
  // The grant of the path or of its nearest granted ancestor, from the
  // grants in memory, at once.
  std::optional<FolderGrant> covering(const QString& path) const;
  // Follows a folder that moved: `relocate` moves the audio locators under
  // the grant's path, and the grant takes the new path (or, when it is
  // `unreachable`, is dropped and its token released). Returns relocate's
  // count; 0 and no change for a grant that is not stored.
  QCoro::Task<qint64> rebase(FolderGrant grant, QString newPath, Relocate relocate, bool unreachable = false);
  // Resolves every grant at the same time within the cap: grants not
  // resolved in time are unreachable (and kept), grants resolving to another
  // folder are moved (the stored path stays), renewed tokens are stored.
  QCoro::Task<FolderAccessReport> resolveAll();
  // Once per store: grants for the library folders, the download folder and
  // the folders of the audio kept in place. Returns the number added; a
  // failing source fails it and nothing is saved.
  QCoro::Task<int> migrate(FolderGrantSources sources);
  // Gives back the grants made before the launch that nothing uses or needs
  // any more. Returns the number given back; a failing source fails it and
  // nothing is given back.
  QCoro::Task<int> sweep(FolderGrantSources sources, QDateTime launchedAt);

  // Grants every path no grant covers yet, in order (a path below one just
  // granted is covered by it); completes once the new grants are stored. A
  // path the permission layer cannot remember, or a failed write, is logged
  // and the rest goes on.
  QCoro::Task<void> grantAll(QStringList paths);

  const std::vector<FolderGrant>& grants() const { return store_->grants(); }
  // The keys made or found covering in this launch.
  const std::set<QString>& touchedKeys() const { return touched_; }
  std::shared_ptr<FolderGrantStore> store() const { return store_; }
  GrantPathRules rules() const { return options_.rules; }

 private:
  template <class T>
  QCoro::Task<T> serial(std::function<QCoro::Task<T>()> operation);
  QCoro::Task<void> grantAllNow(QStringList paths);
  QCoro::Task<std::optional<FolderGrant>> grantNow(QString path, std::optional<FolderGrant> unreachable);
  QCoro::Task<qint64> rebaseNow(FolderGrant grant, QString newPath, Relocate relocate, bool unreachable);
  QCoro::Task<FolderAccessReport> resolveAllNow();
  QCoro::Task<int> migrateNow(FolderGrantSources sources);
  QCoro::Task<int> sweepNow(FolderGrantSources sources, qint64 launchedAtMs);
  QCoro::Task<std::vector<FolderGrant>> addUncovered(QStringList paths);
  QCoro::Task<FolderGrant> remember(QString path);
  QCoro::Task<void> save(std::vector<FolderGrant> grants, std::optional<bool> migrated = std::nullopt);
  std::map<QString, FolderGrant> indexOf(const std::vector<FolderGrant>& grants) const;
  const FolderGrant* coveringIn(const std::map<QString, FolderGrant>& index, const QString& key) const;
  QString keyOf(const QString& path) const { return grantKey(path, options_.rules); }

  std::shared_ptr<FolderAccess> access_;
  std::shared_ptr<FolderGrantStore> store_;
  Options options_;
  storage::AsyncQueue serial_;
  std::set<QString> touched_;
};

// The folder-permission layer of this system: PathFolderAccess.
extern const services::Provider<std::shared_ptr<FolderAccess>> folderAccessProvider;
// The grants of the process: by default over a store that is never read or
// written; the start-up replaces it with the grants of "folder-grants.json".
extern const services::Provider<std::shared_ptr<FolderGrants>> folderGrantsProvider;
// The launch resolution's report; empty without the start-up's value.
extern const services::Provider<FolderAccessReport> folderAccessReportProvider;

}  // namespace vn::libraryimport
