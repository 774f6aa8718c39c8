// The book matcher over a real library database and books folder: which
// strategy finds which book, the cached per-file work, the transcript state
// and the phone's own file ids of uploaded books.
#include "desktop/data/phone/jobs/book_matcher.h"

#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/result_manifest.h"
#include "shared/core/sync/wire_patterns.h"
#include "tests/desktop/data/phone/jobs/library_fixture.h"

namespace vn::phoneengine {
namespace {

using vn::test::await;
using BookMatcherTest = testing::LibraryFixture;

// Transcript files are kept only for books with UUID ids.
const QString kT = QStringLiteral("7d3c1b2a-0000-4000-8000-000000000001");

TEST_F(BookMatcherTest, StrategiesRunInOrderAndTheNewestBookWins) {
  const QByteArray audio(4096, 'a');
  addBook("old", 60'000, {{"old.mp3", audio}}, 1000);
  addBook("other", 60'000, {{"other.mp3", QByteArray(4096, 'b')}}, 500);
  addBook("new", 60'000, {{"new.mp3", audio}}, 2000);
  addBook("busy", 60'000, {{"busy.mp3", audio}}, 3000, [](db::BooksCompanion& r) { r.audioImportState = QString("importing"); });
  addBook("gone", 60'000, {{"gone.mp3", audio}}, 4000,
          [](db::BooksCompanion& r) { r.deletedAt = std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(5000)); });

  // Nothing to go by: nothing is read.
  EXPECT_EQ(matchBy(std::nullopt, 60'000), std::nullopt);
  EXPECT_EQ(prints, 0);

  const auto identity = await(matcher->identityOf("old"));
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->scheme, "src1");
  EXPECT_EQ(identity->value, await(audio::computeAudioFingerprint(QDir(books).filePath("old.mp3"), 60'000)));
  EXPECT_EQ(hitBook(identity, 60'000), "new");
  EXPECT_EQ(hitBook(identity, 61'000), "new");
  EXPECT_EQ(hitBook(identity, 61'001), std::nullopt);
  EXPECT_EQ(hitBook(sync::WireIdentity{"isbn", identity->value}, 60'000), std::nullopt);

  // An alias wins; one to a deleted book is passed over; an importing book
  // can still be reached through one.
  store->putAlias({"src1", identity->value, "old"});
  EXPECT_EQ(hitBook(identity, 60'000), "old");
  store->putAlias({"src1", identity->value, "gone"});
  EXPECT_EQ(hitBook(identity, 60'000), "new");
  // An alias to a live book whose own files have another identity hides
  // no book whose files have it; with no such book, it still stands.
  ASSERT_NE(await(matcher->identityOf("other")), identity);
  store->putAlias({"src1", identity->value, "other"});
  EXPECT_EQ(hitBook(identity, 60'000), "new");
  const sync::WireIdentity drifted{"src1", QString(64, '0')};
  store->putAlias({"src1", drifted.value, "other"});
  EXPECT_EQ(hitBook(drifted, 60'000), "other");
  store->putAlias({"isbn", "978", "busy"});
  EXPECT_EQ(hitBook(sync::WireIdentity{"isbn", "978"}, 1), "busy");
  EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
}

TEST_F(BookMatcherTest, TheCanonicalStrategyNeedsEveryHashAndTheSameChapters) {
  const QByteArray first(3000, 'x');
  const QByteArray second(5000, 'y');
  addBook("two", 20'000, {{"two-a.mp3", first}, {"two-b.mp3", second}}, 1000);
  const std::vector<sync::WireCanonical> canonical{{"p1", storage::sha256Hex(first), 10'000},
                                                   {"p2", storage::sha256Hex(second), 10'000}};
  std::vector<sync::WireChapter> chapters(2);
  chapters[0].chapterId = "p1";
  chapters[0].ordinal = 0;
  chapters[0].durationMs = 10'040;
  chapters[1].chapterId = "p2";
  chapters[1].ordinal = 1;
  chapters[1].durationMs = 9'960;
  const auto hit = matchBy(std::nullopt, 0, canonical, chapters);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->desktopBookId, "two");
  EXPECT_TRUE(hit->topologyMatch);
  ASSERT_EQ(hit->desktopChapters.size(), 2u);
  EXPECT_EQ(hit->desktopChapters[0].chapterId, "c0");
  EXPECT_EQ(hit->transcript.state, "none");

  chapters[1].durationMs = 9'949;  // 51 ms off
  EXPECT_EQ(matchBy(std::nullopt, 0, canonical, chapters), std::nullopt);
  chapters[1].durationMs = 10'000;
  EXPECT_EQ(matchBy(std::nullopt, 0, {canonical[0], {"p2", QString(64, 'f'), 1}}, chapters), std::nullopt);
  // Hashed once per file state, then from the cache, also after a reload.
  EXPECT_EQ(hashes, 2);
  await(store->flush());
  auto reloaded = std::make_shared<PhoneJobStore>(dir.filePath("phone"));
  await(reloaded->load());
  store = reloaded;
  matcher = makeMatcher();
  EXPECT_TRUE(matchBy(std::nullopt, 0, canonical, chapters));
  EXPECT_EQ(hashes, 2);
}

TEST_F(BookMatcherTest, AManyFileIdentityIgnoresFileOrderAndFollowsFileChanges) {
  const QByteArray a(2048, 'a');
  const QByteArray b(2048, 'b');
  addBook("ab", 20'000, {{"ab-1.mp3", a}, {"ab-2.mp3", b}}, 1000);
  addBook("ba", 20'000, {{"ba-1.mp3", b}, {"ba-2.mp3", a}}, 2000);
  const auto ab = await(matcher->identityOf("ab"));
  const auto ba = await(matcher->identityOf("ba"));
  ASSERT_TRUE(ab && ba);
  EXPECT_EQ(ab->scheme, "src-multi1");
  EXPECT_EQ(*ab, *ba);
  EXPECT_EQ(prints, 4);
  await(matcher->identityOf("ab"));
  EXPECT_EQ(prints, 4);  // from the cache

  // A touched file is read again and its old entry goes.
  const QString touched = QDir(books).filePath("ab-1.mp3");
  const auto before = store->cached("ab", touched + "|2048|" + QString::number(QFileInfo(touched).lastModified().toMSecsSinceEpoch()) + "|10000");
  ASSERT_TRUE(before);
  QFile file(touched);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
  file.close();
  await(matcher->identityOf("ab"));
  EXPECT_EQ(prints, 5);
  EXPECT_FALSE(store->cached("ab", before->fileKey));

  // A missing file: no identity, and the file list says which.
  QFile::remove(touched);
  EXPECT_EQ(await(matcher->identityOf("ab")), std::nullopt);
  EXPECT_EQ(failures.size(), 1);
  try {
    await(matcher->audioFilesOf("ab"));
    FAIL() << "no error";
  } catch (const platform::FileSystemError& e) {
    EXPECT_EQ(e.message(), "file missing");
  }
}

TEST_F(BookMatcherTest, TheTranscriptStateIsCompleteOnlyWhenEveryChapterIsValid) {
  addBook(kT, 20'000, {{"t-1.mp3", QByteArray(100, '1')}, {"t-2.mp3", QByteArray(100, '2')}}, 1000);
  EXPECT_EQ(await(matcher->transcriptOf(kT)).state, "none");
  transcribe(kT, 0, 10'000);
  transcribe(kT, 1, 10'000, false);
  auto state = await(matcher->transcriptOf(kT));
  EXPECT_EQ(state.state, "partial");
  EXPECT_DOUBLE_EQ(state.pct, 75.0);
  transcribe(kT, 1, 10'000);
  state = await(matcher->transcriptOf(kT));
  EXPECT_EQ(state.state, "complete");
  EXPECT_DOUBLE_EQ(state.pct, 100.0);
  ASSERT_TRUE(state.sha256);
  const QByteArray body = R"([[{"w":"Hello","s":0,"e":400,"c":1.0},{"w":"there","s":450,"e":900,"c":1.0}]])";
  EXPECT_EQ(*state.sha256, sync::transcriptArtifactSha({{"transcript", std::nullopt, "c0", body.size(), storage::sha256Hex(body), std::nullopt},
                                                         {"transcript", std::nullopt, "c1", body.size(), storage::sha256Hex(body), std::nullopt}}));
  const auto facts = await(matcher->chapterTranscriptsOf(kT));
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_TRUE(facts[1].transcriptValid && facts[1].coverageReady);

  // Complete on record, but one transcript does not hold: partial, below 100.
  transcribe(kT, 1, 10'000, true, true);
  state = await(matcher->transcriptOf(kT));
  EXPECT_EQ(state.state, "partial");
  EXPECT_LE(state.pct, 99.0);
  EXPECT_FALSE(state.sha256);
  EXPECT_FALSE(await(matcher->chapterTranscriptsOf(kT))[1].transcriptValid);
  EXPECT_EQ(await(matcher->transcriptOf("nobody")).state, "none");
}

TEST_F(BookMatcherTest, AnUploadedBookAnswersWithThePhonesFileIds) {
  addBook("up-1", 20'000, {{"up-1/phone-a.m4a", QByteArray(100, 'a')}, {"up-1/phone-b.m4a", QByteArray(100, 'b')}}, 1000);
  addBook("other", 20'000, {{"elsewhere/phone-a.m4a", QByteArray(100, 'c')}, {"elsewhere/phone-b.m4a", QByteArray(100, 'd')}}, 2000);
  const auto chapters = await(matcher->pcChaptersOf("up-1"));
  ASSERT_EQ(chapters.size(), 2u);
  EXPECT_EQ(chapters[0].chapter.chapterId, "c0");
  EXPECT_EQ(chapters[0].chapter.fileId, "phone-a");
  EXPECT_EQ(chapters[1].chapter.fileId, "phone-b");
  const auto files = await(matcher->audioFilesOf("up-1"));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].fileId, "phone-b");
  EXPECT_EQ(await(matcher->pcChaptersOf("other"))[1].chapter.fileId, "c1");

  // Seeding takes the verified hashes instead of reading the files.
  std::map<QString, QString> known;
  for (const auto& f : files) known[f.path] = QString(64, 'e');
  await(matcher->seedUploaded("up-1", known));
  EXPECT_EQ(hashes, 0);
  PhoneJobStore reread(dir.filePath("phone"));
  await(reread.load());
  int seeded = 0;
  for (const auto& f : files) {
    const QFileInfo info(f.path);
    const auto entry = reread.cached("up-1", f.path + "|100|" + QString::number(info.lastModified().toMSecsSinceEpoch()) + "|10000");
    seeded += entry && entry->canonicalSha == QString(64, 'e');
  }
  EXPECT_EQ(seeded, 2);
}

TEST_F(BookMatcherTest, OnlyFilesOfTheDesktopsOwnSourcesAreRead) {
  addBook("elsewhere", 20'000, {{"far/a.mp3", QByteArray(100, 'a')}, {"far/b.mp3", QByteArray(100, 'b')}}, 1000);
  // The second file is known by a source of another kind: not a path here.
  await(db->customStatement("UPDATE audio_sources SET source_kind = 'content_uri' WHERE id = 'src-elsewhere-1'"));
  EXPECT_EQ(await(matcher->identityOf("elsewhere")), std::nullopt);
  EXPECT_EQ(prints, 1);  // the first file only
  try {
    await(matcher->audioFilesOf("elsewhere"));
    FAIL() << "no error";
  } catch (const platform::FileSystemError& e) {
    EXPECT_EQ(e.message(), "source unavailable");
  }
}

TEST_F(BookMatcherTest, ChapterIdsAndTitlesAreMadeFitForTheWire) {
  // A book of no chapter rows is one chapter in one file, both "book-0".
  addBook("whole", 42'000, {{"whole.mp3", QByteArray(100, 'w')}}, 1000);
  const auto whole = await(matcher->pcChaptersOf("whole"));
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].chapterIndex, 0);
  EXPECT_EQ(whole[0].chapter.chapterId, "book-0");
  EXPECT_EQ(whole[0].chapter.fileId, "book-0");
  EXPECT_EQ(whole[0].chapter.startMs, 0);
  EXPECT_EQ(whole[0].chapter.endMs, 42'000);
  EXPECT_EQ(whole[0].chapter.durationMs, 42'000);
  EXPECT_EQ(whole[0].chapter.title, std::nullopt);
  const auto wholeFiles = await(matcher->audioFilesOf("whole"));
  ASSERT_EQ(wholeFiles.size(), 1u);
  EXPECT_EQ(wholeFiles[0].fileId, "book-0");

  const QString clef = QString::fromUcs4(U"\U0001D11E", 1);  // two UTF-16 units, the first a high surrogate
  const struct {
    QString chapterId;
    QString title;
    QString wireId;
    std::optional<QString> wireTitle;
  } cases[] = {
      {"", "Plain", "idx-0", QString("Plain")},                               // no id: "idx:0" on the wire as "idx-0"
      {"a:b", QString(150, 'x'), "a-b", QString(100, 'x')},                   // cut to 100 units
      {QString(70, 'z'), QString(99, 'y') + clef + "tail", "idx-2", QString(99, 'y')},  // a pair is never split
      {"ok", QString(100, 'v'), "ok", QString(100, 'v')},
      {"has space", "", "idx-4", std::nullopt},
  };
  const QString id = "laid";
  await(db->insert(db->books(), db::BooksCompanion::insert(id, "Laid out", write(QDir(books).filePath("laid-0.mp3"), "0"),
                                                          50'000, QDateTime::fromSecsSinceEpoch(2000))));
  qint64 index = 0;
  for (const auto& c : cases) {
    db::BookChaptersCompanion::InsertOptions options;
    options.chapterId = c.chapterId;
    const QString path = write(QDir(books).filePath("laid-" + QString::number(index) + ".mp3"), QByteArray(10, char('0' + index)));
    await(db->insert(db->bookChapters(), db::BookChaptersCompanion::insert(id, index, c.title, path, 10'000, options)));
    ++index;
  }
  const auto chapters = await(matcher->pcChaptersOf(id));
  ASSERT_EQ(chapters.size(), std::size(cases));
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const auto& wire = chapters[i].chapter;
    EXPECT_EQ(wire.chapterId, cases[i].wireId) << i;
    EXPECT_TRUE(sync::isValidWireId(wire.chapterId)) << i;
    EXPECT_EQ(wire.fileId, cases[i].wireId) << i;  // each chapter has a file of its own
    EXPECT_EQ(wire.title, cases[i].wireTitle) << i;
    EXPECT_EQ(wire.ordinal, qint64(i));
    EXPECT_EQ(wire.startMs, qint64(i) * 10'000);
  }
}

}  // namespace
}  // namespace vn::phoneengine
