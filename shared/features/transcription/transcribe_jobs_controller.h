// TranscribeJobsController: the one owner of every book transcription job.
// It keeps a first-in-first-out queue of books, runs exactly one at a time
// through the engine's book run, turns the run's events into one JobState per
// book, keeps what must survive a restart in the preference store (with the
// native start guard armed before native code runs), watches the running job
// for stalls, and reacts to the end of each run.
//
// Main thread only. Operations interleave at every wait, so after each wait
// the controller checks again whether it was disposed or is shutting down,
// whether the book is still the active one and whether it is being
// cancelled, and stops quietly when not.
#pragma once

#include "shared/core/audio/audio_player.h"
#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/async/promise.h"
#include "shared/features/transcription/job_state.h"
#include "shared/features/transcription/job_store.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>
#include <variant>

namespace vn::audio {
class AudioDiagnostics;
class TranscriptionKeepAlive;
}
namespace vn::db {
class AnalyticsDao;
class BookDao;
}  // namespace vn::db
namespace vn::background {
class BackgroundProgressController;
}
namespace vn::clock {
class Clock;
class ClockTimer;
}  // namespace vn::clock
namespace vn::prefs {
class PreferenceStore;
}
namespace vn::storage {
class AppPaths;
}
namespace vn::wakelock {
class ScreenWakeHolds;
}
namespace vn::whisper {
class TranscribeCancelToken;
struct TranscribeProgress;
}  // namespace vn::whisper
namespace vn::diagnostics {
class CrashKeysContext;
struct TranscriptionCrashContext;
}  // namespace vn::diagnostics
namespace vn::events {
class AppEventBus;
}

namespace vn::transcription {

class BookRunEngine;
class BookRunSubscription;
class SpeedTestService;
class TranscriptCompleteness;

// What the controller uses of the rest of the application. Every function
// member may be empty: an empty one does nothing (or answers the default
// named beside it).
struct TranscribeJobsServices {
  // The data folder whose books folder holds the transcript files and
  // covers (always given).
  std::shared_ptr<const storage::AppPaths> paths;
  std::shared_ptr<prefs::PreferenceStore> prefs;
  // Asked for at first use, so a controller made before the library opens
  // touches no database.
  std::function<std::shared_ptr<db::BookDao>()> books;
  std::function<std::shared_ptr<db::AnalyticsDao>()> analytics;
  std::function<std::shared_ptr<TranscriptCompleteness>()> completeness;
  // The engine's book run, read at the start of each job.
  std::function<std::shared_ptr<BookRunEngine>()> engine;
  std::shared_ptr<SpeedTestService> speedTest;
  // The desktop engine choice's model.
  std::function<QCoro::Task<whisper::EngineModel>()> chooseModel;
  // Completes once the model is installed; throws when its download fails.
  std::function<QCoro::Task<void>(whisper::EngineModel)> waitForModel;
  std::function<QCoro::Task<void>(whisper::EngineModel)> ensureModelInstalled;
  // The stored model choice (multilingual).
  std::function<whisper::EngineModel()> storedModel;
  // The accessibility profile is the vision profile (false).
  std::function<bool()> visionProfile;
  // Another device owns the book's transcription (false).
  std::function<QCoro::Task<bool>(QString)> ownedByDesktop;
  std::shared_ptr<background::BackgroundProgressController> background;
  // Notes the player's state as a job starts; none notes nothing.
  std::shared_ptr<audio::AudioDiagnostics> audioDiagnostics;
  std::shared_ptr<clock::Clock> clock;
  bool canTranscribe = true;  // the platform can transcribe
  bool desktop = true;        // the platform is the desktop
  // Recomputes a book's completion where the queue changed no file
  // (a cancel, a settled job); what a run writes, its writer reports.
  std::function<void(const QString& bookId)> invalidateCompletion;
  // The player, for the keep-alive hooks: its current state, whether a book
  // is loaded, and a watch of its state (ended when the hold goes).
  std::function<audio::PlayerState()> playerState;
  std::function<bool()> hasNowPlaying;
  // The holds on the screen wake lock a running job takes; none: no hold.
  std::shared_ptr<wakelock::ScreenWakeHolds> screenWake;
  std::function<std::shared_ptr<void>(std::function<void(const audio::PlayerState&)>)> watchPlayer;
  // The keep-alive hooks a running job calls; none: no calls.
  std::shared_ptr<audio::TranscriptionKeepAlive> keepAlive;
  // Where TranscriptReady goes out (nothing is announced without one).
  std::shared_ptr<events::AppEventBus> events;
  // The operating system's notices (nothing on the desktop).
  std::function<void(const QString& bookId, const QString& title)> notifyTranscriptReady;
  // `reason` is the failed job's text for its error code.
  std::function<void(const QString& bookId, const QString& title, const QString& reason)> notifyTranscriptFailed;
  // Stops the speed test of the settings while it runs (nothing).
  std::function<void()> stopSpeedTest;
  // The session before this one ended without a crash: it was closed, or cut
  // off by a kill or a power loss. A native start guard it left armed on a
  // pending book is then no native crash, and the book resumes (false: every
  // guard left counts as a crash).
  std::function<bool()> previousSessionDidNotCrash;
};

struct EnqueueOptions {
  std::optional<ChapterScope> chapterIdxs = std::nullopt;  // none: the whole book
  std::optional<whisper::EngineModel> model = std::nullopt;
  std::optional<bool> speedTestFirst = std::nullopt;  // none: the current SpeedTestFirst request
};

// The pending books not paused, in order, then the automatic ones not
// paused, each once.
QStringList pendingTranscriptionBooksToResume(const QStringList& automaticIds, const QStringList& paused,
                                              const QStringList& pending);

class TranscribeJobsController : public services::Notifier<TranscribeJobsState> {
 public:
  static constexpr std::chrono::seconds kWatchdogPeriod{60};
  static constexpr std::chrono::seconds kDecodeStallLimit{1500};
  static constexpr std::chrono::seconds kStallLimit{720};
  static constexpr int kStallRequeues = 2;
  static constexpr int kModelMissingRetries = 3;
  static constexpr std::chrono::seconds kCancelWait{8};
  static constexpr char kBackgroundLimitMessage[] =
      "Background limit reached — open the app and tap Resume to continue.";

