// Phone jobs run through a scripted desktop queue: how each end of a queue
// run is judged, progress and remaining time, retries, the guard park,
// vanished jobs, cancelling and a deleted book.
#include "desktop/data/phone/jobs/phone_job_engine.h"

#include "tests/desktop/data/phone/jobs/job_engine_fixture.h"
#include "tests/support/audio/audio_fixtures.h"

#include <sys/mount.h>

namespace vn::phoneengine {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using transcription::EnqueueResult;
using transcription::JobState;

// Pads the number to two digits, so bookN(1) ends in "5f01" and the id keeps the 36 characters of
// a UUID up to n = 99. A test that needs several books counts n up, because two calls with the
// same number name the same book.
QString bookN(int n) { return QStringLiteral("5e0c2b11-7a61-4c4e-9f3a-1b2c3d4e5f%1").arg(n, 2, 10, QLatin1Char('0')); }

JobState queued() { return JobState{}; }
// Progress is a fraction here, while the job shows percent: 0.25 becomes 25. The stage matters as
// much as the flag, since "transcribe" leads to the job stage "transcribing" and "decode" only to
// "preparing".
JobState runningAt(double progress, const char* stage = "transcribe") {
  JobState s;
  s.running = true;
  s.progress = progress;
  s.stage = stage;
  return s;
}
// Whether the optional holds a value decides between an error end and a done end, so even an empty
// error text would count as an error. A done end says nothing about coverage: the engine checks
// the transcripts itself before it calls a job ready.
JobState ended(std::optional<QString> error, bool compatible = false) {
  JobState s;
  s.stage = error ? QStringLiteral("error") : QStringLiteral("done");
  s.done = !error;
  s.error = error;
  s.compatibleCopySuggested = compatible;
  return s;
}

// Drives the whole engine against the scripted queue. Tests publish queue states and move the
// clock by hand, then read the job from the store to see what the engine made of them.
class RunningTest : public JobEngineFixture {
 protected:
  // A job for a desktop book the queue takes; waits until it was queued.
  QString startJob(const QString& bookId, const QString& phone = "phone-a") {
    // The request id joins the last four characters of the book id with the phone, for example
    // "c-5f01phone-a", so two phones can ask for the same book with different ids. The book must
    // not be fully transcribed yet: such a job is created ready, and the check below expects it
    // queued.
    const JobCreated made = create(requestForDesktopBook("c-" + bookId.right(4) + phone, bookId), phone);
    EXPECT_EQ(made.response.state, sync::WireJobState::queued) << errors.join("; ").toStdString();
    const QString jobId = made.response.jobId;
    // The call list keeps all earlier calls, so for a book that another job already queued this
    // wait is over at once and only the next wait holds. The results of both waits are ignored, so
    // a timeout here shows up only in the caller's own checks.
    test::waitUntil([&] { return queue->calls.contains("enqueue " + bookId); });
    // The drive has ended once its judgment found no state for the book yet.
    test::waitUntil([&] { return store->job(jobId)->vanishedAtMs.has_value(); });
    settle();
    return jobId;
  }
  // Gives null once retention has removed the job. The pointer shows later changes too, which is
  // why the table test can hold one while the engine works and can even set its retry count.
  std::shared_ptr<PhoneJob> job(const QString& id) { return store->job(id); }
  // Lets the engine react to what the queue published.
  void settle() {
    // One step of the engine can post the next one to the event loop, so a single pass may stop
    // halfway. The number of passes is fixed and promises no particular result: checks that
    // something did not happen follow a settle, while those that need a result mostly use
    // waitUntil.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    test::waitUntil([] { return true; }, 50ms);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
};

// Every row of the table of job states a queue run leads to: from a queued
// job of a desktop book, what the scripted queue does (and the clock), and
// the job's state, stage and error afterwards.
TEST_F(RunningTest, EveryTriggerLeadsToItsState) {
  // A guard park and a pause by the user share the stage "paused"; only the error text tells them
  // apart. That is why pausedByUser below sets the stage and no error.
  JobState park;
  park.stage = "paused";
  park.error = QStringLiteral("transcription_engine_unhealthy");
  JobState waitingModel;
  waitingModel.waitingForModel = true;
  waitingModel.stage = "waiting_for_model";
  JobState pausedByUser;
  pausedByUser.stage = "paused";
  const QString results = store->resultsDir();

  // Rows share one engine, queue, clock and database, so a row that changes one of them has to put
  // it back, and time moved by one row stays moved for the next.
  struct Row {
    const char* trigger;
    std::function<void()> before;  // before the job is created
    std::function<void(const QString& book, const std::shared_ptr<PhoneJob>& job)> script;
    PhoneJobState state;
    // Compared together with the state; an empty optional demands that the job has no stage at
    // all.
    std::optional<QString> stage;
    const char* code;  // the error's wire name when failed
    // Extra checks made after the state and error were compared; left empty where these say
    // enough.
    std::function<void(const PhoneJob&)> more;
  };
  const auto nothing = [] {};
  // Settling after each publish lets the engine act on one state before the next replaces it.
  // Without it, "running, then queued" could reach the engine as queued alone and the job would
  // not have been processing in between.
  const auto run = [this](const QString& book, JobState state) {
    queue->publish(book, state);
    settle();
  };
  const Row rows[] = {
      {"queue state queued, not running", nothing, [&](auto& book, auto&) { run(book, queued()); },
       PhoneJobState::queued, std::nullopt, "", [](const PhoneJob& j) { EXPECT_EQ(j.queuePos, 1); }},
      {"queue state running", [this] { queue->eta = 90s; },
       [&](auto& book, auto&) {
         // The estimate of 90 s lies above the one-minute floor and so comes through unchanged,
         // and the fraction 0.25 becomes 25 percent.
         JobState s = runningAt(0.25);
         s.activeChapterIdx = 0;
         run(book, s);
       },
       PhoneJobState::processing, QString("transcribing"), "",
       [this](const PhoneJob& j) {
         EXPECT_EQ(j.etaSec, 90);
         EXPECT_DOUBLE_EQ(j.pct, 25);
         EXPECT_EQ(j.activeChapterId, "book-0");
         // The estimate belongs to the shared queue, so it is taken back before the next row
         // starts.
         queue->eta.reset();
       }},
      {"paused by the user", nothing, [&](auto& book, auto&) { run(book, pausedByUser); }, PhoneJobState::processing,
       QString("preparing"), "", [](const PhoneJob& j) { EXPECT_FALSE(j.etaSec); }},
      {"waiting for a model that is not being downloaded", nothing, [&](auto& book, auto&) { run(book, waitingModel); },
       PhoneJobState::processing, QString("preparing"), "", {}},
      {"enqueue answered pausedByUser",
       [this] {
         // Both the enqueue and the resume that follows it answer pausedByUser, so the pause
         // cannot be lifted and the job stays in "preparing". With only the first answer set the
         // resume would succeed, as in the cancelling test below. The script puts the resume
         // answer back for later rows.
         queue->answers = {EnqueueResult::pausedByUser};
         queue->resumed = EnqueueResult::pausedByUser;
       },
       [this](auto&, auto&) { queue->resumed = EnqueueResult::enqueued; }, PhoneJobState::processing,
       QString("preparing"), "", {}},
      {"a first guard park", nothing, [&](auto& book, auto&) { run(book, park); }, PhoneJobState::processing,
       QString("preparing"), "", [](const PhoneJob& j) { EXPECT_FALSE(j.parkResumed); }},
      {"processing, then queued and not running", nothing,
       [&](auto& book, auto&) {
         // A job that was processing does not fall back to queued when its entry waits again; it
         // shows "preparing" instead. The first row publishes the same queued state for a job that
         // never ran, and that one stays queued with a position.
         run(book, runningAt(0.1));
         run(book, queued());
       },
       PhoneJobState::processing, QString("preparing"), "", {}},
      {"waiting for a model being downloaded", [this] { queue->downloading = true; },
       [&](auto& book, auto&) {
         // The same state without a download going on leads to processing and "preparing", so the
         // flag alone decides this row. It is cleared only after run() has settled, when the
         // engine has already judged the state with the download on.
         run(book, waitingModel);
         queue->downloading = false;
       },
       PhoneJobState::queued, QString("waiting_model"), "",
       [](const PhoneJob& j) {
         // Tests that a position is present, not which number it is.
         EXPECT_TRUE(j.queuePos);
         EXPECT_TRUE(j.waitingModelSinceMs);
       }},
      {"ended with model_download_failed", nothing,
       [&](auto& book, auto&) { run(book, ended(QStringLiteral("model_download_failed"))); }, PhoneJobState::queued,
       QString("waiting_model"), "", [](const PhoneJob& j) { EXPECT_TRUE(j.waitingModelSinceMs); }},
      {"ended with model_unavailable", nothing,
       [&](auto& book, auto&) { run(book, ended(QStringLiteral("model_unavailable"))); }, PhoneJobState::queued,
       QString("waiting_model"), "", {}},
      {"coverage complete and a snapshot", nothing,
       [&](auto& book, auto&) {
         // The transcript has to be there before the end is published, because the end is what
         // makes the engine check coverage and write the snapshot.
         transcribe(book, 0, 10'000);
         run(book, ended(std::nullopt));
       },
       PhoneJobState::ready, std::nullopt, "",
       [](const PhoneJob& j) {
         EXPECT_EQ(j.wirePct(), 100);
         EXPECT_TRUE(j.resultSha256);
       }},
      {"the book gone at the coverage check", nothing,
       [&](auto& book, auto&) {
         // The row goes straight out of the database without telling the engine, so the job learns
         // of the deletion only when the end of the run makes it look the book up.
         run(book, runningAt(0.5));
         await(db->customStatement("DELETE FROM books WHERE id = '" + book + "'"));
         run(book, ended(std::nullopt));
       },
       PhoneJobState::failed, std::nullopt, "book_deleted_on_pc", {}},
      {"queue error Book not found", nothing, [&](auto& book, auto&) { run(book, ended(QStringLiteral("Book not found"))); },
       PhoneJobState::failed, std::nullopt, "book_deleted_on_pc", {}},
      {"coverage complete but no snapshot can be written", nothing,
       [&](auto& book, auto& j) {
         // A plain file takes the place of the results folder, so no snapshot can be created under
         // that path although coverage is complete. The folder is moved aside and not deleted
         // because it holds the results of earlier rows.
         transcribe(book, 0, 10'000);
         QDir().mkpath(results);
         ASSERT_TRUE(QDir().rename(results, results + ".away"));
         write(results, "a file where the snapshots go");
         run(book, ended(std::nullopt));
         // The folder may come back only after the job has failed; restored earlier, the snapshot
         // could still be written and the job would end ready. An ASSERT inside a script leaves
         // only the lambda, and the row's own checks still run afterwards.
         test::waitUntil([&] { return j->state == PhoneJobState::failed; }, 5s);
         QFile::remove(results);
         ASSERT_TRUE(QDir().rename(results + ".away", results));
       },
       PhoneJobState::failed, std::nullopt, "engine_failed", {}},
      {"a guard park after the park resume", nothing,
       [&](auto& book, auto&) {
         // The first park costs the job its one park resume, which happens after 30 s. The run
         // then goes on to 0.3 and parks again, and this second park fails the job without another
         // wait.
         run(book, park);
         clock->advance(30s);
         settle();
         run(book, runningAt(0.3));
         JobState again = park;
         again.progress = 0.31;
         run(book, again);
       },
       PhoneJobState::failed, std::nullopt, "engine_failed", [](const PhoneJob& j) { EXPECT_TRUE(j.parkResumed); }},
      {"the retry budget spent", nothing,
       [&](auto& book, auto& j) {
         // Sets the count on the live job to skip three rounds of 30 s each. With three retries
         // used, the next error end is the fourth failure and ends the job.
         j->engineRetries = 3;
         run(book, runningAt(0.1));
         run(book, ended(QStringLiteral("transcription_failed")));
       },
       PhoneJobState::failed, std::nullopt, "engine_failed", {}},
      {"the park budget spent", nothing,
       [&](auto& book, auto& j) {
         // A park draws on the retry budget as well. With three retries already used, even a first
         // park is not resumed after its 30 s, so the job fails while parkResumed is still false.
         j->engineRetries = 3;
         run(book, park);
         clock->advance(30s);
         settle();
       },
       PhoneJobState::failed, std::nullopt, "engine_failed", [](const PhoneJob& j) { EXPECT_FALSE(j.parkResumed); }},
      {"vanished, its coverage check failing three times", nothing,
       [&](auto& book, auto&) {
         // The entry vanishes while the library can still be read, so the job is marked first.
         // Only then is the table renamed, which makes each coverage check fail at its 30 s step.
         // Three failed checks end the job as engine_failed, not cancelled_on_pc, because the
         // engine could not tell how much was transcribed. The table gets its name back before the
         // next row needs it.
         run(book, runningAt(0.3));
         queue->remove(book);
         settle();
         await(db->customStatement("ALTER TABLE books RENAME TO books_away"));
         for (int i = 0; i < 3; ++i) {
           clock->advance(30s);
           settle();
         }
         await(db->customStatement("ALTER TABLE books_away RENAME TO books"));
       },
       PhoneJobState::failed, std::nullopt, "engine_failed", {}},
      {"enqueue answered ownedByDesktop", [this] { queue->answers = {EnqueueResult::ownedByDesktop}; },
       [](auto&, auto&) {}, PhoneJobState::failed, std::nullopt, "engine_failed", {}},
      {"a model wait of 24 h", nothing,
       [&](auto& book, auto& j) {
         // The limit is 24 h = 86,400,000 ms. One millisecond before it the job still waits, and
         // the last millisecond fails it. The enqueues made in between must not restart the wait,
         // or the job would outlive the limit.
         run(book, ended(QStringLiteral("model_unavailable")));
         ASSERT_TRUE(test::waitUntil([&] { return j->stage == QStringLiteral("waiting_model"); }));
         // Counted before the clock moves, so the later comparison sees only enqueues made during
         // the wait.
         const int enqueues = queue->calls.count("enqueue " + book);
         clock->advance(std::chrono::milliseconds(86'400'000 - 1));
         settle();
         EXPECT_EQ(j->state, PhoneJobState::queued);
         EXPECT_GT(queue->calls.count("enqueue " + book), enqueues);  // queued again at the 600 s ticks
         clock->advance(1ms);
         settle();
       },
       PhoneJobState::failed, std::nullopt, "model_missing", {}},
      {"queue error low_disk_space:", nothing,
       [&](auto& book, auto&) { run(book, ended(QStringLiteral("low_disk_space:4096"))); }, PhoneJobState::failed,
       std::nullopt, "storage_full", {}},
      {"the queue suggests a compatible copy", nothing,
       [&](auto& book, auto&) { run(book, ended(QStringLiteral("decode failed"), true)); }, PhoneJobState::failed,
       std::nullopt, "audio_unreadable", {}},
      {"vanished with incomplete coverage", nothing,
       [&](auto& book, auto&) {
         // Losing the entry only marks the job. Coverage is looked at once the 30 s have passed,
         // and since chapter 0 is not transcribed, the job counts as cancelled on the desktop.
         run(book, runningAt(0.3));
         queue->remove(book);
         settle();
         clock->advance(30s);
         settle();
       },
       PhoneJobState::failed, std::nullopt, "cancelled_on_pc", {}},
      {"ended otherwise with incomplete coverage", nothing,
       [&](auto& book, auto& j) {
         // An error the engine has no special answer for costs one retry. The job keeps
         // "transcribing" during the 30 s wait, so the phone sees no step back.
         run(book, runningAt(0.1));
         run(book, ended(QStringLiteral("transcription_failed")));
         ASSERT_TRUE(test::waitUntil([&] { return j->engineRetries == 1; }));
         const int enqueues = queue->calls.count("enqueue " + book);
         clock->advance(30s);
         settle();
         EXPECT_EQ(queue->calls.count("enqueue " + book), enqueues + 1);
       },
       PhoneJobState::processing, QString("transcribing"), "", {}},
      {"nothingToDo with incomplete coverage", [this] { queue->answers = {EnqueueResult::nothingToDo}; },
       [&](auto& book, auto& j) {
         // No run took place, yet the answer costs a retry just as a failed run does. The job
         // never left queued, so it has no stage, unlike the row above. Only the first answer is
         // scripted; the second enqueue gets the queue's usual one.
         ASSERT_TRUE(test::waitUntil([&] { return j->engineRetries == 1; }));
         const int enqueues = queue->calls.count("enqueue " + book);
         clock->advance(30s);
         settle();
         EXPECT_EQ(queue->calls.count("enqueue " + book), enqueues + 1);
       },
       PhoneJobState::queued, std::nullopt, "", {}},
  };
  int n = 0;
  // Each round creates a job, waits for its first drive, plays the script, compares the result and
  // clears up. An ASSERT in this loop ends the whole test, so the rows after it are not tried.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.trigger);
    const QString book = bookN(++n);
    // Has to come before the job is created, because creation starts the drive and the drive may
    // ask the queue at once.
    row.before();
    const JobCreated made = create(requestForDesktopBook(QStringLiteral("row-%1").arg(n), book));
    ASSERT_TRUE(made.created);  // a queued job, which the drive may have moved on already
    const auto j = job(made.response.jobId);
    ASSERT_TRUE(test::waitUntil([&] { return queue->calls.contains("enqueue " + book); }));
    // The first drive has ended once the queue's answer shows in the job
    // (its judgment found no state for the book yet, or it moved the job on).
    ASSERT_TRUE(test::waitUntil(
        [&] { return j->vanishedAtMs || j->state != PhoneJobState::queued || j->engineRetries > 0; }));
    settle();
    row.script(book, j);
    // State and stage are compared in one condition, because a wait on the state alone could end
    // while the stage is still the earlier one.
    EXPECT_TRUE(test::waitUntil([&] { return j->state == row.state && j->stage == row.stage; }, 5s))
        << sync::wireName(wireState(j->state)).toStdString() << " " << j->stage.value_or("-").toStdString() << " "
        << errors.join("; ").toStdString();
    if (row.state == PhoneJobState::failed) {
      ASSERT_TRUE(j->error);
      EXPECT_EQ(j->error->codeText, row.code);
    } else {
      EXPECT_FALSE(j->error);
    }
    if (row.more) row.more(*j);
    // A job still running is cancelled so its timers leave the next rows alone.
    await(engine->cancel("phone-a", j->jobId));
    // An entry left running would count in the queue positions of later jobs, as the test of the
    // queue position shows.
    queue->remove(book);
    settle();
  }
}

// Unlike the table rows for the same errors, each run here has already brought the job to
// processing before it ends. The two model errors therefore also show that a processing job goes
// back to queued to wait for its model.
TEST_F(RunningTest, EachEndOfAQueueRunIsJudgedByItsError) {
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
    const QString book = bookN(++n);
    const QString jobId = startJob(book);
    queue->publish(book, runningAt(0.2));
    settle();
    EXPECT_EQ(job(jobId)->state, PhoneJobState::processing) << c.code;
    queue->publish(book, ended(c.error, c.compatible));
    ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->state == c.state; })) << c.code;
    if (c.state == PhoneJobState::failed) {
      EXPECT_EQ(job(jobId)->error->codeText, c.code);
    } else {
      EXPECT_EQ(job(jobId)->stage, c.code);
      EXPECT_TRUE(job(jobId)->waitingModelSinceMs);
    }
  }
  // Another error: retried after 30 s, three times, and failed on the fourth.
  const QString book = bookN(++n);
  const QString jobId = startJob(book);
  // Each round uses one retry: the run fails, the count rises to the attempt's number, and after
  // 30 s exactly one more enqueue follows. Publishing a running state first makes each error the
  // end of a new run instead of a repeat of the one already judged.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    queue->publish(book, runningAt(0.1));
    settle();
    queue->publish(book, ended(QStringLiteral("transcription_failed")));
    ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->engineRetries == attempt; })) << attempt;
    EXPECT_EQ(job(jobId)->state, PhoneJobState::processing);
    // Read before the clock moves, so the comparison catches a retry that comes twice as well as
    // one that does not come.
    const int before = queue->calls.count("enqueue " + book);
    clock->advance(30s);
    ASSERT_TRUE(test::waitUntil([&] { return queue->calls.count("enqueue " + book) == before + 1; }));
  }
  queue->publish(book, runningAt(0.1));
  settle();
  queue->publish(book, ended(QStringLiteral("transcription_failed")));
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->state == PhoneJobState::failed; }));
  EXPECT_EQ(job(jobId)->error->codeText, "engine_failed");
  // A run that ends with every chapter transcribed makes the job ready.
  const QString last = bookN(++n);
  // The job is started before the transcript exists; the other way round it would be ready at
  // creation and no run would be judged.
  const QString done = startJob(last);
  transcribe(last, 0, 10'000);
  queue->publish(last, ended(std::nullopt));
  ASSERT_TRUE(test::waitUntil([&] { return job(done)->state == PhoneJobState::ready; }));
  EXPECT_EQ(job(done)->wirePct(), 100);
  EXPECT_TRUE(job(done)->resultSha256);
}

