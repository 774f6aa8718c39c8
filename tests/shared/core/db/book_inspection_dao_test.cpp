// BookDao's updates from inspection: chapters rebuilt from a container,
// tags filling gaps, discovered durations, source states and fingerprints.
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_inspection_dao.h"
#include "tests/shared/core/db/book_dao_fixture.h"

namespace vn::db {
namespace {

using test::await;

// Makes n chapters that follow each other without gaps. With n = 3 and 1000 ms they run 0 to 1000,
// 1000 to 2000 and 2000 to 3000, titled Part 1 to Part 3. The defaults used below, 12 chapters of
// 60000 ms, add up to the probed 720000 ms.
std::vector<InspectedAudioChapter> containerChapters(int n, qint64 lengthMs = 60000) {
  std::vector<InspectedAudioChapter> out;
  for (int i = 0; i < n; ++i) out.push_back({QStringLiteral("Part %1").arg(i + 1), i * lengthMs, (i + 1) * lengthMs});
  return out;
}

// The tests start from the smallest book that can be rebuilt, with one chapter from one source,
// and change just the part that should allow or prevent an update.
class BookDaoInspection : public test::BookDaoTest {
 protected:
  // Book m4b: one chapter from source s (an M4B file).
  void SetUp() override {
    BookDaoTest::SetUp();
    addSource(QStringLiteral("s"), QStringLiteral("/m/Dune.m4b"));
    addBook(QStringLiteral("m4b"), 0, [](BooksCompanion& b) {
      b.title = QStringLiteral("Dune");
      b.audioSourceId = QStringLiteral("s");
    });
    // The chapter starts with length 0, so a length found later can only have come from the
    // inspection.
    addChapter(QStringLiteral("m4b"), 0, QStringLiteral("only"), QStringLiteral("s"), 0);
    // A position other than 0 makes it visible whether a chapter was rebuilt, since rebuilding
    // sets it back to 0.
    run(QStringLiteral("UPDATE book_chapters SET last_position_ms = 900"));
    // The job belongs to the book and serves as a marker: it must turn "stale" when chapters,
    // durations or the fingerprint change.
    addJob(QStringLiteral("j"), QStringLiteral("m4b"));
    // Drops the statements of the setup, so a test sees its own only.
    sql.clear();
  }
  // Describes a full inspection of source s. A test passes the permission to rebuild and the
  // container's chapters, then alters single fields of the result.
  InspectedAudioSource inspected(bool allowTopology,
                                 std::vector<InspectedAudioChapter> container = containerChapters(12)) {
    InspectedAudioSource in;
    in.allowTopologyUpdate = allowTopology;
    // The title that came from the file name. It differs from the book's "Dune" only in case, and
    // a book title that equals it in this way may be replaced by a tag.
    in.derivedTitle = QStringLiteral("dune");
    in.bookId = QStringLiteral("m4b");
    in.probedDurationMs = 720000;
    in.containerChapters = std::move(container);
    in.displayName = QStringLiteral("Dune.m4b");
    in.sourceId = QStringLiteral("s");
    return in;
  }
};

TEST_F(BookDaoInspection, AnM4bWithTwelveContainerChaptersBecomesTwelveChapters) {
  await(dao.inspection().applyInspectedAudioSource(inspected(true)));
  const auto after = chapters(QStringLiteral("m4b"));
  ASSERT_EQ(after.size(), 12u);
  QSet<QString> ids;
  // For i = 2 this expects index 2, "Part 3", start 120000, end 180000 and duration 60000. The
  // file name and source are the same for every chapter, because all of them lie in one file.
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].chapterIndex, qint64(i));
    EXPECT_EQ(after[i].title, QStringLiteral("Part %1").arg(i + 1));
    EXPECT_EQ(after[i].audioPath, QStringLiteral("Dune.m4b"));
    EXPECT_EQ(after[i].audioSourceId, QStringLiteral("s"));
    EXPECT_EQ(after[i].startMs, qint64(i) * 60000);
    EXPECT_EQ(after[i].endMs, qint64(i + 1) * 60000);
    EXPECT_EQ(after[i].durationMs, 60000);
    EXPECT_EQ(after[i].lastPositionMs, 0) << "positions inside rebuilt chapters are lost";
    ids.insert(after[i].chapterId);
  }
  EXPECT_EQ(ids.size(), 12);
  // The old chapter's id is not handed on to any of the new ones.
  EXPECT_FALSE(ids.contains(QStringLiteral("only")));
  const Book b = book(QStringLiteral("m4b"));
  EXPECT_EQ(b.chapterCount, 12);
  // The sum of the new chapters: 12 * 60000.
  EXPECT_EQ(b.durationMs, 720000);
  EXPECT_EQ(jobState(QStringLiteral("j")), QStringLiteral("stale"));
  const auto s = source(QStringLiteral("s"));
  EXPECT_TRUE(s->metadataInspected);
  EXPECT_EQ(s->accessState, QStringLiteral("available"));
}

