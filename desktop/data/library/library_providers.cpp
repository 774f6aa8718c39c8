// The library environment, its indexes and the browser, as providers.
#include "desktop/data/library/library_providers.h"

#include "desktop/app/app_providers.h"
#include "desktop/data/library/mock_library_environment.h"
#include "desktop/data/library/sql_library_browser.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/features/library/book_deletion_providers.h"

namespace vn::desktoplibrary {

using services::Ref;

const services::Provider<std::shared_ptr<LibraryEnvironment>> libraryEnvironmentProvider{
    "libraryEnvironmentProvider", [](Ref& ref) {
      std::shared_ptr<LibraryEnvironment> env =
          mockLibraryEnvironment(libraryBooksFromEnvironment(), repositories::mockScenarioFromEnvironment());
      ref.onDispose([env] {
        if (env->dispose) env->dispose();
      });
      return env;
    }};

const services::Provider<std::shared_ptr<NarratorIndex>> narratorIndexProvider{
    "narratorIndexProvider", [](Ref& ref) { return ref.watch(libraryEnvironmentProvider)->narrators; }};

const services::Provider<std::shared_ptr<FileHealthIndex>> fileHealthProvider{
    "fileHealthProvider", [](Ref& ref) {
      std::shared_ptr<LibraryEnvironment> env = ref.watch(libraryEnvironmentProvider);
      auto index = std::make_shared<FileHealthIndex>(env->database.get(), env->fileExists, env->resolvePath);
      // The index reads the database: one owner block keeps both.
      std::shared_ptr<FileHealthIndex> held(index.get(), [index, env](FileHealthIndex*) mutable {
        index.reset();
        env.reset();
      });
      ref.onDispose([held] { held->dispose(); });
      return held;
    }};

const services::Provider<std::shared_ptr<LibraryBrowser>> libraryBrowserProvider{
    "libraryBrowserProvider", [](Ref& ref) -> std::shared_ptr<LibraryBrowser> {
      std::shared_ptr<LibraryEnvironment> env = ref.watch(libraryEnvironmentProvider);
      SqlLibraryBrowser::Parts parts;
      parts.database = env->database;
      parts.fileHealth = ref.watch(fileHealthProvider);
      parts.narrators = env->narrators;
      parts.newBooks = env->newBooks;
      parts.clock = ref.watch(app::clockProvider);
      parts.ready = env->ready;
      auto browser = std::make_shared<SqlLibraryBrowser>(std::move(parts));
      ref.onDispose([browser] { browser->dispose(); });
      return browser;
    }};

std::shared_ptr<LibraryEnvironment> realLibraryEnvironment(Ref& ref) {
  auto env = std::make_shared<LibraryEnvironment>();
  env->database = ref.watch(db::databaseProvider);
  env->narrators = std::make_shared<MemoryNarratorIndex>();
  env->newBooks = std::make_shared<MemoryNewBooksIndex>(ref.watch(app::clockProvider));
  std::shared_ptr<library::BookDeletionService> deletion = ref.watch(library::bookDeletionServiceProvider);
  env->deleteBook = [deletion](QString bookId) -> QCoro::Task<void> {
    auto service = deletion;
    co_await service->deleteBook(bookId);
  };
  env->resolvePath = [](const QString& stored) { return storage::AppPaths::resolve(stored).value_or(stored); };
  return env;
}

}  // namespace vn::desktoplibrary
