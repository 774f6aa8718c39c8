// What the library holds of a book's e-book, as a bundle import plans
// against it: its hash and alignment state, the identities of its finished
// alignments, the digest of its aligned file and document, and whether the
// bundle's images are already installed; and whether a bundle's e-book
// narration offset belongs to the aligned file the book now has.
#pragma once

#include "shared/core/sync/bundle/bundle_import_plan.h"
#include "shared/core/sync/bundle/bundle_manifest.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <set>

namespace vn::db {
class AppDatabase;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::sync {

// Unreadable or undecodable files are absent facts; database errors pass on.
// The book's files are those of the books folder of `paths`.
QCoro::Task<LocalEbookFacts> readLocalEbookFacts(std::shared_ptr<db::AppDatabase> database, QString bookId,
                                                 std::optional<BundleEbook> block, std::set<QString> bundleAssetNames,
                                                 std::shared_ptr<storage::AppPaths> paths);

// The manifest's e-book narration offset when it was made against the
// aligned file the book has now; none on any missing or mismatched input.
QCoro::Task<std::optional<BundleEbookOffset>> bundleEbookOffsetToAdopt(QString bookId, QString booksFolder,
                                                                       std::shared_ptr<db::AppDatabase> database,
                                                                       BundleManifest manifest);

}  // namespace vn::sync