TEST_F(BookDaoInspection, WithoutPermissionOrContainerChaptersTheOneChapterTakesTheProbedLength) {
  // The first round offers twelve chapters without permission, the second gives permission but no
  // chapters. Either lack alone must keep the single chapter, with its id, and only fill in its
  // length.
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    await(dao.inspection().applyInspectedAudioSource(
        inspected(allow, allow ? std::vector<InspectedAudioChapter>{} : containerChapters(12))));
    const auto after = chapters(QStringLiteral("m4b"));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].chapterId, QStringLiteral("only"));
    EXPECT_EQ(after[0].durationMs, 720000);
    EXPECT_EQ(book(QStringLiteral("m4b")).chapterCount, 1);
  }
}

TEST_F(BookDaoInspection, ABookOfSeveralFilesIsNeverRebuilt) {
  addSource(QStringLiteral("s2"), QStringLiteral("/m/2.mp3"));
  addSource(QStringLiteral("s3"), QStringLiteral("/m/3.mp3"));
  addChapter(QStringLiteral("m4b"), 1, QStringLiteral("two"), QStringLiteral("s2"), 500);
  addChapter(QStringLiteral("m4b"), 2, QStringLiteral("three"), QStringLiteral("s3"), 500);
  // Permission and twelve container chapters are both present, so the number of the book's own
  // chapters is what prevents the rebuild. Only the chapter that plays from s2 takes the probed
  // length.
  InspectedAudioSource in = inspected(true);
  in.sourceId = QStringLiteral("s2");
  await(dao.inspection().applyInspectedAudioSource(in));
  const auto after = chapters(QStringLiteral("m4b"));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[1].durationMs, 720000);
  EXPECT_EQ(after[0].durationMs, 0);
  // The total is summed over all chapters: 0 + 720000 + 500.
  EXPECT_EQ(book(QStringLiteral("m4b")).durationMs, 720000 + 500);
}

TEST_F(BookDaoInspection, WhenAllChapterLengthsAreZeroTheBookTakesTheProbedLength) {
  InspectedAudioSource in = inspected(false);
  // With no probed length there is nothing to fall back on, so chapter and book both stay at 0.
  in.probedDurationMs = 0;
  await(dao.inspection().applyInspectedAudioSource(in));
  EXPECT_EQ(chapters(QStringLiteral("m4b"))[0].durationMs, 0);
  EXPECT_EQ(book(QStringLiteral("m4b")).durationMs, 0);
  in.probedDurationMs = 4321;
  in.containerChapters = {};
  run(QStringLiteral("UPDATE book_chapters SET duration_ms = 0"));
  // Without its source the chapter can no longer receive the probed length. The chapter sum stays
  // 0, and the book itself takes 4321 instead.
  run(QStringLiteral("UPDATE book_chapters SET audio_source_id = NULL"));
  await(dao.inspection().applyInspectedAudioSource(in));
  EXPECT_EQ(book(QStringLiteral("m4b")).durationMs, 4321);
}

TEST_F(BookDaoInspection, TagsFillOnlyWhatTheBookLacks) {
  // Sets up one case per column: the title equals the derived "dune" once trimmed and compared
  // without case, the blank author counts as missing, and the genre is really filled.
  run(QStringLiteral("UPDATE books SET title = '  DUNE ', author = '  ', genre = 'Sci-fi'"));
  InspectedAudioSource in = inspected(false);
  in.tagTitle = QStringLiteral("  Dune: Book One ");
  in.tagAuthor = QStringLiteral(" Frank Herbert ");
  in.tagGenre = QStringLiteral("Fiction");
  // A tag of spaces counts as no tag, so the synopsis stays null instead of becoming blank text.
  in.tagDescription = QStringLiteral("  ");
  in.tagReleaseYear = 1965;
  in.coverPath = QStringLiteral("/m/cover.jpg");
  in.fingerprint = QStringLiteral("reference-v2:abc");
  await(dao.inspection().applyInspectedAudioSource(in));
  const Book b = book(QStringLiteral("m4b"));
  EXPECT_EQ(b.title, QStringLiteral("Dune: Book One"));
  EXPECT_EQ(b.author, QStringLiteral("Frank Herbert"));
  EXPECT_EQ(b.genre, QStringLiteral("Sci-fi"));
  EXPECT_FALSE(b.synopsis.has_value());
  EXPECT_EQ(b.releaseYear, 1965);
  // Cover paths are cut to the file name here as well.
  EXPECT_EQ(b.coverPath, QStringLiteral("cover.jpg"));
  EXPECT_EQ(source(QStringLiteral("s"))->fingerprint, QStringLiteral("reference-v2:abc"));

  // A title the user chose, a year, a cover and an author already there all stay.
  run(QStringLiteral("UPDATE books SET title = 'My Dune', cover_path = NULL, cover_template_id = 'tpl'"));
  in.tagTitle = QStringLiteral("Other");
  in.tagAuthor = QStringLiteral("Someone");
  in.tagReleaseYear = 2000;
  // No fingerprint in the inspection means no change, so the earlier one must still be stored
  // afterwards.
  in.fingerprint = std::nullopt;
  await(dao.inspection().applyInspectedAudioSource(in));
  const Book again = book(QStringLiteral("m4b"));
  EXPECT_EQ(again.title, QStringLiteral("My Dune"));
  EXPECT_EQ(again.author, QStringLiteral("Frank Herbert"));
  EXPECT_EQ(again.releaseYear, 1965);
  EXPECT_FALSE(again.coverPath.has_value());
  EXPECT_EQ(source(QStringLiteral("s"))->fingerprint, QStringLiteral("reference-v2:abc"));
}

