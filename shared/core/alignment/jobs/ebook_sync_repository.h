// EbookSyncRepository: the only writer of alignment job rows (ebook_sync_jobs)
// and of a book's alignment columns. Every change re-reads the job and the
// book inside one transaction and refuses, by answering false and writing
// nothing, a change that no longer fits what the database holds: the job was
// finished meanwhile, the book was deleted, its e-book or audio changed.
//
// Status values: unfinished "queued", "running", "paused", "needs_attention";
// finished "ready", "cancelled", "failed". Finished rows never change again.
// Main thread; the store keeps no state besides the database.
#pragma once

#include "shared/core/db/tables/ebook_sync_jobs.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::db {
class AppDatabase;
class SqlExecutor;
}  // namespace vn::db

namespace vn::alignmentjobs {

// The pipeline version of jobs created here.
inline constexpr qint64 kEbookSyncPipelineVersion = 3;

// The failure codes of claimJob.
inline constexpr char kClaimBookMissing[] = "book_missing";
inline constexpr char kClaimEbookMissing[] = "ebook_missing";
inline constexpr char kClaimImportNotReady[] = "import_not_ready";
inline constexpr char kClaimAudioMissing[] = "audio_missing";

bool isUnfinishedEbookSyncStatus(const QString& status);

struct EbookSyncJobClaim {
  std::optional<db::EbookSyncJob> job;
  std::optional<QString> failure;
  bool reused = false;  // an existing unfinished job came back
};

// The optional values of updateJob; absent ones are left as stored, except
// the error code, which is always written (absent clears it).
struct EbookSyncJobUpdate {
  std::optional<QString> checkpointPath;
  std::optional<QString> errorCode;
  std::optional<double> progress;  // clamped to [0, 1]
  std::optional<QString> sourceIdentity;
  std::optional<QString> stage;  // the status word when absent
};

// What a bundle brings for installImported.
struct EbookSyncImport {
  std::optional<QString> artifact;  // an aligned file already in the books folder (its last path component counts)
  QString bookId;
  std::optional<QString> ebookFormat;
  QString ebookHash;
  QString ebookPath;
  std::optional<QString> expectedSnapshot;
  std::optional<QString> jobId;  // the job id carried by the bundle
  qint64 pipelineVersion = kEbookSyncPipelineVersion;
  std::optional<double> quality;
  std::optional<QString> readAlongSource;
  bool readerOnly = false;
  std::optional<QString> sourceIdentity;
  bool withDocument = false;
};

class EbookSyncRepository {
 public:
  // `booksFolder` answers the managed books folder (required); `now` the
  // current time (the wall clock by default).
  EbookSyncRepository(std::shared_ptr<db::AppDatabase> db, std::function<QString()> booksFolder,
                      std::function<QDateTime()> now = {});

  QCoro::Task<std::optional<db::EbookSyncJob>> getJob(QString jobId);
  // The book's newest job (largest created_at), or none.
  QCoro::Task<std::optional<db::EbookSyncJob>> latestForBook(QString bookId);
  // Newest first.
  QCoro::Task<std::vector<db::EbookSyncJob>> allJobs();
  // Unfinished rows, oldest first.
  QCoro::Task<std::vector<db::EbookSyncJob>> unfinishedJobs();

  QCoro::Task<EbookSyncJobClaim> claimJob(QString bookId);
  // Throws db::ArgumentError (naming "status") for "ready" or any value
  // outside the unfinished ones, "cancelled" and "failed".
  QCoro::Task<bool> updateJob(QString jobId, QString status, EbookSyncJobUpdate update = {});
  QCoro::Task<bool> publishPartial(QString jobId, QString artifactPath, QString sourceSnapshot, QString sourceIdentity,
                                   double quality);
  // As publishPartial, and the book's only unfinished job must be this one.
  QCoro::Task<bool> publish(QString jobId, QString artifactPath, QString sourceSnapshot, QString sourceIdentity,
                            double quality);
  // Throws db::ArgumentError "Nothing to install, or an artifact without a
  // job" for an inconsistent argument set, and for a job id that is not a
  // safe file-name part (isSafeJobId). False when the rows refuse; errors
  // while placing the artifact or deleting side files reach the caller.
  QCoro::Task<bool> installImported(EbookSyncImport import);

 private:
  struct Published;
  struct Imported;
  QCoro::Task<bool> publishIn(QString jobId, QString artifactPath, QString sourceSnapshot, QString sourceIdentity,
                              double quality, bool final);
  QCoro::Task<std::optional<db::EbookSyncJob>> jobIn(db::SqlExecutor& ex, const QString& jobId);
  QCoro::Task<std::vector<db::EbookSyncJob>> unfinishedOf(db::SqlExecutor& ex, const QString& bookId);
  void deleteSideFiles(const db::EbookSyncJob& job, const std::optional<QString>& replacedArtifact) const;

  std::shared_ptr<db::AppDatabase> db_;
  std::function<QString()> booksFolder_;
  std::function<QDateTime()> now_;
};

// One store over databaseProvider, rebuilt when it changes.
extern const services::Provider<std::shared_ptr<EbookSyncRepository>> ebookSyncRepositoryProvider;

}  // namespace vn::alignmentjobs
