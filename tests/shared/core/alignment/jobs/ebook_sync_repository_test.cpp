// The alignment job store on a real database file: claims, guarded updates,
// publishing, the transition rules and the source snapshot.
#include "shared/core/alignment/jobs/ebook_sync_job_files.h"
#include "shared/core/alignment/jobs/ebook_sync_repository.h"
#include "shared/core/alignment/jobs/ebook_sync_source_snapshot.h"
#include "shared/core/db/daos/dao_errors.h"
#include "shared/core/storage/path_inside.h"
#include "tests/shared/core/alignment/jobs/ebook_sync_fixture.h"

#include <cmath>
#include <limits>

namespace vn::alignmentjobs {
namespace {

using test::await;

// Runs the alignment job store against a real database and checks each outcome by reading the job
// and book rows back. A claim creates or reuses a job row, updateJob moves it between statuses,
// and publish or publishPartial write a result to the job and its book together. Publishing
// depends on order: the job is claimed, then set to running with a source identity, and the same
// identity has to be handed in again along with a snapshot that still matches the book and
// chapters. Most tests pair a refused call with a look at the rows, since a refusal must leave
// them as they were.
class EbookSyncRepositoryTest : public test::EbookSyncFixture {
 protected:
  // Requires that the book has no unfinished job, because a reused claim fails the check here. The
  // checks are EXPECT rather than ASSERT since the helper returns a value; a failed claim
  // therefore yields an empty id and the test goes on.
  QString claimNew(const QString& bookId) {
    const EbookSyncJobClaim claim = await(store.claimJob(bookId));
    EXPECT_FALSE(claim.failure.has_value());
    EXPECT_FALSE(claim.reused);
    return claim.job ? claim.job->id : QString();
  }
  // A running job with a source identity, ready to publish.
  QString runningJob(const QString& bookId, const QString& identity = QStringLiteral("ident")) {
    const QString id = claimNew(bookId);
    EbookSyncJobUpdate update;
    // Publishing later compares this stored identity with the one passed in, so tests that publish
    // must use the same text.
    update.sourceIdentity = identity;
    EXPECT_TRUE(await(store.updateJob(id, QStringLiteral("running"), update)));
    return id;
  }
  QString snapshot(const QString& bookId) { return ebookSyncSourceSnapshot(book(bookId), chapters(bookId)); }

