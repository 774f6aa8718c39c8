// Puts the e-book of an extracted bundle into the books folder as the import
// plan says: source, document, images and (when it can be ported) the aligned
// read-along file for a book without an e-book; only the aligned file, or a
// new document with it, for a book with the same e-book. New files are staged
// beside their targets as ".part" off the main loop, moved in with safe
// replacement, and recorded through the alignment job store; a record that is
// refused puts back what was there. Settling removes staged parts and puts
// set-aside copies back (or drops them once recorded).
#pragma once

#include "shared/core/sync/bundle/bundle_errors.h"
#include "shared/core/sync/bundle/bundle_import_plan.h"
#include "shared/core/sync/bundle/bundle_manifest.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vn::db {
class AppDatabase;
}

namespace vn::storage {
class AppPaths;
class BookLifecycleLock;
}

namespace vn::sync {

inline constexpr qint64 kMaxInstalledAssetBytes = 26'214'400;

struct EbookInstallResult {
  bool installed = false;
  std::optional<BundleNote> note;

  static EbookInstallResult ofInstalled(std::optional<BundleNote> note = std::nullopt) { return {true, note}; }
  static EbookInstallResult ofSkipped(BundleNote note) { return {false, note}; }
  bool operator==(const EbookInstallResult&) const = default;
  // "EbookInstalled(<note>)" or "EbookSkipped(<note>)", the note by its name.
  QString toString() const;
};

using EbookBookHook = std::function<QCoro::Task<void>(QString bookId)>;

struct EbookInstallRequest {
  std::optional<QString> artifactJobId;
  QString bookId;
  EbookBookHook stopAlignment;  // none: nothing to stop
  EbookBookHook afterInstall;   // none: nothing to do
  // Manifest entry path → its extracted file, only entries whose file exists.
  std::map<QString, QString> extracted;
  BundleManifest manifest;
  EbookAction action = EbookAction::none;
  std::optional<Timeline> timeline;  // the manifest e-book block's
};

// Throws std::invalid_argument "No e-book to install" (no e-book block, or
// action none) or "A sync install needs its job id" before anything else;
// file-system errors while staging, moving or rolling back pass on. Runs
// under the book's lock in `locks`, in the books folder of `paths`.
QCoro::Task<EbookInstallResult> installBundleEbook(EbookInstallRequest request, std::shared_ptr<db::AppDatabase> database,
                                                   std::shared_ptr<const storage::AppPaths> paths,
                                                   std::shared_ptr<storage::BookLifecycleLock> locks);

// Deletes the book's staged parts and, for its assets folder and document,
// either drops the set-aside ".prev" copy (`commit`) or puts it back over
// whatever is there now. Links are never followed.
void settleBundleEbook(const QString& booksFolder, const QString& bookId, bool commit);
// Settling without commit.
QCoro::Task<void> discardBundleEbookParts(QString booksFolder, QString bookId);

}  // namespace vn::sync
