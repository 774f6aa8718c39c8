// The reader's state holders over a real preference file, the view link and
// marks, and the transcript cells over a real player session.
#include "desktop/features/reading/state/reader_state.h"
#include "desktop/features/reading/state/reader_view.h"

#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/player/player_fixture.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::reader {
namespace {

using prefs::AccessibilityProfile;
using prefs::PreferenceStore;
using services::Registry;

// The stores a test opens all point at one preferences.json in its own temporary folder. That lets
// a second store check what an earlier one really wrote, while separate tests cannot see each
// other's values.
class ReaderStateTest : public ::testing::Test {
 protected:
  // The seed write is awaited before the store is handed out, so a registry built on it never
  // starts reading while the seeding is still under way.
  std::shared_ptr<PreferenceStore> storeWith(prefs::PrefMap seed = {}) {
    auto store = PreferenceStore::openFile(dir_.filePath("preferences.json"));
    vn::test::await(store->replaceAll(std::move(seed)));
    return store;
  }
  // The override is what connects the providers to the test's file: anything that reads the shared
  // preferences through this registry gets the given store.
  static std::unique_ptr<Registry> registryOver(std::shared_ptr<PreferenceStore> store) {
    return std::make_unique<Registry>(std::vector{prefs::sharedPrefsProvider.overrideWithValue(store)});
  }
  // What a fresh process would read from the file.
  std::optional<QString> storedLater(const QString& key) {
    // Opening a second store reads the disk and not the memory of the store under test. A write
    // that is still queued would be missed, so the tests call waitForWrites() first.
    return PreferenceStore::openFile(dir_.filePath("preferences.json"))->getString(key);
  }

