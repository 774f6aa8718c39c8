// The import index over a real SQLite library file and a real index file:
// keys, the file's exact form, malformed and unreadable files, roots, the
// delayed write and its retry, and what holds a file.
#include "desktop/services/add/import_index/import_index.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/wait_until.h"

namespace vn::importindex {
namespace {

using importscanner::ScanCandidate;
using importscanner::ScanFile;
using importscanner::ScanFlag;
using importscanner::ScanMode;
using vn::test::await;
using vn::test::waitUntil;

const QDateTime kAdded = QDateTime::fromSecsSinceEpoch(1714557600);

// Describes a file by values alone; nothing needs to exist on disk, so tests can pick any size and
// time.
ScanFile scanned(const QString& path, qint64 size, qint64 modifiedMs) {
  ScanFile f;
  f.path = path;
  f.name = path.section('/', -1);
  f.size = size;
  f.modified = QDateTime::fromMSecsSinceEpoch(modifiedMs);
  return f;
}

class ImportIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const QString file = dir_.filePath("library.sqlite");
    db_ = vn::test::openNewLibraryOnWorker(file);
  }
  // Waits for the close, so the database is done with its file before the temporary folder is
  // removed.
  void TearDown() override { await(db_->close()); }

  // The data folder does not exist at the start. Tests that flush without calling writeIndex first
  // rely on the index to create it.
  QString indexFile() const { return dir_.filePath("data/import-index.json"); }
  std::unique_ptr<ImportIndex> makeIndex(std::chrono::milliseconds delay = std::chrono::seconds(2)) {
    // The clock is fixed at 5000, which is the lastScanMs the tests expect for every root they
    // remember.
    return std::make_unique<ImportIndex>(db_->bookDao(), [this] { return indexFile(); }, [] { return qint64(5000); },
                                         delay);
  }
  void writeIndex(const QByteArray& text) {
    QDir().mkpath(dir_.filePath("data"));
    QFile f(indexFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // A missing file reads as empty bytes, the same as an empty one.
  QByteArray readIndex() const {
    QFile f(indexFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // A book of one kept-in-place file with its source row.
  void addBook(const QString& id, const QString& path, qint64 size, const QString& revision, bool deleted = false) {
    // The id with "-s0" ties the source row, the chapter and the book together, so all three must
    // use the same text.
    db::AudioSourceRecordsCompanion::InsertOptions sourceOptions;
    sourceOptions.sizeBytes = size;
    // The revision is the file's modification time in milliseconds as text: "1714557600250"
    // matches a scanned file modified at 1714557600250.
    sourceOptions.revision = std::optional<QString>(revision);
    const auto source =
        db::AudioSourceRecordsCompanion::insert(id + "-s0", "desktop_path", path, path.section('/', -1), kAdded,
                                                sourceOptions);
    db::BookChaptersCompanion::InsertOptions chapterOptions;
    chapterOptions.audioSourceId = id + "-s0";
    const auto chapter = db::BookChaptersCompanion::insert(id, 0, "One", path, 1000, chapterOptions);
    db::BooksCompanion::InsertOptions options;
    options.audioSourceId = std::optional<QString>(id + "-s0");
    // Marks the book row as deleted and leaves its source row in place, which is what still holds
    // the file.
    if (deleted) options.deletedAt = std::optional<QDateTime>(kAdded);
    await(db_->bookDao().imports().insertReferencedBook(db::BooksCompanion::insert(id, "Book", path, 1000, kAdded,
                                                                                   options),
                                              {chapter}, {source}));
  }

  QTemporaryDir dir_;
  std::shared_ptr<db::AppDatabase> db_;
};

TEST_F(ImportIndexTest, KeysNameFilesAsThisFileSystemDoes) {
  // Doubled slashes and "." or ".." parts are resolved from the text alone, since none of these
  // paths exist on disk.
  EXPECT_EQ(ImportIndex::keyOf("/Music//A/./b.mp3"), "/Music/A/b.mp3");
  EXPECT_EQ(ImportIndex::keyOf("/Music/A/../A/b.mp3"), ImportIndex::keyOf("/Music/A/b.mp3"));
  // Letter case and a backslash make other names here.
  EXPECT_NE(ImportIndex::keyOf("/Book/Chapter.mp3"), ImportIndex::keyOf("/Book/chapter.mp3"));
  EXPECT_EQ(ImportIndex::keyOf("/Book/a\\b.mp3"), "/Book/a\\b.mp3");
  EXPECT_NE(ImportIndex::keyOf("/Book/a\\b.mp3"), ImportIndex::keyOf("/Book/a/b.mp3"));
}

TEST_F(ImportIndexTest, TheFileIsCompactJsonInOrder) {
  auto index = makeIndex();
  await(index->load());
  index->record("b1", {scanned("/Books/A/01.mp3", 10, 1500)});
  index->rememberRoot("/Books", ScanMode::library);
  await(index->flush());
  // An entry's array is size, modification time in milliseconds and book id, in that order; the
  // reader depends on the positions.
  EXPECT_EQ(readIndex(),
            R"({"version":1,"files":{"/Books/A/01.mp3":[10,1500,"b1"]},"roots":[{"path":"/Books","mode":"library","lastScanMs":5000}]})");
  EXPECT_FALSE(index->dirty());
  // The text goes through a ".tmp" file beside the index, and none may be left behind after a good
  // write.
  EXPECT_FALSE(QFile::exists(indexFile() + ".tmp"));
  auto again = makeIndex();
  await(again->load());
  // The path asked for is turned into a key first, so another spelling of the same path finds the
  // entry.
  EXPECT_EQ(again->entryFor("/Books/A/../A/01.mp3"), (IndexEntry{10, 1500, "b1"}));
  EXPECT_EQ(again->entryFor("/books/a/01.mp3"), std::nullopt) << "another folder on this file system";
  EXPECT_EQ(again->roots(), (std::vector<LibraryRoot>{{"/Books", ScanMode::library, 5000}}));
  EXPECT_EQ(again->encode(), readIndex());
}

// A large library's index: every entry, with names JSON must escape, is
// written once and read back in its order, and the text is plain compact
// JSON whether or not it has entries and roots.
TEST_F(ImportIndexTest, ManyEntriesAreWrittenInOrderAndReadBackWhole) {
  auto empty = makeIndex();
  await(empty->load());
  EXPECT_EQ(empty->encode(), QByteArray(R"({"version":1,"files":{},"roots":[]})"));

  auto index = makeIndex();
  await(index->load());
  const QStringList odd{"/Books/\"Quoted\"/01.mp3", "/Books/Back\\slash/01.mp3", "/Books/Tab\tName/01.mp3",
                        "/Books/Ærø — Ünïcode/01.mp3"};
  std::vector<std::pair<QString, IndexEntry>> expected;
  for (int i = 0; i < 3000; ++i) {
    // After the four odd names the book numbers run down, from 2995 at i = 4 to 0 at i = 2999.
    // Recording order therefore differs from sorted order, and a container that sorts its keys
    // would fail the checks below.
    const QString path = i < odd.size() ? odd[i] : QStringLiteral("/Books/Book %1/01.mp3").arg(2999 - i);
    const QString book = QStringLiteral("b%1").arg(i);
    index->record(book, {scanned(path, 100 + i, 1000LL * i)});
    expected.emplace_back(path, IndexEntry{100 + i, 1000LL * i, book});
  }
  index->record("b-again", {scanned(odd[0], 7, 8)});  // a file recorded again keeps its place
  expected[0].second = IndexEntry{7, 8, "b-again"};
  index->rememberRoot("/Books", ScanMode::authors);
  await(index->flush());

  const QByteArray text = readIndex();
  // Must be the ordered kind: plain nlohmann::json sorts object keys, so its dump would not match
  // the text even when the file is right.
  const auto parsed = nlohmann::ordered_json::parse(text.toStdString());
  EXPECT_EQ(QByteArray::fromStdString(parsed.dump()), text) << "compact JSON";
  ASSERT_EQ(parsed["files"].size(), expected.size());
  auto again = makeIndex();
  await(again->load());
  ASSERT_EQ(again->entries().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(again->entries()[i].first, expected[i].first) << i;
    EXPECT_EQ(again->entries()[i].second, expected[i].second) << i;
  }
  EXPECT_EQ(again->roots(), (std::vector<LibraryRoot>{{"/Books", ScanMode::authors, 5000}}));
  EXPECT_EQ(again->encode(), text);
}

// A large index is read beside the event loop. Whoever asks meanwhile waits
// for that same read, and a change made meanwhile is written with all the
// file held, never over it.
TEST_F(ImportIndexTest, AnIndexBeingReadKeepsTheLoopTurningAndLosesNothing) {
  QByteArray text = R"({"version":1,"files":{)";
  for (int i = 0; i < 3000; ++i) {
    if (i > 0) text += ',';
    // One arg call replaces all three %1 marks, so book 7 gets path number 7, size 7 and id "b7".
    text += QStringLiteral(R"("/Books/Book %1/01.mp3":[%1,1000,"b%1"])").arg(i).toUtf8();
  }
  text += R"(},"roots":[{"path":"/Books","mode":"library","lastScanMs":7}]})";
  writeIndex(text);

  // With a delay of 1 ms the delayed write can come due while the file is still being read, which
  // is when it could replace the file with the new entry alone.
  auto index = makeIndex(std::chrono::milliseconds(1));
  QCoro::Task<void> first = index->load();
  EXPECT_FALSE(first.isReady()) << "the file is read on the main thread";
  QCoro::Task<void> second = index->load();
  // Recorded while the read is under way, so it goes ahead of the file's entries, as the order
  // check at the end shows.
  index->record("new", {scanned("/Books/New/01.mp3", 5, 6000)});
  QCoro::Task<void> flushing = index->flush();
  await(std::move(second));
  await(std::move(first));
  await(std::move(flushing));
  ASSERT_FALSE(index->unreadable());
  // The 3000 entries of the file and the one recorded during the read.
  EXPECT_EQ(index->entries().size(), 3001u);
  EXPECT_EQ(index->entryFor("/Books/Book 2999/01.mp3"), (IndexEntry{2999, 1000, "b2999"}));

  auto again = makeIndex();
  await(again->load());
  ASSERT_EQ(again->entries().size(), 3001u) << "the write kept every entry the file held";
  EXPECT_EQ(again->entries().front().first, "/Books/New/01.mp3") << "recorded before the read ended";
  EXPECT_EQ(again->entries().back().first, "/Books/Book 2999/01.mp3");
  // The root keeps the 7 from the file; it was not remembered again, so the clock's 5000 does not
  // appear.
  EXPECT_EQ(again->roots(), (std::vector<LibraryRoot>{{"/Books", ScanMode::library, 7}}));
}

// The file is synced to the disk beside the event loop; writes go out one
// after another, each with the text of its own moment, and a flush or a
// recordNow returns once its text is on the disk.
TEST_F(ImportIndexTest, WritesGoOutBesideTheLoopOneAfterAnotherInOrder) {
  auto index = makeIndex();
  await(index->load());
  index->record("b1", {scanned("/Books/One/01.mp3", 1, 1000)});
  QCoro::Task<void> first = index->flush();
  EXPECT_FALSE(first.isReady()) << "the write held the event loop";
  // Taken while the first write is under way and before b2 is recorded, so it holds b1 alone.
  const QByteArray firstText = index->encode();
  // Asked for before the first write has ended, so it has to wait its turn. If the two overlapped,
  // the older text could land last and lose b2.
  QCoro::Task<void> second = index->recordNow("b2", {scanned("/Books/Two/01.mp3", 2, 2000)});
  EXPECT_FALSE(second.isReady());
  await(std::move(first));
  await(std::move(second));
  // The two requests stay two writes and are not merged into one.
  EXPECT_EQ(index->writeCount(), 2);
  EXPECT_FALSE(index->dirty());
  EXPECT_EQ(readIndex(), index->encode()) << "the later write landed last";
  // Shows that the check above means something: were both texts equal, it could not tell which
  // write landed last.
  EXPECT_NE(firstText, index->encode());
  auto again = makeIndex();
  await(again->load());
  EXPECT_EQ(again->entryFor("/Books/Two/01.mp3"), (IndexEntry{2, 2000, "b2"}));
}

TEST_F(ImportIndexTest, TwoFilesThatDifferOnlyInCaseAreTwoEntries) {
  auto index = makeIndex();
  await(index->load());
  index->record("b1", {scanned("/Book/Chapter.mp3", 10, 1000), scanned("/Book/chapter.mp3", 20, 2000)});
  ASSERT_EQ(index->entries().size(), 2u);
  EXPECT_EQ(index->entryFor("/Book/Chapter.mp3"), (IndexEntry{10, 1000, "b1"}));
  EXPECT_EQ(index->entryFor("/Book/chapter.mp3"), (IndexEntry{20, 2000, "b1"}));
}

TEST_F(ImportIndexTest, MalformedEntriesAreSkippedAndUnreadableFilesFlagged) {
  // One entry is good. The others have too few values, a size given as text, a fractional time,
  // and a number in place of the array. The missing version does not stop the load. Among the
  // roots, an unknown mode becomes library, an empty path and a bare number are dropped, and a
  // scan time given as text is left out while its root stays.
  writeIndex(R"({"files":{"a":[1,2,"b"],"bad1":[1,2],"bad2":["1",2,"b"],"bad3":[1,2.5,"b"],"bad4":7},)"
             R"("roots":[{"path":"/x","mode":"nonsense"},{"path":""},5,{"path":"/y","mode":"authors","lastScanMs":"x"}]})");
  auto index = makeIndex();
  await(index->load());
  EXPECT_FALSE(index->unreadable());
  ASSERT_EQ(index->entries().size(), 1u);
  EXPECT_EQ(index->entries()[0].first, "a");
  EXPECT_EQ(index->roots(), (std::vector<LibraryRoot>{{"/x", ScanMode::library, std::nullopt},
                                                     {"/y", ScanMode::authors, std::nullopt}}));
  // Two ways to be unreadable: valid JSON that is not an object, and text that is not JSON.
  for (const QByteArray& broken : {QByteArray("[1,2]"), QByteArray("{not json")}) {
    writeIndex(broken);
    auto bad = makeIndex();
    await(bad->load());
    EXPECT_TRUE(bad->unreadable()) << broken.toStdString();
    EXPECT_TRUE(bad->entries().empty());
    EXPECT_TRUE(bad->roots().empty());
  }
  QFile::remove(indexFile());
  auto missing = makeIndex();
  await(missing->load());
  // A file that does not exist is a normal first start and must not be flagged like a damaged one.
  EXPECT_FALSE(missing->unreadable());
}

TEST_F(ImportIndexTest, RootsMoveToTheEndAndAreForgotten) {
  auto index = makeIndex();
  await(index->load());
  index->rememberRoot("/Music", ScanMode::library);
  index->rememberRoot("/Other", ScanMode::authors);
  // "/Music/" has the same key as "/Music", so it replaces that root instead of adding a third.
  // The root takes the new spelling and mode and moves behind "/Other".
  index->rememberRoot("/Music/", ScanMode::singleBook);
  ASSERT_EQ(index->roots().size(), 2u);
  EXPECT_EQ(index->roots()[1].path, "/Music/");
  EXPECT_EQ(index->roots()[1].mode, ScanMode::singleBook);
  index->forgetRoot("/other");
  EXPECT_EQ(index->roots().size(), 2u) << "another folder";
  // "/Other/." cleans to "/Other" and removes it; "/other" above differs in letter case and
  // removed nothing.
  index->forgetRoot("/Other/.");
  EXPECT_EQ(index->roots().size(), 1u);
  index->record("b1", {scanned("/a/1.mp3", 1, 1), scanned("/a/2.mp3", 1, 1)});
  index->record("b2", {scanned("/a/3.mp3", 1, 1)});
  index->record("b3", {scanned("/a/./1.mp3", 2, 2)});  // keeps its place, takes the new entry
  EXPECT_EQ(index->entries()[0].second, (IndexEntry{2, 2, "b3"}));
  // The first file passed from b1 to b3 when it was recorded again, so forgetting b1 drops 2.mp3
  // alone and leaves 1.mp3 and 3.mp3.
  index->forgetBook("b1");
  ASSERT_EQ(index->entries().size(), 2u);
  EXPECT_EQ(index->entries()[1].first, "/a/3.mp3");
}

TEST_F(ImportIndexTest, ChangesAreGatheredIntoOneDelayedWrite) {
  auto index = makeIndex(std::chrono::milliseconds(300));
  await(index->load());
  // Started before the first change, so the measured time covers the whole delay.
  QElapsedTimer clock;
  clock.start();
  index->record("b1", {scanned("/a/1.mp3", 1, 1)});
  index->record("b2", {scanned("/a/2.mp3", 1, 1)});
  index->rememberRoot("/a", ScanMode::library);
  // The event loop has not turned since the changes, so the timer cannot have fired yet.
  EXPECT_EQ(index->writeCount(), 0);
  ASSERT_TRUE(waitUntil([&] { return index->writeCount() > 0; }));
  EXPECT_GE(clock.elapsed(), 250);  // a coarse timer may fire up to 5 % early
  EXPECT_TRUE(readIndex().contains("/a/2.mp3"));
  EXPECT_FALSE(index->dirty());
  await(index->flush());  // nothing pending: no second write
  EXPECT_EQ(index->writeCount(), 1);
}

TEST_F(ImportIndexTest, AFailedWriteStaysDirtyAndKeepsTheOldFile) {
  writeIndex(R"({"version":1,"files":{},"roots":[]})");
  auto index = makeIndex();
  await(index->load());
  index->record("b1", {scanned("/a/1.mp3", 1, 1)});
  // A folder where the temporary file must go makes the write fail.
  ASSERT_TRUE(QDir().mkpath(indexFile() + ".tmp/blocker"));
  // A failed write does not throw out of the flush; the index staying dirty is how the caller
  // learns of it.
  await(index->flush());
  EXPECT_TRUE(index->dirty());
  // The failure came at the temporary file, before anything touched the index file, so the old
  // text is whole.
  EXPECT_EQ(readIndex(), R"({"version":1,"files":{},"roots":[]})");
  ASSERT_TRUE(QDir(indexFile() + ".tmp").removeRecursively());
  // The change is still pending, so this flush writes it without it being recorded again.
  await(index->flush());
  EXPECT_FALSE(index->dirty());
  EXPECT_TRUE(readIndex().contains("/a/1.mp3"));
}

TEST_F(ImportIndexTest, WhatHoldsAFile) {
  const QString path = dir_.filePath("books/a.mp3");
  addBook("live", path, 100, "1714557600250");
  addBook("gone", dir_.filePath("books/b.mp3"), 200, "1714557601000", true);
  auto index = makeIndex();
  index->record("live", {scanned(path, 100, 1714557600250)});
  index->record("gone", {scanned(dir_.filePath("books/b.mp3"), 200, 1714557601000)});
  // There is an index entry but no book or source row in the database, so an answer taken from the
  // index alone would be wrong here.
  index->record("nobook", {scanned(dir_.filePath("books/c.mp3"), 300, 1714557602000)});
  // Same second, other milliseconds: the same file.
  EXPECT_EQ(await(index->bookHolding(scanned(path, 100, 1714557600900))), "live");
  // A changed size is another file, and the database's row does not match either.
  EXPECT_EQ(await(index->bookHolding(scanned(path, 101, 1714557600250))), std::nullopt);
  // A deleted book's file is still held through its referenced source row.
  EXPECT_EQ(await(index->bookHolding(scanned(dir_.filePath("books/b.mp3"), 200, 1714557601500))), "gone-s0");
  EXPECT_EQ(await(index->bookHolding(scanned(dir_.filePath("books/c.mp3"), 300, 1714557602000))), std::nullopt);
  // Not in the index at all: the database's exact path.
  auto fresh = makeIndex();
  // The answer is the source row's id, "live-s0", where a match through the index gave the book's
  // id, "live". The time differs from the stored revision by 250 ms but falls in the same second,
  // so it still matches.
  EXPECT_EQ(await(fresh->bookHolding(scanned(path, 100, 1714557600000))), "live-s0");
  EXPECT_EQ(await(fresh->bookHolding(scanned(path.toUpper(), 100, 1714557600000))), std::nullopt);

  ScanCandidate held;
  held.audio = {scanned(path, 100, 1714557600250)};
  ScanCandidate partly = held;
  // One file of two is held, which is not enough: the candidate stays selected so that its new
  // file can be added.
  partly.audio.push_back(scanned(dir_.filePath("books/c.mp3"), 300, 1714557602000));
  // With no files at all, "every file is held" would be true by default; an empty candidate must
  // still not be marked.
  ScanCandidate empty;
  std::vector<ScanCandidate> candidates{held, partly, empty};
  // The return value counts the candidates marked, here the first of three. The marks go into the
  // vector's own copies, so the checks below read those and not the variables above.
  EXPECT_EQ(await(index->markAlreadyInLibrary(candidates)), 1);
  EXPECT_TRUE(candidates[0].has(ScanFlag::alreadyInLibrary));
  EXPECT_FALSE(candidates[0].selected);
  EXPECT_TRUE(candidates[1].selected);
  EXPECT_FALSE(candidates[2].has(ScanFlag::alreadyInLibrary));
}

}  // namespace
}  // namespace vn::importindex
