// Finding moved files again in real folder trees over a real library
// database: size and name rules, letter case, links, the depth and entry
// limits, repeated names on several discs, and the library list's locate
// action that applies what it found.
#include "desktop/data/library/file_relinker.h"

#include "desktop/data/library/file_health_index.h"
#include "desktop/data/library/library_controller.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "tests/desktop/data/library/library_fixture.h"
#include "tests/desktop/data/library/stalled_folder.h"
#include "shared/core/util/async/timeout_exception.h"
#include "tests/support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>

namespace vn::desktoplibrary {
namespace {

using test::await;

// Books here get sources that point into a folder "old/" which holds none of their files, and each
// test puts candidates somewhere else for the relinker to find.
class FileRelinkerTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    health = std::make_shared<FileHealthIndex>(database.get(), FileHealthIndex::ExistsProbe{},
                                               [](const QString& s) { return s; });
    // The relinker gets the same index the tests read, so a check it starts shows up in `health`.
    relinker = std::make_shared<FileRelinker>(database, health);
  }

  // A book whose chapters play from missing files under "old/".
  void missingBook(const QString& id, const std::vector<std::pair<QString, std::optional<qint64>>>& files) {
    // The list of files must not be empty, as the book row is filled from its first entry further
    // down.
    seed({book(id, "Book " + id)});
    int index = 0;
    for (const auto& [name, size] : files) {
      // Source ids are built from the book id and the position: two files for "one" give "one-s0"
      // and "one-s1". The tests look sources up by these names.
      const QString sourceId = id + "-s" + QString::number(index);
      const QString locator = dir.filePath("old/" + id + "/" + name);
      // Only the bare file name becomes the display name: "CD1/01.mp3" is shown as "01.mp3", while
      // the locator and the chapter's path keep the disc folder.
      db::SqlArgs source{sourceId, locator, storage(name), size ? db::SqlValue(*size) : db::SqlValue()};
      await(database->customStatement("INSERT INTO audio_sources (id, source_kind, locator, display_name, size_bytes, "
                                      "access_state, created_at) VALUES (?, 'desktop_path', ?, ?, ?, 'missing', 0)",
                                      source));
      db::SqlArgs chapter{id, qint64(index), name, sourceId};
      await(database->customStatement("INSERT INTO book_chapters (book_id, chapter_index, title, audio_path, "
                                      "audio_source_id, duration_ms) VALUES (?, ?, 't', ?, ?, 1000)",
                                      chapter));
      ++index;
    }
    // The book row follows its first chapter.
    db::SqlArgs first{id + "-s0", storage(files.front().first), id};
    // The book row shares the source of chapter 0, so that file counts once: a book with two files
    // gives two matches, not three.
    await(database->customStatement("UPDATE books SET audio_source_id = ?, audio_path = ? WHERE id = ?", first));
  }
  static QString storage(const QString& name) { return QFileInfo(name).fileName(); }
  QString file(const QString& relative, int bytes) {
    return vn::test::writeFile(dir.filePath(relative), QByteArray(bytes, 'x'));
  }
  // value() throws when there is no such source, so a wrong id fails the test instead of comparing
  // an empty record.
  db::AudioSourceRecord source(const QString& id) {
    return await(database->bookDao().audioSources().findAudioSource(id)).value();
  }

  std::shared_ptr<FileRelinker> relinker;
};

TEST_F(FileRelinkerTest, NothingToLookForGivesNothing) {
  seed({book("fine", "Fine")});
  EXPECT_TRUE(await(relinker->findForBooks({}, dir.path())).empty());
  // "fine" has nothing missing and "ghost" is not in the database; neither may raise an error.
  EXPECT_TRUE(await(relinker->findForBooks({"fine", "ghost"}, dir.path())).empty());
  EXPECT_TRUE(await(relinker->findIn("fine", dir.path())).empty());
}

