// AppDatabase: the application's one library database, schema version 47,
// with its table objects, data access objects and the sync stamp clock.
#pragma once

#include <memory>

#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/catalog_dao.h"
#include "shared/core/db/daos/characters_dao.h"
#include "shared/core/db/daos/desktop_sync_dao.h"
#include "shared/core/db/daos/milestone_dao.h"
#include "shared/core/db/daos/store_cache_dao.h"
#include "shared/core/db/daos/streak_dao.h"
#include "shared/core/db/tables/app_database_tables.h"
#include "shared/core/storage/async_queue.h"
#include "shared/core/util/clock/hybrid_clock.h"

namespace vn::storage {
class AppPaths;
}

namespace vn::db {

namespace detail {
// Holds the clock in a base listed before the tables, so the clock exists
// before the connection is made.
struct ClockHolder {
  sync::HybridClock clock_;
};
}  // namespace detail

class AppDatabase : private detail::ClockHolder, public AppDatabaseTables {
 public:
  static constexpr int kSchemaVersion = 47;

  // The library on the given connection: openDefault's file on a worker of
  // its own, or the demo library's in-memory one.
  explicit AppDatabase(std::unique_ptr<Connection> connection);
  ~AppDatabase() override;

  int schemaVersion() const override { return kSchemaVersion; }

  sync::HybridClock& clock() { return clock_; }

  // Made on first use and kept for the database's lifetime.
  BookDao& bookDao();
  // A new object on every call.
  DesktopSyncDao desktopSyncDao() { return DesktopSyncDao(*this); }
  StreakDao streakDao() { return StreakDao(*this); }
  MilestoneDao milestoneDao() { return MilestoneDao(*this); }
  CharactersDao charactersDao() { return CharactersDao(*this); }
  StoreCacheDao storeCacheDao() { return StoreCacheDao(*this); }
  CatalogDao catalogDao() { return CatalogDao(*this); }

  // Streak bumps of this database run here, one after another.
  storage::AsyncQueue& streakBumps() { return streakBumps_; }

 protected:
  QCoro::Task<void> onCreate(Migrator& migrator) override;
  QCoro::Task<void> onUpgrade(Migrator& migrator, int from, int to) override;
  QCoro::Task<void> beforeOpen(SqlExecutor& executor, const OpeningDetails& details) override;
  void onNewerSchema(int storedVersion) override;
  std::vector<ChangeRule> changeRules() const override;

 private:
  QCoro::Task<void> writeBackPeerStamp(qint64 stampMs);

  storage::AsyncQueue streakBumps_;
  std::unique_ptr<BookDao> bookDao_;
};

// The default connection: the library file varnolet.sqlite in the data folder
// of `paths`, in SQLite on a worker of its own; writes the file refuses are
// reported to `refusals`, if given.
std::unique_ptr<Connection> openDefault(const storage::AppPaths& paths, std::shared_ptr<WriteRefusals> refusals = {});

}  // namespace vn::db
