// The desktop transcription service over the real job queue (a real library
// file, real coverage files, a scripted engine): the job views, the stored
// state of books without a job, the current-job pick, the pace of a run and
// the commands.
#include "desktop/features/transcription/real_transcription_service.h"

#include "shared/core/platform/platform_caps.h"
#include "shared/features/transcription/job_store.h"
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"

namespace vn::transcription::test {
namespace {

using repositories::TranscriptionJob;
using repositories::TranscriptionPhase;
using repositories::TranscriptStatus;

// Adds the desktop service to the job queue fixture. The service is a member of this derived
// class, so it is destroyed before the base members it reads, such as the controller and the DAO.
class RealTranscriptionServiceTest : public TranscribeJobsTest {
 protected:
  // The service is built on the first call and then reused, so `available` counts only on the call
  // that builds it. A test that wants the other value must reset `service_` first. `controller()`
  // runs before `controller_` is copied into the parts.
  RealTranscriptionService& service(bool available = true) {
    if (!service_) {
      controller();
      RealTranscriptionServices s;
      s.jobs = controller_;
      // The DAO is looked up when the service asks for it, through `this`, so the fixture must
      // outlive the service.
      s.books = [this] { return dao_; };
      s.sidecars = transcripts::TranscriptSidecars::standard(paths_);
      s.available = available;
      // The platform is fixed so that the wording of the unavailable reason does not depend on the
      // machine that runs the tests.
      s.platform = platform::VnPlatform::windows;
      service_ = std::make_unique<RealTranscriptionService>(std::move(s));
    }
    return *service_;
  }
  // The latest view of a stream once it holds one.
  static std::optional<TranscriptionJob> latest(const std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>>& s) {
    // The outer optional says whether the stream has produced anything, the inner one whether
    // there is a view. A stream that stays silent until the wait ends gives nullopt here, so
    // callers check the result before they use it.
    eventually([&] { return s->latest().value.has_value(); });
    return s->latest().value ? *s->latest().value : std::nullopt;
  }
  // Each call opens a new watch and drops it on return. That is how the tests see a row or file
  // they have just changed: they ask again instead of waiting on an old stream.
  std::optional<TranscriptionJob> viewOf(const QString& bookId) {
    auto stream = service().watch(bookId);
    return latest(stream);
  }

