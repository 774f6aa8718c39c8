// The keyboard on the real shell: Tab through every page's controls in the
// order they read (the sidebar, the page's rows, the dock), and Esc and Space
// doing what the shortcuts sheet says after a search or a flyout.
#include <QAccessible>
#include <QLineEdit>
#include <QPointer>

#include "desktop/features/reading/state/reader_state.h"
#include "desktop/state/discover_open.h"
#include "desktop/state/navigation.h"
#include "desktop/state/reader_open.h"
#include "desktop/state/search_focus.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "tests/desktop/shell/shell_fixture.h"
#include "tests/support/wait_until.h"

namespace vn::shell::test {
namespace {

using state::Destination;

// What a screen reader says of a widget: its accessible name, else "#" and its key.
QString spoken(QWidget* w) {
  if (!w) return QStringLiteral("<nothing>");
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  const QString name = a ? a->text(QAccessible::Name) : QString();
  return name.isEmpty() ? QStringLiteral("#") + w->objectName() : name;
}

const QStringList kSidebar{"Collapse sidebar", "Home", "Library", "Discover", "Insights", "Settings", "Account menu",
                           "Add audiobook"};
const QStringList kDock{"Previous chapter: Chapter 33 (Shift+Left)",
                        "Rewind 30 seconds (Left arrow)",
                        "Play (Space)",
                        "Forward 30 seconds (Right arrow)",
                        "Next chapter: Chapter 35 (Shift+Right)",
                        "Open Pride and Prejudice",
                        "Playback speed 1×",
                        "Sleep timer",
                        "Volume 100%",
                        "Text size, font and theme",
                        "Chapters, 34 of 61",
                        "Up next, Coming soon",
                        "Read along"};

struct KeyboardFixture : ShellFixture {
  void open(Destination d, const char* shownKey) {
    nav()->go(d);
    ASSERT_TRUE(vn::test::waitUntil([&] { return shown(shownKey) != nullptr; })) << shownKey;
    QApplication::processEvents();
  }
  // From the sidebar's first control, the names Tab reaches until it comes
  // back there (or Shift+Tab, the other way round).
  QStringList cycle(bool back = false) {
    QWidget* start = shown("sidebar-toggle");
    EXPECT_NE(start, nullptr);
    if (!start) return {};
    start->setFocus(Qt::TabFocusReason);
    QStringList said;
    for (int i = 0; i < 200; ++i) {
      press(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
      QWidget* now = QApplication::focusWidget();
      if (now == start) return said;
      said << spoken(now);
    }
    ADD_FAILURE() << "Tab never came back: " << said.join(" | ").toStdString();
    return said;
  }
  // A whole cycle: the sidebar, then `page`, then the dock and what lies `over`
  // the shell; Shift+Tab the same backwards.
  void expectCycle(const QStringList& page, const QStringList& over = {}) {
    QStringList want = kSidebar.mid(1) + page + kDock + over;
    EXPECT_EQ(cycle().join(" | ").toStdString(), want.join(" | ").toStdString());
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(cycle(true).join(" | ").toStdString(), want.join(" | ").toStdString());
  }
};

TEST_F(KeyboardFixture, HomeReadsEachRowsSeeAllThenItsCards) {
  build();
  open(Destination::home, "cover-card");
  expectCycle({"See all", "Pride and Prejudice by Jane Austen", "The Adventures of Sherlock Holmes by Arthur Conan Doyle",
               "Anne of Green Gables by L. M. Montgomery", "The Time Machine by H. G. Wells",
               "Little Women by Louisa May Alcott", "Frankenstein by Mary Shelley",
               // Recently added
               "See all", "Moby-Dick by Herman Melville", "The Secret Garden by Frances Hodgson Burnett",
               "Dracula by Bram Stoker", "A Room with a View by E. M. Forster", "The Picture of Dorian Gray by Oscar Wilde",
               "Persuasion by Jane Austen",
               // Free audiobooks
               "Discover", "Emma by Jane Austen", "Treasure Island by Robert Louis Stevenson",
               "Jane Eyre by Charlotte Brontë", "Wuthering Heights by Emily Brontë", "The Odyssey by Homer",
               "Walden by Henry David Thoreau"});
}

TEST_F(KeyboardFixture, LibraryReadsTheHeaderTheToolbarTheFiltersThenTheWallsOneStop) {
  build();
  open(Destination::library, "library-card-pride-and-prejudice");
  expectCycle({"Add audiobook", "Search library", "Sort: Recently played", "Select", "All, 12", "In progress, 6",
               "Finished, 0", "Not started, 6", "Transcribed, 3", "Pride and Prejudice by Jane Austen"});
}

TEST_F(KeyboardFixture, InsightsReadsTheRangeThenEachCardTopToBottom) {
  build();
  open(Destination::insights, "insights-page");
  expectCycle({"7 days", "30 days", "12 months", "All time", "Show as table",
               "Bar chart of minutes listened, the last 30 days, one bar per day. 3 min a day on average. Longest "
               "day: Mon 2 Mar, 1 hr 39 min.",
               "Show as table",
               "Heatmap of listening by weekday and hour of day, the last 30 days. You listen most on Mondays around "
               "8 AM.",
               "Pride and Prejudice, 1 hr 19 min listened, 8% through, Done around Mon 25 May. Open details.",
               "Emma, 21 min listened, 2% through, Done around Fri 19 Mar 2027. Open details.", "See each book"});
}

// A toast lies over the window beside the shell; its action and Dismiss come
// after the dock, and Tab goes on from them to the sidebar.
TEST_F(KeyboardFixture, AToastsActionsComeAfterTheDock) {
  build();
  open(Destination::library, "library-card-pride-and-prejudice");
  kit::VnToastOptions options;
  options.actionLabel = QStringLiteral("Undo");
  options.onAction = [] {};
  options.duration = std::chrono::minutes(10);
  kit::showVnToast(shell, QStringLiteral("Saved"), options);
  QApplication::processEvents();
  expectCycle({"Add audiobook", "Search library", "Sort: Recently played", "Select", "All, 12", "In progress, 6",
               "Finished, 0", "Not started, 6", "Transcribed, 3", "Pride and Prejudice by Jane Austen"},
              {"Undo", "Dismiss"});
}

// An open modal holds the keys: Tab and Shift+Tab go round its card and
// never reach the sidebar, the page or the dock behind the scrim.
TEST_F(KeyboardFixture, TabStaysInsideAnOpenModal) {
  build();
  open(Destination::library, "library-card-pride-and-prejudice");
  QWidget* settings = nullptr;
  for (QWidget* w : shell->findChildren<QWidget*>())
    if (w->isVisible() && spoken(w) == "Settings") settings = w;
  ASSERT_NE(settings, nullptr);
  settings->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Space);
  ASSERT_TRUE(vn::test::waitUntil([&] { return shown("modal-close") != nullptr; }));
  QWidget* card = shown("vn-modal");
  ASSERT_NE(card, nullptr);
  shown("modal-close")->setFocus(Qt::TabFocusReason);
  for (const bool back : {false, true}) {
    for (int i = 0; i < 60; ++i) {
      press(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
      QWidget* now = QApplication::focusWidget();
      ASSERT_TRUE(now && card->isAncestorOf(now)) << (back ? "Shift+Tab " : "Tab ") << i << " reached "
                                                  << spoken(now).toStdString();
    }
  }
}

// A layer as big as the shell that shows one card in a corner (a badge's
// announcement) lies over that corner only: the sidebar still reads whole.
TEST_F(KeyboardFixture, ALayerOverTheShellKeepsTheSidebarWhole) {
  build();
  open(Destination::library, "library-card-pride-and-prejudice");
  auto* layer = new QWidget(shell);
  layer->setGeometry(shell->rect());
  auto* view = new kit::VnTextButton(QStringLiteral("View badge"), layer);
  view->setOnPressed([] {});
  view->resize(view->sizeHint());
  view->move(shell->width() - view->width() - 24, 120);
  layer->show();
  const QStringList said = cycle();
  const qsizetype at = said.indexOf("Home");
  ASSERT_GE(at, 0);
  EXPECT_EQ(said.mid(at, kSidebar.size() - 1).join(" | ").toStdString(), kSidebar.mid(1).join(" | ").toStdString())
      << said.join(" | ").toStdString();
  EXPECT_EQ(said.count("View badge"), 1);
}

// The reader lies over the shell and holds its own bars: Tab goes on from
// the close button through them, it does not stay on the button.
TEST_F(KeyboardFixture, TabMovesThroughTheReadersControls) {
  build();
  registry->notifier(state::readerOpenProvider)->open(QStringLiteral("pride-and-prejudice"));
  ASSERT_TRUE(vn::test::waitUntil([&] { return shown("reader-close") != nullptr; }));
  // The page takes the keys once it shows; Tab then starts from its close button.
  ASSERT_TRUE(vn::test::waitUntil([&] { return spoken(QApplication::focusWidget()) == "reader"; }));
  QWidget* close = shown("reader-close");
  close->setFocus(Qt::TabFocusReason);
  QStringList said{spoken(close)};
  for (int i = 0; i < 4; ++i) {
    press(Qt::Key_Tab);
    said << spoken(QApplication::focusWidget());
  }
  // The first key may hand the keys to the page as its bars wake; from there on
  // Tab goes through the bars' controls.
  const qsizetype full = said.indexOf("Full screen (F11)");
  ASSERT_GE(full, 1) << said.join(" | ").toStdString();
  ASSERT_LT(full + 1, said.size());
  EXPECT_EQ(said[full - 1], "Close read along (Esc)");
  EXPECT_EQ(said[full + 1], "Minimize") << said.join(" | ").toStdString();

  // In the Aa pane Tab goes from its close button to its first row's control,
  // not to the scroll area round the rows.
  registry->notifier(reader::readerPaneProvider)->toggle(reader::ReaderPane::appearance);
  ASSERT_TRUE(vn::test::waitUntil([&] { return shown("reader-pane-close") != nullptr; }));
  shown("reader-pane-close")->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Tab);
  EXPECT_EQ(spoken(QApplication::focusWidget()), "Change");
}

// The library's search field had the keys; going to Discover takes it away.
// A book opened there, from the keyboard or with the mouse, still closes with
// Esc, without a click on the page first.
TEST_F(KeyboardFixture, EscClosesADiscoverBookOpenedAfterTheLibrarySearch) {
  for (const bool mouse : {false, true}) {
    SCOPED_TRACE(mouse ? "mouse" : "keyboard");
    build();
    open(Destination::library, "library-card-pride-and-prejudice");
    auto* field = qobject_cast<QLineEdit*>(registry->read(state::searchFocusProvider)->target());
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, "pride");
    if (mouse) {
      QWidget* nav = shown("sidebar-discover");
      ASSERT_NE(nav, nullptr);
      QTest::mouseClick(nav, Qt::LeftButton, {}, nav->rect().center());
    } else {
      press(Qt::Key_3, Qt::ControlModifier);
    }
    QWidget* card = nullptr;
    ASSERT_TRUE(vn::test::waitUntil([&] {
      for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisible() && w->objectName().startsWith("discover-card-") && (w->focusPolicy() & Qt::TabFocus)) card = w;
      return card != nullptr;
    }, std::chrono::seconds(15)));
    if (mouse) {
      QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    } else {
      card->setFocus(Qt::TabFocusReason);
      press(Qt::Key_Return);
    }
    ASSERT_TRUE(vn::test::waitUntil([&] { return shown("discover-book-back") != nullptr; }));
    QApplication::processEvents();
    press(Qt::Key_Escape);
    EXPECT_FALSE(registry->read(state::discoverOpenProvider).has_value()) << spoken(QApplication::focusWidget()).toStdString();
    window.reset();
    registry.reset();
  }
}

