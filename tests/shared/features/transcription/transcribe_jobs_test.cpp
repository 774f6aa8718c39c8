// The job queue: enqueue and drain, the run's events, pause and cancel, the
// persisted keys and the native start guard, word counts and the event bus.
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"

#include "shared/core/db/table_watch.h"
#include "shared/core/diagnostics/crash_keys.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/features/transcription/job_store.h"
#include "shared/features/transcription/speed_test_first.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"
#include "shared/features/library/post_import_dispatch.h"
#include "shared/core/services/registry.h"

#include <QFileInfo>

namespace vn::transcription::test {
namespace {

// Each run is scripted: the queue starts it, the test plays the engine by sending its events, and
// the next book starts once a done event arrives. The size of engine_->runs therefore shows both
// how many books have started and that no second one started early.
TEST_F(TranscribeJobsTest, TheFirstJobWaitsForItsModelTheNextAreQueuedAndOneBookRunsAtATime) {
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  addBook(kC, 60'000);
  EXPECT_EQ(enqueue(kA), EnqueueResult::enqueued);
  EXPECT_EQ(enqueue(kB), EnqueueResult::enqueued);
  EXPECT_EQ(job(kB)->stage, job_stage::kQueued);
  EXPECT_FALSE(job(kB)->waitingForModel);
  EXPECT_EQ(enqueue(kC), EnqueueResult::enqueued);
  // Starting a run is asynchronous, so the test polls for it. ASSERT rather than EXPECT, because
  // the lines below read the last run and need one to exist.
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  EXPECT_EQ(engine_->last().request.bookId, kA);
  EXPECT_EQ(engine_->last().request.model, EngineModel::large) << "the desktop engine choice decides the model";
  EXPECT_EQ(job(kA)->stage, job_stage::kStarting);
  EXPECT_TRUE(job(kA)->running);
  // The running book stays in the stored pending list next to the waiting ones, in the order of
  // the enqueue calls. It leaves the list when its run has ended, not when it starts.
  EXPECT_EQ(stored(job_key::kPending), (QStringList{kA, kB, kC}));
  EXPECT_TRUE(controller().wakeHeld());

  // No wait stands between send() and the checks after it: the job must take over stage, message
  // and crash keys within the call itself.
  engine_->last().send(event(whisper::stage::kTranscribe, 0.5, "Transcribing (50%)"));
  EXPECT_EQ(job(kA)->stage, whisper::stage::kTranscribe);
  EXPECT_EQ(job(kA)->message, std::optional<QString>("Transcribing (50%)"));
  EXPECT_EQ(controller().crashKeys().activeBookId(), kA) << "the queue's crash keys follow its running book";
  EXPECT_EQ(controller().crashKeys().lastSent(), (diagnostics::TelemetryKeys{{"tx_stage", "transcribe"}}));
  // The argument is the run's word count; 0 is enough here, as this test looks at the order of the
  // queue.
  engine_->last().send(doneEvent(0));
  EXPECT_TRUE(job(kA)->done);
  EXPECT_FALSE(job(kA)->running);
  EXPECT_NE(controller().crashKeys().activeBookId(), kA) << "its crash keys ended with its run";
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 2; }));
  EXPECT_EQ(engine_->last().request.bookId, kB) << "strict first in, first out";
  engine_->last().send(doneEvent(0));
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 3; }));
  EXPECT_EQ(engine_->last().request.bookId, kC);
  engine_->last().send(doneEvent(0));
  // The wake hold covers the whole queue, so it is polled for only after the third book. Its
  // release and the emptying of the stored list come some time after the last done event.
  ASSERT_TRUE(eventually([&] { return !controller().wakeHeld(); }));
  ASSERT_TRUE(eventually([&] { return stored(job_key::kPending).isEmpty(); }));
}

