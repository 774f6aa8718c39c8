// The facts an import plans with, over a real library: the bundle's job
// book, the local chapters' transcripts, the bundle's own, what the phone
// side and the board say about a book, and which local chapter a bundle's
// narration offset lands on.
#include "desktop/services/bundle/bundle_import_facts.h"

#include "desktop/services/bundle/bundle_import_commit.h"

#include "shared/core/services/async_value.h"
#include "shared/core/sync/transcript_normalise.h"
#include "tests/support/bundle/bundle_import_fixture.h"

namespace vn::bundle {
namespace {

using test::BundleImportFixture;
using vn::test::await;

// Checks the facts an import is planned from, using the fixture's database and files with small
// hand-made manifests. Most tests put books, transcripts or stored phone jobs in place first,
// build the phone side from disk where they need it, and await one fact function whose result they
// compare. The limits are tested at their edges, such as 100 ms against 101 ms of coverage
// difference. The last test follows a narration offset from the manifest's chapter id through the
// chapter number to the local index.
const QString kId = QStringLiteral("5e0c3a1e-0000-4000-8000-00000000f001");

class BundleImportFactsTest : public BundleImportFixture {
 protected:
  // Supplies no running phone side and a waiting time of zero, so the answers come from what is
  // stored under phoneDir(). The folder callback captures this, so the result must not outlive the
  // test.
  BundlePhoneSide diskSide() {
    PhoneSideSources sources;
    // Points at the DAO inside the database but shares ownership of the database itself, which
    // therefore stays open as long as the DAO is held.
    sources.dao = std::shared_ptr<db::BookDao>(db, &db->bookDao());
    sources.paths = paths;
    sources.locks = locks;
    sources.phoneFolder = [this] { return phoneDir(); };
    sources.probe = probe();
    sources.readyLimit = std::chrono::milliseconds(0);
    return await(phoneSideFor(std::move(sources)));
  }
};

// Builds a manifest with one chapter per pair, numbered from 0 with ids c0, c1 and so on. The
// audio files are f1 and f2 whatever the chapters refer to, so a file can be listed that no
// chapter uses.
sync::BundleManifest bundleManifest(sync::WireTopology topology, std::vector<std::pair<QString, qint64>> chapterFiles) {
  sync::BundleManifest m;
  m.book.title = QStringLiteral(" T ");
  m.book.topology = topology;
  m.book.identity = sync::WireIdentity{QStringLiteral("src1"), QStringLiteral("x")};
  qint64 ordinal = 0;
  for (const auto& [fileId, ms] : chapterFiles) {
    sync::WireChapter c;
    c.chapterId = QStringLiteral("c") + QString::number(ordinal);
    // The id above was made from the same value before this increment, so the chapter with id c1
    // has ordinal 1.
    c.ordinal = ordinal++;
    c.durationMs = ms;
    c.fileId = fileId;
    m.book.chapters.push_back(c);
    // The book's length is kept equal to the sum of its chapters, which the embedded timeline case
    // relies on.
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
  // f2 serves two chapters, so its length is 250 + 50 = 300, while f1 keeps the 100 of its single
  // chapter.
  const auto separate = jobBookOfBundle(bundleManifest(sync::WireTopology::separateFiles, {{"f1", 100}, {"f2", 250}, {"f2", 50}}));
  ASSERT_EQ(separate.canonical.size(), 2u);
  EXPECT_EQ(separate.canonical[0].durationMs, 100);
  EXPECT_EQ(separate.canonical[1].durationMs, 300) << "the sum of the file's chapters";
  EXPECT_EQ(separate.claimedIdentity, separate.identity);
  // With one embedded timeline each file gets the whole length, 100 + 250 = 350, including f2,
  // which no chapter names here.
  const auto embedded = jobBookOfBundle(bundleManifest(sync::WireTopology::embeddedTimeline, {{"f1", 100}, {"f1", 250}}));
  EXPECT_EQ(embedded.canonical[0].durationMs, 350) << "the book's length";
  EXPECT_EQ(embedded.canonical[1].durationMs, 350);
}

TEST_F(BundleImportFactsTest, ALocalTranscriptCountsWhenItsCoverageFitsItsChapter) {
  addBook(kId, {1500, 1500, 1500});
  // The chapter lasts 1500 ms, so this coverage sits exactly on the accepted difference and the
  // next one is 1 ms beyond it.
  addTranscript(kId, 0, 1600);  // 100 ms off
  addTranscript(kId, 1, 1601);  // 101 ms off
  // The length fits exactly, so only the missing completeness can rule this transcript out.
  addTranscript(kId, 2, 1500, false);
  // The callback says yes for any book, which is where boardLive below comes from.
  CandidateSources sources{db, diskSide(), [](QString) -> QCoro::Task<bool> { co_return true; }, paths};
  const auto candidate = await(candidateOf(sources, kId, sync::BundleManifest{}));
  ASSERT_TRUE(candidate);
  EXPECT_EQ(candidate->title, QStringLiteral("Title ") + kId);
  EXPECT_TRUE(candidate->facts.boardLive);
  EXPECT_FALSE(candidate->facts.pcJobLive);
  ASSERT_EQ(candidate->facts.chapters.size(), 3u);
  EXPECT_TRUE(candidate->facts.chapters[0].hasTranscript);
  EXPECT_TRUE(candidate->facts.chapters[0].sha);
  EXPECT_FALSE(candidate->facts.chapters[1].hasTranscript);
  EXPECT_FALSE(candidate->facts.chapters[2].hasTranscript) << "incomplete";
  EXPECT_EQ(candidate->pcChapterIdAt.at(1), QStringLiteral("c1"));
  // An id without a book gives an empty result, not a candidate with empty facts.
  EXPECT_FALSE(await(candidateOf(sources, QStringLiteral("absent"), sync::BundleManifest{})));

  // Only the row changes and the transcript stays as written, so the new answer comes from the
  // chapter length alone. This chapter had a counted transcript a moment ago.
  await(db->customStatement(QStringLiteral("UPDATE book_chapters SET duration_ms = 0 WHERE chapter_index = 0")));
  const auto zero = await(candidateOf(sources, kId, sync::BundleManifest{}));
  ASSERT_TRUE(zero);
  EXPECT_FALSE(zero->facts.chapters[0].hasTranscript) << "a chapter of no length never has one";
}

TEST_F(BundleImportFactsTest, TheBundlesTranscriptsMustAllNormaliseButABrokenDocumentOnlyLosesItsDigest) {
  sync::BundleManifest m = bundleManifest(sync::WireTopology::separateFiles, {{"f1", 1000}, {"f2", 1000}});
  const QString work = out(QStringLiteral("work"));
  for (int i : {0, 1}) {
    sync::BundleFile t;
    t.role = QStringLiteral("transcript");
    t.chapterId = QStringLiteral("c") + QString::number(i);
    t.path = QStringLiteral("transcripts/") + QString::number(i) + QStringLiteral(".json");
    m.files.push_back(t);
    // Extracted files lie under x/ in the work folder, at the path the manifest gives them.
    write(QDir(work).filePath(QStringLiteral("x/") + t.path), R"([[{"w":"Hi","s":0,"e":300,"c":1.0}]])");
  }
  sync::BundleFile document;
  document.role = QStringLiteral("ebook_document");
  document.path = QStringLiteral("ebook/document.json");
  m.files.push_back(document);
  // The manifest now claims an e-book whose document is not JSON. That costs only the digest and
  // the artifact's usability; the audio and transcript facts still come back.
  m.ebook = sync::BundleEbook{};
  write(QDir(work).filePath(QStringLiteral("x/ebook/document.json")), "not json");
  const auto facts = await(bundleFactsOf(m, work, std::nullopt));
  ASSERT_TRUE(facts);
  EXPECT_TRUE(facts->hasAudio);
  EXPECT_EQ(facts->chapters.size(), 2u);
  // The digest is taken over the normalised transcript, not over the raw bytes of the extracted
  // file.
  EXPECT_EQ(facts->chapters.at(1).sha, sync::normaliseTranscriptJson(R"([[{"w":"Hi","s":0,"e":300,"c":1.0}]])", 1000, 1000)->sha256);
  EXPECT_FALSE(facts->documentDigest);
  EXPECT_FALSE(facts->artifactUsable);

  // The word has a start but neither text nor end. Transcript 0 is still good, yet the whole
  // result is empty, so a caller never gets facts for only part of the transcripts.
  write(QDir(work).filePath(QStringLiteral("x/transcripts/1.json")), R"([[{"s":0}]])");
  EXPECT_FALSE(await(bundleFactsOf(m, work, std::nullopt))) << "one transcript that does not normalise";
}

TEST_F(BundleImportFactsTest, WithoutThePhoneSideItsStoredJobsAndAliasesAnswer) {
  // Written before diskSide() builds the side that has to answer from it. B is still processing
  // and counts as live; R is ready and does not.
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

// A board that says only what the test adds to its stream. Both watch calls hand out the same
// stream, so one added value answers every question put to the board.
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
  // Silence counts as yes: a board that has not spoken within 50 ms must be taken to hold the
  // book.
  EXPECT_TRUE(await(bundle::boardActive(board, kId, limit))) << "no word within the limit";
  EXPECT_TRUE(await(bundle::boardLive(board, kId, limit)));
  // The value is added before the question is asked, so the answer rests on the stream giving its
  // latest value to a later listener. An explicit "no job" releases the book for both questions.
  board->stream->add(std::nullopt);
  EXPECT_FALSE(await(bundle::boardActive(board, kId, limit)));
  EXPECT_FALSE(await(bundle::boardLive(board, kId, limit)));
  repositories::TranscriptionJob paused;
  paused.bookId = kId;
  // A paused job separates the two questions: it is not active, but it is still live.
  paused.status = repositories::TranscriptStatus::paused;
  board->stream->add(paused);
  EXPECT_FALSE(await(bundle::boardActive(board, kId, limit)));
  EXPECT_TRUE(await(bundle::boardLive(board, kId, limit)));
}

// The bundle names the offset's chapter by its id; the manifest gives that
// chapter's number, and the local chapter with the same number takes the
// offset under its own index, whatever the order of the manifest's list.
TEST_F(BundleImportFactsTest, ABundleOffsetLandsOnTheLocalChapterOfTheSameNumberUnderItsOwnIndex) {
  // Local chapter rows at indexes 2, 5 and 7: their numbers are 0, 1 and 2.
  const QString id = QStringLiteral("m1");
  await(db->insert(db->books(), db::BooksCompanion::insert(id, QStringLiteral("Title m1"), id + QStringLiteral("__2.mp3"), 3000,
                                                           QDateTime::fromSecsSinceEpoch(1714557600))));
  // The gaps keep index and number apart: index 5 is number 1, so code that confuses the two
  // cannot pass.
  for (const int index : {2, 5, 7}) {
    const QString audio = id + QStringLiteral("__") + QString::number(index) + QStringLiteral(".mp3");
    write(inBooks(audio), QByteArray(2048, 'a'));
    db::BookChaptersCompanion::InsertOptions options;
    // The local ids are c2, c5 and c7, none of which the manifest uses, so a match by chapter id
    // is impossible.
    options.chapterId = QStringLiteral("c") + QString::number(index);
    await(db->insert(db->bookChapters(), db::BookChaptersCompanion::insert(id, qint64(index), QStringLiteral("Chapter %1").arg(index),
                                                                           inBooks(audio), 1000, options)));
  }
  const BundlePhoneSide side = diskSide();
  ASSERT_TRUE(side.matcher);
  const auto local = await(side.matcher->pcChaptersOf(id));
  ASSERT_EQ(local.size(), 3u);
  // The table below rests on this numbering, so it is confirmed before any offset is tried.
  ASSERT_EQ(local[1].chapterIndex, 5);
  ASSERT_EQ(local[1].chapter.ordinal, 1);

  // The manifest lists its chapters out of their order.
  sync::BundleManifest manifest;
  // m-b stands first but has number 1. Going by list position would put its offset on index 2,
  // where number 1 belongs to index 5.
  for (const auto& [chapterId, ordinal] : std::vector<std::pair<QString, qint64>>{{"m-b", 1}, {"m-a", 0}, {"m-c", 2}, {"m-d", 3}}) {
    sync::WireChapter c;
    c.chapterId = chapterId;
    c.ordinal = ordinal;
    c.durationMs = 1000;
    manifest.book.chapters.push_back(c);
  }
  struct Case {
    const char* chapterId;
    std::optional<int> localIndex;  // none: nothing is adopted
  } cases[] = {
      {"m-b", 5},            // first in the list, number 1
      {"m-a", 2},            // number 0
      {"m-c", 7},            // number 2
      {"m-d", std::nullopt},  // number 3: this book has no such chapter
      {"m-x", std::nullopt},  // a chapter the manifest does not list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chapterId);
    std::vector<std::pair<QString, int>> adopted;
    BundleCommitServices services;
    // Records the target instead of storing anything. The list is captured by reference and the
    // callback lives in services, so both must last until the await below has ended.
    services.adoptTranscriptOffset = [&adopted](QString bookId, int chapterIndex, sync::BundleTranscriptOffset offset) -> QCoro::Task<bool> {
      EXPECT_EQ(offset.offsetMs, 420);
      adopted.emplace_back(bookId, chapterIndex);
      co_return true;
    };
    // A copy for each case, so an offset set for one chapter is not carried into the next.
    sync::BundleManifest withOffset = manifest;
    withOffset.transcriptOffset = sync::BundleTranscriptOffset{420, QString(c.chapterId), QString(16, QLatin1Char('a')), 10, 1.0};
    await(adoptBundleOffsets(services, side.matcher, id, withOffset));
    if (c.localIndex) {
      // Exactly one adoption is expected. For m-a that is number 0, which is local index 2.
      ASSERT_EQ(adopted.size(), 1u);
      EXPECT_EQ(adopted[0], (std::pair<QString, int>{id, *c.localIndex}));
    } else {
      // Both empty cases end here for different reasons: m-d has number 3, which no local chapter
      // has, and m-x has no number because the manifest does not list it.
      EXPECT_TRUE(adopted.empty());
    }
  }
}

}  // namespace
}  // namespace vn::bundle