  std::unique_ptr<RealTranscriptionService> service_;
};

TEST_F(RealTranscriptionServiceTest, ViewsFollowTheQueue) {
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  // An unresolved promise holds the model back, so the first job stays in its waiting state until
  // the test completes it. It has to be in place before the book is queued.
  modelGate_ = async::Promise<std::monostate>();
  enqueue(kA);
  enqueue(kB);
  ASSERT_TRUE(eventually([&] { return job(kA)->waitingForModel; }));
  auto a = service().watch(kA);
  auto b = service().watch(kB);
  ASSERT_TRUE(eventually([&] { return latest(a) && latest(a)->status == TranscriptStatus::queued; }));
  EXPECT_EQ(latest(a)->phase, TranscriptionPhase::preparing) << "the head of the queue waits for its model";
  ASSERT_TRUE(latest(b));
  EXPECT_EQ(latest(b)->status, TranscriptStatus::none) << "a book behind it shows what is stored";
  EXPECT_EQ(latest(b)->phase, TranscriptionPhase::none);

  modelGate_->complete(std::monostate{});
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  // Stage and message together decide the phase: the stage is transcribing in both events, and
  // only the message separates waiting for another window from real work.
  engine_->last().send(event(whisper::stage::kTranscribe, 0.4, "waiting_other_window"));
  ASSERT_TRUE(eventually([&] { return latest(a)->phase == TranscriptionPhase::waitingOtherWindow; }));
  EXPECT_EQ(latest(a)->status, TranscriptStatus::running);
  EXPECT_EQ(latest(a)->error, std::optional<QString>("waiting_other_window")) << "the message stands in for an error";
  engine_->last().send(event(whisper::stage::kTranscribe, 0.5, "Transcribing"));
  ASSERT_TRUE(eventually([&] { return latest(a)->phase == TranscriptionPhase::transcribing; }));
  EXPECT_DOUBLE_EQ(latest(a)->progress, 0.5);

  // The test has written no transcript file by now, so synced can come only from the finished job
  // over the whole book.
  engine_->last().send(doneEvent(0));
  ASSERT_TRUE(eventually([&] { return latest(a)->status == TranscriptStatus::synced; }));
  EXPECT_EQ(latest(a)->progress, 0.0) << "a done job shows synced whatever its files say";
  EXPECT_EQ(latest(a)->phase, TranscriptionPhase::none);
}

// A finished run over one chapter says nothing of the others: the book shows
// what its files hold, so a chapter without a transcript keeps it partial.
TEST_F(RealTranscriptionServiceTest, ADoneChapterJobShowsWhatTheFilesHold) {
  addChapteredBook(kA, 2);
  ASSERT_EQ(enqueue(kA, {.chapterIdxs = ChapterScope{1}}), EnqueueResult::enqueued);
  auto a = service().watch(kA);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  // The file is written before the done event, so the view computed when the job ends already
  // finds it.
  writeComplete(kA, 1, 60'000, "f1", "separateFiles");
  engine_->last().send(doneEvent(2));
  ASSERT_TRUE(eventually([&] { return job(kA) && job(kA)->done; }));
  ASSERT_TRUE(eventually([&] { return latest(a) && latest(a)->status == TranscriptStatus::partial; }));
  // One of two chapters of 60,000 ms is covered: 60,000 / 120,000 = 0.5.
  EXPECT_DOUBLE_EQ(latest(a)->progress, 0.5);
}

// A chapter added once the whole book was transcribed has no transcript yet:
// the finished run no longer speaks for the book, its files do.
TEST_F(RealTranscriptionServiceTest, AChapterAddedAfterAFinishedRunLeavesTheBookPartlyTranscribed) {
  addChapteredBook(kA, 2);
  ASSERT_EQ(enqueue(kA), EnqueueResult::enqueued);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  writeComplete(kA, 0, 60'000, "f0", "separateFiles");
  writeComplete(kA, 1, 60'000, "f1", "separateFiles");
  engine_->last().send(doneEvent(4));
  ASSERT_TRUE(eventually([&] { return job(kA) && job(kA)->done; }));
  // Nothing has changed since the run, so the finished job and the files agree here. This is the
  // baseline for the step below.
  EXPECT_EQ(viewOf(kA)->status, TranscriptStatus::synced);

  addSource("s2", "f2");
  addChapter(kA, 2, 60'000, "s2");
  const auto after = viewOf(kA);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, TranscriptStatus::partial);
  // Two of three equal chapters are covered, 120,000 of 180,000 ms. The fraction has no exact
  // binary form, hence the tolerance.
  EXPECT_NEAR(after->progress, 2.0 / 3.0, 1e-9);
  EXPECT_EQ(after->phase, TranscriptionPhase::none);
}

TEST_F(RealTranscriptionServiceTest, ABookWithoutAJobShowsItsRowAndFiles) {
  addChapteredBook(kA, 2);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles");
  const auto partial = viewOf(kA);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->status, TranscriptStatus::partial);
  EXPECT_DOUBLE_EQ(partial->progress, 0.5);
  writeComplete(kA, 1, 60'000, "f1", "separateFiles");
  EXPECT_EQ(viewOf(kA)->status, TranscriptStatus::synced);

  addBook(kB, 60'000);
  EXPECT_EQ(viewOf(kB)->status, TranscriptStatus::none);
  // Only the row is written for this book, no file. A partial row therefore has no measured
  // coverage and shows 0, while a ready row counts as complete and shows 1.
  await(dao_->markTranscriptPartial(kB, QString("b.transcript.json")));
  EXPECT_EQ(viewOf(kB)->status, TranscriptStatus::partial) << "only a transcript path";
  EXPECT_EQ(viewOf(kB)->progress, 0.0);
  await(dao_->markTranscriptReady(kB, QString("b.transcript.json")));
  EXPECT_EQ(viewOf(kB)->status, TranscriptStatus::synced);
  EXPECT_EQ(viewOf(kB)->progress, 1.0);
  EXPECT_EQ(viewOf(kC)->status, TranscriptStatus::none) << "no such book";
}

TEST_F(RealTranscriptionServiceTest, ABookPausedAfterACrashShowsPausedWithItsError) {
  addBook(kA, 60'000);
  // A book in the pending list that is also named by the start guard is what a crash during an
  // engine start leaves behind. Both keys must be stored before `restoreAtBoot` reads them; the
  // book then comes back paused instead of queued.
  await(prefs_->setStringList(job_key::kPending, {kA}));
  await(prefs_->setString(job_key::kNativeStartGuard, QString(R"({"%1":"turbo"})").arg(kA)));
  await(controller().restoreAtBoot());
  const auto view = viewOf(kA);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->status, TranscriptStatus::paused);
  EXPECT_EQ(view->error, std::optional<QString>("transcription_engine_unhealthy"));
}

TEST_F(RealTranscriptionServiceTest, TheCurrentJobIsRunningBeforeQueuedBeforePausedBeforeFailed) {
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  auto active = service().watchActive();
  ASSERT_TRUE(active->latest().value.has_value()) << "the pick is there at once";
  EXPECT_EQ(*active->latest().value, std::nullopt);
  // Set before the enqueue so that the model download of this book fails and its job ends in the
  // error stage. It is cleared again before the second book, which has to reach the engine.
  downloadFails_ = true;
  enqueue(kA);
  ASSERT_TRUE(eventually([&] { return job(kA)->stage == job_stage::kError; }));
  ASSERT_TRUE(eventually([&] { return *active->latest().value && (*active->latest().value)->bookId == kA; }));
  EXPECT_EQ((*active->latest().value)->status, TranscriptStatus::failed);
  downloadFails_ = false;
  enqueue(kB);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  controller().pause(kB);
  // The failed job of the first book is still there, so the pick already holds a value and is read
  // without a check.
  ASSERT_TRUE(eventually([&] { return (*active->latest().value)->bookId == kB; }));
  EXPECT_EQ((*active->latest().value)->status, TranscriptStatus::paused) << "paused ranks before failed";
}

TEST_F(RealTranscriptionServiceTest, CommandsGoToTheQueueUnlessTranscriptionIsUnavailable) {
  addBook(kA, 60'000);
  await(service().start(kA));
  ASSERT_NE(job(kA), nullptr);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  await(service().pause(kA));
  EXPECT_EQ(job(kA)->stage, job_stage::kPaused);
  await(service().resume(kA));
  // Resuming starts a second engine run, so the count goes from 1 to 2.
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 2; }));
  EXPECT_TRUE(controller().pausedBooks().isEmpty());
  await(service().cancel(kA));
  EXPECT_EQ(job(kA), nullptr);
  EXPECT_EQ(service().unavailableReason(), std::nullopt);

  // Without this reset the next call would hand back the service that was built as available.
  service_.reset();
  auto& off = service(false);
  // The command still completes normally; the refusal shows only in the missing job and in the
  // reason.
  await(off.start(kA));
  EXPECT_EQ(job(kA), nullptr);
  EXPECT_EQ(off.unavailableReason(),
            std::optional<QString>("Transcription is not available in this version of Varnolet for Windows yet."));
}

TEST_F(RealTranscriptionServiceTest, AskingToTranscribeAPausedBookRunsIt) {
  // Paused by the user in an earlier session, and paused after a crash.
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  await(prefs_->setStringList(job_key::kPaused, {kA}));
  await(prefs_->setStringList(job_key::kPending, {kB}));
  // The guard names only the second book, so the two books are paused for different reasons: one
  // by the stored list, one by the guard.
  await(prefs_->setString(job_key::kNativeStartGuard, QString(R"({"%1":"turbo"})").arg(kB)));
  await(controller().restoreAtBoot());
  ASSERT_EQ(controller().pausedBooks(), (QStringList{kA, kB}));
  EXPECT_TRUE(engine_->runs.empty());

  await(service().start(kA));
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  EXPECT_EQ(engine_->last().request.bookId, kA);
  await(service().start(kB));
  EXPECT_EQ(controller().queuedBooks(), QStringList{kB}) << "behind the book that runs";
  EXPECT_TRUE(controller().pausedBooks().isEmpty());
  // A removed key and a guard that no longer names the book both pass.
  EXPECT_FALSE(prefs_->getString(job_key::kNativeStartGuard).value_or(QString()).contains(kB))
      << "the crash guard of the book the user asked for goes";
}

TEST(RunPaceTrackerTest, TheRateIsMeasuredOverTheWholeStretch) {
  QDateTime now = QDateTime::fromMSecsSinceEpoch(1'714'557'600'000);
  // The tracker reads `now` by reference, so moving the variable moves its clock.
  RunPaceTracker pace([&] { return now; });
  EXPECT_EQ(pace.rate("b", true, "transcribe", 0.20), std::nullopt);
  now = now.addSecs(10);
  EXPECT_EQ(pace.rate("b", true, "transcribe", 0.21), std::nullopt) << "too soon";
  now = now.addSecs(10);
  const auto rate = pace.rate("b", true, "transcribe", 0.23);
  ASSERT_TRUE(rate);
  // The gain is taken from the first measure, not the previous one: (0.23 - 0.20) / 20 s = 0.0015
  // per second. The last step alone would give 0.02 / 10 s = 0.002.
  EXPECT_NEAR(*rate, 0.0015, 1e-12);
  EXPECT_EQ(pace.rate("b", true, "decode", 0.23), rate) << "back to decoding between chapters keeps the record";
  EXPECT_EQ(pace.rate("b", true, "transcribe", 0.10), std::nullopt) << "going backwards restarts the measure";
  // Time alone is not enough: 20 s sufficed above with a gain of 0.03, but here the gain since the
  // restart is 0.001.
  now = now.addSecs(20);
  EXPECT_EQ(pace.rate("b", true, "transcribe", 0.101), std::nullopt) << "too little gained";
  EXPECT_EQ(pace.rate("b", false, "transcribe", 0.2), std::nullopt);
  EXPECT_EQ(pace.rate("c", true, "decode", 0.2), std::nullopt) << "decoding starts no record";
  now = now.addSecs(30);
  // Had the decoding call begun a record, 30 s and a gain of 0.1 would have given a rate by now.
  EXPECT_EQ(pace.rate("c", true, "transcribe", 0.3), std::nullopt) << "so this is the first measure";
}

}  // namespace
}  // namespace vn::transcription::test
