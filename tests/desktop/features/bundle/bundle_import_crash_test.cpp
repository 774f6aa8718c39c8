// An import killed right after each commit step, in a second process, and
// the next start's recovery in this one: it ends rolled forward once, or
// rolled back when the new book's audio never landed.
#include "desktop/features/bundle/desktop_bundle_importer.h"

#include "tests/desktop/features/bundle/bundle_import_fixture.h"

#include <QCoreApplication>
#include <QProcess>

namespace vn::bundle {
namespace {

using test::BundleImportFixture;
using vn::test::await;

// Exports one bundle per test, then for each step name has a helper process import it into a new
// temporary folder and die there. The fixture is then moved onto that folder, and a new importer's
// recovery runs in this process on whatever the helper left. Both loops follow the same order:
// helper, move, recovery, checks of the log, the import root and the library. The recovery log
// grows over the cases, so a running count is carried along and exactly one new line is demanded
// per start.
class BundleImportCrashTest : public BundleImportFixture {
 protected:
  // Book "b1": two transcribed chapters, a cover, a genre, an e-book.
  QString bundleOfTwoChapters() {
    addBook(QStringLiteral("b1"), {1500, 1200});
    addTranscript(QStringLiteral("b1"), 0, 1500);
    addTranscript(QStringLiteral("b1"), 1, 1200);
    giveCover(QStringLiteral("b1"));
    await(db->bookDao().updateGenre(QStringLiteral("b1"), QStringLiteral("Fantasy")));
    giveEbook(QStringLiteral("b1"));
    return exported(QStringLiteral("b1"));
  }
  // The helper's exit code after importing `file` into `folder`.
  static int importAndDie(const QString& folder, const QString& file, const QString& step) {
    QProcess helper;
    // The helper is looked up beside the test executable, so both have to be built into the same
    // folder.
    helper.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/vn_bundle_import_crash_helper"));
    helper.setArguments({folder, file, step});
    helper.start();
    EXPECT_TRUE(helper.waitForFinished(120'000)) << step.toStdString();
    // An exit code means something only after a normal exit, so a helper that really crashed is
    // reported here, with what it wrote to standard error.
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << helper.readAllStandardError().toStdString();
    return helper.exitCode();
  }
};

TEST_F(BundleImportCrashTest, AnImportKilledAfterEachStepIsFinishedOrUndoneAtTheNextStart) {
  const QString file = bundleOfTwoChapters();
  // `step` goes to the helper as its last argument, `recovered` is the log line expected of the
  // next start, and `bookStays` picks which half of the checks below applies.
  struct Case {
    const char* step;
    const char* recovered;
    bool bookStays;
  };
  // The turning point lies between the first two rows: killed at "committing" the import is
  // undone, from "book" on it is completed. At "done" nothing is left to carry out, and recovery
  // reports a deletion.
  const Case cases[] = {
      {"committing", "phase=committing outcome=rolled-back", false},
      {"book", "phase=committing outcome=rolled-forward", true},
      {"cover", "phase=committing outcome=rolled-forward", true},
      {"landed", "phase=committing outcome=rolled-forward", true},
      {"details", "phase=committing outcome=rolled-forward", true},
      {"transcripts", "phase=committing outcome=rolled-forward", true},
      {"ebook", "phase=committing outcome=rolled-forward", true},
      {"after", "phase=committing outcome=rolled-forward", true},
      {"done", "phase=done outcome=deleted", true},
  };
  int seenLines = 0;
  for (const Case& c : cases) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Code 9 shows that the helper died at the step asked for; an import that runs to its end
    // gives 0, as the update test below relies on.
    EXPECT_EQ(importAndDie(folder.path(), file, QString::fromLatin1(c.step)), 9) << c.step;
    moveToFreshFolder(folder.path());
    // Without this check, the later one for an empty root could pass although recovery had nothing
    // to do.
    ASSERT_FALSE(rootEntries().isEmpty()) << c.step << ": the journal is left";

    DesktopBundleImporter importer(importerServices());
    await(recovery(importer).run());
    const QStringList lines = recoveryLines();
    // Has to stop the case on failure, since last() may not be called on an empty list. The first
    // case expects 0 + 1 lines, the second 1 + 1.
    ASSERT_EQ(lines.size(), seenLines + 1) << c.step;
    EXPECT_EQ(lines.last(), QString::fromLatin1(c.recovered)) << c.step;
    seenLines = lines.size();
    EXPECT_TRUE(rootEntries().isEmpty()) << c.step << ": " << rootEntries().join(QLatin1Char(' ')).toStdString();
    // Only an import that was undone is told of.
    EXPECT_EQ(told, c.bookStays ? std::vector<DesktopImportOutcome>{}
                                : std::vector<DesktopImportOutcome>{DesktopImportOutcome::info(
                                      importcopy::interrupted(QStringLiteral("Title b1")))})
        << c.step;
    // The notice from the rolled-back case would otherwise still be there when the "book" case
    // expects none.
    told.clear();

    const auto live = await(dao->listLiveBooks());
    if (!c.bookStays) {
      EXPECT_TRUE(live.empty()) << c.step;
      EXPECT_TRUE(QDir(books).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) << c.step << ": its audio folder went";
      // A book that was undone leaves no live[0] for the checks that follow.
      continue;
    }
    // One book, not two: rolling forward completes the book the helper began instead of adding
    // another.
    ASSERT_EQ(live.size(), 1u) << c.step;
    const db::Book& book = live[0];
    EXPECT_TRUE(book.transcriptReady) << c.step;
    EXPECT_EQ(book.genre, QStringLiteral("Fantasy")) << c.step;
    ASSERT_TRUE(book.coverPath) << c.step;
    EXPECT_TRUE(QFile::exists(QDir(books).filePath(*book.coverPath))) << c.step;
    EXPECT_EQ(await(dao->chaptersFor(book.id)).size(), 2u) << c.step;
    for (int i : {0, 1}) EXPECT_TRUE(QFile::exists(storage::AppPaths::chapterTranscript(book.id, i))) << c.step << i;
    EXPECT_TRUE(book.ebookHash) << c.step;
    EXPECT_EQ(QDir(books).entryList({book.id + QStringLiteral(".ebook.*")}, QDir::AllEntries, QDir::Name).size(), 3) << c.step;
  }
}

// An update that takes the bundle's transcripts and its e-book, killed
// after each of its steps: the book is finished once, with both.
TEST_F(BundleImportCrashTest, AnUpdateKilledAfterEachStepIsFinishedAtTheNextStart) {
  // Two bundles of the same book: `bare` goes in first as a new book, `full` then updates it,
  // which is why one live book is expected at the end.
  const auto [bare, full] = bareAndTranscribed(true);
  int seenLines = 0;
  // Unlike a new book, an update killed at "committing" is already rolled forward, so all five
  // steps share one expected line.
  for (const char* step : {"committing", "cleared", "transcripts", "ebook", "after"}) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // "never" matches no step, so the helper finishes and returns 0. If this failed, the second
    // import would meet no book to update, hence the ASSERT.
    ASSERT_EQ(importAndDie(folder.path(), bare, QStringLiteral("never")), 0) << "the book arrives first";
    EXPECT_EQ(importAndDie(folder.path(), full, QString::fromLatin1(step)), 9) << step;
    moveToFreshFolder(folder.path());
    DesktopBundleImporter importer(importerServices());
    await(recovery(importer).run());
    const QStringList lines = recoveryLines();
    ASSERT_EQ(lines.size(), seenLines + 1) << step;
    EXPECT_EQ(lines.last(), QStringLiteral("phase=committing outcome=rolled-forward")) << step;
    seenLines = lines.size();
    EXPECT_TRUE(rootEntries().isEmpty()) << step;
    // Nothing is undone in this test, so `told` stays empty through all five steps and needs no
    // clearing between them.
    EXPECT_TRUE(told.empty()) << step;

    const auto live = await(dao->listLiveBooks());
    ASSERT_EQ(live.size(), 1u) << step;
    const db::Book& book = live[0];
    EXPECT_TRUE(book.transcriptReady) << step;
    EXPECT_TRUE(book.ebookHash) << step;
    EXPECT_EQ(QDir(books).entryList({book.id + QStringLiteral(".ebook.*")}, QDir::AllEntries, QDir::Name),
              (QStringList{book.id + QStringLiteral(".ebook.assets"), book.id + QStringLiteral(".ebook.document.json"),
                           book.id + QStringLiteral(".ebook.epub")}))
        << step;
    for (int i : {0, 1}) EXPECT_TRUE(QFile::exists(storage::AppPaths::chapterTranscript(book.id, i))) << step << i;
  }
}

}  // namespace
}  // namespace vn::bundle
