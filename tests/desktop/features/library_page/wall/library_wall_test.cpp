// The library page's header, section headers, rail condition, rail host and
// row keys on real widgets offscreen.
#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "desktop/features/library/cover_pieces.h"
#include "desktop/features/library/jump_rail.h"
#include "desktop/features/library_page/wall/library_wall.h"
#include "desktop/state/navigation.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "tests/desktop/features/library/screen_rig.h"

namespace vn::libraryscreen {
namespace {

using desktoplibrary::LibraryFilter;
using desktoplibrary::LibraryLoad;
using desktoplibrary::LibrarySectionKind;
using desktoplibrary::LibrarySort;

// The key doubles as the title. The arguments run start then count, but the section itself stores
// the count first.
LibrarySection letter(const char* key, int start, int count) { return {key, key, count, start, LibrarySectionKind::letter}; }

// The total is taken as given and not added up from the sections, so a caller can make the two
// disagree on purpose.
LibraryListState titled(std::vector<LibrarySection> sections, int total) {
  LibraryListState s;
  s.query.sort = LibrarySort::title;
  s.load = LibraryLoad::ready;
  s.total = total;
  s.counts.libraryTotal = total;
  s.sections = {LibrarySort::title, std::move(sections)};
  return s;
}

TEST(RailShown, Conditions) {
  // The sections hold 3 + 2 = 5 books, the same as the total. Each variant below changes one thing
  // in a copy of this state, so a failure points at a single condition.
  const auto base = titled({letter("A", 0, 3), letter("B", 3, 2)}, 5);
  EXPECT_TRUE(railShown(base));
  auto byAuthor = base;
  byAuthor.query.sort = LibrarySort::author;
  EXPECT_TRUE(railShown(byAuthor));
  auto search = base;
  search.query.search = "x";
  EXPECT_FALSE(railShown(search));
  auto blankSearch = base;
  // A search of nothing but spaces counts as no search, so the rail stays.
  blankSearch.query.search = "   ";
  EXPECT_TRUE(railShown(blankSearch));
  auto filtered = base;
  filtered.query.filter = LibraryFilter::finished;
  EXPECT_FALSE(railShown(filtered));
  auto progress = base;
  progress.query.sort = LibrarySort::progress;
  EXPECT_FALSE(railShown(progress));
  // A single section leaves nowhere to jump to, so there is no rail.
  EXPECT_FALSE(railShown(titled({letter("A", 0, 5)}, 5)));
  // The sections cover 5 of 9 books, so the rail stays away while they do not account for the
  // whole list.
  EXPECT_FALSE(railShown(titled({letter("A", 0, 3), letter("B", 3, 2)}, 9)));
}

TEST(RailCurrentKey, UnderThePinnedToolbar) {
  const auto layout = WallLayout::of(titled({letter("A", 0, 6), letter("B", 6, 6)}, 12), WallMetrics::of(1000));
  // A: header 74 + 2 rows of 292; B starts at 658.
  EXPECT_EQ(railCurrentKey(layout, 0, 113, 200), "A");
  // With the wall starting at 200, the top of B lies at 658 + 200 = 858 and meets the bottom edge
  // of the 113 pixel bar at offset 745. B becomes current one pixel before that: offset 743 still
  // gives A, 744 gives B.
  EXPECT_EQ(railCurrentKey(layout, 658 + 200 - 113 - 2, 113, 200), "A");
  EXPECT_EQ(railCurrentKey(layout, 658 + 200 - 113 - 1, 113, 200), "B");
}

// Deriving from the rig as well lets the tests call its helpers unqualified. Each test builds the
// rig first, since the headers need its registry.
struct WallTest : ::testing::Test, test::ScreenRig {
  QStringList rescanned;
  // Stands in for the plain build call: the header gets these folders, and a rescan is noted in
  // the list instead of touching a disk.
  void withFolders(QStringList folders) {
    build({libraryFolderAccessProvider.overrideWithValue(
        {[folders]() -> QCoro::Task<QStringList> { co_return folders; },
         [this](const QString& f) { rescanned << f; }})});
  }
};

TEST_F(WallTest, HeaderTitleAndSubtitle) {
  withFolders({});
  auto state = titled({}, 1234);
  state.load = LibraryLoad::loading;
  auto* holder = new QWidget;
  auto* col = new QVBoxLayout(holder);
  col->addWidget(new LibraryHeader(*registry, state, false, holder));
  show(holder);
  const auto titles = test::descendants<PageTitle>(window.get());
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0]->title(), "Library");
  // The subtitle is a single space while the library loads, even though the state already carries
  // a total of 1234.
  EXPECT_EQ(titles[0]->subtitle(), " ");
  EXPECT_FALSE(shown("library-rescan"));  // no folders known
  ASSERT_TRUE(shown("library-add"));
  static_cast<kit::VnPressable*>(shown("library-add"))->activate();
  const auto modal = registry->read(state::modalProvider);
  ASSERT_TRUE(modal && std::holds_alternative<state::AddAudiobookModalRequest>(*modal));
  // Adding asks the modal to open with the pick flag set; the rescan button opens the same modal
  // with it cleared.
  EXPECT_TRUE(std::get<state::AddAudiobookModalRequest>(*modal).pick);
}

