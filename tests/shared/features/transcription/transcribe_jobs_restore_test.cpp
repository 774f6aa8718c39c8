// The queue across restarts: the start-up restore with its native-crash
// recovery, the resume of unfinished books, the user's scoped resume, the
// idle task, the held speed-test stop and the stop at quit, over a real
// preference file that each "restart" opens again.
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/native_crash_guard.h"
#include "shared/core/whisper/varnolet_ffi.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/features/transcription/job_store.h"
#include "shared/features/transcription/speed_test_service.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QProcess>

#include <sys/resource.h>
#include <unistd.h>

namespace vn::transcription::test {
namespace {

// Swaps the fixture's preferences for a real file, so that what one controller saves is what the
// next one restores. A test seeds keys or works the queue, calls restart() to end the session and
// boot() to begin the next. The fake engine is kept across restarts, so engine_->runs counts the
// runs of all sessions in a test.
class TranscribeJobsRestoreTest : public TranscribeJobsTest {
 protected:
  void SetUp() override {
    TranscribeJobsTest::SetUp();
    prefsFile_ = dir_.filePath("preferences.json");
    prefs_ = prefs::PreferenceStore::openFile(prefsFile_);
  }
  // The previous session ends (cleanly or not) and a new one opens the file.
  void restart() {
    // The order matters: the controller goes first so that it queues no more writes, settle() lets
    // work under way finish, and the pending writes must reach the file before it is opened again,
    // or the new session would read old values.
    if (controller_) controller_->dispose();
    controller_.reset();
    settle();
    prefs_->waitForWrites();
    prefs_ = prefs::PreferenceStore::openFile(prefsFile_);
  }
  void seed(const char* key, const QString& json) {
    await(prefs_->setString(key, json));
  }
  void seedList(const char* key, const QStringList& list) { await(prefs_->setStringList(key, list)); }
  std::optional<QString> text(const char* key) { return prefs_->getString(key); }
  void boot() {
    // A controller that already exists is kept, and then didNotCrash_ is not wired in. Tests that
    // depend on the flag therefore boot before anything else creates the controller, or after
    // restart() has dropped it.
    if (!controller_) {
      TranscribeJobsServices s = services();
      s.previousSessionDidNotCrash = [this] { return didNotCrash_; };
      controller_ = std::make_shared<TranscribeJobsController>(std::move(s));
    }
    await(controller().restoreAtBoot());
    settle();
  }