// The scopes of repeated requests are united: {2, 3} and then {1, 2} give {1, 2, 3}. No scope at
// all (nullopt) stands for the whole book and absorbs any set of chapters, whichever of the two
// comes first. That holds for the waiting kB as well as for kA at the head of the queue.
TEST_F(TranscribeJobsTest, ARepeatedRequestWidensTheScopeOfTheJobInFlight) {
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  EXPECT_EQ(enqueue(kA), EnqueueResult::enqueued);
  EXPECT_EQ(enqueue(kB, {.chapterIdxs = ChapterScope{2, 3}}), EnqueueResult::enqueued);
  EXPECT_EQ(enqueue(kB, {.chapterIdxs = ChapterScope{1, 2}}), EnqueueResult::alreadyInFlight);
  EXPECT_EQ(job(kB)->chapterIdxs, (ChapterScope{1, 2, 3}));
  // The job in memory changes with the enqueue, while its stored scope is read only after pending
  // work has been settled. Both have to agree, since the stored scope is what remains without the
  // job.
  settle();
  EXPECT_EQ(controller().store().persistedScope(kB), (ChapterScope{1, 2, 3}));
  EXPECT_EQ(enqueue(kB), EnqueueResult::alreadyInFlight);
  EXPECT_EQ(job(kB)->chapterIdxs, std::nullopt) << "a request for the whole book widens it to the whole book";
  settle();
  EXPECT_EQ(controller().store().persistedScope(kB), std::nullopt);
  EXPECT_EQ(enqueue(kA, {.chapterIdxs = ChapterScope{0}}), EnqueueResult::alreadyInFlight);
  EXPECT_EQ(job(kA)->chapterIdxs, std::nullopt) << "a job of the whole book stays one";
}

TEST_F(TranscribeJobsTest, NothingIsQueuedWhenEverythingAskedForIsTranscribed) {
  addSource("src-a", "fa");
  addBook(kA, 30'000, QString("src-a"));
  // The fingerprint "fa" equals the one given to addSource; a transcript written for other audio
  // would not count, and the enqueue below would queue the book.
  writeComplete(kA, 0, 30'000, "fa", "singleFile");
  EXPECT_EQ(await(controller().transcribedChapterIdxs(kA)), ChapterScope{0});
  EXPECT_EQ(enqueue(kA), EnqueueResult::nothingToDo);
  EXPECT_EQ(job(kA), nullptr);
  EXPECT_EQ(enqueue(kA, {.chapterIdxs = ChapterScope{}}), EnqueueResult::nothingToDo)
      << "an empty scope counts as transcribed";
  EXPECT_EQ(enqueue(kA, {.chapterIdxs = ChapterScope{0}}), EnqueueResult::nothingToDo);
  // The scope asked for is stored even though the request ended as nothingToDo and no job exists.
  EXPECT_EQ(controller().store().persistedScope(kA), ChapterScope{0});
  EXPECT_TRUE(engine_->runs.empty());

  // kB has no transcript files, so its request cannot end as nothingToDo and has to get as far as
  // the engine choice, which now throws. The failed enqueue must leave neither a job nor a queue
  // entry behind.
  chooseFails_ = true;
  addBook(kB, 30'000);
  EXPECT_THROW(enqueue(kB), std::runtime_error) << "an engine choice that fails fails the enqueue";
  EXPECT_EQ(job(kB), nullptr);
  EXPECT_TRUE(controller().queuedBooks().isEmpty());
  // chooseFails_ is still set, yet the exception is std::invalid_argument and not the
  // std::runtime_error of the failed choice: an id that climbs out of its folder is rejected
  // before an engine is chosen.
  EXPECT_THROW(enqueue("../../escape"), std::invalid_argument);
}

// Covers both kinds of pause: kC while it waits in the queue, and kA while its run is active. The
// first has no run to cancel; the second has to cancel the engine, keep the progress reached and
// free the place for kB.
TEST_F(TranscribeJobsTest, PausingTheActiveBookStartsTheNextAndAPausedBookStaysPaused) {
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  addBook(kC, 60'000);
  enqueue(kA);
  enqueue(kB);
  enqueue(kC);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  // Gives the job a progress other than 0, so that the check after the pause can tell a kept value
  // from a reset one.
  engine_->last().send(event(whisper::stage::kTranscribe, 0.25));
  controller().pause(kC);
  EXPECT_EQ(controller().queuedBooks(), QStringList{kB}) << "a queued book only leaves the queue";
  controller().pause(kA, QString("user"));
  // Addressed by index, not as the last run: once kB starts, the last run is another one.
  EXPECT_TRUE(engine_->runs[0]->cancelled);
  EXPECT_EQ(job(kA)->stage, job_stage::kPaused);
  EXPECT_DOUBLE_EQ(job(kA)->progress, 0.25);
  EXPECT_EQ(job(kA)->message, std::optional<QString>("user"));
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 2; }));
  EXPECT_EQ(engine_->last().request.bookId, kB);
  // A plain enqueue does not lift a pause; it reports pausedByUser and leaves the stored lists as
  // they were.
  EXPECT_EQ(enqueue(kA), EnqueueResult::pausedByUser);
  settle();
  // The paused list keeps the order of the pauses, kC before kA, not that of the enqueue calls. kB
  // is the one book left pending, and it is running, which is why it holds a native start guard.
  EXPECT_EQ(stored(job_key::kPaused), (QStringList{kC, kA}));
  EXPECT_EQ(stored(job_key::kPending), QStringList{kB});
  EXPECT_TRUE(controller().store().nativeStartGuards().contains(kB));
  EXPECT_FALSE(controller().store().nativeStartGuards().contains(kA)) << "a pause clears the guard";
  // The static reader takes the list straight from the preferences, without a controller, and must
  // give the same order.
  EXPECT_EQ(TranscribeJobsController::readPausedBooks(prefs_.get()), (QStringList{kC, kA}));
}

// Each modelMissing answer leads to an install and a fresh run, up to three in a row. Three of
// them take the count from run 1 to run 4; a transcribe event on run 4 then clears the count, so
// three more installs are allowed, up to run 7, before the next modelMissing ends the job with
// kModelUnavailable.
TEST_F(TranscribeJobsTest, AMissingModelIsInstalledThreeTimesAndTheFourthFailsTheJob) {
  addBook(kA, 60'000);
  enqueue(kA);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  auto missing = TranscribeProgress::modelMissing("large");
  for (int i = 1; i <= 3; ++i) {
    engine_->last().send(missing);
    ASSERT_TRUE(eventually([&] { return engine_->runs.size() == std::size_t(i + 1); })) << i;
    EXPECT_EQ(installs_, i);
  }
  engine_->last().send(event(whisper::stage::kTranscribe));
  // The gate holds the next install open. Without it the install could finish before the waiting
  // state is looked at.
  installGate_ = async::Promise<std::monostate>();
  engine_->last().send(missing);
  EXPECT_EQ(job(kA)->stage, job_stage::kWaitingForModel);
  EXPECT_EQ(job(kA)->message, std::optional<QString>(job_code::kModelMissingPending));
  // While it waits the job does not count as running, although it has already had four runs.
  EXPECT_TRUE(job(kA)->waitingForModel);
  EXPECT_FALSE(job(kA)->running);
  // Completing the gate lets the held install finish and run 5 start. Clearing it afterwards
  // leaves the next two installs ungated.
  installGate_->complete(std::monostate{});
  installGate_.reset();
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 5; }));
  for (int i = 0; i < 2; ++i) {
    engine_->last().send(missing);
    ASSERT_TRUE(eventually([&] { return engine_->runs.size() == std::size_t(6 + i); }));
  }
  EXPECT_EQ(installs_, 6) << "a progress event in between starts the count again";
  engine_->last().send(missing);
  EXPECT_EQ(job(kA)->stage, job_stage::kError);
  EXPECT_EQ(job(kA)->error, std::optional<QString>(job_code::kModelUnavailable));
  EXPECT_EQ(controller().activeBook(), std::nullopt);
}

