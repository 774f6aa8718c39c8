// The stall watchdog on a hand-driven clock: the limits per stage, the two
// requeues and the failing third stall, and when it ticks at all.
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"

namespace vn::transcription::test {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Time moves only through clock_->advance(), so the tests can place a stall to the second. The
// books are 600,000 ms long, and a run that is sent nothing counts as silent from its start.
class WatchdogTest : public TranscribeJobsTest {
 protected:
  void startRun(const QString& id) {
    addBook(id, 600'000);
    ASSERT_EQ(enqueue(id), EnqueueResult::enqueued);
    ASSERT_TRUE(eventually([&] { return !engine_->runs.empty(); }));
  }
  void awaitRuns(std::size_t n) { ASSERT_TRUE(eventually([&] { return engine_->runs.size() == n; })) << n; }
};

// Every event starts the count anew. The run lasts 66 minutes in all, but no silence exceeds 11,
// which is below the 12-minute limit.
TEST_F(WatchdogTest, ARunThatSpeaksEveryElevenMinutesNeverStalls) {
  startRun(kA);
  for (int i = 0; i < 6; ++i) {
    clock_->advance(minutes(11));
    engine_->last().send(event(whisper::stage::kTranscribe, 0.1 * i));
  }
  settle();
  EXPECT_EQ(engine_->runs.size(), 1u);
  EXPECT_TRUE(job(kA)->running);
}

TEST_F(WatchdogTest, TheLimitIsLongerWhileDecodingAndMustBeExceeded) {
  startRun(kA);
  engine_->last().send(event(whisper::stage::kDecode));
  clock_->advance(minutes(25));
  settle();
  EXPECT_EQ(engine_->runs.size(), 1u) << "1,500 s exactly is not more than the limit";
  // Brings the silence to 1,560 s, over the 1,500 s limit. The stalled run is cancelled, its token
  // included, and the job gets a second run.
  clock_->advance(seconds(60));
  awaitRuns(2);
  EXPECT_TRUE(engine_->runs[0]->cancelled);
  EXPECT_TRUE(engine_->runs[0]->request.token->cancelled());

  // Any other stage, "decoding" among them, has 720 s.
  engine_->last().send(event("decoding"));
  clock_->advance(minutes(12));
  settle();
  EXPECT_EQ(engine_->runs.size(), 2u);
  clock_->advance(seconds(60));
  awaitRuns(3);
}

TEST_F(WatchdogTest, TwoStallsRequeueAndTheThirdFailsUnlessTheRunEndedBetween) {
  startRun(kA);
  // 13 minutes are 780 s, over the limit of 720 s. Runs 1 and 2 are replaced in this way; the
  // stall of run 3 fails the job.
  clock_->advance(minutes(13));
  awaitRuns(2);
  clock_->advance(minutes(13));
  awaitRuns(3);
  clock_->advance(minutes(13));
  ASSERT_TRUE(eventually([&] { return job(kA)->stage == job_stage::kError; }));
  EXPECT_EQ(job(kA)->error, std::optional<QString>(job_code::kTranscriptionStalled));
  EXPECT_FALSE(job(kA)->running);
  EXPECT_EQ(engine_->runs.size(), 3u);
  EXPECT_FALSE(controller().wakeHeld());
  EXPECT_EQ(clock_->activeTimers(), 0) << "no tick without a wake hold";

  // A run that ends between two stalls counts from 0 again.
  EXPECT_EQ(enqueue(kA), EnqueueResult::enqueued);
  awaitRuns(4);
  clock_->advance(minutes(13));
  awaitRuns(5);
  // An ordinary failure after one stall. If that stall were still counted, run 6 would bring the
  // second and run 7 the third, and run 8 would never start.
  engine_->last().send(TranscribeProgress::error("decoder broke"));
  EXPECT_EQ(enqueue(kA), EnqueueResult::enqueued);
  awaitRuns(6);
  clock_->advance(minutes(13));
  awaitRuns(7);
  clock_->advance(minutes(13));
  awaitRuns(8);
}

TEST_F(WatchdogTest, AJobWaitingForItsModelIsNeverStalled) {
  // Holds the model back, so the job stays in its waiting stage. No timer is active there, and a
  // whole hour passes without a stall; the watch begins with the run.
  modelGate_ = async::Promise<std::monostate>();
  addBook(kA, 600'000);
  ASSERT_EQ(enqueue(kA), EnqueueResult::enqueued);
  settle();
  EXPECT_TRUE(job(kA)->waitingForModel);
  EXPECT_EQ(clock_->activeTimers(), 0);
  clock_->advance(minutes(60));
  settle();
  EXPECT_EQ(job(kA)->stage, job_stage::kWaitingForModel);
  modelGate_->complete(std::monostate{});
  awaitRuns(1);
  EXPECT_TRUE(controller().wakeHeld());
}

}  // namespace
}  // namespace vn::transcription::test
