// The import pipeline's real bindings.
#include "desktop/services/add/add_overrides.h"

#include "desktop/data/real/real_library_repository.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/services/add/batch_importer/batch_importer_providers.h"
#include "desktop/services/add/import_engine/import_engine.h"
#include "desktop/services/add/import_engine/one_path_engine.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/features/library/book_deletion_providers.h"

namespace vn::addservice {
namespace {

using services::Ref;
using services::Registry;

// The library over the books table; its one-path add goes through the
// import engine of the time of the call.
std::shared_ptr<repositories::LibraryRepository> realLibraryRepository(Ref& ref) {
  // The closures below run long after this call has returned, so they hold the registry itself and
  // not the Ref. The registry therefore has to outlive the repository that keeps them.
  Registry* registry = &ref.registry();
  repositories::RealLibraryServices s;
  s.database = ref.watch(db::databaseProvider);
  s.prefs = ref.watch(prefs::sharedPrefsProvider);
  // The engine is looked up on each call rather than stored, so building the repository needs no
  // engine yet.
  s.importEngine = [registry] {
    return importengine::onePathEngineOver(registry->read(importengine::importEngineProvider));
  };
  // The registry is read before the first wait, and the delete operation stays in the coroutine's
  // own frame until the deletion has ended.
  s.deleteBook = [registry](QString bookId) -> QCoro::Task<void> {
    const library::DeleteBook remove = registry->read(library::deleteBookProvider);
    auto deleting = remove(std::move(bookId));
    co_await deleting;
  };
  s.paths = ref.read(storage::appPathsProvider);
  return std::make_shared<repositories::RealLibraryRepository>(std::move(s));
}

}  // namespace

// The builders are passed as functions and not called here, so making this list opens no database
// and creates no engine.
std::vector<services::Override> realOverrides() {
  return {
      repositories::libraryRepositoryProvider.overrideWith(realLibraryRepository),
      importengine::importEngineProvider.overrideWith(importengine::buildImportEngine),
      batchimporter::batchImporterProvider.overrideWith(importengine::engineBatchImporter),
  };
}

}  // namespace vn::addservice