TEST_F(FileRelinkerTest, RecordedSizesDecideAndNamesIgnoreLetterCase) {
  // With 1000 recorded, "sized" passes over the 900 byte file it meets first and takes the 1000
  // byte one. "wrong" has only the 900 byte file, which is offered but not confirmed. "unsized"
  // has no size to compare, so the first file met is taken and confirmed.
  struct Case {
    const char* id;
    std::optional<qint64> recorded;
    std::vector<std::pair<const char*, int>> found;  // met in this order: the root first, then "later/"
    const char* expected;                           // relative to the search folder; empty: no match
    bool confirmed;
  } cases[] = {
      {"sized", 1000, {{"a.mp3", 900}, {"later/a.mp3", 1000}}, "later/a.mp3", true},
      {"wrong", 1000, {{"a.mp3", 900}}, "a.mp3", false},
      {"unsized", std::nullopt, {{"a.mp3", 900}, {"later/a.mp3", 1000}}, "a.mp3", true},
      {"capitals", 5, {{"A.MP3", 5}}, "A.MP3", true},
      {"absent", 5, {{"b.mp3", 5}}, "", false},
  };
  for (const Case& c : cases) {
    // Every case searches a folder of its own, since all but one of them use the same file name
    // and would find each other's files.
    const QString search = QStringLiteral("new-") + c.id;
    missingBook(c.id, {{QStringLiteral("a.mp3"), c.recorded}});
    for (const auto& [name, bytes] : c.found) file(search + "/" + name, bytes);
    // No health check runs before this call: the search finds out by itself which files of the
    // book are missing.
    const std::vector<RelocationMatch> matches = await(relinker->findIn(c.id, dir.filePath(search)));
    if (QString(c.expected).isEmpty()) {
      EXPECT_TRUE(matches.empty()) << c.id;
      continue;
    }
    ASSERT_EQ(matches.size(), 1u) << c.id;
    EXPECT_EQ(matches[0].bookId, c.id);
    EXPECT_EQ(matches[0].sourceId, QString(c.id) + "-s0");
    // The path keeps the spelling found on disk, so "capitals" gives A.MP3 although a.mp3 was
    // looked for.
    EXPECT_EQ(matches[0].path, dir.filePath(search + "/" + c.expected)) << c.id;
    // This is the size of the file found, not the recorded one: 900 for "wrong", where 1000 was
    // recorded.
    EXPECT_EQ(matches[0].sizeBytes, QFileInfo(matches[0].path).size());
    EXPECT_EQ(matches[0].confirmed, c.confirmed) << c.id;
  }
}

TEST_F(FileRelinkerTest, RepeatedNamesOnSeveralDiscsKeepTheirDiscAndOneFileNeverServesTwo) {
  // No sizes are recorded, so only the disc folder can tell the two files named 01.mp3 apart.
  missingBook("discs", {{"CD1/01.mp3", std::nullopt}, {"CD2/01.mp3", std::nullopt}});
  const QString one = file("moved/CD1/01.mp3", 10);
  const QString two = file("moved/CD2/01.mp3", 20);
  const std::vector<RelocationMatch> both = await(relinker->findIn("discs", dir.filePath("moved")));
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].path, one);
  EXPECT_EQ(both[1].path, two);
  EXPECT_TRUE(both[0].confirmed && both[1].confirmed);

  // Neither "x" nor "y" exists under the search folder, and a single intro.mp3 fits both chapters.
  // It is offered for each of them but confirmed for none, as one file can't be two chapters.
  missingBook("twice", {{"x/intro.mp3", std::nullopt}, {"y/intro.mp3", std::nullopt}});
  file("single/intro.mp3", 10);
  const std::vector<RelocationMatch> shared = await(relinker->findIn("twice", dir.filePath("single")));
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_FALSE(shared[0].confirmed);
  EXPECT_FALSE(shared[1].confirmed);
}

