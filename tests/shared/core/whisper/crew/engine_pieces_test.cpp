// The small pieces of the engine: thread counts, PCM samples, worker
// breadcrumbs, words of a window, card ordinals and memory, the follower
// count, awake-time waits and the cancel token.
#include "shared/core/ebook/word_timing.h"
#include "shared/core/util/async/promise.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/core/whisper/crew/awake_wait.h"
#include "shared/core/whisper/crew/chunk_words.h"
#include "shared/core/whisper/crew/engine_crew.h"
#include "shared/core/whisper/crew/lane_devices.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/core/whisper/engine_threads.h"
#include "shared/core/whisper/pcm_samples.h"
#include "shared/core/whisper/worker_crumb.h"
#include "tests/shared/core/whisper/crew/crew_test_support.h"
#include "tests/support/await_task.h"

#include <stdexcept>

namespace vn::whisper::test {
namespace {

using namespace std::chrono_literals;
// Pins down the engine's small rules with tables of inputs and expected results, so a changed
// bound or rounding shows as one failing row. The wait tests move time by hand on a ManualClock
// and end their waits by completing promises, so no result depends on real time passing. Tests
// that touch the bridge or the log run on CrewFixture, and point the search folder at a fake or an
// empty folder to choose what the code under test can load.
constexpr qint64 kMiB = 1048576;
constexpr qint64 kGiB = 1024 * kMiB;

// Half rounds down before the bounds apply: 11 processors give 5, 9 give 4, 32 give 16 and are cut
// to 8. The lower bound wins even on one processor. The second argument must not change the
// result.
TEST(EngineThreadsTest, HalfTheProcessorsBetweenFourAndEight) {
  const std::pair<int, int> cases[] = {{1, 4}, {6, 4}, {9, 4}, {10, 5}, {11, 5}, {12, 6}, {16, 8}, {32, 8}};
  for (const auto& [processors, threads] : cases) {
    EXPECT_EQ(whisperThreadsFor(processors, false), threads) << processors;
    EXPECT_EQ(whisperThreadsFor(processors, true), threads) << processors;
  }
  // The expected value is worked out from the running machine's own processor count, so the test
  // passes on any host.
  EXPECT_EQ(engineThreadCount(), whisperThreadsFor(QThread::idealThreadCount(), false));
  EXPECT_EQ(speedTestThreadCount(), std::max(1, QThread::idealThreadCount())) << "the speed test shares them all";
}

TEST(PcmSamplesTest, SignedLittleEndianOver32768) {
  // The bytes 00 80 are the low and high half of 0x8000, which is -32768 as a signed number and so
  // exactly -1. The bytes ff 7f are 32767, the largest sample, which stays just under 1. Dividing
  // by a power of two is exact here, so the floats can be compared with EXPECT_EQ.
  const auto samples = pcmFromS16le(QByteArray::fromHex("0080ff7f"));
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0], -1.0f);
  EXPECT_EQ(samples[1], 32767.0f / 32768.0f);
  EXPECT_EQ(pcmFromS16le(QByteArray::fromHex("010000")), std::vector<float>{1.0f / 32768.0f}) << "odd byte ignored";
  EXPECT_TRUE(pcmFromS16le(QByteArray()).empty());
}

TEST(ChunkWordsTest, TrimsShiftsAndDropsWhisperTokens) {
  // Record times count from the start of the window. The list mixes real words with control tokens
  // and a text of spaces only, which is empty once trimmed.
  const std::vector<VnWordRecord> records{
      {1200, 1500, 0.75, QStringLiteral(" hello ")}, {1500, 1600, 0.5, QStringLiteral("[_TT_150]")},
      {1600, 1700, 0.5, QStringLiteral("[BLANK_AUDIO]")}, {1700, 1800, 0.25, QStringLiteral("[Music]")},
      {1800, 1900, 0.5, QStringLiteral("   ")}, {1900, 2000, 0.5, QStringLiteral("[_BEG_]")},
      {2000, 2100, 0.5, QStringLiteral("wörld")}};
  // The window starts at 60000 ms, so 1200..1500 becomes 61200..61500. Order and probability are
  // kept, and dropping a record does not move its neighbours.
  EXPECT_EQ(mapChunkWords(records, 60000),
            (std::vector<PieceWord>{{QStringLiteral("hello"), 61200, 61500, 0.75},
                                    {QStringLiteral("[Music]"), 61700, 61800, 0.25},
                                    {QStringLiteral("wörld"), 62000, 62100, 0.5}}));
}