  QString prefsFile_;
  // With false, a guard found at start-up for an unfinished book counts as a crash. The value is
  // read when the controller asks, so it has to be set before boot().
  bool didNotCrash_ = false;
};

// The guard value maps a book id to the model that was starting. Restoring it moves the book from
// the pending list to the paused one, so that a crashing start is not repeated by itself.
TEST_F(TranscribeJobsRestoreTest, AGuardLeftByACrashPausesTheBookAndCountsOnce) {
  addBook(kA, 60'000);
  seedList(job_key::kPending, {kA});
  seed(job_key::kNativeStartGuard, QString(R"({"%1":"turbo"})").arg(kA));
  boot();
  EXPECT_EQ(stored(job_key::kPaused), QStringList{kA});
  EXPECT_EQ(stored(job_key::kPending), QStringList{});
  ASSERT_NE(job(kA), nullptr);
  EXPECT_EQ(job(kA)->stage, job_stage::kPaused);
  EXPECT_EQ(job(kA)->message, std::optional<QString>("native_guard_recovered"));
  EXPECT_EQ(job(kA)->error, std::optional<QString>("transcription_engine_unhealthy"));
  EXPECT_TRUE(engine_->runs.empty());
  const QString counted = QString(R"({"%1":{"n":1,"c":true}})").arg(kA);
  EXPECT_EQ(text(job_key::kNativeGuardRecoveries), counted);
  EXPECT_TRUE(diagnostics::AppLog::breadcrumbs().contains("transcribe: native-start guard recovered model=turbo"));
  EXPECT_EQ(text(job_key::kNativeStartGuard), QString(R"({"%1":"turbo"})").arg(kA)) << "the guard stays";

  restart();
  boot();
  // The guard is still in the file at this second start, so the unchanged ledger entry is what
  // shows that one crash is not counted twice.
  EXPECT_EQ(text(job_key::kNativeGuardRecoveries), counted) << "a second start counts nothing more";
  EXPECT_EQ(job(kA)->error, std::optional<QString>("transcription_engine_unhealthy"));

  // The user resumes; the run arms the guard again and the process dies.
  EXPECT_EQ(await(controller().resumeScoped(kA)), EnqueueResult::enqueued);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  // The new run replaces the old guard's model, turbo becoming large. Waiting for that value makes
  // sure that the next restart finds the guard of this run and not the earlier one.
  ASSERT_TRUE(eventually([&] { return text(job_key::kNativeStartGuard) == QString(R"({"%1":"large"})").arg(kA); }));
  EXPECT_EQ(stored(job_key::kPaused), QStringList{});
  restart();
  boot();
  EXPECT_EQ(text(job_key::kNativeGuardRecoveries), QString(R"({"%1":{"n":2,"c":true}})").arg(kA));
  EXPECT_EQ(job(kA)->stage, job_stage::kPaused);
  // The single run is the one the user asked for before the restart; the start after it added
  // none.
  EXPECT_EQ(engine_->runs.size(), 1u);
}

TEST_F(TranscribeJobsRestoreTest, AGuardLeftByASessionThatDidNotCrashResumesTheBook) {
  // The session was killed (or the power went) while kA ran; kB had been
  // paused after a real crash before that, and its guard stays with it.
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  // A coverage file marks the book as begun, and an empty object in it is not a finished chapter,
  // so there is something left to resume.
  writeFile(*transcripts::chapterStateFile(*paths_, kA, 0), "{}");
  seedList(job_key::kPending, {kA});
  seedList(job_key::kPaused, {kB});
  // Both books have a guard, but they must be treated differently: kA is pending and may go on,
  // while kB is already paused and stays so even though the last session did not crash.
  seed(job_key::kNativeStartGuard, QString(R"({"%1":"turbo","%2":"base"})").arg(kA, kB));
  didNotCrash_ = true;
  boot();
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  EXPECT_EQ(engine_->last().request.bookId, kA) << "it goes on from what its files hold";
  EXPECT_EQ(controller().pausedBooks(), QStringList{kB});
  EXPECT_FALSE(text(job_key::kNativeGuardRecoveries).value_or(QString()).contains(kA)) << "no crash is counted";
  EXPECT_TRUE(diagnostics::AppLog::breadcrumbs().contains(
      "transcribe: native-start guard left by a session that ended without a crash model=turbo"));
  ASSERT_NE(job(kB), nullptr);
  EXPECT_EQ(job(kB)->error, std::optional<QString>("transcription_engine_unhealthy"));
}

TEST_F(TranscribeJobsRestoreTest, ARecoveryIsReportedWithTheBooksCrashContext) {
  const QString support = dir_.filePath("support");
  vn::test::ScopedAppLog log(support);
  // The length is in milliseconds: 3,600,000 is one hour, which the report gives as the range
  // 30m-2h.
  addBook(kA, 3'600'000);
  seedList(job_key::kPaused, {kA});
  seed(job_key::kNativeStartGuard, QString(R"({"%1":""})").arg(kA));
  boot();
  const QString text = "model=unknown recoverCount=1 format=m4b mime=unknown chapters=0 duration=30m-2h "
                       "previousExecutionCrashed=unknown";
  // Log lines are written in the background, so each attempt waits for the writes before it reads
  // the file.
  ASSERT_TRUE(eventually([&] {
    diagnostics::AppLog::waitForWrites();
    return vn::test::appLogText(support).contains(text.toUtf8());
  })) << vn::test::appLogText(support).toStdString();
  EXPECT_TRUE(diagnostics::AppLog::breadcrumbs().contains("transcribe: native-start guard recovered model=unknown"))
      << "a guard without a model";
}

// The book is in neither the pending nor the paused list, so its guard belongs to no unfinished
// work: it is removed, no job appears and nothing is counted.
TEST_F(TranscribeJobsRestoreTest, AStaleGuardIsDroppedWithoutARecovery) {
  addBook(kB, 60'000);
  seed(job_key::kNativeStartGuard, QString(R"({"%1":"base"})").arg(kB));
  boot();
  EXPECT_FALSE(prefs_->containsKey(job_key::kNativeStartGuard));
  EXPECT_FALSE(prefs_->containsKey(job_key::kNativeGuardRecoveries));
  EXPECT_EQ(job(kB), nullptr);
}

TEST_F(TranscribeJobsRestoreTest, UnreadableValuesReadAsEmptyAndStartUpGoesOn) {
  addBook(kA, 60'000);
  seed(job_key::kNativeStartGuard, "{not json");
  // Entry x is a number and is skipped. Entry y is an object and is kept, but its c is the number
  // 1, not a boolean, and reads as false, which gives {0, false}.
  seed(job_key::kNativeGuardRecoveries, R"({"x":3,"y":{"n":0,"c":1}})");
  seedList(job_key::kPaused, {kA});
  boot();
  ASSERT_NE(job(kA), nullptr);
  EXPECT_EQ(job(kA)->stage, job_stage::kPaused);
  // The unreadable guard counts as no guard, so the book is paused without the unhealthy-engine
  // error.
  EXPECT_EQ(job(kA)->error, std::nullopt);
  EXPECT_EQ(job(kA)->progress, 0.0);
  const auto ledger = NativeGuardRecoveryLedger::decode(text(job_key::kNativeGuardRecoveries));
  ASSERT_EQ(ledger.entries().size(), 1u) << "a value that is not an object is skipped";
  EXPECT_EQ(ledger.entries()[0].second, (NativeGuardRecoveryLedger::Entry{0, false}));
}

// Chapter 0 carries the fingerprint f0 that matches its audio and chapter 1 does not. With two
// chapters of equal length, one valid file gives 60,000 / 120,000 = 0.5.
TEST_F(TranscribeJobsRestoreTest, APausedBookShowsTheShareItsFilesHold) {
  addChapteredBook(kA, 2);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles");
  writeComplete(kA, 1, 60'000, "other-audio", "separateFiles");
  seedList(job_key::kPaused, {kA});
  boot();
  ASSERT_NE(job(kA), nullptr);
  EXPECT_DOUBLE_EQ(job(kA)->progress, 0.5) << "chapter 1 was written for other audio";
  EXPECT_TRUE(engine_->runs.empty()) << "paused books are not resumed";
}

TEST_F(TranscribeJobsRestoreTest, TheStopAtQuitSavesTheQueueClearsGuardsAndIsBounded) {
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  // Both are part-way: each has a coverage file that is not complete.
  for (const QString& id : {kA, kB}) writeFile(*transcripts::chapterStateFile(*paths_, id, 0), "{}");
  // The run ignores its cancellation, so the stop can end only through its time limit on the
  // hand-driven clock.
  engine_->reactsToCancel = false;
  enqueue(kA);
  enqueue(kB);
  // The guard must be seen in place first; otherwise its absence after the stop would prove
  // nothing.
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1 && prefs_->containsKey(job_key::kNativeStartGuard); }));
  const QString ledger = QString(R"({"%1":{"n":1,"c":false}})").arg(kA);
  seed(job_key::kNativeGuardRecoveries, ledger);

  bool stopped = false;
  // The lambda is kept in a named variable because a coroutine lambda reads its captures from the
  // closure object, which has to outlive every suspension.
  auto stop = [&]() -> QCoro::Task<void> {
    co_await controller().stopForShutdown();
    stopped = true;
  };
  auto stopping = stop();
  // The cancellation is awaited before the clock moves, so the checks that follow see the stop
  // while it is still waiting for the run.
  ASSERT_TRUE(eventually([&] { return engine_->last().cancelled; }));
  settle();
  EXPECT_FALSE(stopped) << "the run has not ended";
  EXPECT_EQ(stored(job_key::kPending), (QStringList{kA, kB})) << "the running book is kept";
  EXPECT_FALSE(prefs_->containsKey(job_key::kNativeStartGuard));
  EXPECT_EQ(text(job_key::kNativeGuardRecoveries), ledger) << "a shutdown leaves the ledger alone";
  // Nothing else can release the stop here: the run is still going, and the clock moves only when
  // the test advances it.
  clock_->advance(TranscribeJobsController::kShutdownWait);
  ASSERT_TRUE(eventually([&] { return stopped; }));
  await(std::move(stopping));
  EXPECT_FALSE(controller().wakeHeld());
  // After the stop the controller takes no new work. The answer is not due to the book being
  // unknown, since enqueue accepts an unknown book in RealRunTest.
  EXPECT_EQ(enqueue(kC), EnqueueResult::nothingToDo);
  EXPECT_FALSE(await(controller().runWhileIdle<int>([]() -> QCoro::Task<int> { co_return 1; })).has_value());

  // The next start resumes both, in their order, and counts no crash.
  restart();
  // Without this the resumed run would ignore cancellation as well.
  engine_->reactsToCancel = true;
  boot();
  // The count of two is the run from before the restart plus the one resumed now; kB waits in the
  // queue because one book runs at a time.
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 2; }));
  EXPECT_EQ(engine_->last().request.bookId, kA);
  EXPECT_EQ(controller().queuedBooks(), QStringList{kB});
  EXPECT_EQ(text(job_key::kNativeGuardRecoveries), ledger);
  EXPECT_TRUE(controller().pausedBooks().isEmpty());
}

