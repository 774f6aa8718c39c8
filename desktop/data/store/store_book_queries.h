// The library queries of the store: which catalogue books the library holds
// (owned, and the latest downloaded ones), whether a live book uses a folder,
// and the catalogue's additions to an imported book. Every value is bound.
#pragma once

#include "desktop/data/store/store_catalog.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace vn::db {
class AppDatabase;
}

namespace vn::desktopstore {

// A library book that came from a catalogue download, as Discover lists it.
struct StoreDownloadedBook {
  QString id;
  store::StoreItemRef itemRef;
  QString title;
  QString author;
  std::optional<QString> coverPath;
  std::optional<QString> coverTemplateId;
  std::optional<std::chrono::milliseconds> duration;
  // The reference and the duration take no part.
  bool operator==(const StoreDownloadedBook& o) const {
    return id == o.id && title == o.title && author == o.author && coverPath == o.coverPath &&
           coverTemplateId == o.coverTemplateId;
  }
};

class StoreBookQueries {
 public:
  static constexpr int kDownloadedLimit = 24;

  // `database` must outlive the queries.
  explicit StoreBookQueries(db::AppDatabase& database) : database_(database) {}

  // Ready live catalogue books, newest first, at most 24.
  QCoro::Task<std::vector<StoreDownloadedBook>> downloadedStoreBooks();
  // "provider/source" → book id of every live catalogue book whose import has not failed.
  QCoro::Task<std::map<QString, QString>> ownedStoreBooks();
  // Whether a live book (or a live book's chapter) plays a desktop file under `folder`.
  QCoro::Task<bool> libraryUsesDirectory(QString folder);
  // The id of the live book of (provider, source), or none.
  QCoro::Task<std::optional<QString>> findLiveBook(QString providerId, QString sourceId);

  QCoro::Task<void> setCatalogSource(QString bookId, std::optional<QString> synopsis, QString providerId,
                                     QString sourceId, QString sourceUrl);
  // The first min(files, chapters) chapter rows take the catalogue's titles
  // and lengths by position; the book's length becomes their sum when above 0.
  QCoro::Task<void> applyCatalogChapters(QString bookId, std::vector<catalog::CatalogChapter> chapters, int files);

 private:
  db::AppDatabase& database_;
};

}  // namespace vn::desktopstore
