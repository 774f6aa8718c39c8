// Phone jobs run through a scripted desktop queue: how each end of a queue
// run is judged, progress and remaining time, retries, the guard park,
// vanished jobs, cancelling and a deleted book.
#include "desktop/features/phone/engine/phone_job_engine.h"

#include "tests/desktop/features/phone/engine/job_engine_fixture.h"

namespace vn::phoneengine {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using transcription::EnqueueResult;
using transcription::JobState;

// The number is padded to two digits, so bookN(1) ends in "5f01". Up to 99 the ids keep one length
// and differ in their last two characters, which startJob relies on when it takes the last four.
QString bookN(int n) { return QStringLiteral("5e0c2b11-7a61-4c4e-9f3a-1b2c3d4e5f%1").arg(n, 2, 10, QLatin1Char('0')); }

JobState queued() { return JobState{}; }
JobState runningAt(double progress, const char* stage = "transcribe") {
  JobState s;
  s.running = true;
  s.progress = progress;
  s.stage = stage;
  return s;
}
// Without an error the state is done. With one, done stays false and the stage is "error", so the
// two ends can't be mixed up. Running keeps its default in both.
JobState ended(std::optional<QString> error, bool compatible = false) {
  JobState s;
  s.stage = error ? QStringLiteral("error") : QStringLiteral("done");
  s.done = !error;
  s.error = error;
  s.compatibleCopySuggested = compatible;
  return s;
}

// The tests play the desktop queue by publishing states for a book and move time by hand, then
// read the outcome from the job store.
class RunningTest : public JobEngineFixture {
 protected:
  // A job for a desktop book the queue takes; waits until it was queued.
  QString startJob(const QString& bookId, const QString& phone = "phone-a") {
    // Book and phone both go into the first argument, so two phones asking for the same book make
    // two separate requests.
    const JobCreated made = create(requestForDesktopBook("c-" + bookId.right(4) + phone, bookId), phone);
    EXPECT_EQ(made.response.state, sync::WireJobState::queued) << errors.join("; ").toStdString();
    const QString jobId = made.response.jobId;
    test::waitUntil([&] { return queue->calls.contains("enqueue " + bookId); });
    // The drive has ended once its judgment found no state for the book yet.
    test::waitUntil([&] { return store->job(jobId)->vanishedAtMs.has_value(); });
    settle();
    return jobId;
  }
  // Looks the job up afresh on each call, so a waiting condition sees the latest state. The result
  // is null once the job has been removed.
  std::shared_ptr<PhoneJob> job(const QString& id) { return store->job(id); }
  // Lets the engine react to what the queue published.
  void settle() {
    // Handling one event can post another, hence many rounds. The test clock isn't moved, so work
    // held back by a delay stays held.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    test::waitUntil([] { return true; }, 50ms);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
};

TEST_F(RunningTest, EachEndOfAQueueRunIsJudgedByItsError) {
  // The two model errors put the job back to queued to wait for the model, while the other three
  // fail it at once. The disk error carries a suffix after its colon and must still be recognised.
  // The last case sets the compatible copy flag; the same kind of unknown error without that flag
  // is retried, as shown after the loop.
  const struct {
    std::optional<QString> error;
    bool compatible;
    PhoneJobState state;
    const char* code;  // the error's wire name, or the stage when not failed
  } cases[] = {
      {QString("model_download_failed"), false, PhoneJobState::queued, "waiting_model"},
      {QString("model_unavailable"), false, PhoneJobState::queued, "waiting_model"},
      {QString("low_disk_space:1024"), false, PhoneJobState::failed, "storage_full"},
      {QString("Book not found"), false, PhoneJobState::failed, "book_deleted_on_pc"},
      {QString("decode failed"), true, PhoneJobState::failed, "audio_unreadable"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new book per case keeps one case's job and queue state out of the next.
    const QString book = bookN(++n);
    const QString jobId = startJob(book);
    queue->publish(book, runningAt(0.2));
    settle();
    EXPECT_EQ(job(jobId)->state, PhoneJobState::processing) << c.code;
    queue->publish(book, ended(c.error, c.compatible));
    // An assertion that stops the test, because the checks below read the error, which is there
    // only for a failed job.
    ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->state == c.state; })) << c.code;
    if (c.state == PhoneJobState::failed) {
      EXPECT_EQ(job(jobId)->error->codeText, c.code);
    } else {
      EXPECT_EQ(job(jobId)->stage, c.code);
      // The start of the wait for the model is recorded along with the stage.
      EXPECT_TRUE(job(jobId)->waitingModelSinceMs);
    }
  }
  // Another error: retried after 30 s, three times, and failed on the fourth.
  const QString book = bookN(++n);
  const QString jobId = startJob(book);
  // Each failure raises engineRetries and leaves the job processing. The new enqueue comes only
  // when the clock has moved 30 s, so the count is taken before the advance and must then be one
  // higher.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    queue->publish(book, runningAt(0.1));
    settle();
    queue->publish(book, ended(QStringLiteral("transcription_failed")));
    ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->engineRetries == attempt; })) << attempt;
    EXPECT_EQ(job(jobId)->state, PhoneJobState::processing);
    const int before = queue->calls.count("enqueue " + book);
    clock->advance(30s);
    ASSERT_TRUE(test::waitUntil([&] { return queue->calls.count("enqueue " + book) == before + 1; }));
  }
  // The fourth failure finds three retries used up, so the job fails without the clock being
  // moved.
  queue->publish(book, runningAt(0.1));
  settle();
  queue->publish(book, ended(QStringLiteral("transcription_failed")));
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->state == PhoneJobState::failed; }));
  EXPECT_EQ(job(jobId)->error->codeText, "engine_failed");
  // A run that ends with every chapter transcribed makes the job ready.
  const QString last = bookN(++n);
  const QString done = startJob(last);
  // Written after the job was started: with the transcript already complete at creation the job
  // would be ready at once and no queue run would be judged.
  transcribe(last, 0, 10'000);
  queue->publish(last, ended(std::nullopt));
  ASSERT_TRUE(test::waitUntil([&] { return job(done)->state == PhoneJobState::ready; }));
  EXPECT_EQ(job(done)->wirePct(), 100);
  // The hash belongs to the result made for the phone, so a ready job must have one.
  EXPECT_TRUE(job(done)->resultSha256);
}