TEST_F(RunningTest, WhatTheQueueHeldBeforeTheJobIsNotItsOutcome) {
  // An earlier run of the book ended with an error: the new job waits for
  // its own run instead of judging that one.
  const QString earlier = bookN(1);
  queue->publish(earlier, ended(QStringLiteral("transcription_failed")));
  // Created without startJob, which waits for the vanished mark: the queue already holds an entry
  // for this book, so that mark need not come.
  const JobCreated made = create(requestForDesktopBook("stale", earlier));
  const QString jobId = made.response.jobId;
  ASSERT_TRUE(test::waitUntil([&] { return queue->calls.contains("enqueue " + earlier); }));
  settle();
  // A count of 1 would mean the old error had been taken for the end of this job's run. Only the
  // running state published next begins a run that belongs to the job.
  EXPECT_EQ(job(jobId)->engineRetries, 0);
  EXPECT_FALSE(isTerminal(job(jobId)->state));
  queue->publish(earlier, runningAt(0.4));
  settle();
  EXPECT_EQ(job(jobId)->state, PhoneJobState::processing);
  transcribe(earlier, 0, 10'000);
  queue->publish(earlier, ended(std::nullopt));
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->state == PhoneJobState::ready; }));

  // A book the guard parked before the job came: resumed, and the job's one
  // park resume is still unspent.
  const QString parked = bookN(2);
  JobState park;
  park.stage = "paused";
  park.error = QStringLiteral("transcription_engine_unhealthy");
  queue->publish(parked, park);
  const JobCreated other = create(requestForDesktopBook("parked", parked));
  // A parked book is picked up by a resume in place of an enqueue, and this first resume counts
  // neither as a retry nor as the park resume, so a later park of the job's own run can still be
  // survived.
  ASSERT_TRUE(test::waitUntil([&] { return queue->calls.contains("resume " + parked); }));
  settle();
  EXPECT_FALSE(queue->calls.contains("enqueue " + parked));
  EXPECT_FALSE(job(other.response.jobId)->parkResumed);
  EXPECT_EQ(job(other.response.jobId)->engineRetries, 0);
}

