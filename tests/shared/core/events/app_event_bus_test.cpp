// The app event bus on the real main event loop: one per registry, later
// delivery in posting order, no replay, events added while handling, a
// throwing listener, and cancelling while an event is delivered. Each test
// has a bus of its own.
#include "shared/core/events/app_event_bus.h"

#include "shared/core/diagnostics/app_log.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vn::events {
namespace {

// Runs AppEventBus on the Qt event loop: add only queues an event, and listeners are called later,
// when the loop runs. The fixture gives each test a new bus and publishes it through a global
// pointer, so the free helpers can reach it. A Recorder subscribes when it is created, and drain
// posts a marker and runs the loop until that recorder has seen it. Delivery in posting order is
// what makes the marker prove that earlier events have arrived.
constexpr int kWaitMs = 5000;

// Set only between SetUp and TearDown. The helpers dereference it without a check, so they belong
// in TEST_F bodies, not in the registry test.
AppEventBus* gBus = nullptr;

AppEventBus& bus() { return *gBus; }

class AppEventBusTest : public ::testing::Test {
 protected:
  void SetUp() override { gBus = bus_.get(); }
  void TearDown() override { gBus = nullptr; }

 private:
  // GoogleTest builds a new fixture object for each test. The bus outlives the locals of the test
  // body, so recorders unsubscribe while it still exists.
  std::unique_ptr<AppEventBus> bus_ = std::make_unique<AppEventBus>();
};

// Records every event a listener receives.
struct Recorder {
  // Declared before the subscription, so it exists before the first event can arrive and is
  // destroyed after listening has ended.
  std::vector<AppEvent> seen;
  // The listener holds this, so a Recorder must stay where it was created; a copy or move would
  // leave the listener writing to the old object.
  AppEventSubscription subscription = bus().listen([this](const AppEvent& e) { seen.push_back(e); });
};

// Adds a marker and runs the loop until `recorder` has it: every event added
// before the marker has been delivered by then. The marker is then dropped.
void drain(Recorder& recorder) {
  const AppEvent marker = MilestoneCrossed{QStringLiteral("drain-marker")};
  bus().add(marker);
  // Markers compare equal, so a recorder that already holds one from another recorder's drain
  // passes without waiting again. Post all the events of a round before its first drain.
  auto has = [&] { return std::find(recorder.seen.begin(), recorder.seen.end(), marker) != recorder.seen.end(); };
  QTRY_VERIFY_WITH_TIMEOUT(has(), kWaitMs);
  std::erase(recorder.seen, marker);
}

TEST(AppEventBusRegistryTest, OneBusPerRegistryThatSubscriptionsMayOutlive) {
  // Declared outside the block so that it is still there when the registry and the test's own
  // pointer to the bus are gone.
  AppEventSubscription outliving;
  {
    services::Registry registry;
    const std::shared_ptr<AppEventBus> first = registry.read(appEventBusProvider);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(registry.read(appEventBusProvider), first) << "every reader of one registry shares its bus";
    services::Registry other;
    EXPECT_NE(other.read(appEventBusProvider), first) << "another registry has a bus of its own";
    outliving = first->listen([](const AppEvent&) {});
  }
  // It still counts as active then, and cancelling it must work without the registry.
  EXPECT_TRUE(outliving.active());
  outliving.cancel();
  EXPECT_FALSE(outliving.active());
}

TEST_F(AppEventBusTest, DeliversLaterToEveryListenerInPostingOrder) {
  const std::vector<AppEvent> events{
      SessionStarted{"s-1", "b-1"},
      SessionEnded{"s-1", "b-1", true},
      BookCompleted{"b-1", "Emma"},
      TranscriptReady{"b-1"},
      BookImported{"b-2"},
      MilestoneCrossed{"streak_7"},
      AppResumed{},
  };
  Recorder first;
  Recorder second;
  for (const AppEvent& e : events) bus().add(e);
  // The loop has not run between the adds and this check, so anything seen here would have been
  // delivered inside add.
  EXPECT_TRUE(first.seen.empty()) << "add only queues";
  drain(first);
  drain(second);
  EXPECT_EQ(first.seen, events);
  EXPECT_EQ(second.seen, events);
  EXPECT_EQ(std::get<SessionEnded>(first.seen[1]).thresholdReached, true);
  EXPECT_EQ(std::get<BookCompleted>(first.seen[2]).title, QString("Emma"));
  EXPECT_TRUE(std::holds_alternative<AppResumed>(first.seen[6]));
}

TEST_F(AppEventBusTest, NoReplayForLaterSubscribers) {
  bus().add(BookImported{"before-anyone"});  // nobody listens: lost
  // The loop has not run since the first add, yet this recorder must not get that event. A
  // listener receives what is added after it subscribed, not what is delivered after it.
  Recorder early;
  bus().add(BookImported{"queued-before-late-subscribed"});
  Recorder late;  // subscribes while that event is still queued
  bus().add(BookImported{"for-both"});
  drain(early);
  drain(late);
  EXPECT_EQ(early.seen, (std::vector<AppEvent>{BookImported{"queued-before-late-subscribed"}, BookImported{"for-both"}}));
  EXPECT_EQ(late.seen, (std::vector<AppEvent>{BookImported{"for-both"}}));
}

TEST_F(AppEventBusTest, AnEventAddedWhileHandlingComesLaterToEveryoneIncludingItsProducer) {
  std::vector<AppEvent> engine;
  AppEventSubscription engineSub = bus().listen([&](const AppEvent& e) {
    engine.push_back(e);
    if (std::holds_alternative<SessionEnded>(e)) {
      bus().add(MilestoneCrossed{"streak_3"});
      // Delivery inside add would have called this listener again and made the size 2 by now.
      EXPECT_EQ(engine.size(), 1u) << "not delivered inside the handler";
    }
  });
  Recorder other;
  bus().add(SessionEnded{"s", "b", true});
  // Waits for sizes instead of using drain: the milestone is added during delivery, so a marker
  // posted here would stand ahead of it in the queue and prove nothing about it.
  QTRY_VERIFY_WITH_TIMEOUT(other.seen.size() == 2 && engine.size() == 2, kWaitMs);
  const std::vector<AppEvent> expected{SessionEnded{"s", "b", true}, MilestoneCrossed{"streak_3"}};
  EXPECT_EQ(other.seen, expected) << "the other listener gets the ended session first";
  EXPECT_EQ(engine, expected);
}

TEST_F(AppEventBusTest, AThrowingListenerReachesNoOneElse) {
  QTemporaryDir dir;
  test::ScopedAppLog log(dir.path());
  // Subscribed ahead of the recorder, so its exception comes up before the recorder's turn. It
  // throws for the marker as well.
  AppEventSubscription thrower = bus().listen([](const AppEvent&) { throw std::runtime_error("rule failed"); });
  Recorder after;
  EXPECT_NO_THROW(bus().add(TranscriptReady{"b-9"}));
  drain(after);
  EXPECT_EQ(after.seen, (std::vector<AppEvent>{TranscriptReady{"b-9"}}));
  thrower.cancel();
  const QByteArray logged = test::appLogText(dir.path());
  EXPECT_TRUE(logged.contains("rule failed")) << logged.constData();
  EXPECT_TRUE(logged.contains("\"feature\":\"platform\"")) << logged.constData();
}

TEST_F(AppEventBusTest, CancellingDuringDeliveryStopsAtOnce) {
  std::vector<AppEvent> second;
  std::vector<AppEvent> self;
  // Created empty first, because the first listener captures it by reference before it is
  // assigned.
  AppEventSubscription secondSub;
  // An optional lets the handler destroy the subscription object itself, not just cancel it.
  std::optional<AppEventSubscription> selfSub;
  AppEventSubscription first = bus().listen([&](const AppEvent& e) {
    // This listener runs before the second one for the same event, so the cancel has to count
    // within the delivery already under way.
    if (e == AppEvent{BookImported{"one"}}) secondSub.cancel();
  });
  selfSub = bus().listen([&](const AppEvent& e) {
    self.push_back(e);
    selfSub.reset();  // destroys its own subscription while handling
  });
  secondSub = bus().listen([&](const AppEvent& e) { second.push_back(e); });
  Recorder last;
  bus().add(BookImported{"one"});
  bus().add(BookImported{"two"});
  drain(last);
  EXPECT_TRUE(second.empty()) << "cancelled before its turn for the first event";
  EXPECT_EQ(self, (std::vector<AppEvent>{BookImported{"one"}})) << "nothing after its own cancel";
  EXPECT_EQ(last.seen, (std::vector<AppEvent>{BookImported{"one"}, BookImported{"two"}}));
  EXPECT_FALSE(secondSub.active());
  EXPECT_TRUE(first.active());
}

TEST_F(AppEventBusTest, MovedSubscriptionsKeepListeningAndEndOnce) {
  Recorder recorder;
  // Moving hands over the subscription but not the target: the listener still writes to
  // recorder.seen.
  AppEventSubscription moved = std::move(recorder.subscription);
  EXPECT_FALSE(recorder.subscription.active());
  EXPECT_TRUE(moved.active());
  bus().add(AppResumed{});
  drain(recorder);
  EXPECT_EQ(recorder.seen, (std::vector<AppEvent>{AppResumed{}}));
  // Assigning an empty subscription ends the one held before.
  moved = AppEventSubscription();
  // The witness shows that the second event really was delivered, so the unchanged count of 1
  // means the old listener is gone.
  Recorder witness;
  bus().add(AppResumed{});
  drain(witness);
  EXPECT_EQ(recorder.seen.size(), 1u) << "the moved subscription ended when replaced";
}

TEST_F(AppEventBusTest, RefusedOffTheMainThread) {
  bool threw = false;
  QThread* worker = QThread::create([&] {
    // Caught inside the thread, since an exception leaving the thread function would end the
    // process.
    try {
      bus().add(AppResumed{});
    } catch (const std::logic_error&) {
      threw = true;
    }
  });
  worker->start();
  // The wait must succeed before the delete, as destroying a running QThread is fatal. It also
  // makes the flag written by the worker readable here.
  ASSERT_TRUE(worker->wait(kWaitMs));
  delete worker;
  EXPECT_TRUE(threw);
}

}  // namespace
}  // namespace vn::events
