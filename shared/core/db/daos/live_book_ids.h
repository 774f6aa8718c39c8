// The ids of the library's live books, read on their own and followed a
// while after the books table changes, for a follower that only looks for
// books that went and must not read the whole library after every write
// of an import.
#pragma once

#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

#include "shared/core/db/table_watch.h"

namespace vn::db {

class AppDatabase;
class SqlExecutor;

// The ids of the live books, in no set order.
QCoro::Task<QStringList> readLiveBookIds(SqlExecutor& executor);

// The ids now and after writes to the books table; each read waits `settle`
// first, so the writes of that time (a burst of an import's rows) cost one
// read. A database gone meanwhile ends the reads with an error.
std::shared_ptr<WatchedQuery<QStringList>> watchLiveBookIds(const std::shared_ptr<AppDatabase>& database,
                                                            std::chrono::milliseconds settle);

}  // namespace vn::db