  explicit TranscribeJobsController(TranscribeJobsServices services);
  ~TranscribeJobsController() override;

  // Queues the book (or widens the scope of its job in flight). A book id
  // that is not UUID text fails with std::invalid_argument, as do errors of
  // the engine choice and of the completeness check; nothing is queued then.
  QCoro::Task<EnqueueResult> enqueue(QString bookId, EnqueueOptions options = {});
  // Stops the book's job now and marks the book paused.
  void pause(const QString& bookId, std::optional<QString> message = std::nullopt);
  // Completes when the book's run has ended, or after 8 s; removes the job.
  QCoro::Task<void> cancelAndWait(QString bookId);
  QCoro::Task<ChapterScope> transcribedChapterIdxs(QString bookId);

  static QStringList readPausedBooks(const prefs::PreferenceStore* prefs) { return JobStore::readPausedBooks(prefs); }
  // The words of a transcript file's text: the sum of the lengths of its
  // lines; 0 for anything that does not decode to a list.
  static qint64 countTranscriptWords(const QByteArray& text);
  // "<30m", "30m-2h", "2-5h", "5-10h", "10-20h", "20h+", or "unknown" for 0.
  static QString durationBucket(qint64 durationMs);

  // Cancels the watchdog, every run and token, and lets the wake hold go.
  void dispose();

  // ---- restore at start-up, resume, and the stop at quit ----

