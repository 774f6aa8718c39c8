// The ordered close: order, one run for every caller, late and failing
// tasks, the overall limit, the finish action and its fallback, and the
// shorter limit at a session end.
#include "desktop/app/close/window_close_coordinator.h"
#include "shared/core/storage/async_queue.h"
#include "tests/desktop/app/close/close_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTest>

#include <stdexcept>

namespace vn::close {
namespace {

using namespace std::chrono_literals;
using diagnostics::AppLog;

// Runs lists of tasks that end, hang or throw through a WindowCloseCoordinator and checks order,
// elapsed time and log lines. The fixture's task builders write the name to ran when a task
// starts, so ran also shows tasks that never end. Unless a test passes its own finish, make
// supplies one that counts, next to a counting fallback. Time checks leave a margin on either side
// of the limit.
QCoro::Task<void> ends() { co_return; }
QCoro::Task<void> waits(std::shared_ptr<storage::Latch> latch) { co_await latch->wait(); }
QCoro::Task<void> fails(QString why) {
  throw std::runtime_error(why.toStdString());
  // Never reached, but without it this would be a plain function that throws at the call instead
  // of through the returned task.
  co_return;
}

struct CoordinatorTest : test::LogFixture {
  QStringList ran;
  int finished = 0;
  int fallbacks = 0;
  // Never opened: a task that waits on it hangs.
  std::shared_ptr<storage::Latch> never = std::make_shared<storage::Latch>();