// Of chapters 0 to 2 only chapter 2 is finished. The saved scope {2} therefore leaves nothing to
// do, while {1, 2} still lacks chapter 1 and starts a run, whose request carries the whole scope
// and not just the missing chapter.
TEST_F(TranscribeJobsRestoreTest, ResumeHonoursTheSavedScope) {
  addChapteredBook(kA, 3);
  writeComplete(kA, 2, 60'000, "f2", "separateFiles");
  await(controller().store().persistScope(kA, ChapterScope{2}));
  EXPECT_EQ(controller().persistedChapterScope(kA), ChapterScope{2});
  EXPECT_EQ(await(controller().resumeIfIncomplete(kA)), EnqueueResult::nothingToDo);
  await(controller().store().persistScope(kA, ChapterScope{1, 2}));
  EXPECT_EQ(await(controller().resumeIfIncomplete(kA)), EnqueueResult::enqueued);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  EXPECT_EQ(engine_->last().request.chapterScope, (ChapterScope{1, 2}));

  addBook(kB, 60'000);
  EXPECT_EQ(await(controller().resumeIfIncomplete(kB)), EnqueueResult::nothingToDo)
      << "a book with no coverage file at all is not started here";
  EXPECT_EQ(await(controller().resumeIfIncomplete(kC)), EnqueueResult::nothingToDo) << "no such book";
}

// A scoped resume lifts the pause before the engine is chosen, so a failure in that choice must
// put back the list in memory, the job as it was and the saved list.
TEST_F(TranscribeJobsRestoreTest, AFailedScopedResumePutsThePauseAndTheJobBack) {
  addBook(kA, 60'000);
  enqueue(kA);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  controller().pause(kA);
  // This is a copy, because the job behind the pointer may change or be replaced during the failed
  // resume.
  const JobState paused = *job(kA);
  chooseFails_ = true;
  EXPECT_THROW(await(controller().resumeScoped(kA, ChapterScope{0})), std::runtime_error);
  EXPECT_EQ(controller().pausedBooks(), QStringList{kA});
  ASSERT_NE(job(kA), nullptr);
  EXPECT_EQ(*job(kA), paused);
  ASSERT_TRUE(eventually([&] { return stored(job_key::kPaused) == QStringList{kA}; }));
}

TEST_F(TranscribeJobsRestoreTest, TheIdleTaskRunsOnlyWhileNothingIsPendingAndHoldsTheQueue) {
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  async::Promise<std::monostate> gate;
  bool ran = false;
  auto action = [&]() -> QCoro::Task<int> {
    ran = true;
    // Copies of a promise share one state, so completing gate later releases this wait, and the
    // copy lives in the coroutine's frame.
    auto wait = gate;
    co_await wait.wait();
    co_return 7;
  };
  std::optional<int> answer;
  bool finished = false;
  // Named for the same reason as the stop lambda above: it has to stay alive until the coroutine
  // has ended.
  auto runIdle = [&]() -> QCoro::Task<void> {
    answer = co_await controller().runWhileIdle<int>(action);
    finished = true;
  };
  auto idle = runIdle();
  ASSERT_TRUE(eventually([&] { return ran; }));
  // The idle task counts as busy for a speed test although no book is pending; the two questions
  // have different answers here.
  EXPECT_TRUE(controller().busyForSpeedTest());
  EXPECT_FALSE(controller().hasPendingJobs());
  EXPECT_EQ(enqueue(kA), EnqueueResult::enqueued);
  EXPECT_EQ(job(kA)->stage, job_stage::kQueued) << "the idle task holds the queue";
  // Gives the queue every chance to start kA wrongly before the check that no run exists.
  settle();
  EXPECT_TRUE(engine_->runs.empty());
  gate.complete(std::monostate{});
  ASSERT_TRUE(eventually([&] { return finished; }));
  await(std::move(idle));
  EXPECT_EQ(answer, 7);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; })) << "the queue goes on afterwards";

  bool again = false;
  // kA is running and still counts as pending, so the action is not called and the answer is
  // empty. The temporary lambda is fine here, as await finishes within the same statement.
  auto second = await(controller().runWhileIdle<int>([&]() -> QCoro::Task<int> {
    again = true;
    co_return 1;
  }));
  EXPECT_EQ(second, std::nullopt) << "a book is pending";
  EXPECT_FALSE(again);

  // The pause comes before the end of kA's run. In the other order, the queue would be free when
  // kB arrives and would start it at once.
  controller().setPaused(true);
  engine_->last().send(doneEvent(0));
  EXPECT_EQ(enqueue(kB), EnqueueResult::enqueued);
  settle();
  EXPECT_EQ(engine_->runs.size(), 1u) << "the paused queue starts nothing";
  controller().setPaused(false);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 2; }));
}

