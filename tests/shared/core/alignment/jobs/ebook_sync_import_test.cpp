// installImported: argument checks, ids from outside kept to the books
// folder, idempotence, the all-or-nothing transaction and side-file clean-up.
#include "shared/core/alignment/jobs/ebook_sync_job_files.h"
#include "shared/core/alignment/jobs/ebook_sync_repository.h"
#include "shared/core/alignment/jobs/ebook_sync_source_snapshot.h"
#include "shared/core/db/daos/dao_errors.h"
#include "tests/shared/core/alignment/jobs/ebook_sync_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vn::alignmentjobs {
namespace {

using test::await;

// Letters, digits and hyphens only, so it may become part of a file name; the ids with dots or
// slashes tested below may not.
const QString kJob = QStringLiteral("3f1c2a9e-7b4d-4e0a-9c55-0d2e8f6a1b7c");

class EbookSyncImportTest : public test::EbookSyncFixture {
 protected:
  // An artifact import for book "b" (whose e-book hash is "h-b").
  EbookSyncImport artifactImport(const QString& jobId = kJob) {
    // The book row has to exist already, since the snapshot is read from it. Later changes to the
    // book or its chapters can make the import stale, so build it last.
    EbookSyncImport in;
    // Only the last part of this path counts. The tests put staged.aligned.json in the books
    // folder, and the import finds it there on any platform.
    in.artifact = QStringLiteral("C:\\bundle\\staged.aligned.json");
    in.bookId = QStringLiteral("b");
    in.ebookHash = QStringLiteral("h-b");
    in.ebookPath = QStringLiteral("b.epub");
    in.jobId = jobId;
    // Above the valid range on purpose; the book ends up with 1.0.
    in.quality = 1.4;
    in.sourceIdentity = QStringLiteral("ident");
    in.expectedSnapshot = ebookSyncSourceSnapshot(book(QStringLiteral("b")), chapters(QStringLiteral("b")));
    return in;
  }
  QString target(const QString& jobId = kJob) {
    return ebookSyncAlignedName(ebookSyncJobStem(QStringLiteral("b"), jobId));
  }

