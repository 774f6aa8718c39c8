// PcKeepAwakeRules on a hand-driven clock: the upload quiet time, the
// phone-results deadlines, the shared phone request, and dispose.
#include "desktop/app/keep_awake/pc_keep_awake_rules.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/desktop/app/keep_awake/fake_power_requests.h"

#include <gtest/gtest.h>

namespace vn::keepawake {
namespace {

using namespace std::chrono_literals;
using test::FakePowerRequests;
using test::FakeSetter;

// Epoch milliseconds, the unit of the clock's start value and of the terminal times below, so the
// deadlines can be written as plain sums.
constexpr qint64 kTenOClock = 1'700'000'000'000;  // any fixed instant
constexpr qint64 kMinute = 60'000;

// Each test gets a fresh set of these members, built in the order they are declared. The order
// matters: keepAwake takes its setter function and api from the members above it, and rules takes
// keepAwake and clock, so it comes last and is destroyed first.
class RulesTest : public ::testing::Test {
 protected:
  // Reads the fake power interface, not keepAwake, so a test sees the requests really open and can
  // compare them with liveHolds().
  QStringList reasons() const { return api->openReasons(); }

  FakeSetter setter;
  std::shared_ptr<FakePowerRequests> api = std::make_shared<FakePowerRequests>();
  std::shared_ptr<PcKeepAwake> keepAwake =
      PcKeepAwake::create(setter.setter(), api, [](const QString&) {});
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(kTenOClock);
  PcKeepAwakeRules rules{keepAwake, clock};
};

TEST_F(RulesTest, UploadHoldEnds120SecondsAfterTheLastActivity) {
  rules.uploadActivity();
  EXPECT_EQ(reasons(), QStringList{"Varnolet is working for your phone"});
  // 100 s is still inside the first 120 s window. The second activity moves the end to 220 s, so
  // the check at 219.999 s fails if the rule keeps the first deadline.
  clock->advance(100s);
  rules.uploadActivity();
  clock->advance(119'999ms);
  EXPECT_EQ(reasons(), QStringList{"Varnolet is working for your phone"});
  clock->advance(1ms);  // 220 s after the first activity
  EXPECT_TRUE(reasons().isEmpty());
  EXPECT_EQ(keepAwake->liveHolds(), 0);
  // A single create over both activities shows that the second one prolonged the open hold.
  // Releasing and holding again would have made a second request.
  EXPECT_EQ(std::count(api->calls.begin(), api->calls.end(),
                       "create Varnolet is working for your phone"),
            1);
}

TEST_F(RulesTest, PhoneResultsAreHeldUntilTheEarlierOfTenMinutesAfterTheEndAndTenFromNow) {
  // One list of phone jobs and the hold it should cause. Rows without a firstCheck expect no hold,
  // and their heldUntil stays 0 and is not read.
  struct Case {
    const char* name;
    std::vector<PhoneJobKeepAwakeView> views;
    std::optional<qint64> firstCheck;  // when the rule looks again; none: no hold at all
    qint64 heldUntil = 0;
  };
  // The deadline of a job is its terminal time plus ten minutes, but one look holds for at most
  // ten minutes. With a terminal time 15 minutes ahead the looks fall at 10 minutes (held to 20),
  // at 20 (held to 25) and at 25, where the hold ends. With several jobs the latest deadline wins:
  // 8 and 3 minutes ago leave 2 and 7 minutes, so 7. A deadline equal to now counts as past, hence
  // no hold for a job that ended exactly ten minutes ago.
  const std::vector<Case> cases{
      {"ready at ten, not acknowledged", {{true, false, kTenOClock}}, kTenOClock + 10 * kMinute,
       kTenOClock + 10 * kMinute},
      {"ended four minutes ago", {{true, false, kTenOClock - 4 * kMinute}},
       kTenOClock + 6 * kMinute, kTenOClock + 6 * kMinute},
      // Ten minutes from now at each look, until its own deadline has come.
      {"terminal time in the future", {{true, false, kTenOClock + 15 * kMinute}},
       kTenOClock + 10 * kMinute, kTenOClock + 25 * kMinute},
      {"the latest of several deadlines",
       {{true, false, kTenOClock - 8 * kMinute}, {true, false, kTenOClock - 3 * kMinute}},
       kTenOClock + 7 * kMinute, kTenOClock + 7 * kMinute},
      {"acknowledged", {{true, true, kTenOClock}}, std::nullopt},
      {"not ready", {{false, false, kTenOClock}}, std::nullopt},
      {"no terminal time", {{true, false, std::nullopt}}, std::nullopt},
      {"ended ten minutes ago", {{true, false, kTenOClock - 10 * kMinute}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clock, requests and service are new for each row, so neither moved time nor a leftover timer
    // reaches the next one. The setter is shared because its calls are not checked here.
    auto localClock = std::make_shared<clock::ManualClock>(kTenOClock);
    auto localApi = std::make_shared<FakePowerRequests>();
    auto service = PcKeepAwake::create(setter.setter(), localApi, [](const QString&) {});
    PcKeepAwakeRules local(service, localClock);
    local.phoneJobs(c.views);
    if (!c.firstCheck) {
      EXPECT_EQ(service->liveHolds(), 0);
      // Without a hold there must be no timer either, or the rule would wake up for nothing.
      EXPECT_EQ(localClock->activeTimers(), 0);
      continue;
    }
    EXPECT_EQ(localApi->openReasons(), QStringList{"Varnolet is working for your phone"});
    // One millisecond before the look the hold and its single timer are still there, which pins
    // the end from below.
    localClock->advanceTo(*c.firstCheck - 1);
    EXPECT_EQ(service->liveHolds(), 1);
    EXPECT_EQ(localClock->activeTimers(), 1);
    localClock->advanceTo(*c.firstCheck);
    // Taken by the row with the future terminal time: its first look renews the hold instead of
    // ending it.
    if (c.heldUntil > *c.firstCheck) {
      EXPECT_EQ(service->liveHolds(), 1);
      localClock->advanceTo(c.heldUntil - 1);
      EXPECT_EQ(service->liveHolds(), 1);
      localClock->advanceTo(c.heldUntil);
    }
    EXPECT_EQ(service->liveHolds(), 0);
    EXPECT_EQ(localClock->activeTimers(), 0);
  }
}

TEST_F(RulesTest, AnAcknowledgementReleasesTheHoldWhenTheNextListArrives) {
  rules.phoneJobs({{true, false, kTenOClock}});
  clock->advance(3min);
  EXPECT_EQ(keepAwake->liveHolds(), 1);
  // A new list replaces the earlier one. Without it the hold would run seven more minutes; with
  // the job acknowledged, both the hold and its pending timer go at once.
  rules.phoneJobs({{true, true, kTenOClock}});
  EXPECT_EQ(keepAwake->liveHolds(), 0);
  EXPECT_EQ(clock->activeTimers(), 0);
}

TEST_F(RulesTest, UploadsAndWaitingResultsShareOnePhoneRequest) {
  rules.uploadActivity();
  rules.phoneJobs({{true, false, kTenOClock}});
  rules.transcribing(true);
  // Three holds but two reasons, since uploads and waiting results use the same text and so the
  // same request.
  EXPECT_EQ(keepAwake->liveHolds(), 3);
  EXPECT_EQ(reasons(),
            (QStringList{"Varnolet is working for your phone", "Varnolet is transcribing"}));

  clock->advance(2min);  // uploads went quiet; the results still wait
  EXPECT_EQ(keepAwake->liveHolds(), 2);
  EXPECT_EQ(reasons().count("Varnolet is working for your phone"), 1);

  // Repeating the current state must not add a hold; otherwise the single transcribing(false)
  // below would leave one behind.
  rules.transcribing(true);  // already held
  EXPECT_EQ(keepAwake->liveHolds(), 2);
  rules.transcribing(false);
  EXPECT_EQ(reasons(), QStringList{"Varnolet is working for your phone"});
}

TEST_F(RulesTest, DisposeReleasesEveryHoldAndStopsTheRules) {
  rules.uploadActivity();
  rules.phoneJobs({{true, false, kTenOClock}});
  rules.transcribing(true);
  rules.dispose();
  EXPECT_EQ(keepAwake->liveHolds(), 0);
  EXPECT_TRUE(reasons().isEmpty());
  EXPECT_EQ(clock->activeTimers(), 0);

  // The same three calls that opened holds above now have no effect, so late callers cannot keep
  // the PC awake after dispose.
  rules.uploadActivity();
  rules.transcribing(true);
  rules.phoneJobs({{true, false, kTenOClock}});
  EXPECT_EQ(keepAwake->liveHolds(), 0);
  // Two calls in the whole test: one when the first hold opened and one when the last was gone.
  // The second and third hold did not repeat the first call.
  EXPECT_EQ(setter.calls, (std::vector<quint32>{0x80000001u, 0x80000000u}));
}

}  // namespace
}  // namespace vn::keepawake
