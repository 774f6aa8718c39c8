// The library environment, its indexes and the browser, as providers.
#include "desktop/data/library/library_providers.h"

#include "desktop/app/app_providers.h"
#include "desktop/data/library/library_prefs_indexes.h"
#include "desktop/data/library/mock_library_environment.h"
#include "desktop/data/library/sql_library_browser.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/features/library/book_deletion_providers.h"

#include <QFileInfo>

namespace vn::desktoplibrary {

using services::Ref;
using services::Registry;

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

const services::Provider<std::shared_ptr<NewBooksIndex>> libraryNewBooksProvider{
    "libraryNewBooksProvider", [](Ref& ref) { return ref.watch(libraryEnvironmentProvider)->newBooks; }};

const services::NotifierProvider<services::StreamNotifier<int>> libraryMissingCountProvider{
    "libraryMissingCountProvider", [](Ref& ref) {
      std::shared_ptr<LibraryBrowser> browser = ref.watch(libraryBrowserProvider);
      return std::make_shared<services::StreamNotifier<int>>(browser->watchMissingCount());
    }};

std::shared_ptr<LibraryEnvironment> realLibraryEnvironment(Ref& ref) {
  std::shared_ptr<prefs::PreferenceStore> prefs = ref.watch(prefs::sharedPrefsProvider);
  auto env = std::make_shared<LibraryEnvironment>();
  env->database = ref.watch(db::databaseProvider);
  env->narrators = std::make_shared<PrefsNarratorIndex>(prefs, PrefsNarratorIndex::readStored(*prefs));
  env->newBooks = std::make_shared<PrefsNewBooksIndex>(prefs, ref.watch(app::clockProvider));
  env->fileExists = [](QString path) -> QCoro::Task<bool> { co_return QFileInfo(path).isFile(); };
  Registry* registry = &ref.registry();
  env->deleteBook = [registry](QString bookId) -> QCoro::Task<void> {
    const library::DeleteBook deleteBook = registry->read(library::deleteBookProvider);
    co_await deleteBook(bookId);
  };
  env->resolvePath = [](const QString& stored) { return storage::AppPaths::resolve(stored).value_or(stored); };
  env->unloadIfPlaying = [registry](QString bookId) {
    std::shared_ptr<repositories::NowPlayingController> player = registry->read(app::nowPlayingControllerProvider);
    const repositories::PlaybackSnapshot snapshot = player->current();
    if (snapshot.book && snapshot.book->id == bookId) player->unload();
  };
  return env;
}

std::vector<services::Override> realLibraryOverrides() {
  return {libraryEnvironmentProvider.overrideWith(realLibraryEnvironment)};
}

}  // namespace vn::desktoplibrary