// An empty queue has nothing to hold a stop for. With kA running and kB waiting with its mark, the
// stop is held; once kB is cancelled it is refused, although kA is still there, because kA does
// not test first.
TEST_F(TranscribeJobsRestoreTest, AStopIsHeldOnlyForAQueuedBookThatTestsFirst) {
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  EXPECT_FALSE(controller().holdSpeedTestStop());
  enqueue(kA);
  enqueue(kB, {.speedTestFirst = true});
  EXPECT_TRUE(controller().holdSpeedTestStop());
  EXPECT_TRUE(controller().stopHeld());
  EXPECT_TRUE(diagnostics::AppLog::breadcrumbs().contains("speed test: Stop is held until " + kB +
                                                          " reaches its test"));
  await(controller().cancelAndWait(kB));
  EXPECT_FALSE(controller().holdSpeedTestStop()) << "the marked book left the queue";
  // The running book ends before the store goes.
  await(controller().cancelAndWait(kA));
  settle();
  prefs_->waitForWrites();
}

TEST_F(TranscribeJobsRestoreTest, TheSpeedTestSeesThisQueueThroughTheApplicationsProviders) {
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  // Called for its effect: it creates controller_ if there is none, so that the next line copies a
  // real pointer for the provider to hand out.
  controller();
  auto jobs = controller_;
  services::Registry registry({prefs::sharedPrefsProvider.overrideWithValue(prefs_),
                               transcribeJobsControllerProvider.overrideWith([jobs](services::Ref&) { return jobs; }),
                               speedTestQueueProvider.overrideWith(speedTestQueueOverJobs)});
  auto speedTest = registry.read(speedTestServiceProvider);
  const SpeedTestQueue queue = registry.read(speedTestQueueProvider);
  // Calling an empty std::function would throw, so the test ends here if the override left one of
  // the three unset.
  ASSERT_TRUE(queue.runWhileIdle && queue.holdSpeedTestStop && queue.busyForSpeedTest);
  EXPECT_FALSE(queue.busyForSpeedTest());

  modelGate_ = async::Promise<std::monostate>();  // the first book waits for its model: no run starts
  enqueue(kA);
  enqueue(kB, {.speedTestFirst = true});
  EXPECT_TRUE(queue.busyForSpeedTest());
  const whisper::SpeedTestOutcome outcome = await(speedTest->runFromSettings());
  EXPECT_EQ(outcome.problem, whisper::SpeedTestProblem::busy) << "books are queued";
  EXPECT_FALSE(speedTest->running());

  // No speed test is running at this point, so the stop has nothing to end and is kept for kB
  // through the queue's own hook.
  speedTest->stop();
  EXPECT_TRUE(controller().stopHeld()) << "the Stop waits for the book that tests first";
  EXPECT_TRUE(diagnostics::AppLog::breadcrumbs().contains("speed test: Stop is held until " + kB +
                                                          " reaches its test"));
  // Nothing of the queue is left running or writing when the store goes.
  for (const QString& book : {kB, kA}) await(controller().cancelAndWait(book));
  // The gate opens only after both books are cancelled, or kA would get its model and start a run.
  // Opening it lets anything still waiting on it finish during settle().
  modelGate_->complete(std::monostate{});
  settle();
  prefs_->waitForWrites();
}