TEST_F(RunningTest, ProgressOnlyRisesAndTheRemainingTimeIsAtLeastAMinute) {
  const QString book = bookN(1);
  const QString jobId = startJob(book);
  // Five seconds is below the smallest value the phone is told, so the job must show 60.
  queue->eta = 5s;
  queue->publish(book, runningAt(0.1234));
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->pct > 0; }));
  // A fraction becomes a percentage with one decimal: 0.1234 is 12.34 and is stored as 12.3.
  EXPECT_DOUBLE_EQ(job(jobId)->pct, 12.3);
  EXPECT_EQ(job(jobId)->stage, "transcribing");
  EXPECT_EQ(job(jobId)->etaSec, 60);
  // A lower value, a NaN and an infinity all leave 12.3 standing. Then 0.4567 is 45.67 and rounds
  // to 45.7, which shows that the bad values did not block later progress.
  const struct {
    double progress;
    double pct;
  } steps[] = {{0.05, 12.3}, {std::nan(""), 12.3}, {std::numeric_limits<double>::infinity(), 12.3}, {0.4567, 45.7}};
  for (const auto& step : steps) {
    // Moves past the one-second limit on updates before publishing, and the further second below
    // releases anything still held back. Otherwise an unchanged percentage could merely mean a
    // delayed one.
    clock->advance(2s);
    queue->publish(book, runningAt(step.progress));
    settle();
    clock->advance(1s);
    settle();
    EXPECT_DOUBLE_EQ(job(jobId)->pct, step.pct) << step.progress;
  }
  // Decoding is not transcribing: no remaining time.
  queue->publish(book, runningAt(0.5, "decode"));
  settle();
  // The earlier estimate has to be cleared, not just left unrefreshed, since the queue still
  // reports one.
  EXPECT_FALSE(job(jobId)->etaSec);
  EXPECT_EQ(job(jobId)->stage, "preparing");
}

