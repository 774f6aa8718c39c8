// Folder reach over a real library database file and real folder trees:
// moving the kept files' locations, finding them in a chosen folder, and
// choosing an unreachable folder again from start to end.
#include "desktop/features/library/reach/folder_reach.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/data/library/file_health_index.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/features/library/reach/kept_in_place_files.h"
#include "shared/core/db/app_database.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/wait_until.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"

namespace vn::libraryscreen {
namespace {

using libraryimport::FolderAccessReport;
using libraryimport::FolderGrants;
using libraryimport::FolderGrantStore;
using libraryimport::GrantPathRules;
using libraryimport::PathFolderAccess;
using test::await;

// Follows kept audio files when their folder moves: rows in a library database are matched with
// files in a newly chosen folder, their paths are rewritten, and the folder grant is switched
// over. The lower tests work on KeptInPlaceFiles directly, with foundIn looking for the files and
// relocate changing the stored paths. The later ones go through FolderReach, which asks a picker,
// uses those two steps, updates the grants and looks again at file health. Rows and files are set
// up separately, so a row can point at a file that is not on disk.
class FolderReachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
  }

  // Adds a row without creating a file. A missing size is stored as NULL, which foundIn treats as
  // unknown and not as zero.
  void source(const QString& id, const QString& locator, std::optional<qint64> size, const QString& kind = "desktop_path") {
    db::SqlArgs args{id, kind, locator, QFileInfo(locator).fileName(), size ? db::SqlValue(*size) : db::SqlValue()};
    await(database->customStatement("INSERT INTO audio_sources (id, source_kind, locator, display_name, size_bytes, "
                                    "access_state, created_at) VALUES (?, ?, ?, ?, ?, 'missing', 0)",
                                    args));
  }
  // Reads the path straight from the table, so the checks do not lean on the class being tested.
  QString locator(const QString& id) {
    db::SqlArgs args{id};
    const auto rows = await(database->customSelect("SELECT locator FROM audio_sources WHERE id = ?", args));
    return std::get<QString>(rows.at(0).value("locator"));
  }
  // The bytes are filler; what counts is the length, since files are compared by place and size.
  QString file(const QString& relative, int bytes) {
    return vn::test::writeFile(dir.filePath(relative), QByteArray(bytes, 'x'));
  }
  // Without a size function the real files on disk are consulted; the Windows test passes its own
  // to stand in for a disk.
  KeptInPlaceFiles kept(KeptInPlaceFiles::SizeOf sizeOf = {}, GrantPathRules rules = GrantPathRules::posix) {
    return KeptInPlaceFiles(database, rules, std::move(sizeOf));
  }

  // Members are destroyed in reverse order, so the database declared below lets go before this
  // folder and the file in it are removed.
  QTemporaryDir dir;
  std::shared_ptr<db::AppDatabase> database;
};

TEST_F(FolderReachTest, RelocateRewritesOnlyWhatLiesUnderTheOldFolder) {
  const QString old = dir.filePath("old"), moved = dir.filePath("new");
  source("under", old + "/A/01.mp3", 10);
  source("deeper", old + "/A/disc 2/02.mp3", std::nullopt);
  source("already", moved + "/A/03.mp3", 10);
  source("outside", dir.filePath("elsewhere/04.mp3"), 10);
  // This path lies in "older", which begins with the same letters as "old". Comparing plain text
  // prefixes would move it by mistake; the match has to end at a folder boundary.
  source("lookalike", old + "er/05.mp3", 10);
  // The file lies under the old folder but is a download, not a file kept in place, so its path
  // must not change.
  source("download", old + "/A/06.mp3", 10, "download");
  // Two rows count as moved: under and deeper. The missing size of deeper plays no part in
  // relocating.
  EXPECT_EQ(await(kept().relocate(old, moved)), 2);
  const std::vector<std::pair<QString, QString>> expected{
      {"under", moved + "/A/01.mp3"},        {"deeper", moved + "/A/disc 2/02.mp3"},
      {"already", moved + "/A/03.mp3"},      {"outside", dir.filePath("elsewhere/04.mp3")},
      {"lookalike", old + "er/05.mp3"},      {"download", old + "/A/06.mp3"}};
  for (const auto& [id, path] : expected) EXPECT_EQ(locator(id), path) << id.toStdString();
  // Moving again finds everything already there.
  EXPECT_EQ(await(kept().relocate(old, moved)), 0);
}

TEST_F(FolderReachTest, RelocateOfASingleFileGrantMovesThatFile) {
  source("one", dir.filePath("old/Book.m4b"), 10);
  source("other", dir.filePath("old/Other.m4b"), 10);
  // A grant can cover one file, and then both arguments are file paths. The neighbour in the same
  // folder is outside the grant and stays.
  EXPECT_EQ(await(kept().relocate(dir.filePath("old/Book.m4b"), dir.filePath("new/Book.m4b"))), 1);
  EXPECT_EQ(locator("one"), dir.filePath("new/Book.m4b"));
  EXPECT_EQ(locator("other"), dir.filePath("old/Other.m4b"));
}