TEST_F(WallTest, RescanWithOneFolderRescansIt) {
  withFolders({"D:\\Audiobooks"});
  auto* holder = new QWidget;
  auto* col = new QVBoxLayout(holder);
  col->addWidget(new LibraryHeader(*registry, titled({}, 3), false, holder));
  show(holder);
  auto* rescan = shown("library-rescan");
  ASSERT_NE(rescan, nullptr);
  EXPECT_EQ(rescan->toolTip(), "Look for new books in D:\\Audiobooks");
  static_cast<kit::VnPressable*>(rescan)->activate();
  // With exactly one folder the press does two things: it rescans that folder and opens the modal.
  EXPECT_EQ(rescanned, QStringList{"D:\\Audiobooks"});
  const auto modal = registry->read(state::modalProvider);
  ASSERT_TRUE(modal && std::holds_alternative<state::AddAudiobookModalRequest>(*modal));
  EXPECT_FALSE(std::get<state::AddAudiobookModalRequest>(*modal).pick);
}

TEST_F(WallTest, SeveralFoldersOnlyOpenTheModalAndAnEmptyLibraryHasNoRescan) {
  withFolders({"D:\\A", "E:\\B"});
  auto* holder = new QWidget;
  auto* col = new QVBoxLayout(holder);
  col->addWidget(new LibraryHeader(*registry, titled({}, 3), true, holder));
  // Both headers know the same two folders and differ in compactness and total, so the one rescan
  // button found below must belong to the first, which has books.
  col->addWidget(new LibraryHeader(*registry, titled({}, 0), false, holder));
  show(holder);
  const auto titles = test::descendants<PageTitle>(window.get());
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0]->subtitle(), "3 audiobooks");
  EXPECT_EQ(titles[1]->subtitle(), "No audiobooks yet");
  const auto buttons = window->findChildren<QWidget*>("library-rescan");
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_NE(dynamic_cast<kit::VnIconButton*>(buttons[0]), nullptr);  // compact: the icon button
  EXPECT_EQ(buttons[0]->toolTip(), "Look for new books in D:\\A and E:\\B");
  static_cast<kit::VnPressable*>(buttons[0])->activate();
  // With two folders the press starts no rescan by itself and leaves the choice to the modal.
  EXPECT_TRUE(rescanned.isEmpty());
  EXPECT_TRUE(registry->read(state::modalProvider));
}

TEST_F(WallTest, UnreadableFoldersGiveNoRescan) {
  build({libraryFolderAccessProvider.overrideWithValue(
      {[]() -> QCoro::Task<QStringList> {
         throw std::runtime_error("no folders");
         // This line is not reached, but it makes the lambda a coroutine. The exception is then
         // stored in the task and surfaces when the task is awaited, not at the call itself.
         co_return QStringList();
       },
       {}})});
  auto* holder = new QWidget;
  auto* col = new QVBoxLayout(holder);
  col->addWidget(new LibraryHeader(*registry, titled({}, 3), false, holder));
  show(holder);
  EXPECT_FALSE(shown("library-rescan"));
}

TEST_F(WallTest, SectionHeaders) {
  build();
  auto* holder = new QWidget;
  auto* col = new QVBoxLayout(holder);
  col->addWidget(new WallHeader(letter("M", 0, 1234), holder));
  // Here key and title differ, which shows that the object name comes from the key and the visible
  // text from the title.
  col->addWidget(new WallHeader({"week", "This week", 5, 0, LibrarySectionKind::time}, holder));
  show(holder);
  EXPECT_EQ(find<QLabel>("wall-header-M")->text(), "M");
  EXPECT_EQ(find<QLabel>("wall-header-week")->text(), "This week");
  EXPECT_EQ(window->findChildren<QLabel*>("wall-header-count")[0]->text(), "1,234");
}

