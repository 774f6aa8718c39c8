// The keep-awake hook in a registry: it feeds the rules from what they
// follow, stands in for the screen wake lock while it runs, and puts the
// previous wake lock back when it goes.
#include "desktop/app/keep_awake/keep_awake_providers.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"
#include "shared/core/util/wakelock/screen_wake_lock.h"
#include "shared/core/util/wakelock/wakelock_guard.h"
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

TEST(KeepAwakeHook, FeedsTheRulesAndHoldsTheScreenWakeLockWhileItRuns) {
  auto previous = std::make_shared<RecordingWakeLock>();
  wakelock::ScreenWakeLock::setInstance(previous);
  FakeSetter setter;
  auto api = std::make_shared<FakePowerRequests>();
  {
    services::Registry registry({
        executionStateSetterProvider.overrideWithValue(setter.setter()),
        powerRequestApiProvider.overrideWithValue(api),
        transcription::transcriptionRunningProvider.overrideWith(
            [](Ref& ref) { return ref.watch(runningFlagProvider); }),
        phoneKeepAwakeJobsProvider.overrideWith([](Ref& ref) { return ref.watch(jobsProvider); }),
    });
    QObject watcher;
    registry.watch(pcKeepAwakeHookProvider, &watcher, [](const auto&) {});
    registry.read(pcKeepAwakeHookProvider);
    EXPECT_NE(wakelock::ScreenWakeLock::instance(), previous);

    // A transcription starts: its rule holds, and so does the job queue's
    // screen wake lock through the guard. Two requests, one execution state.
    registry.notifier(runningFlagProvider)->set(true);
    settle();
    wakelock::WakelockGuard::acquire();
    EXPECT_EQ(api->openReasons(), (QStringList{"Varnolet is transcribing", "Varnolet is working"}));
    EXPECT_EQ(setter.calls, (std::vector<quint32>{0x80000001u}));

    // A finished phone job waits for its phone.
    registry.notifier(jobsProvider)->set({{true, false, QDateTime::currentMSecsSinceEpoch()}});
    settle();
    EXPECT_TRUE(api->openReasons().contains("Varnolet is working for your phone"));
    registry.notifier(jobsProvider)->set({{true, true, QDateTime::currentMSecsSinceEpoch()}});
    settle();
    EXPECT_FALSE(api->openReasons().contains("Varnolet is working for your phone"));

    wakelock::WakelockGuard::release();
    registry.notifier(runningFlagProvider)->set(false);
    settle();
    EXPECT_TRUE(api->openReasons().isEmpty());
    EXPECT_EQ(setter.calls, (std::vector<quint32>{0x80000001u, 0x80000000u}));

    wakelock::WakelockGuard::acquire();
    EXPECT_EQ(api->openReasons(), QStringList{"Varnolet is working"});
  }
  // The registry is gone: the replacement let its hold go, the service closed,
  // and the replaced wake lock is back.
  EXPECT_TRUE(api->openReasons().isEmpty());
  EXPECT_EQ(wakelock::ScreenWakeLock::instance(), previous);
  wakelock::WakelockGuard::release();
  EXPECT_EQ(previous->toggles, std::vector<bool>{false});
  wakelock::ScreenWakeLock::setInstance(nullptr);
}

TEST(KeepAwakeHook, LeavesAWakeLockInstalledAfterItInPlace) {
  auto later = std::make_shared<RecordingWakeLock>();
  {
    services::Registry registry;
    registry.read(pcKeepAwakeHookProvider);
    wakelock::ScreenWakeLock::setInstance(later);
  }
  EXPECT_EQ(wakelock::ScreenWakeLock::instance(), later);
  wakelock::ScreenWakeLock::setInstance(nullptr);
}

TEST(WakelockGuardTest, CountsHoldersAndIgnoresAReleaseWithoutOne) {
  auto lock = std::make_shared<RecordingWakeLock>();
  wakelock::ScreenWakeLock::setInstance(lock);
  wakelock::WakelockGuard::release();
  EXPECT_EQ(wakelock::WakelockGuard::count(), 0);
  EXPECT_TRUE(lock->toggles.empty());

  wakelock::WakelockGuard::acquire();
  wakelock::WakelockGuard::acquire();
  wakelock::WakelockGuard::release();
  EXPECT_EQ(lock->toggles, std::vector<bool>{true});
  wakelock::WakelockGuard::release();
  wakelock::WakelockGuard::release();
  EXPECT_EQ(lock->toggles, (std::vector<bool>{true, false}));
  EXPECT_EQ(wakelock::WakelockGuard::count(), 0);
  wakelock::ScreenWakeLock::setInstance(nullptr);
}

}  // namespace
}  // namespace vn::keepawake