  // Pauses the books whose native start survived a crash, restores the
  // paused set and resumes unfinished books. Never fails.
  QCoro::Task<void> restoreAtBoot();
  // A paused job for every stored paused book that has none.
  QCoro::Task<void> loadPaused();
  // Resumes the stored pending and automatic books. Never fails.
  QCoro::Task<void> resumeAllIncomplete();
  QCoro::Task<EnqueueResult> resumeIfIncomplete(QString bookId);
  // Empties the stored pending list; errors are ignored.
  static QCoro::Task<void> forgetPersistedPending(std::shared_ptr<prefs::PreferenceStore> prefs);
  static QStringList readPendingBooks(const prefs::PreferenceStore* prefs) { return JobStore::readPendingBooks(prefs); }
  std::optional<ChapterScope> persistedChapterScope(const QString& bookId) const {
    return store_.persistedScope(bookId);
  }
  // The user's resume: clears the book's guard and pause and queues it over
  // `chapterIdxs`; when the queue refuses or fails, the pause and the earlier
  // job come back (and a failure is passed on).
  QCoro::Task<EnqueueResult> resumeScoped(QString bookId, std::optional<ChapterScope> chapterIdxs = std::nullopt);
  // While set, the queue starts no new book.
  void setPaused(bool paused);
  bool queuePaused() const { return globalPause_; }
  // Runs `action` only while nothing is pending and no other such action
  // runs, holding the queue meanwhile; none when it did not run.
  template <class T>
  QCoro::Task<std::optional<T>> runWhileIdle(std::function<QCoro::Task<T>()> action);
  bool busyForSpeedTest() const { return hasPendingJobs() || idleTaskRunning_; }
  // Holds a Stop of the speed test until the book that tests first reaches
  // its test; false when there is no such book in the queue.
  bool holdSpeedTestStop();
  bool stopHeld() const { return stopHeld_; }
  // Saves the queue, clears the native start guards and stops every run,
  // waiting at most kShutdownWait. Never fails.
  QCoro::Task<void> stopForShutdown();
  static constexpr std::chrono::seconds kShutdownWait{6};
  // Books paused after a native crash in this session.
  const std::set<QString>& recoveredBooks() const { return nativeCrash_; }
  // The crash keys of the transcription this queue runs.
  const diagnostics::CrashKeysContext& crashKeys() const { return *crashKeys_; }

  // What the stored pending list would now hold.
  QStringList pendingBooks() const;
  bool hasPendingJobs() const { return !pendingBooks().isEmpty(); }
  const std::optional<QString>& activeBook() const { return activeBook_; }
  const QStringList& queuedBooks() const { return queue_; }
  const QStringList& pausedBooks() const { return paused_; }
  bool wakeHeld() const { return wakeHeld_; }
  JobStore& store() { return store_; }

 private:
  struct Meta {
    QString title;
    std::optional<QString> coverPath;
  };

  std::shared_ptr<db::BookDao> books() const { return services_.books ? services_.books() : nullptr; }
  std::shared_ptr<db::AnalyticsDao> analytics() const { return services_.analytics ? services_.analytics() : nullptr; }
  std::shared_ptr<TranscriptCompleteness> completeness() const;
  bool inFlight(const QString& bookId) const;
  // Widens the job's scope; answers the new scope when it changed.
  std::optional<std::optional<ChapterScope>> mergeScope(const QString& bookId,
                                                        const std::optional<ChapterScope>& request);
  void publish(const JobState& job) { setState(state().put(job)); }
  qint64 nowMs() const;
  bool gone(const QString& bookId, const std::shared_ptr<whisper::TranscribeCancelToken>& token) const;

  QCoro::Task<void> drain();
  QCoro::Task<void> runTranscription(QString bookId, whisper::EngineModel model, bool vision,
                                     std::shared_ptr<BookRunEngine> engine, bool speedTestFirst);
  QCoro::Task<std::optional<whisper::EngineModel>> speedTestPhase(QString bookId,
                                                                 std::shared_ptr<whisper::TranscribeCancelToken> token);
  void onEvent(const QString& bookId, const whisper::TranscribeProgress& event);
  void onStreamError(const QString& bookId, std::exception_ptr error);
  QCoro::Task<void> retryAfterInstall(QString bookId, whisper::EngineModel model);
  void finishActive(const QString& bookId);
  // The end of a run that did what it was asked: word counts, notices (the
  // ready notice only when the book is transcribed) and the next job.
  void finishDone(const QString& bookId, bool scoped, qint64 words, bool bookReady);
  void failRun(const QString& bookId, const JobState& base, const whisper::TranscribeProgress& event);
  QCoro::Task<void> endScopedRun(QString bookId, JobState base, whisper::TranscribeProgress event);
  // The book's ready flag set, its transcript path kept or set to the first
  // chapter's transcript.
  QCoro::Task<void> markBookTranscribed(QString bookId);
  // The book's job ended (done, failed or short of a redo) and nothing runs,
  // waits or is paused for it.
  bool endedJob(const QString& bookId) const;
  QCoro::Task<void> settleEndedJob(QString bookId, bool bookDone);
  void forceFinishCancellation(const QString& bookId);
  QCoro::Task<void> waitLimited(async::Promise<std::monostate> cancellation, QString bookId);
  void stopRun(const QString& bookId);
  void forgetTestFirst(const QString& bookId);