TEST_F(RunningTest, ProgressOnlyRisesAndTheRemainingTimeIsAtLeastAMinute) {
  const QString book = bookN(1);
  const QString jobId = startJob(book);
  // The queue's 5 s is raised to the floor of 60 s. The progress 0.1234 is 12.34 percent and is
  // kept to one decimal, 12.3.
  queue->eta = 5s;
  queue->publish(book, runningAt(0.1234));
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->pct > 0; }));
  EXPECT_DOUBLE_EQ(job(jobId)->pct, 12.3);
  EXPECT_EQ(job(jobId)->stage, "transcribing");
  EXPECT_EQ(job(jobId)->etaSec, 60);
  // A lower value, NaN and infinity all leave the 12.3 in place; 0.4567 is 45.67 percent and
  // rounds to 45.7.
  const struct {
    double progress;
    double pct;
  } steps[] = {{0.05, 12.3}, {std::nan(""), 12.3}, {std::numeric_limits<double>::infinity(), 12.3}, {0.4567, 45.7}};
  for (const auto& step : steps) {
    // Progress is passed on at most once a second, so the clock moves past that limit before the
    // publish and once more after it. Without these steps an unchanged value could just be one
    // that is still held back.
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
  // The queue still offers its 5 s estimate here, so it is the stage that takes the remaining time
  // away.
  EXPECT_FALSE(job(jobId)->etaSec);
  EXPECT_EQ(job(jobId)->stage, "preparing");
}

