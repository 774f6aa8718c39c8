// The cover and e-book parts of a book's bundle. Every file is checked
// before it is offered (the cover by extension, size and leading bytes, the
// e-book source by its digest, the document by decoding it, the aligned
// read-along file by its binding to the book, each asset by name, size and
// content); a file that fails is left out and the export goes on without it.
#pragma once

#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"
#include "shared/core/sync/bundle/bundle_manifest.h"
#include "shared/core/sync/bundle/bundle_writer.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace vn::storage {
class AppPaths;
}

namespace vn::sync {

inline constexpr qint64 kMaxBundleCoverBytes = 10'485'760;
inline constexpr qint64 kMaxBundleAssetBytes = 26'214'400;
inline constexpr qint64 kMaxBundleAssetsTotalBytes = 314'572'800;
inline constexpr int kMaxBundleAssets = 2000;
inline constexpr qint64 kMaxScannedSvgBytes = 5'242'880;

struct BundleEbookParts {
  BundleEbook block;
  BundlePart source;
  BundlePart document;
  std::vector<BundlePart> assets;  // in name order
  std::optional<BundlePart> aligned;

  bool operator==(const BundleEbookParts&) const = default;
  // Source, document, aligned file (when there is one), assets.
  std::vector<BundlePart> parts() const;
};

struct BundleCoverAndEbook {
  std::optional<BundlePart> cover;
  std::optional<BundleEbookParts> ebook;
};

// The cover (first) and the e-book of `book`, from the books folder of
// `paths`. File-system failures while reading the e-book's files leave the
// e-book out; other errors reach the caller.
QCoro::Task<BundleCoverAndEbook> collectEbookAndCover(std::shared_ptr<storage::AppPaths> paths, db::Book book,
                                                      std::vector<db::BookChapter> chapters);

// The cover part alone, checked on the calling thread (12 bytes are read).
std::optional<BundlePart> collectBundleCover(const storage::AppPaths& paths, const db::Book& book);

// Whether an SVG's text may travel: at most 5 MiB and none of the active
// or outside-reaching markers, compared in lower case.
bool isExportableSvgText(const QByteArray& text);

}  // namespace vn::sync