// The third list comes first: a is taken, b is dropped because the second list has it as paused, e
// is taken and the second a is a repeat. From the first list c is added, a is already there and d
// is paused, which gives a, e, c.
TEST(PendingBooksToResumeTest, PendingFirstThenAutomaticWithoutPausedOrRepeats) {
  EXPECT_EQ(pendingTranscriptionBooksToResume({"c", "a", "d"}, {"b", "d"}, {"a", "b", "e", "a"}),
            (QStringList{"a", "e", "c"}));
  EXPECT_EQ(pendingTranscriptionBooksToResume({}, {}, {}), QStringList{});
}

// A book of three chapters, the first already transcribed, runs in a child
// process that installs the real bridge's crash guard and arms the native
// start guard; the child is then killed (SIGKILL) or dies inside the bridge.
constexpr char kStoppedRunMode[] = "VN_STOPPED_TRANSCRIPTION";

// Parent and child use this same class. The child arms the guard in its own temporary folder and
// prints the path; the parent ends it or lets it crash, then calls startOver() and boot() on the
// files left behind.
class StoppedTranscription : public TranscribeJobsRestoreTest {
 protected:
  // Runs the child and answers the folder it leaves: its database, its
  // preference file and the guard's session log.
  QString runChildAndStop(const char* mode) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kStoppedRunMode, mode);
    child.setProcessEnvironment(env);
    // The child is this same test program, limited to the one test that plays the session; the
    // environment variable tells that test not to skip itself.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=StoppedTranscription.RunsUntilItIsStopped")});
    EXPECT_TRUE(child.waitForStarted(30000));
    QByteArray out;
    // Output can arrive in parts, so it is gathered until the ready line is complete. The loop
    // also ends if the child exits or stays silent for 60 s, and the check below then fails with
    // what was read.
    while (!out.contains("ready\n") && child.state() == QProcess::Running) {
      if (!child.waitForReadyRead(60000)) break;
      out += child.readAllStandardOutput();
    }
    EXPECT_TRUE(out.contains("ready\n")) << out.toStdString() << child.readAllStandardError().toStdString();
    if (std::strcmp(mode, "kill") == 0) child.kill();
    EXPECT_TRUE(child.waitForFinished(60000));
    // Qt reports a process ended by a signal as CrashExit, so this holds for the kill as well as
    // for the crash.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    // Takes the text between the 7 characters of the marker and the line's end: in "folder /tmp/x"
    // the newline is at 13, so 13 - 0 - 7 = 6 characters are the path. Without a marker the result
    // is empty, which callers check before using it.
    const qsizetype at = out.indexOf("folder ");
    return at < 0 ? QString() : QString::fromUtf8(out.mid(at + 7, out.indexOf('\n', at) - at - 7));
  }
  // This process starts again over the child's folder, as the program does
  // after it: the previous session's end is read from the guard's log.
  void startOver(const QString& folder) {
    // Stored before anything can fail, so that TearDown still removes the child's folder.
    folder_ = folder;
    await(db_->close());
    useDataFolder(QDir(folder).filePath("support"));
    const QString file = QDir(folder).filePath(QStringLiteral("library.sqlite"));
    db_ = std::shared_ptr<db::AppDatabase>(
        std::make_unique<db::AppDatabase>(std::make_unique<db::WorkerConnection>([file] { return file; })));
    // The aliasing pointer shares ownership of the whole database, so the database lives as long
    // as anyone holds the dao.
    dao_ = std::shared_ptr<db::BookDao>(db_, &db_->bookDao());
    analytics_ = std::make_shared<db::AnalyticsDao>(*db_);
    // The resolver is built anew because the earlier one was made with the dao of the closed
    // database.
    resolver_ = std::make_shared<audio::AudioSourceResolver>(dao_, paths_);
    prefsFile_ = QDir(folder).filePath("preferences.json");
    prefs_ = prefs::PreferenceStore::openFile(prefsFile_);
    // Here the flag comes from the session log the child left, not from a value the test picks.
    didNotCrash_ = diagnostics::endedWithoutCrash(
        diagnostics::NativeCrashGuard::readLastSessionEnd(paths_->diagnostics()));
  }
  void TearDown() override {
    // The fixture winds down first, since its database and preferences still use files in the
    // folder removed next.
    TranscribeJobsRestoreTest::TearDown();
    if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
  }
  QString folder_;
};