TEST_F(RunningTest, ProgressReachesThePhoneAtMostOnceASecond) {
  const QString book = bookN(1);
  const QString jobId = startJob(book);
  queue->publish(book, runningAt(0.1));
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->state == PhoneJobState::processing; }));
  settle();
  // Serves as the "since" of the poll and as the start of the one-second limit. The settle before
  // it lets the change to processing finish, so that this time is the latest update.
  const qint64 seen = job(jobId)->updatedAtMs;
  auto answered = std::make_shared<std::optional<sync::JobStatus>>();
  // A long poll left open while the test goes on. The lambda captures nothing and takes all it
  // needs as parameters: a coroutine keeps its parameters, but captures would die with the lambda
  // object at the end of this statement. The shared slot also outlives the test body if an ASSERT
  // leaves it early.
  [](std::shared_ptr<PhoneJobEngine> e, QString id, qint64 since,
     std::shared_ptr<std::optional<sync::JobStatus>> out) -> QCoro::Task<void> {
    *out = co_await e->status(QStringLiteral("phone-a"), id, since, std::chrono::milliseconds(25'000));
  }(engine, jobId, seen, answered);
  // Placed relative to the last update and not to the current time, which makes 300, 999 and 1,000
  // ms exact. The poll's own limit of 25,000 ms is far off, so an answer can only come from the
  // progress.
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
  // The held value goes out at exactly seen + 1,000 ms and carries the newer 20 percent.
  EXPECT_EQ((*answered)->updatedAtMs, seen + 1'000);
}

TEST_F(RunningTest, NothingToDoIsReadyWhenCompleteAndRetriedWhenNot) {
  queue->otherwise = EnqueueResult::nothingToDo;
  const QString complete = bookN(1);
  // The book is added by hand so that its partial transcript exists before the job does. Had it
  // been complete at creation, the job would be ready at once and the queue's answer would not be
  // tested.
  addBook(complete, 10'000, {{complete + ".mp3", QByteArray(2000, 'd') + complete.toUtf8()}}, 1000);
  transcribe(complete, 0, 10'000, false);  // incomplete at creation
  const JobCreated made = create(requestForDesktopBook("c1", complete));
  transcribe(complete, 0, 10'000);  // complete by the time the queue answers
  ASSERT_TRUE(test::waitUntil([&] { return job(made.response.jobId)->state == PhoneJobState::ready; }));

  const QString partial = bookN(2);
  const JobCreated other = create(requestForDesktopBook("c2", partial));
  const QString jobId = other.response.jobId;
  // Each nothingToDo costs one retry and the next enqueue follows 30 s later. The first enqueue
  // and three retries make the four calls counted below, and the fourth answer fails the job.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->engineRetries == attempt; })) << attempt;
    clock->advance(30s);
  }
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->state == PhoneJobState::failed; }));
  EXPECT_EQ(job(jobId)->error->codeText, "engine_failed");
  EXPECT_EQ(queue->calls.count("enqueue " + partial), 4);
}

TEST_F(RunningTest, OneGuardParkIsSurvived) {
  const QString book = bookN(1);
  const QString jobId = startJob(book);
  JobState park;
  park.stage = "paused";
  park.error = QStringLiteral("transcription_engine_unhealthy");
  queue->publish(book, park);
  // The park must have been judged before the clock moves; otherwise the 30 s would pass before
  // the engine began to wait for them.
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->stage == QStringLiteral("preparing"); }));
  clock->advance(30s);
  ASSERT_TRUE(test::waitUntil([&] { return queue->calls.contains("resume " + book); }));
  EXPECT_TRUE(job(jobId)->parkResumed);
  queue->publish(book, runningAt(0.3));
  settle();
  JobState again = park;
  again.progress = 0.31;  // a new park, not the one already judged
  queue->publish(book, again);
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->state == PhoneJobState::failed; }));
  EXPECT_EQ(job(jobId)->error->codeText, "engine_failed");
}