TEST_F(RunningTest, ProgressReachesThePhoneAtMostOnceASecond) {
  const QString book = bookN(1);
  const QString jobId = startJob(book);
  queue->publish(book, runningAt(0.1));
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->state == PhoneJobState::processing; }));
  settle();
  // The time of the last update is both the point the phone has seen and the start of the
  // one-second window.
  const qint64 seen = job(jobId)->updatedAtMs;
  // Shared, so that the slot outlives whichever of the test and the coroutine finishes first.
  auto answered = std::make_shared<std::optional<sync::JobStatus>>();
  // Starts a long poll without awaiting it. The lambda captures nothing and takes its values as
  // parameters, because those are copied into the coroutine frame, while the temporary lambda is
  // gone after this statement and its captures with it.
  [](std::shared_ptr<PhoneJobEngine> e, QString id, qint64 since,
     std::shared_ptr<std::optional<sync::JobStatus>> out) -> QCoro::Task<void> {
    *out = co_await e->status(QStringLiteral("phone-a"), id, since, std::chrono::milliseconds(25'000));
  }(engine, jobId, seen, answered);
  // The window runs from the last update: nothing may go out at 300 ms or at 999 ms, and the next
  // millisecond completes the second and releases the 20 percent.
  clock->advanceTo(seen + 300);
  queue->publish(book, runningAt(0.2));
  settle();
  EXPECT_FALSE(answered->has_value());  // progress 300 ms after the last update waits
  EXPECT_EQ(job(jobId)->updatedAtMs, seen);
  clock->advanceTo(seen + 999);  // the last update may stand a millisecond ahead of the clock
  settle();
  EXPECT_FALSE(answered->has_value());
  clock->advance(1ms);
  ASSERT_TRUE(test::waitUntil([&] { return answered->has_value(); }));
  EXPECT_DOUBLE_EQ((*answered)->pct, 20);
  // The update is stamped with the time it was released, not the time the queue published it.
  EXPECT_EQ((*answered)->updatedAtMs, seen + 1'000);
}

TEST_F(RunningTest, NothingToDoIsReadyWhenCompleteAndRetriedWhenNot) {
  // Makes the queue answer every enqueue in this test as having no work, so the engine must look
  // at the transcripts itself to tell finished from unfinished.
  queue->otherwise = EnqueueResult::nothingToDo;
  const QString complete = bookN(1);
  addBook(complete, 10'000, {{complete + ".mp3", QByteArray(2000, 'd') + complete.toUtf8()}}, 1000);
  // Half covered, 0 to 5'000 of 10'000 ms, so creating the job does not make it ready straight
  // away.
  transcribe(complete, 0, 10'000, false);  // incomplete at creation
  const JobCreated made = create(requestForDesktopBook("c1", complete));
  transcribe(complete, 0, 10'000);  // complete by the time the queue answers
  ASSERT_TRUE(test::waitUntil([&] { return job(made.response.jobId)->state == PhoneJobState::ready; }));

  // Nothing is transcribed for this book, so "nothing to do" can't be true of it and is handled
  // like a failed run.
  const QString partial = bookN(2);
  const JobCreated other = create(requestForDesktopBook("c2", partial));
  const QString jobId = other.response.jobId;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->engineRetries == attempt; })) << attempt;
    clock->advance(30s);
  }
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->state == PhoneJobState::failed; }));
  EXPECT_EQ(job(jobId)->error->codeText, "engine_failed");
  // The first enqueue and three retries make four, so the last answer brings no further try.
  EXPECT_EQ(queue->calls.count("enqueue " + partial), 4);
}

TEST_F(RunningTest, OneGuardParkIsSurvived) {
  const QString book = bookN(1);
  const QString jobId = startJob(book);
  // A park is neither running nor done, yet carries an error. That combination sets it apart from
  // a failed run, whose stage is "error".
  JobState park;
  park.stage = "paused";
  park.error = QStringLiteral("transcription_engine_unhealthy");
  queue->publish(book, park);
  // The first park doesn't fail the job: it goes back to preparing and waits 30 s. The queue is
  // then told to resume the book, not to enqueue it again.
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->stage == QStringLiteral("preparing"); }));
  clock->advance(30s);
  ASSERT_TRUE(test::waitUntil([&] { return queue->calls.contains("resume " + book); }));
  // This mark is what lets the engine forgive one park per job and fail on the next.
  EXPECT_TRUE(job(jobId)->parkResumed);
  queue->publish(book, runningAt(0.3));
  settle();
  JobState again = park;
  again.progress = 0.31;  // a new park, not the one already judged
  queue->publish(book, again);
  // The clock stands still here, so the second park fails the job without another 30 s wait.
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->state == PhoneJobState::failed; }));
  EXPECT_EQ(job(jobId)->error->codeText, "engine_failed");
}

