// The database providers.
#include "shared/core/db/database_provider.h"

#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"

namespace vn::db {

// Builds one database object inside the provider registry and derives the other values from it.
// databaseProvider opens the default database and hands it to ownDatabase, which ties its closing
// to the disposal of the cell being built. The clock, the BookDao and the DesktopSyncDao come from
// watching databaseProvider, so they refer to the same object.
std::shared_ptr<AppDatabase> ownDatabase(services::Ref& ref, std::shared_ptr<AppDatabase> db) {
  // The callback holds a weak pointer and so does not keep the database alive; if the last owner
  // has already let go, lock gives null and nothing is closed here.
  ref.onDispose([weak = std::weak_ptr<AppDatabase>(db)] {
    // Queued behind the statements already sent; the worker ends after them.
    if (auto open = weak.lock()) open->close();
  });
  return db;
}

const services::Provider<std::shared_ptr<WriteRefusals>> writeRefusalsProvider{
    "writeRefusalsProvider", [](services::Ref&) { return std::make_shared<WriteRefusals>(); }};

const services::Provider<std::shared_ptr<AppDatabase>> databaseProvider{
    "databaseProvider", [](services::Ref& ref) {
      return ownDatabase(ref, std::make_shared<AppDatabase>(openDefault(*ref.read(storage::appPathsProvider),
                                                                        ref.watch(writeRefusalsProvider))));
    }};

// A raw pointer into the database: unlike the two data access providers below, it keeps nothing
// alive.
const services::Provider<sync::HybridClock*> hybridClockProvider{
    "hybridClockProvider", [](services::Ref& ref) { return &ref.watch(databaseProvider)->clock(); }};

const services::Provider<std::shared_ptr<BookDao>> bookDaoProvider{
    "bookDaoProvider", [](services::Ref& ref) {
      std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
      // This constructor shares the count of `db` but points at its member, so the BookDao is
      // never deleted by itself.
      return std::shared_ptr<BookDao>(db, &db->bookDao());
    }};

const services::Provider<std::shared_ptr<DesktopSyncDao>> desktopSyncDaoProvider{
    "desktopSyncDaoProvider", [](services::Ref& ref) {
      std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
      auto dao = std::make_shared<DesktopSyncDao>(db->desktopSyncDao());
      // The object refers to the database: one owner block holds both.
      return std::shared_ptr<DesktopSyncDao>(dao.get(), [dao, db](DesktopSyncDao*) mutable {
        // The copy goes first because it refers to the database, which must outlive it.
        dao.reset();
        db.reset();
      });
    }};

}  // namespace vn::db