TEST_F(TranscribeJobsTest, TheEndsOfARunBecomeTheJobsStageAndLeaveThePendingList) {
  struct Case {
    std::function<void(ScriptedRun&)> end;
    QString stage;
    std::optional<QString> error;
  };
  // An error event does not always mean a failed job: with the kAwaitsRedo text the job gets a
  // stage of its own and no error. An unknown book keeps its progress text as the error, while a
  // run that breaks off gets the code kTranscriptionFailed.
  const std::vector<Case> cases{
      {[](ScriptedRun& r) { r.send(TranscribeProgress::error(whisper::progress_text::kAwaitsRedo, 0.7)); },
       job_stage::kAwaitsRedo, std::nullopt},
      {[](ScriptedRun& r) { r.send(TranscribeProgress::bookNotFound()); }, job_stage::kError,
       QString(whisper::progress_text::kBookNotFound)},
      {[](ScriptedRun& r) { r.fail(); }, job_stage::kError, QString(job_code::kTranscriptionFailed)},
  };
  const QStringList books{kA, kB, kC};
  for (std::size_t i = 0; i < cases.size(); ++i) addBook(books[int(i)], 60'000);
  // Each book is enqueued only after the one before it has left the pending list, so case i is
  // always run number i + 1 and the last run is the one to end.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const QString id = books[int(i)];
    EXPECT_EQ(enqueue(id), EnqueueResult::enqueued);
    ASSERT_TRUE(eventually([&] { return engine_->runs.size() == i + 1; }));
    cases[i].end(engine_->last());
    EXPECT_EQ(job(id)->stage, cases[i].stage) << i;
    EXPECT_EQ(job(id)->error, cases[i].error) << i;
    EXPECT_FALSE(job(id)->running);
    // Stage and error are set within the end itself, but the stored list follows later and has to
    // be polled for.
    ASSERT_TRUE(eventually([&] { return !stored(job_key::kPending).contains(id); })) << i;
  }
  // The awaits-redo event carried 0.7, and the job still shows it after its end and after two
  // further books have run.
  EXPECT_DOUBLE_EQ(job(kA)->progress, 0.7);
  settle();
  // The key itself must be gone; an empty map left under it would not pass.
  EXPECT_FALSE(prefs_->containsKey(job_key::kNativeStartGuard)) << "every end clears the guard";
}