TEST_F(BookDaoInspection, AMissingOrSoftDeletedBookOrSourceChangesNothing) {
  InspectedAudioSource noSource = inspected(true);
  // The book exists and may be rebuilt, so the unknown source is the only reason for nothing to
  // happen.
  noSource.sourceId = QStringLiteral("nope");
  await(dao.inspection().applyInspectedAudioSource(noSource));
  softDelete(QStringLiteral("m4b"));
  await(dao.inspection().applyInspectedAudioSource(inspected(true)));
  await(dao.inspection().applyPreDecodeAudioTopology(QStringLiteral("m4b"), 1, containerChapters(3),
                                                     QStringLiteral("Dune.m4b"),
                                        QStringLiteral("s")));
  // Checked once after all three calls: neither the chapters nor the source's inspected mark may
  // have moved.
  EXPECT_EQ(chapters(QStringLiteral("m4b")).size(), 1u);
  EXPECT_FALSE(source(QStringLiteral("s"))->metadataInspected);
}

TEST_F(BookDaoInspection, PreDecodeTopologyRebuildsChaptersButNotTheSourceOrTags) {
  // A state other than "available" would reveal an unwanted write to the source, since a full
  // inspection sets it to "available".
  run(QStringLiteral("UPDATE audio_sources SET access_state = 'missing'"));
  // The given length 999 differs from the chapters' sum on purpose. The book ends up with 3 * 1000
  // = 3000, so the rebuilt chapters decide.
  await(dao.inspection().applyPreDecodeAudioTopology(QStringLiteral("m4b"), 999, containerChapters(3, 1000),
                                        QStringLiteral("/m/Dune.m4b"), QStringLiteral("s")));
  const auto after = chapters(QStringLiteral("m4b"));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[2].audioPath, QStringLiteral("Dune.m4b"));
  const Book b = book(QStringLiteral("m4b"));
  EXPECT_EQ(b.chapterCount, 3);
  EXPECT_EQ(b.durationMs, 3000);
  EXPECT_EQ(source(QStringLiteral("s"))->accessState, QStringLiteral("missing"));
  EXPECT_FALSE(source(QStringLiteral("s"))->metadataInspected);
}

TEST_F(BookDaoInspection, ADiscoveredDurationUpdatesTheChapterAndTheBookTotal) {
  addChapter(QStringLiteral("m4b"), 1, QStringLiteral("two"), std::nullopt, 250);
  // Both values are wrong on purpose. The 1 survives as long as no total is computed, and the 9
  // shows at the end that this update leaves the chapter count alone.
  run(QStringLiteral("UPDATE books SET duration_ms = 1, chapter_count = 9"));
  // Lengths of zero or less are ignored, and so is an unknown chapter id below. None of these
  // calls may even recompute the book's total.
  for (qint64 ignored : {0, -5}) {
    await(dao.inspection().updateDiscoveredChapterDuration(QStringLiteral("m4b"), QStringLiteral("only"), ignored));
  }
  await(dao.inspection().updateDiscoveredChapterDuration(QStringLiteral("m4b"), QStringLiteral("nope"), 100));
  EXPECT_EQ(book(QStringLiteral("m4b")).durationMs, 1);
  await(dao.inspection().updateDiscoveredChapterDuration(QStringLiteral("m4b"), QStringLiteral("only"), 750));
  EXPECT_EQ(chapters(QStringLiteral("m4b"))[0].durationMs, 750);
  // The new 750 plus the 250 of chapter two, replacing the false total of 1.
  EXPECT_EQ(book(QStringLiteral("m4b")).durationMs, 1000);
  EXPECT_EQ(book(QStringLiteral("m4b")).chapterCount, 9);
  EXPECT_EQ(jobState(QStringLiteral("j")), QStringLiteral("stale"));
}

