// The start-up pass over the bundle-import folder: journal and manifest
// rewrites that a crash cut are put back, imports that had reached their
// commit are finished (or a new book whose audio never arrived is removed),
// every other journal is deleted, unreadable journals are counted and given
// up after three starts over at least a day, and leftovers are swept. A
// committing import whose finish failed at three starts is set aside with
// its files. The user is told of an import that was finished, undone or set
// aside; everything else only reaches the log.
#pragma once

#include "desktop/services/bundle/bundle_busy_gate.h"
#include "desktop/services/bundle/bundle_journal.h"
#include "desktop/services/bundle/desktop_import_outcome.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vn::storage {
class BookLifecycleLock;
}  // namespace vn::storage

namespace vn::db {
class BookDao;
}

namespace vn::bundle {

inline constexpr qint64 kUnreadableGiveUpBoots = 3;
inline constexpr qint64 kUnreadableGiveUpMs = 86'400'000;
inline constexpr qint64 kEarliestCounterMs = 1'735'689'600'000;  // 2025-01-01T00:00:00Z
// Starts whose finish of a committing journal failed before it is set aside.
inline constexpr qint64 kFailedFinishGiveUp = 3;

struct DesktopBundleRecoveryServices {
  std::shared_ptr<db::BookDao> dao;
  std::shared_ptr<BundleBusyGate> gate;
  std::function<QString()> importRoot;   // desktopBundleImportRoot (required)
  std::function<QString()> booksFolder;  // AppPaths::books (required)
  // The registry's per-book lock table (required): a book is rolled back
  // under its lock.
  std::shared_ptr<storage::BookLifecycleLock> locks;
  std::function<qint64()> nowMs;
  // Reads a file whole; throws platform::FileSystemError. None: from disk.
  std::function<QByteArray(const QString& path)> readBytes;
  // Finishes a committing journal; empty when there is no importer (demo).
  std::function<QCoro::Task<DesktopImportOutcome>(DesktopBundleJournal)> commitFromJournal;
  // Tells the user, once, of an import that was undone or set aside.
  std::function<void(const DesktopImportOutcome&)> tellUser;
};

class DesktopBundleRecovery {
 public:
  explicit DesktopBundleRecovery(DesktopBundleRecoveryServices services);

  // One pass. Errors of one journal are logged and the next follows; an
  // error listing the root ends the pass after the gate is released.
  QCoro::Task<void> run();

 private:
  enum class RollBack { done, failed, bookIsIn };
  struct Count {
    qint64 boots = 0;
    qint64 sinceFirstMs = 0;
  };
  struct Backup {
    bool readFailed = false;
    std::optional<QString> name;
    std::optional<DesktopBundleJournal> journal;
  };

  std::set<QString> restoreCutWrites(const QString& root);
  void restoreCutJournal(const QString& root, const QString& id, const QStringList& names, std::set<QString>& keep);
  void restoreManifests(const QString& root);
  QCoro::Task<void> recoverJournal(QString root, QString file);
  QCoro::Task<RollBack> rollBackBook(QString bookId);
  QCoro::Task<void> giveUpUnreadable(QString root, QString id);
  bool giveUpCut(const QString& root, const QString& id);
  Backup newestReadableBackup(const QString& root, const QString& id);
  std::optional<Count> countStart(const QString& root, const QString& id, const QString& name);
  bool countUnreadableStart(const QString& root, const QString& id);
  QCoro::Task<void> failedFinish(QString root, DesktopBundleJournal journal);
  // The journal and work folder of an import set aside, once the user was told.
  void settleSetAside(const QString& root, const QString& id);
  // An import the last run left unfinished and that is now undone.
  void tellInterrupted(const QString& root, const QString& id) const;
  void dropJournal(const QString& root, const QString& id, const QString& phaseKey,
                   const QString& outcome = QStringLiteral("deleted"));
  void sweep(const QString& root, const std::set<QString>& keep);

  DesktopBundleRecoveryServices services_;
};

// "phase=<phase key> outcome=<outcome>" under the tag "bundle-recover".
void logRecoveryOutcome(const QString& phaseKey, const QString& outcome);

}  // namespace vn::bundle
