// Coverage expectations and transcript progress over a real library
// database file and real state files in a temporary books folder.
#include "shared/core/transcripts/coverage_expectation.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_file_writer.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/transcripts/transcript_progress.h"

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/new_library_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::transcripts {
namespace {

using test::await;

const QString kA = "11111111-1111-4111-8111-111111111111";
const QString kB = "22222222-2222-4222-8222-222222222222";
const QString kC = "33333333-3333-4333-8333-333333333333";
// A fixed time keeps the rows the same on each run; addBook shifts it by seconds to give books
// different times.
const QDateTime kAdded = QDateTime::fromSecsSinceEpoch(1714557600);

class TranscriptProgressTest : public ::testing::Test {
 protected:
  // The books folder is made first, because the tests write state files straight into it.
  void SetUp() override {
    paths_->initBooksDir();
    db_ = vn::test::openNewLibraryOnWorker(dir_.filePath(QStringLiteral("library.sqlite")));
    // This pointer shares ownership of the database but points at the DAO inside it. Whoever holds
    // dao_ thus keeps the whole database alive, and the DAO is never deleted on its own.
    dao_ = std::shared_ptr<db::BookDao>(db_, &db_->bookDao());
  }
  // The database is closed here, while the temporary folder still exists; the members, dir_ among
  // them, are destroyed only after TearDown.
  void TearDown() override { await(db_->close()); }

  // Every book gets the audio fingerprint "book-fp", with or without a source row. The last test
  // relies on it as the fallback.
  void addBook(const QString& id, qint64 durationMs, bool ready = false, std::optional<QString> path = std::nullopt,
               std::optional<QString> sourceId = std::nullopt, int addedOffset = 0) {
    db::BooksCompanion::InsertOptions options;
    options.audioSourceId = sourceId;
    auto row = db::BooksCompanion::insert(id, "Book " + id.left(4), id + ".m4b", durationMs, kAdded.addSecs(addedOffset),
                                          options);
    row.transcriptReady = ready;
    row.transcriptPath = path;
    row.audioFingerprint = std::optional<QString>(QStringLiteral("book-fp"));
    await(db_->insert(db_->books(), row));
  }
  // Without explicit bounds a chapter starts at 0 with no stored end, as for a file of its own.
  // Chapters inside a shared file need both bounds.
  void addChapter(const QString& bookId, int index, qint64 durationMs, std::optional<QString> sourceId = std::nullopt,
                  qint64 startMs = 0, std::optional<qint64> endMs = std::nullopt) {
    db::BookChaptersCompanion::InsertOptions options;
    options.chapterId = QString("ch-%1").arg(index);
    options.audioSourceId = sourceId;
    options.startMs = startMs;
    options.endMs = endMs;
    await(db_->insert(db_->bookChapters(),
                      db::BookChaptersCompanion::insert(bookId, index, QString("Chapter %1").arg(index),
                                                        QString("%1.mp3").arg(index), durationMs, options)));
  }
  // Only the row is made. No audio file is written at the path it names, so the fingerprints
  // expected later are built from the one stored here.
  void addSource(const QString& id, const QString& fingerprint) {
    db::AudioSourceRecordsCompanion::InsertOptions options;
    options.fingerprint = fingerprint;
    options.sizeBytes = 4000;
    await(db_->insert(db_->audioSourceRecords(),
                      db::AudioSourceRecordsCompanion::insert(id, "desktop_path", dir_.filePath(id), id, kAdded, options)));
  }
  // The fingerprint "fp" agrees with no book row in these tests, and such states still count as
  // complete. Progress therefore goes by the version, lengths and ranges of a state, not by
  // whether it describes the current audio.
  static TranscriptCoverage done(qint64 total) {
    return TranscriptCoverage::empty(QString("fp"), total, 0, QString("fp"), QString("separateFiles"), total)
        .markCompleted(0, total);
  }
  // The assertion returns from this helper only, not from the calling test, and it needs a void
  // function to compile.
  void writeState(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  void writeState(const QString& bookId, int index, const TranscriptCoverage& c) {
    writeState(*chapterStateFile(*paths_, bookId, index), encodeCoverage(c));
  }
  TranscriptProgress progress(const QString& id) { return await(readTranscriptProgress(*dao_, id, sidecars())); }
  TranscriptSidecars sidecars() const { return TranscriptSidecars::standard(paths_); }

  // Declaration order matters: dir_ comes before paths_, which is built from it, and outlives the
  // database whose file lies inside it.
  QTemporaryDir dir_;
  std::shared_ptr<storage::AppPaths> paths_ = test::pathsIn(dir_.filePath("support"));
  std::shared_ptr<db::AppDatabase> db_;
  std::shared_ptr<db::BookDao> dao_;
};

TEST_F(TranscriptProgressTest, AHalfDoneBookAndAFailedChapter) {
  addBook(kA, 1'200'000);
  addChapter(kA, 0, 600'000);
  addChapter(kA, 1, 600'000);
  EXPECT_EQ(progress(kA), TranscriptProgress{}) << "no state file at all";
  // One finished chapter of two equal ones gives 600000 / 1200000 = 0.5. The chapter without a
  // state file adds nothing but still counts in the total.
  writeState(kA, 0, done(600'000));
  auto p = progress(kA);
  EXPECT_TRUE(p.started);
  EXPECT_FALSE(p.complete);
  EXPECT_DOUBLE_EQ(p.fraction(), 0.5);
  auto failedState = TranscriptCoverage::empty(QString("fp"), 600'000, 0, QString("fp"), QString("separateFiles"), 600'000)
                         .markCompleted(0, 300'000)
                         .markFailed(300'000, 310'000);
  writeState(kA, 1, failedState);
  p = progress(kA);
  EXPECT_TRUE(p.failed);
  EXPECT_FALSE(p.complete);
  // The sum is 600000 from the first chapter and 300000 from the second. The failed 10000 ms are
  // not counted as progress.
  EXPECT_EQ(p.completedMs, 900'000);
  const auto chapters = await(readChapterTranscriptProgress(*dao_, kA, sidecars()));
  ASSERT_EQ(chapters.size(), 2u);
  EXPECT_TRUE(chapters[0].complete);
  EXPECT_TRUE(chapters[1].failed);
  // A failed stretch is not the same as a skipped one: only the latter makes a chapter wait for a
  // redo.
  EXPECT_FALSE(chapters[1].awaitsRedoOnly);
  // Replacing the state file is enough to clear the failure, since progress is worked out from the
  // files on each call.
  writeState(kA, 1, done(600'000));
  EXPECT_DOUBLE_EQ(progress(kA).fraction(), 1.0);
}

TEST_F(TranscriptProgressTest, TheStateTotalMayDifferFromTheRowByOneHundredMs) {
  addBook(kA, 60'000);
  addChapter(kA, 0, 60'000);
  addChapter(kA, 1, 1);
  // The state is 80 ms longer than the row, which is within the tolerance.
  writeState(kA, 0, done(60'080));
  EXPECT_TRUE(await(readChapterTranscriptProgress(*dao_, kA, sidecars()))[0].complete);
  // At 101 ms over, the state no longer completes the chapter although its own ranges are full.
  // Its 60101 ms are cut to the row's 60000.
  writeState(kA, 0, done(60'101));
  const auto chapter = await(readChapterTranscriptProgress(*dao_, kA, sidecars()))[0];
  EXPECT_FALSE(chapter.complete);
  EXPECT_EQ(chapter.completedMs, 60'000) << "never above the chapter's length";
}

TEST_F(TranscriptProgressTest, UnusableStatesCountAsNone) {
  addBook(kA, 10'000);
  addChapter(kA, 0, 10'000);
  // The cases are an older version, an older timing version, a range list that is an object, a
  // zero total, truncated JSON and raw bytes. The last needs its length given, because the byte
  // array would otherwise end at the leading zero.
  for (const QByteArray& bad :
       {QByteArray(R"({"version":2,"timingVersion":3,"totalMs":10000})"),
        QByteArray(R"({"version":3,"timingVersion":2,"totalMs":10000})"),
        QByteArray(R"({"version":3,"timingVersion":3,"totalMs":10000,"completedRanges":{}})"),
        QByteArray(R"({"version":3,"timingVersion":3,"totalMs":0})"), QByteArray("{\"version\":3,"),
        QByteArray("\x00\x01", 2)}) {
    writeState(*chapterStateFile(*paths_, kA, 0), bad);
    EXPECT_FALSE(progress(kA).started) << bad.toStdString();
  }
  // An unknown book gives the default progress and an empty chapter list, not an error, so callers
  // cannot tell it from a book that was never started.
  EXPECT_EQ(progress(QStringLiteral("not-a-book")), TranscriptProgress{});
  EXPECT_TRUE(await(readChapterTranscriptProgress(*dao_, "not-a-book", sidecars())).empty());
}

TEST_F(TranscriptProgressTest, OnlyABookWithoutChaptersReadsTheLegacyStateFile) {
  // The row has no length, so the 45000 below can only come from the state file.
  addBook(kA, 0);
  writeState(*bookStateFile(*paths_, kA), encodeCoverage(done(45'000)));
  const auto chapters = await(readChapterTranscriptProgress(*dao_, kA, sidecars()));
  ASSERT_EQ(chapters.size(), 1u);
  EXPECT_TRUE(chapters[0].hasState);
  EXPECT_EQ(chapters[0].durationMs, 45'000) << "the total comes from the state";
  EXPECT_TRUE(progress(kA).complete);

  addBook(kB, 45'000);
  addChapter(kB, 0, 45'000);
  // The lengths agree and the state is complete, so it is the chapter row alone that keeps this
  // file from being read.
  writeState(*bookStateFile(*paths_, kB), encodeCoverage(done(45'000)));
  EXPECT_FALSE(progress(kB).started);
}

TEST_F(TranscriptProgressTest, ReconcileFollowsTheStateFiles) {
  addBook(kA, 60'000, true, QString("a.json"), std::nullopt, 0);
  addChapter(kA, 0, 60'000);
  // The state lacks the last 1000 ms, far more than the 100 ms tolerance, so the ready flag set on
  // this book is wrong and must be cleared.
  writeState(kA, 0, TranscriptCoverage::empty(QString("fp"), 60'000, 0, QString("fp"), QString("separateFiles"), 60'000)
                        .markCompleted(0, 59'000));
  addBook(kB, 60'000, false, QString("b.json"), std::nullopt, 1);
  addChapter(kB, 0, 60'000);
  // The opposite case: the state is complete while the flag is still off, so reconciling must set
  // it.
  writeState(kB, 0, done(60'000));
  addBook(kC, 60'000, true, QString("c.json"), std::nullopt, 2);
  addChapter(kC, 0, 60'000);
  // The result counts the rows changed: the first book loses its flag, the second gains it, and
  // the third is left alone.
  EXPECT_EQ(await(reconcileTranscriptFlags(*dao_, sidecars())), 2);
  EXPECT_FALSE(await(dao_->findById(kA))->transcriptReady);
  EXPECT_TRUE(await(dao_->findById(kB))->transcriptReady);
  EXPECT_TRUE(await(dao_->findById(kC))->transcriptReady) << "no state file: the flag stays";
  // A second run finds the flags in line with the files and changes nothing, so it may be repeated
  // freely.
  EXPECT_EQ(await(reconcileTranscriptFlags(*dao_, sidecars())), 0);
}

TEST_F(TranscriptProgressTest, MarkingCompleteKeepsTheStoredPath) {
  // This book already has a path and the next has none. Both become ready, but the new path is
  // stored only for the second, and then as the bare file name without its folder.
  addBook(kA, 1000, false, QString("kept.transcript.json"));
  addBook(kB, 1000);
  await(markTranscriptComplete(*dao_, kA, QString("/x/new.transcript.json")));
  await(markTranscriptComplete(*dao_, kB, QString("/x/new.transcript.json")));
  // No row was added for this id. The call has to finish without throwing, and there is nothing to
  // check afterwards.
  await(markTranscriptComplete(*dao_, kC, QString("/x/none.json")));
  EXPECT_EQ(await(dao_->findById(kA))->transcriptPath, QString("kept.transcript.json"));
  EXPECT_TRUE(await(dao_->findById(kA))->transcriptReady);
  EXPECT_EQ(await(dao_->findById(kB))->transcriptPath, QString("new.transcript.json"));
}

TEST_F(TranscriptProgressTest, EveryChapterOfOneFileGetsTheFilesFingerprint) {
  // An audiobook file with its chapters inside: the file is fingerprinted
  // once, and every chapter, however many, carries that fingerprint.
  audio::AudioSourceResolver resolver(dao_, paths_);
  addSource("s1", "sha-one");
  addBook(kA, 40'000, false, std::nullopt, QString("s1"));
  // The chapters lie end to end in the one file: 0 to 10000, 10000 to 20000 and so on up to the
  // book's 40000.
  for (int i = 0; i < 4; ++i) {
    db::BookChaptersCompanion::InsertOptions options;
    options.chapterId = QString("ch-%1").arg(i);
    options.audioSourceId = QString("s1");
    options.startMs = i * 10'000;
    options.endMs = (i + 1) * 10'000;
    await(db_->insert(db_->bookChapters(), db::BookChaptersCompanion::insert(kA, i, QString("Chapter %1").arg(i),
                                                                             QString("book.m4b"), 10'000, options)));
  }
  // The lookup result is dereferenced without a check, which holds because the book was inserted
  // above.
  const auto e = await(coverageExpectationsFor(*await(dao_->findById(kA)), resolver, await(dao_->chaptersFor(kA))));
  ASSERT_EQ(e.size(), 4u);
  for (const CoverageExpectation& chapter : e) {
    // The stored "sha-one" gains the prefix "reference-content:" in both fields, so later
    // comparisons must use the prefixed form.
    EXPECT_EQ(chapter.canonicalFingerprint, QString("reference-content:sha-one")) << chapter.chapterIndex;
    EXPECT_EQ(chapter.sourceFingerprint, QString("reference-content:sha-one")) << chapter.chapterIndex;
  }
}

TEST_F(TranscriptProgressTest, ExpectationsForSeparateFilesAndAnEmbeddedTimeline) {
  audio::AudioSourceResolver resolver(dao_, paths_);
  addSource("s1", "sha-one");
  addSource("s2", "sha-two");
  addBook(kA, 20'000, false, std::nullopt, QString("s1"));
  addChapter(kA, 0, 8'000, QString("s1"));
  // This chapter names a different source from the book's own. Its expectation must follow the
  // chapter's source, not the book's.
  addChapter(kA, 1, 12'000, QString("s2"));
  addChapter(kA, 2, 0, QString("s2"));
  auto e = await(coverageExpectationsFor(*await(dao_->findById(kA)), resolver, await(dao_->chaptersFor(kA))));
  ASSERT_EQ(e.size(), 2u) << "a chapter without a length gets no slot";
  // With a file for each chapter, the bounds count from the start of that file: 0 to the chapter's
  // own length. The stored row had no end, so 8000 comes from the duration.
  EXPECT_EQ(e[0], (CoverageExpectation{0, QString("ch-0"), 8'000, QString("reference-content:sha-one"),
                                       QString("reference-content:sha-one"), "separateFiles", 0, 8'000}));
  EXPECT_EQ(e[1].canonicalFingerprint, QString("reference-content:sha-two"));

  addBook(kB, 30'000, false, std::nullopt, QString("s1"));
  // Both chapters share one source and carry bounds, which makes this an embedded timeline. The
  // bounds are then positions in the shared file: the second chapter runs from 10000 to 30000 and
  // is 20000 long.
  addChapter(kB, 0, 10'000, QString("s1"), 0, 10'000);
  addChapter(kB, 1, 20'000, QString("s1"), 10'000, 30'000);
  e = await(coverageExpectationsFor(*await(dao_->findById(kB)), resolver, await(dao_->chaptersFor(kB))));
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1], (CoverageExpectation{1, QString("ch-1"), 20'000, QString("reference-content:sha-one"),
                                       QString("reference-content:sha-one"), "embeddedTimeline", 10'000, 30'000}));

  // With neither chapters nor a source, the whole book becomes one slot from 0 to its length.
  addBook(kC, 5'000);
  e = await(coverageExpectationsFor(*await(dao_->findById(kC)), resolver, {}));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].sourceTopology, "singleFile");
  // The two fingerprints part here: the source one falls back to the book's row, while the
  // reference one stays unset.
  EXPECT_EQ(e[0].sourceFingerprint, QString("book-fp")) << "no source row: the book's audio fingerprint";
  EXPECT_EQ(e[0].canonicalFingerprint, std::nullopt) << "no audio file to fingerprint";
  EXPECT_EQ(e[0].chapterEndMs, 5'000);

  const auto noLength = *await(dao_->findById(kC));
  // The stored row still has its 5000 ms. The lambda, called on the spot, returns a copy with the
  // length set to 0, so the check needs no second book in the database. A book with no length gets
  // no slot at all, just as a chapter with no length gets none.
  EXPECT_TRUE(coverageSlotsFor([&] {
                auto b = noLength;
                b.durationMs = 0;
                return b;
              }(),
                               {})
                  .empty());
}

}  // namespace
}  // namespace vn::transcripts