// The crew drops exactly the words the transcript rules call control tokens.
TEST(ChunkWordsTest, TheSpecialTokenPattern) {
  // Accepted are capitals in brackets, with an optional leading underscore and further groups of
  // capitals or digits, each after a single underscore.
  for (const char* token : {"[_BEG_]", "[BLANK_AUDIO]", "[_TT_150]", "[SOT]", "[_EOT]", "[A_1_B2]"}) {
    EXPECT_TRUE(ebook::isSpecialToken(QString::fromUtf8(token))) << token;
  }
  // Each text breaks one rule: lower case, missing brackets, nothing between them, a doubled
  // underscore, text after the bracket, a digit first, or a hyphen. [Music] has to stay, since it
  // is kept as a word.
  for (const char* text : {"[Music]", "[music]", "BLANK_AUDIO", "[]", "[_]", "[A__B]", "[_TT_150] x", "[1A]", "[A-B]"}) {
    EXPECT_FALSE(ebook::isSpecialToken(QString::fromUtf8(text))) << text;
  }
}

TEST(LaneDevicesTest, TheCardsOrdinalFollowsItsName) {
  const QStringList cards{QStringLiteral("Card A"), QStringLiteral(" Card B ")};
  EXPECT_EQ(gpuOrdinalByName(cards, 0, QString()), 0);
  EXPECT_EQ(gpuOrdinalByName(cards, 0, QStringLiteral("   ")), 0);
  // An unknown name leaves the given ordinal as it was, here 0 and then 3, even though 3 lies
  // outside the list.
  EXPECT_EQ(gpuOrdinalByName(cards, 0, QStringLiteral("Card C")), 0);
  EXPECT_EQ(gpuOrdinalByName(cards, 3, QStringLiteral("Card C")), 3);
  // Both sides are trimmed before they are compared, so "Card B " finds " Card B " at 1 whatever
  // ordinal was given, including -1 and 7.
  for (const int given : {-1, 0, 1, 7}) EXPECT_EQ(gpuOrdinalByName(cards, given, QStringLiteral("Card B ")), 1) << given;
  // With two cards of one name, a search from the front would answer 0 and move the work to the
  // other card. A given ordinal that already carries the name is kept.
  EXPECT_EQ(gpuOrdinalByName({QStringLiteral("X"), QStringLiteral("X")}, 1, QStringLiteral("X")), 1) << "already there";
}

class LaneBridgeTest : public CrewFixture {};

TEST_F(LaneBridgeTest, FreeBytesOnlyForAKnownCardWithATotal) {
  QTemporaryDir empty;
  VarnoletFfi::setSearchFolder(empty.path());
  EXPECT_EQ(freeOn(-1), -1) << "asks no bridge";
  FakeBridge::use();
  FakeBridge::setText("devices", QStringLiteral("Card A"));
  FakeBridge::set("gpuFree", 5 * kGiB);
  EXPECT_EQ(freeOn(0), -1) << "a total of 0";
  FakeBridge::set("gpuTotal", 8 * kGiB);
  EXPECT_EQ(freeOn(0), 5 * kGiB);
  // The fake lists one card, so ordinal 1 is refused by the bridge and becomes -1, the same answer
  // as for an unknown amount.
  EXPECT_EQ(freeOn(1), -1) << "no such card";
  EXPECT_EQ(gpuDescriptions(), QStringList{"Card A"});
}

