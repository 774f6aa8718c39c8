// The desktop side of phone transcription jobs. A paired phone asks it to
// transcribe a book: the engine finds the book in the library or has the
// phone upload the audio in chunks, hands the book to the desktop's
// transcription queue, and serves the finished transcripts as a result
// snapshot the phone fetches by SHA-256. This holds its construction over
// the job store, the transfer receiver, the book matcher and the result
// snapshots; its start and dispose; how every change of a job is published
// and written; job creation and matching; and the phone-facing operations
// (status with long poll, result, ack, blobs, uploads and commits).
#pragma once

#include "desktop/data/phone/jobs/blob_handle.h"
#include "desktop/data/phone/jobs/phone_job_view.h"
#include "desktop/data/phone/link/phone_jobs_service.h"
#include "shared/core/util/async/keyed_serial_chain.h"
#include "shared/core/util/async/liveness.h"
#include "shared/core/util/async/promise.h"
#include "shared/core/util/async/shared_task.h"
#include "shared/core/util/clock/clock.h"
#include "shared/features/transcription/job_state.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace vn::db {
class BookDao;
}

namespace vn::phonelink {
class ChunkBody;
}

namespace vn::sync {
struct ResultManifest;
}

namespace vn::phoneengine {

// The engine's collaborators, held by pointer.
class BookMatcher;
class ChunkOutcome;
class CommitResult;
class PhoneJobCovers;
class PhoneJobStore;
class RedoKeeps;
class ResultSnapshots;
class TransferReceiver;
class UploadedBookImporter;
struct SnapshotOutcome;

// A failure of the engine's own work: the error's type and a fixed note.
// "PhoneJobEngineFailure: <type>", or "PhoneJobEngineFailure: <note> (<type>)".
struct PhoneJobEngineFailure {
  QString errorType;
  QString note;
  QString toString() const;
};

// The desktop transcription queue as the engine uses it. The four queue
// calls wait for the queue's restore at start-up before they act. Callbacks
// left empty count as an unavailable queue (no states, nothing running, a
// queue call that fails).
struct PhoneQueueHooks {
  using States = std::map<QString, transcription::JobState>;
  std::function<QCoro::Task<transcription::EnqueueResult>(QString bookId)> enqueue;
  std::function<QCoro::Task<transcription::EnqueueResult>(QString bookId)> resumeTranscription;
  std::function<QCoro::Task<void>(QString bookId)> pauseTranscription;
  // Completes once the book's transcription has stopped.
  std::function<QCoro::Task<void>(QString bookId)> cancelTranscription;
  std::function<States()> currentJobs;
  // Calls `listener` with every change of the queue until the answer is
  // released.
  std::function<std::shared_ptr<void>(std::function<void(const States&)> listener)> listenLive;
  // Remaining time of the book's running transcription; none also on a
  // time-out.
  std::function<QCoro::Task<std::optional<std::chrono::milliseconds>>(QString bookId)> liveEta;
  std::function<bool(whisper::EngineModel model)> modelDownloading;
  std::function<QCoro::Task<bool>(QString modelId)> modelInstalled;
  std::function<bool()> quitting;
  // Tells the desktop's views that these chapters' transcripts changed.
  std::function<void(QString bookId, std::set<int> chapters)> refreshTranscripts;
  // Completes once the queue has restored its own jobs at start-up; none:
  // at once.
  std::function<QCoro::Task<void>()> transcriptionRestored;
};

struct PhoneJobEngineParts {
  std::shared_ptr<PhoneJobStore> store;
  std::shared_ptr<TransferReceiver> receiver;
  std::shared_ptr<BookMatcher> matcher;
  // Turns a job's committed uploads into a book; none: uploaded jobs stay
  // queued with their files kept.
  std::shared_ptr<UploadedBookImporter> importer;
  std::shared_ptr<PhoneJobCovers> covers;  // none: covers are not taken
  std::shared_ptr<ResultSnapshots> snapshots;  // none: no results are kept
  std::shared_ptr<db::BookDao> dao;            // none: no book is looked up
  std::shared_ptr<clock::Clock> clock;         // none: the wall clock
  // Whether the desktop's speech engine knows only English; none: it does not.
  std::function<bool()> englishOnly;
  PhoneQueueHooks queue;
  // Background failures; none: not reported.
  std::function<void(const QString& tag, const PhoneJobEngineFailure&)> onError;
  // Application-log breadcrumbs; none: not written.
  std::function<void(const QString& text)> breadcrumb;
  // Random version-4 UUIDs; none: QUuid.
  std::function<QString()> newId;
  // The id of the model the desktop's engine would choose now; none: "large".
  std::function<QCoro::Task<QString>()> modelName;
};

// The answer of a create request: whether a job was made, and the answer.
struct JobCreated {
  bool created = false;
  sync::JobCreateResponse response;
};

class PhoneJobEngine : public QObject, public phonelink::PhoneJobsService {
  Q_OBJECT
 public:
  static constexpr qint64 kRetentionEveryMs = 86'400'000;
  static constexpr qint64 kFlushSoonMs = 5'000;
  static constexpr qint64 kCoalesceMs = 1'000;
  static constexpr qint64 kLongestPollMs = 25'000;
  static constexpr int kMaxSources = 500;
  static constexpr qint64 kMaxFileBytes = 17'179'869'184;
  static constexpr int kMaxChapters = 2'000;
  static constexpr qint64 kMaxUploadChunks = 8'192;
  static constexpr qint64 kMaxAnswerBytes = 1'048'576;

