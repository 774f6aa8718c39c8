// The job queue over a real library database file, real transcript files in
// a temporary books folder, an in-memory preference store, a hand-driven
// clock, and a scripted engine whose runs emit the events a test plans.
#pragma once

#include "shared/features/transcription/book_run_engine.h"
#include "shared/features/transcription/transcribe_jobs_controller.h"
#include "shared/features/transcription/transcript_completeness.h"

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/background/background_progress_controller.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/path_source.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_file_writer.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/util/async/promise.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vn::transcription::test {

using vn::test::await;
using whisper::EngineModel;
using whisper::TranscribeProgress;

// Fixed, distinct book ids. addBook() puts the first four characters into the title, so kA becomes
// "Book 1111".
inline const QString kA = "11111111-1111-4111-8111-111111111111";
inline const QString kB = "22222222-2222-4222-8222-222222222222";
inline const QString kC = "33333333-3333-4333-8333-333333333333";

// Runs the event loop until `done` holds (or 5 s pass).
bool eventually(const std::function<bool()>& done);
// Lets queued work (detached tasks, promise resumptions) run.
void settle();

// One run of the scripted engine: the test emits its events.
class ScriptedRun final : public BookRunSubscription {
 public:
  BookRunRequest request;
  BookRunListener listener;
  bool cancelled = false;
  bool reactsToCancel = true;  // false: cancel() never completes
  // What a cancel waits on when reactsToCancel is false; nothing in this class fulfils it.
  async::Promise<std::monostate> never;
  std::function<void()> onCancel;  // called as the cancel arrives

  // Dropped once the run is cancelled, so a test can go on emitting and the listener hears nothing
  // more.
  void send(TranscribeProgress event) {
    if (!cancelled) listener.onEvent(event);
  }
  void fail() {
    if (!cancelled) listener.onError(std::make_exception_ptr(std::runtime_error("stream broke")));
  }
  QCoro::Task<void> cancel() override {
    // Set before the hook runs, so a send() or fail() made from onCancel is already dropped.
    cancelled = true;
    if (onCancel) onCancel();
    if (reactsToCancel) co_return;
    // The copy lives in the coroutine's frame, so the awaited object stays even if the run is
    // destroyed during the wait.
    auto wait = never;
    co_await wait.wait();
  }
};

// Each start makes a run, keeps it in starting order and hands the same object to the caller. A
// test therefore emits events through runs or last() straight into the listener the job
// registered.
class ScriptedEngine final : public BookRunEngine {
 public:
  std::vector<std::shared_ptr<ScriptedRun>> runs;
  // Called inside transcribeBook(), before the caller has its subscription, so events sent from
  // here arrive while the start is still under way.
  std::function<void(ScriptedRun&)> onStart;
  // Copied into each run as it starts; a later change leaves existing runs alone, which have their
  // own flag.
  bool reactsToCancel = true;

  std::shared_ptr<BookRunSubscription> transcribeBook(BookRunRequest request, BookRunListener listener) override {
    auto run = std::make_shared<ScriptedRun>();
    run->request = std::move(request);
    run->listener = std::move(listener);
    run->reactsToCancel = reactsToCancel;
    // Stored before the hook is called, so onStart can already use last().
    runs.push_back(run);
    if (onStart) onStart(*run);
    return run;
  }
  // Needs at least one started run, since back() of an empty vector is undefined.
  ScriptedRun& last() { return *runs.back(); }
};

inline TranscribeProgress event(const char* stage, double progress = 0.1, QString message = {}) {
  TranscribeProgress e;
  e.stage = stage;
  e.progress = progress;
  e.message = std::move(message);
  return e;
}

inline TranscribeProgress doneEvent(qint64 words) {
  TranscribeProgress e = TranscribeProgress::done(words);
  return e;
}

// SetUp() builds the database, paths and resolver, while the controller waits for its first use so
// that a test can prepare the members. The flags, gates and engine are read whenever a service
// function is called and can change later. The pointers to paths, preferences, clock, background
// and events are copied when the controller is made, so replacing one afterwards does not reach
// it.
class TranscribeJobsTest : public ::testing::Test {
 protected:
  // Milliseconds since the epoch: the clock starts here, and added books and sources carry this
  // time.
  static constexpr qint64 kStart = 1'714'557'600'000;

  void SetUp() override {
    // Has to come before the resolver below, which is built with paths_.
    useDataFolder(dir_.filePath("support"));
    const QString file = dir_.filePath(QStringLiteral("library.sqlite"));
    // The lambda captures the file name by value, so it does not depend on this function's local
    // variable.
    db_ = std::shared_ptr<db::AppDatabase>(
        std::make_unique<db::AppDatabase>(std::make_unique<db::WorkerConnection>([file] { return file; })));
    // The aliasing constructor points at the DAO inside the database but shares ownership of the
    // database itself, so dao_ keeps the database alive and never deletes the DAO on its own.
    dao_ = std::shared_ptr<db::BookDao>(db_, &db_->bookDao());
    analytics_ = std::make_shared<db::AnalyticsDao>(*db_);
    resolver_ = std::make_shared<audio::AudioSourceResolver>(dao_, paths_);
  }
  // The test's data folder `support`, its books folder remembered as
  // start-up does.
  void useDataFolder(const QString& support) {
    // Called again from a test, this replaces paths_ only; resolver_ keeps the paths it was built
    // with.
    paths_ = vn::test::pathsIn(support);
    paths_->initBooksDir();
  }
  void TearDown() override {
    // The order matters: the controller is disposed of and released first, work still queued then
    // gets its turn, and only after that is the database closed, since such work may still use it.
    if (controller_) controller_->dispose();
    controller_.reset();
    settle();
    await(db_->close());
  }

  TranscribeJobsServices services() {
    TranscribeJobsServices s;
    s.paths = paths_;
    s.prefs = prefs_;
    s.books = [this] { return dao_; };
    s.analytics = [this] { return analytics_; };
    // A new object for each call, made from whatever paths_ and resolver_ are at that moment.
    s.completeness = [this] { return std::make_shared<TranscriptCompleteness>(dao_, resolver_, paths_); };
    // The conversion gives both branches of the conditional one type.
    s.engine = [this] { return engineOverride_ ? engineOverride_ : std::shared_ptr<BookRunEngine>(engine_); };
    s.chooseModel = [this]() -> QCoro::Task<EngineModel> {
      // Thrown inside a coroutine, so the error surfaces where the task is awaited and not at the
      // call.
      if (chooseFails_) throw std::runtime_error("no engine");
      co_return chosen_;
    };
    s.waitForModel = [this](EngineModel) -> QCoro::Task<void> {
      if (modelGate_) {
        // Copied into the frame, so a test may reset or replace modelGate_ during the wait without
        // destroying the promise being awaited.
        auto gate = *modelGate_;
        co_await gate.wait();
      }
      // Checked after the gate: a test can hold the model, set downloadFails_, then open the gate
      // and have the wait end in an error.
      if (downloadFails_) throw std::runtime_error("download failed");
    };
    s.ensureModelInstalled = [this](EngineModel) -> QCoro::Task<void> {
      // Counted before the gate, so installs_ includes an install that is still waiting.
      ++installs_;
      if (installGate_) {
        auto gate = *installGate_;
        co_await gate.wait();
      }
    };
    s.clock = clock_;
    s.background = background_;
    s.events = events_;
    return s;
  }

  TranscribeJobsController& controller() {
    // services() is called just once, here, until controller_ is reset.
    if (!controller_) controller_ = std::make_shared<TranscribeJobsController>(services());
    return *controller_;
  }

  EnqueueResult enqueue(const QString& bookId, EnqueueOptions options = {}) {
    return await(controller().enqueue(bookId, std::move(options)));
  }
  const JobState* job(const QString& bookId) { return controller().state().job(bookId); }
  // The day's transcribed words in the daily counters (0 without a row).
  qint64 wordsTranscribedOn(const QString& day) {
    const auto rows = await(db_->customSelect("SELECT words_transcribed FROM daily_word_stats WHERE date = ?",
                                              db::sqlArgs(day)));
    if (rows.empty()) return 0;
    return std::get<qint64>(rows[0].value("words_transcribed"));
  }
  QStringList stored(const char* key) { return prefs_->getStringList(key).value_or(QStringList{}); }

  void addBook(const QString& id, qint64 durationMs, std::optional<QString> sourceId = std::nullopt) {
    db::BooksCompanion::InsertOptions options;
    options.audioSourceId = sourceId;
    auto row = db::BooksCompanion::insert(id, "Book " + id.left(4), id + ".m4b", durationMs,
                                          QDateTime::fromMSecsSinceEpoch(kStart), options);
    await(db_->insert(db_->books(), row));
  }
  void addChapter(const QString& bookId, int index, qint64 durationMs, const QString& sourceId) {
    db::BookChaptersCompanion::InsertOptions options;
    options.chapterId = QString("ch-%1").arg(index);
    options.audioSourceId = sourceId;
    await(db_->insert(db_->bookChapters(),
                      db::BookChaptersCompanion::insert(bookId, index, QString("Chapter %1").arg(index),
                                                        QString("%1.mp3").arg(index), durationMs, options)));
  }
  void addSource(const QString& id, const QString& fingerprint) {
    db::AudioSourceRecordsCompanion::InsertOptions options;
    options.fingerprint = fingerprint;
    options.sizeBytes = 4000;
    // The path is only recorded; no audio file is written there.
    await(db_->insert(db_->audioSourceRecords(),
                      db::AudioSourceRecordsCompanion::insert(id, "desktop_path", dir_.filePath(id), id,
                                                              QDateTime::fromMSecsSinceEpoch(kStart), options)));
  }
  // A book of `chapters` one-minute chapters; chapter i plays source "s<i>"
  // whose fingerprint is "f<i>", and the book's own source is "s0".
  void addChapteredBook(const QString& bookId, int chapters) {
    // With chapters = 3, sources s0 to s2 go in first, then a book of 180'000 ms on s0, then
    // chapters 0 to 2 of 60'000 ms each. Sources precede the rows that name them. A second call in
    // one test would insert the same source ids again.
    for (int i = 0; i < chapters; ++i) addSource(QString("s%1").arg(i), QString("f%1").arg(i));
    addBook(bookId, 60'000 * chapters, QString("s0"));
    for (int i = 0; i < chapters; ++i) addChapter(bookId, i, 60'000, QString("s%1").arg(i));
  }
  // A complete transcript of `index` for audio with that fingerprint.
  void writeComplete(const QString& bookId, int index, qint64 durationMs, const QString& fingerprint,
                     const QString& topology, int words = 2) {
    // One line of timed words: word n starts at 10n and ends 5 later, so words = 2 gives w0 from 0
    // to 5 and w1 from 10 to 15. With words = 0 the file is "[[]]".
    QByteArray lines = "[[";
    for (int w = 0; w < words; ++w) {
      if (w) lines += ",";
      lines += QString("{\"w\":\"w%1\",\"s\":%2,\"e\":%3,\"c\":0.9}").arg(w).arg(w * 10).arg(w * 10 + 5).toUtf8();
    }
    lines += "]]";
    writeFile(*transcripts::chapterTranscriptFile(*paths_, bookId, index), lines);
    // Ties the coverage to the audio: "f0" gives "reference-content:f0", so a fingerprint other
    // than the source's describes different audio.
    const QString canonical = "reference-content:" + fingerprint;
    // Starts with nothing covered, then marks the whole span from 0 to durationMs, so no gap
    // remains.
    const auto coverage = transcripts::TranscriptCoverage::empty(canonical, durationMs, 0, canonical, topology, durationMs)
                              .markCompleted(0, durationMs);
    writeFile(*transcripts::chapterStateFile(*paths_, bookId, index), transcripts::encodeCoverage(coverage));
  }
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // ASSERT_TRUE leaves only this function; the caller goes on with the failure recorded. QFile
    // creates no folders, so the parent has to exist, and opening WriteOnly empties an earlier
    // file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  // Declared first and so destroyed last, after the members that may still use files inside it.
  QTemporaryDir dir_;
  std::shared_ptr<storage::AppPaths> paths_;  // the test's data folder
  std::shared_ptr<db::AppDatabase> db_;
  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<db::AnalyticsDao> analytics_;
  std::shared_ptr<audio::AudioSourceResolver> resolver_;
  std::shared_ptr<prefs::PreferenceStore> prefs_ = prefs::PreferenceStore::inMemory();
  std::shared_ptr<clock::ManualClock> clock_ = std::make_shared<clock::ManualClock>(kStart);
  std::shared_ptr<events::AppEventBus> events_ = std::make_shared<events::AppEventBus>();
  std::shared_ptr<ScriptedEngine> engine_ = std::make_shared<ScriptedEngine>();
  std::shared_ptr<BookRunEngine> engineOverride_;  // set: jobs run on it instead
  EngineModel chosen_ = EngineModel::large;
  bool chooseFails_ = false;
  bool downloadFails_ = false;
  std::optional<async::Promise<std::monostate>> modelGate_;  // set: the model waits for it
  int installs_ = 0;
  std::optional<async::Promise<std::monostate>> installGate_;  // set: installs wait for it
  // Null unless a test sets it, which has to happen before the controller is made.
  std::shared_ptr<background::BackgroundProgressController> background_;
  std::shared_ptr<TranscribeJobsController> controller_;
};

}  // namespace vn::transcription::test