// A catalogue book lies over Discover rather than being a page of its own:
// Esc closes it as Back does, also when the keys are with a control outside
// it (a dock or sidebar control last clicked), without a click on the page.
TEST_F(KeyboardFixture, EscClosesADiscoverBookWhileAControlOutsideItHasTheKeys) {
  for (const char* outside : {"dock-scrubber", "dock-rewind", "rail-library"}) {
    SCOPED_TRACE(outside);
    build();
    press(Qt::Key_3, Qt::ControlModifier);
    QWidget* card = nullptr;
    ASSERT_TRUE(vn::test::waitUntil([&] {
      for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisible() && w->objectName().startsWith("discover-card-") && (w->focusPolicy() & Qt::TabFocus)) card = w;
      return card != nullptr;
    }, std::chrono::seconds(15)));
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    ASSERT_TRUE(vn::test::waitUntil([&] { return shown("discover-book-back") != nullptr; }));
    QApplication::processEvents();
    QWidget* control = shown(outside);
    ASSERT_NE(control, nullptr);
    // Where a click on it leaves the keys.
    control->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(control->hasFocus());
    ASSERT_TRUE(registry->read(state::discoverOpenProvider).has_value());
    press(Qt::Key_Escape);
    EXPECT_FALSE(registry->read(state::discoverOpenProvider).has_value()) << spoken(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(std::get<state::TabRoute>(nav()->top()).destination, Destination::discover) << "Discover stays";
    window.reset();
    registry.reset();
  }
}