  // Persistence.
  void persistPending();
  QCoro::Task<void> persistPendingAndAcknowledgeDatabase(QString bookId);
  QCoro::Task<void> clearGuard(QString bookId, QString reason);
  QCoro::Task<void> armGuard(QString bookId, whisper::EngineModel model);
  QCoro::Task<diagnostics::TranscriptionCrashContext> crashContextFor(QString bookId, QString modelId);

  // Background entry, metadata and notices.
  void pushJob(const QString& bookId);
  QCoro::Task<void> ensureMetaThenPush(QString bookId);
  void failBackground(const QString& bookId);
  void removeBackground(const QString& bookId);
  // The live book's title; none when it is gone or the controller is.
  QCoro::Task<std::optional<QString>> liveTitle(QString bookId);
  QCoro::Task<void> notifyDone(QString bookId);
  QCoro::Task<void> notifyFailed(QString bookId, QString code);
  void failModelDownload(const QString& bookId);

  // Word counts.
  QCoro::Task<void> persistWordCount(QString bookId, qint64 words, std::optional<qint64> durationMs);
  QCoro::Task<void> persistCumulativeWordCount(QString bookId);

  // Restore and the idle task.
  QCoro::Task<bool> ownedElsewhere(QString bookId);
  void reportRecoveries(std::vector<std::pair<QString, std::pair<qint64, QString>>> recoveries);
  QCoro::Task<void> reportRecovery(QString bookId, qint64 count, QString modelId);
  bool mayRunIdleTask() const;
  async::Promise<std::monostate> beginIdleTask();
  void endIdleTask(async::Promise<std::monostate> done);

  // Wake hold and watchdog.
  void holdWake();
  void releaseWake();
  void armWatchdog();
  void watchdogTick();
  void handleStall(const QString& bookId);
  QCoro::Task<void> requeueAfterStall(QString bookId, EnqueueOptions options);

  TranscribeJobsServices services_;
  JobStore store_;
  std::unique_ptr<diagnostics::CrashKeysContext> crashKeys_;

  std::optional<QString> activeBook_;
  QStringList queue_;
  std::map<QString, std::shared_ptr<BookRunSubscription>> runs_;
  std::map<QString, std::shared_ptr<whisper::TranscribeCancelToken>> tokens_;
  std::map<QString, whisper::EngineModel> runModels_;
  std::map<QString, bool> guardHeld_;
  std::set<QString> cancelling_;
  std::map<QString, async::Promise<std::monostate>> cancellations_;
  std::map<QString, qint64> lastProgressMs_;
  std::map<QString, int> stallRetries_;
  std::map<QString, int> modelMissingRetries_;
  std::map<QString, Meta> meta_;
  QStringList paused_;
  std::set<QString> nativeCrash_;
  std::optional<QString> testFirstBook_;
  bool stopHeld_ = false;

  bool wakeHeld_ = false;
  std::shared_ptr<void> playerHold_;
  std::unique_ptr<clock::ClockTimer> watchdog_;

  // Flags of the restore, idle-task, global-pause and shutdown entries.
  bool idleTaskRunning_ = false;
  std::optional<async::Promise<std::monostate>> idleTask_;
  bool globalPause_ = false;
  bool shuttingDown_ = false;
  bool disposed_ = false;
};

template <class T>
QCoro::Task<std::optional<T>> TranscribeJobsController::runWhileIdle(std::function<QCoro::Task<T>()> action) {
  if (!mayRunIdleTask()) co_return std::nullopt;
  QPointer<TranscribeJobsController> self(this);
  async::Promise<std::monostate> done = beginIdleTask();
  std::optional<T> result;
  std::exception_ptr failure;
  try {
    QCoro::Task<T> running = action();
    result.emplace(co_await std::move(running));
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    self->endIdleTask(done);
  } else {
    done.complete(std::monostate{});
  }
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

}  // namespace vn::transcription