  explicit PhoneJobEngine(PhoneJobEngineParts parts);
  ~PhoneJobEngine() override;

  QCoro::Task<void> start() override;
  // Completes when start has finished its main steps; fails with its error,
  // or with std::logic_error("disposed") when disposed first.
  QCoro::Task<void> ready();
  bool started() const { return readyOk_; }
  // Opens when the start has ended, well or not, or the engine was disposed.
  async::Promise<std::monostate> startEnded() const { return startEnded_; }
  QCoro::Task<void> dispose() override;
  QCoro::Task<void> flush();

  const std::shared_ptr<PhoneJobStore>& store() const { return parts_.store; }
  const std::shared_ptr<TransferReceiver>& receiver() const { return parts_.receiver; }
  const std::shared_ptr<BookMatcher>& matcher() const { return parts_.matcher; }
  const std::shared_ptr<UploadedBookImporter>& importer() const { return parts_.importer; }
  const std::shared_ptr<ResultSnapshots>& snapshots() const { return parts_.snapshots; }
  // Opens once the store has loaded (for those that only read it).
  async::Promise<std::monostate> storeLoaded() const { return storeLoaded_; }

  // Expires stale uploads, cancels orphaned ones, removes jobs 30 days
  // after they ended, transfers without a job and result folders of no job.
  QCoro::Task<void> retention();

  // ---- phone-facing operations; `phoneId` is the authenticated caller's,
  // and a job or transfer of another phone is treated as unknown. Refusals
  // are thrown as phonelink::ProtocolRefusal.