// In an ordinary run the variable is not set and the test skips itself. As the child it does not
// return: it is killed from outside or crashes on purpose.
TEST_F(StoppedTranscription, RunsUntilItIsStopped) {
  const QByteArray mode = qgetenv(kStoppedRunMode);
  if (mode.isEmpty()) GTEST_SKIP() << "only as the child of the stopped-transcription tests";
  dir_.setAutoRemove(false);  // the parent starts over from what is left, then removes it
  whisper::VarnoletFfi::setSearchFolder(vn::test::stageDir());
  ASSERT_TRUE(await(diagnostics::NativeCrashGuard::install(
      *paths_, {&whisper::VarnoletFfi::crashGuardInstall, &whisper::VarnoletFfi::crashGuardLog})));
  addChapteredBook(kA, 3);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles");
  EXPECT_EQ(enqueue(kA), EnqueueResult::enqueued);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  // The queue and the guard must be on disk before the parent hears that the child is ready,
  // because the kill may follow at once.
  prefs_->waitForWrites();
  ASSERT_TRUE(text(job_key::kNativeStartGuard).value_or(QString()).contains(kA)) << "armed before native work";
  std::printf("folder %s\nready\n", qPrintable(dir_.path()));
  // Output to a pipe is buffered, so without the flush the parent would wait for a line that is
  // still in this process.
  std::fflush(stdout);
  if (mode == "crash") {
    // A core size limit of zero keeps the deliberate crash from leaving a core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    whisper::VarnoletFfi::crashGuardTestCrash(2);
  }
  // The loop is needed because pause() returns whenever a signal handler has run.
  for (;;) pause();  // nothing of this process runs again: no guard is cleared
}

