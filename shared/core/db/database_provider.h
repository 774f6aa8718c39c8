// The providers through which the application reaches its one database, the
// database's stamp clock and its book data access object.
#pragma once

#include <memory>

#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/write_refusals.h"
#include "shared/core/services/registry.h"

namespace vn::db {

// Where the library file's refused writes are told; the window listens.
extern const services::Provider<std::shared_ptr<WriteRefusals>> writeRefusalsProvider;

// Made on first read; its connection and worker end when the provider is disposed.
extern const services::Provider<std::shared_ptr<AppDatabase>> databaseProvider;

// Makes `db` the value of the cell being built: the cell owns it and closes it
// once, when the cell is disposed. The default database provider is built on it.
std::shared_ptr<AppDatabase> ownDatabase(services::Ref& ref, std::shared_ptr<AppDatabase> db);

// The clock of the database that databaseProvider holds.
extern const services::Provider<sync::HybridClock*> hybridClockProvider;

// The database's one BookDao; the pointer also keeps the database alive.
extern const services::Provider<std::shared_ptr<BookDao>> bookDaoProvider;

// The object the database's desktopSyncDao getter gives; rebuilt only with
// databaseProvider. The pointer also keeps the database alive.
extern const services::Provider<std::shared_ptr<DesktopSyncDao>> desktopSyncDaoProvider;

}  // namespace vn::db