TEST_F(RunningTest, AJobWhoseQueueEntryVanishesIsCancelledOnThePcAfterItsGrace) {
  const QString book = bookN(1);
  const QString jobId = startJob(book);
  queue->publish(book, runningAt(0.3));
  settle();
  queue->remove(book);  // the desktop user cancelled the transcription
  settle();
  // During the grace the job is only marked and looks unchanged to the phone, since an entry can
  // be gone for a moment without having been cancelled.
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
  // The mark is what must survive the restart. The clock is not moved afterwards, so the failure
  // shows that the new start does not grant another 30 s.
  ASSERT_TRUE(job(jobId)->vanishedAtMs);
  restart(true);  // the queue has nothing for the book after the restart either
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->state == PhoneJobState::failed; }, 5s));
  EXPECT_EQ(job(jobId)->error->codeText, "cancelled_on_pc");
}

TEST_F(RunningTest, TheQueuePositionCountsBooksAndAnotherRunningBook) {
  // The jobs stay queued because the queue claims to have each book already, so their positions
  // can be compared.
  queue->otherwise = EnqueueResult::alreadyInFlight;
  const JobCreated a = create(requestForDesktopBook("a", bookN(1)), "phone-a");
  const JobCreated b = create(requestForDesktopBook("b", bookN(1)), "phone-b");  // the same book
  const JobCreated c = create(requestForDesktopBook("c", bookN(2)), "phone-a");
  EXPECT_EQ(a.response.queuePos, 1);
  EXPECT_EQ(b.response.queuePos, 1);
  EXPECT_EQ(c.response.queuePos, 2);
  // The running book takes a place although no phone asked for it: books 1 and 2 wait, book 3
  // runs, and book 4 comes fourth. The two jobs for book 1 share one place.
  queue->states[bookN(3)] = runningAt(0.5);  // the desktop's own book runs now
  const JobCreated d = create(requestForDesktopBook("d", bookN(4)), "phone-a");
  EXPECT_EQ(d.response.queuePos, 4);
}

