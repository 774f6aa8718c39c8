// The draft builder over real ffmpeg-made audio and the real ingest service,
// and its pure rules: author and narrator, genres, titles, covers.
#include "desktop/services/add/book_draft/book_draft_builder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "desktop/services/add/book_draft/probe_memo.h"
#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/features/library/import_errors/import_exception.h"
#include "tests/support/audio/ingest_fixtures.h"
#include "tests/shared/core/audio_ingest/audio_ingest_fixture.h"

namespace vn::bookdraft {
namespace {

using importerrors::ImportProblem;
using importscanner::ScanCandidate;
using importscanner::ScanFile;
using vn::test::await;

// Builds book drafts from audio files written to disk by each test, then checks the pure helper
// rules on plain strings and candidates. A fixture test writes files under media(), wraps them
// with scanned() and candidate(), and awaits build() on a fresh builder(). The builders of one
// test share the ingest service and the probe memo. A file meant to be readable must be written
// before scanned() runs, which reads its size and time from disk.
class BookDraftBuilderTest : public audioingest::test::AudioIngestFixture {
 protected:
  // A missing path such as gone.mp3 gets size 0 and an invalid time but still enters the
  // candidate, so the failure surfaces only in the build.
  ScanFile scanned(const QString& path, int part = 0) const {
    ScanFile f;
    f.path = path;
    f.name = QFileInfo(path).fileName();
    f.size = QFileInfo(path).size();
    f.modified = QFileInfo(path).lastModified();
    f.part = part;
    return f;
  }
  // The title is the fallback for a draft whose tags hold no usable album.
  ScanCandidate candidate(std::vector<ScanFile> audio, const QString& title = "Folder Title") const {
    ScanCandidate c;
    c.id = "c1";
    c.title = title;
    c.folder = media("");
    c.audio = std::move(audio);
    return c;
  }
  // Every builder of a case reads through one probe memo, as the add flow's
  // do, so a file built into a draft again is not probed again.
  BookDraftBuilder builder(CoverOrder order = CoverOrder::embeddedFirst) {
    BookDraftBuilder::Services services = BookDraftBuilder::servicesOver(ingest_, paths());
    services.probe = ProbeMemo::over(probes_);
    services.coverOrder = order;
    int n = 0;
    // The counter is captured by value, so each builder() call starts again at book-1 and tests
    // can predict the id.
    services.newUuid = [n]() mutable { return QStringLiteral("book-%1").arg(++n); };
    return BookDraftBuilder(services);
  }
  // Each tag becomes two arguments: "track=1" is passed as -metadata followed by track=1.
  void tagged(const QString& path, double seconds, const QStringList& tags) {
    QStringList out;
    for (const QString& t : tags) out << "-metadata" << t;
    audioingest::test::makeTone(path, seconds, out);
  }