TEST_F(FolderReachTest, ARelocateThatFailsHalfwayChangesNoLocator) {
  const QString old = dir.filePath("old"), moved = dir.filePath("new");
  source("a", old + "/a.mp3", 1);
  source("b", old + "/b.mp3", 1);
  source("c", old + "/c.mp3", 1);
  // The trigger refuses the update of the middle row. If a was rewritten before b fails, its old
  // path can come back only when all the updates share one transaction.
  await(database->customStatement("CREATE TRIGGER refuse_b BEFORE UPDATE ON audio_sources WHEN NEW.id = 'b' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_ANY_THROW(await(kept().relocate(old, moved)));
  for (const QString id : {"a", "b", "c"}) EXPECT_EQ(locator(id), old + "/" + id + ".mp3");
}

TEST_F(FolderReachTest, FoundInChecksNamesPlacesAndRecordedSizes) {
  const QString old = dir.filePath("old");
  source("sized", old + "/Sized/01.mp3", 100);
  source("unsized", old + "/Unsized/01.mp3", std::nullopt);
  source("single", dir.filePath("loose/Single.m4b"), 50);
  struct Case {
    const char* name;
    std::vector<std::pair<QString, int>> files;  // under the chosen folder
    QString grant;
    std::optional<QString> expected;  // relative to the temp folder
  };
  // A file must sit at the same place below the chosen folder, and its size must match when one is
  // recorded. For a single-file grant just the file name is looked for.
  const std::vector<Case> cases{
      {"same place and size", {{"Sized/01.mp3", 100}}, old, "chosen"},
      {"another size only", {{"Sized/01.mp3", 99}}, old, std::nullopt},
      {"no recorded size, the file exists", {{"Unsized/01.mp3", 7}}, old, "chosen"},
      {"right name, wrong folder", {{"Elsewhere/01.mp3", 100}}, old, std::nullopt},
      {"nothing there", {}, old, std::nullopt},
      {"a single file with its size", {{"Single.m4b", 50}}, dir.filePath("loose/Single.m4b"), "chosen/Single.m4b"},
      {"a single file of another size", {{"Single.m4b", 51}}, dir.filePath("loose/Single.m4b"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is emptied for each case; a file left by an earlier one could otherwise give a
    // match that this case does not expect.
    QDir(dir.filePath("chosen")).removeRecursively();
    QDir().mkpath(dir.filePath("chosen"));
    for (const auto& [relative, bytes] : c.files) file("chosen/" + relative, bytes);
    // The result is what to relocate to: the chosen folder itself for a folder grant, but the file
    // inside it for a single-file grant.
    const auto found = await(kept().foundIn(c.grant, dir.filePath("chosen")));
    if (c.expected) {
      EXPECT_EQ(found, dir.filePath(*c.expected));
    } else {
      EXPECT_EQ(found, std::nullopt);
    }
  }
}

TEST_F(FolderReachTest, WindowsPathsCompareByGrantKey) {
  // Both rows lie in the same folder although letter case and slashes differ, so comparing the raw
  // text would miss the second.
  source("a", "D:\\Books\\Dune\\01.mp3", 10);
  source("b", "d:/books/dune/02.mp3", 10);
  std::set<QString> there{"E:\\Moved\\Dune\\01.mp3"};
  // Stands in for the disk, so Windows paths can be checked on a system that has no such drives.
  const auto sizeOf = [&](const QString& path) -> std::optional<qint64> {
    return there.contains(path) ? std::optional<qint64>(10) : std::nullopt;
  };
  auto files = kept(sizeOf, GrantPathRules::windows);
  // Only the first of the two rows has a file in the new place, and that one hit is enough to
  // accept the folder.
  EXPECT_EQ(await(files.foundIn("d:\\BOOKS\\", "E:\\Moved")), "E:\\Moved");
  EXPECT_EQ(await(files.relocate("D:\\books\\", "E:\\Moved")), 2);
  EXPECT_EQ(locator("a"), "E:\\Moved\\Dune\\01.mp3");
  // The part below the grant keeps its recorded lower case while its slashes become backslashes:
  // d:/books/dune/02.mp3 turns into E:\Moved\dune\02.mp3.
  EXPECT_EQ(locator("b"), "E:\\Moved\\dune\\02.mp3");
}

// A registry over the test database with one unreachable grant of "old".
class ChooseAgainTest : public FolderReachTest {
 protected:
  void SetUp() override {
    // The base has to run first, because source needs the database it opens.
    FolderReachTest::SetUp();
    grants = std::make_shared<FolderGrants>(std::make_shared<PathFolderAccess>(), FolderGrantStore::memoryOnly());
    // The old folder is granted but not created on disk, while its two files exist under "new".
    old = await(grants->grant(dir.filePath("old"))).value();
    source("s1", dir.filePath("old/Dune/01.mp3"), 100);
    source("s2", dir.filePath("old/Dune/02.mp3"), 200);
    // Relative places and sizes equal those of the two rows, so choosing "new" is recognised as
    // the moved folder.
    file("new/Dune/01.mp3", 100);
    file("new/Dune/02.mp3", 200);
  }
  // Kept apart from SetUp so that a test can pass further overrides, such as a failing file scan.
  void build(std::vector<services::Override> extra = {}) {
    auto env = std::make_shared<desktoplibrary::LibraryEnvironment>();
    env->database = database;
    std::vector<services::Override> overrides{
        desktoplibrary::libraryEnvironmentProvider.overrideWithValue(env),
        libraryimport::folderGrantsProvider.overrideWithValue(grants),
        libraryimport::folderAccessReportProvider.overrideWithValue(FolderAccessReport{{old}, {}}),
        folderReachPickerProvider.overrideWithValue([this](QString initial) -> QCoro::Task<std::optional<QString>> {
          // The picker reads answer and failPick when it is asked, so a test can change them after
          // build and between two picks.
          pickedFrom << initial;
          if (failPick) throw std::runtime_error("the picker broke");
          co_return answer;
        }),
    };
    overrides.insert(overrides.end(), extra.begin(), extra.end());
    registry = std::make_unique<services::Registry>(std::move(overrides));
  }
  std::shared_ptr<FolderReach> reach() { return registry->notifier(folderReachProvider); }

  std::shared_ptr<FolderGrants> grants;
  FolderGrant old;
  std::optional<QString> answer;
  bool failPick = false;
  QStringList pickedFrom;
  // Declared last and so destroyed first, before the fields its picker reaches through the
  // captured this.
  std::unique_ptr<services::Registry> registry;
};

TEST_F(ChooseAgainTest, ChoosingTheNewPlaceMovesFilesAndGrant) {
  answer = dir.filePath("new");
  build();
  // The provider's value lists the paths of the grants that still need choosing again.
  EXPECT_EQ(registry->read(folderReachProvider), QStringList{old.path});
  EXPECT_EQ(reach()->unreachableFor(dir.filePath("old/Dune/01.mp3")), old);
  // This grant is added after the report was made and is not listed there, so it counts as
  // reachable.
  await(grants->grant(dir.filePath("other")));
  EXPECT_EQ(reach()->unreachableFor(dir.filePath("other/01.mp3")), std::nullopt) << "a reachable grant covers it";
  EXPECT_EQ(reach()->unreachableFor(dir.filePath("loose/01.mp3")), std::nullopt) << "no grant covers it";
  EXPECT_EQ(reach()->unreachableFor(QString()), std::nullopt);
  await(reach()->chooseAgain(old));
  // The picker opens in the parent of the lost folder, close to where a moved or renamed folder
  // may be.
  EXPECT_EQ(pickedFrom, QStringList{dir.path()});
  EXPECT_EQ(locator("s1"), dir.filePath("new/Dune/01.mp3"));
  EXPECT_EQ(locator("s2"), dir.filePath("new/Dune/02.mp3"));
  EXPECT_TRUE(registry->read(folderReachProvider).isEmpty());
  EXPECT_EQ(reach()->unreachableFor(dir.filePath("old/Dune/01.mp3")), std::nullopt);
  EXPECT_FALSE(reach()->busy());
  QStringList paths;
  for (const auto& g : grants->grants()) paths << g.path;
  // The new grant comes after "other" because it was added later, and the old one is gone.
  EXPECT_EQ(paths, (QStringList{dir.filePath("other"), dir.filePath("new")})) << "the old grant gave way to the new one";
}

TEST_F(ChooseAgainTest, CancelledOrFruitlessPicksChangeNothingButTheNewAccess) {
  build();
  // answer is still empty, which the picker returns as a cancelled choice.
  await(reach()->chooseAgain(old));  // cancelled
  EXPECT_EQ(grants->grants().size(), 1u);
  QDir().mkpath(dir.filePath("empty"));
  answer = dir.filePath("empty");
  // The empty folder holds none of the recorded files, so foundIn gives nothing and neither the
  // rows nor the old grant are touched.
  await(reach()->chooseAgain(old));
  EXPECT_EQ(locator("s1"), dir.filePath("old/Dune/01.mp3"));
  EXPECT_EQ(registry->read(folderReachProvider), QStringList{old.path});
  // The chosen folder's access stays registered beside the old grant.
  EXPECT_EQ(grants->grants().size(), 2u);
  EXPECT_FALSE(reach()->busy());
}

TEST_F(ChooseAgainTest, AFailingRescanIsLoggedAndTheMoveStands) {
  test::ScopedAppLog log(dir.filePath("support"));
  answer = dir.filePath("new");
  // The health index throws as soon as it is asked for. The scan follows the move, so its failure
  // must not undo the new paths or reach the caller.
  build({desktoplibrary::fileHealthProvider.overrideWith(
      [](services::Ref&) -> std::shared_ptr<desktoplibrary::FileHealthIndex> { throw std::runtime_error("no scan"); })});
  await(reach()->chooseAgain(old));
  EXPECT_EQ(locator("s1"), dir.filePath("new/Dune/01.mp3"));
  EXPECT_TRUE(registry->read(folderReachProvider).isEmpty());
  // The log is written in the background, so pending lines have to land before the file is read.
  diagnostics::AppLog::waitForWrites();
  bool logged = false;
  for (const auto& line : test::appLogLines(dir.filePath("support"))) {
    // Other lines may be in the log too; one match anywhere is enough.
    logged |= line.value("feature", "") == "folder reach: look again";
  }
  EXPECT_TRUE(logged);
}

TEST_F(ChooseAgainTest, AFailingGrantReachesTheCallerAndClearsBusy) {
  answer = dir.filePath("new");
  build();
  // A relocate that fails inside its transaction: the grant stays where it was.
  await(database->customStatement("CREATE TRIGGER refuse BEFORE UPDATE ON audio_sources "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_ANY_THROW(await(reach()->chooseAgain(old)));
  // busy has to clear on the way out of an exception as well, or the folder could not be chosen
  // again.
  EXPECT_FALSE(reach()->busy());
  EXPECT_EQ(locator("s1"), dir.filePath("old/Dune/01.mp3"));
  // The grant is switched only once the rows have moved, so a refused update leaves both pointing
  // at the old folder.
  EXPECT_EQ(registry->read(folderReachProvider), QStringList{old.path});
}

TEST_F(ChooseAgainTest, AFolderFoundMovedAtLaunchIsFollowedThroughTheProvider) {
  build();
  // No picker takes part here: the new path is already known and goes straight to the rebase
  // function, which moves the rows and the grant together.
  await(registry->read(rebaseGrantProvider)(old, dir.filePath("new")));
  EXPECT_EQ(locator("s1"), dir.filePath("new/Dune/01.mp3"));
  ASSERT_EQ(grants->grants().size(), 1u);
  // Unlike choosing again, which replaces the grant, this changes the existing one.
  EXPECT_EQ(grants->grants().front().token, old.token) << "the grant keeps its token and takes the new path";
  EXPECT_EQ(grants->grants().front().path, dir.filePath("new"));
}

TEST_F(ChooseAgainTest, TheBannerChoosesAgainAndOwnsUpToFailures) {
  test::ScopedAppLog log(dir.filePath("support"));
  failPick = true;
  build();
  QWidget window;
  // The theme is installed on the window before the banner is built as its child.
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
  window.resize(900, 400);
  int done = 0;
  // The window owns the banner and deletes it, so the test holds a plain pointer.
  auto* banner = new FolderReachBanner(*registry, old, [&] { ++done; }, &window);
  banner->setGeometry(0, 0, 900, 80);
  window.show();
  auto* choose = dynamic_cast<kit::VnPressable*>(banner->findChild<QWidget*>("folder-reach-choose"));
  ASSERT_NE(choose, nullptr);
  choose->activate();
  // The callback fires after a failed try too, so the counter marks the end of each attempt, not a
  // success.
  ASSERT_TRUE(test::waitUntil([&] { return done == 1; }));
  EXPECT_FALSE(banner->busy());
  QStringList texts;
  // The message is searched for in the whole window, so the check does not depend on which widget
  // holds it.
  for (QLabel* label : window.findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("Couldn't look in that folder"));
  EXPECT_TRUE(texts.contains("Try again."));
  diagnostics::AppLog::waitForWrites();
  bool logged = false;
  for (const auto& line : test::appLogLines(dir.filePath("support"))) logged |= line.value("feature", "") == "folder reach: choose again";
  EXPECT_TRUE(logged);
  failPick = false;
  answer = dir.filePath("new");
  // The same banner is used again, which shows that a failure leaves its button working.
  choose->activate();
  ASSERT_TRUE(test::waitUntil([&] { return done == 2; }));
  EXPECT_EQ(locator("s1"), dir.filePath("new/Dune/01.mp3"));
  EXPECT_TRUE(registry->read(folderReachProvider).isEmpty());
}

}  // namespace
}  // namespace vn::libraryscreen
