// EbookSyncRepository::installImported: adopting the e-book document and the
// aligned read-along file a bundle brought, and removing the side files of
// the jobs it replaces. The bundle's job id and the artifact's name come from
// outside, so both are checked before they name any file.
#include "shared/core/alignment/jobs/ebook_sync_job_files.h"
#include "shared/core/alignment/jobs/ebook_sync_repository.h"
#include "shared/core/alignment/jobs/ebook_sync_source_snapshot.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_rows.h"
#include "shared/core/db/daos/dao_errors.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/path_inside.h"
#include "shared/core/storage/path_name.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vn::alignmentjobs {

using db::EbookSyncJob;
using db::EbookSyncJobsCompanion;
using db::Query;
using db::SqlExecutor;

namespace {

// Installs a bundle's e-book document, its aligned file, or both, onto an existing book. The
// arguments are checked first, then one transaction compares the rows, copies the artifact into
// place, cancels the book's open jobs and writes the book and job rows. What it replaced is
// carried out of the transaction in Imported, and deleteSideFiles works from that only after the
// transaction has ended. Refusals by the rows come back as false, while bad arguments throw.
const char kInconsistentImport[] = "Nothing to install, or an artifact without a job";

void requireConsistent(const EbookSyncImport& in) {
  // Artifact and job id must come as a pair, because the id names the artifact's file. A document
  // alone is fine; a job id alone, or neither artifact nor document, is not.
  const bool consistent = in.artifact.has_value() == in.jobId.has_value() && (in.artifact || in.withDocument) &&
                          in.pipelineVersion >= 1;
  if (!consistent) throw db::ArgumentError(QString::fromLatin1(kInconsistentImport));
  if (in.jobId && !isSafeJobId(*in.jobId)) {
    throw db::ArgumentError(QStringLiteral("Imported job id is not a plain identifier"), QStringLiteral("jobId"),
                            *in.jobId);
  }
}

// Keeps only the last component, so directories in a bundle's path have no effect: "x/y/a.json"
// becomes "a.json".
QString fileName(const QString& path) { return storage::lastPathComponent(path); }

db::Where importedJobById(const QString& id) { return {QStringLiteral("\"id\" = ?"), {id}}; }

}  // namespace

// Carries the transaction's result to the clean-up. An empty one means that there is nothing to
// clean up.
struct EbookSyncRepository::Imported {
  std::vector<EbookSyncJob> cancelled;
  std::optional<EbookSyncJob> job;
  std::optional<QString> replacedArtifact;
};