  QCoro::Task<JobCreated> createJob(QString phoneId, sync::JobCreateRequest request);
  QCoro::Task<sync::MatchResponse> match(QString phoneId, sync::MatchRequest request);
  // `since` is the updatedAtMs the phone last saw; `wait` at most 25 s.
  QCoro::Task<sync::JobStatus> status(QString phoneId, QString jobId, std::optional<qint64> since,
                                      std::optional<std::chrono::milliseconds> wait);
  QCoro::Task<sync::ResultManifest> result(QString phoneId, QString jobId);
  QCoro::Task<void> ack(QString phoneId, QString jobId);
  QCoro::Task<std::optional<BlobHandle>> blob(QString phoneId, QString sha256);
  sync::TransferStatus transferStatus(const QString& phoneId, const QString& transferId) const;
  QCoro::Task<ChunkOutcome> putChunk(QString phoneId, QString transferId, qint64 index,
                                     std::shared_ptr<phonelink::ChunkBody> body, qint64 length, QString chunkSha256);
  QCoro::Task<CommitResult> commit(QString phoneId, QString transferId, sync::CommitRequest request);
  // Every waiting status poll answers now, and later polls do not wait.
  void endLongPolls() override;
  QCoro::Task<void> cancelJob(QString jobId) override;
  std::shared_ptr<void> relay(Relay relay) override;
  // A cancel by the job's phone (or the desktop user for it): its uploads
  // stop, the job is cancelled, and a transcription the engine started for
  // it is handed to another live job of the book, paused again (when the
  // engine had lifted the user's pause) or cancelled.
  QCoro::Task<void> cancel(QString phoneId, QString jobId);
  // Every job of the phone is cancelled (one being created now too).
  QCoro::Task<void> forgetPhone(QString phoneId) override;
  // The desktop book was deleted: its inserted jobs fail, its uploaded
  // folder goes, and its identity records are forgotten.
  QCoro::Task<void> bookDeleted(QString bookId) override;
  QSet<QString> insertedBookIds() const override;
  std::vector<QString> phonesWithLiveJobs() const override;
  // Book ids that came from phone uploads.
  const std::set<QString>& uploadedBookIds() const;
  // A cover picture for the job's book, `length` bytes of type `mime`
  // (image/jpeg, image/png or image/webp). Refusals: 404 jobUnknown, 400
  // {"limit": "mime"} for a body of another length or a picture whose bytes
  // are not of its type.
  QCoro::Task<void> putCover(QString phoneId, QString jobId, std::shared_ptr<phonelink::ChunkBody> body, qint64 length,
                             QString mime);

  // ---- views and events
  // The views of every job but cancelled and expired ones, oldest first.
  std::vector<PhoneJobView> currentViews() const;

  // The 1-based place of a queued job in the desktop queue.
  qint64 queuePositionOf(const PhoneJob& job) const;

 signals:
  // At most one list per turn of the event loop; a listener reads
  // currentViews() first.
  void viewsChanged(const std::vector<vn::phoneengine::PhoneJobView>& views);
  void jobEvent(const vn::phoneengine::PhoneJobEvent& event);

 private:
  struct Wire {
    PhoneJobState state;
    std::optional<QString> stage;
    std::optional<qint64> queuePos;
    std::optional<QString> errorCode;
    std::optional<QString> resultSha256;
    double pct;
    std::optional<qint64> etaSec;
    std::optional<QString> activeChapterId;
    bool operator==(const Wire&) const = default;
  };
  static Wire wireOf(const PhoneJob& job);

  QCoro::Task<bool> runStart();
  QCoro::Task<bool> runStartSignalled();
  void scheduleRetention();
  void report(const QString& tag, std::exception_ptr error, const QString& note = {});
  qint64 now() const { return parts_.clock->nowMs(); }
  QString newId() const;

  // Changing and publishing.
  bool edit(const std::shared_ptr<PhoneJob>& job, const std::function<void(PhoneJob&)>& change);
  void flushSoon();
  void changed(const QString& jobId);
  void deferTouch(const std::shared_ptr<PhoneJob>& job);
  void scheduleViews();
  void stateChanged(const std::shared_ptr<PhoneJob>& job, PhoneJobState previous);
  void emitEvent(PhoneJobEvent event);
  void announceEnding(const PhoneJob& job);
  // Writes a new job, writes jobs.json and wakes it.
  QCoro::Task<void> storeNew(std::shared_ptr<PhoneJob> job);

  // Endings shared with the running side.
  void fail(const std::shared_ptr<PhoneJob>& job, sync::WireJobErrorCode code);
  void becomeReady(const std::shared_ptr<PhoneJob>& job, const sync::ResultManifest& manifest);
  // Hands a tracked job to the desktop queue.
  void drive(const QString& jobId);