TEST_F(TranscribeJobsTest, AFailedJobsNoticeCarriesTheReadersTextOfItsError) {
  // The expected reasons are English texts, so the locale is stored before the controller is
  // built.
  await(prefs_->setString("app_locale", "en"));
  std::vector<std::pair<QString, QString>> notices;  // title, reason
  TranscribeJobsServices s = services();
  s.notifyTranscriptFailed = [&](const QString&, const QString& title, const QString& reason) {
    notices.emplace_back(title, reason);
  };
  // Takes the place of the fixture's own controller. It is set before the first enqueue, so the
  // fixture's helpers work on the queue that has the recording callback.
  controller_ = std::make_shared<TranscribeJobsController>(std::move(s));
  struct Case {
    std::function<void(ScriptedRun&)> end;
    QString reason;
  };
  const std::vector<Case> cases{
      {[](ScriptedRun& r) { r.send(TranscribeProgress::bookNotFound()); }, "Book not found"},
      {[](ScriptedRun& r) { r.fail(); }, "Transcription failed"},
  };
  const QStringList books{kA, kB};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    addBook(books[int(i)], 60'000);
    EXPECT_EQ(enqueue(books[int(i)]), EnqueueResult::enqueued);
    ASSERT_TRUE(eventually([&] { return engine_->runs.size() == i + 1; }));
    cases[i].end(engine_->last());
    // The notice arrives after the job's end, so its number is polled for: one per failed book,
    // which makes notices[i] the notice of case i.
    ASSERT_TRUE(eventually([&] { return notices.size() == i + 1; })) << i;
    EXPECT_EQ(notices[i].first, "Book " + books[int(i)].left(4)) << i;
    EXPECT_EQ(notices[i].second, cases[i].reason) << "not the bare code " << i;
  }
}