  // This initialiser runs before SetUp, so db must already be set once the fixture base is
  // constructed. The books folder is given as a callable, which defers the lookup until the store
  // asks for it.
  EbookSyncRepository store{db, [this] { return books(); }};
};

TEST_F(EbookSyncRepositoryTest, ClaimRefusesBooksThatCannotBeAligned) {
  // The third argument leaves the book without an e-book, which is what the ebook_missing case
  // below relies on.
  addBook(QStringLiteral("noebook"), 60000, false);
  addBook(QStringLiteral("importing"));
  db::BooksCompanion importing;
  importing.audioImportState = QStringLiteral("importing");
  setBook(QStringLiteral("importing"), importing);
  addBook(QStringLiteral("noaudio"));
  db::BooksCompanion noAudio;
  // A null path alone would not be enough for audio_missing if the book had an audio source id;
  // the next test covers that combination.
  noAudio.audioPath = QString();
  setBook(QStringLiteral("noaudio"), noAudio);
  addBook(QStringLiteral("gone"));
  db::BooksCompanion gone;
  // A book marked as deleted still has its row, yet a claim answers book_missing, the same code as
  // for an id that was never added.
  gone.deletedAt = std::optional<QDateTime>(QDateTime::currentDateTime());
  setBook(QStringLiteral("gone"), gone);

  const std::vector<std::pair<QString, QString>> cases{{QStringLiteral("missing"), QStringLiteral("book_missing")},
                                                       {QStringLiteral("gone"), QStringLiteral("book_missing")},
                                                       {QStringLiteral("noebook"), QStringLiteral("ebook_missing")},
                                                       {QStringLiteral("importing"), QStringLiteral("import_not_ready")},
                                                       {QStringLiteral("noaudio"), QStringLiteral("audio_missing")}};
  for (const auto& [bookId, code] : cases) {
    const EbookSyncJobClaim claim = await(store.claimJob(bookId));
    EXPECT_EQ(claim.failure, code) << bookId.toStdString();
    EXPECT_FALSE(claim.job.has_value());
  }
  // A refused claim must not leave a queued row behind, or a later claim would find and reuse it.
  EXPECT_EQ(jobCount(), 0);
}

TEST_F(EbookSyncRepositoryTest, EmptyAudioPathWithSourceIdIsNotMissing) {
  addBook(QStringLiteral("b"));
  // The source row goes in before the book refers to it, so the reference below points at
  // something that exists.
  await(db->customStatement(QStringLiteral(
      "INSERT INTO audio_sources(id, source_kind, locator, display_name, created_at) VALUES('s', 'desktop_path', "
      "'/x/b.mp3', 'b.mp3', 0)")));
  db::BooksCompanion values;
  values.audioPath = QString();
  values.audioSourceId = std::optional<QString>(QStringLiteral("s"));
  setBook(QStringLiteral("b"), values);
  // The empty path is the same as in the refused case above, so the source id is the only thing
  // that makes this claim succeed.
  EXPECT_FALSE(await(store.claimJob(QStringLiteral("b"))).failure.has_value());
}

TEST_F(EbookSyncRepositoryTest, NewJobIsQueuedAtPipelineVersionThreeAndUnfinishedOneIsReused) {
  addBook(QStringLiteral("b"));
  const QString id = claimNew(QStringLiteral("b"));
  const db::EbookSyncJob row = job(id);
  EXPECT_EQ(row.mode, QStringLiteral("initial"));
  EXPECT_EQ(row.status, QStringLiteral("queued"));
  EXPECT_EQ(row.stage, QStringLiteral("queued"));
  EXPECT_EQ(row.pipelineVersion, 3);
  // The claim copies the book's e-book hash into the job. Later updates compare the two to notice
  // that the e-book was replaced.
  EXPECT_EQ(row.ebookHash, QStringLiteral("h-b"));
  EXPECT_EQ(row.progress, 0.0);
  // 36 characters is the length of a UUID written with hyphens and without braces: 32 hex digits
  // plus 4 hyphens.
  EXPECT_EQ(id.size(), 36);

  // A paused job still counts as unfinished, so the next claim has to return this row instead of
  // adding a second one.
  ASSERT_TRUE(await(store.updateJob(id, QStringLiteral("paused"))));
  const EbookSyncJobClaim again = await(store.claimJob(QStringLiteral("b")));
  EXPECT_TRUE(again.reused);
  ASSERT_TRUE(again.job.has_value());
  EXPECT_EQ(again.job->id, id);
  EXPECT_EQ(jobCount(), 1);

  // Cancelling finishes the job. The next claim then finds nothing to reuse and inserts a new row,
  // while the cancelled one stays in the table, hence two rows.
  ASSERT_TRUE(await(store.updateJob(id, QStringLiteral("cancelled"))));
  const QString fresh = claimNew(QStringLiteral("b"));
  EXPECT_NE(fresh, id);
  EXPECT_EQ(jobCount(), 2);
  EXPECT_EQ(await(store.latestForBook(QStringLiteral("b")))->id, fresh);
}

TEST_F(EbookSyncRepositoryTest, UpdateRefusesReadyAndUnknownStatusesAsInvalidArguments) {
  addBook(QStringLiteral("b"));
  const QString id = claimNew(QStringLiteral("b"));
  // "ready" is a real status, but a job reaches it through publish, which also updates the book.
  // Setting it here would leave a finished job without a published result, so it is refused just
  // like an unknown or empty word.
  for (const char* status : {"ready", "done", ""}) {
    try {
      await(store.updateJob(id, QString::fromLatin1(status)));
      // Reached only when updateJob returns without throwing. A plain false would not do here,
      // because false means a refused transition and not a wrong argument.
      ADD_FAILURE() << status;
    } catch (const db::ArgumentError& e) {
      EXPECT_EQ(e.name(), QStringLiteral("status"));
    }
  }
  EXPECT_EQ(job(id).status, QStringLiteral("queued"));
}

// The table of transitions: which current status accepts which new one.
TEST_F(EbookSyncRepositoryTest, TransitionsFollowTheTable) {
  addBook(QStringLiteral("b"));
  struct Case {
    const char* from;
    const char* to;
    bool accepted;
  };
  // A paused or needs_attention job cannot go straight to running; it has to pass through queued
  // first. The statuses ready, cancelled and failed are final, and the last three cases try to
  // leave each of them.
  const Case cases[] = {
      {"queued", "running", true},     {"running", "running", true},   {"paused", "running", false},
      {"needs_attention", "running", false}, {"queued", "paused", true}, {"running", "needs_attention", true},
      {"paused", "queued", true},      {"needs_attention", "queued", true}, {"paused", "cancelled", true},
      {"running", "failed", true},     {"ready", "queued", false},     {"cancelled", "paused", false},
      {"failed", "needs_attention", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString id = QStringLiteral("j%1").arg(n++);
    // The row is inserted directly with its starting status, as a claim would give only queued and
    // would reuse the unfinished job of the previous case. A new id for each case keeps one case's
    // result from becoming the next one's start.
    addJob(id, QStringLiteral("b"), QString::fromLatin1(c.from));
    const bool accepted = await(store.updateJob(id, QString::fromLatin1(c.to)));
    EXPECT_EQ(accepted, c.accepted) << c.from << " -> " << c.to;
    EXPECT_EQ(job(id).status, QString::fromLatin1(c.accepted ? c.to : c.from));
  }
}

// The job keeps the hash it was claimed with, so changing the book's hash makes the two differ.
// Work on the old text must not continue or be kept for resuming, but the job can still be moved
// to needs_attention.
TEST_F(EbookSyncRepositoryTest, ChangedEbookAllowsOnlyStoppingStatuses) {
  addBook(QStringLiteral("b"));
  const QString id = claimNew(QStringLiteral("b"));
  db::BooksCompanion changed;
  changed.ebookHash = std::optional<QString>(QStringLiteral("other"));
  setBook(QStringLiteral("b"), changed);
  EXPECT_FALSE(await(store.updateJob(id, QStringLiteral("paused"))));
  EXPECT_FALSE(await(store.updateJob(id, QStringLiteral("running"))));
  EXPECT_TRUE(await(store.updateJob(id, QStringLiteral("needs_attention"))));
  EXPECT_EQ(job(id).status, QStringLiteral("needs_attention"));
}

TEST_F(EbookSyncRepositoryTest, UpdateWritesValuesClampsProgressAndClearsTheErrorCode) {
  addBook(QStringLiteral("b"));
  const QString id = claimNew(QStringLiteral("b"));
  EbookSyncJobUpdate update;
  update.errorCode = QStringLiteral("interrupted");
  // Progress is limited to the range 0 to 1, so 1.7 is stored as 1.0 and the update still
  // succeeds.
  update.progress = 1.7;
  update.stage = QStringLiteral("timing");
  update.checkpointPath = QStringLiteral("b.x.ebook-sync.checkpoint.json");
  update.sourceIdentity = QStringLiteral("one");
  ASSERT_TRUE(await(store.updateJob(id, QStringLiteral("running"), update)));
  db::EbookSyncJob row = job(id);
  EXPECT_EQ(row.progress, 1.0);
  EXPECT_EQ(row.stage, QStringLiteral("timing"));
  EXPECT_EQ(row.errorCode, QStringLiteral("interrupted"));
  EXPECT_EQ(row.sourceIdentity, QStringLiteral("one"));
  EXPECT_EQ(row.checkpointPath, QStringLiteral("b.x.ebook-sync.checkpoint.json"));

  // Without values, the fields behave differently: the error code is cleared, the stage takes the
  // name of the new status, and the source identity stays.
  ASSERT_TRUE(await(store.updateJob(id, QStringLiteral("paused"))));
  row = job(id);
  EXPECT_FALSE(row.errorCode.has_value());
  EXPECT_EQ(row.stage, QStringLiteral("paused"));
  EXPECT_EQ(row.sourceIdentity, QStringLiteral("one"));  // kept when not given

  EbookSyncJobUpdate other;
  other.sourceIdentity = QStringLiteral("two");
  // The step through queued is needed for the next check to mean anything. From paused, running
  // would be refused by the transition table before the differing identity "two" could be the
  // reason.
  ASSERT_TRUE(await(store.updateJob(id, QStringLiteral("queued"))));
  EXPECT_FALSE(await(store.updateJob(id, QStringLiteral("running"), other)));
  EXPECT_EQ(job(id).status, QStringLiteral("queued"));
}

TEST_F(EbookSyncRepositoryTest, PublishPartialChecksItsArgumentsAndTheRows) {
  addBook(QStringLiteral("b"));
  const QString id = runningJob(QStringLiteral("b"));
  // Taken before any publish call, so it describes the book as the job saw it.
  const QString snap = snapshot(QStringLiteral("b"));
  const QString artifact = ebookSyncAlignedName(ebookSyncJobStem(QStringLiteral("b"), id));
  // NaN compares false with every bound, so a check written as "below 0 or above 1" would let it
  // pass. The other values lie just outside the range or are infinite.
  for (const double quality : {std::nan(""), 1.01, -0.1, std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(await(store.publishPartial(id, artifact, snap, QStringLiteral("ident"), quality)));
  }
  EXPECT_FALSE(await(store.publishPartial(id, artifact, snap, QStringLiteral("other"), 0.5)));
  EXPECT_FALSE(await(store.publishPartial(id, QString(), snap, QStringLiteral("ident"), 0.5)));
  // One added space is enough for a refusal: the snapshot is compared as text, not by its parsed
  // content.
  EXPECT_FALSE(await(store.publishPartial(id, artifact, snap + QLatin1Char(' '), QStringLiteral("ident"), 0.5)));
  EXPECT_EQ(book(QStringLiteral("b")).ebookAlignmentState, QStringLiteral("none"));

  ASSERT_TRUE(await(store.publishPartial(id, artifact, snap, QStringLiteral("ident"), 0.5)));
  const db::Book b = book(QStringLiteral("b"));
  EXPECT_EQ(b.ebookAlignmentState, QStringLiteral("partial"));
  EXPECT_EQ(b.ebookAlignmentQuality, 0.5);
  EXPECT_EQ(b.ebookAlignmentArtifactPath, artifact);
  // A partial result leaves the job running, so the same job can go on and publish again; only the
  // book's state and the artifact path show that something is there.
  EXPECT_EQ(job(id).status, QStringLiteral("running"));
  EXPECT_EQ(job(id).artifactPath, artifact);
}

TEST_F(EbookSyncRepositoryTest, PublishNeedsTheOnlyUnfinishedJobOfTheBook) {
  addBook(QStringLiteral("b"));
  const QString id = runningJob(QStringLiteral("b"));
  // Inserted directly, since a claim would return the running job instead of adding a second
  // unfinished one.
  addJob(QStringLiteral("second"), QStringLiteral("b"), QStringLiteral("queued"), 3, 100);
  const QString snap = snapshot(QStringLiteral("b"));
  EXPECT_FALSE(await(store.publish(id, QStringLiteral("a.json"), snap, QStringLiteral("ident"), 0.9)));
  EXPECT_EQ(job(id).status, QStringLiteral("running"));
  EXPECT_EQ(job(QStringLiteral("second")).status, QStringLiteral("queued"));
  EXPECT_EQ(book(QStringLiteral("b")).ebookAlignmentState, QStringLiteral("none"));

  ASSERT_TRUE(await(store.updateJob(QStringLiteral("second"), QStringLiteral("cancelled"))));
  // The arguments are the same as in the refused call above, which shows that the second job was
  // the only obstacle.
  ASSERT_TRUE(await(store.publish(id, QStringLiteral("a.json"), snap, QStringLiteral("ident"), 0.9)));
  const db::EbookSyncJob row = job(id);
  EXPECT_EQ(row.status, QStringLiteral("ready"));
  EXPECT_EQ(row.stage, QStringLiteral("ready"));
  // No update in this test reported progress; publishing itself sets it to 1.0.
  EXPECT_EQ(row.progress, 1.0);
  EXPECT_EQ(book(QStringLiteral("b")).ebookAlignmentState, QStringLiteral("complete"));
  // Finished rows never change again.
  EXPECT_FALSE(await(store.updateJob(id, QStringLiteral("cancelled"))));
}

TEST_F(EbookSyncRepositoryTest, ReadsOrderJobsByAge) {
  addBook(QStringLiteral("b"));
  // The last argument sets the age of the row: a larger number means a newer job.
  addJob(QStringLiteral("old"), QStringLiteral("b"), QStringLiteral("paused"), 3, 0);
  addJob(QStringLiteral("mid"), QStringLiteral("b"), QStringLiteral("ready"), 3, 10);
  addJob(QStringLiteral("new"), QStringLiteral("b"), QStringLiteral("queued"), 3, 20);
  QStringList all;
  for (const auto& j : await(store.allJobs())) all << j.id;
  EXPECT_EQ(all, (QStringList{QStringLiteral("new"), QStringLiteral("mid"), QStringLiteral("old")}));
  QStringList open;
  for (const auto& j : await(store.unfinishedJobs())) open << j.id;
  // This list runs oldest first, the reverse of allJobs, and leaves out the ready job.
  EXPECT_EQ(open, (QStringList{QStringLiteral("old"), QStringLiteral("new")}));
  // With two unfinished jobs, the claim takes the older one, in line with the order of
  // unfinishedJobs.
  EXPECT_EQ(await(store.claimJob(QStringLiteral("b"))).job->id, QStringLiteral("old"));
}

TEST_F(EbookSyncRepositoryTest, SnapshotKeysAreInOrderWithNullEnds) {
  addBook(QStringLiteral("b"), 5000);
  addChapter(QStringLiteral("b"), 0, 2000, QStringLiteral("one.mp3"));
  // The last two arguments are the chapter's start and end. The first chapter gives no end, so its
  // endMs must appear as null and not as 0 or its duration.
  addChapter(QStringLiteral("b"), 1, 3000, QStringLiteral("two.mp3"), 0, 3000);
  // The whole text is compared, key order included, because publishing refuses a snapshot whose
  // text differs at all. Reordering or renaming a key would make snapshots taken earlier stop
  // matching.
  EXPECT_EQ(snapshot(QStringLiteral("b")),
            QStringLiteral(
                R"({"audioPath":"b.mp3","audioSourceId":null,"durationMs":5000,"ebookHash":"h-b","ebookPath":"b.epub",)"
                R"("chapters":[{"id":"b-c0","index":0,"audioPath":"one.mp3","audioSourceId":null,"startMs":0,"endMs":null,)"
                R"("durationMs":2000},{"id":"b-c1","index":1,"audioPath":"two.mp3","audioSourceId":null,"startMs":0,)"
                R"("endMs":3000,"durationMs":3000}]})"));
}

TEST(EbookSyncJobFilesTest, NamesAndContainment) {
  EXPECT_EQ(ebookSyncJobStem(QStringLiteral("b"), QStringLiteral("j")), QStringLiteral("b.j.ebook-sync"));
  EXPECT_TRUE(isSafeJobId(QStringLiteral("3f1c2a9e-7b4d-4e0a-9c55-0d2e8f6a1b7c")));
  // The id becomes part of a file name, so separators and parent steps are refused. A dot is
  // refused as well; the stem joins its own parts with dots.
  for (const char* bad : {"", "..", "a/b", "a\\b", "a.b", "../x", "a b"}) {
    EXPECT_FALSE(isSafeJobId(QString::fromLatin1(bad))) << bad;
  }
  // The letter itself is allowed, as the UUID above shows, so 129 of them are refused for their
  // length alone.
  EXPECT_FALSE(isSafeJobId(QString(129, QLatin1Char('a'))));
  const QString folder = QStringLiteral("/data/books");
  EXPECT_EQ(storage::childPath(folder, QStringLiteral("x.json")), QStringLiteral("/data/books/x.json"));
  // childPath gives no value instead of a corrected path. The backslash is refused on every
  // platform, even where it would be an ordinary character in a file name.
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"}) {
    EXPECT_FALSE(storage::childPath(folder, QString::fromLatin1(bad)).has_value()) << bad;
  }
}

}  // namespace
}  // namespace vn::alignmentjobs