TEST_F(RunningTest, CancellingHandsTheQueueJobOnOrGivesThePauseBack) {
  const QString book = bookN(1);
  const QString first = startJob(book, "phone-a");
  const QString second = startJob(book, "phone-b");
  EXPECT_TRUE(job(first)->startedByEngine);
  queue->publish(book, runningAt(0.2));
  settle();
  await(engine->cancel("phone-b", first));  // another phone's job: nothing
  EXPECT_EQ(job(first)->state, PhoneJobState::processing);
  await(engine->cancel("phone-a", first));
  EXPECT_EQ(job(first)->state, PhoneJobState::cancelled);
  // The flag says who may cancel the transcription. It passes to the other phone's job of the same
  // book, so the run goes on until the last job that wants it is cancelled.
  EXPECT_TRUE(job(second)->startedByEngine);
  settle();
  EXPECT_FALSE(queue->calls.contains("cancel " + book));
  await(engine->cancel("phone-b", second));
  ASSERT_TRUE(test::waitUntil([&] { return queue->calls.contains("cancel " + book); }));

  // A job that lifted the user's pause pauses the book again when cancelled.
  const QString paused = bookN(2);
  // Only the enqueue meets the pause; the resume after it succeeds, and the job remembers in
  // resumedPcPause that it lifted the user's pause. Cancelling then calls pause and not cancel,
  // which keeps the book in the queue as the user had left it.
  queue->answers = {EnqueueResult::pausedByUser};
  const QString lifted = startJob(paused);
  ASSERT_TRUE(test::waitUntil([&] { return job(lifted)->resumedPcPause; }));
  EXPECT_TRUE(queue->calls.contains("resume " + paused));
  queue->publish(paused, runningAt(0.2));
  settle();
  await(engine->cancel("phone-a", lifted));
  ASSERT_TRUE(test::waitUntil([&] { return queue->calls.contains("pause " + paused); }));
  EXPECT_FALSE(queue->calls.contains("cancel " + paused));

  // A run the desktop user limited to some chapters is never touched.
  const QString limited = bookN(3);
  const QString mine = startJob(limited);
  JobState scoped = runningAt(0.2);
  // The chapter scope marks the run as the desktop user's, even though this job had queued the
  // book before.
  scoped.chapterIdxs = transcription::ChapterScope{0};
  queue->publish(limited, scoped);
  settle();
  await(engine->cancel("phone-a", mine));
  // Queue calls can follow after cancel() has returned, as the waits above show, so the engine
  // gets time to make a wrong call before the checks look for one.
  settle();
  EXPECT_FALSE(queue->calls.contains("cancel " + limited));
  EXPECT_FALSE(queue->calls.contains("pause " + limited));
}

