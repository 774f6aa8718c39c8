// The insights streams follow the library database: a first value at once,
// one computation per burst of writes, errors that leave the stream open,
// and the refresh after local midnight.
#include <gtest/gtest.h>

#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/features/insights/insights_repository.h"
#include "tests/support/await_task.h"
#include "tests/shared/features/insights/insights_db_fixture.h"
#include "tests/support/wait_until.h"

namespace vn::insights {
namespace {

using namespace std::chrono_literals;
using vn::test::await;
using vn::test::waitUntil;

// Drives the insights repository by hand: a fixed wall clock says what time it is, and a manual
// timer source moves only when a test advances it. A repository opens a stream, Seen subscribes to
// it, and each test writes rows, advances the timers and checks how many values or errors have
// arrived. Expected arrivals are polled with waitUntil. Expected silence is checked after
// settle(), which runs the event loop without waiting for a result.
template <class T>
struct Seen {
  std::vector<T> values;
  int errors = 0;
  // Handed to listen as the context object. The callbacks capture this, so a Seen has to stay
  // where it was built; a QObject member also rules out copying it.
  QObject context;
  explicit Seen(const InsightsStream<T>& stream) {
    services::listen<T>(
        stream, &context, [this](const T& v) { values.push_back(v); }, [this](std::exception_ptr) { ++errors; });
  }
};

class InsightsRepositoryTest : public InsightsDbFixture {
 protected:
  // The wall clock is frozen at this time today. Advancing the timers does not move it.
  InsightsConfig at(QTime time) {
    InsightsConfig c;
    c.clock = [time] { return QDateTime(today(), time, Qt::LocalTime); };
    return c;
  }
  void addSession(int n) {
    exec(QStringLiteral("INSERT INTO listening_sessions(id, book_id, started_at, total_played_ms) VALUES('s%1', 'b', %2, 60000)")
             .arg(n)
             .arg(secs(today())));
  }
  // Handling one event can post another, so a single pass could end too early for a check that
  // nothing arrived.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  std::shared_ptr<clock::ManualClock> timers = std::make_shared<clock::ManualClock>(0);
};

TEST_F(InsightsRepositoryTest, ABurstOfWritesGivesOneComputationAfterItSettles) {
  RealInsightsRepository repo(db, at(QTime(12, 0)), timers);
  auto stream = repo.watchDataSummary(TimeRange::all());
  Seen<InsightsDataSummary> seen(stream);
  ASSERT_TRUE(waitUntil([&] { return seen.values.size() == 1; })) << "the first value needs no write";
  EXPECT_EQ(seen.values[0].sessionCount, 0);
  for (int i = 1; i <= 3; ++i) {
    addSession(i);
    timers->advance(40ms);
  }
  settle();
  EXPECT_EQ(seen.values.size(), 1u) << "nothing before the writes settle";
  // The loop's last advance already put 40 ms behind the third write, so this reaches 249 ms and
  // the next step of 1 ms makes 250.
  timers->advance(249ms - 40ms);
  settle();
  EXPECT_EQ(seen.values.size(), 1u);
  timers->advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return seen.values.size() == 2; }));
  EXPECT_EQ(seen.values[1].sessionCount, 3);
  timers->advance(1s);
  settle();
  EXPECT_EQ(seen.values.size(), 2u) << "one computation for the burst";
}

TEST_F(InsightsRepositoryTest, AFailedComputationIsAnErrorAndTheNextWriteComputesAgain) {
  // A date without a day cannot be read as a date. The row goes in before the stream opens, so the
  // very first computation fails.
  exec(QStringLiteral("INSERT INTO daily_word_stats(date, words_read, words_transcribed, read_along_ms, minutes_listened) "
                      "VALUES('2024-06', 5, 0, 0, 0)"));
  RealInsightsRepository repo(db, at(QTime(12, 0)), timers);
  auto stream = repo.watchOverview(TimeRange::all());
  Seen<InsightsOverview> seen(stream);
  ASSERT_TRUE(waitUntil([&] { return seen.errors == 1; }));
  // Repairs the row and is at the same time the write that triggers the next computation, which
  // shows that the stream outlived its error.
  exec(QStringLiteral("UPDATE daily_word_stats SET date = '2024-06-07' WHERE date = '2024-06'"));
  timers->advance(250ms);
  ASSERT_TRUE(waitUntil([&] { return seen.values.size() == 1; }));
  EXPECT_EQ(seen.values[0].wordsRead.value, 5);
}

TEST_F(InsightsRepositoryTest, TheMidnightRefreshComesTwoSecondsAfterMidnightAndNeverSooner) {
  // From 23:59:50 midnight plus two seconds is only 12 s away, yet 30 s is expected. From noon it
  // is 43,200 + 2 = 43,202 s.
  EXPECT_EQ(RealInsightsRepository(db, at(QTime(23, 59, 50)), timers).untilNextLocalDay(), 30s);
  EXPECT_EQ(RealInsightsRepository(db, at(QTime(12, 0)), timers).untilNextLocalDay(), 43'202s);
  RealInsightsRepository repo(db, at(QTime(12, 0)), timers);
  auto stream = repo.watchDataSummary(TimeRange::all());
  Seen<InsightsDataSummary> seen(stream);
  ASSERT_TRUE(waitUntil([&] { return seen.values.size() == 1; }));
  // One second short of the refresh.
  timers->advance(43'201s);
  settle();
  EXPECT_EQ(seen.values.size(), 1u);
  timers->advance(1s);
  ASSERT_TRUE(waitUntil([&] { return seen.values.size() == 2; })) << "a value again after midnight, unchanged or not";
}

}  // namespace
}  // namespace vn::insights