  // Creation.
  QCoro::Task<JobCreated> runCreate(QString phoneId, sync::JobCreateRequest request);
  void checkShape(const sync::JobCreateRequest& request) const;
  std::shared_ptr<PhoneJob> liveJobFor(const QString& phoneId, const sync::JobCreateRequest& request) const;
  std::shared_ptr<PhoneJob> newJob(const QString& phoneId, const sync::JobCreateRequest& request) const;
  QCoro::Task<JobCreated> createFound(std::shared_ptr<PhoneJob> job);
  QCoro::Task<JobCreated> createNotFound(std::shared_ptr<PhoneJob> job);
  qint64 owedByOpenUploads() const;
  sync::JobCreateResponse answer(const std::shared_ptr<PhoneJob>& job,
                                 const std::optional<QString>& clientJobId = std::nullopt);
  sync::UploadSlot slot(const PhoneJob& job, const sync::JobSource& source,
                        const std::vector<std::shared_ptr<PhoneTransfer>>& current) const;
  std::optional<sync::JobSummary> summaryFor(const QString& phoneId, const QString& desktopBookId) const;

  // Phone-facing steps.
  std::shared_ptr<PhoneJob> jobOf(const QString& phoneId, const QString& jobId) const;
  std::shared_ptr<PhoneTransfer> transferOf(const QString& phoneId, const QString& transferId) const;
  QCoro::Task<void> guardGone(std::shared_ptr<PhoneJob> job);
  QCoro::Task<sync::ProtocolError> storageFull(std::shared_ptr<PhoneJob> job, qint64 needBytes,
                                               std::optional<qint64> freeBytes);
  QCoro::Task<void> afterCommit(QString jobId);
  QCoro::Task<void> afterCommitSafe(QString jobId);
  void insert(const QString& jobId);
  QCoro::Task<void> runInsert(QString jobId);
  std::map<QString, QString> insertFiles(const QString& jobId) const;
  QCoro::Task<void> recoverCommits();
  QCoro::Task<bool> waitForChange(QString jobId, std::chrono::milliseconds limit);

  // Cancelling, deletion and retention.
  bool cancelJob(const std::shared_ptr<PhoneJob>& job);
  QCoro::Task<void> dailyRun();
  QCoro::Task<void> pruneUploaded();
  QCoro::Task<bool> removeUploadedFolder(QString bookId);
  bool deleteBookFolder(const QString& bookId);
  QCoro::Task<void> dropJob(std::shared_ptr<PhoneJob> job);
  void deleteTransferFiles(const PhoneTransfer& transfer, bool withStored);
  bool wasUploaded(const PhoneJob& job) const;
  QCoro::Task<void> sweepCovers();
  void coverAfterInsert(const std::shared_ptr<PhoneJob>& job, const std::map<QString, QString>& placed);
  // Work dispose waits for (at most 5 s each): cover steps, then keep steps.
  void track(std::vector<std::shared_ptr<async::SharedTask<bool>>>& steps, QCoro::Task<void> task);
  QCoro::Task<void> settleSteps(std::vector<std::shared_ptr<async::SharedTask<bool>>>& steps);
  std::vector<std::shared_ptr<async::SharedTask<bool>>> coverSteps_, keepSteps_;

