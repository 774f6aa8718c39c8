// The file health index over a real library database and real or counted
// probes: references, verdicts, reasons, events and the probe limit.
#include "desktop/data/library/file_health_index.h"
#include "tests/desktop/data/library/library_fixture.h"
#include "tests/desktop/data/library/stalled_folder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/wait_until.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace vn::desktoplibrary {
namespace {

using test::await;

// The helpers write rows with plain SQL and real files into the fixture's folder, so a test can
// set the size recorded in the database and the size on disk apart from each other.
class FileHealthTest : public LibraryFixture {
 protected:
  // The locator is bound twice and serves as the display name too. Without a size, NULL is stored,
  // so the index has no recorded size to hold against the file.
  void source(const QString& id, const QString& kind, const QString& locator, std::optional<qint64> size = {}) {
    db::SqlArgs args{id, kind, locator, locator, size ? db::SqlValue(*size) : db::SqlValue()};
    await(database->customStatement(
        "INSERT INTO audio_sources (id, source_kind, locator, display_name, size_bytes, created_at) "
        "VALUES (?, ?, ?, ?, ?, 0)",
        args));
  }
  // This is an UPDATE, so the book has to be seeded first: for an unknown id it would match no row
  // and change nothing, without an error. Leaving out sourceId sets the column to NULL.
  void bookAudio(const QString& bookId, const QString& path, std::optional<QString> sourceId = {}) {
    db::SqlArgs args{path, sourceId ? db::SqlValue(*sourceId) : db::SqlValue(), bookId};
    await(database->customStatement("UPDATE books SET audio_path = ?, audio_source_id = ? WHERE id = ?", args));
  }
  void chapter(const QString& bookId, int index, const QString& path, std::optional<QString> sourceId = {}) {
    db::SqlArgs args{bookId, qint64(index), path, sourceId ? db::SqlValue(*sourceId) : db::SqlValue()};
    await(database->customStatement(
        "INSERT INTO book_chapters (book_id, chapter_index, title, audio_path, audio_source_id, duration_ms) "
        "VALUES (?, ?, 't', ?, ?, 1000)",
        args));
  }
  // The byte count matters and the content does not: the length is what gets compared with a
  // source's recorded size.
  QString file(const QString& name, int bytes) { return vn::test::writeFile(dir.filePath(name), QByteArray(bytes, 'x')); }
  // The empty probe makes the index look at the disk itself, and the resolver hands stored paths
  // back unchanged, so the locators here are full paths. The index is a QObject and can't be
  // copied; it is built straight in the caller's variable.
  FileHealthIndex diskIndex() {
    return FileHealthIndex(database.get(), FileHealthIndex::ExistsProbe{}, [](const QString& s) { return s; });
  }
};

TEST_F(FileHealthTest, VerdictsAndReasonsFromTheDisk) {
  seed({book("ok", "Ok"), book("grown", "Grown"), book("both", "Both"), book("nofolder", "No folder"),
        book("drive", "Drive"), book("other", "Other kind"), book("copying", "Copying"), book("empty", "Empty")});
  const QString kept = file("kept.mp3", 10);
  // 10 bytes on disk and 10 recorded: the healthy case.
  source("s-ok", "desktop_path", kept, 10);
  bookAudio("ok", "kept.mp3", QStringLiteral("s-ok"));
  // 12 bytes on disk against 10 recorded, so the file is there but counts as changed.
  source("s-grown", "desktop_path", file("grown.mp3", 12), 10);
  bookAudio("grown", "grown.mp3", QStringLiteral("s-grown"));
  // Book row and a chapter naming the same missing file count once.
  source("s-gone", "desktop_path", dir.filePath("gone.mp3"), 5);
  // 3 bytes against 4 recorded gives this book a changed file beside its missing one, to show
  // which verdict wins.
  source("s-size", "desktop_path", file("resized.mp3", 3), 4);
  bookAudio("both", "gone.mp3", QStringLiteral("s-gone"));
  chapter("both", 0, "gone.mp3", QStringLiteral("s-gone"));
  chapter("both", 1, "resized.mp3", QStringLiteral("s-size"));
  // The folder "away" is never created, so the reason has to be the folder and not just the file.
  source("s-nofolder", "desktop_path", dir.filePath("away/a.mp3"));
  bookAudio("nofolder", "a.mp3", QStringLiteral("s-nofolder"));
  source("s-drive", "desktop_path", QStringLiteral("Q:\\Audio\\x.mp3"));
  bookAudio("drive", "x.mp3", QStringLiteral("s-drive"));
  // A source of this kind is not a path on the disk, and the book is expected to stay ok although
  // nothing can be found under its locator.
  source("s-other", "content_uri", QStringLiteral("content://nowhere"));
  bookAudio("other", "x.mp3", QStringLiteral("s-other"));
  source("s-copy", "desktop_path", dir.filePath("not-yet.mp3"));
  bookAudio("copying", "n.mp3", QStringLiteral("s-copy"));
  // The file of this book really is absent. Only the import state keeps the book from being
  // reported as missing.
  await(database->customStatement("UPDATE books SET audio_import_state = 'importing' WHERE id = 'copying'"));
  bookAudio("empty", "");

  FileHealthIndex index = diskIndex();
  await(index.refresh());
  EXPECT_EQ(index.stateOf("ok"), FileState::ok);
  EXPECT_EQ(index.stateOf("grown"), FileState::changed);
  EXPECT_EQ(index.stateOf("both"), FileState::missing) << "missing wins over changed";
  // Three references but two problems, since the book row and chapter 0 share one source. The
  // count is asserted first because the next lines index into the list.
  ASSERT_EQ(index.problemsOf("both").size(), 2u);
  // The order is part of the check: the book row's file comes first, then the chapters' files.
  EXPECT_EQ(index.problemsOf("both")[0].reason, MissingReason::fileMissing);
  EXPECT_EQ(index.problemsOf("both")[0].sourceId, "s-gone");
  EXPECT_EQ(index.problemsOf("both")[0].recordedSize, 5);
  EXPECT_EQ(index.problemsOf("both")[1].kind, FileProblemKind::changed);
  EXPECT_EQ(index.problemsOf("nofolder")[0].reason, MissingReason::folderMissing);
  const FileProblem drive = index.problemsOf("drive").at(0);
  EXPECT_EQ(drive.reason, MissingReason::driveNotConnected);
  EXPECT_EQ(drive.driveRoot(), "Q:\\");
  EXPECT_EQ(drive.toString(), "FileProblem(missing: Q:\\Audio\\x.mp3)");
  for (const char* healthy : {"other", "copying", "empty"}) EXPECT_EQ(index.stateOf(healthy), FileState::ok) << healthy;
  // The ids come back sorted: in seed order "nofolder" would stand before "drive". "both" is
  // listed here and not among the changed ids, so a book falls into one list only.
  EXPECT_EQ(index.missingIds(), (QStringList{"both", "drive", "nofolder"}));
  EXPECT_EQ(index.changedIds(), QStringList{"grown"});
}

TEST_F(FileHealthTest, OwnExistenceTestReportsOnlyMissingWithUnknownReason) {
  seed({book("a", "A"), book("b", "B")});
  // 99 bytes on disk against 1 recorded would be a changed file for an index that reads the disk.
  // A probe that answers only yes or no can't see that, so "a" has to come out as ok.
  source("s-a", "desktop_path", file("a.mp3", 99), 1);
  bookAudio("a", "a.mp3", QStringLiteral("s-a"));
  source("s-b", "desktop_path", QStringLiteral("Q:\\b.mp3"));
  bookAudio("b", "b.mp3", QStringLiteral("s-b"));
  // The coroutine takes its path by value, so the string lives in the coroutine's own frame for as
  // long as the probe runs.
  FileHealthIndex index(database.get(), [](QString path) -> QCoro::Task<bool> { co_return QFileInfo(path).isFile(); },
                        FileHealthIndex::resolveIn(paths));
  EXPECT_FALSE(index.probesDisk());
  // The repeated id and the unknown one must do no harm. The answer holds only books with a
  // problem, so "a" is left out of it.
  const auto answer = await(index.checkIds({"a", "b", "a", "unknown"}));
  EXPECT_EQ(answer, (std::map<QString, FileState>{{"b", FileState::missing}}));
  EXPECT_EQ(index.problemsOf("b").at(0).reason, MissingReason::unknown);
}

TEST_F(FileHealthTest, EventsOnlyWhenAStateChanges) {
  seed({book("a", "A"), book("b", "B")});
  source("s-a", "desktop_path", dir.filePath("a1.mp3"));
  bookAudio("a", "a1.mp3", QStringLiteral("s-a"));
  FileHealthIndex index = diskIndex();
  int events = 0;
  QObject::connect(&index, &FileHealthIndex::changes, [&] { ++events; });

  EXPECT_TRUE(await(index.checkIds({})).empty());
  EXPECT_TRUE(await(index.checkIds({"unknown"})).empty());
  EXPECT_EQ(events, 0);
  // A book that was never checked counts as ok, so finding it missing is a change and sends the
  // first event.
  await(index.refresh());
  EXPECT_EQ(events, 1);
  // Another missing file of the same book: same state, no event.
  await(database->customStatement("UPDATE audio_sources SET locator = ? WHERE id = 's-a'",
                                  db::SqlArgs{dir.filePath("a2.mp3")}));
  await(index.checkIds({"a"}));
  await(index.refresh());
  // The stored problems are replaced even though no event goes out, so the path is the new one
  // while the count stays at 1.
  EXPECT_EQ(index.problemsOf("a").at(0).path, dir.filePath("a2.mp3"));
  EXPECT_EQ(events, 1);
  // A book whose import is no longer ready loses its problems at a targeted check.
  await(database->customStatement("UPDATE books SET audio_import_state = 'importing' WHERE id = 'a'"));
  EXPECT_TRUE(await(index.checkIds({"a"})).empty());
  EXPECT_EQ(index.stateOf("a"), FileState::ok);
  EXPECT_EQ(events, 2);
}

TEST_F(FileHealthTest, ConcurrentRefreshesShareOneScanAndDatabaseErrorsKeepTheCache) {
  seed({book("a", "A")});
  source("s-a", "desktop_path", dir.filePath("gone.mp3"));
  bookAudio("a", "gone.mp3", QStringLiteral("s-a"));
  int probes = 0;
  // The gate holds the probe in the middle of a scan until the test starts the timer.
  QTimer gate;
  gate.setSingleShot(true);
  FileHealthIndex index(
      database.get(),
      [&](QString) -> QCoro::Task<bool> {
        ++probes;
        co_await qCoro(&gate, &QTimer::timeout);
        co_return false;
      },
      FileHealthIndex::resolveIn(paths));
  auto first = index.refresh();
  // The second refresh begins while the first can't have finished: its probe waits for a timer
  // that is not started yet. A scan of its own would raise the probe count to 2.
  auto second = index.refresh();
  gate.start(0);
  await(std::move(first));
  await(std::move(second));
  EXPECT_EQ(probes, 1);
  EXPECT_EQ(index.stateOf("a"), FileState::missing);

  int events = 0;
  QObject::connect(&index, &FileHealthIndex::changes, [&] { ++events; });
  // Dropping a table the scan reads makes the queries fail for real. Both kinds of check must pass
  // the error on, keep the last verdict and send no event.
  await(database->customStatement("DROP TABLE book_chapters"));
  EXPECT_ANY_THROW(await(index.refresh()));
  EXPECT_ANY_THROW(await(index.checkIds({"a"})));
  EXPECT_EQ(index.stateOf("a"), FileState::missing);
  EXPECT_EQ(events, 0);
}

// A book on a share that stopped answering: its reads block. The check runs
// them off the main thread and gives each up after its limit, so the window
// goes on, and the book shows as unreachable: missing for playback, but not
// among the missing books a user may remove or relink. A book beside it on
// the disk that answers is judged as before.
TEST_F(FileHealthTest, AFolderThatDoesNotAnswerIsUnreachableAndTheLoopGoesOn) {
  seed({book("far", "Far"), book("near", "Near"), book("both", "Both")});
  const QString share = dir.filePath("share");
  ASSERT_TRUE(QDir().mkpath(share));
  source("s-far", "desktop_path", share + "/far.mp3", 10);
  bookAudio("far", "far.mp3", QStringLiteral("s-far"));
  source("s-near", "desktop_path", dir.filePath("near.mp3"), 10);
  bookAudio("near", "near.mp3", QStringLiteral("s-near"));
  // One file gone from an answering folder, one on the share.
  source("s-both", "desktop_path", dir.filePath("gone.mp3"));
  source("s-both-far", "desktop_path", share + "/both.mp3");
  bookAudio("both", "gone.mp3", QStringLiteral("s-both"));
  chapter("both", 0, "both.mp3", QStringLiteral("s-both-far"));

  test::StalledFolder stalled(share);
  // Each read gets 300 ms before it is given up.
  FileHealthIndex index(database.get(), stalled.reads(), [](const QString& s) { return s; },
                        std::chrono::milliseconds(300));
  const test::LoopWatch loop;
  const auto answer = await(index.checkIds({"far", "near", "both"}));
  // A blocked read on the main thread would hold up the event loop. The bound of 1000 ms lies well
  // above the 300 ms limit, so a slow machine does not fail the test.
  EXPECT_LT(loop.longestMs(), 1000) << "the reads ran on the main thread";
  // Without at least one blocked read the test would say nothing about a stalled folder.
  EXPECT_GE(stalled.blocked(), 1);

  EXPECT_EQ(answer, (std::map<QString, FileState>{
                        {"far", FileState::missing}, {"near", FileState::missing}, {"both", FileState::missing}}));
  const FileProblem far = index.problemsOf("far").at(0);
  EXPECT_EQ(far.reason, MissingReason::unreachable);
  EXPECT_EQ(far.sourceId, "s-far");
  EXPECT_TRUE(onlyUnreachable(index.problemsOf("far")));
  EXPECT_EQ(index.problemsOf("near").at(0).reason, MissingReason::fileMissing);
  ASSERT_EQ(index.problemsOf("both").size(), 2u);
  EXPECT_EQ(index.problemsOf("both")[0].reason, MissingReason::fileMissing);
  EXPECT_EQ(index.problemsOf("both")[1].reason, MissingReason::unreachable);
  // "both" stays in the list because one of its two files is gone from a folder that answers.
  // "far" has only unreachable files and is left out.
  EXPECT_EQ(index.missingIds(), (QStringList{"both", "near"})) << "an unreachable book is not offered for removal";

  // The share answers again and the file was there all along.
  stalled.release();
  // The 10 bytes match the recorded size. Any other length would give changed instead of ok.
  vn::test::writeFile(share + "/far.mp3", QByteArray(10, 'x'));
  await(index.checkIds({"far"}));
  EXPECT_EQ(index.stateOf("far"), FileState::ok);
}

TEST(FileHealthParallel, AtMostSixteenProbesInFlight) {
  // The counts lie below, at, just above and far above the limit: 3 must give 3 at once, while 17
  // and 40 must both stop at 16.
  for (const int count : {3, 16, 17, 40}) {
    QStringList paths;
    for (int i = 0; i < count; ++i) paths << QString::number(i);
    int inFlight = 0;
    int most = 0;
    QStringList order;
    await(FileHealthIndex::parallel(paths, [&](QString path) -> QCoro::Task<void> {
      // The counter goes up before the comparison, so the probe that just started is counted too.
      most = std::max(most, ++inFlight);
      order << path;
      QTimer tick;
      tick.setSingleShot(true);
      tick.start(0);
      // Waiting on a timer lets further probes start before this one ends. Without a suspension
      // each would finish before the next began, and the highest count would stay at 1.
      co_await qCoro(&tick, &QTimer::timeout);
      --inFlight;
    }));
    EXPECT_EQ(most, std::min(count, 16)) << count;
    EXPECT_EQ(order, paths) << "taken in list order";
  }
}

}  // namespace
}  // namespace vn::desktoplibrary