TEST_F(TranscribeJobsTest, TheGuardIsStoredBeforeTheEngineStartsAndGoesWhenTheRunEnds) {
  addBook(kA, 60'000);
  std::map<QString, QString> guardsAtStart;
  // Copies the guards at the moment the engine starts. Looking at the store after the run is there
  // would also pass if the guard had been written too late to cover a crash during the start.
  engine_->onStart = [&](ScriptedRun&) { guardsAtStart = controller().store().nativeStartGuards(); };
  enqueue(kA);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  EXPECT_EQ(guardsAtStart, (std::map<QString, QString>{{kA, "large"}}));
  auto chapter = event(whisper::stage::kTranscribe);
  // Marks the event as one that brought a new transcript. Even such proof of work must not disarm
  // the guard; that is left to the end of the run.
  chapter.transcriptUpdated = true;
  engine_->last().send(chapter);
  EXPECT_TRUE(controller().store().nativeStartGuards().contains(kA)) << "a healthy worker keeps the guard armed";
  engine_->last().send(doneEvent(0));
  ASSERT_TRUE(eventually([&] { return !prefs_->containsKey(job_key::kNativeStartGuard); }));
  EXPECT_EQ(controller().store().pinned(kA), std::nullopt) << "a finished book loses its pin";
}

// Follows one book through three runs with 300, 200 and 350 words. The stored count takes the
// value of the latest run, while the day's counter grows by the rise over the stored one: 300,
// then nothing, then 350 - 200 = 150, which makes 450.
TEST_F(TranscribeJobsTest, ADoneRunPostsTranscriptReadyAndDailyWordsGrowOnlyByTheIncrease) {
  addBook(kA, 120'000);
  std::vector<QString> ready;
  auto listening = events_->listen([&](const events::AppEvent& e) {
    if (auto r = std::get_if<events::TranscriptReady>(&e)) ready.push_back(r->bookId);
  });
  // The same book can be enqueued again and again because no transcript files are written here;
  // the done event merely reports a number of words. The wait at the end makes sure the new count
  // is stored before the next run compares itself with it.
  auto runTo = [&](qint64 words) {
    EXPECT_EQ(enqueue(kA), EnqueueResult::enqueued);
    const auto before = engine_->runs.size();
    ASSERT_TRUE(eventually([&] { return engine_->runs.size() == before + 1; }));
    engine_->last().send(doneEvent(words));
    ASSERT_TRUE(eventually([&] {
      auto count = await(analytics_->getBookWordCount(kA));
      return count && count->wordsTranscribed == words;
    }));
  };
  // The day is the clock's local date.
  const QString today = QDateTime::fromMSecsSinceEpoch(kStart).toString("yyyy-MM-dd");
  runTo(300);
  ASSERT_TRUE(eventually([&] { return ready.size() == 1; }));
  EXPECT_EQ(ready[0], kA);
  const auto count = await(analytics_->getBookWordCount(kA));
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(count->totalWords, 300);
  ASSERT_TRUE(count->wordsPerMinute.has_value());
  // 300 words over the book's 120,000 ms, which are 2 minutes, give 150 words per minute.
  EXPECT_DOUBLE_EQ(*count->wordsPerMinute, 150.0);
  ASSERT_TRUE(eventually([&] { return wordsTranscribedOn(today) == 300; }));
  runTo(200);
  // Nothing is supposed to change, so there is no condition to poll for; late work is settled
  // before the counter is read.
  settle();
  EXPECT_EQ(wordsTranscribedOn(today), 300) << "a re-run with fewer words adds nothing";
  runTo(350);
  // Polls for at least 450 and checks the exact value afterwards. If the whole 350 were added, the
  // counter would be 650, and the check below would show that number instead of a bare timeout.
  ASSERT_TRUE(eventually([&] { return wordsTranscribedOn(today) >= 450; }));
  EXPECT_EQ(wordsTranscribedOn(today), 450) << "only the increase over the stored 200";
}

// A clock that counts its readings.
class CountingClock final : public clock::Clock {
 public:
  explicit CountingClock(std::shared_ptr<clock::Clock> inner) : inner_(std::move(inner)) {}
  // Only readings of the time are counted; creating a timer is not one.
  qint64 nowMs() const override {
    ++reads;
    return inner_->nowMs();
  }
  std::unique_ptr<clock::ClockTimer> createTimer() override { return inner_->createTimer(); }
  // Mutable because nowMs() is const and still has to count.
  mutable int reads = 0;

 private:
  std::shared_ptr<clock::Clock> inner_;
};

// The app quits while a finished book's word count is being written: what
// resumes after that wait touches nothing of the gone queue, and the day's
// counter still gets the book's words.
TEST_F(TranscribeJobsTest, AQueueThatEndsWhileAWordCountIsWrittenIsNotTouchedAndTheDayKeepsItsWords) {
  addBook(kA, 120'000);
  // Wraps the fixture's clock, so time passes as in the other tests while the readings of this
  // controller can be told.
  const auto counting = std::make_shared<CountingClock>(clock_);
  TranscribeJobsServices s = services();
  s.clock = counting;
  controller_ = std::make_shared<TranscribeJobsController>(std::move(s));
  EXPECT_EQ(enqueue(kA), EnqueueResult::enqueued);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));

  std::optional<int> readsAtEnd;
  // The change notice of book_word_counts serves as the moment between the write and whatever the
  // queue does after it. The callback destroys the controller right there. readsAtEnd also makes
  // it act once: later changes of the table are ignored.
  const int watching = db_->changes().subscribe([&](const db::TableUpdates& updates) {
    if (readsAtEnd || !db::touchesAny(updates, {QStringLiteral("book_word_counts")})) return;
    // Destroyed before the readings are noted, so that any reading made during the destruction
    // still counts as before the end.
    controller_.reset();
    readsAtEnd = counting->reads;
  });
  engine_->last().send(doneEvent(300));
  ASSERT_TRUE(eventually([&] { return readsAtEnd.has_value(); }));
  const QString today = QDateTime::fromMSecsSinceEpoch(kStart).toString("yyyy-MM-dd");
  // The day's counter is written after the controller is gone, so the work that adds the words
  // must not depend on it.
  EXPECT_TRUE(eventually([&] { return wordsTranscribedOn(today) == 300; }));
  // The callback holds references to locals of this test and has to be removed before they go.
  db_->changes().unsubscribe(watching);
  EXPECT_EQ(counting->reads, *readsAtEnd) << "the gone queue's clock was read after its end";
}

// The run reports 3 words for chapter 1, yet the book's total becomes 7: the 4 words of chapter 0,
// already on disk, are counted from its file.
TEST_F(TranscribeJobsTest, AScopedRunCountsTheWordsOfEveryChapterOnDisk) {
  addChapteredBook(kA, 2);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles", 4);
  enqueue(kA, {.chapterIdxs = ChapterScope{1}});
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  EXPECT_EQ(engine_->last().request.chapterScope, ChapterScope{1});
  // Written before the done event, because the count that follows the event reads the files.
  writeComplete(kA, 1, 60'000, "f1", "separateFiles", 3);
  engine_->last().send(doneEvent(3));
  ASSERT_TRUE(eventually([&] {
    auto c = await(analytics_->getBookWordCount(kA));
    return c && c->totalWords == 7;
  }));
  // Counts the entries of the inner arrays: 2 from [1,2], 1 from [3], none from the string or the
  // empty array, so 3. Valid JSON that is no array and text that is no JSON both give 0 instead of
  // an error.
  EXPECT_EQ(TranscribeJobsController::countTranscriptWords("[[1,2],[3],\"x\",[]]"), 3);
  EXPECT_EQ(TranscribeJobsController::countTranscriptWords("{\"a\":1}"), 0);
  EXPECT_EQ(TranscribeJobsController::countTranscriptWords("nope"), 0);
}

// A run over some chapters ends by naming the chapters it left out; the job
// is done when the files hold every chapter asked for, and the book is ready
// when they hold all of its chapters.
TEST_F(TranscribeJobsTest, AScopedRunThatTranscribedItsChaptersIsDoneAndReadiesAWholeBook) {
  struct Case {
    const char* name;
    bool othersDone;     // chapters 0 and 2 have complete transcripts
    bool scopeWritten;   // the run wrote chapter 1 completely
    bool ready;          // the book's flag afterwards
    bool failed;         // the job ends failed
  };
  const std::vector<Case> cases{
      {"every chapter transcribed", true, true, true, false},
      {"the other chapters untranscribed", false, true, false, false},
      {"the scope left short", true, false, false, true},
  };
  const QStringList books{kA, kB, kC};
  int readyNotices = 0;
  auto listening = events_->listen([&](const events::AppEvent& e) {
    if (std::holds_alternative<events::TranscriptReady>(e)) ++readyNotices;
  });
  // The books run one after the other, each with its own sources and fingerprints, such as "s1-2"
  // and "f1-2" for chapter 2 of the second book. Three chapters of 60,000 ms fill its 180,000 ms.
  // Case 1 shows the two results apart: the job is done, but the book is not ready.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const QString id = books[int(i)];
    for (int k = 0; k < 3; ++k) addSource(QString("s%1-%2").arg(i).arg(k), QString("f%1-%2").arg(i).arg(k));
    addBook(id, 180'000, QString("s%1-0").arg(i));
    for (int k = 0; k < 3; ++k) addChapter(id, k, 60'000, QString("s%1-%2").arg(i).arg(k));
    if (c.othersDone) {
      for (int k : {0, 2}) writeComplete(id, k, 60'000, QString("f%1-%2").arg(i).arg(k), "separateFiles");
    }
    ASSERT_EQ(enqueue(id, {.chapterIdxs = ChapterScope{1}}), EnqueueResult::enqueued) << c.name;
    ASSERT_TRUE(eventually([&] { return engine_->runs.size() == i + 1; })) << c.name;
    // Has to be on disk before the run ends, since the end is judged by the files found then.
    if (c.scopeWritten) writeComplete(id, 1, 60'000, QString("f%1-1").arg(i), "separateFiles", 3);
    // All three cases end with this same event and the same progress; what differs is the files,
    // and they alone decide between done and failed.
    engine_->last().send(TranscribeProgress::error(whisper::progress_text::kScopeIncomplete, 0.4));
    // Waits until the job has stopped and the queue has let go of the book, so the checks below do
    // not read a state halfway through the settling.
    ASSERT_TRUE(eventually([&] { return job(id) && !job(id)->running && controller().activeBook() != id; }))
        << c.name;
    EXPECT_EQ(job(id)->isFailed(), c.failed) << c.name;
    EXPECT_EQ(job(id)->done, !c.failed) << c.name;
    EXPECT_EQ(await(dao_->findById(id))->transcriptReady, c.ready) << c.name;
  }
  // Gives a surplus notice time to arrive before the notices are counted.
  settle();
  EXPECT_EQ(readyNotices, 1) << "only the book that became whole is announced";
  // The library stores the bare file name of chapter 0, without its folder, even though the run
  // wrote chapter 1.
  EXPECT_EQ(await(dao_->findById(kA))->transcriptPath,
            std::optional<QString>(QFileInfo(*transcripts::chapterTranscriptFile(*paths_, kA, 0)).fileName()))
      << "the book's transcript is its first chapter's";
}

// A book left failed while its files hold every chapter (a scoped run of an
// older build) comes back with Retry: the job goes and the book is ready.
TEST_F(TranscribeJobsTest, RetryingAFailedJobWhoseFilesAreCompleteSettlesTheBook) {
  addChapteredBook(kA, 2);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles");
  ASSERT_EQ(enqueue(kA, {.chapterIdxs = ChapterScope{1}}), EnqueueResult::enqueued);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  // Chapter 1 is not on disk yet when the run ends, so the job fails. Writing its files only
  // afterwards produces the state wanted here: a failed job over complete files.
  engine_->last().send(TranscribeProgress::error("Transcript incomplete; failed segments must be retried.", 0.5));
  ASSERT_TRUE(job(kA) && job(kA)->isFailed());
  writeComplete(kA, 1, 60'000, "f1", "separateFiles");
  EXPECT_EQ(enqueue(kA, {.chapterIdxs = ChapterScope{1}}), EnqueueResult::nothingToDo);
  EXPECT_EQ(job(kA), nullptr) << "the chapter's own button settles it too";
  EXPECT_TRUE(await(dao_->findById(kA))->transcriptReady);

  // Takes the flag back by hand, so that the second retry has something to settle. By now there is
  // no job either, so the enqueue has to work from the files alone.
  await(dao_->setTranscriptReady(kA, false));
  EXPECT_EQ(enqueue(kA), EnqueueResult::nothingToDo);
  EXPECT_TRUE(await(dao_->findById(kA))->transcriptReady) << "the whole book's Retry marks it ready";
  // Still the first run: neither retry started the engine.
  EXPECT_EQ(engine_->runs.size(), 1u);
}

TEST_F(TranscribeJobsTest, CancelAndWaitEndsWithinItsLimitWhenTheEngineDoesNotReact) {
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  // Makes the engine ignore the cancel, so that cancelAndWait can end only by its own time limit.
  engine_->reactsToCancel = false;
  enqueue(kA);
  enqueue(kB);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  bool ended = false;
  // The lambda stays in a named variable because its coroutine reaches the captures through it
  // after a suspension; a temporary would be gone by then.
  auto waiting = [&]() -> QCoro::Task<void> {
    co_await controller().cancelAndWait(kA);
    ended = true;
  };
  // A QCoro task starts at once and is not awaited here, which leaves the test free to drive the
  // clock while the cancel is waiting.
  auto task = waiting();
  settle();
  EXPECT_FALSE(ended);
  EXPECT_EQ(job(kA), nullptr) << "the job is removed at once";
  engine_->runs[0]->send(event(whisper::stage::kTranscribe));
  EXPECT_EQ(job(kA), nullptr) << "events of a book being cancelled are ignored";
  // The limit runs on the hand-driven clock, so eight seconds pass without a real wait. Only then
  // does the call return and kB get its turn.
  clock_->advance(std::chrono::seconds(8));
  ASSERT_TRUE(eventually([&] { return ended; }));
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 2; })) << "the queue moves on";
  EXPECT_EQ(engine_->last().request.bookId, kB);
}

TEST_F(TranscribeJobsTest, ARunningJobHasABackgroundEntryWhoseTimeOutPausesIt) {
  // Set before the first enqueue, so that the queue is working with this background controller
  // when the job starts.
  background_ = std::make_shared<background::BackgroundProgressController>(
      clock_, background::desktopBackgroundProgressDisplay(), [] { return QString("Varnolet"); });
  addBook(kA, 60'000);
  enqueue(kA);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  engine_->last().send(event(whisper::stage::kTranscribe));
  const QString key = "transcribe:" + kA;
  // The title may be filled in after the entry appears, so both are polled for; the checks below
  // rely on a complete entry.
  ASSERT_TRUE(eventually([&] { return background_->job(key) && !background_->job(key)->title.isEmpty(); }));
  EXPECT_EQ(background_->job(key)->title, "Book " + kA.left(4));
  EXPECT_EQ(background_->job(key)->route, "/book/" + kA);
  EXPECT_EQ(background_->job(key)->kind, background::BgKind::transcribe);
  // Calls the handler that the job registered, as the background limit would. The job ends up
  // paused and resumable, not failed, its entry disappears and the engine is cancelled.
  background_->job(key)->onTimeout();
  EXPECT_EQ(job(kA)->stage, job_stage::kPaused);
  EXPECT_EQ(job(kA)->message,
            std::optional<QString>("Background limit reached — open the app and tap Resume to continue."));
  EXPECT_EQ(background_->job(key), nullptr);
  EXPECT_TRUE(engine_->last().cancelled);
}

TEST_F(TranscribeJobsTest, ATestFirstRequestIsTakenByOneEnqueueOnly) {
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  std::vector<EnqueueResult> results;
  // Both enqueue calls are started before either is awaited, so they overlap inside the same
  // request. The first call takes it, and the second must find it gone.
  const bool queued = await(SpeedTestFirst::during([&]() -> QCoro::Task<void> {
    auto first = controller().enqueue(kA);
    auto second = controller().enqueue(kB);
    results.push_back(co_await std::move(first));
    results.push_back(co_await std::move(second));
  }));
  EXPECT_TRUE(queued);
  EXPECT_EQ(results, (std::vector<EnqueueResult>{EnqueueResult::enqueued, EnqueueResult::enqueued}));
  EXPECT_FALSE(job(kB)->speedTestFirst);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  // The two enqueues ran side by side, so either may have finished its checks
  // and queued its book first; only the first call took the request.
  if (engine_->last().request.bookId == kB) {
    EXPECT_FALSE(static_cast<bool>(engine_->last().request.beforeStart)) << "the second book runs as it is";
    engine_->last().send(doneEvent(0));
    ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 2; }));
  }
  ASSERT_EQ(engine_->last().request.bookId, kA);
  EXPECT_TRUE(static_cast<bool>(engine_->last().request.beforeStart)) << "the first book tests first";

  // The speed-test phase answers the model the job then runs with.
  chosen_ = EngineModel::tiny;
  // The engine choice has changed to tiny since the enqueue, but the job keeps the model chosen
  // for it then: the phase answers large, and the start guard names large too.
  const auto model = await(engine_->last().request.beforeStart());
  EXPECT_EQ(model, EngineModel::large);
  EXPECT_EQ(controller().store().nativeStartGuards(), (std::map<QString, QString>{{kA, "large"}}));
  EXPECT_FALSE(SpeedTestFirst::take()) << "no request outside a during";
}

TEST_F(TranscribeJobsTest, AnImportedBookIsOfferedToTheQueueWithItsScope) {
  addBook(kA, 60'000);
  // Called for its side effect: it builds controller_, which the next line shares with the
  // registry.
  controller();
  std::shared_ptr<TranscribeJobsController> jobs = controller_;
  // Connects the import side to the queue as in the app, through providers, except that the queue
  // is the one the fixture's helpers look at.
  services::Registry registry({transcribeJobsControllerProvider.overrideWith([jobs](services::Ref&) { return jobs; }),
                               library::postImportWorkProvider.overrideWith(postImportWorkOverQueue)});
  const library::PostImportWork work = registry.read(library::postImportWorkProvider);
  ASSERT_TRUE(work.enqueueTranscription && work.persistedChapterScope);
  await(work.enqueueTranscription(kA, std::set<int>{0, 2}));
  ASSERT_NE(job(kA), nullptr) << "the dispatch's offer reached the queue";
  EXPECT_EQ(job(kA)->chapterIdxs, std::optional<ChapterScope>(ChapterScope{0, 2}));
  // The scope is stored some time after the job exists, and the question to the import side below
  // reads the stored one.
  ASSERT_TRUE(eventually([&] { return controller().store().persistedScope(kA).has_value(); }));
  EXPECT_EQ(await(work.persistedChapterScope(kA)), (library::ChapterScope{std::set<int>{0, 2}}));
  EXPECT_EQ(await(work.persistedChapterScope(kB)), library::ChapterScope{}) << "no saved scope: the whole book";
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  engine_->last().send(doneEvent(0));
}

}  // namespace
}  // namespace vn::transcription::test
