// A speed test on a computer too busy to finish its first try: the real rig
// over a real crew of lane workers and the fake bridge, whose piece runs
// until it is aborted, on a hand-driven clock. The test shows progress while
// the try runs, ends when the try's time limit passes, and the words the
// dialog shows name that limit and what the user can do.
#include "shared/core/prefs/preference_store.h"
#include "shared/core/util/async/promise.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/core/whisper/crew/speed_rig.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "shared/core/whisper/speed/speed_test_runner.h"
#include "shared/features/transcription/speed_test_view.h"
#include "shared/features/transcription/transcription_copy.h"
#include "tests/shared/core/whisper/crew/crew_test_support.h"
#include "tests/support/await_task.h"

namespace vn::transcription::test {
namespace {

using namespace std::chrono_literals;
using vn::test::await;
using whisper::SpeedTestStage;
using whisper::SpeedTestStatus;

// The fake bridge reads the first sample: 2 runs the piece until its abort.
const std::vector<float> kUntilAborted{2.0f, 0.0f};

QCoro::Task<void> into(QCoro::Task<whisper::SpeedTestOutcome> task, async::Promise<whisper::SpeedTestOutcome> out) {
  whisper::SpeedTestOutcome outcome = co_await std::move(task);
  out.complete(std::move(outcome));
}

class SpeedTestTimeLimitTest : public whisper::test::CrewFixture {
 protected:
  std::shared_ptr<whisper::SpeedTestRunner> runner(std::shared_ptr<whisper::SpeedTestStore> store) {
    whisper::SpeedTestRunnerParts parts;
    parts.store = std::move(store);
    parts.threads = 2;
    parts.ensureModel = [](whisper::EngineModel, std::function<void(double)>) -> QCoro::Task<bool> { co_return true; };
    parts.modelPath = [this](whisper::EngineModel model) -> QCoro::Task<QString> {
      co_return dir_.filePath(whisper::engineModelFileName(model));
    };
    parts.modelBytes = [](whisper::EngineModel) { return qint64(1) << 26; };
    parts.onStatus = [this](const SpeedTestStatus& status) { statuses_.push_back(status); };
    parts.clock = clock_;
    return std::make_shared<whisper::SpeedTestRunner>(std::move(parts));
  }

  const std::shared_ptr<clock::ManualClock> clock_ = std::make_shared<clock::ManualClock>(1'000'000);
  std::vector<SpeedTestStatus> statuses_;
};

TEST_F(SpeedTestTimeLimitTest, ATryPastItsTimeLimitEndsTheTestSayingWhyAndWhatToDo) {
  const auto store = await(whisper::SpeedTestStore::open(
      prefs::PreferenceStore::inMemory(), dir_.filePath(QString::fromLatin1(whisper::SpeedTestStore::kMarkerFileName)),
      clock_));
  const whisper::DesktopEnginePrefs prefs{whisper::EngineModel::tiny, false};
  const whisper::HardwareRead hardware = whisper::HardwareRead::processorOnly();
  const auto test = runner(store);
  async::Promise<whisper::SpeedTestOutcome> ended;
  into(test->run(false, false, hardware, whisper::SpeedKey::of(hardware, prefs, false), prefs,
                 whisper::SpeedSample{kUntilAborted, {QStringLiteral("words")}}),
       ended);

  // The warm-up of the first try is under way and the dialog says so.
  ASSERT_TRUE(whisper::test::FakeBridge::waitFor("piecesWaiting", 1));
  ASSERT_FALSE(statuses_.empty());
  const SpeedTestView trying = speedTestViewOf(statuses_.back());
  EXPECT_EQ(trying.phase, SpeedTestPhase::trying);
  EXPECT_EQ(TranscriptionCopy::speedStatus(trying).value_or(QString()), "Trying Tiny on the processor");
  EXPECT_FALSE(ended.isCompleted());

  // Just short of the limit the try goes on; at the limit it is aborted.
  clock_->advance(119s);
  drainEvents();
  EXPECT_FALSE(ended.isCompleted());
  clock_->advance(1s);
  const whisper::SpeedTestOutcome outcome = await(ended.wait());

  EXPECT_EQ(outcome.problem, whisper::SpeedTestProblem::nothingMeasured);
  const SpeedTestView failed = speedTestViewOf(statuses_.back());
  EXPECT_EQ(failed.phase, SpeedTestPhase::failed);
  EXPECT_EQ(failed.trouble, SpeedTestTrouble::couldNotFinish);
  EXPECT_EQ(TranscriptionCopy::speedCause(failed).value_or(QString()),
            "A try ran past its time limit of 120 s, so it could not be timed. Other programs are probably keeping "
            "the processor busy: close them or let them finish, then run the speed test again in Settings.");
  EXPECT_TRUE(store->badFor(hardware.processorFingerprint()).empty()) << "a busy computer marks nothing bad";
}

}  // namespace
}  // namespace vn::transcription::test