TEST_F(RunningTest, AJobWhoseQueueEntryVanishesIsCancelledOnThePcAfterItsGrace) {
  const QString book = bookN(1);
  const QString jobId = startJob(book);
  queue->publish(book, runningAt(0.3));
  settle();
  queue->remove(book);  // the desktop user cancelled the transcription
  // The engine notes when the entry went missing but keeps the job processing, since an entry may
  // be back before the 30 s are over.
  settle();
  EXPECT_TRUE(job(jobId)->vanishedAtMs);
  EXPECT_EQ(job(jobId)->state, PhoneJobState::processing);
  clock->advance(30s);
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->state == PhoneJobState::failed; }));
  EXPECT_EQ(job(jobId)->error->codeText, "cancelled_on_pc");
}

TEST_F(RunningTest, AJobThatVanishedBeforeARestartIsJudgedAtOnce) {
  const QString book = bookN(1);
  const QString jobId = startJob(book);
  queue->publish(book, runningAt(0.3));
  settle();
  queue->remove(book);
  settle();
  // The mark must be in place before the restart, as it is what tells the new engine that the job
  // had already lost its entry.
  ASSERT_TRUE(job(jobId)->vanishedAtMs);
  // Unlike in the test above, the clock is not advanced: no second grace is given. The 5 s below
  // are real time allowed for the work, not part of the rule.
  restart(true);  // the queue has nothing for the book after the restart either
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->state == PhoneJobState::failed; }, 5s));
  EXPECT_EQ(job(jobId)->error->codeText, "cancelled_on_pc");
}

TEST_F(RunningTest, TheQueuePositionCountsBooksAndAnotherRunningBook) {
  queue->otherwise = EnqueueResult::alreadyInFlight;
  const JobCreated a = create(requestForDesktopBook("a", bookN(1)), "phone-a");
  const JobCreated b = create(requestForDesktopBook("b", bookN(1)), "phone-b");  // the same book
  const JobCreated c = create(requestForDesktopBook("c", bookN(2)), "phone-a");
  // Positions count books, not jobs: both phones wait for the same book and are both first, so the
  // next book is second and not third.
  EXPECT_EQ(a.response.queuePos, 1);
  EXPECT_EQ(b.response.queuePos, 1);
  EXPECT_EQ(c.response.queuePos, 2);
  queue->states[bookN(3)] = runningAt(0.5);  // the desktop's own book runs now
  const JobCreated d = create(requestForDesktopBook("d", bookN(4)), "phone-a");
  // The running book comes first, then the two books already asked for, which makes this one
  // fourth.
  EXPECT_EQ(d.response.queuePos, 4);
}

TEST_F(RunningTest, CancellingHandsTheQueueJobOnOrGivesThePauseBack) {
  const QString book = bookN(1);
  const QString first = startJob(book, "phone-a");
  // Two jobs now depend on one queue entry, and the entry may be cancelled only when neither needs
  // it.
  const QString second = startJob(book, "phone-b");
  EXPECT_TRUE(job(first)->startedByEngine);
  queue->publish(book, runningAt(0.2));
  settle();
  // The phone name must match the job's owner, otherwise the call changes nothing.
  await(engine->cancel("phone-b", first));  // another phone's job: nothing
  EXPECT_EQ(job(first)->state, PhoneJobState::processing);
  await(engine->cancel("phone-a", first));
  EXPECT_EQ(job(first)->state, PhoneJobState::cancelled);
  // Responsibility for the queue entry passes to the remaining job, so that cancelling that one
  // later still ends the run.
  EXPECT_TRUE(job(second)->startedByEngine);
  // Gives a wrong cancel call time to arrive before its absence is checked.
  settle();
  EXPECT_FALSE(queue->calls.contains("cancel " + book));
  await(engine->cancel("phone-b", second));
  ASSERT_TRUE(test::waitUntil([&] { return queue->calls.contains("cancel " + book); }));

  // A job that lifted the user's pause pauses the book again when cancelled.
  const QString paused = bookN(2);
  // The scripted answer applies to the next enqueue. The engine reacts to the user's pause by
  // resuming the book, and the job remembers having done so.
  queue->answers = {EnqueueResult::pausedByUser};
  const QString lifted = startJob(paused);
  ASSERT_TRUE(test::waitUntil([&] { return job(lifted)->resumedPcPause; }));
  EXPECT_TRUE(queue->calls.contains("resume " + paused));
  queue->publish(paused, runningAt(0.2));
  settle();
  await(engine->cancel("phone-a", lifted));
  // The book returns to the paused state it had before the phone asked, so the run is paused and
  // not cancelled.
  ASSERT_TRUE(test::waitUntil([&] { return queue->calls.contains("pause " + paused); }));
  EXPECT_FALSE(queue->calls.contains("cancel " + paused));

  // A run the desktop user limited to some chapters is never touched.
  const QString limited = bookN(3);
  const QString mine = startJob(limited);
  JobState scoped = runningAt(0.2);
  // The scope turns up after the engine itself enqueued the book, so having started a run is not
  // enough to be allowed to cancel it.
  scoped.chapterIdxs = transcription::ChapterScope{0};
  queue->publish(limited, scoped);
  settle();
  await(engine->cancel("phone-a", mine));
  settle();
  EXPECT_FALSE(queue->calls.contains("cancel " + limited));
  EXPECT_FALSE(queue->calls.contains("pause " + limited));
}

