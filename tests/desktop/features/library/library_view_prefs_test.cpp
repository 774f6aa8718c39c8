// The saved library view over a real preference file.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "desktop/data/library/library_controller.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/library/library_view_prefs.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "tests/support/await_task.h"

namespace vn::libraryscreen {
namespace {

using desktoplibrary::LibraryFilter;
using desktoplibrary::LibrarySort;

// Saves the library view as a short text under one preference key, reads it back and hands it to a
// library controller. The text is made of name=value pairs split by semicolons, and reading keeps
// what it recognises or gives nothing at all. The first tests go through a store on a temporary
// file so that the file itself can be removed and reopened; the later ones use in-memory stores
// and a registry. Restoring a view is marked in that registry, so it happens once and does not
// undo a later choice by the user.
struct ViewPrefsTest : ::testing::Test {
  QTemporaryDir dir;
  QString path() const { return dir.filePath("preferences.json"); }
  // Members are initialised in the order they are declared, so this must stay below dir, which
  // path() uses.
  std::shared_ptr<prefs::PreferenceStore> store = prefs::PreferenceStore::openFile(path());
  // The raw text goes straight into the store, past the class's own writer, so that malformed
  // input can be tried as well.
  std::optional<LibraryQuery> readWith(const QString& text) {
    test::await(store->setString(kLibraryViewKey, text));
    return LibraryViewPrefs(store).read();
  }
};

TEST_F(ViewPrefsTest, ReadsWhatItRecognises) {
  // The missingFile filter is not restored and falls back to all, while the sort and the direction
  // from the same text are kept.
  const auto titleDesc = readWith("sort=title;filter=missingFile;desc=1");
  ASSERT_TRUE(titleDesc);
  EXPECT_EQ(titleDesc->sort, LibrarySort::title);
  EXPECT_EQ(titleDesc->filter, LibraryFilter::all);
  EXPECT_EQ(titleDesc->descending, true);
  EXPECT_TRUE(titleDesc->search.isEmpty());

  const auto author = readWith("sort=author");
  ASSERT_TRUE(author);
  EXPECT_EQ(author->filter, LibraryFilter::all);
  // Without a desc pair the direction stays unset, which is not the same as ascending: desc=0
  // further down gives false.
  EXPECT_EQ(author->descending, std::nullopt);

  // A known filter is enough on its own; the sort then takes its default, recentActivity.
  const auto finished = readWith("filter=finished");
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->sort, LibrarySort::recentActivity);
  EXPECT_EQ(finished->filter, LibraryFilter::finished);

  // The name is before the first "=", the value after the last; a later pair wins.
  const auto odd = readWith("junk;sort=x=length;desc=0;sort=a=dateAdded");
  ASSERT_TRUE(odd);
  // The first sort pair reads as length, then the last one reads as dateAdded and replaces it. The
  // part without an equals sign is skipped and does not spoil the rest.
  EXPECT_EQ(odd->sort, LibrarySort::dateAdded);
  EXPECT_EQ(odd->descending, false);

