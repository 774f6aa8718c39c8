// The facts an import plans with, over a real library: the bundle's job
// book, the local chapters' transcripts, the bundle's own, and what the phone
// side and the board say about a book.
#include "desktop/features/bundle/bundle_import_facts.h"

#include "shared/core/services/async_value.h"
#include "shared/core/sync/transcript_normalise.h"
#include "tests/desktop/features/bundle/bundle_import_fixture.h"

namespace vn::bundle {
namespace {

using test::BundleImportFixture;
using vn::test::await;

// Calls the functions that gather an import's facts one by one, without running an import.
// Manifests are built by hand, while library rows, transcripts, extracted files and the phone's
// jobs.json are real and lie in the fixture's folders. What comes back is compared at the edges
// where an answer flips: the tolerated transcript length, a broken file, a job's state, a board
// that keeps silent.
const QString kId = QStringLiteral("5e0c3a1e-0000-4000-8000-00000000f001");

class BundleImportFactsTest : public BundleImportFixture {
 protected:
  // Builds the phone side with just a library and a folder, and with a ready limit of zero, so its
  // answers come from what is stored on disk.
  BundlePhoneSide diskSide() {
    PhoneSideSources sources;
    // The aliasing constructor: the pointer leads to the DAO but shares ownership of the database,
    // so the DAO can't be left pointing into a closed one.
    sources.dao = std::shared_ptr<db::BookDao>(db, &db->bookDao());
    sources.phoneFolder = [this] { return phoneDir(); };
    sources.readyLimit = std::chrono::milliseconds(0);
    return await(phoneSideFor(std::move(sources)));
  }
};

// Chapters get the ids c0, c1 and so on with ordinals from 0, and the book's length is their sum:
// 100, 250 and 50 make 400. The audio files are f1 and f2 whatever the chapters name, so a file
// without chapters can occur.
sync::BundleManifest bundleManifest(sync::WireTopology topology, std::vector<std::pair<QString, qint64>> chapterFiles) {
  sync::BundleManifest m;
  m.book.title = QStringLiteral(" T ");
  m.book.topology = topology;
  m.book.identity = sync::WireIdentity{QStringLiteral("src1"), QStringLiteral("x")};
  qint64 ordinal = 0;
  for (const auto& [fileId, ms] : chapterFiles) {
    sync::WireChapter c;
    c.chapterId = QStringLiteral("c") + QString::number(ordinal);
    c.ordinal = ordinal++;
    c.durationMs = ms;
    c.fileId = fileId;
    m.book.chapters.push_back(c);
    m.book.durationMs += ms;
  }
  for (const QString& fileId : {QStringLiteral("f1"), QStringLiteral("f2")}) {
    sync::BundleFile audio;
    audio.role = QStringLiteral("audio");
    audio.fileId = fileId;
    audio.sha256 = QString(64, QLatin1Char('a'));
    m.files.push_back(audio);
  }
  return m;
}

TEST_F(BundleImportFactsTest, TheJobBookHashesEachAudioFileWithItsLength) {
  // f1 holds one chapter of 100 ms, f2 holds two, and 250 + 50 gives its 300.
  const auto separate = jobBookOfBundle(bundleManifest(sync::WireTopology::separateFiles, {{"f1", 100}, {"f2", 250}, {"f2", 50}}));
  ASSERT_EQ(separate.canonical.size(), 2u);
  EXPECT_EQ(separate.canonical[0].durationMs, 100);
  EXPECT_EQ(separate.canonical[1].durationMs, 300) << "the sum of the file's chapters";
  EXPECT_EQ(separate.claimedIdentity, separate.identity);
  // With an embedded timeline the chapters are not summed per file: both files get 100 + 250 =
  // 350, even f2, which no chapter names.
  const auto embedded = jobBookOfBundle(bundleManifest(sync::WireTopology::embeddedTimeline, {{"f1", 100}, {"f1", 250}}));
  EXPECT_EQ(embedded.canonical[0].durationMs, 350) << "the book's length";
  EXPECT_EQ(embedded.canonical[1].durationMs, 350);
}

TEST_F(BundleImportFactsTest, ALocalTranscriptCountsWhenItsCoverageFitsItsChapter) {
  // Three equal chapters, so that only the transcripts differ. A difference of 100 ms still counts
  // and 101 does not; the third has the right length but is marked incomplete.
  addBook(kId, {1500, 1500, 1500});
  addTranscript(kId, 0, 1600);  // 100 ms off
  addTranscript(kId, 1, 1601);  // 101 ms off
  addTranscript(kId, 2, 1500, false);
  // The lambda gives the board's answer for any book. It says true, which shows up as boardLive,
  // while pcJobLive stays false.
  CandidateSources sources{db, diskSide(), [](QString) -> QCoro::Task<bool> { co_return true; }, {}};
  const auto candidate = await(candidateOf(sources, kId, sync::BundleManifest{}));
  ASSERT_TRUE(candidate);
  EXPECT_EQ(candidate->title, QStringLiteral("Title ") + kId);
  EXPECT_TRUE(candidate->facts.boardLive);
  EXPECT_FALSE(candidate->facts.pcJobLive);
  // Stops the test here on failure, because the lines below index the three chapters.
  ASSERT_EQ(candidate->facts.chapters.size(), 3u);
  EXPECT_TRUE(candidate->facts.chapters[0].hasTranscript);
  EXPECT_TRUE(candidate->facts.chapters[0].sha);
  EXPECT_FALSE(candidate->facts.chapters[1].hasTranscript);
  EXPECT_FALSE(candidate->facts.chapters[2].hasTranscript) << "incomplete";
  EXPECT_EQ(candidate->pcChapterIdAt.at(1), QStringLiteral("c1"));
  // An id the library doesn't know gives no candidate at all, not one with empty facts.
  EXPECT_FALSE(await(candidateOf(sources, QStringLiteral("absent"), sync::BundleManifest{})));

  // Changes the chapter's row alone. Its transcript stays on disk and counted a moment ago, so the
  // new answer comes from the length.
  await(db->customStatement(QStringLiteral("UPDATE book_chapters SET duration_ms = 0 WHERE chapter_index = 0")));
  const auto zero = await(candidateOf(sources, kId, sync::BundleManifest{}));
  ASSERT_TRUE(zero);
  EXPECT_FALSE(zero->facts.chapters[0].hasTranscript) << "a chapter of no length never has one";
}

TEST_F(BundleImportFactsTest, TheBundlesTranscriptsMustAllNormaliseButABrokenDocumentOnlyLosesItsDigest) {
  // Two chapters of 1000 ms, c0 and c1; the transcripts added below are tied to them by those ids.
  sync::BundleManifest m = bundleManifest(sync::WireTopology::separateFiles, {{"f1", 1000}, {"f2", 1000}});
  const QString work = out(QStringLiteral("work"));
  for (int i : {0, 1}) {
    sync::BundleFile t;
    t.role = QStringLiteral("transcript");
    t.chapterId = QStringLiteral("c") + QString::number(i);
    t.path = QStringLiteral("transcripts/") + QString::number(i) + QStringLiteral(".json");
    m.files.push_back(t);
    // Files go under x/ in the work folder, followed by their manifest path, which is the layout
    // extractedPathOf() yields.
    write(QDir(work).filePath(QStringLiteral("x/") + t.path), R"([[{"w":"Hi","s":0,"e":300,"c":1.0}]])");
  }
  sync::BundleFile document;
  document.role = QStringLiteral("ebook_document");
  document.path = QStringLiteral("ebook/document.json");
  m.files.push_back(document);
  // The manifest has to claim an e-book; otherwise a missing digest would say nothing about the
  // broken document.
  m.ebook = sync::BundleEbook{};
  write(QDir(work).filePath(QStringLiteral("x/ebook/document.json")), "not json");
  const auto facts = await(bundleFactsOf(m, work, std::nullopt));
  ASSERT_TRUE(facts);
  EXPECT_TRUE(facts->hasAudio);
  EXPECT_EQ(facts->chapters.size(), 2u);
  // The expected digest is worked out by the same normaliser with the chapter's length of 1000, so
  // it is the digest of the normalised text and not of the file's raw bytes.
  EXPECT_EQ(facts->chapters.at(1).sha, sync::normaliseTranscriptJson(R"([[{"w":"Hi","s":0,"e":300,"c":1.0}]])", 1000, 1000)->sha256);
  EXPECT_FALSE(facts->documentDigest);
  EXPECT_FALSE(facts->artifactUsable);

  // Replaces the second transcript with a word that has a start but no text or end. The first is
  // still good, yet no facts come back at all, whereas the broken document above cost only its
  // digest.
  write(QDir(work).filePath(QStringLiteral("x/transcripts/1.json")), R"([[{"s":0}]])");
  EXPECT_FALSE(await(bundleFactsOf(m, work, std::nullopt))) << "one transcript that does not normalise";
}

TEST_F(BundleImportFactsTest, WithoutThePhoneSideItsStoredJobsAndAliasesAnswer) {
  // Must be on disk before diskSide() is called. B is still processing and so counts as live; R is
  // ready and doesn't.
  write(QDir(phoneDir()).filePath(QStringLiteral("jobs.json")),
        R"({"version":1,"aliases":[{"scheme":"isbn","value":"9","desktopBookId":"B"},{"scheme":"","value":"9","desktopBookId":"C"}],)"
        R"("jobs":[{"desktopBookId":"B","state":"processing"},{"desktopBookId":"R","state":"ready"}]})");
  const BundlePhoneSide side = diskSide();
  EXPECT_TRUE(await(side.phoneJobLive(QStringLiteral("B"))));
  EXPECT_FALSE(await(side.phoneJobLive(QStringLiteral("R"))));
  ASSERT_TRUE(side.importer);
  // The matcher knows the stored alias (the book itself is not here).
  EXPECT_FALSE(await(side.matcher->match(sync::WireIdentity{QStringLiteral("isbn"), QStringLiteral("9")}, {}, {}, 0)));
}

// A board that speaks only when the test adds a value. Both watch calls hand out the same stream,
// so boardActive() and boardLive() hear the same thing. It reports itself available, so an answer
// without a value comes from waiting and not from a missing service.
class ScriptedBoard : public repositories::TranscriptionService {
 public:
  using Stream = services::ValueStream<std::optional<repositories::TranscriptionJob>>;
  std::shared_ptr<Stream> stream = std::make_shared<Stream>();
  bool available() const override { return true; }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<Stream> watchActive() override { return stream; }
  std::shared_ptr<Stream> watch(const QString&) override { return stream; }
};

TEST_F(BundleImportFactsTest, TheBoardHoldsABookUnlessItSaysOtherwiseInTime) {
  auto board = std::make_shared<ScriptedBoard>();
  const auto limit = std::chrono::milliseconds(50);
  // Silence counts as yes: with nothing in the stream, both questions are answered true after 50
  // ms.
  EXPECT_TRUE(await(bundle::boardActive(board, kId, limit))) << "no word within the limit";
  EXPECT_TRUE(await(bundle::boardLive(board, kId, limit)));
  // An explicit "no job" is what frees the book. The value is added before anyone listens, so the
  // stream has to pass its latest value to a late listener; if it didn't, the limit would run out
  // and the answer would be true.
  board->stream->add(std::nullopt);
  EXPECT_FALSE(await(bundle::boardActive(board, kId, limit)));
  EXPECT_FALSE(await(bundle::boardLive(board, kId, limit)));
  repositories::TranscriptionJob paused;
  paused.bookId = kId;
  // Paused is where the two questions part: the job isn't active, but it is still live.
  paused.status = repositories::TranscriptStatus::paused;
  board->stream->add(paused);
  EXPECT_FALSE(await(bundle::boardActive(board, kId, limit)));
  EXPECT_TRUE(await(bundle::boardLive(board, kId, limit)));
}

}  // namespace
}  // namespace vn::bundle
