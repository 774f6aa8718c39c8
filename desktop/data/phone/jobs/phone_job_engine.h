// The desktop side of phone transcription jobs. A paired phone asks it to
// transcribe a book: the engine finds the book in the library or has the
// phone upload the audio in chunks, hands the book to the desktop's
// transcription queue, and serves the finished transcripts as a result
// snapshot the phone fetches by SHA-256. The engine is the face its callers
// use; the work is done by its steps (creation, uploads, running, redo,
// retention), which share one core: the parts, the liveness of the runs and
// how a change of a job is written and published.
#pragma once

#include "desktop/data/phone/jobs/blob_handle.h"
#include "desktop/data/phone/jobs/phone_job_engine_parts.h"
#include "desktop/data/phone/jobs/phone_job_view.h"
#include "desktop/data/phone/link/phone_jobs_service.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace vn::async {
template <class T>
class Promise;
}

namespace vn::phonelink {
class ChunkBody;
}

namespace vn::sync {
struct ResultManifest;
}

namespace vn::phoneengine {

class ChunkOutcome;
class CommitResult;
class PhoneJobCore;
class PhoneJobCreation;
class PhoneJobRedo;
class PhoneJobRetention;
class PhoneJobRunning;
class PhoneJobUploads;

class PhoneJobEngine : public QObject, public phonelink::PhoneJobsService {
  Q_OBJECT
 public:
  static constexpr qint64 kRetentionEveryMs = 86'400'000;

  explicit PhoneJobEngine(PhoneJobEngineParts parts);
  ~PhoneJobEngine() override;

  QCoro::Task<void> start() override;
  // Completes when start has finished its main steps; fails with its error,
  // or with std::logic_error("disposed") when disposed first.
  QCoro::Task<void> ready();
  bool started() const;
  // Opens when the start has ended, well or not, or the engine was disposed.
  async::Promise<std::monostate> startEnded() const;
  QCoro::Task<void> dispose() override;
  QCoro::Task<void> flush();

  const std::shared_ptr<PhoneJobStore>& store() const;
  const std::shared_ptr<TransferReceiver>& receiver() const;
  const std::shared_ptr<BookMatcher>& matcher() const;
  const std::shared_ptr<UploadedBookImporter>& importer() const;
  const std::shared_ptr<ResultSnapshots>& snapshots() const;
  // Opens once the store has loaded (for those that only read it).
  async::Promise<std::monostate> storeLoaded() const;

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
  struct Starting;
  QCoro::Task<bool> runStart();
  QCoro::Task<bool> runStartSignalled();

  // Built in this order; each step holds the core and the steps below it,
  // and hears from those only through the core's step events.
  const std::unique_ptr<PhoneJobCore> core_;
  const std::unique_ptr<PhoneJobRunning> running_;
  const std::unique_ptr<PhoneJobRedo> redo_;
  const std::unique_ptr<PhoneJobUploads> uploads_;
  const std::unique_ptr<PhoneJobCreation> creation_;
  const std::unique_ptr<PhoneJobRetention> retention_;
  const std::unique_ptr<Starting> starting_;
};

}  // namespace vn::phoneengine

Q_DECLARE_METATYPE(std::vector<vn::phoneengine::PhoneJobView>)
