// EbookSyncRepository: reads, claims, guarded updates and publishing.
#include "shared/core/alignment/jobs/ebook_sync_repository.h"

#include "shared/core/alignment/jobs/ebook_sync_source_snapshot.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_rows.h"
#include "shared/core/db/daos/dao_errors.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/util/uuid/uuid_v4.h"

#include <algorithm>
#include <cmath>

namespace vn::alignmentjobs {

using db::EbookSyncJob;
using db::EbookSyncJobsCompanion;
using db::Query;
using db::SqlExecutor;
using db::Where;

namespace {

// Moves alignment jobs through their statuses and writes the result onto the book row. A job
// starts in claimJob, advances through updateJob, which must record the source identity before
// anything can be published, and ends there as cancelled or failed, or in publish as ready. Each
// of these writers does its reads and writes in one transaction, so the conditions it checked
// still hold when it writes. The private helpers take an executor, so the same query serves inside
// a transaction and directly on the database.
const QString kNewestFirst = QStringLiteral("\"created_at\" DESC, \"rowid\" DESC");
// The rowid settles the order of jobs created at the same instant, so "oldest" and "newest" stay
// well defined.
const QString kOldestFirst = QStringLiteral("\"created_at\" ASC, \"rowid\" ASC");
// The SQL twin of isUnfinishedEbookSyncStatus. Both must list the same four words, or queries and
// guards would disagree about which jobs are open.
const QString kUnfinished = QStringLiteral("\"status\" IN ('queued', 'running', 'paused', 'needs_attention')");

Where jobById(const QString& id) { return {QStringLiteral("\"id\" = ?"), {id}}; }

// "ready" is left out: a job becomes ready together with its artifact in publishIn, not by a bare
// status change.
bool isAcceptedUpdateStatus(const QString& status) {
  return isUnfinishedEbookSyncStatus(status) || status == QLatin1String("cancelled") ||
         status == QLatin1String("failed");
}

// The statuses a job whose book is gone or whose e-book changed may still take.
bool isStoppingStatus(const QString& status) {
  return status == QLatin1String("cancelled") || status == QLatin1String("failed") ||
         status == QLatin1String("needs_attention");
}

// A book marked deleted still has its row, so finding the row is not enough.
bool isLive(const std::optional<db::Book>& book) { return book && !book->deletedAt; }

}  // namespace

bool isUnfinishedEbookSyncStatus(const QString& status) {
  return status == QLatin1String("queued") || status == QLatin1String("running") ||
         status == QLatin1String("paused") || status == QLatin1String("needs_attention");
}

EbookSyncRepository::EbookSyncRepository(std::shared_ptr<db::AppDatabase> db, std::function<QString()> booksFolder,
                                         std::function<QDateTime()> now)
    : db_(std::move(db)), booksFolder_(std::move(booksFolder)), now_(std::move(now)) {
  // An empty function would throw when called, so the clock is filled in here and the other
  // methods can call now_ without a test.
  if (!now_) now_ = [] { return QDateTime::currentDateTimeUtc(); };
}

QCoro::Task<std::optional<EbookSyncJob>> EbookSyncRepository::jobIn(SqlExecutor& ex, const QString& jobId) {
  Query query{jobById(jobId)};
  co_return co_await ex.selectFirst(db_->ebookSyncJobs(), std::move(query));
}

QCoro::Task<std::vector<EbookSyncJob>> EbookSyncRepository::unfinishedOf(SqlExecutor& ex, const QString& bookId) {
  Where where = db::bookrows::byBookId(bookId);
  where.sql += QStringLiteral(" AND ") + kUnfinished;
  Query query{where, kOldestFirst};
  co_return co_await ex.select(db_->ebookSyncJobs(), std::move(query));
}

QCoro::Task<std::optional<EbookSyncJob>> EbookSyncRepository::getJob(QString jobId) {
  co_return co_await jobIn(*db_, jobId);
}

QCoro::Task<std::optional<EbookSyncJob>> EbookSyncRepository::latestForBook(QString bookId) {
  Query query{db::bookrows::byBookId(bookId), kNewestFirst};
  co_return co_await db_->selectFirst(db_->ebookSyncJobs(), std::move(query));
}

QCoro::Task<std::vector<EbookSyncJob>> EbookSyncRepository::allJobs() {
  Query query{Where{}, kNewestFirst};
  co_return co_await db_->select(db_->ebookSyncJobs(), std::move(query));
}

QCoro::Task<std::vector<EbookSyncJob>> EbookSyncRepository::unfinishedJobs() {
  Query query{Where{kUnfinished, {}}, kOldestFirst};
  co_return co_await db_->select(db_->ebookSyncJobs(), std::move(query));
}

// Answers a failure code, an open job to continue, or a fresh queued job. Lookup and insert share
// one transaction, so that two claims for a book do not each find nothing and create a job.
QCoro::Task<EbookSyncJobClaim> EbookSyncRepository::claimJob(QString bookId) {
  co_return co_await db_->transaction([&](SqlExecutor& tx) -> QCoro::Task<EbookSyncJobClaim> {
    EbookSyncJobClaim claim;
    Query bookQuery{db::bookrows::bookById(bookId)};
    const std::optional<db::Book> book = co_await tx.selectFirst(db_->books(), std::move(bookQuery));
    // The order of the tests matters. The later branches dereference the book, which is valid only
    // once isLive has passed, and the first condition that fails decides the code reported.
    if (!isLive(book)) {
      claim.failure = QString::fromLatin1(kClaimBookMissing);
    } else if (!book->ebookHash || !book->ebookPath) {
      claim.failure = QString::fromLatin1(kClaimEbookMissing);
    } else if (book->audioImportState != QLatin1String("ready")) {
      claim.failure = QString::fromLatin1(kClaimImportNotReady);
    } else if (book->audioPath.isEmpty() && !book->audioSourceId) {
      claim.failure = QString::fromLatin1(kClaimAudioMissing);
    }
    if (claim.failure) co_return claim;
    std::vector<EbookSyncJob> unfinished = co_await unfinishedOf(tx, bookId);
    if (!unfinished.empty()) {
      // The list is sorted oldest first, so repeated claims return the same job for as long as it
      // stays open.
      claim.job = std::move(unfinished.front());
      claim.reused = true;
      co_return claim;
    }
    const QString id = uuid::uuidV4();
    const QDateTime now = now_();
    // The job keeps the e-book hash the book has now. updateJob and publishIn compare it with the
    // book later to notice a replaced e-book.
    const EbookSyncJobsCompanion row =
        EbookSyncJobsCompanion::insert(id, bookId, QStringLiteral("initial"), QStringLiteral("queued"),
                                       *book->ebookHash, kEbookSyncPipelineVersion, QStringLiteral("queued"), now, now);
    co_await tx.insert(db_->ebookSyncJobs(), row);
    // Reads the row back so that the caller gets the job as stored, including columns not set
    // here.
    claim.job = co_await jobIn(tx, id);
    co_return claim;
  });
}

QCoro::Task<bool> EbookSyncRepository::updateJob(QString jobId, QString status, EbookSyncJobUpdate update) {
  if (!isAcceptedUpdateStatus(status)) {
    throw db::ArgumentError(QStringLiteral("Unsupported job status"), QStringLiteral("status"), status);
  }
  co_return co_await db_->transaction([&](SqlExecutor& tx) -> QCoro::Task<bool> {
    const std::optional<EbookSyncJob> job = co_await jobIn(tx, jobId);
    // A finished job is refused here, so a late progress report cannot reopen a job that was
    // cancelled in the meantime.
    if (!job || !isUnfinishedEbookSyncStatus(job->status)) co_return false;
    const bool running = status == QLatin1String("running");
    // A paused or needs_attention job cannot go straight to running; it has to be set to queued
    // first. Running to running is allowed, which is how progress is reported.
    if (running && job->status != QLatin1String("queued") && job->status != QLatin1String("running")) co_return false;
    Query bookQuery{db::bookrows::bookById(job->bookId)};
    const std::optional<db::Book> book = co_await tx.selectFirst(db_->books(), std::move(bookQuery));
    // If the book is gone or has another e-book, the job can still be cancelled, failed or marked
    // needs_attention, but it cannot be queued, run or paused.
    const bool bookFits = isLive(book) && book->ebookHash == job->ebookHash;
    if (!bookFits && !isStoppingStatus(status)) co_return false;
    // The identity is fixed once stored. The first one is accepted and the same one may be sent
    // again, but a different one means other inputs, and the whole update is refused.
    if (update.sourceIdentity && job->sourceIdentity && *job->sourceIdentity != *update.sourceIdentity) {
      co_return false;
    }
    EbookSyncJobsCompanion values;
    values.status = status;
    values.stage = update.stage.value_or(status);
    // An out-of-range value is pulled to the nearest bound, so 1.2 is stored as 1.0.
    if (update.progress) values.progress = std::clamp(*update.progress, 0.0, 1.0);
    if (update.sourceIdentity) values.sourceIdentity = std::optional<QString>(*update.sourceIdentity);
    if (update.checkpointPath) values.checkpointPath = std::optional<QString>(*update.checkpointPath);
    // Assigned without a test, unlike the fields above, so an update without an error code wipes
    // the error of an earlier attempt.
    values.errorCode = update.errorCode;
    values.updatedAt = now_();
    co_await tx.update(db_->ebookSyncJobs(), values, jobById(jobId));
    co_return true;
  });
}

QCoro::Task<bool> EbookSyncRepository::publishPartial(QString jobId, QString artifactPath, QString sourceSnapshot,
                                                      QString sourceIdentity, double quality) {
  co_return co_await publishIn(std::move(jobId), std::move(artifactPath), std::move(sourceSnapshot),
                               std::move(sourceIdentity), quality, false);
}

QCoro::Task<bool> EbookSyncRepository::publish(QString jobId, QString artifactPath, QString sourceSnapshot,
                                               QString sourceIdentity, double quality) {
  co_return co_await publishIn(std::move(jobId), std::move(artifactPath), std::move(sourceSnapshot),
                               std::move(sourceIdentity), quality, true);
}

// Shared body of both publish calls. It ties the artifact to the book only if job, book and
// chapters are still those the run started from; `final` decides whether the job also ends.
QCoro::Task<bool> EbookSyncRepository::publishIn(QString jobId, QString artifactPath, QString sourceSnapshot,
                                                 QString sourceIdentity, double quality, bool final) {
  // The finite test is needed beside the range: NaN is neither below 0 nor above 1 and would pass.
  // Exactly 0 and exactly 1 are accepted.
  if (sourceIdentity.isEmpty() || artifactPath.isEmpty() || !std::isfinite(quality) || quality < 0 || quality > 1) {
    co_return false;
  }
  co_return co_await db_->transaction([&](SqlExecutor& tx) -> QCoro::Task<bool> {
    const std::optional<EbookSyncJob> job = co_await jobIn(tx, jobId);
    // A job with no stored identity fails this comparison as well, since an absent value never
    // equals a string.
    if (!job || job->status != QLatin1String("running") || job->sourceIdentity != sourceIdentity) co_return false;
    Query bookQuery{db::bookrows::bookById(job->bookId)};
    const std::optional<db::Book> book = co_await tx.selectFirst(db_->books(), std::move(bookQuery));
    if (!isLive(book) || book->ebookHash != job->ebookHash || book->audioImportState != QLatin1String("ready")) {
      co_return false;
    }
    Query chapterQuery = db::bookrows::chaptersOf(book->id);
    const std::vector<db::BookChapter> chapters = co_await tx.select(db_->bookChapters(), std::move(chapterQuery));
    // The snapshot is recomputed from the rows read in this transaction, so a book or chapter edit
    // that alters it since the caller took its own makes publishing fail.
    if (ebookSyncSourceSnapshot(*book, chapters) != sourceSnapshot) co_return false;
    if (final) {
      const std::vector<EbookSyncJob> unfinished = co_await unfinishedOf(tx, book->id);
      // The job itself is still running and so counts as one. Any second open job for the book
      // blocks the final publish.
      if (unfinished.size() != 1 || unfinished.front().id != jobId) co_return false;
    }
    db::BooksCompanion bookValues;
    bookValues.ebookAlignmentState = final ? QStringLiteral("complete") : QStringLiteral("partial");
    bookValues.ebookAlignmentQuality = std::optional<double>(quality);
    bookValues.ebookAlignmentArtifactPath = std::optional<QString>(artifactPath);
    co_await tx.update(db_->books(), bookValues, db::bookrows::bookById(book->id));
    EbookSyncJobsCompanion jobValues;
    jobValues.artifactPath = std::optional<QString>(artifactPath);
    jobValues.updatedAt = now_();
    // A partial publish leaves status, stage and progress alone. The job stays running, so further
    // partials and the final publish can follow.
    if (final) {
      jobValues.status = QStringLiteral("ready");
      jobValues.stage = QStringLiteral("ready");
      jobValues.progress = 1.0;
      // Writes an explicit null, which clears the column; leaving the field unassigned would keep
      // the old code.
      jobValues.errorCode = std::optional<QString>();
    }
    co_await tx.update(db_->ebookSyncJobs(), jobValues, jobById(jobId));
    co_return true;
  });
}

const services::Provider<std::shared_ptr<EbookSyncRepository>> ebookSyncRepositoryProvider{
    "ebookSyncRepositoryProvider",
    [](services::Ref& ref) {
      // The folder is asked for at each call through the captured paths object, not stored as a
      // string when the repository is built.
      return std::make_shared<EbookSyncRepository>(
          ref.watch(db::databaseProvider), [paths = ref.read(storage::appPathsProvider)] { return paths->books(); });
    }};

}  // namespace vn::alignmentjobs
