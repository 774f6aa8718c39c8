// RealLibraryRepository: the screens' books over the books table: the home
// feed and one book as live streams, chapters, the one-path add through the
// import engine (one add at a time), the book page's edits with the cover
// picture copied into the books folder, and deletion through the deletion
// service. Also the two file operations the book page shares.
#pragma once

#include "desktop/data/real/one_path_import.h"
#include "desktop/data/repositories/library_models.h"
#include "shared/core/storage/async_queue.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace vn::db {
class AppDatabase;
}
namespace vn::prefs {
class PreferenceStore;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::repositories {

// Exactly what the repository works with; the real-data override fills it.
struct RealLibraryServices {
  std::shared_ptr<db::AppDatabase> database;
  // Where "paused_at_<id>" is read.
  std::shared_ptr<prefs::PreferenceStore> prefs;
  // The import engine, none when it is not available.
  std::function<std::shared_ptr<OnePathImportEngine>()> importEngine;
  // Deletes the book with every file the app owns; its result is not read.
  std::function<QCoro::Task<void>(QString bookId)> deleteBook;
  // The data folder: the managed books folder, and the one stored paths are
  // re-rooted onto.
  std::shared_ptr<const storage::AppPaths> paths;
};

class RealLibraryRepository final : public LibraryRepository {
 public:
  static constexpr qint64 kMaxPictureBytes = 26214400;  // 25 MiB

  explicit RealLibraryRepository(RealLibraryServices services);

  std::shared_ptr<services::ValueStream<HomeFeed>> watchHomeFeed() override;
  std::shared_ptr<services::ValueStream<Book>> watchBook(const QString& bookId) override;
  QCoro::Task<std::vector<Chapter>> chapters(QString bookId) override;
  QCoro::Task<Book> bookById(QString bookId) override;
  QCoro::Task<Book> addAudiobook(QString path) override;
  QCoro::Task<Book> updateBook(QString bookId, BookUpdate update) override;
  QCoro::Task<void> deleteBook(QString bookId) override;

  // Copies a .jpg, .jpeg, .png or .webp picture of at most 25 MiB into
  // <parent>/<folder> as "<baseName>_<ms><ext>" and gives the copy's path;
  // fails with an ImportException for the picture's name.
  static QCoro::Task<QString> copyPictureIntoAppData(QString source, QString baseName, QString parentFolder,
                                                     QString folderName);
  // Deletes `path` when its real location lies strictly below the real
  // location of `folder` and it exists; never fails.
  static void deleteIfManaged(const QString& path, const QString& folder);

 private:
  QCoro::Task<Book> addOne(QString path);
  std::optional<QDateTime> pausedAt(const QString& bookId) const;

  RealLibraryServices s_;
  storage::AsyncQueue adds_;
};

}  // namespace vn::repositories