TEST_F(StoppedTranscription, AKilledProgramGoesOnFromTheFinishedChaptersAtTheNextStart) {
  const QString folder = runChildAndStop("kill");
  ASSERT_FALSE(folder.isEmpty());
  startOver(folder);
  EXPECT_TRUE(didNotCrash_) << "the log shows the session cut off";
  boot();
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  EXPECT_EQ(engine_->last().request.bookId, kA);
  EXPECT_TRUE(controller().pausedBooks().isEmpty());
  ASSERT_NE(job(kA), nullptr);
  EXPECT_EQ(job(kA)->error, std::nullopt);
  EXPECT_FALSE(text(job_key::kNativeGuardRecoveries).has_value()) << "no crash is counted";
  // Chapter 0 was written as complete before the run began and chapter 1 was not, so the pair
  // shows that finished work survives and unfinished work is not taken for done.
  EXPECT_TRUE(await(TranscriptCompleteness(dao_, resolver_, paths_).scopeTranscribed(kA, ChapterScope{0})))
      << "the chapter finished before the kill is kept";
  EXPECT_FALSE(await(TranscriptCompleteness(dao_, resolver_, paths_).scopeTranscribed(kA, ChapterScope{1})));
}

TEST_F(StoppedTranscription, ACrashInsideTheEngineStillPausesTheBookUntilTheUserAsks) {
  const QString folder = runChildAndStop("crash");
  ASSERT_FALSE(folder.isEmpty());
  startOver(folder);
  EXPECT_FALSE(didNotCrash_);
  boot();
  EXPECT_EQ(controller().pausedBooks(), QStringList{kA});
  ASSERT_NE(job(kA), nullptr);
  EXPECT_EQ(job(kA)->error, std::optional<QString>("transcription_engine_unhealthy"));
  EXPECT_TRUE(engine_->runs.empty());
  // The pause holds against the automatic start but not against the user's own request, which
  // starts the first run in this process.
  EXPECT_EQ(await(controller().resumeScoped(kA)), EnqueueResult::enqueued);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
}

}  // namespace
}  // namespace vn::transcription::test