TEST_F(FileRelinkerTest, TheWalkGoesEightLevelsDownAndNeverThroughLinks) {
  missingBook("deep", {{"eight.mp3", std::nullopt}, {"nine.mp3", std::nullopt}, {"linked.mp3", std::nullopt}});
  QString level = "tree";
  // This builds tree/d1/.../d8, so eight.mp3 lies in a folder eight levels below the search
  // folder. nine.mp3 lies in d9, one level too deep.
  for (int i = 0; i < 8; ++i) level += "/d" + QString::number(i + 1);
  file(level + "/eight.mp3", 3);
  file(level + "/d9/nine.mp3", 3);
  // Both linked files lie outside "tree" and can be reached only through a link, one to the file
  // and one to its folder. Following either link would add a second match.
  const QString real = file("elsewhere/linked.mp3", 3);
  const QString realFolder = file("elsewhere2/linked.mp3", 3);
  namespace fs = std::filesystem;
  fs::create_symlink(real.toStdString(), dir.filePath("tree/linked.mp3").toStdString());
  fs::create_directory_symlink(QFileInfo(realFolder).path().toStdString(), dir.filePath("tree/away").toStdString());
  const std::vector<RelocationMatch> matches = await(relinker->findIn("deep", dir.filePath("tree")));
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].path, dir.filePath(level + "/eight.mp3"));
}