  // Must stay above ingest_, whose initializer reads it; members are initialized in declaration
  // order.
  std::shared_ptr<audioingest::AudioProcessingLease> lease_ = std::make_shared<audioingest::AudioProcessingLease>();
  audioingest::AudioIngestService ingest_{audioingest::test::withLease(lease_)};
  // The callback holds this and uses ingest_, so it must not run once the fixture is gone.
  // Declared last, probes_ drops its reference before ingest_ is destroyed.
  std::shared_ptr<ProbeMemo> probes_ = std::make_shared<ProbeMemo>(
      [this](QString path, audioingest::CancelToken cancel) { return ingest_.probeInput(std::move(path), std::move(cancel)); });
};

TEST_F(BookDraftBuilderTest, TagsOrderTitlePeopleAndChapters) {
  // Only this file has artist, genre and date, so those values must reach the draft from the file
  // that ends up second.
  tagged(media("b.mp3"), 1.0, {"album=The Long Road", "artist=Ann Author/Ned Narrator", "track=2", "title=Second",
                               "genre=Fantasy; Adventure", "date=2001"});
  tagged(media("a.mp3"), 0.5, {"album=The Long Road", "track=1", "title=First", "comment=Synopsis text"});
  int calls = 0;
  std::vector<std::pair<int, int>> seen;
  // The third argument asks for fingerprints: true gives one here, false leaves it empty in the
  // next test.
  const BookDraft draft = await(builder().build(candidate({scanned(media("b.mp3")), scanned(media("a.mp3"))}),
                                                nullptr, true, [&](int done, int total) {
                                                  ++calls;
                                                  seen.emplace_back(done, total);
                                                }));
  EXPECT_EQ(draft.bookId, "book-1");
  EXPECT_EQ(draft.title, "The Long Road");
  EXPECT_EQ(draft.author, "Ann Author");
  EXPECT_EQ(draft.narrator, "Ned Narrator");
  EXPECT_EQ(draft.genre, "Fantasy");
  EXPECT_EQ(draft.releaseYear, 2001);
  ASSERT_EQ(draft.files.size(), 2u);
  EXPECT_EQ(draft.files[0].displayName(), "a.mp3");  // ordered by track tags
  EXPECT_TRUE(draft.files[0].fingerprint.value_or("").startsWith("reference-v2:"));
  ASSERT_EQ(draft.chapters.size(), 2u);
  EXPECT_EQ(draft.chapters[0].title, "First");
  // fileIndex follows the sorted files, not the candidate's order, so the second chapter points at
  // b.mp3 in slot 1.
  EXPECT_EQ(draft.chapters[1].fileIndex, 1);
  // 500 ms plus 1000 ms. The tolerance is there because MP3 audio is coded in whole frames and
  // seldom has the exact length asked for.
  EXPECT_NEAR(double(draft.durationMs), 1500.0, 150.0);
  EXPECT_EQ(draft.durationMs, draft.chapters[0].durationMs + draft.chapters[1].durationMs);
  EXPECT_TRUE(draft.inspected);
  // Progress comes once per file and counts the files finished so far, so it starts at 1, not 0.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
  EXPECT_FALSE(draft.coverPath.has_value());
}

TEST_F(BookDraftBuilderTest, EditedValuesWinAndKeepOrderHolds) {
  // Names and track tags disagree on purpose: 2.mp3 is track 1 and 1.mp3 is track 2, so the first
  // file shows which ordering rule was applied.
  tagged(media("2.mp3"), 0.3, {"album=Tag Album", "artist=Tag Author", "composer=Tag Narrator", "track=1"});
  tagged(media("1.mp3"), 0.3, {"album=Tag Album", "track=2"});
  ScanCandidate c = candidate({scanned(media("2.mp3")), scanned(media("1.mp3"))});
  c.editedTitle = "  My Title ";
  // An empty edit differs from no edit: it clears the author, and Tag Author must not come back.
  c.editedAuthor = "";
  c.editedNarrator = " Me ";
  // Keeps the listed order, 2.mp3 first, although the names alone would put 1.mp3 ahead.
  c.keepOrder = true;
  const BookDraft draft = await(builder().build(c, nullptr, false, {}));
  EXPECT_EQ(draft.title, "My Title");
  EXPECT_EQ(draft.author, std::nullopt);
  EXPECT_EQ(draft.narrator, "Me");
  EXPECT_EQ(draft.files[0].displayName(), "2.mp3");
  EXPECT_FALSE(draft.files[0].fingerprint.has_value());
  // Resetting the optionals removes the edits, so the tags show through again, with composer
  // supplying the narrator.
  c.editedTitle.reset();
  c.editedAuthor.reset();
  c.editedNarrator.reset();
  c.keepOrder = false;
  const BookDraft tags = await(builder().build(c, nullptr, false, {}));
  EXPECT_EQ(tags.author, "Tag Author");
  EXPECT_EQ(tags.narrator, "Tag Narrator");
  // Names and tag tracks both number every file; on a tie the names win.
  EXPECT_EQ(tags.files[0].displayName(), "1.mp3");
}

TEST_F(BookDraftBuilderTest, EmbeddedChaptersAndPlaceholderTitles) {
  audioingest::test::makeChapteredM4b(media("one.m4b"), 3.0, {{0, "Opening"}, {1000, ""}, {2000, "End"}});
  const BookDraft draft = await(builder().build(candidate({scanned(media("one.m4b"))}), nullptr, false, {}));
  ASSERT_EQ(draft.chapters.size(), 3u);
  EXPECT_EQ(draft.chapters[0].title, "Opening");
  // The blank title at index 1 gets a placeholder numbered from 1.
  EXPECT_EQ(draft.chapters[1].title, "Chapter 2");
  EXPECT_EQ(draft.chapters[1].startMs, 1000);
  // A chapter ends where the next one starts, here at 2000, which leaves 2000 - 1000 = 1000 ms.
  EXPECT_EQ(draft.chapters[1].endMs, 2000);
  EXPECT_EQ(draft.chapters[1].durationMs, 1000);
  // Unknown Album counts as no title, so the folder title names both the draft and its single
  // chapter.
  tagged(media("plain.mp3"), 0.4, {"album=Unknown Album"});
  const BookDraft plain = await(builder().build(candidate({scanned(media("plain.mp3"))}), nullptr, false, {}));
  EXPECT_EQ(plain.title, "Folder Title");
  ASSERT_EQ(plain.chapters.size(), 1u);
  EXPECT_EQ(plain.chapters[0].title, "Folder Title");
  EXPECT_GT(plain.chapters[0].durationMs, 0);
}

TEST_F(BookDraftBuilderTest, BadFilesBecomeIssuesAndAllBadFails) {
  audioingest::test::makeTone(media("good.mp3"), 0.3);
  QFile junk(media("junk.mp3"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // The file exists and has a size but holds no audio, so it fails differently from gone.mp3,
  // which is never written.
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  const BookDraft draft = await(builder().build(
      candidate({scanned(media("junk.mp3")), scanned(media("good.mp3")), scanned(media("gone.mp3"))}), nullptr, false,
      {}));
  ASSERT_EQ(draft.files.size(), 1u);
  ASSERT_EQ(draft.issues.size(), 2u);
  // Issues keep the candidate's order and carry the full path, unlike the exception below, which
  // gives only the file name.
  EXPECT_EQ(draft.issues[0].path, media("junk.mp3"));
  EXPECT_EQ(draft.issues[1].path, media("gone.mp3"));
  try {
    (void)await(builder().build(candidate({scanned(media("gone.mp3")), scanned(media("junk.mp3"))}), nullptr, false,
                                {}));
    FAIL() << "no error";
  } catch (const importerrors::ImportException& e) {
    // With no usable file left, the error names the first one listed.
    EXPECT_EQ(e.path(), "gone.mp3");
  }
  try {
    (void)await(builder().build(candidate({}, "Empty Book"), nullptr, false, {}));
    FAIL() << "no error";
  } catch (const importerrors::ImportException& e) {
    EXPECT_EQ(e.problem(), ImportProblem::empty);
    // No file can be blamed here, so the candidate's title stands in for the path.
    EXPECT_EQ(e.path(), "Empty Book");
  }
}

TEST_F(BookDraftBuilderTest, CancelWinsAndUnprobedDraftsAreQuick) {
  audioingest::test::makeTone(media("a.mp3"), 0.3);
  importscanner::ScanCancelToken cancel;
  int progress = 0;
  // The first progress call cancels the build from inside. The second file must then not be
  // reported, and the finished one must not come back as a partial draft.
  EXPECT_THROW((void)await(builder().build(candidate({scanned(media("a.mp3")), scanned(media("a.mp3"))}), &cancel,
                                           false, [&](int, int) { cancel.cancel(), ++progress; })),
               BuildCancelled);
  EXPECT_EQ(progress, 1);
  // The last argument turns probing off, so missing.mp3 stays in the draft instead of becoming an
  // issue.
  const BookDraft quick = await(
      builder().build(candidate({scanned(media("a.mp3")), scanned(media("missing.mp3"))}), nullptr, true,
                      [&](int, int) { ++progress; }, false));
  // Still 1 from the cancelled build: an unprobed build reports no progress.
  EXPECT_EQ(progress, 1);
  EXPECT_FALSE(quick.inspected);
  EXPECT_EQ(quick.files.size(), 2u);
  EXPECT_FALSE(quick.files[0].probe.has_value());
  // Empty even though fingerprints were asked for, because this build does not probe.
  EXPECT_FALSE(quick.files[0].fingerprint.has_value());
  EXPECT_EQ(quick.durationMs, 0);
}

TEST_F(BookDraftBuilderTest, CoversInOrder) {
  audioingest::test::makeMp3WithCover(media("pic.mp3"), 0.5);
  QFile folderPicture(media("folder.jpg"));
  ASSERT_TRUE(folderPicture.open(QIODevice::WriteOnly));
  // These four bytes mark the source: a stored cover equal to them came from folder.jpg, anything
  // else from the audio file.
  folderPicture.write("jpeg");
  folderPicture.close();
  ScanCandidate c = candidate({scanned(media("pic.mp3"))});
  c.images = {scanned(media("folder.jpg"))};
  const BookDraft embedded = await(builder().build(c, nullptr, false, {}));
  ASSERT_TRUE(embedded.coverPath.has_value());
  EXPECT_TRUE(embedded.coverPath->endsWith(".jpg"));
  QFile stored(*embedded.coverPath);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_NE(stored.readAll(), QByteArray("jpeg"));
  const BookDraft folderFirst = await(builder(CoverOrder::folderFirst).build(c, nullptr, false, {}));
  ASSERT_TRUE(folderFirst.coverPath.has_value());
  QFile copied(*folderFirst.coverPath);
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
  EXPECT_EQ(copied.readAll(), QByteArray("jpeg"));
  const BookDraft unprobed = await(builder().build(c, nullptr, false, {}, false));
  ASSERT_TRUE(unprobed.coverPath.has_value());  // no probe: the folder picture
  c.chosenCover = media("folder.jpg");
  EXPECT_TRUE(await(builder().build(c, nullptr, false, {})).coverPath.has_value());
}

TEST(BookDraftRulesTest, SplitAuthorNarrator) {
  using Pair = std::pair<std::optional<QString>, std::optional<QString>>;
  EXPECT_EQ(splitAuthorNarrator(std::nullopt), Pair(std::nullopt, std::nullopt));
  EXPECT_EQ(splitAuthorNarrator("  "), Pair(std::nullopt, std::nullopt));
  // The first name is the author; the rest are trimmed and joined with a comma as narrators.
  EXPECT_EQ(splitAuthorNarrator(" Ann / Bob / Cid "), Pair("Ann", "Bob, Cid"));
  // A slash does not always split: AC/DC stays whole, while Ann Author/Ned Narrator, also without
  // spaces, is divided.
  EXPECT_EQ(splitAuthorNarrator("AC/DC"), Pair("AC/DC", std::nullopt));
  // Blank parts give no narrator, so the text is kept with its slashes.
  EXPECT_EQ(splitAuthorNarrator("Ann//"), Pair("Ann//", std::nullopt));
  EXPECT_EQ(splitAuthorNarrator("Solo"), Pair("Solo", std::nullopt));
}

TEST(BookDraftRulesTest, GenresAndTitles) {
  EXPECT_EQ(firstGenre(" Fantasy // Horror"), "Fantasy");
  EXPECT_EQ(firstGenre("Sci-Fi/Drama"), "Sci-Fi");
  EXPECT_EQ(firstGenre("A ; B"), "A");
  // A blank first piece gives no genre; B is not taken in its place.
  EXPECT_EQ(firstGenre(" ; B"), std::nullopt);
  EXPECT_EQ(firstGenre(" "), std::nullopt);
  // Matching ignores case and outer spaces, as " UNTITLED " shows.
  for (const char* placeholder : {"Unknown Album", "unknown", " UNTITLED ", "Audiobook", "album", ""}) {
    EXPECT_EQ(usableTitle(QString::fromUtf8(placeholder)), std::nullopt) << placeholder;
  }
  EXPECT_EQ(usableTitle(" Real "), "Real");
}

TEST(BookDraftRulesTest, CandidateCover) {
  ScanCandidate c;
  const auto image = [](const QString& path) {
    ScanFile f;
    f.path = path;
    f.name = path;
    return f;
  };
  // No such files exist, so the names alone decide. Cover.jpg wins over front.png listed before
  // it, whatever its case.
  c.images = {image("/b/scan.jpg"), image("/b/front.png"), image("/b/Cover.jpg"), image("/b/cover.png")};
  EXPECT_EQ(pickCandidateCover(c)->path, "/b/Cover.jpg");
  // Without a telling name a lone picture is taken; the gif does not count as a rival.
  c.images = {image("/b/scan.jpg"), image("/b/notes.gif")};
  EXPECT_EQ(pickCandidateCover(c)->path, "/b/scan.jpg");
  // Two pictures with no telling name are ambiguous, so none is picked.
  c.images = {image("/b/scan.jpg"), image("/b/back.png")};
  EXPECT_FALSE(pickCandidateCover(c).has_value());
  c.images = {};
  EXPECT_FALSE(pickCandidateCover(c).has_value());
}

}  // namespace
}  // namespace vn::bookdraft
