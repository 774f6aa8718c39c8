// The database providers.
#include "shared/core/db/database_provider.h"

namespace vn::db {

const services::Provider<std::shared_ptr<AppDatabase>> databaseProvider{
    "databaseProvider", [](services::Ref& ref) {
      auto db = std::make_shared<AppDatabase>();
      ref.onDispose([weak = std::weak_ptr<AppDatabase>(db)] {
        // Queued behind the statements already sent; the worker ends after them.
        if (auto open = weak.lock()) open->close();
      });
      return db;
    }};

const services::Provider<sync::HybridClock*> hybridClockProvider{
    "hybridClockProvider", [](services::Ref& ref) { return &ref.watch(databaseProvider)->clock(); }};

}  // namespace vn::db
