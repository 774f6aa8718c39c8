// A chapter edit cut short, by a kill or a failed rename, is finished or
// undone at the next start from its journal, so every transcript stays with
// its chapter and no copy is left behind.
#include "tests/desktop/services/book/manage/book_manage_fixture.h"

#include "shared/core/storage/atomic_file.h"
#include "tests/support/stopped_child.h"


#include <cstdio>
#include <unistd.h>

namespace vn::bookmanage::test {
namespace {

using std::chrono::milliseconds;

constexpr char kKilledEdit[] = "VN_KILLED_CHAPTER_EDIT";

QStringList ids(std::initializer_list<int> order) {
  QStringList out;
  for (int i : order) out << chapterId(i);
  return out;
}

class ChapterEditRecoveryTest : public BookManageTest {
 protected:
  QString journal(const QString& bookId = kBook) const { return QDir(books()).filePath(bookId + ".reorder.json"); }
  // The next start's pass over the books folder.
  int recover() { return await(finishInterruptedChapterEdits(dao_, ChapterSidecars::standard(paths_))); }
  // Three chapters, each with the transcript and coverage that name it.
  void addTranscribedBook() {
    addBook(kBook, {10'000, 20'000, 30'000});
    writeTranscript(kBook, 0, "zero");
    writeTranscript(kBook, 1, "one");
    writeTranscript(kBook, 2, "two");
  }
  // The coverage file of `index` cannot be replaced: a folder with a file in
  // it stands under its name. Answers that folder.
  QString blockCoverage(int index) {
    const QString blocked = *transcripts::chapterStateFile(*log_->paths(), kBook, index);
    EXPECT_TRUE(QFile::remove(blocked));
    writeFile(blocked + "/inside", "x");
    return blocked;
  }
  // The word each index's transcript holds, in index order.
  std::vector<std::optional<QString>> words() const {
    return {transcriptWord(kBook, 0), transcriptWord(kBook, 1), transcriptWord(kBook, 2)};
  }
};

class KilledChapterEdit : public ChapterEditRecoveryTest {};

TEST_F(KilledChapterEdit, ReordersAndWaitsToBeKilledOnceTheOrderIsCommitted) {
  if (qEnvironmentVariableIsEmpty(kKilledEdit)) GTEST_SKIP() << "only as the child of ChapterEditRecoveryTest";
  dir_.setAutoRemove(false);  // the parent reads what is left, then removes it
  addTranscribedBook();
  ChapterEditorParts parts;
  parts.books = dao_;
  parts.booksFolder = [paths = paths_] { return paths->books(); };
  parts.resolve = [paths = paths_](const std::optional<QString>& stored) { return paths->resolve(stored); };
  parts.phoneJobLive = [](QString) -> QCoro::Task<bool> { co_return false; };
  // Called once the new order is in the library, before any file moves.
  parts.chaptersMoved = [this](QString, std::vector<db::BookChapter>, std::vector<db::BookChapter>) -> QCoro::Task<void> {
    std::printf("folder %s\n", qPrintable(dir_.path()));
    std::fflush(stdout);
    for (;;) pause();
    co_return;
  };
  await(std::make_shared<DbChapterEditor>(std::move(parts), ChapterSidecars::standard(paths_))
            ->reorder(kBook, ids({2, 0, 1}), std::nullopt));
  ADD_FAILURE() << "the edit was not held";
}

TEST_F(ChapterEditRecoveryTest, AKillAfterTheNewOrderIsCommittedIsFinishedAtTheNextStart) {
  const QString folder = vn::test::stoppedChildFolder(kKilledEdit, "1", QStringLiteral("KilledChapterEdit.*"),
                                                        vn::test::ChildStop::kill);
  ASSERT_FALSE(folder.isEmpty());
  const vn::test::RemovedAtEnd removal(folder);

  // The next start, over the killed run's data folder.
  await(db_->close());
  log_.emplace(QDir(folder).filePath("support"));
  paths_ = log_->paths();
  db_ = std::shared_ptr<db::AppDatabase>(
      std::make_unique<db::AppDatabase>(std::make_unique<db::InlineConnection>(QDir(folder).filePath("library.sqlite"))));
  dao_ = std::shared_ptr<db::BookDao>(db_, &db_->bookDao());
  ASSERT_EQ(order(kBook), ids({2, 0, 1})) << "the kill came after the commit";
  ASSERT_TRUE(QFile::exists(journal()));
  EXPECT_EQ(words(), (std::vector<std::optional<QString>>{"zero", "one", "two"})) << "no file had moved";

  EXPECT_EQ(recover(), 1);
  EXPECT_EQ(words(), (std::vector<std::optional<QString>>{"two", "zero", "one"}));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(coverageExists(kBook, i)) << i;
  EXPECT_FALSE(QFile::exists(journal()));
  EXPECT_TRUE(reorderLeftovers().isEmpty());
  EXPECT_EQ(recover(), 0) << "settled once";
}

TEST_F(ChapterEditRecoveryTest, RenamesThatStopHalfWayAreFinishedFromTheJournal) {
  addTranscribedBook();
  // Removing chapter 0 moves chapters 1 and 2 down. Index 0's coverage cannot
  // be replaced: a folder with a file in it stands under that name, so the
  // transcripts move and the coverage files do not.
  const QString blocked = blockCoverage(0);
  EXPECT_ANY_THROW(await(editor()->remove(kBook, chapterId(0), std::nullopt)));
  EXPECT_EQ(order(kBook), ids({1, 2}));
  EXPECT_EQ(words(), (std::vector<std::optional<QString>>{"one", "two", "two"}));
  EXPECT_FALSE(reorderLeftovers().isEmpty()) << "the copies still to move are kept for the next start";
  ASSERT_TRUE(QFile::exists(journal()));

  QDir(blocked).removeRecursively();
  EXPECT_EQ(recover(), 1);
  EXPECT_EQ(words(), (std::vector<std::optional<QString>>{"one", "two", std::nullopt}))
      << "moved files are not moved twice, and the index that is gone loses its file";
  EXPECT_TRUE(coverageExists(kBook, 0) && coverageExists(kBook, 1));
  EXPECT_FALSE(coverageExists(kBook, 2));
  EXPECT_TRUE(reorderLeftovers().isEmpty());
  EXPECT_FALSE(QFile::exists(journal()));
}

// An edit whose renames stopped half-way keeps its journal, and the user
// edits the same book again before any restart. While the earlier files
// still cannot move, the new edit is refused with its reason and the
// journal stays as it was; once they can, the earlier edit is finished
// first and the new one follows, so every file ends with its chapter.
TEST_F(ChapterEditRecoveryTest, ASecondEditFinishesTheFirstOnesJournalOrIsRefused) {
  addTranscribedBook();
  const QString blocked = blockCoverage(0);
  EXPECT_ANY_THROW(await(editor()->remove(kBook, chapterId(0), std::nullopt)));
  ASSERT_EQ(order(kBook), ids({1, 2}));
  QFile kept(journal());
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  const QByteArray first = kept.readAll();
  kept.close();

  try {
    await(editor()->reorder(kBook, ids({2, 1}), std::nullopt));
    ADD_FAILURE() << "the second edit went ahead over the first one's journal";
  } catch (const ChapterEditException& e) {
    EXPECT_EQ(e.problem(), ChapterEditProblem::failed);
    EXPECT_TRUE(e.message().contains("isn't finished")) << e.message().toStdString();
  }
  EXPECT_EQ(order(kBook), ids({1, 2}));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), first) << "the first edit's journal is kept as it was";
  kept.close();

