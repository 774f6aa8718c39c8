// A bundle's transcripts written into a real books folder and library, and
// the bundle's transcript offset taken over a real preference store.
#include "desktop/services/bundle/bundle_transcript_writer.h"

#include "desktop/services/bundle/bundle_offsets.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio/transcript_offset/transcript_offset_origin.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/sync/transcript_normalise.h"
#include "tests/support/bundle/bundle_export_fixture.h"

namespace vn::bundle {
namespace {

using test::BundleExportFixture;
using vn::test::await;

const QString kId = QStringLiteral("5e0c3a1e-0000-4000-8000-00000000b001");

// Builds a transcript of evenly spaced words, each 15 ms long and starting 20 ms after the one
// before. A count of 2 gives w0 at 0 to 15 and w1 at 20 to 35; firstMs shifts them all.
QByteArray wordsText(int count, int firstMs = 0) {
  QStringList words;
  for (int i = 0; i < count; ++i) {
    words << QStringLiteral(R"({"w":"w%1","s":%2,"e":%3,"c":1.0})").arg(i).arg(firstMs + i * 20).arg(firstMs + i * 20 + 15);
  }
  // The words sit in an inner array, so a reader finds them under element 0, and the size of that
  // element is the word count.
  return (QStringLiteral("[[") + words.join(QLatin1Char(',')) + QStringLiteral("]]")).toUtf8();
}

// Runs the writer over the export fixture's real folder and library. Tests build a target and a
// list of writes, pass both to run, then look at the result, the files and the book row.
class BundleTranscriptWriterTest : public BundleExportFixture {
 protected:
  // The pointer shares ownership of the database and points at the DAO within it, so a target
  // keeps the database alive.
  std::shared_ptr<db::BookDao> dao() { return std::shared_ptr<db::BookDao>(db, &db->bookDao()); }
  // Each call makes a fresh target and resolver, but touched is shared by all of them and gathers
  // indexes over several runs of one test.
  BundleTranscriptTarget target(const QString& bookId, bool isUpdate = false) {
    BundleTranscriptTarget t;
    t.bookId = bookId;
    t.dao = dao();
    t.resolver = std::make_shared<audio::AudioSourceResolver>(dao(), paths);
    t.paths = paths;
    t.locks = locks;
    t.isUpdate = isUpdate;
    t.touched = touched;
    return t;
  }
  // The counter gives each write a work file of its own, so two writes for the same chapter can
  // hold different words.
  BundleTranscriptWrite writeOf(const QString& chapterId, qint64 ms, const QByteArray& bytes) {
    const QString file = out(QStringLiteral("work/") + QString::number(++files) + QStringLiteral(".json"));
    write(file, bytes);
    return {chapterId, ms, file, std::nullopt};
  }
  BundleTranscriptsWritten run(BundleTranscriptTarget t, std::vector<BundleTranscriptWrite> writes) {
    return await(writeBundleTranscripts(std::move(t), std::move(writes)));
  }
  // A file that cannot be opened reads as the JSON text null, so the word count taken from it
  // below is 0 and the expectation fails, where empty text would throw in the parser.
  static std::string readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("null");
  }
  std::shared_ptr<std::set<int>> touched = std::make_shared<std::set<int>>();
  int files = 0;
};

TEST_F(BundleTranscriptWriterTest, ChaptersAreWrittenOnceEachWithCompleteCoverageAndTheRowFollows) {
  addBook(kId, {1500, 1200});  // transcript files are kept for UUID ids
  // A stable id with ":" is matched under "-"; the second write for c0 is
  // skipped, and one for a chapter the book lacks too.
  await(db->customStatement(QStringLiteral("UPDATE book_chapters SET chapter_id = 'part:1' WHERE chapter_index = 1")));
  // The three writes differ in word count, so the file shows which one won: 3 words from the first
  // c0, 5 from its duplicate, 2 from the unknown chapter.
  const auto partial = run(target(kId), {writeOf(QStringLiteral("c0"), 1500, wordsText(3)),
                                                          writeOf(QStringLiteral("c0"), 1500, wordsText(5)),
                                                          writeOf(QStringLiteral("nope"), 1500, wordsText(2))});
  EXPECT_EQ(partial.written, std::set<QString>{QStringLiteral("c0")});
  EXPECT_FALSE(partial.complete);
  // Written chapters are reported by the bundle's id, touched ones by their index in the library.
  EXPECT_EQ(*touched, std::set<int>{0});
  auto book = await(dao()->findById(kId));
  EXPECT_FALSE(book->transcriptReady) << "a new book missing a chapter is partial";
  // The row keeps a bare file name, while the helpers below ask paths for the full location.
  EXPECT_EQ(book->transcriptPath, kId + QStringLiteral(".0.transcript.json"));
  EXPECT_EQ(nlohmann::json::parse(readText(paths->chapterTranscript(kId, 0)))[0].size(), 3u)
      << "the first write for a chapter counts";
  const auto coverage = transcripts::TranscriptCoverage::fromJson(
      nlohmann::ordered_json::parse(readText(paths->chapterTranscriptState(kId, 0))));
  // Coverage is complete over the 1500 ms given with the write, although the last of the three
  // words ends at 55 ms. It follows the stated length and not the end of the words.
  EXPECT_TRUE(coverage.isComplete());
  EXPECT_EQ(coverage.totalMs, 1500);

  // An update that brings the other chapter completes the book.
  const auto rest = run(target(kId, true), {writeOf(QStringLiteral("part-1"), 1200, wordsText(2))});
  // The result keeps the id as the bundle spelled it, with "-", although the library's row has
  // "part:1".
  EXPECT_EQ(rest.written, std::set<QString>{QStringLiteral("part-1")});
  book = await(dao()->findById(kId));
  // This run wrote chapter 1 alone, so readiness also counts the chapter 0 file left by the first
  // run.
  EXPECT_TRUE(book->transcriptReady);
  EXPECT_EQ(book->postImportIntent, QStringLiteral("completed"));
  EXPECT_FALSE(book->autoTranscribePending);
}

// The book has no chapter rows at all, so the id "book-0" has to lead to index 0 without a row to
// match.
TEST_F(BundleTranscriptWriterTest, ABookWithoutChaptersTakesBookZeroAndLosesItsWholeBookFile) {
  await(db->insert(db->books(), db::BooksCompanion::insert(QStringLiteral("b2"), QStringLiteral("Two"), inBooks(QStringLiteral("b2.mp3")),
                                                           2000, QDateTime::fromSecsSinceEpoch(1000))));
  vn::test::makeSineFile(inBooks(QStringLiteral("b2.mp3")), 2000);
  // The starting state is a book already marked ready through a single transcript for the whole
  // book, so the test can see that file replaced and the row pointed elsewhere.
  write(paths->bookTranscript(QStringLiteral("b2")), wordsText(1));
  await(db->bookDao().markTranscriptReady(QStringLiteral("b2"), paths->bookTranscript(QStringLiteral("b2"))));
  const auto written = run(target(QStringLiteral("b2"), true), {writeOf(QStringLiteral("book-0"), 2000, wordsText(4))});
  EXPECT_TRUE(written.complete);
  EXPECT_TRUE(QFile::exists(paths->chapterTranscript(QStringLiteral("b2"), 0)));
  // The old file must go once the chapter file exists, or the book would have two transcripts.
  EXPECT_FALSE(QFile::exists(paths->bookTranscript(QStringLiteral("b2"))));
  EXPECT_EQ(await(dao()->findById(QStringLiteral("b2")))->transcriptPath, QStringLiteral("b2.0.transcript.json"))
      << "the path moves to the chapter file";
}

TEST_F(BundleTranscriptWriterTest, AGateThatSaysNoWritesNothingAndAGoneBookNothingEither) {
  addBook(QStringLiteral("b1"), {1500});
  auto t = target(QStringLiteral("b1"));
  // The gate is a coroutine that the writer awaits. The chapter, its length and its words are all
  // valid, so the refusal comes from the gate alone.
  t.mayWrite = []() -> QCoro::Task<bool> { co_return false; };
  const auto blocked = run(t, {writeOf(QStringLiteral("c0"), 1500, wordsText(2))});
  EXPECT_TRUE(blocked.blocked);
  EXPECT_TRUE(blocked.written.empty());
  EXPECT_FALSE(QFile::exists(paths->chapterTranscript(QStringLiteral("b1"), 0)));
  const auto gone = run(target(QStringLiteral("absent")), {writeOf(QStringLiteral("c0"), 1500, wordsText(2))});
  // Equality with a default result means nothing written and also not blocked, so a missing book
  // can be told from a closed gate.
  EXPECT_EQ(gone, BundleTranscriptsWritten{});
}

// Goes through the conditions one after another on the same store, so each step depends on what
// the one before it saved.
TEST_F(BundleTranscriptWriterTest, TheBundlesOffsetIsTakenOnlyOverTheSameWordsAndNoValidOffsetOfOurOwn) {
  addBook(QStringLiteral("b1"), {1500});
  write(paths->chapterTranscript(QStringLiteral("b1"), 0), wordsText(39));
  auto store = prefs::PreferenceStore::inMemory();
  services::Registry registry({prefs::sharedPrefsProvider.overrideWithValue(store), db::databaseProvider.overrideWithValue(db),
                               vn::test::pathsOverride(paths)});
  // The stamp is made with a count of 39, the number of words in the file. The offset first claims
  // 40 with that same stamp and is refused, then passes once its count is 39, so a stamp is judged
  // together with its word count.
  const auto stamp40 = sync::transcriptFileStampNow(paths->chapterTranscript(QStringLiteral("b1"), 0), 39);
  ASSERT_TRUE(stamp40);
  sync::BundleTranscriptOffset offset{-400, QStringLiteral("c0"), stamp40->stamp, 40, 1.0};
  EXPECT_FALSE(await(adoptBundleTranscriptOffset(registry, QStringLiteral("b1"), 0, offset)))
      << "a stamp over 40 words, and the chapter has 39";
  offset.words = 39;
  // A saved 30 ms counts as no offset at all.
  await(store->setInt(prefs::PrefsKeys::transcriptNarrationOffsetFor(QStringLiteral("b1")), 30));
  // The 30 ms already stored does not stand in the way, and -400 replaces it.
  EXPECT_TRUE(await(adoptBundleTranscriptOffset(registry, QStringLiteral("b1"), 0, offset)));
  EXPECT_EQ(store->getInt(prefs::PrefsKeys::transcriptNarrationOffsetFor(QStringLiteral("b1"))), -400);
  const auto origin = transcriptoffset::TranscriptOffsetOrigin::fromJson(
      store->getString(prefs::PrefsKeys::transcriptNarrationOffsetOriginFor(QStringLiteral("b1"))));
  ASSERT_TRUE(origin);
  // The bundle names its chapter by id, c0, and the saved origin holds the library's index.
  EXPECT_EQ(origin->chapter, 0);
  EXPECT_EQ(origin->words, 39);
  // Now the library holds one of its own.
  offset.offsetMs = 900;
  // The words still match; what blocks the 900 is the -400 saved by the step before.
  EXPECT_FALSE(await(adoptBundleTranscriptOffset(registry, QStringLiteral("b1"), 0, offset)));

  // The transcript it was set on is gone: the offset is dropped.
  QFile::remove(paths->chapterTranscript(QStringLiteral("b1"), 0));
  // The set names the chapters to look at. With the file of chapter 0 gone there are no words left
  // to compare the saved stamp with, and the offset key is removed altogether, not set to zero.
  EXPECT_TRUE(await(dropStaleTranscriptOffset(registry, QStringLiteral("b1"), std::set<int>{0})));
  EXPECT_EQ(store->getInt(prefs::PrefsKeys::transcriptNarrationOffsetFor(QStringLiteral("b1"))), std::nullopt);
}

}  // namespace
}  // namespace vn::bundle
