// Relinking over a real library database file, real picked files with their
// real fingerprints and a real books folder: single-file books, judgements,
// pairing, the commit steps, what a failure leaves, and the id a commit
// returns.
#include "shared/features/library/relink_service.h"

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/dao_errors.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/new_library_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::library {
namespace {

using audioingest::CommittedLocalAudioSource;
using audioingest::LocalAudioSelectionBatch;
using test::await;

// Drives the relink service from picked files to changed rows and compares the database, the books
// folder and the picker's records with what each step should leave. Stored sources mostly point to
// paths under "old" that are not written, while the picks are real files, so names, sizes and
// fingerprints can be made to agree or differ at will. The usual path is addSource and addBook,
// then pick, planBatch and commitBatch, or pick and commit for a single file. The fixture's
// service, its dao and the tests share one database, and rows are read again after a commit
// because earlier copies do not change with it.
const QDateTime kAdded = QDateTime::fromSecsSinceEpoch(1714557600);
// Chapter ids and transcript file names are built from this id, as in "<id>-c1" and
// "<id>.1.transcript.json".
const QString kBook = QStringLiteral("6f1c2a9e-5b1d-4c8e-9a47-1d2e3f4a5b6c");

// The desktop picker over given paths, with a commit the test can bend.
class TestPicker : public audioingest::DesktopLocalAudioPicker {
 public:
  // The callback reads paths when a pick is made, not at construction, so a test sets the list
  // just before picking.
  TestPicker()
      : DesktopLocalAudioPicker([this](bool) -> QCoro::Task<std::optional<QStringList>> { co_return paths; }) {}
  QStringList paths;
  int commits = 0;
  // Set by a test to make commit return one source fewer than was picked, or to give its first
  // source a token that no selection has.
  bool dropLast = false;
  bool renameToken = false;
  QStringList released;
  // Does the real commit first and bends the result afterwards. The counter goes up before any of
  // this, so a count of 0 proves that the service gave up before committing.
  QCoro::Task<std::vector<CommittedLocalAudioSource>> commit(LocalAudioSelectionBatch batch) override {
    ++commits;
    std::vector<CommittedLocalAudioSource> committed = co_await DesktopLocalAudioPicker::commit(batch);
    // Marks every source as one to give back on failure, so that a rollback reaches
    // releasePersisted and can be seen in the released list.
    for (CommittedLocalAudioSource& source : committed) source.releaseOnRollback = true;
    if (dropLast && !committed.empty()) committed.pop_back();
    if (renameToken && !committed.empty()) committed.front().token += "-other";
    co_return committed;
  }
  // Notes the token and leaves the file alone. The tokens stand in call order, and the tests
  // compare them with the picked paths.
  QCoro::Task<void> releasePersisted(CommittedLocalAudioSource source) override {
    released << source.token;
    co_return;
  }
};

class RelinkServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    books = paths->books();
    database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
    // This pointer shares ownership of the database but points at the dao inside it, so the dao
    // cannot outlive the object it belongs to.
    dao = std::shared_ptr<db::BookDao>(database, &database->bookDao());
    service = std::make_shared<RelinkService>(dao, paths, picker);
  }

  // Creates the parent folders, writes the bytes and returns the full path, which is also the
  // token of the selection made from it. The file closes when the function returns, so its bytes
  // are on disk before anyone measures or fingerprints it.
  QString file(const QString& relative, const QByteArray& bytes) {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  std::optional<QString> fingerprintOf(const QString& path) {
    return await(audio::AudioSourceResolver::fingerprintFile(path));
  }
  // The locator need not exist on disk. The display name is taken from its last component, and a
  // size or fingerprint left out is stored as unknown.
  void addSource(const QString& id, const QString& locator, std::optional<qint64> size = std::nullopt,
                 std::optional<QString> fingerprint = std::nullopt) {
    db::AudioSourceRecordsCompanion::InsertOptions o;
    o.sizeBytes = size;
    o.fingerprint = fingerprint;
    await(database->insert(database->audioSourceRecords(),
                           db::AudioSourceRecordsCompanion::insert(id, "desktop_path", locator,
                                                                   QFileInfo(locator).fileName(), kAdded, o)));
  }
  // A book whose chapter i plays from source sources[i] (none for "").
  void addBook(const QString& id, const QStringList& sources, const QStringList& names) {
    // Positions of 500 and 700 and a ready transcript give every book something to lose, so a
    // reset shows as 0 or false and a kept value as the old number. The sources list must not be
    // empty, and names needs an entry for each source.
    db::BooksCompanion::InsertOptions o;
    o.lastPositionMs = 500;
    o.transcriptReady = true;
    if (!sources.front().isEmpty()) o.audioSourceId = std::optional<QString>(sources.front());
    await(database->insert(database->books(),
                           db::BooksCompanion::insert(id, "Title", names.front(), 3000, kAdded, o)));
    for (int i = 0; i < sources.size(); ++i) {
      db::BookChaptersCompanion::InsertOptions c;
      c.chapterId = id + "-c" + QString::number(i);
      if (!sources[i].isEmpty()) c.audioSourceId = std::optional<QString>(sources[i]);
      db::BookChaptersCompanion chapter = db::BookChaptersCompanion::insert(id, i, "Ch", names[i], 1000, c);
      chapter.lastPositionMs = 700;
      await(database->insert(database->bookChapters(), chapter));
    }
  }
  std::vector<db::BookChapter> chapters(const QString& id) { return await(dao->chaptersFor(id)); }
  db::Book book(const QString& id) { return await(dao->findById(id)).value(); }
  // Sets the picker's answer and goes through the service's own pick. An empty result makes
  // value() throw, which fails the test at once.
  LocalAudioSelectionBatch pick(const QStringList& paths) {
    picker->paths = paths;
    return await(service->pickMissingFiles()).value();
  }
  // Lists chapter and whole-book transcripts together. Two patterns are needed because a name
  // ending in ".transcript.state.json" does not end in ".transcript.json". QDir::Files leaves out
  // folders, even one with a matching name.
  QStringList transcripts() const {
    return QDir(books).entryList({"*.transcript.json", "*.transcript.state.json"}, QDir::Files, QDir::Name);
  }
  // Writes two files for the book and two for each chapter: 8 for three chapters, 6 for two.
  void writeTranscripts(int chapterCount) {
    file("support/books/" + kBook + ".transcript.json", "{}");
    file("support/books/" + kBook + ".transcript.state.json", "{}");
    for (int i = 0; i < chapterCount; ++i) {
      file(QStringLiteral("support/books/%1.%2.transcript.json").arg(kBook).arg(i), "{}");
      file(QStringLiteral("support/books/%1.%2.transcript.state.json").arg(kBook).arg(i), "{}");
    }
  }
  // Gives the message of a StateError, or an empty string when the task succeeds. An exception of
  // another type passes through and fails the test, so it cannot be taken for the expected
  // refusal.
  template <class Task>
  QString failure(Task task) {
    try {
      await(std::move(task));
    } catch (const db::StateError& e) {
      return e.message();
    }
    return QString();
  }

  // Declared before paths, whose initializer already asks it for a folder; members are set up in
  // the order of their declaration.
  QTemporaryDir dir;
  std::shared_ptr<storage::AppPaths> paths = test::pathsIn(dir.filePath("support"));
  QString books;
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<db::BookDao> dao;
  std::shared_ptr<TestPicker> picker = std::make_shared<TestPicker>();
  std::shared_ptr<RelinkService> service;
};

// A chapter held in memory with just the two fields the single-file check is given here; nothing
// goes to the database.
db::BookChapter chapterOf(std::optional<QString> source, const QString& path) {
  db::BookChapter c;
  c.audioSourceId = std::move(source);
  c.audioPath = path;
  return c;
}

TEST_F(RelinkServiceTest, SingleFileBooks) {
  EXPECT_TRUE(RelinkService::isSingleFile({}));
  // Without source ids the last path component decides, after either kind of slash: "a/x.mp3" and
  // "b\x.mp3" both give "x.mp3". The next check shows that letter case counts here, unlike in the
  // pairing by name.
  EXPECT_TRUE(RelinkService::isSingleFile({chapterOf(std::nullopt, "a/x.mp3"), chapterOf(std::nullopt, "b\\x.mp3")}));
  EXPECT_FALSE(RelinkService::isSingleFile({chapterOf(std::nullopt, "x.mp3"), chapterOf(std::nullopt, "X.mp3")}));
  // Once source ids are present they outweigh the paths: two sources with one path are two files,
  // and one source with two paths is a single file.
  EXPECT_FALSE(RelinkService::isSingleFile({chapterOf("s1", "x.mp3"), chapterOf("s2", "x.mp3")}));
  EXPECT_TRUE(RelinkService::isSingleFile({chapterOf("s1", "x.mp3"), chapterOf("s1", "y.mp3")}));
}

TEST_F(RelinkServiceTest, JudgementsByNameSizeAndFingerprint) {
  const QString picked = file("new/One.mp3", "aaaa");
  // The pick is "One.mp3" with 4 bytes. These sources vary one thing after another: same name but
  // for case, another name, a matching fingerprint, and a fingerprint that cannot match.
  addSource("same", dir.filePath("old/one.mp3"), 4);
  addSource("renamed", dir.filePath("old/two.mp3"), 4);
  addSource("printed", dir.filePath("old2/one.mp3"), 4, fingerprintOf(picked));
  addSource("misprinted", dir.filePath("old2/two.mp3"), 4, QStringLiteral("reference-v2:00"));
  const LocalAudioSelectionBatch batch = pick({picked});
  const audioingest::LocalAudioSelection s = batch.selections.front();
  EXPECT_EQ(await(service->compare(s, std::nullopt)), RelinkComparison::unknown);
  EXPECT_EQ(await(service->compare(s, QStringLiteral("ghost"))), RelinkComparison::unknown);
  // compare works without fingerprints, so an equal name and size are enough for a likely match.
  // The fuller assess below calls the same source unknown, because it has no stored fingerprint to
  // confirm it.
  EXPECT_EQ(await(service->compare(s, QStringLiteral("same"))), RelinkComparison::likelyMatch);
  EXPECT_EQ(await(service->compare(s, QStringLiteral("renamed"))), RelinkComparison::differs);
  struct Case {
    std::optional<QString> source;
    RelinkComparison expected;
  } cases[] = {{std::nullopt, RelinkComparison::unknown},
               {QStringLiteral("same"), RelinkComparison::unknown},
               {QStringLiteral("renamed"), RelinkComparison::differs},
               {QStringLiteral("printed"), RelinkComparison::likelyMatch},
               {QStringLiteral("misprinted"), RelinkComparison::differs}};
  for (const Case& c : cases) {
    const RelinkAssessment a = await(service->assess(batch, s, c.source));
    EXPECT_EQ(a.comparison, c.expected) << c.source.value_or("none").toStdString();
    // The pick's fingerprint is worked out even when there is no source to compare it with.
    EXPECT_EQ(a.fingerprint, fingerprintOf(picked));
  }
}

TEST_F(RelinkServiceTest, PairingByFingerprintThenNameThenOrder) {
  const QString a = file("new/x1.mp3", "first recording");
  const QString b = file("new/x2.mp3", "second recording");
  // The old names a.mp3 and b.mp3 match neither x1.mp3 nor x2.mp3, so a correct pairing can come
  // only from the fingerprints. Pairing by order would put b on the first chapter.
  addSource("sa", dir.filePath("old/a.mp3"), std::nullopt, fingerprintOf(a));
  addSource("sb", dir.filePath("old/b.mp3"), std::nullopt, fingerprintOf(b));
  addBook(kBook, {"sa", "sb"}, {"a.mp3", "b.mp3"});
  // Picked in the other order, paired crosswise by fingerprint.
  const RelinkBatchPlan crosswise = await(service->planBatch(pick({b, a}), chapters(kBook)));
  ASSERT_TRUE(crosswise.isComplete());
  EXPECT_EQ(crosswise.entries[0].selection.token, a);
  EXPECT_EQ(crosswise.entries[1].selection.token, b);
  EXPECT_EQ(crosswise.entries[0].assessment.comparison, RelinkComparison::likelyMatch);
  EXPECT_EQ(crosswise.entries[1].assessment.comparison, RelinkComparison::likelyMatch);

  // One fingerprint on two chapters: the first by index takes the pick.
  addSource("sa2", dir.filePath("old/c.mp3"), std::nullopt, fingerprintOf(a));
  addBook("twin", {"sa2", "sa"}, {"c.mp3", "d.mp3"});
  std::vector<db::BookChapter> twins = chapters("twin");
  // The chapters go in backwards, so the result shows that the plan goes by chapter index and not
  // by the order it was handed.
  std::reverse(twins.begin(), twins.end());
  const RelinkBatchPlan twin = await(service->planBatch(pick({b, a}), twins));
  ASSERT_EQ(twin.entries.size(), 2u);
  EXPECT_EQ(twin.entries[0].chapter.chapterIndex, 0);
  EXPECT_EQ(twin.entries[0].selection.token, a);
  EXPECT_EQ(twin.entries[1].selection.token, b) << "left to the pairing by order";
  EXPECT_EQ(twin.entries[1].assessment.comparison, RelinkComparison::differs);
}

TEST_F(RelinkServiceTest, PairingByNameIgnoresCaseAndLeavesTiesToOrder) {
  const QString one = file("p/ONE.mp3", "1111");
  const QString two = file("p/Two.mp3", "22");
  // Stored sizes against picked ones: 4 and 4 bytes for the first, 9 and 2 for the second. The
  // third source has no pick with its name.
  addSource("s1", dir.filePath("old/one.mp3"), 4);
  addSource("s2", dir.filePath("old/two.mp3"), 9);
  addSource("s3", dir.filePath("old/three.mp3"));
  addBook(kBook, {"s1", "s2", "s3"}, {"one.mp3", "two.mp3", "three.mp3"});
  const RelinkBatchPlan named = await(service->planBatch(pick({two, one}), chapters(kBook)));
  // Names settle both picks although they were made in the other order. That leaves nothing for
  // the third chapter, which is listed as unmatched and keeps the plan incomplete.
  ASSERT_EQ(named.entries.size(), 2u);
  EXPECT_EQ(named.entries[0].selection.token, one);
  EXPECT_EQ(named.entries[0].assessment.comparison, RelinkComparison::unknown) << "name and size agree, no prints";
  EXPECT_EQ(named.entries[1].selection.token, two);
  EXPECT_EQ(named.entries[1].assessment.comparison, RelinkComparison::differs) << "sizes differ";
  ASSERT_EQ(named.unmatchedChapters.size(), 1u);
  EXPECT_EQ(named.unmatchedChapters[0].chapterIndex, 2);
  EXPECT_FALSE(named.isComplete());

  // Two picks named like one chapter, and nothing else matching: order decides.
  const QString first = file("q1/one.mp3", "x");
  const QString second = file("q2/One.mp3", "y");
  const QString third = file("q3/zzz.mp3", "z");
  const RelinkBatchPlan ordered = await(service->planBatch(pick({second, third, first}), chapters(kBook)));
  ASSERT_EQ(ordered.entries.size(), 3u);
  // Both "One.mp3" and "one.mp3" fit the first chapter, so neither is paired by name. The picks
  // then go to chapters 0, 1 and 2 as they were made: second, third, first.
  EXPECT_EQ(ordered.entries[0].selection.token, second);
  EXPECT_EQ(ordered.entries[1].selection.token, third);
  EXPECT_EQ(ordered.entries[2].selection.token, first);
  EXPECT_EQ(ordered.entries[1].assessment.comparison, RelinkComparison::differs);
  EXPECT_TRUE(ordered.isComplete());
}

TEST_F(RelinkServiceTest, ABatchCommitRelinksResetsTheDifferentChaptersAndClearsEveryTranscript) {
  const QString a = file("new/a.mp3", "aaaa");
  const QString b = file("new/b.mp3", "bbbb");
  addSource("sa", dir.filePath("old/a.mp3"), 4);
  addSource("sb", dir.filePath("old/b.mp3"), 4);
  addSource("shared", dir.filePath("old/s.mp3"), 4);
  addBook(kBook, {"sa", "sb", "shared"}, {"a.mp3", "b.mp3", "s.mp3"});
  // A second book on "sb" lets the commit show both outcomes for a replaced source: removed when
  // unused, kept when another book needs it.
  addBook("other", {"sb"}, {"b.mp3"});
  writeTranscripts(3);

  std::vector<db::BookChapter> missing = chapters(kBook);
  // The last chapter is left out as if its file were still there, so the plan is complete with two
  // picks for a book of three chapters.
  missing.pop_back();
  const LocalAudioSelectionBatch batch = pick({a, b});
  const RelinkBatchPlan plan = await(service->planBatch(batch, missing));
  // The empty set says that no chapter got a different recording, so positions and all 8
  // transcript files must survive.
  await(service->commitBatch(batch, book(kBook), {}, plan));
  std::vector<db::BookChapter> after = chapters(kBook);
  const db::AudioSourceRecord first =
      await(dao->audioSources().findAudioSource(after[0].audioSourceId.value())).value();
  EXPECT_EQ(first.locator, a);
  EXPECT_EQ(first.fingerprint, fingerprintOf(a));
  EXPECT_EQ(after[0].lastPositionMs, 700) << "the same recording keeps its progress";
  EXPECT_EQ(transcripts().size(), 8u);
  EXPECT_FALSE(await(dao->audioSources().findAudioSource("sa")).has_value()) << "an unused old source goes";
  EXPECT_TRUE(await(dao->audioSources().findAudioSource("sb")).has_value()) << "another book still plays from it";

  // Again with the second chapter called a different recording.
  const QString c = file("newer/b.mp3", "cccc");
  const LocalAudioSelectionBatch again = pick({c});
  // Read again from the database, because the first commit gave this chapter a new source id.
  std::vector<db::BookChapter> second{chapters(kBook)[1]};
  const RelinkBatchPlan one = await(service->planBatch(again, second));
  await(service->commitBatch(again, book(kBook), {kBook + "-c1"}, one));
  after = chapters(kBook);
  // Only the chapter named in the set goes back to 0. The transcripts are treated as a whole: the
  // files of the other chapters and of the book go too, and the book is no longer marked as
  // transcribed.
  EXPECT_EQ(after[1].lastPositionMs, 0);
  EXPECT_EQ(after[0].lastPositionMs, 700);
  EXPECT_FALSE(book(kBook).transcriptReady);
  EXPECT_TRUE(transcripts().isEmpty()) << transcripts().join(", ").toStdString();
}

TEST_F(RelinkServiceTest, BatchFailuresKeepOnlyWhatWasDoneBeforeThemAndGiveThePicksBack) {
  const QString a = file("new/a.mp3", "aaaa");
  const QString b = file("new/b.mp3", "bbbb");
  addSource("sa", dir.filePath("old/a.mp3"));
  addSource("sb", dir.filePath("old/b.mp3"));
  addBook(kBook, {"sa", "sb"}, {"a.mp3", "b.mp3"});
  const LocalAudioSelectionBatch lone = pick({a});
  const RelinkBatchPlan incomplete = await(service->planBatch(lone, chapters(kBook)));
  // One pick for two chapters gives an incomplete plan. It is refused before the picker commits
  // anything, so there is nothing to give back.
  EXPECT_EQ(failure(service->commitBatch(lone, book(kBook), {}, incomplete)), RelinkService::kIncompletePlan);
  EXPECT_EQ(picker->commits, 0);

  const LocalAudioSelectionBatch batch = pick({a, b});
  const RelinkBatchPlan plan = await(service->planBatch(batch, chapters(kBook)));
  picker->dropLast = true;
  EXPECT_EQ(failure(service->commitBatch(batch, book(kBook), {}, plan)), RelinkService::kOmittedSource);
  // Only a came back from the shortened commit, so only a is released, and the chapter still plays
  // from "sa".
  EXPECT_EQ(picker->released, QStringList{a});
  EXPECT_EQ(chapters(kBook)[0].audioSourceId, "sa");

  // A reset that fails after the replacement: the new files stay linked, the
  // old sources stay too, and the picks are given back.
  picker->dropLast = false;
  // Without this the token from the failed commit above would still head the list and spoil the
  // comparison below.
  picker->released.clear();
  // With this table gone the reset throws. The call below names chapter c0 as a different
  // recording so that the reset is reached, after the new files have been linked.
  await(database->customStatement("DROP TABLE book_word_counts"));
  EXPECT_THROW(await(service->commitBatch(batch, book(kBook), {kBook + "-c0"}, plan)), std::exception);
  EXPECT_EQ(picker->released, (QStringList{a, b}));
  const std::vector<db::BookChapter> after = chapters(kBook);
  EXPECT_EQ(await(dao->audioSources().findAudioSource(after[0].audioSourceId.value())).value().locator, a);
  EXPECT_TRUE(await(dao->audioSources().findAudioSource("sa")).has_value());
  EXPECT_TRUE(await(dao->audioSources().findAudioSource("sb")).has_value());
}

TEST_F(RelinkServiceTest, ASingleCommitReturnsTheSourceActuallyLinked) {
  const QString a = file("new/a.mp3", "aaaa");
  const QString b = file("new/b.mp3", "bbbb");
  addSource("sold", dir.filePath("old/a.mp3"));
  // This row already points at the second file to be picked, and "holder" plays from it, so the
  // later commit meets an existing source for the same path.
  addSource("existing", b);
  addBook(kBook, {"sold", "sold"}, {"a.mp3", "a.mp3"});
  addBook("holder", {"existing"}, {"b.mp3"});
  writeTranscripts(2);
  // A chapter's transcript path taken by a folder cannot be deleted; the rest still go.
  const QString blocked = books + "/" + kBook + ".1.transcript.json";
  ASSERT_TRUE(QFile::remove(blocked));
  ASSERT_TRUE(QDir().mkpath(blocked));

  // With no chapter given, both chapters move from "sold" to the new file, and the unused old row
  // is removed. Nothing is reset: 5 transcript files remain, the 6 written less the one replaced
  // by a folder, which the listing does not count.
  const QString fresh = await(service->commit(pick({a}), book(kBook), false, true, std::nullopt));
  EXPECT_EQ(chapters(kBook)[1].audioSourceId, fresh);
  EXPECT_EQ(await(dao->audioSources().findAudioSource(fresh)).value().locator, a);
  EXPECT_FALSE(await(dao->audioSources().findAudioSource("sold")).has_value());
  EXPECT_EQ(transcripts().size(), 5u);

  const db::BookChapter second = chapters(kBook)[1];
  // Naming a chapter limits the change to it: chapter 1 moves to b and restarts at 0, while
  // chapter 0 keeps the first pick and its 700. This commit also clears the transcripts, and must
  // get past the folder it cannot delete.
  const QString reused = await(service->commit(pick({b}), book(kBook), true, false, std::nullopt, second));
  EXPECT_EQ(reused, "existing") << "the stored row for the same file is the one linked";
  EXPECT_EQ(chapters(kBook)[1].audioSourceId, "existing");
  EXPECT_EQ(chapters(kBook)[0].audioSourceId, fresh);
  EXPECT_EQ(chapters(kBook)[1].lastPositionMs, 0);
  EXPECT_EQ(chapters(kBook)[0].lastPositionMs, 700);
  EXPECT_TRUE(transcripts().isEmpty()) << transcripts().join(", ").toStdString();
  EXPECT_TRUE(QFileInfo(blocked).isDir());
}

TEST_F(RelinkServiceTest, ASingleCommitNeedsExactlyThePickedSource) {
  const QString a = file("new/a.mp3", "aaaa");
  const QString b = file("new/b.mp3", "bbbb");
  addSource("sold", dir.filePath("old/a.mp3"));
  addBook(kBook, {"sold"}, {"a.mp3"});
  // Two picks are too many for a single commit. Both had been committed by the picker by then, so
  // both are given back in that order.
  EXPECT_EQ(failure(service->commit(pick({a, b}), book(kBook), false, true, std::nullopt)),
            RelinkService::kNotOneSource);
  EXPECT_EQ(picker->released, (QStringList{a, b}));
  // Now the count is right, but the committed token ends in "-other" and matches no selection. The
  // refusal must leave the old link and its row in place.
  picker->renameToken = true;
  EXPECT_EQ(failure(service->commit(pick({a}), book(kBook), false, true, std::nullopt)),
            RelinkService::kUnknownSource);
  EXPECT_EQ(chapters(kBook)[0].audioSourceId, "sold");
  EXPECT_TRUE(await(dao->audioSources().findAudioSource("sold")).has_value());
}

TEST_F(RelinkServiceTest, TheProviderPicksThroughTheDesktopPicker) {
  const QString a = file("new/a.mp3", "aaaa");
  addSource("sold", dir.filePath("old/a.mp3"));
  addBook(kBook, {"sold"}, {"a.mp3"});
  picker->paths = {a};
  // A separate registry builds the service here in place of the fixture's own. The picker is
  // converted to its base type for the override, and remains the object whose paths were set
  // above.
  services::Registry registry({db::databaseProvider.overrideWithValue(database),
                               audioingest::localAudioPickerProvider.overrideWithValue(
                                   std::shared_ptr<audioingest::LocalAudioPicker>(picker))});
  const std::shared_ptr<RelinkService> relink = registry.read(relinkServiceProvider);
  const std::optional<LocalAudioSelectionBatch> batch = await(relink->pickSingle());
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->selections.size(), 1u);
  // The size comes from the file on disk, the four bytes of "aaaa".
  EXPECT_EQ(batch->selections[0].sizeBytes, 4);
  const QString linked = await(relink->commit(*batch, book(kBook), false, true, std::nullopt));
  EXPECT_EQ(chapters(kBook)[0].audioSourceId, linked);
}

}  // namespace
}  // namespace vn::library