TEST_F(RunningTest, ADeletedBookFailsItsInsertedJobsAndLeavesUploadsAlone) {
  const QString book = bookN(1);
  transcribe(book, 0, 10'000);
  // The transcript is complete before the request, so the job is ready at creation without a queue
  // run.
  const JobCreated ready = create(requestForDesktopBook("c1", book));
  ASSERT_EQ(ready.response.state, sync::WireJobState::ready);
  // This job still waits for its upload and has no desktop book yet, so deleting a book must not
  // reach it.
  const JobCreated waiting = create(requestFor("c2", {sourceOf("w1", "upload")}));
  const QString folder = QDir(books).filePath(book);
  QDir().mkpath(folder);
  write(folder + "/mine.txt", "kept");
  // The row goes first and the engine is told afterwards, so the engine has to find the affected
  // jobs without the book's row.
  await(db->customStatement("DELETE FROM books"));
  await(engine->bookDeleted(book));
  // Even a ready job fails once its book is gone.
  EXPECT_EQ(job(ready.response.jobId)->state, PhoneJobState::failed);
  EXPECT_EQ(job(ready.response.jobId)->error->codeText, "book_deleted_on_pc");
  EXPECT_EQ(job(waiting.response.jobId)->state, PhoneJobState::waitingUpload);
  // The book never came from a phone: its folder stays.
  EXPECT_TRUE(QFileInfo::exists(folder + "/mine.txt"));
}

TEST_F(RunningTest, RetentionRemovesOldJobsAndResultFoldersOfNoJobWithoutFollowingLinks) {
  const QString book = bookN(1);
  transcribe(book, 0, 10'000);
  const JobCreated ready = create(requestForDesktopBook("c1", book));
  ASSERT_EQ(ready.response.state, sync::WireJobState::ready);
  const QString results = store->resultsDir();
  // The folder name matches no job id, which is what marks it for removal.
  QDir().mkpath(results + "/orphan");
  write(results + "/orphan/c0.json", "x");
  // A link among the result folders: the link goes, its target stays.
  const QString outside = dir.filePath("outside");
  QDir().mkpath(outside);
  write(outside + "/precious.txt", "keep me");
  // A removal that followed the link would delete the file outside, so the link and its target are
  // checked separately.
  ASSERT_TRUE(QFile::link(outside, results + "/linked"));
  await(engine->retention());
  EXPECT_FALSE(QFileInfo::exists(results + "/orphan"));
  // Asks about the link itself, whereas an existence check on a link looks at its target.
  EXPECT_FALSE(QFileInfo(results + "/linked").isSymLink());
  EXPECT_TRUE(QFileInfo::exists(outside + "/precious.txt"));
  // The same pass must spare a ready job and its result folder.
  EXPECT_TRUE(job(ready.response.jobId));
  EXPECT_TRUE(QFileInfo::exists(results + "/" + ready.response.jobId));
  // 30 days after it ended the job goes; the book's own files stay.
  await(engine->ack("phone-a", ready.response.jobId));
  // The value is 30 times 86'400'000 ms, one day, so the job's age reaches the limit exactly.
  clock->advance(std::chrono::milliseconds(2'592'000'000LL));
  await(engine->retention());
  EXPECT_FALSE(job(ready.response.jobId));
  EXPECT_FALSE(QFileInfo::exists(results + "/" + ready.response.jobId));
  // The transcript lives with the book, outside the job's result folder, and must survive the job.
  EXPECT_TRUE(QFileInfo::exists(storage::AppPaths::chapterTranscript(book, 0)));
}

}  // namespace
}  // namespace vn::phoneengine