QCoro::Task<bool> EbookSyncRepository::installImported(EbookSyncImport in) {
  requireConsistent(in);
  const QString books = booksFolder_();
  std::optional<QString> source;
  std::optional<QString> target;
  if (in.artifact) {
    source = storage::childPath(books, fileName(*in.artifact));
    // Dereferencing jobId is valid because requireConsistent demands it with every artifact. The
    // target name is built from the ids, not taken from the bundle.
    target = storage::childPath(books, ebookSyncAlignedName(ebookSyncJobStem(in.bookId, *in.jobId)));
    if (!source || !target) {
      throw db::ArgumentError(QStringLiteral("Imported artifact must be a file of the books folder"),
                              QStringLiteral("artifact"), *in.artifact);
    }
  }
  using Outcome = std::optional<Imported>;
  // An empty Outcome means refused and makes the call answer false; an Outcome holding an empty
  // Imported means success with nothing left to do.
  const Outcome outcome = co_await db_->transaction([&](SqlExecutor& tx) -> QCoro::Task<Outcome> {
    if (in.jobId) {
      const std::optional<EbookSyncJob> existing = co_await jobIn(tx, *in.jobId);
      // Makes the import repeatable: a job id already stored for this book counts as installed and
      // changes nothing. The same id under another book is refused.
      if (existing) co_return existing->bookId == in.bookId ? Outcome(Imported{}) : Outcome();
    }
    Query bookQuery{db::bookrows::bookById(in.bookId)};
    const std::optional<db::Book> book = co_await tx.selectFirst(db_->books(), std::move(bookQuery));
    if (!book || book->deletedAt) co_return Outcome();
    // A new document is accepted only while the book has no e-book hash, so it cannot replace an
    // e-book. Without a document the book must already hold the very e-book the artifact was made
    // for.
    if (in.withDocument ? book->ebookHash.has_value() : book->ebookHash != in.ebookHash) co_return Outcome();
    const QString storedName = fileName(in.ebookPath);
    if (in.artifact) {
      if (book->audioImportState != QLatin1String("ready") || !in.expectedSnapshot) co_return Outcome();
      // The expected snapshot describes the book as it will be after the import. The incoming hash
      // and file name are therefore put on a copy before comparing; the stored row does not have
      // them yet.
      db::Book expected = *book;
      if (in.withDocument) {
        expected.ebookHash = in.ebookHash;
        expected.ebookPath = storedName;
      }
      Query chapterQuery = db::bookrows::chaptersOf(book->id);
      const std::vector<db::BookChapter> chapters = co_await tx.select(db_->bookChapters(), std::move(chapterQuery));
      if (ebookSyncSourceSnapshot(expected, chapters) != *in.expectedSnapshot) co_return Outcome();
      if (!QFileInfo(*source).isFile()) co_return Outcome();
      // The copy comes before any row is written, so a failure here leaves before the book can
      // point at a file that is not there. An artifact already under its target name needs no
      // copy.
      if (*source != *target) storage::copyIntoPlace(*source, *target + QStringLiteral(".tmp"), *target);
    }
    // Reader-only is kept: a book already in that state stays in it even if the import does not
    // ask for it.
    const bool readerOnly = in.readerOnly || book->ebookAlignmentState == QLatin1String("reader_only");
    const QDateTime now = now_();
    Imported imported;
    // The list is read before the update, so it still holds the jobs as they were, with the
    // checkpoint paths the clean-up needs.
    imported.cancelled = co_await unfinishedOf(tx, book->id);
    for (const EbookSyncJob& job : imported.cancelled) {
      EbookSyncJobsCompanion cancel;
      cancel.status = QStringLiteral("cancelled");
      cancel.stage = QStringLiteral("cancelled");
      cancel.updatedAt = now;
      co_await tx.update(db_->ebookSyncJobs(), cancel, importedJobById(job.id));
    }
    db::BooksCompanion values;
    if (in.readAlongSource) values.readAlongSource = *in.readAlongSource;
    // A new document resets artifact, state and quality, as the old alignment belongs to another
    // text. The artifact block below overwrites these three, so it has to come second.
    if (in.withDocument) {
      values.ebookPath = std::optional<QString>(storedName);
      values.ebookFormat = in.ebookFormat;
      values.ebookHash = std::optional<QString>(in.ebookHash);
      values.ebookAlignmentArtifactPath = std::optional<QString>();
      values.ebookAlignmentState = readerOnly ? QStringLiteral("reader_only") : QStringLiteral("ready_to_align");
      values.ebookAlignmentQuality = std::optional<double>();
      values.postImportIntent = readerOnly ? QStringLiteral("ebook_reader") : QStringLiteral("ebook_sync");
      values.autoTranscribePending = false;
    }
    if (in.artifact) {
      const QString targetName = fileName(*target);
      values.ebookAlignmentArtifactPath = std::optional<QString>(targetName);
      values.ebookAlignmentState = readerOnly ? QStringLiteral("reader_only") : QStringLiteral("complete");
      // A missing, NaN or infinite quality is stored as null. A finite one is clamped, so 1.3
      // becomes 1.0.
      const bool finite = in.quality && std::isfinite(*in.quality);
      values.ebookAlignmentQuality = finite ? std::optional<double>(std::clamp(*in.quality, 0.0, 1.0)) : std::nullopt;
      EbookSyncJobsCompanion::InsertOptions options;
      options.sourceIdentity = in.sourceIdentity;
      options.artifactPath = std::optional<QString>(targetName);
      options.progress = 1.0;
      const EbookSyncJobsCompanion row =
          EbookSyncJobsCompanion::insert(*in.jobId, book->id, QStringLiteral("initial"), QStringLiteral("ready"),
                                         in.ebookHash, in.pipelineVersion, QStringLiteral("ready"), now, now, options);
      co_await tx.insert(db_->ebookSyncJobs(), row);
      imported.job = co_await jobIn(tx, *in.jobId);
    }
    // Taken from the row read before the update below; afterwards the column may name the new
    // artifact.
    imported.replacedArtifact = book->ebookAlignmentArtifactPath;
    co_await tx.update(db_->books(), values, db::bookrows::bookById(book->id));
    co_return Outcome(std::move(imported));
  });
  // Files are deleted only now because a deletion cannot be rolled back with the rows. A refused
  // import therefore removes no file.
  if (!outcome) co_return false;
  for (const EbookSyncJob& job : outcome->cancelled) deleteSideFiles(job, std::nullopt);
  if (outcome->job) deleteSideFiles(*outcome->job, outcome->replacedArtifact);
  co_return true;
}

// Collects names first and deletes at the end, so that every candidate passes the same childPath
// check, whether it was built here or came from a row.
void EbookSyncRepository::deleteSideFiles(const EbookSyncJob& job,
                                          const std::optional<QString>& replacedArtifact) const {
  const QString stem = ebookSyncJobStem(job.bookId, job.id);
  QStringList names{stem + QStringLiteral(".partial.json"), ebookSyncCheckpointName(stem),
                    stem + QStringLiteral(".job.json")};
  if (job.checkpointPath) {
    const QString checkpoint = fileName(*job.checkpointPath);
    // The recorded checkpoint may carry another job's stem, so it is added by name, but only if it
    // begins with this book's id and has the checkpoint ending.
    if (checkpoint.startsWith(job.bookId + QLatin1Char('.')) &&
        checkpoint.endsWith(QLatin1String(".ebook-sync.checkpoint.json"))) {
      names << checkpoint;
    }
  }
  if (replacedArtifact) {
    // The book id is escaped because it is matched literally. For book "b1",
    // "b1.j0.ebook-sync.partial.json" captures "b1.j0.ebook-sync", and all four files of that stem
    // are listed. A name of another shape adds nothing.
    const QRegularExpression pattern(QStringLiteral("^(") + QRegularExpression::escape(job.bookId) +
                                     QStringLiteral("\\.[^.]+\\.ebook-sync)\\.(?:aligned|partial)\\.json$"));
    const QRegularExpressionMatch match = pattern.match(fileName(*replacedArtifact));
    if (match.hasMatch()) names << ebookSyncSideFileNames(match.captured(1));
  }
  QSet<QString> unique(names.begin(), names.end());
  // This job's own aligned file must survive. It gets onto the list when the replaced artifact has
  // the same stem, and it may be the file the book now points to.
  unique.remove(ebookSyncAlignedName(stem));
  const QString books = booksFolder_();
  for (const QString& name : unique) {
    const std::optional<QString> path = storage::childPath(books, name);
    if (path && QFileInfo::exists(*path)) QFile::remove(*path);  // a failed delete waits for the next clean-up
  }
}

}  // namespace vn::alignmentjobs
