// The in-memory demo library and its seeding.
#include "desktop/data/library/mock_library_environment.h"

#include "desktop/data/library/library_seeder.h"
#include "desktop/data/library/synthetic_library.h"
#include "desktop/platform/environment_switches.h"
#include "shared/core/db/app_database.h"
#include "shared/core/util/async/shared_task.h"
#include "shared/features/library/book_deletion_service.h"

#include <QDir>
#include <QTemporaryDir>

#include <stdexcept>

namespace vn::desktoplibrary {

using repositories::MockScenario;

namespace {

// A new folder "vn_mock_books_XXXXXX" in the system temporary folder, made
// on first use with a unique name (never one that was already there) and
// removed with everything in it when the environment is disposed.
class DemoBooksFolder {
 public:
  // The first call makes the folder and later ones return the same path. After remove() the next
  // call makes a new folder.
  QString path() {
    if (!dir_) {
      auto dir = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("vn_mock_books_XXXXXX")));
      // `dir_` is set only past this check, so a failed attempt leaves it empty and a later call
      // tries again.
      if (!dir->isValid()) throw std::runtime_error(("Cannot create the demo books folder: " + dir->errorString()).toStdString());
      dir_ = std::move(dir);
    }
    return dir_->path();
  }
  void remove() { dir_.reset(); }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
};

QCoro::Task<void> nothing(QString) { co_return; }

// The database and the index come in as shared pointers by value, so the coroutine keeps them
// alive while insert() works on a reference and a raw pointer.
QCoro::Task<bool> seed(std::shared_ptr<db::AppDatabase> database, std::vector<SeedBook> seeds,
                       std::shared_ptr<NarratorIndex> narrators) {
  co_await LibrarySeeder::insert(*database, std::move(seeds), narrators.get());
  co_return true;
}

}  // namespace

std::optional<int> libraryBooksFromEnvironment() {
  bool ok = false;
  // " 250 " gives 250; "12abc", empty text and a number too large for int clear `ok`.
  const int count = desktopplatform::vnEnv("VN_LIBRARY_BOOKS").trimmed().toInt(&ok);
  if (!ok || count < 1) return std::nullopt;
  return count;
}

std::vector<SeedBook> demoSeeds(std::optional<int> bookCount, MockScenario scenario) {
  // The empty scenario wins over a count: empty with 500 books still gives no seeds.
  if (scenario == MockScenario::empty) return {};
  if (!bookCount || *bookCount < 1) return seedBooksFromMock(repositories::mockCatalogue());
  return SyntheticLibrary::generate(*bookCount);
}

std::shared_ptr<LibraryEnvironment> mockLibraryEnvironment(std::optional<int> bookCount, MockScenario scenario,
                                                           std::shared_ptr<storage::BookLifecycleLock> locks) {
  auto env = std::make_shared<LibraryEnvironment>();
  auto database = std::make_shared<db::AppDatabase>(std::make_unique<db::InlineConnection>());
  auto narrators = std::make_shared<MemoryNarratorIndex>();
  auto newBooks = std::make_shared<MemoryNewBooksIndex>();
  env->database = database;
  env->narrators = narrators;
  env->newBooks = newBooks;

  // seed() is called this once; `ready` holds a copy of the shared task, so waiting again inserts
  // nothing more.
  async::SharedTask<bool> seeding(seed(database, demoSeeds(bookCount, scenario), narrators));
  env->ready = [seeding]() -> QCoro::Task<void> { co_await seeding.wait(); };

  auto folder = std::make_shared<DemoBooksFolder>();
  library::BookDeletionService::Hooks hooks;
  // The folder is made when the service first asks for it, not when the environment is built.
  hooks.booksDirectory = [folder]() -> QCoro::Task<QString> { co_return folder->path(); };
  hooks.locks = std::move(locks);
  // This pointer to the DAO shares ownership of the whole database, because the DAO is a part of
  // it and must not outlive it.
  auto deletion = std::make_shared<library::BookDeletionService>(std::shared_ptr<db::BookDao>(database, &database->bookDao()),
                                                                 nothing, database, nothing, hooks);
  env->deleteBook = [deletion](QString bookId) -> QCoro::Task<library::BookDeletionResult> {
    // Captures live in the lambda, not in the coroutine. The local copy keeps the service alive if
    // `deleteBook` is replaced or destroyed while a deletion is suspended.
    auto service = deletion;
    library::BookDeletionResult result = co_await service->deleteBook(bookId);
    co_return result;
  };

  env->fileExists = [](QString) -> QCoro::Task<bool> { co_return true; };
  env->resolvePath = [](const QString& stored) { return stored; };
  // The folder is the one the deletion hook holds, so what is removed here is the folder the
  // service was given.
  env->dispose = [newBooks, database, folder] {
    newBooks->dispose();
    database->close();
    folder->remove();
  };
  return env;
}

}  // namespace vn::desktoplibrary