TEST_F(RunningTest, ABookTheEngineCancelledIsQueuedAgainForAnotherJobFor60Seconds) {
  const QString book = bookN(1);
  const QString first = startJob(book);
  queue->publish(book, runningAt(0.2));
  settle();
  await(engine->cancel("phone-a", first));
  ASSERT_TRUE(test::waitUntil([&] { return queue->calls.contains("cancel " + book); }));
  // Another job of the book arrives while the queue still stops the run.
  queue->otherwise = EnqueueResult::alreadyInFlight;
  // Its enqueue is the second for this book and is answered alreadyInFlight, so the new job relies
  // on a run that is about to end. That end must not be read as the desktop user's doing.
  const JobCreated made = create(requestForDesktopBook("late", book));
  const QString second = made.response.jobId;
  ASSERT_TRUE(test::waitUntil([&] { return queue->calls.count("enqueue " + book) == 2; }));
  settle();
  // An enqueue is taken from now on, but the scripted queue does not publish an entry by itself.
  // The job is therefore marked as vanished again after its third enqueue, which the last part of
  // the test needs.
  queue->otherwise = EnqueueResult::enqueued;
  queue->remove(book);  // the cancelled run is gone
  settle();
  ASSERT_TRUE(job(second)->vanishedAtMs);
  // Brings the clock to 30 s after the cancel, within the 60 s. The second 30 s further down
  // reaches the limit, so the same loss of the entry is then judged as cancelled on the desktop.
  clock->advance(30s);
  settle();
  // Not judged as vanished: the engine itself cancelled the book, so the
  // job queues it again.
  ASSERT_TRUE(test::waitUntil([&] { return queue->calls.count("enqueue " + book) == 3; }));
  EXPECT_FALSE(isTerminal(job(second)->state));
  ASSERT_TRUE(test::waitUntil([&] { return job(second)->vanishedAtMs.has_value(); }));
  // Past the 60 s the book is no longer marked: a queue that loses it now
  // ends the job.
  clock->advance(30s);
  ASSERT_TRUE(test::waitUntil([&] { return job(second)->state == PhoneJobState::failed; }));
  EXPECT_EQ(job(second)->error->codeText, "cancelled_on_pc");
}