  CloseTask quick(const QString& name) {
    return {name, [this, name] {
              ran << name;
              return ends();
            }};
  }
  CloseTask hanging(const QString& name) {
    return {name, [this, name] {
              ran << name;
              // The suspended coroutine holds only its own copy of the latch, so it can be left
              // behind without touching the fixture.
              return waits(never);
            }};
  }
  CloseTask throwing(const QString& name) {
    return {name, [this, name] {
              ran << name;
              // The message carries the name: a task called "broken" fails with "broken broke".
              return fails(name + " broke");
            }};
  }
  // The first limit is for one step, the second for the whole close.
  std::shared_ptr<WindowCloseCoordinator> make(std::vector<CloseTask> tasks, CloseLimits limits = {1000ms, 5000ms},
                                               WindowCloseCoordinator::Finish finish = {}) {
    // A finish passed by a test replaces the counter, so finished then stays 0.
    if (!finish) {
      finish = [this]() -> QCoro::Task<void> {
        ++finished;
        co_return;
      };
    }
    return std::make_shared<WindowCloseCoordinator>(std::move(tasks), finish, limits, [this] { ++fallbacks; });
  }
};

TEST_F(CoordinatorTest, TasksRunInOrderOnceForEveryCaller) {
  auto coordinator = make({quick("a"), quick("b"), quick("c")});
  EXPECT_FALSE(coordinator->closing());
  bool firstDone = false;
  bool secondDone = false;
  auto first = [](std::shared_ptr<WindowCloseCoordinator> c, bool* done) -> QCoro::Task<void> {
    co_await c->close();
    *done = true;
  };
  auto a = first(coordinator, &firstDone);
  auto b = first(coordinator, &secondDone);
  vn::test::await(coordinator->close());
  // The third caller's return does not promise that the first two have resumed, hence the wait.
  QTRY_VERIFY_WITH_TIMEOUT(firstDone && secondDone, 10000);
  // A session end after the finished close returns without running anything again.
  vn::test::await(coordinator->endSession());
  EXPECT_EQ(ran, (QStringList{"a", "b", "c"}));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(fallbacks, 0);
  EXPECT_TRUE(logLines().empty()) << "successful steps log nothing";
  EXPECT_TRUE(AppLog::breadcrumbs().contains("close: requested"));
  EXPECT_FALSE(AppLog::breadcrumbs().contains("close: cleanup finished, exiting")) << "only in the crash guard";
}

TEST_F(CoordinatorTest, AHangingTaskIsLeftRunningAndAThrowingOneIsLogged) {
  auto coordinator = make({quick("a"), hanging("stuck"), throwing("broken"), quick("d")}, {150ms, 10000ms});
  QElapsedTimer clock;
  clock.start();
  vn::test::await(coordinator->close());
  // Slightly under the 150ms step limit, to allow for a timer that fires early.
  EXPECT_GE(clock.elapsed(), 140);
  EXPECT_EQ(ran, (QStringList{"a", "stuck", "broken", "d"}));
  EXPECT_EQ(finished, 1);
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  // A timeout is logged under plain "close" with the step in the text; a throw is logged under
  // "close:" plus the step's name.
  EXPECT_EQ(lines[0], (std::pair<std::string, std::string>{"close", "step \"stuck\" did not finish in 150ms"}));
  EXPECT_EQ(lines[1].first, "close:broken");
  EXPECT_NE(lines[1].second.find("broken broke"), std::string::npos);
}

TEST_F(CoordinatorTest, TheOverallLimitEndsTheCloseWithTheTasksLeft) {
  // "one" uses its full 200ms, which leaves "two" only 100ms before the overall 300ms. "three" and
  // "never-reached" are not started, yet the finish still runs.
  auto coordinator = make({hanging("one"), hanging("two"), hanging("three"), quick("never-reached")}, {200ms, 300ms});
  QElapsedTimer clock;
  clock.start();
  vn::test::await(coordinator->close());
  EXPECT_GE(clock.elapsed(), 290);
  EXPECT_EQ(ran, (QStringList{"one", "two"}));
  EXPECT_EQ(finished, 1);
  const auto lines = logLines();
  // "two" gets no line of its own, since the overall limit cut it off before its step limit.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].second, "step \"one\" did not finish in 200ms");
  EXPECT_EQ(lines[1], (std::pair<std::string, std::string>{"close", "cleanup passed 300ms; exiting anyway"}));
}

TEST_F(CoordinatorTest, AFailingFinishIsLoggedAndTheFallbackEndsTheLoop) {
  // The empty braces give CloseLimits' own defaults, not the 1 s and 5 s that make uses when the
  // argument is left out.
  auto coordinator = make({quick("a")}, {}, []() -> QCoro::Task<void> { return fails("no window"); });
  vn::test::await(coordinator->close());
  EXPECT_EQ(fallbacks, 1);
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, "close:finish");
}

TEST_F(CoordinatorTest, AtASessionEndTheStopStepWaitsOnlyItsShortLimit) {
  auto slow = hanging("stop-transcription");
  // This limit belongs to the one task; "save" keeps the coordinator's step limit.
  slow.sessionEndLimit = 100ms;
  auto coordinator = make({slow, quick("save")}, {3000ms, 10000ms});
  QElapsedTimer clock;
  clock.start();
  vn::test::await(coordinator->endSession());
  EXPECT_LT(clock.elapsed(), 2500) << "not the normal step limit";
  EXPECT_EQ(ran, (QStringList{"stop-transcription", "save"}));
  EXPECT_EQ(logLines().at(0).second, "step \"stop-transcription\" did not finish in 100ms");

  // A normal close keeps the step limit.
  ran.clear();
  // The same task again, now with a 300ms step limit: waiting at least 290ms shows that its 100ms
  // limit is ignored in a normal close.
  auto normal = make({slow, quick("save")}, {300ms, 10000ms});
  clock.restart();
  vn::test::await(normal->close());
  EXPECT_GE(clock.elapsed(), 290);
}

TEST_F(CoordinatorTest, ASessionEndDuringAStepShortensThatStep) {
  auto slow = hanging("stop-transcription");
  slow.sessionEndLimit = 100ms;
  auto coordinator = make({slow, quick("save")}, {5000ms, 10000ms});
  bool closed = false;
  auto closing = [](std::shared_ptr<WindowCloseCoordinator> c, bool* done) -> QCoro::Task<void> {
    co_await c->close();
    *done = true;
  }(coordinator, &closed);
  // True without turning the event loop, because the close runs up to its first wait as soon as it
  // is called.
  EXPECT_TRUE(coordinator->closing());
  QElapsedTimer clock;
  clock.start();
  // The step began with 5000ms to wait; the session end must cut that to the task's 100ms while it
  // is already waiting.
  vn::test::await(coordinator->endSession());
  EXPECT_LT(clock.elapsed(), 4000);
  // Read without a further wait, so the first caller must have resumed by the time endSession
  // returns.
  EXPECT_TRUE(closed) << "both callers waited for the one run";
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(ran, (QStringList{"stop-transcription", "save"}));
}

TEST(LimitText, WholeSecondsOrMilliseconds) {
  // 7000ms divides evenly into seconds and becomes "7s"; 250ms does not and stays in milliseconds.
  EXPECT_EQ(limitText(7000ms), "7s");
  EXPECT_EQ(limitText(12000ms), "12s");
  EXPECT_EQ(limitText(250ms), "250ms");
}

}  // namespace
}  // namespace vn::close
