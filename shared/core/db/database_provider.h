// The providers through which the application reaches its one database and
// the database's stamp clock.
#pragma once

#include <memory>

#include "shared/core/db/app_database.h"
#include "shared/core/services/registry.h"

namespace vn::db {

// Made on first read; its connection and worker end when the provider is disposed.
extern const services::Provider<std::shared_ptr<AppDatabase>> databaseProvider;

// The clock of the database that databaseProvider holds.
extern const services::Provider<sync::HybridClock*> hybridClockProvider;

}  // namespace vn::db