  PhoneJobEngineParts parts_;
  std::optional<async::SharedTask<bool>> started_;
  async::Promise<std::monostate> storeLoaded_;
  async::Promise<std::monostate> startEnded_;
  std::exception_ptr startError_;
  bool readyOk_ = false;
  bool disposed_ = false;
  bool longPollsEnded_ = false;
  bool scopeNoted_ = false;
  bool viewsScheduled_ = false;
  std::unique_ptr<clock::ClockTimer> retentionTimer_;
  std::unique_ptr<clock::ClockTimer> flushTimer_;
  std::map<QString, std::unique_ptr<clock::ClockTimer>> touchTimers_;
  std::map<QString, async::Promise<std::monostate>> pollWaiters_;
  async::KeyedSerialChain<QString> createChains_;
  std::set<QString> creating_;
  std::set<QString> inserting_;
  // The running side.
  using Timers = std::map<QString, std::unique_ptr<clock::ClockTimer>>;
  void startTimer(Timers& table, const QString& key, qint64 ms, std::function<void()> fire);
  static void stopTimer(Timers& table, const QString& key);
  static bool isTracked(const PhoneJob& job);
  static bool isTerminalState(const transcription::JobState& state);
  static bool isGuardPark(const transcription::JobState& state);
  bool stopping() const;
  bool modelExpired(const PhoneJob& job) const;
  std::shared_ptr<PhoneJob> tracked(const QString& jobId) const;
  std::optional<transcription::JobState> queueStateOf(const QString& bookId) const;
  QCoro::Task<void> runDrive(QString jobId);
  QCoro::Task<bool> driveOnce(QString jobId);
  void scheduleJudge(const QString& jobId);
  QCoro::Task<void> judgeLoop(QString jobId);
  QCoro::Task<void> judgeOnce(QString jobId);
  QCoro::Task<void> openJudging();
  void onLive(const PhoneQueueHooks::States& states);
  void preparing(const std::shared_ptr<PhoneJob>& job);
  QCoro::Task<void> running(QString jobId, transcription::JobState state);
  void toWaitingModel(const std::shared_ptr<PhoneJob>& job, bool redrive);
  void modelTick(const QString& jobId);
  void stopModelWait(const QString& jobId);
  void leaveModelWait(const std::shared_ptr<PhoneJob>& job);
  void armParkResume(const std::shared_ptr<PhoneJob>& job, const transcription::JobState& state);
  bool spendParkResume(const std::shared_ptr<PhoneJob>& job);
  void startVanish(const std::shared_ptr<PhoneJob>& job);
  void armVanish(const QString& jobId);
  void stopVanish(const std::shared_ptr<PhoneJob>& job);
  QCoro::Task<void> judgeVanished(QString jobId);
  QCoro::Task<void> bootCoverage(QString jobId);
  QCoro::Task<SnapshotOutcome> checkCoverage(std::shared_ptr<PhoneJob> job, std::optional<QString> runModelId = {});
  bool settle(const std::shared_ptr<PhoneJob>& job, const SnapshotOutcome& outcome, bool mayRedo = true);
  QCoro::Task<void> terminal(QString jobId, transcription::JobState state);
  QCoro::Task<void> coverageOrRetry(QString jobId);
  void retry(const std::shared_ptr<PhoneJob>& job);
  void untrack(const PhoneJob& job);
  QCoro::Task<std::optional<QString>> chapterIdOf(QString bookId, int chapterIndex);
  void cancelOwnTranscription(const std::shared_ptr<PhoneJob>& job);
  void markCancelling(const QString& bookId);
  void detachTask(QCoro::Task<void> task);

  // Chapter redo: the seams the running side asks.
  bool fallBack(const std::shared_ptr<PhoneJob>& job, sync::WireJobErrorCode code);
  QCoro::Task<void> beginRedo(QString jobId);
  void scheduleReconcile(const QString& bookId);
  std::vector<QString> keptBooks() const;
  QCoro::Task<std::set<int>> redoPlan(QString bookId);
  QCoro::Task<void> reconcileOnce(QString bookId, bool force);
  void notifyTranscripts(const QString& bookId, const std::set<int>& chapters);
  std::unique_ptr<RedoKeeps> keeps_;
  std::map<QString, std::set<int>> kept_;
  std::set<QString> reconciling_, reconcileAgain_;

  std::set<QString> driving_, redrive_, enqueuing_, judging_, rejudge_, seenInQueue_, vanishDue_, bootChecks_,
      modelRetry_, parkResumeArmed_, fallingBack_;
  std::map<QString, transcription::JobState> judgedStates_;
  std::map<QString, int> vanishRechecks_;
  std::map<QString, qint64> etaAskedAtMs_;
  std::map<QString, std::map<int, QString>> chapterIdCache_;
  Timers vanishTimers_, modelWaitTimers_, retryTimers_, cancellingBooks_;
  async::Promise<std::monostate> judgingGate_;
  bool judgingOpen_ = false;
  bool queueMissingNoted_ = false;
  std::shared_ptr<void> liveSubscription_;
  async::Liveness liveness_;
};

}  // namespace vn::phoneengine

Q_DECLARE_METATYPE(std::vector<vn::phoneengine::PhoneJobView>)