  EbookSyncRepository store{db, [this] { return books(); }};
};

TEST_F(EbookSyncImportTest, InconsistentArgumentsFailAtOnce) {
  addBook(QStringLiteral("b"));
  EbookSyncImport artifactWithoutJob = artifactImport();
  artifactWithoutJob.jobId.reset();
  EbookSyncImport jobWithoutArtifact = artifactImport();
  jobWithoutArtifact.artifact.reset();
  // Neither an artifact nor a document, so there would be nothing to do.
  EbookSyncImport nothing;
  nothing.bookId = QStringLiteral("b");
  EbookSyncImport badVersion = artifactImport();
  badVersion.pipelineVersion = 0;
  // Each entry breaks a single rule: an artifact without a job, a job without an artifact, no
  // content, and a pipeline version below 1.
  for (EbookSyncImport in : {artifactWithoutJob, jobWithoutArtifact, nothing, badVersion}) {
    try {
      await(store.installImported(in));
      ADD_FAILURE() << "accepted";
    } catch (const db::ArgumentError& e) {
      EXPECT_EQ(e.message(), QStringLiteral("Nothing to install, or an artifact without a job"));
    }
  }
  EXPECT_EQ(jobCount(), 0);
}

// A bundle's job id and artifact name become file names here; ones that
// could reach outside the books folder are refused before any file is touched.
TEST_F(EbookSyncImportTest, IdsThatWouldLeaveTheBooksFolderAreRefused) {
  addBook(QStringLiteral("b"));
  // The staged file is present, so a refusal below comes from the bad name and not from a missing
  // artifact.
  writeFile(QStringLiteral("staged.aligned.json"), "{}");
  // Both kinds of slash are refused whatever the platform, and "x.y" shows that a dot alone is
  // enough.
  for (const char* bad : {"../../evil", "a/b", "a\\b", "..", "x.y"}) {
    EXPECT_THROW(await(store.installImported(artifactImport(QString::fromLatin1(bad)))), db::ArgumentError) << bad;
  }
  // Here the last part is what matters: after either kind of slash, "." and ".." name a folder and
  // not a file.
  for (const char* bad : {"..", ".", "a/..", "C:\\x\\."}) {
    EbookSyncImport in = artifactImport();
    in.artifact = QString::fromLatin1(bad);
    EXPECT_THROW(await(store.installImported(in)), db::ArgumentError) << bad;
  }
  EXPECT_EQ(jobCount(), 0);
  // The staged file is still there under its own name and nothing was added beside it.
  EXPECT_EQ(QDir(books()).entryList(QDir::Files), QStringList{QStringLiteral("staged.aligned.json")});
}

// A staged artifact that is a link out of the books folder is not taken in.
TEST_F(EbookSyncImportTest, AStagedArtifactThatLinksOutOfTheBooksFolderIsRefused) {
  addBook(QStringLiteral("b"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("outside"))));
  const QString outside = dir.filePath(QStringLiteral("outside/staged.aligned.json"));
  QFile target(outside);
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  target.write("{}");
  target.close();
  // The link's own name is acceptable, so only looking at where it leads can reveal the problem.
  ASSERT_TRUE(QFile::link(outside, inBooks(QStringLiteral("staged.aligned.json"))));
  EXPECT_THROW(await(store.installImported(artifactImport())), db::ArgumentError);
  EXPECT_EQ(jobCount(), 0);
  // The refusal must also leave the file behind the link alone.
  EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(EbookSyncImportTest, ArtifactIsPlacedTheJobInsertedAndARepeatChangesNothing) {
  addBook(QStringLiteral("b"));
  // An unfinished job of the same book, which the import is expected to cancel.
  addJob(QStringLiteral("open"), QStringLiteral("b"), QStringLiteral("paused"));
  writeFile(QStringLiteral("staged.aligned.json"), "{\"version\":5}");
  ASSERT_TRUE(await(store.installImported(artifactImport())));

  EXPECT_TRUE(exists(target()));
  const db::EbookSyncJob imported = job(kJob);
  EXPECT_EQ(imported.status, QStringLiteral("ready"));
  EXPECT_EQ(imported.stage, QStringLiteral("ready"));
  EXPECT_EQ(imported.mode, QStringLiteral("initial"));
  EXPECT_EQ(imported.progress, 1.0);
  EXPECT_EQ(imported.artifactPath, target());
  EXPECT_EQ(imported.sourceIdentity, QStringLiteral("ident"));
  EXPECT_EQ(job(QStringLiteral("open")).status, QStringLiteral("cancelled"));
  const db::Book b = book(QStringLiteral("b"));
  EXPECT_EQ(b.ebookAlignmentState, QStringLiteral("complete"));
  // The quality of 1.4 is clamped to 1.0.
  EXPECT_EQ(b.ebookAlignmentQuality, 1.0);
  EXPECT_EQ(b.ebookAlignmentArtifactPath, target());

  // Kept to show that the repeat does not even touch the row; an unchanged job count alone would
  // miss a rewrite.
  const QDateTime stamp = job(kJob).updatedAt;
  ASSERT_TRUE(await(store.installImported(artifactImport())));
  // The cancelled job and the imported one.
  EXPECT_EQ(jobCount(), 2);
  EXPECT_EQ(job(kJob).updatedAt, stamp);
}

TEST_F(EbookSyncImportTest, AJobIdOfAnotherBookOrAStaleSnapshotIsRefused) {
  addBook(QStringLiteral("b"));
  addBook(QStringLiteral("other"));
  writeFile(QStringLiteral("staged.aligned.json"), "{}");
  // The id is taken by a job of another book. That is a conflict with stored data rather than a
  // bad argument, so the import returns false instead of throwing.
  addJob(kJob, QStringLiteral("other"), QStringLiteral("ready"));
  EXPECT_FALSE(await(store.installImported(artifactImport())));

  // A new id, so the clash above cannot be the reason for this refusal.
  EbookSyncImport stale = artifactImport(QStringLiteral("fresh"));
  stale.expectedSnapshot = QStringLiteral("{}");
  EXPECT_FALSE(await(store.installImported(stale)));
  // The snapshot is current again, which leaves the absent file as the only obstacle.
  EbookSyncImport missing = artifactImport(QStringLiteral("fresh"));
  missing.artifact = QStringLiteral("nowhere.json");
  EXPECT_FALSE(await(store.installImported(missing)));
  EXPECT_FALSE(exists(target(QStringLiteral("fresh"))));
  // Just the job added by hand; none of the three attempts left a row.
  EXPECT_EQ(jobCount(), 1);
}

TEST_F(EbookSyncImportTest, DocumentImportNeedsABookWithoutAnEbook) {
  addBook(QStringLiteral("b"));
  addBook(QStringLiteral("plain"), 60000, false);
  EbookSyncImport in;
  in.bookId = QStringLiteral("b");
  in.ebookHash = QStringLiteral("new");
  // Only the file name is stored, so the book ends up with "new.epub".
  in.ebookPath = QStringLiteral("/somewhere/new.epub");
  in.ebookFormat = QStringLiteral("epub");
  // This makes an import without artifact and job valid; without it the request would be rejected
  // as having nothing to install.
  in.withDocument = true;
  EXPECT_FALSE(await(store.installImported(in)));

  // The same request succeeds once it names a book that has no e-book, so the existing e-book was
  // the reason for the refusal.
  in.bookId = QStringLiteral("plain");
  ASSERT_TRUE(await(store.installImported(in)));
  const db::Book b = book(QStringLiteral("plain"));
  EXPECT_EQ(b.ebookPath, QStringLiteral("new.epub"));
  EXPECT_EQ(b.ebookHash, QStringLiteral("new"));
  EXPECT_EQ(b.ebookFormat, QStringLiteral("epub"));
  EXPECT_EQ(b.ebookAlignmentState, QStringLiteral("ready_to_align"));
  EXPECT_EQ(b.postImportIntent, QStringLiteral("ebook_sync"));
  EXPECT_FALSE(b.autoTranscribePending);
}

// A copy that fails inside the transaction leaves every row as it was.
TEST_F(EbookSyncImportTest, AFailedCopyLeavesTheDatabaseUnchanged) {
  addBook(QStringLiteral("b"));
  addJob(QStringLiteral("open"), QStringLiteral("b"), QStringLiteral("queued"));
  writeFile(QStringLiteral("staged.aligned.json"), "{}");
  // A folder where the temporary copy must go makes the copy fail.
  ASSERT_TRUE(QDir().mkpath(inBooks(target() + QStringLiteral(".tmp"))));
  EXPECT_ANY_THROW(await(store.installImported(artifactImport())));
  EXPECT_EQ(jobCount(), 1);
  // The import would have cancelled this job. Finding it still queued shows that the cancellation
  // was rolled back or never made.
  EXPECT_EQ(job(QStringLiteral("open")).status, QStringLiteral("queued"));
  EXPECT_EQ(book(QStringLiteral("b")).ebookAlignmentState, QStringLiteral("none"));
}

TEST_F(EbookSyncImportTest, CleanUpRemovesReplacedJobFilesButKeepsOwnAndLegacyFiles) {
  addBook(QStringLiteral("b"));
  const QString oldStem = ebookSyncJobStem(QStringLiteral("b"), QStringLiteral("old"));
  // Creates each side file the old job could own, so the loop at the end can check that none
  // survives.
  for (const QString& name : ebookSyncSideFileNames(oldStem)) writeFile(name, "x");
  // This name carries no job id, so it belongs to no particular job and must stay.
  writeFile(QStringLiteral("b.ebook.aligned.json"), "legacy");
  const QString newStem = ebookSyncJobStem(QStringLiteral("b"), kJob);
  // A leftover of the imported job itself. It goes as well, although the job's artifact stays.
  writeFile(newStem + QStringLiteral(".checkpoint.json"), "x");
  db::BooksCompanion published;
  // No job row exists for "old"; the book's artifact path is the only row that points to those
  // files.
  published.ebookAlignmentArtifactPath = std::optional<QString>(ebookSyncAlignedName(oldStem));
  setBook(QStringLiteral("b"), published);
  // The artifact already carries the target name: it is used in place.
  writeFile(target(), "{}");
  EbookSyncImport in = artifactImport();
  // Source and destination are now the same file, so the import must neither fail on it nor remove
  // it during clean-up.
  in.artifact = target();
  ASSERT_TRUE(await(store.installImported(in)));

  for (const QString& name : ebookSyncSideFileNames(oldStem)) EXPECT_FALSE(exists(name)) << name.toStdString();
  EXPECT_FALSE(exists(newStem + QStringLiteral(".checkpoint.json")));
  EXPECT_TRUE(exists(target()));
  EXPECT_TRUE(exists(QStringLiteral("b.ebook.aligned.json")));
}

}  // namespace
}  // namespace vn::alignmentjobs