kit::VnFlyout* shownFlyout() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<kit::VnFlyout*>(w); f && f->isVisible()) return f;
  return nullptr;
}

// Esc and then another key where a desktop sends them: Esc to the popup that
// has the keyboard, which closes it and hands the focus back to the window's
// control in the same turn; the next key to that control. (The offscreen
// platform later takes the window's activation away and gives it back, which
// a desktop does not; the next key goes before that.)
void escapeThen(kit::VnFlyout* flyout, Qt::Key next) {
  ASSERT_NE(flyout, nullptr);
  QWidget* inside = flyout->focusWidget();
  QTest::keyClick(inside ? inside : flyout, Qt::Key_Escape);
  ASSERT_FALSE(flyout->isVisible());
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr) << "the focus comes back to the window";
  QTest::keyClick(focused, next);
  QApplication::processEvents();
}

// A flyout opened with a click and closed with Esc leaves its button as the
// click left it: Space plays or pauses instead of opening the flyout again.
TEST_F(KeyboardFixture, SpaceAfterEscClosedTheVolumeFlyoutPlays) {
  build();
  QWidget* volume = shown("ctl-volume");
  ASSERT_NE(volume, nullptr);
  QTest::mouseClick(volume, Qt::LeftButton, {}, volume->rect().center());
  ASSERT_TRUE(vn::test::waitUntil([&] { return shownFlyout() != nullptr; }));
  ASSERT_TRUE(volume->hasFocus());
  const bool playing = controller()->current().playing;
  escapeThen(shownFlyout(), Qt::Key_Space);
  EXPECT_EQ(controller()->current().playing, !playing);
  EXPECT_EQ(shownFlyout(), nullptr) << "Space opened the flyout again";
}

// Reached with the keyboard, the button keeps Space for itself, after Esc too.
TEST_F(KeyboardFixture, ATabbedToFlyoutButtonKeepsSpaceAfterEsc) {
  build();
  QWidget* volume = shown("ctl-volume");
  ASSERT_NE(volume, nullptr);
  volume->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Space);
  ASSERT_TRUE(vn::test::waitUntil([&] { return shownFlyout() != nullptr; }));
  const bool playing = controller()->current().playing;
  escapeThen(shownFlyout(), Qt::Key_Space);
  EXPECT_TRUE(vn::test::waitUntil([&] { return shownFlyout() != nullptr; })) << "Space opens it again";
  EXPECT_EQ(controller()->current().playing, playing);
  if (kit::VnFlyout* f = shownFlyout()) f->close();
}

}  // namespace
}  // namespace vn::shell::test
