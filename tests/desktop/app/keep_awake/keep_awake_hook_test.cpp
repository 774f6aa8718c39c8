// The keep-awake hook in a registry: it feeds the rules from what they
// follow; the real screen wake lock holds the computer awake through the
// same service, and the holds on it count their holders.
#include "desktop/app/keep_awake/keep_awake_providers.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"
#include "shared/core/platform/wakelock/screen_wake_lock.h"
#include "tests/desktop/app/keep_awake/fake_power_requests.h"

#include <QCoreApplication>
#include <QDateTime>
#include <gtest/gtest.h>

namespace vn::keepawake {
namespace {

using services::Notifier;
using services::NotifierProvider;
using services::Ref;
using test::FakePowerRequests;
using test::FakeSetter;

class Flag : public Notifier<bool> {
 public:
  Flag() : Notifier(false) {}
  void set(bool v) { setState(v); }
};
const NotifierProvider<Flag> runningFlagProvider{"runningFlagProvider",
                                                 [](Ref&) { return std::make_shared<Flag>(); }};

class Jobs : public Notifier<std::vector<PhoneJobKeepAwakeView>> {
 public:
  Jobs() : Notifier({}) {}
  void set(std::vector<PhoneJobKeepAwakeView> v) { setState(std::move(v)); }
};
const NotifierProvider<Jobs> jobsProvider{"jobsProvider",
                                          [](Ref&) { return std::make_shared<Jobs>(); }};

class RecordingWakeLock : public wakelock::ScreenWakeLock {
 public:
  std::vector<bool> toggles;
  void toggle(bool enable) override { toggles.push_back(enable); }
};

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST(KeepAwakeHook, FeedsTheRulesAndTheScreenWakeLockHoldsThroughTheSameService) {
  FakeSetter setter;
  auto api = std::make_shared<FakePowerRequests>();
  {
    services::Registry registry({
        executionStateSetterProvider.overrideWithValue(setter.setter()),
        powerRequestApiProvider.overrideWithValue(api),
        transcription::transcriptionRunningProvider.overrideWith(
            [](Ref& ref) { return ref.watch(runningFlagProvider); }),
        phoneKeepAwakeJobsProvider.overrideWith([](Ref& ref) { return ref.watch(jobsProvider); }),
        wakelock::screenWakeLockProvider.overrideWith(pcScreenWakeLock),
    });
    QObject watcher;
    registry.watch(pcKeepAwakeHookProvider, &watcher, [](const auto&) {});
    registry.read(pcKeepAwakeHookProvider);
    const std::shared_ptr<wakelock::ScreenWakeHolds> holds = registry.read(wakelock::screenWakeHoldsProvider);

    // A transcription starts: its rule holds, and so does the job queue's
    // screen wake lock. Two requests, one execution state.
    registry.notifier(runningFlagProvider)->set(true);
    settle();
    holds->acquire();
    EXPECT_EQ(api->openReasons(), (QStringList{"Varnolet is transcribing", "Varnolet is working"}));
    EXPECT_EQ(setter.calls, (std::vector<quint32>{0x80000001u}));

    // A finished phone job waits for its phone.
    registry.notifier(jobsProvider)->set({{true, false, QDateTime::currentMSecsSinceEpoch()}});
    settle();
    EXPECT_TRUE(api->openReasons().contains("Varnolet is working for your phone"));
    registry.notifier(jobsProvider)->set({{true, true, QDateTime::currentMSecsSinceEpoch()}});
    settle();
    EXPECT_FALSE(api->openReasons().contains("Varnolet is working for your phone"));

    holds->release();
    registry.notifier(runningFlagProvider)->set(false);
    settle();
    EXPECT_TRUE(api->openReasons().isEmpty());
    EXPECT_EQ(setter.calls, (std::vector<quint32>{0x80000001u, 0x80000000u}));

    holds->acquire();
    EXPECT_EQ(api->openReasons(), QStringList{"Varnolet is working"});
  }
  // The registry is gone: the screen wake lock let its hold go and the
  // service closed.
  EXPECT_TRUE(api->openReasons().isEmpty());
}

TEST(ScreenWakeHoldsTest, CountHoldersAndIgnoreAReleaseWithoutOne) {
  auto lock = std::make_shared<RecordingWakeLock>();
  services::Registry registry({wakelock::screenWakeLockProvider.overrideWithValue(lock)});
  const std::shared_ptr<wakelock::ScreenWakeHolds> holds = registry.read(wakelock::screenWakeHoldsProvider);
  holds->release();
  EXPECT_EQ(holds->count(), 0);
  EXPECT_TRUE(lock->toggles.empty());

  holds->acquire();
  holds->acquire();
  holds->release();
  EXPECT_EQ(lock->toggles, std::vector<bool>{true});
  holds->release();
  holds->release();
  EXPECT_EQ(lock->toggles, (std::vector<bool>{true, false}));
  EXPECT_EQ(holds->count(), 0);
  EXPECT_EQ(registry.read(wakelock::screenWakeHoldsProvider), holds) << "one count for the whole program";
}

}  // namespace
}  // namespace vn::keepawake