  QTemporaryDir dir_;
};

// Ids match by exact spelling. "Scroll" is not "scroll", so the vision profile falls back to its
// default, stage; "pages" is no id either, so dyslexia falls back to twoPages.
TEST_F(ReaderStateTest, LayoutDefaultsPerProfileAndIgnoresUnknownIds) {
  struct Case {
    std::optional<QString> stored;
    AccessibilityProfile profile;
    ReaderLayout want;
  };
  for (const Case& c : {Case{std::nullopt, AccessibilityProfile::readingComprehension, ReaderLayout::twoPages},
                        Case{std::nullopt, AccessibilityProfile::dyslexia, ReaderLayout::twoPages},
                        Case{std::nullopt, AccessibilityProfile::vision, ReaderLayout::stage},
                        Case{QString("scroll"), AccessibilityProfile::vision, ReaderLayout::scroll},
                        Case{QString("Scroll"), AccessibilityProfile::vision, ReaderLayout::stage},
                        Case{QString("pages"), AccessibilityProfile::dyslexia, ReaderLayout::twoPages},
                        Case{QString("one_page"), AccessibilityProfile::readingComprehension, ReaderLayout::onePage}}) {
    prefs::PrefMap seed{{"accessibility_profile", prefs::idOf(c.profile)}};
    // The key stays out of the seed when nothing is stored, which keeps "no value" and "unknown
    // value" as two different cases.
    if (c.stored) seed[prefs::PrefsKeys::readerLayoutFor(c.profile)] = *c.stored;
    auto registry = registryOver(storeWith(seed));
    EXPECT_EQ(registry->read(readerLayoutProvider), c.want) << c.stored.value_or("none").toStdString();
  }
}

TEST_F(ReaderStateTest, EachProfileKeepsItsOwnLayout) {
  auto store = storeWith();
  auto registry = registryOver(store);
  // The set is not awaited: the next read must already give the new layout, and the file is
  // checked only after the pending writes are done.
  registry->notifier(readerLayoutProvider)->set(ReaderLayout::scroll);
  EXPECT_EQ(registry->read(readerLayoutProvider), ReaderLayout::scroll);
  store->waitForWrites();
  // The key ends in the camel-case profile name, although the profile preference itself is seeded
  // through idOf(). The next check pins that no key with the snake-case spelling is written.
  EXPECT_EQ(storedLater("desktop_reader_layout_readingComprehension"), QString("scroll"));
  EXPECT_EQ(storedLater("desktop_reader_layout_reading_comprehension"), std::nullopt);

  // Changing the profile must make the layout provider resolve again. Nothing is stored for vision
  // yet, so it gives stage and does not carry over the scroll chosen a moment ago.
  vn::test::await(registry->notifier(prefs::accessibilityProfileProvider)->set(AccessibilityProfile::vision));
  EXPECT_EQ(registry->read(readerLayoutProvider), ReaderLayout::stage);
  registry->notifier(readerLayoutProvider)->set(ReaderLayout::onePage);
  // Returning to the first profile brings back scroll even though onePage was set in between,
  // because that choice went to the vision key.
  vn::test::await(registry->notifier(prefs::accessibilityProfileProvider)->set(AccessibilityProfile::readingComprehension));
  EXPECT_EQ(registry->read(readerLayoutProvider), ReaderLayout::scroll);
  store->waitForWrites();
  EXPECT_EQ(storedLater("desktop_reader_layout_vision"), QString("one_page"));
}

TEST_F(ReaderStateTest, ThemeIsReadOnceAndStoredWithoutWaiting) {
  struct Case {
    std::optional<QString> stored;
    ReaderTheme want;
  };
  // Theme ids are neither trimmed nor matched by label: "sepia " with its trailing space and "True
  // Paper" both end up as dark, the same as no value.
  for (const Case& c : {Case{std::nullopt, ReaderTheme::dark}, Case{QString("true_paper"), ReaderTheme::truePaper},
                        Case{QString("True Paper"), ReaderTheme::dark}, Case{QString("sepia "), ReaderTheme::dark}}) {
    prefs::PrefMap seed;
    if (c.stored) seed["desktop_reader_theme"] = *c.stored;
    EXPECT_EQ(registryOver(storeWith(seed))->read(readerThemeProvider), c.want);
  }
  auto store = storeWith();
  auto registry = registryOver(store);
  // The spy has to be connected before set() is called, since it counts only the signals emitted
  // after its creation.
  QSignalSpy changed(registry->notifier(readerThemeProvider).get(), &services::NotifierBase::changed);
  registry->notifier(readerThemeProvider)->set(ReaderTheme::sepia);
  EXPECT_EQ(changed.count(), 1);  // published before the write completes
  EXPECT_EQ(registry->read(readerThemeProvider), ReaderTheme::sepia);
  store->waitForWrites();
  EXPECT_EQ(storedLater("desktop_reader_theme"), QString("sepia"));
  // A new registry over a newly opened store has no state from the earlier set(), so sepia can
  // only come from the file.
  EXPECT_EQ(registryOver(PreferenceStore::openFile(dir_.filePath("preferences.json")))->read(readerThemeProvider),
            ReaderTheme::sepia);
}

// toggle() returns the resulting state: the open pane closes when toggled again, and toggling
// another pane replaces the open one without a close in between.
TEST(ReaderPane, ToggleAndClose) {
  ReaderPaneNotifier pane;
  EXPECT_EQ(pane.toggle(ReaderPane::chapters), ReaderPane::chapters);
  EXPECT_EQ(pane.toggle(ReaderPane::chapters), std::nullopt);
  // Reopens the chapters pane, so that the next toggle meets an open pane and tests replacement
  // instead of a plain opening.
  pane.toggle(ReaderPane::chapters);
  EXPECT_EQ(pane.toggle(ReaderPane::appearance), ReaderPane::appearance);
  pane.close();
  EXPECT_EQ(pane.state(), std::nullopt);
  Registry registry;
  registry.notifier(readerPaneProvider)->toggle(ReaderPane::characters);
  EXPECT_EQ(registry.read(readerPaneProvider), ReaderPane::characters);
}

TEST(ReaderViewLink, MenuCountAndDispose) {
  ReaderViewLink link;
  // Closing with no menu open must leave the count at 0. Had it dropped to -1, the two openings
  // and one closing below would end at 0 and not at 1.
  link.menuClosed();
  EXPECT_EQ(link.menus.value(), 0);
  link.menuOpened();
  link.menuOpened();
  link.menuClosed();
  EXPECT_EQ(link.menus.value(), 1);
  EXPECT_TRUE(link.following.value());
  EXPECT_EQ(link.pageLabel.value(), std::nullopt);
  // The spy is attached while the link is still live, so a count of 0 at the end shows that set()
  // after dispose() emits nothing.
  QSignalSpy following(&link.following, &services::NotifierBase::changed);
  link.returnToNow = [] {};
  // After dispose() the menu calls leave the count at the 1 it had, and the returnToNow callback
  // is cleared, which is why it tests as false below.
  link.dispose();
  link.menuOpened();
  link.menuClosed();
  EXPECT_EQ(link.menus.value(), 1);
  link.following.set(false);
  EXPECT_EQ(following.count(), 0);
  EXPECT_FALSE(link.returnToNow);
}

TEST(ReaderMarks, TextForm) {
  // The outer parentheses are needed: without them the preprocessor would split the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ((ReaderMarks{true, false, true}.toString()), "ReaderMarks(word: true, dimUnread: false, sentence: true)");
  // Pins the defaults: the first two flags are on and the third is off. The next line differs in
  // the third flag alone, so equality has to take it into account.
  EXPECT_EQ(ReaderMarks{}, (ReaderMarks{true, true, false}));
  EXPECT_NE(ReaderMarks{}, (ReaderMarks{true, true, true}));
}

// The transcript cells over the real session, library file and transcript files.
class ReaderTranscriptTest : public player::test::PlayerFixture {
 protected:
  // The data folder the registry reads the transcripts from.
  void prepare() override { paths_ = vn::test::pathsIn(dir_.filePath("data")); }
  // Returns void because ASSERT_TRUE needs that. A failed open ends this helper but not the
  // calling test, which would then go on without the transcript.
  void writeTranscript(const QString& bookId, int chapter, const QByteArray& json) {
    const QString path = paths_->chapterTranscript(bookId, chapter);
    // QFile does not create missing folders when it opens a file for writing, so the chapter's
    // folder has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is closed when it goes out of scope at the end of the helper, so the content is on
    // disk before the test reads it.
    f.write(json);
  }
};

TEST_F(ReaderTranscriptTest, LinesArriveOnlyOnceTheSessionHasLoadedTheBook) {
  addBook("b1", 120000, 0, separate(2));
  writeTranscript("b1", 0, R"([[{"w":"Hello","s":0,"e":400,"c":0.9},{"w":"there.","s":450,"e":900,"c":0.8}]])");
  writeTranscript("b1", 1, R"([[{"w":"Second","s":0,"e":400,"c":0.9}]])");

  EXPECT_FALSE(registry_->read(readerSessionReadyProvider("b1")));
  // Before the session has the book, the cell reports finished data with an empty list, not a
  // loading state, even though the transcript files already exist.
  const ReaderLines before = registry_->read(readerTranscriptProvider("b1"));
  ASSERT_FALSE(before.isLoading());
  EXPECT_TRUE(before.value->empty());

  ReaderLines latest;
  // The watch is set up before load(), so the callback sees the change from empty to filled. It
  // writes to a local by reference.
  registry_->watch(readerTranscriptProvider("b1"), &context_, [&](const ReaderLines& v) { latest = v; });
  load("b1");
  ASSERT_TRUE(waitFor([&] { return registry_->read(readerSessionReadyProvider("b1")); }));
  EXPECT_FALSE(registry_->read(readerSessionReadyProvider("other")));
  // The kind is tested first, so value is dereferenced only when there is data. The emptiness test
  // skips the empty list that is reported before the session is ready.
  ASSERT_TRUE(waitFor([&] { return latest.kind == ReaderLines::Kind::data && !latest.value->empty(); }));
  ASSERT_EQ(latest.value->size(), 1u);
  EXPECT_EQ(latest.value->front().words.size(), 2u);
  EXPECT_EQ(latest.value->front().words[1].word, "there.");

  // Waits until the chapter has left the loading state and returns whatever it settled on, data or
  // error. It uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a
  // value.
  const auto settled = [&](int chapter) {
    EXPECT_TRUE(waitFor([&] { return !registry_->read(readerChapterLinesProvider({"b1", chapter})).isLoading(); }));
    return registry_->read(readerChapterLinesProvider({"b1", chapter}));
  };
  const ReaderLines second = settled(1);
  ASSERT_EQ(second.kind, ReaderLines::Kind::data);
  EXPECT_EQ(second.value->front().words.front().word, "Second");
  // Chapter 5 has no transcript file. That counts as data with no lines, unlike a file that exists
  // but cannot be parsed, which is an error.
  const ReaderLines missing = settled(5);
  ASSERT_EQ(missing.kind, ReaderLines::Kind::data);
  EXPECT_TRUE(missing.value->empty());
}

TEST_F(ReaderTranscriptTest, AnUnreadableTranscriptIsAnError) {
  addBook("b2", 60000, 0, separate(1));
  writeTranscript("b2", 0, "{not json");
  ReaderLines chapter;
  registry_->watch(readerChapterLinesProvider({"b2", 0}), &context_, [&](const ReaderLines& v) { chapter = v; });
  // The parse result arrives later, so the test first waits for loading to end; hasError() is then
  // checked on the settled state.
  ASSERT_TRUE(waitFor([&] { return !registry_->read(readerChapterLinesProvider({"b2", 0})).isLoading(); }));
  EXPECT_TRUE(registry_->read(readerChapterLinesProvider({"b2", 0})).hasError());
}

}  // namespace
}  // namespace vn::reader
