// An import killed right after each commit step, in a second process, and
// the next start's recovery in this one: it ends rolled forward once, or
// rolled back when the new book's audio never landed.
#include "desktop/services/bundle/desktop_bundle_importer.h"

#include "tests/support/bundle/bundle_import_fixture.h"

#include <QCoreApplication>
#include <QProcess>

namespace vn::bundle {
namespace {

using test::BundleImportFixture;
using vn::test::await;

// Kills bundle imports in helper processes at named commit steps, then recovers each left-over
// folder in this process and checks the journal, the library and the messages shown. A test first
// exports its bundle, starts one helper per step with a folder of its own, and collects all exit
// codes before it looks at any folder. It then walks the folders one by one, moving the fixture
// onto each and running recovery with a new importer. The fixture's told list and recovery lines
// carry over from case to case, so each pass clears the first and counts the second from its last
// total.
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
  // One helper run: it imports `file` into `folder` and ends after `step`.
  struct Import {
    QString folder;
    QString file;
    QString step;
  };
  // The helpers' exit codes, in order. Each imports into a folder of its
  // own, so they run side by side.
  static std::vector<int> importAndDie(const std::vector<Import>& imports) {
    // QProcess can be neither copied nor moved, so the vector holds pointers and can grow while
    // helpers already run.
    std::vector<std::unique_ptr<QProcess>> helpers;
    for (const Import& i : imports) {
      helpers.push_back(std::make_unique<QProcess>());
      helpers.back()->setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/vn_bundle_import_crash_helper"));
      helpers.back()->setArguments({i.folder, i.file, i.step});
      // start() does not wait for the helper's work, so every helper is under way before the loop
      // below waits for the first one.
      helpers.back()->start();
    }
    std::vector<int> codes;
    for (std::size_t n = 0; n < helpers.size(); ++n) {
      QProcess& helper = *helpers[n];
      // The limit holds for each wait, not for the whole batch. EXPECT is used because ASSERT
      // needs a function that returns void, and a code is still pushed after a failure, so codes
      // keep the order of the imports.
      EXPECT_TRUE(helper.waitForFinished(120'000)) << imports[n].step.toStdString();
      // A helper ended by a signal reports CrashExit, so a real crash is not mistaken for the
      // planned end, which is an ordinary exit with a code.
      EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << helper.readAllStandardError().toStdString();
      codes.push_back(helper.exitCode());
    }
    return codes;
  }
};

TEST_F(BundleImportCrashTest, AnImportKilledAfterEachStepIsFinishedOrUndoneAtTheNextStart) {
  const QString file = bundleOfTwoChapters();
  struct Case {
    const char* step;
    const char* recovered;
    // Whether the library holds the book after recovery. It is false only for "committing", where
    // the kill comes before the audio has landed.
    bool bookStays;
  };
  // One row per kill point, with the recovery line it must lead to. A kill after "book" is already
  // rolled forward, while one after "done" leaves a finished import whose journal is merely
  // deleted.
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
  // QTemporaryDir deletes its directory when destroyed, so these must live until the last folder
  // has been recovered and checked.
  std::vector<std::unique_ptr<QTemporaryDir>> folders;
  std::vector<Import> imports;
  for (const Case& c : cases) {
    folders.push_back(std::make_unique<QTemporaryDir>());
    ASSERT_TRUE(folders.back()->isValid());
    imports.push_back({folders.back()->path(), file, QString::fromLatin1(c.step)});
  }
  const std::vector<int> codes = importAndDie(imports);
  int seenLines = 0;
  for (const Case& c : cases) {
    // c refers to the array element itself, so the pointer difference is its index: the "cover"
    // row gives 2, which picks codes[2] and folders[2].
    const std::size_t n = std::size_t(&c - cases);
    // 9 is the code of a helper that ended at its step; a helper that ran its import to the end
    // returns 0, as the arrivals in the next test do.
    EXPECT_EQ(codes[n], 9) << c.step;
    moveToFreshFolder(folders[n]->path());
    ASSERT_FALSE(rootEntries().isEmpty()) << c.step << ": the journal is left";

    DesktopBundleImporter importer(importerServices());
    await(recovery(importer).run());
    const QStringList lines = recoveryLines();
    // The lines add up over the cases, so the third case expects exactly 3. Both a missing line
    // and a second recovery of the same import fail here.
    ASSERT_EQ(lines.size(), seenLines + 1) << c.step;
    EXPECT_EQ(lines.last(), QString::fromLatin1(c.recovered)) << c.step;
    seenLines = lines.size();
    EXPECT_TRUE(rootEntries().isEmpty()) << c.step << ": " << rootEntries().join(QLatin1Char(' ')).toStdString();
    // An import undone is told of as interrupted, one finished as added; one
    // that had ended before the kill was told of then.
    const bool finishedNow = QString::fromLatin1(c.recovered).endsWith(QStringLiteral("rolled-forward"));
    if (!c.bookStays) {
      EXPECT_EQ(told, std::vector<DesktopImportOutcome>{DesktopImportOutcome::info(
                          importcopy::interrupted(QStringLiteral("Title b1")))})
          << c.step;
    } else if (finishedNow) {
      ASSERT_EQ(told.size(), 1u) << c.step;
      EXPECT_TRUE(told[0].title.has_value()) << c.step;
      EXPECT_NE(told[0].tone, kit::VnToastTone::error) << c.step;
      EXPECT_TRUE(told[0].bookId.has_value()) << c.step;
    } else {
      EXPECT_TRUE(told.empty()) << c.step;
    }
    // Cleared before the branch below can continue with the next case, which would otherwise find
    // this case's message.
    told.clear();

    const auto live = await(dao->listLiveBooks());
    if (!c.bookStays) {
      EXPECT_TRUE(live.empty()) << c.step;
      EXPECT_TRUE(QDir(books).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) << c.step << ": its audio folder went";
      // Nothing is left to inspect after a rollback, and the checks below read live[0].
      continue;
    }
    ASSERT_EQ(live.size(), 1u) << c.step;
    const db::Book& book = live[0];
    EXPECT_TRUE(book.transcriptReady) << c.step;
    EXPECT_EQ(book.genre, QStringLiteral("Fantasy")) << c.step;
    // Asserted because the next line dereferences it. The stored path is relative to the books
    // folder.
    ASSERT_TRUE(book.coverPath) << c.step;
    EXPECT_TRUE(QFile::exists(QDir(books).filePath(*book.coverPath))) << c.step;
    EXPECT_EQ(await(dao->chaptersFor(book.id)).size(), 2u) << c.step;
    for (int i : {0, 1}) EXPECT_TRUE(QFile::exists(paths->chapterTranscript(book.id, i))) << c.step << i;
    EXPECT_TRUE(book.ebookHash) << c.step;
    EXPECT_EQ(QDir(books).entryList({book.id + QStringLiteral(".ebook.*")}, QDir::AllEntries, QDir::Name).size(), 3) << c.step;
  }
}

// An update that takes the bundle's transcripts and its e-book, killed
// after each of its steps: the book is finished once, with both.
TEST_F(BundleImportCrashTest, AnUpdateKilledAfterEachStepIsFinishedAtTheNextStart) {
  // The bare bundle brings the book in and the full one then updates it, so both must concern the
  // same book.
  const auto [bare, full] = bareAndTranscribed(true);
  // Even a kill at "committing" is rolled forward here, unlike a new book's, because the arrival
  // has already put the book into the library.
  const std::vector<const char*> steps{"committing", "cleared", "transcripts", "ebook", "after"};
  std::vector<std::unique_ptr<QTemporaryDir>> folders;
  std::vector<Import> arrivals;
  std::vector<Import> updates;
  for (const char* step : steps) {
    folders.push_back(std::make_unique<QTemporaryDir>());
    ASSERT_TRUE(folders.back()->isValid());
    // No step is called "never", so this helper is not stopped and must exit with 0.
    arrivals.push_back({folders.back()->path(), bare, QStringLiteral("never")});
    updates.push_back({folders.back()->path(), full, QString::fromLatin1(step)});
  }
  // Each update uses the folder of its arrival, so all arrivals have to be finished before the
  // first update starts. importAndDie returns only after waiting for every helper.
  ASSERT_EQ(importAndDie(arrivals), std::vector<int>(steps.size(), 0)) << "the book arrives first";
  const std::vector<int> codes = importAndDie(updates);
  int seenLines = 0;
  for (std::size_t n = 0; n < steps.size(); ++n) {
    const char* step = steps[n];
    EXPECT_EQ(codes[n], 9) << step;
    moveToFreshFolder(folders[n]->path());
    DesktopBundleImporter importer(importerServices());
    await(recovery(importer).run());
    const QStringList lines = recoveryLines();
    ASSERT_EQ(lines.size(), seenLines + 1) << step;
    EXPECT_EQ(lines.last(), QStringLiteral("phase=committing outcome=rolled-forward")) << step;
    seenLines = lines.size();
    EXPECT_TRUE(rootEntries().isEmpty()) << step;
    ASSERT_EQ(told.size(), 1u) << step << ": the finished update is told of";
    EXPECT_NE(told[0].tone, kit::VnToastTone::error) << step;
    told.clear();

    const auto live = await(dao->listLiveBooks());
    ASSERT_EQ(live.size(), 1u) << step;
    const db::Book& book = live[0];
    EXPECT_TRUE(book.transcriptReady) << step;
    EXPECT_TRUE(book.ebookHash) << step;
    // The full list is compared, sorted by name, so a doubled or left-over e-book file fails as
    // surely as a missing one.
    EXPECT_EQ(QDir(books).entryList({book.id + QStringLiteral(".ebook.*")}, QDir::AllEntries, QDir::Name),
              (QStringList{book.id + QStringLiteral(".ebook.assets"), book.id + QStringLiteral(".ebook.document.json"),
                           book.id + QStringLiteral(".ebook.epub")}))
        << step;
    for (int i : {0, 1}) EXPECT_TRUE(QFile::exists(paths->chapterTranscript(book.id, i))) << step << i;
  }
}

}  // namespace
}  // namespace vn::bundle
