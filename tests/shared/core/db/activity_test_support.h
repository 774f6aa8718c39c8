// Shared by the suites of the activity data access objects: an in-memory
// library database, a clock that stands still at a fixed local time, and
// central European time (with its summer time) as the local zone.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <memory>

#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/shared/core/db/db_test_support.h"
#include "tests/support/scoped_time_zone.h"

namespace vn::db::test {

using vn::test::ScopedTimeZone;

// A local time in the test zone.
inline QDateTime local(const QDate& day, const QTime& time = QTime(12, 0)) {
  return QDateTime(day, time, Qt::LocalTime);
}

class ActivityFixture : public ::testing::Test {
 protected:
  // Tuesday 2 April 2024, 10:00 summer time: the week began on Monday 1
  // April, and the week before ended with the spring change on 31 March.
  static QDateTime fixedNow() { return local(QDate(2024, 4, 2), QTime(10, 0)); }

  ScopedTimeZone zone{vn::test::kBerlinTz};
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(fixedNow().toMSecsSinceEpoch());
  std::unique_ptr<AppDatabase> db = memoryDatabase();
  AnalyticsDao analytics{*db, clock};

  // A data access object whose clock stands at `at` instead.
  AnalyticsDao analyticsAt(const QDateTime& at) {
    return AnalyticsDao(*db, std::make_shared<clock::ManualClock>(at.toMSecsSinceEpoch()));
  }

  // A closed session of `playedMs` started at `startedAt`.
  void addSession(const QString& id, const QDateTime& startedAt, qint64 playedMs,
                  const QString& bookId = QStringLiteral("book")) {
    ListeningSessionsCompanion::InsertOptions options;
    options.totalPlayedMs = playedMs;
    options.endedAt = std::optional<QDateTime>(startedAt.addMSecs(playedMs));
    await(analytics.createSession(ListeningSessionsCompanion::insert(id, bookId, startedAt, options)));
  }
  // One session of `playedMs` at noon on each of `days`.
  void listenOn(const std::vector<QDate>& days, qint64 playedMs = 180'000) {
    for (const QDate& d : days) addSession(QStringLiteral("s-") + d.toString(Qt::ISODate), local(d), playedMs);
  }
  void exec(const QString& sql) { await(db->customStatement(sql)); }
};

// The calendar days from `first` to `last`, both included.
inline std::vector<QDate> daysFrom(const QDate& first, const QDate& last) {
  std::vector<QDate> days;
  for (QDate d = first; d <= last; d = d.addDays(1)) days.push_back(d);
  return days;
}

// Waits (up to 5 s) until the watch has delivered a value that `done` accepts.
template <class T, class Pred>
bool waitForWatch(const std::shared_ptr<WatchedQuery<T>>& watch, Pred done) {
  return QTest::qWaitFor([&] { return watch->latest() && done(*watch->latest()); }, 5000);
}

}  // namespace vn::db::test
