// BackgroundProgressController on a hand-driven clock: rate-limited pushes,
// the primary job, failures, the delayed stop, and the action inbox.
#include "shared/core/background/background_progress_controller.h"
#include "shared/core/background/background_progress_providers.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/util/clock/manual_clock.h"

#include <gtest/gtest.h>

namespace vn::background {
namespace {

using namespace std::chrono_literals;

// Drives the controller by hand: a test changes jobs, advances the clock, and compares the full
// history the recording display has kept. Jobs flow from upsert, fail and remove to the display,
// while user actions come back through the inbox and wait there until someone takes them. The
// fixture's clock is shared by the controller and the display, so the recorded times are exact and
// no test has to sleep. The last test takes the controller from its provider instead.
constexpr qint64 kStart = 1'700'000'000'000;

// Time and text are compared together, so a push at the wrong moment fails just like one with the
// wrong text.
struct Shown {
  qint64 atMs;
  QString what;  // "<title> +<others>" or "stop"
  bool operator==(const Shown&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Shown. Failures then print offsets such as "1500ms stop" instead of raw epoch values.
void PrintTo(const Shown& s, std::ostream* os) {
  *os << s.atMs - kStart << "ms " << s.what.toStdString();
}

// Keeps a reference to the clock, which must therefore outlive it; the fixture declares the clock
// first.
class RecordingDisplay : public BackgroundProgressDisplay {
 public:
  explicit RecordingDisplay(clock::Clock& clock) : clock_(clock) {}
  void show(const BgJob& primary, int others) override {
    shown.push_back({clock_.nowMs(), primary.title + " +" + QString::number(others)});
    // Keeps the whole job, callbacks included, so a test can press retry as a user of the display
    // would.
    last = primary;
  }
  void stop() override { shown.push_back({clock_.nowMs(), "stop"}); }

  std::vector<Shown> shown;
  BgJob last;

 private:
  clock::Clock& clock_;
};

class BackgroundTest : public ::testing::Test {
 protected:
  void upsert(const QString& id, const QString& title) {
    controller.upsert(id, BgKind::transcribe, [] {}, "/book/" + id, title);
  }
  // Offsets count from the start of the test, not from the previous advance.
  Shown at(qint64 offsetMs, const QString& what) const { return {kStart + offsetMs, what}; }

  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(kStart);
  std::shared_ptr<RecordingDisplay> display = std::make_shared<RecordingDisplay>(*clock);
  // Declared last because its initialiser uses the clock and the display. The function supplies
  // the title for a failure whose job is unknown.
  BackgroundProgressController controller{clock, display, [] { return QString("Varnolet"); }};
};

// A call within 500 ms of the last push is held back and replaces the one waiting. Steps 1 to 4
// give way to step 5, which is due at once at 500 ms, and step 6 gives way to step 7.
TEST_F(BackgroundTest, PushesAtMostEvery500msAndNeverLosesTheLastOfABurst) {
  for (int i = 0; i <= 7; ++i) {
    upsert("transcribe:b1", "step " + QString::number(i));
    EXPECT_LE(clock->activeTimers(), 1);  // only one pending push at a time
    clock->advance(100ms);
  }
  // Takes the clock from 800 to 1,800 ms, past the held push at 1,200.
  clock->advance(1s);
  // Calls at 0..700 ms: 0 and 500 are 500 ms after a push; the last (700)
  // arrives 500 ms after it was made.
  EXPECT_EQ(display->shown, (std::vector<Shown>{at(0, "step 0 +0"), at(500, "step 5 +0"),
                                                at(1200, "step 7 +0")}));
  EXPECT_EQ(clock->activeTimers(), 0);
}

// The 600 ms gaps exceed the rate limit, so each upsert is shown immediately and the test sees the
// choice of job alone.
TEST_F(BackgroundTest, ShowsTheLastUpdatedJobWithTheCountOfTheOthers) {
  upsert("transcribe:b1", "First");
  clock->advance(600ms);
  upsert("model:base", "Base model");
  clock->advance(600ms);
  upsert("transcribe:b1", "First again");
  EXPECT_EQ(display->shown.back(), at(1200, "First again +1"));
  ASSERT_EQ(controller.jobs().size(), 2u);
  EXPECT_EQ(controller.jobs().front().first, "transcribe:b1");  // keeps its place

  // The last push was at this very instant, so a removal is not held back by the 500 ms limit.
  // Otherwise the display would go on showing a job that no longer exists.
  controller.remove("transcribe:b1");  // another job is left: pushed at once
  EXPECT_EQ(display->shown.back(), at(1200, "Base model +0"));
}

TEST_F(BackgroundTest, FailOfAnUnknownIdShowsTheAppTitleOnHomeForEightSeconds) {
  bool retried = false;
  controller.fail("ebook:b9", [&retried] { retried = true; });
  const BgJob* job = controller.job("ebook:b9");
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->kind, BgKind::download);
  EXPECT_EQ(job->title, "Varnolet");
  EXPECT_EQ(job->route, "/home");
  EXPECT_FALSE(job->coverPath.has_value());
  EXPECT_FALSE(job->cancelAction);
  EXPECT_FALSE(job->onTimeout);
  // The retry callback is reached through the display's copy, which proves that it travels with
  // the push.
  ASSERT_TRUE(display->last.onRetry);
  display->last.onRetry();
  EXPECT_TRUE(retried);

  // Stopping 1 ms short and then stepping over pins the limit at exactly 8,000 ms. The removal
  // leaves no job, so the stop follows 1,500 ms later, at 9,500.
  clock->advance(7999ms);
  EXPECT_NE(controller.job("ebook:b9"), nullptr);
  clock->advance(1ms);
  EXPECT_EQ(controller.job("ebook:b9"), nullptr);
  clock->advance(1500ms);
  EXPECT_EQ(display->shown, (std::vector<Shown>{at(0, "Varnolet +0"), at(9500, "stop")}));
}

TEST_F(BackgroundTest, FailKeepsTheJobsFieldsAndPushesAtOnce) {
  controller.upsert("transcribe:b1", BgKind::transcribe, [] {}, "/book/b1", "Dune",
                    {QString("/covers/b1.jpg"), {}, [] {}});
  clock->advance(100ms);
  // Only 100 ms after the first push, inside the rate limit, yet the failure is shown without
  // delay and keeps the job's own title.
  controller.fail("transcribe:b1");
  const BgJob* job = controller.job("transcribe:b1");
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->kind, BgKind::transcribe);
  EXPECT_EQ(job->route, "/book/b1");
  EXPECT_EQ(job->coverPath, QString("/covers/b1.jpg"));
  EXPECT_TRUE(job->onTimeout);
  EXPECT_EQ(display->shown, (std::vector<Shown>{at(0, "Dune +0"), at(100, "Dune +0")}));
}

// The failure would clear the job at 8 s. The retry arrives at 3 s and must cancel that timer,
// because the check at 13 s would otherwise find the running job gone.
TEST_F(BackgroundTest, AJobUpsertedAgainAfterAFailureOutlivesTheFailuresEightSeconds) {
  upsert("model:base", "Base model");
  controller.fail("model:base");
  clock->advance(3s);
  upsert("model:base", "Base model (retry)");
  clock->advance(10s);
  ASSERT_NE(controller.job("model:base"), nullptr);
  EXPECT_EQ(controller.job("model:base")->title, "Base model (retry)");
}

TEST_F(BackgroundTest, StopsTheDisplay1500msAfterTheLastJobUnlessAnotherArrives) {
  upsert("transcribe:b1", "One");
  controller.remove("transcribe:b1");
  clock->advance(1400ms);
  // Comes 100 ms before the stop that was due at 1,500.
  upsert("transcribe:b2", "Two");  // cancels the stop
  clock->advance(5s);
  EXPECT_EQ(std::count(display->shown.begin(), display->shown.end(), at(1500, "stop")), 0);

  controller.remove("transcribe:b2");
  clock->advance(1499ms);
  EXPECT_NE(display->shown.back().what, "stop");
  clock->advance(1ms);
  clock->advance(10s);
  // The second removal happens at 1,400 + 5,000 = 6,400 ms, so the stop is due at 7,900. The
  // further 10 s show that it is not repeated.
  EXPECT_EQ(display->shown.back(), at(1400 + 5000 + 1500, "stop"));
  EXPECT_EQ(std::count_if(display->shown.begin(), display->shown.end(),
                          [](const Shown& s) { return s.what == "stop"; }),
            1);
}

// It must not even start the delayed stop, which would end a display that was never shown.
TEST_F(BackgroundTest, RemovingAnUnknownIdChangesNothing) {
  controller.remove("transcribe:nobody");
  EXPECT_TRUE(display->shown.empty());
  EXPECT_EQ(clock->activeTimers(), 0);
}

// A new upsert means the job has started again, so an action left over from its earlier run must
// not cancel it. That is why the model:base cancel is missing from what is taken.
TEST_F(BackgroundTest, TheInboxHandsOutQueuedActionsOnceAndUpsertDropsTheJobsOwn) {
  EXPECT_TRUE(controller.takePendingActionsWhere([](const auto&) { return true; }).empty());

  // What a platform display would queue.
  controller.inbox().put({"transcribe:b1", BackgroundActionType::cancel});
  controller.inbox().put({"transcribe:b2", BackgroundActionType::timeout});
  controller.inbox().put({"model:base", BackgroundActionType::cancel});
  upsert("model:base", "Base model");
  const auto cancels = controller.takePendingActionsWhere(
      [](const BackgroundAction& a) { return a.type == BackgroundActionType::cancel; });
  EXPECT_EQ(cancels,
            (std::vector<BackgroundAction>{{"transcribe:b1", BackgroundActionType::cancel}}));
  // The timeout did not match the filter and is still queued: taking some actions leaves the
  // others in place.
  EXPECT_EQ(controller.inbox().take("transcribe:b2"),
            (BackgroundAction{"transcribe:b2", BackgroundActionType::timeout}));
  EXPECT_TRUE(controller.inbox().empty());
}

TEST(BackgroundProvider, TheDesktopControllerNamesUntitledFailuresWithTheAppTitle) {
  // With the locale kept in the preference store, and without any store.
  services::Registry withStore({prefs::sharedPrefsProvider.overrideWithValue(
      prefs::PreferenceStore::inMemory({{"app_locale", QString("ja")}}))});
  services::Registry withoutStore;
  for (services::Registry* registry : {&withStore, &withoutStore}) {
    auto controller = registry->read(backgroundProgressControllerProvider);
    // Reading twice must give the same object, or jobs added in one place would be unknown in
    // another.
    EXPECT_EQ(controller, registry->read(backgroundProgressControllerProvider));
    controller->fail("download:x");
    EXPECT_EQ(controller->job("download:x")->title, "Varnolet");
    EXPECT_TRUE(controller->takePendingActionsWhere([](const auto&) { return true; }).empty());
  }
}

}  // namespace
}  // namespace vn::background