TEST_F(RunningTest, ADeletedBookFailsItsInsertedJobsAndLeavesUploadsAlone) {
  const QString book = bookN(1);
  // Transcribed first so that the job is ready from the start: a finished job has to fail as well
  // when its book is deleted.
  transcribe(book, 0, 10'000);
  const JobCreated ready = create(requestForDesktopBook("c1", book));
  ASSERT_EQ(ready.response.state, sync::WireJobState::ready);
  const JobCreated waiting = create(requestFor("c2", {sourceOf("w1", "upload")}));
  const QString folder = QDir(books).filePath(book);
  QDir().mkpath(folder);
  write(folder + "/mine.txt", "kept");
  // The library row goes first and the engine is told afterwards. The waiting job has no book in
  // the library yet, so it has nothing to lose.
  await(db->customStatement("DELETE FROM books"));
  await(engine->bookDeleted(book));
  EXPECT_EQ(job(ready.response.jobId)->state, PhoneJobState::failed);
  EXPECT_EQ(job(ready.response.jobId)->error->codeText, "book_deleted_on_pc");
  EXPECT_EQ(job(waiting.response.jobId)->state, PhoneJobState::waitingUpload);
  // The book never came from a phone: its folder stays.
  EXPECT_TRUE(QFileInfo::exists(folder + "/mine.txt"));
}

TEST_F(RunningTest, AnUploadedBooksFolderGoesWithTheBookAndIsTriedAgainWhileItCannotGo) {
  const QString wav = dir.filePath("tone.wav");
  // Real audio is needed here, because the upload has to become a book in the library before its
  // folder can be tested.
  test::makeSineFile(wav, 10'000);
  const QByteArray tone = readAll(wav);
  auto source = sourceOf("f1", tone);
  source.mime = "audio/wav";
  const JobCreated made = create(requestFor("up", {source}));
  ASSERT_EQ(upload(made, tone).kind(), CommitResult::Kind::committed);
  const QString jobId = made.response.jobId;
  // The commit returns before the book is sure to be in the library, so the insert is awaited on
  // its own.
  ASSERT_TRUE(test::waitUntil([&] { return job(jobId)->bookInsertedAtMs.has_value(); })) << errors.join("; ").toStdString();
  const QString bookId = *job(jobId)->desktopBookId;
  const QString folder = QDir(books).filePath(bookId);
  ASSERT_TRUE(QFileInfo::exists(folder + "/f1.wav"));
  // Something in the folder that cannot be removed: a mount point.
  const QString locked = folder + "/locked";
  QDir().mkpath(locked);
  // A mounted directory cannot be removed, not even by root, so the folder has to stay. Mounting
  // takes privileges that not each test machine grants, hence the skip.
  if (::mount("tmpfs", QFile::encodeName(locked).constData(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  await(db->customStatement("DELETE FROM books WHERE id = '" + bookId + "'"));
  await(engine->bookDeleted(bookId));
  EXPECT_EQ(job(jobId)->state, PhoneJobState::failed);
  EXPECT_EQ(job(jobId)->error->codeText, "book_deleted_on_pc");
  // The job fails at once although its folder could not go. The book id stays among the uploaded
  // ones, which is how a later start knows that the folder is still its to remove. These checks
  // are EXPECTs, so a failed one still lets the unmount below run.
  EXPECT_TRUE(QFileInfo::exists(locked));
  EXPECT_TRUE(store->uploadedBookIds().count(bookId));
  EXPECT_TRUE(errors.join("\n").contains("phone.jobs.bookFolder")) << errors.join("; ").toStdString();
  // Once it can go, the next start's prune removes it.
  ::umount(QFile::encodeName(locked).constData());
  restart(true);
  ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(folder); })) << errors.join("; ").toStdString();
  // The id is dropped only after the folder is gone; dropped sooner, nothing would lead the engine
  // back to it.
  EXPECT_FALSE(store->uploadedBookIds().count(bookId));
}

TEST_F(RunningTest, RetentionRemovesOldJobsAndResultFoldersOfNoJobWithoutFollowingLinks) {
  const QString book = bookN(1);
  transcribe(book, 0, 10'000);
  const JobCreated ready = create(requestForDesktopBook("c1", book));
  ASSERT_EQ(ready.response.state, sync::WireJobState::ready);
  const QString results = store->resultsDir();
  // The name could be a job id but no job has it, which is what makes this folder removable.
  QDir().mkpath(results + "/orphan");
  write(results + "/orphan/c0.json", "x");
  // A link among the result folders: the link goes, its target stays.
  const QString outside = dir.filePath("outside");
  QDir().mkpath(outside);
  write(outside + "/precious.txt", "keep me");
  ASSERT_TRUE(QFile::link(outside, results + "/linked"));
  // A folder no job could have made is not the engine's to remove.
  QDir().mkpath(results + "/not a job id");
  await(engine->retention());
  EXPECT_TRUE(QFileInfo::exists(results + "/not a job id"));
  EXPECT_FALSE(QFileInfo::exists(results + "/orphan"));
  // Asks about the link itself, since exists() would follow it to its target.
  EXPECT_FALSE(QFileInfo(results + "/linked").isSymLink());
  EXPECT_TRUE(QFileInfo::exists(outside + "/precious.txt"));
  // A recent job and its results stay although retention has just run.
  EXPECT_TRUE(job(ready.response.jobId));
  EXPECT_TRUE(QFileInfo::exists(results + "/" + ready.response.jobId));
  // 30 days after it ended the job goes; the book's own files stay.
  await(engine->ack("phone-a", ready.response.jobId));
  // 30 days are 2,592,000,000 ms, more than a 32-bit integer holds, hence the LL.
  clock->advance(std::chrono::milliseconds(2'592'000'000LL));
  await(engine->retention());
  EXPECT_FALSE(job(ready.response.jobId));
  EXPECT_FALSE(QFileInfo::exists(results + "/" + ready.response.jobId));
  // The transcript belongs to the library and not to the job, so the desktop keeps it after the
  // job and its snapshot are gone.
  EXPECT_TRUE(QFileInfo::exists(paths->chapterTranscript(book, 0)));
}

}  // namespace
}  // namespace vn::phoneengine
