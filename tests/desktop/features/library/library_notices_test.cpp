// The missing-files banner, the framed notice and the empty library on real widgets.
#include <QLabel>
#include <gtest/gtest.h>

#include "desktop/data/repositories/mock_library.h"
#include "desktop/features/library/library_notices.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "tests/desktop/features/library/screen_rig.h"

namespace vn::libraryscreen {
namespace {

using desktoplibrary::FileProblem;
using desktoplibrary::FileState;
using desktoplibrary::MissingReason;

// Places the missing-files banner, the empty library and the framed notice in a real window and
// checks their texts, their visible parts and the callbacks behind their buttons. Each test calls
// build first, with any repository override it needs, then shows the widget and finds its parts by
// object name. The empty library is tested against a feed the test pushes by hand and against the
// demo repository, because its free picks depend on what the feed has delivered.
struct NoticeTest : ::testing::Test, test::ScreenRig {};

TEST_F(NoticeTest, MissingNoticeTextsAndActions) {
  build();
  LibraryEntry e;
  e.book.title = "Emma";
  e.fileState = FileState::missing;
  // The drive letter in the title comes from this path: "E:\\a.mp3" with a disconnected drive
  // reads as "Drive E:".
  e.firstProblem = FileProblem{.path = "E:\\a.mp3", .reason = MissingReason::driveNotConnected};
  int located = 0, removed = 0;
  auto* holder = new QWidget;
  auto* col = new QVBoxLayout(holder);
  // The first banner has one missing entry and both actions. The second has no entries and both
  // flags on, which selects the text for files that were all found.
  col->addWidget(new MissingNotice({e}, false, false, [&] { ++located; }, [&] { ++removed; }, holder));
  col->addWidget(new MissingNotice({}, true, true, {}, {}, holder));
  show(holder);
  const auto titles = window->findChildren<QLabel*>("missing-notice-title");
  ASSERT_EQ(titles.size(), 2);
  // The children are listed in the order they were added to the holder, so index 0 is the banner
  // with the missing book.
  EXPECT_EQ(titles[0]->text(), "Drive E: isn't connected. 1 book is on it.");
  EXPECT_EQ(titles[1]->text(), "Every file is where it was");
  EXPECT_EQ(window->findChildren<QWidget*>("missing-notice-body").size(), 1);  // an empty body is left out
  EXPECT_EQ(window->findChildren<QWidget*>("missing-remove").size(), 1);       // not when compact
  static_cast<kit::VnPressable*>(find("missing-locate"))->activate();
  static_cast<kit::VnPressable*>(find("missing-remove"))->activate();
  EXPECT_EQ(located, 1);
  EXPECT_EQ(removed, 1);
}

TEST_F(NoticeTest, EmptyLibraryShowsFreePicksOnceTheFeedHasThem) {
  auto library = std::make_shared<test::HandFedLibrary>();
  // The override goes in while the registry is built, before the empty library gets that registry
  // and starts to follow the feed.
  build({repositories::libraryRepositoryProvider.overrideWithValue(library)});
  int added = 0, imported = 0, picked = 0;
  QString pickedKey;
  auto* holder = new QWidget;
  auto* col = new QVBoxLayout(holder);
  col->addWidget(new EmptyLibrary(*registry, false,
                                  {[&] { ++added; }, [&] { ++imported; },
                                   [&](const QString& key) {
                                     ++picked;
                                     pickedKey = key;
                                   }},
                                  holder));
  show(holder);
  EXPECT_EQ(find<QLabel>("library-empty-body")->text(),
            "Drop MP3 or M4B files, or a folder of them, anywhere in this window. Files on this PC stay where they are.");
  EXPECT_FALSE(shown("library-empty-free"));  // no feed yet
  // A feed that has arrived but lists no free books must look the same as no feed yet: the section
  // stays hidden.
  library->feed->add(repositories::HomeFeed{});
  QApplication::processEvents();
  EXPECT_FALSE(shown("library-empty-free"));  // the real library lists no free books
  // Four books are offered, one more than the wide layout shows, so the limit of three can be
  // seen.
  std::vector<repositories::Book> free(4);
  for (size_t i = 0; i < free.size(); ++i) {
    free[i].id = QString("librivox/free_%1").arg(i);
    free[i].title = QString("Free %1").arg(i);
    free[i].author = "Anon";
  }
  library->feed->add(repositories::HomeFeed{.freeAudiobooks = free});
  // The section appears after the feed event has been handled, so the test waits for it before
  // counting picks.
  ASSERT_TRUE(test::waitUntil([&] { return shown("library-empty-free") != nullptr; }));
  const auto picks = window->findChildren<QWidget*>("library-pick");
  ASSERT_EQ(picks.size(), 3);
  EXPECT_EQ(picks[0]->accessibleName(), "Free 0, in Discover");
  // The second pick is used on purpose: a handler that passed the first book's key every time
  // would fail the key check below.
  static_cast<kit::VnPressable*>(picks[1])->activate();
  static_cast<kit::VnPressable*>(find("empty-add"))->activate();
  static_cast<kit::VnPressable*>(find("empty-import-folder"))->activate();
  // The three counts are compared together, so a button that fires another one's callback, or its
  // own twice, is caught.
  EXPECT_EQ(std::tuple(added, imported, picked), std::tuple(1, 1, 1));
  EXPECT_EQ(pickedKey, "librivox/free_1") << "a pick opens its own catalogue book";
}

TEST_F(NoticeTest, CompactEmptyLibraryOnTheDemoFeedShowsTwoPicks) {
  // The demo repository runs with a delay of zero, so its feed comes without an artificial wait.
  build({repositories::libraryRepositoryProvider.overrideWithValue(
      std::make_shared<repositories::MockLibraryRepository>(repositories::MockScenario::normal, std::chrono::milliseconds(0)))});
  auto* holder = new QWidget;
  auto* col = new QVBoxLayout(holder);
  // The callbacks stay empty because nothing is activated in this test; the compact flag alone
  // lowers the picks from three to two.
  col->addWidget(new EmptyLibrary(*registry, true, {}, holder));
  show(holder);
  ASSERT_TRUE(test::waitUntil([&] { return shown("library-empty-free") != nullptr; }));
  EXPECT_EQ(window->findChildren<QWidget*>("library-pick").size(), 2);
}

TEST_F(NoticeTest, LibraryNoticeFramesItsTexts) {
  build();
  auto* notice = show(new LibraryNotice(kit::icons::search, "Nothing matches \"x\"", "Try another filter.", {}));
  EXPECT_EQ(notice->findChild<QLabel*>("library-notice-title")->text(), "Nothing matches \"x\"");
  EXPECT_EQ(notice->findChild<QLabel*>("library-notice-body")->text(), "Try another filter.");
}

}  // namespace
}  // namespace vn::libraryscreen
