// Adding a downloaded catalogue book to the library as a reference import:
// the chapter files stay in the download folder; the library's import service
// makes the book, and then what only the catalogue knows is added (source,
// synopsis, chapter titles and lengths).
#pragma once

#include "desktop/data/store/store_downloader.h"

#include <functional>
#include <memory>

namespace vn::db {
class AppDatabase;
}
namespace vn::libraryimport {
class ImportService;
}

namespace vn::events {
class AppEventBus;
}

namespace vn::desktopstore {

class AppCoreStoreBookImporter final : public StoreBookImporter {
 public:
  struct Services {
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<libraryimport::ImportService> imports;
    // Told of every book added.
    std::shared_ptr<events::AppEventBus> events;
    // Whether the preference "desktop_auto_transcribe" is on.
    std::function<bool()> autoTranscribe;
    // Inspects the new book's audio; what it raises is swallowed.
    std::function<QCoro::Task<void>(QString bookId)> inspect;
    // (book id, extension with its dot) → the cover file to write.
    std::function<QString(QString bookId, QString extension)> coverFile;
  };

  explicit AppCoreStoreBookImporter(Services services) : services_(std::move(services)) {}

  // The new book's id; the import service's error when no book was made.
  QCoro::Task<QString> importBook(StoreImportRequest request) override;

 private:
  std::optional<QString> writeCover(const QString& bookId, const StoreImportRequest& request) const;
  Services services_;
};

}  // namespace vn::desktopstore