TEST_F(BookDaoInspection, SourceStatesWriteOnlyTheValuesGiven) {
  // The result is the number of rows changed: 1 here, and 0 for the unknown id further down.
  EXPECT_EQ(await(dao.audioSources().updateAudioSourceState(QStringLiteral("s"), QStringLiteral("changed"),
                                             {.fingerprint = QStringLiteral("f"), .sizeBytes = 42})),
            1);
  auto s = source(QStringLiteral("s"));
  EXPECT_EQ(s->accessState, QStringLiteral("changed"));
  EXPECT_EQ(s->fingerprint, QStringLiteral("f"));
  EXPECT_EQ(s->sizeBytes, 42);
  EXPECT_EQ(s->locator, QStringLiteral("/m/Dune.m4b"));
  EXPECT_FALSE(s->revision.has_value());
  // Only the locator and revision are given this time, so the fingerprint "f" from the first call
  // has to survive.
  await(dao.audioSources().updateAudioSourceState(
      QStringLiteral("s"), QStringLiteral("available"),
      {.refreshedLocator = QStringLiteral("/n/Dune.m4b"), .revision = QStringLiteral("r2")}));
  s = source(QStringLiteral("s"));
  EXPECT_EQ(s->locator, QStringLiteral("/n/Dune.m4b"));
  EXPECT_EQ(s->revision, QStringLiteral("r2"));
  EXPECT_EQ(s->fingerprint, QStringLiteral("f"));
  EXPECT_EQ(await(dao.audioSources().updateAudioSourceState(QStringLiteral("nope"), QStringLiteral("missing"))), 0);
  // Moving onto a locator another row of the same kind has fails and changes nothing.
  addSource(QStringLiteral("other"), QStringLiteral("/m/other.mp3"));
  // The state would change together with the locator. As the locator clashes, the new state must
  // not be kept either, and "available" from the previous call remains.
  EXPECT_THROW(await(dao.audioSources().updateAudioSourceState(QStringLiteral("s"), QStringLiteral("missing"),
                                                {.refreshedLocator = QStringLiteral("/m/other.mp3")})),
               SqliteException);
  EXPECT_EQ(source(QStringLiteral("s"))->accessState, QStringLiteral("available"));
}

TEST_F(BookDaoInspection, FingerprintsFindOtherLiveOrDeletedBooks) {
  addBook(QStringLiteral("twin"));
  addBook(QStringLiteral("old"));
  await(dao.inspection().updateFingerprint(QStringLiteral("m4b"), QStringLiteral("fp")));
  await(dao.inspection().updateFingerprint(QStringLiteral("twin"), QStringLiteral("fp")));
  await(dao.inspection().updateFingerprint(QStringLiteral("old"), QStringLiteral("fp")));
  softDelete(QStringLiteral("old"));
  EXPECT_EQ(jobState(QStringLiteral("j")), QStringLiteral("stale"));
  // The second argument leaves out the asking book, which would otherwise match itself. With m4b
  // left out and old deleted, twin is the only answer.
  EXPECT_EQ(await(dao.inspection().findLiveByFingerprint(QStringLiteral("fp"), QStringLiteral("m4b")))->id,
            QStringLiteral("twin"));
  EXPECT_EQ(await(dao.inspection().findDeletedByFingerprint(QStringLiteral("fp"), QStringLiteral("m4b")))->id,
            QStringLiteral("old"));
  // The exclusion works for deleted books too: old is the only deleted match and is left out.
  EXPECT_FALSE(await(dao.inspection().findDeletedByFingerprint(QStringLiteral("fp"),
                                                               QStringLiteral("old"))).has_value());
  // Without an exclusion both m4b and twin match, so the test checks only that some book is found.
  EXPECT_TRUE(await(dao.inspection().findLiveByFingerprint(QStringLiteral("fp"))).has_value());
  // Passing no value clears the fingerprint. Only m4b still carries it among the live books, and
  // that one is excluded.
  await(dao.inspection().updateFingerprint(QStringLiteral("twin"), std::nullopt));
  EXPECT_FALSE(await(dao.inspection().findLiveByFingerprint(QStringLiteral("fp"), QStringLiteral("m4b"))).has_value());
}

}  // namespace
}  // namespace vn::db