TEST_F(FileRelinkerTest, TheWalkStopsAfterItsEntryLimit) {
  EXPECT_EQ(relinker->entryLimit(), 50'000) << "the walk's own limit";
  // The same walk under a small limit, so the fillers stay few.
  constexpr int kLimit = 200;
  const auto limited = std::make_shared<FileRelinker>(database, health, kLimit);
  missingBook("far", {{"target.mp3", std::nullopt}});
  const QString root = dir.filePath("crowd");
  ASSERT_TRUE(QDir().mkpath(root + "/zz"));
  file("crowd/zz/target.mp3", 4);
  // The root lists the limit's number of fillers and the folder: one entry
  // more than the limit, so the walk ends before it lists the folder.
  for (int i = 0; i < kLimit; ++i) {
    QFile f(root + QStringLiteral("/f%1").arg(i));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // 200 fillers and the folder make 201 entries against a limit of 200.
  EXPECT_TRUE(await(limited->findIn("far", root)).empty());
  // Two fillers fewer: the root's entries leave room for the folder's first.
  ASSERT_TRUE(QFile::remove(root + "/f0"));
  ASSERT_TRUE(QFile::remove(root + "/f1"));
  // Now 198 fillers and the folder make 199 entries, and the target is the 200th. Removing only
  // one filler would not be enough: the root alone would then use up the limit.
  EXPECT_EQ(await(limited->findIn("far", root)).size(), 1u);
}

TEST_F(FileRelinkerTest, ApplyingPointsTheSourcesAtTheFilesAndChecksTheBooksAgain) {
  missingBook("m", {{"a.mp3", 4}, {"b.mp3", 4}});
  file("found/a.mp3", 4);
  // 6 bytes against 4 recorded make this a match by name only. It is applied all the same: apply()
  // takes the matches it is given, and choosing among them is left to the caller.
  const QString b = file("found/b.mp3", 6);
  await(health->checkIds({"m"}));
  ASSERT_EQ(health->stateOf("m"), FileState::missing);
  const std::vector<RelocationMatch> matches = await(relinker->findIn("m", dir.filePath("found")));
  ASSERT_EQ(matches.size(), 2u);
  await(relinker->apply(matches));
  const db::AudioSourceRecord second = source("m-s1");
  EXPECT_EQ(second.locator, b);
  EXPECT_EQ(second.accessState, "available");
  // The new size has to be stored along with the path. With the old 4 still recorded, the check
  // that follows would call the file changed.
  EXPECT_EQ(second.sizeBytes, 6);
  EXPECT_EQ(health->stateOf("m"), FileState::ok) << "the size found is the one recorded now";
  // An empty list must pass without an error.
  await(relinker->apply({}));
}

TEST_F(FileRelinkerTest, LocatingAppliesConfirmedMatchesReloadsAndReports) {
  missingBook("one", {{"a.mp3", 4}, {"b.mp3", 4}});
  // The file later found for this book has 9 bytes against 4 recorded, so it may only be reported.
  missingBook("two", {{"c.mp3", 4}});
  missingBook("three", {{"gone.mp3", 4}});
  const QString a = file("moved/a.mp3", 4);
  file("moved/b.mp3", 4);
  file("moved/sub/c.mp3", 9);
  await(health->refresh());
  auto controller = std::make_shared<LibraryController>(makeBrowser());
  controller->setFileRelinker([this] { return relinker; });
  const LocateReport report = await(controller->locateFolder(dir.filePath("moved")));
  // `relinked` counts files and booksFixed() counts books: the two files belong to one book.
  EXPECT_EQ(report.relinked.size(), 2u);
  EXPECT_EQ(report.booksFixed(), 1);
  ASSERT_EQ(report.nameOnly.size(), 1u);
  EXPECT_EQ(report.nameOnly[0].bookId, "two");
  EXPECT_FALSE(report.foundNothing());
  EXPECT_EQ(source("one-s0").locator, a);
  EXPECT_EQ(source("two-s0").locator, dir.filePath("old/two/c.mp3")) << "a name-only match waits for the user";
  EXPECT_EQ(health->stateOf("one"), FileState::ok);
  // "two" and "three" are still missing; the count no longer includes "one".
  EXPECT_EQ(controller->state().missingCount(), 2);

  // The search is limited to "three", so the c.mp3 that still waits for "two" is not reported
  // again and the report is empty.
  const LocateReport none = await(controller->locateFolder(dir.filePath("moved"), QStringList{"three"}));
  EXPECT_TRUE(none.foundNothing());
  EXPECT_EQ(none.booksFixed(), 0);
  controller->dispose();
}

// The folder picked to look in does not answer: the walk runs off the main
// thread and the search gives up after its limit; nothing is relinked. A
// file missing only because its own folder did not answer is not searched
// for, so a copy of the same name elsewhere never replaces it.
TEST_F(FileRelinkerTest, AFolderThatDoesNotAnswerRelinksNothingAndTheLoopGoesOn) {
  missingBook("m", {{"a.mp3", 4}});
  await(health->checkIds({"m"}));
  test::StalledFolder stalled(dir.filePath("picked"));
  // The walk waits on the stalled folder first and then does the real search. It refers to
  // `stalled`, which therefore has to outlive it.
  auto walk = [&stalled](const QString& folder, const std::set<QString>& wanted, int entries, int depth) {
    stalled.block();
    return findWantedFiles(folder, wanted, entries, depth);
  };
  FileRelinker slow(database, health, FileRelinker::kEntryLimit, walk, std::chrono::milliseconds(300));
  // The file is there with the right size, so only the stalled walk keeps it from being found.
  file("picked/a.mp3", 4);
  const test::LoopWatch loop;
  EXPECT_THROW(await(slow.findIn("m", dir.filePath("picked"))), async::TimeoutException);
  EXPECT_LT(loop.longestMs(), 1000) << "the walk ran on the main thread";
  EXPECT_EQ(stalled.blocked(), 1);
  EXPECT_EQ(source("m-s0").locator, dir.filePath("old/m/a.mp3"));
  stalled.release();

  // The book's own folder stops answering: it is unreachable, not looked for.
  test::StalledFolder old(dir.filePath("old"));
  // A second index over the same database reads through the stalled "old" folder, while `health`
  // goes on reading the disk directly.
  auto unreachable = std::make_shared<FileHealthIndex>(database.get(), old.reads(), [](const QString& s) { return s; },
                                                       std::chrono::milliseconds(300));
  FileRelinker careful(database, unreachable);
  // Name and size both fit, so this file would be a confirmed match if the search looked for it at
  // all.
  file("elsewhere/a.mp3", 4);
  EXPECT_TRUE(await(careful.findIn("m", dir.filePath("elsewhere"))).empty());
  // The search ran its health check on the index it was given; nothing else in this test checks
  // that index.
  EXPECT_EQ(unreachable->problemsOf("m").at(0).reason, MissingReason::unreachable);
}

}  // namespace
}  // namespace vn::desktoplibrary