  // None of these holds a known sort or filter, so there is no view to restore. Names are
  // case-sensitive, which rules out Title, and a direction alone does not count.
  for (const char* text : {"sort=Title", "x", "", "desc=1", "sort=;filter="}) EXPECT_EQ(readWith(text), std::nullopt) << text;
}

TEST_F(ViewPrefsTest, WritesOnlyWhenChangedAndSurvivesReopening) {
  const LibraryViewPrefs view(store);
  // The search text is left out of the stored form, and an unset direction is written as an empty
  // desc value.
  test::await(view.write(LibraryQuery{.search = "never saved", .filter = LibraryFilter::finished, .sort = LibrarySort::title}));
  EXPECT_EQ(store->getString(kLibraryViewKey), "sort=title;filter=finished;desc=");

  // A second identical write stores nothing: the removed file is not written again.
  QFile::remove(path());
  // The search differs from the first write, but it is not part of the stored text, so this still
  // counts as unchanged.
  test::await(view.write(LibraryQuery{.filter = LibraryFilter::finished, .sort = LibrarySort::title}));
  EXPECT_FALSE(QFile::exists(path()));

  test::await(view.write(LibraryQuery{.sort = LibrarySort::recentActivity, .descending = true}));
  // A second store opened on the same path shows that the value reached the disk, not just the
  // memory of the first store.
  auto reopened = prefs::PreferenceStore::openFile(path());
  EXPECT_EQ(reopened->getString(kLibraryViewKey), "sort=recentActivity;filter=all;desc=1");
  EXPECT_EQ(LibraryViewPrefs(reopened).read(), (LibraryQuery{.sort = LibrarySort::recentActivity, .descending = true}));
}

TEST(LibraryViewPrefsProvider, WithoutAStoreReadsNoneAndWritesNothing) {
  services::Registry registry;
  const auto view = registry.read(libraryViewPrefsProvider);
  EXPECT_FALSE(view->hasStore());
  EXPECT_EQ(view->read(), std::nullopt);
  // Writing without a store must still complete, so callers need not check hasStore first.
  test::await(view->write(LibraryQuery{}));

  services::Registry supplied({prefs::sharedPrefsProvider.overrideWithValue(prefs::PreferenceStore::inMemory())});
  EXPECT_TRUE(supplied.read(libraryViewPrefsProvider)->hasStore());
}

TEST(LibraryQueuedIds, GrowsAcrossAdds) {
  services::Registry registry;
  auto queued = registry.notifier(libraryQueuedIdsProvider);
  queued->add({"a", "b"});
  queued->add({"c"});
  // A second add joins the earlier ids instead of replacing them.
  EXPECT_EQ(registry.read(libraryQueuedIdsProvider), (QSet<QString>{"a", "b", "c"}));
  EXPECT_FALSE(registry.read(libraryViewRestoredProvider));
  registry.notifier(libraryViewRestoredProvider)->markRestored();
  EXPECT_TRUE(registry.read(libraryViewRestoredProvider));
}

}  // namespace
}  // namespace vn::libraryscreen

namespace vn::libraryscreen {
namespace {

// The saved view handed to a real controller over the demo library, once per run.
TEST(ApplySavedView, OncePerRunOnTheRealController) {
  auto store = prefs::PreferenceStore::inMemory();
  test::await(store->setString(kLibraryViewKey, "sort=title;filter=missingFile;desc=1"));
  // The saved text is already in the store when the registry is built, as it would be at launch.
  services::Registry registry({prefs::sharedPrefsProvider.overrideWithValue(store),
                               repositories::demoLibraryDelayProvider.overrideWithValue(std::chrono::milliseconds(0))});
  desktoplibrary::LibraryController controller(registry.read(desktoplibrary::libraryBrowserProvider));
  applySavedView(registry, controller);
  // This mark is what makes the second call below do nothing.
  EXPECT_TRUE(registry.read(libraryViewRestoredProvider));
  EXPECT_EQ(controller.state().query.sort, LibrarySort::title);
  EXPECT_EQ(controller.state().query.descending, true);
  EXPECT_EQ(controller.state().query.filter, LibraryFilter::all);
  // The user's later choice stays: a second call changes nothing.
  controller.setSort(LibrarySort::author);
  // The store still says title, so applying it again would undo the author sort just chosen.
  applySavedView(registry, controller);
  EXPECT_EQ(controller.state().query.sort, LibrarySort::author);
}

TEST(ApplySavedView, MalformedOrMissingGivesTheDefaultQuery) {
  // A text that cannot be read must leave the controller at its default query, not at a partly
  // filled one.
  for (const char* text : {"sort=Title", "x", ""}) {
    auto store = prefs::PreferenceStore::inMemory();
    test::await(store->setString(kLibraryViewKey, text));
    services::Registry registry({prefs::sharedPrefsProvider.overrideWithValue(store),
                                 repositories::demoLibraryDelayProvider.overrideWithValue(std::chrono::milliseconds(0))});
    desktoplibrary::LibraryController controller(registry.read(desktoplibrary::libraryBrowserProvider));
    applySavedView(registry, controller);
    EXPECT_EQ(controller.state().query, LibraryQuery{}) << text;
  }
  // No preference store is supplied here, so the saved view reads as none and the default query
  // stands.
  services::Registry storeless({repositories::demoLibraryDelayProvider.overrideWithValue(std::chrono::milliseconds(0))});
  desktoplibrary::LibraryController controller(storeless.read(desktoplibrary::libraryBrowserProvider));
  applySavedView(storeless, controller);
  EXPECT_EQ(controller.state().query, LibraryQuery{});
}

}  // namespace
}  // namespace vn::libraryscreen
