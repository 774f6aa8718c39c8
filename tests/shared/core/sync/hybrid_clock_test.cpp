// The stamp clock's peer observation and the trigger exemption list.
#include <gtest/gtest.h>

#include <QDateTime>

#include "shared/core/sync/desktop_job_state.h"
#include "shared/core/util/clock/hybrid_clock.h"

namespace vn::sync {
namespace {

TEST(HybridClock, AcceptsOnlyNewerStampsWithinADayAhead) {
  const qint64 now = 1'700'000'000'000;
  HybridClock clock([now] { return now; });
  std::vector<qint64> accepted;
  // The hook runs only for stamps that are kept, so the list counts acceptances.
  clock.onPeerStamp = [&](qint64 s) { accepted.push_back(s); };

  // The order matters, since each stamp is judged against the last one kept. A lead of exactly
  // kMaxPeerLeadMs passes and one millisecond more does not.
  struct Case {
    qint64 stamp;
    bool accepted;
  } cases[] = {
      {now - 5000, true},                               // first stamp
      {now - 5000, false},                              // not newer
      {now - 6000, false},                              // older
      {now + HybridClock::kMaxPeerLeadMs, true},        // exactly a day ahead
      {now + HybridClock::kMaxPeerLeadMs + 1, false},  // beyond a day ahead
  };
  qint64 expectedLast = 0;
  for (const Case& c : cases) {
    const size_t before = accepted.size();
    clock.observePeer(c.stamp);
    if (c.accepted) expectedLast = c.stamp;
    EXPECT_EQ(accepted.size(), before + (c.accepted ? 1 : 0)) << c.stamp;
    EXPECT_EQ(clock.lastPeerStampMs(), expectedLast);
  }
  // Observing peers does not count as issuing a stamp.
  EXPECT_EQ(clock.lastIssuedStampMs(), 0);
}

TEST(HybridClock, WithoutHookStillKeepsTheStampAndUsesTheWallClock) {
  HybridClock clock;
  // The two clock reads happen at different moments, so up to a second between them is allowed.
  EXPECT_NEAR(static_cast<double>(clock.nowMs()), static_cast<double>(QDateTime::currentMSecsSinceEpoch()), 1000.0);
  EXPECT_EQ(clock.lastPeerStampMs(), 0);
  const qint64 stamp = clock.nowMs() - 10;
  clock.observePeer(stamp);
  EXPECT_EQ(clock.lastPeerStampMs(), stamp);
  clock.observePeer(stamp - 1);
  EXPECT_EQ(clock.lastPeerStampMs(), stamp) << "an older stamp is not kept";
  // The day's lead is measured against the wall clock.
  clock.observePeer(QDateTime::currentMSecsSinceEpoch() + HybridClock::kMaxPeerLeadMs + 60'000);
  EXPECT_EQ(clock.lastPeerStampMs(), stamp);
  // A minute on either side of the limit keeps the time spent running the test from changing the
  // answer.
  const qint64 ahead = QDateTime::currentMSecsSinceEpoch() + HybridClock::kMaxPeerLeadMs - 60'000;
  clock.observePeer(ahead);
  EXPECT_EQ(clock.lastPeerStampMs(), ahead);
}

TEST(DesktopJobState, TriggerExemptListIsTheTerminalStatesThenTwoWaitingOnes) {
  // The text is a complete SQL list with quotes and parentheses, ready to follow IN. The
  // comparison is exact, so a reordered or renamed state fails here.
  EXPECT_EQ(DesktopJobState::triggerExemptSqlList().toStdString(),
            "('done','failed','cancelled','stale','waiting_for_audio','importing')");
}

}  // namespace
}  // namespace vn::sync