  QDir(blocked).removeRecursively();
  await(editor()->reorder(kBook, ids({2, 1}), std::nullopt));
  EXPECT_EQ(order(kBook), ids({2, 1}));
  EXPECT_EQ(words(), (std::vector<std::optional<QString>>{"two", "one", std::nullopt}));
  EXPECT_TRUE(coverageExists(kBook, 0) && coverageExists(kBook, 1)) << "the first edit's coverage moves were made";
  EXPECT_FALSE(coverageExists(kBook, 2)) << "the index the first edit removed lost its coverage";
  EXPECT_TRUE(reorderLeftovers().isEmpty());
  EXPECT_FALSE(QFile::exists(journal()));
  EXPECT_EQ(recover(), 0) << "nothing is left for the next start";
}

TEST_F(ChapterEditRecoveryTest, ACopyThatFailsLeavesTheEditToBeRedoneFromItsSources) {
  addBook(kBook, {10'000, 20'000});
  writeTranscript(kBook, 1, "one");
  // The transcript of chapter 0 cannot be copied: a folder stands under its name.
  const QString blocked = *transcripts::chapterTranscriptFile(*log_->paths(), kBook, 0);
  ASSERT_TRUE(QDir().mkpath(blocked));
  EXPECT_ANY_THROW(await(editor()->reorder(kBook, ids({1, 0}), std::nullopt)));
  EXPECT_EQ(order(kBook), ids({1, 0}));
  EXPECT_EQ(transcriptWord(kBook, 1), QString("one")) << "nothing moved";
  ASSERT_TRUE(QFile::exists(journal()));

  QDir(blocked).removeRecursively();
  EXPECT_EQ(recover(), 1);
  EXPECT_EQ(transcriptWord(kBook, 0), QString("one"));
  EXPECT_EQ(transcriptWord(kBook, 1), std::nullopt) << "the chapter now at 1 never had a transcript";
  EXPECT_FALSE(QFile::exists(journal()));
}

TEST_F(ChapterEditRecoveryTest, WhatNoCommittedEditOwnsIsClearedAndTheFilesStay) {
  addTranscribedBook();
  addBook(kOther, {10'000, 20'000});
  writeTranscript(kOther, 0, "other");
  // An edit begun but never committed, with a copy already made; a copy of
  // another book with no journal at all; a journal that cannot be read.
  ChapterSidecars::standard(paths_).beginEdit(kBook, chapters(kBook));
  const QString copy = ChapterSidecars::reorderCopyName(*transcripts::chapterTranscriptFile(*paths_, kBook, 1), chapterId(2), 1);
  storage::writeFileAtomically(copy, "copy");
  const QString stray =
      ChapterSidecars::reorderCopyName(*transcripts::chapterTranscriptFile(*log_->paths(), kOther, 1), chapterId(0), 1);
  storage::writeFileAtomically(stray, "stray");
  const QString third = "33333333-3333-4333-8333-333333333333";
  writeFile(journal(third), "{not json");

  EXPECT_EQ(recover(), 2) << "the two journals";
  EXPECT_EQ(words(), (std::vector<std::optional<QString>>{"zero", "one", "two"}));
  EXPECT_EQ(transcriptWord(kOther, 0), QString("other"));
  EXPECT_TRUE(reorderLeftovers().isEmpty());
  EXPECT_FALSE(QFile::exists(journal()));
  EXPECT_FALSE(QFile::exists(journal(third)));
}

TEST_F(ChapterEditRecoveryTest, AnEditThatFailsInItsTransactionOrRunsToTheEndKeepsNoJournal) {
  addTranscribedBook();
  await(editor()->remove(kBook, chapterId(1), std::nullopt));
  EXPECT_EQ(words(), (std::vector<std::optional<QString>>{"zero", "two", std::nullopt}));
  EXPECT_FALSE(QFile::exists(journal()));

  await(db_->customStatement(
      "CREATE TRIGGER no_moves BEFORE UPDATE OF chapter_index ON book_chapters BEGIN SELECT RAISE(ABORT, 'locked'); END"));
  EXPECT_ANY_THROW(await(editor()->reorder(kBook, ids({2, 0}), std::nullopt)));
  EXPECT_FALSE(QFile::exists(journal())) << "a rolled-back edit has nothing to finish";
  EXPECT_EQ(words(), (std::vector<std::optional<QString>>{"zero", "two", std::nullopt}));
}

}  // namespace
}  // namespace vn::bookmanage::test
