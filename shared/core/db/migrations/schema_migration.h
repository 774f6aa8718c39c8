// Bringing a library database file to schema version 47: the creation step
// for a new file and the upgrade steps for an older one. Every step can run
// again on a partly upgraded file: the version is stored only after all of
// them succeeded, and a failed opening repeats them from the stored version.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include "shared/core/db/tables/app_database_tables.h"

namespace vn::db {

// Creates every table of the schema list, then the seed rows, indexes and triggers.
QCoro::Task<void> createSchema(Migrator& migrator);

// Runs, in table order, every upgrade step numbered above `from` and not
// above `to` (the opening passes 47).
QCoro::Task<void> upgradeSchema(Migrator& migrator, AppDatabaseTables& tables, int from, int to);

// Adds the column with its SQL definition unless PRAGMA table_info already
// lists a column of exactly that name.
QCoro::Task<void> addColumnIfMissing(SqlExecutor& ex, const QString& table, const QString& column,
                                     const QString& definition);

}  // namespace vn::db
