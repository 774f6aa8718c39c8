// A real in-memory library database for the insight figures, read on Berlin
// time on Saturday 8 June 2024 at 15:00, and the statements that fill it.
#pragma once

#include "shared/core/db/app_database.h"
#include "shared/features/insights/insights_context.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/scoped_time_zone.h"

#include <QDateTime>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace vn::insights {

class InsightsDbFixture : public ::testing::Test {
 protected:
  static QDate today() { return QDate(2024, 6, 8); }
  static QDateTime nowAt() { return QDateTime(today(), QTime(15, 0), Qt::LocalTime); }
  static qint64 secs(const QDate& day, QTime time = QTime(9, 0)) {
    return QDateTime(day, time, Qt::LocalTime).toSecsSinceEpoch();
  }
  // Figures read at that moment, weeks starting on `weekStart` (1 Monday).
  static InsightsConfig config(int weekStart = 1) {
    InsightsConfig c;
    c.weekStart = weekStart;
    c.clock = [] { return nowAt(); };
    return c;
  }
  void exec(const QString& sql) { vn::test::await(db->customStatement(sql)); }

  vn::test::ScopedTimeZone zone{vn::test::kBerlinTz};
  std::shared_ptr<db::AppDatabase> db = vn::test::openMemoryLibrary();
  int count_ = 0;  // numbers the rows a case adds
};

}  // namespace vn::insights