TEST_F(LaneBridgeTest, WorkerCrumbsReachTheCrashLogAndNeverThrow) {
  workerCrumb(QStringLiteral("worker 1 close"));
  EXPECT_EQ(FakeBridge::lines("crumbs"), QStringList{"worker 1 close"});
  QTemporaryDir empty;
  VarnoletFfi::setSearchFolder(empty.path());
  EXPECT_NO_THROW(workerCrumb(QStringLiteral("no library")));
  // A library that loads but lacks an export is a different failure from no library at all, and a
  // breadcrumb must not throw in either case.
  FakeBridge::use(FakeBridge::partialFolder());
  EXPECT_NO_THROW(workerCrumb(QStringLiteral("partial")));
}

// The lead is one of the pieces and already holds its state, so it is taken off at the end. In the
// first row 2 GiB + 600 MiB less the 512 MiB reserve leaves room for 2 more states, and min(4, 2 +
// 1) - 1 gives 2. A state size of 0 or less cannot be divided by, so only the piece count limits:
// 3 pieces give 2.
TEST(FollowersForTest, CardMemoryCapsTheFollowers) {
  struct Case {
    int pieces;
    qint64 stateBytes;
    qint64 freeAfter;
    int followers;
  };
  const Case cases[] = {
      {4, kGiB, 2 * kGiB + 600 * kMiB, 2},  // min(4, 2 + 1) - 1
      {4, kGiB, 10 * kGiB, 3},
      {1, kGiB, 10 * kGiB, 0},
      {4, kGiB, -1, 0},                     // free memory unknown
      {4, kGiB, 511 * kMiB, 0},             // below the reserve
      {4, kGiB, 512 * kMiB, 0},             // exactly the reserve: room for none beyond the lead
      {4, 0, 512 * kMiB, 3},                // state size unknown
      {3, -5, 600 * kMiB, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopCrew::followersFor(c.pieces, c.stateBytes, c.freeAfter), c.followers)
        << c.pieces << " " << c.stateBytes << " " << c.freeAfter;
  }
}

TEST(AwakeWaitTest, TheTickIsATwentiethBetweenFiveAndThreeHundredMs) {
  // A twentieth of 50 ms is 2.5 ms, raised to 5. A twentieth of 330 s is 16.5 s, cut to 300 ms.
  EXPECT_EQ(pollFor(50ms), 5ms);
  EXPECT_EQ(pollFor(1000ms), 50ms);
  EXPECT_EQ(pollFor(6000ms), 300ms);
  EXPECT_EQ(pollFor(330s), 300ms);
}

TEST(AwakeWaitTest, ASleepDoesNotCountTowardsTheLimit) {
  auto clock = std::make_shared<clock::ManualClock>(1000);
  const async::Promise<int> never;
  auto wait = waitActive(clock, never.gate(), 330s);
  clock->advance(100s);
  clock->sleep(10min);
  clock->advance(1ms);  // the overdue tick: a ten-minute gap, not counted
  clock->advance(229s);
  // 100 s and 229 s make 329 s awake, just under the limit. With the sleep counted the wait would
  // have ended long before.
  EXPECT_FALSE(wait.isReady());
  clock->advance(2s);
  const AwakeWait ended = vn::test::await(std::move(wait));
  EXPECT_EQ(ended.end, WaitEnd::limit);
  EXPECT_EQ(ended.awake, 330s);
}