TEST_F(WallTest, RailHostPlacesTheRailAndFollowsTheScroll) {
  build();
  auto* scroll = new QScrollBar(Qt::Vertical);
  scroll->setRange(0, 5000);
  const auto state = titled({letter("A", 0, 6), letter("B", 6, 6)}, 12);
  std::vector<QChar> jumped;
  // The arguments are the scroll bar, the pinned bar's height, a function giving the top of the
  // wall, the layout, the sections and the jump callback.
  auto* host = new RailHost({scroll, 113, [] { return 200.0; }, WallLayout::of(state, WallMetrics::of(1000)),
                             state.sections.sections, [&](QChar c) { jumped.push_back(c); }});
  show(host);
  host->resize(400, 800);
  host->tick();
  auto* rail = host->rail();
  ASSERT_TRUE(rail->isVisibleTo(window.get()));
  EXPECT_EQ(rail->parentWidget()->objectName(), "library-rail");
  // At offset 0 the wall's top at 200 lies below the bar, so the rail starts at 200 + 16 = 216. It
  // is 32 wide, 8 from the right edge, and ends 16 above the bottom, which makes it 568 high.
  EXPECT_EQ(rail->parentWidget()->geometry(), QRect(400 - 8 - 32, 216, 32, 800 - 16 - 216));
  EXPECT_EQ(rail->current(), QChar('A'));
  EXPECT_EQ(host->mask(), QRegion(rail->parentWidget()->geometry()));
  // No tick follows this call, so the host has to react to the scroll bar by itself. The offset is
  // past 744, where B takes over, and the rail now rests 16 below the pinned bar.
  scroll->setValue(1000);
  EXPECT_EQ(rail->current(), QChar('B'));
  EXPECT_EQ(rail->parentWidget()->geometry().top(), 113 + 16);
  // A click near the top of the rail jumps to A although B is current, so the position decides and
  // not the current letter.
  QTest::mouseClick(rail, Qt::LeftButton, {}, QPoint(16, 10));
  EXPECT_EQ(jumped, std::vector<QChar>{'A'});
  // This height leaves 95 pixels between the margins, too few for the rail, which is then hidden
  // rather than squeezed.
  host->resize(400, 113 + 16 + 95 + 16);
  host->tick();
  EXPECT_FALSE(rail->parentWidget()->isVisibleTo(window.get()));
  // Only the rail ever takes the pointer: the hidden rail leaves none of the host.
  EXPECT_FALSE(host->mask().intersects(host->rect()));
  // The scroll bar was created without a parent, so the test has to delete it.
  delete scroll;
}

TEST_F(WallTest, RowKeysWalkTheRow) {
  build();
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  std::vector<kit::VnTextButton*> tabs;
  int activated = -1;
  for (int i = 0; i < 3; ++i) {
    auto* tab = new kit::VnTextButton(QString("Tab %1").arg(i), row);
    tab->setOnPressed([&activated, i] { activated = i; });
    layout->addWidget(tab);
    tabs.push_back(tab);
  }
  show(row);
  installRowKeys(row);
  tabs[0]->setFocus();
  QTest::keyClick(tabs[0], Qt::Key_Right);
  EXPECT_TRUE(tabs[1]->hasFocus());
  QTest::keyClick(tabs[1], Qt::Key_Right);
  // Right on the last tab keeps the focus there; the walk does not wrap round to the first.
  QTest::keyClick(tabs[2], Qt::Key_Right);
  EXPECT_TRUE(tabs[2]->hasFocus());
  QTest::keyClick(tabs[2], Qt::Key_Left);
  EXPECT_TRUE(tabs[1]->hasFocus());
  // Space presses the tab that has the focus, and the recorded index shows it was the middle one.
  QTest::keyClick(tabs[1], Qt::Key_Space);
  EXPECT_EQ(activated, 1);
  // With Shift held the arrow is not taken as a step along the row, so the focus stays.
  QTest::keyClick(tabs[1], Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_TRUE(tabs[1]->hasFocus());
}

}  // namespace
}  // namespace vn::libraryscreen