TEST(AwakeWaitTest, EndsWithTheFirstOfDoneLimitOrCancel) {
  auto clock = std::make_shared<clock::ManualClock>();
  const async::Promise<int> watched;
  const async::Promise<int> cancelled;
  // A limit of zero or less ends the wait without the clock moving, although the watched gate is
  // still open.
  EXPECT_EQ(vn::test::await(waitActive(clock, watched.gate(), 0ms)).end, WaitEnd::limit);
  EXPECT_EQ(vn::test::await(waitActive(clock, watched.gate(), -1ms)).end, WaitEnd::limit);

  auto done = waitActive(clock, watched.gate(), 10s, cancelled.gate());
  clock->advance(3s);
  watched.complete(1);
  const AwakeWait doneEnd = vn::test::await(std::move(done));
  EXPECT_EQ(doneEnd.end, WaitEnd::done);
  EXPECT_EQ(doneEnd.awake, 3s);

  // A fresh promise is needed, because the completed one would end the next wait as done before
  // the cancel could.
  const async::Promise<int> other;
  auto cancel = waitActive(clock, other.gate(), 10s, cancelled.gate());
  cancelled.complete(1);
  EXPECT_EQ(vn::test::await(std::move(cancel)).end, WaitEnd::cancelled);

  auto limit = waitActive(clock, other.gate(), 10s);
  clock->advance(9900ms);  // 33 ticks of 300 ms
  EXPECT_FALSE(limit.isReady());
  clock->advance(300ms);  // the limit is seen at the next tick
  // The tick that sees the limit comes at 10.2 s, yet the awake time reported is cut to 10 s.
  EXPECT_EQ(vn::test::await(std::move(limit)), (AwakeWait{WaitEnd::limit, 10s}));
}

TEST(AwakeWaitTest, AWallWaitCountsSleepToo) {
  auto clock = std::make_shared<clock::ManualClock>();
  const async::Promise<int> port;
  auto late = waitWall(clock, port.gate(), 120s);
  clock->sleep(200s);
  // The sleep alone leaves the timer overdue; this small step lets it run, and it finds 200 s gone
  // against a limit of 120 s.
  clock->advance(1ms);
  EXPECT_FALSE(vn::test::await(std::move(late)));
  auto inTime = waitWall(clock, port.gate(), 120s);
  port.complete(1);
  EXPECT_TRUE(vn::test::await(std::move(inTime)));
}

class TranscribeCancelTokenTest : public CrewFixture {};

TEST_F(TranscribeCancelTokenTest, CancelActsOnceActionsFirstThenCallbacks) {
  TranscribeCancelToken token;
  std::vector<QString> order;
  token.bindProgress(1, [&] { order.push_back("cell 1"); });
  // An action that throws must not keep the later ones from running, and unlike a failing callback
  // it leaves no log line.
  token.bindProgress(2, [&] { throw std::runtime_error("cell gone"); });
  token.bindProgress(3, [&] { order.push_back("cell 3 first"); });
  token.bindProgress(3, [&] { order.push_back("cell 3"); });  // replaces
  token.bindProgress(4, [&] { order.push_back("cell 4"); });
  token.unbindProgress(4);
  token.whenCancelled([&] { order.push_back("callback a"); });
  token.whenCancelled([&] { throw std::runtime_error("callback failed"); });
  token.whenCancelled([&] { order.push_back("callback c"); });
  EXPECT_FALSE(token.cancelled());
  token.cancel();
  // A second cancel must run nothing again; the order checked below would otherwise hold each
  // entry twice.
  token.cancel();
  EXPECT_TRUE(token.cancelled());
  EXPECT_EQ(order, (std::vector<QString>{"cell 1", "cell 3", "callback a", "callback c"}));
  EXPECT_EQ(logTexts(QStringLiteral("transcribe-cancel")), QStringList{"callback failed"});
  order.clear();
  // On a token that is already cancelled, new callbacks and actions run at once, and an exception
  // from such an action must not leave bindProgress.
  token.whenCancelled([&] { order.push_back("late callback"); });
  token.bindProgress(5, [&] { order.push_back("late cell"); });
  token.bindProgress(6, [&] { throw std::runtime_error("ignored"); });
  EXPECT_EQ(order, (std::vector<QString>{"late callback", "late cell"}));
}

}  // namespace
}  // namespace vn::whisper::test
