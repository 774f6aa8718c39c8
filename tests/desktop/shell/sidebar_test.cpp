// The sidebar: its two widths and layouts, keys and texts, which entry is
// selected, what a tap does, the account menu with the unread mark, and the
// toggle: an override in the narrow and detail layouts, the setting in the wide one.
#include <QSignalSpy>

#include "desktop/data/settings/app_settings.h"
#include "desktop/features/companion/unread_dot.h"
#include "desktop/services/notifications/notification_log_repository.h"
#include "tests/support/await_task.h"
#include "desktop/shell/sidebar.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "tests/desktop/shell/shell_fixture.h"

namespace vn::shell::test {
namespace {

using state::BookRoute;
using state::Destination;
using state::TabRoute;

// The sidebar tests act through mouse events on the built window and read the result back from its
// widgets, so each check covers the path from a tap to what is on screen.
struct SidebarFixture : ShellFixture {
  Sidebar* sidebar() { return shell->sidebar(); }
  // The assertion on null leaves only this helper, not the calling test, which runs on after the
  // recorded failure. Events are processed before returning, so a caller can check the result of
  // the tap at once.
  void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
  }
  // The rail and the expanded layout both stay in the widget tree, each with keys of its own. The
  // visibility check keeps a hidden layout's button out of the list, so the prefix of a returned
  // key also tells which layout is on screen.
  std::vector<std::string> selected() {
    std::vector<std::string> keys;
    for (NavButton* b : descendants<NavButton>(window.get())) {
      if (b->selected() && b->isVisible()) keys.push_back(b->objectName().toStdString());
    }
    return keys;
  }
  // Takes the key of a visible trigger, which must either be pressable itself or hold at least one
  // pressable, because front() is called without a check for an empty list. Returns null when the
  // window has no flyout after the tap.
  kit::VnFlyout* openMenu(const char* trigger) {
    QWidget* t = shown(trigger);
    // The rail's trigger is the avatar's own button.
    if (t && !dynamic_cast<kit::VnPressable*>(t)) t = descendants<kit::VnPressable>(t).front();
    click(t);
    // The search does not ask whether a flyout is visible. The last one found is taken for the one
    // just opened, so close an earlier menu before calling this again.
    const auto menus = window->findChildren<kit::VnFlyout*>();
    return menus.isEmpty() ? nullptr : menus.back();
  }
};

// Needs no window: the width is passed in by hand and only the registry's state is involved. The
// steps build on each other, as each toggle starts from the override and the setting left by the
// one before.
TEST(Sidebar, TogglesByLayout) {
  services::Registry registry;
  auto settingsNotifier = registry.notifier(settings::settingsProvider);
  auto overrides = registry.notifier(state::sidebarOverrideProvider);
  // Works the answer out afresh from the current top route, override and setting on every call, so
  // the same width can give another answer after a push or a toggle.
  auto expandedAt = [&](double width) {
    const QString mode = state::sidebarModeFor(registry.notifier(state::navigationProvider)->top(), width);
    return state::resolveSidebarExpanded(overrides->state().get(), settingsNotifier->state().sidebarExpanded, mode);
  };
  ASSERT_TRUE(settingsNotifier->state().sidebarExpanded);
  EXPECT_TRUE(expandedAt(1400));
  EXPECT_FALSE(expandedAt(1100)) << "narrow collapses";
  toggleSidebar(registry, 1100);
  EXPECT_TRUE(expandedAt(1100));
  EXPECT_EQ(overrides->state()->mode, "narrow");
  EXPECT_TRUE(expandedAt(1400)) << "wide again: the setting";
  EXPECT_TRUE(expandedAt(1100)) << "narrow again: the override still holds";

  // The route counts as well as the width: 1400 is wide on a tab but "detail" on a book page. The
  // override made above carries the mode "narrow", so it does not apply here and the sidebar
  // starts collapsed.
  registry.notifier(state::navigationProvider)->push(BookRoute{"b"});
  EXPECT_FALSE(expandedAt(1400)) << "a book page collapses the sidebar";
  toggleSidebar(registry, 1400);
  EXPECT_TRUE(expandedAt(1400));
  // There is one override at a time, so the toggle on the book page has replaced the narrow one.
  EXPECT_EQ(overrides->state()->mode, "detail");
  registry.notifier(state::navigationProvider)->go(Destination::home);

  toggleSidebar(registry, 1400);  // wide: clears the override, stores the setting
  EXPECT_EQ(overrides->state(), nullptr);
  EXPECT_FALSE(settingsNotifier->state().sidebarExpanded);
  // Loads from the repository instead of asking the notifier, which shows that the new value was
  // stored and not just held in memory.
  EXPECT_FALSE(registry.read(settings::settingsRepositoryProvider)->load().sidebarExpanded) << "saved";
}

TEST_F(SidebarFixture, ExpandedOrRailWithTheLayoutFollowingTheWidth) {
  build();
  EXPECT_EQ(sidebar()->width(), 240);
  EXPECT_TRUE(sidebar()->showsExpandedLayout());
  EXPECT_TRUE(find<QWidget>("sidebar-expanded")->isVisible());
  for (const char* key : {"sidebar", "sidebar-settings", "account-row", "add-audiobook"}) {
    EXPECT_NE(find<QWidget>(key), nullptr) << key;
  }
  auto* collapse = find<kit::VnIconButton>("sidebar-toggle");
  ASSERT_NE(collapse, nullptr);
  EXPECT_EQ(collapse->accessibleName(), "Collapse sidebar");
  auto* add = find<QWidget>("add-audiobook");
  EXPECT_EQ(add->accessibleName(), "Add audiobook");
  EXPECT_EQ(add->toolTip(), "Add audiobook (Ctrl+O)");
  EXPECT_EQ(find<QWidget>("account-row")->accessibleName(), "Account menu");
  EXPECT_EQ(find<QWidget>("account-row")->accessibleDescription(), "Robin Vale, 12-day streak") << "the demo profile";

  // Setting the width directly goes round the toggle, which shows that the layout follows the real
  // width. The panel loses 2 px of it: 222 leaves 220 and stays expanded, 221 leaves 219 and turns
  // into the rail.
  sidebar()->setFixedWidth(222);
  EXPECT_TRUE(sidebar()->showsExpandedLayout()) << "220 px inside the panel";
  sidebar()->setFixedWidth(221);
  EXPECT_FALSE(sidebar()->showsExpandedLayout());
  EXPECT_TRUE(find<QWidget>("sidebar-rail")->isVisible());

  // One pixel under the limit. The window's width picks the collapsed state here, and the sidebar
  // then replaces the width forced on it above with the rail's 72.
  window->resize(1199, 900);
  QApplication::processEvents();
  EXPECT_FALSE(sidebar()->expanded()) << "narrowing below 1200 collapses it";
  EXPECT_EQ(sidebar()->width(), 72);
  for (const char* key : {"rail-settings", "account-avatar"}) EXPECT_NE(shown(key), nullptr) << key;
  // Both layouts have a button with this key, so a lookup by name alone could return the hidden
  // one. The loop keeps the visible one.
  QWidget* railToggle = nullptr;
  for (QWidget* w : window->findChildren<QWidget*>("sidebar-toggle")) {
    if (w->isVisible()) railToggle = w;
  }
  ASSERT_NE(railToggle, nullptr);
  EXPECT_EQ(railToggle->accessibleName(), "Expand sidebar");
  EXPECT_EQ(railToggle->toolTip(), "Expand sidebar");
  EXPECT_EQ(descendants<kit::VnPressable>(find<QWidget>("account-avatar")).front()->accessibleName(), "Account menu");
  click(railToggle);
  EXPECT_TRUE(sidebar()->expanded()) << "in the narrow layout the toggle expands it for now";
  EXPECT_TRUE(registry->read(settings::settingsProvider).sidebarExpanded) << "without touching the setting";
}

TEST_F(SidebarFixture, TheWidthAnimatesAndTheContentSwitchesPartWay) {
  build({}, {1440, 900}, true);
  window->resize(1100, 900);
  QApplication::processEvents();
  QVariantAnimation* animation = sidebar()->widthAnimation();
  ASSERT_EQ(animation->duration(), 200);
  // The narrowing started the animation. A busy machine may have run it to
  // its end inside that one turn of the event loop; either way the clock is
  // stepped by hand below, so no frame can be skipped.
  ASSERT_TRUE(animation->state() == QAbstractAnimation::Running || animation->currentTime() == animation->duration())
      << "state " << animation->state() << " at " << animation->currentTime() << " ms";
  // While paused, the animation's own timer cannot move it during processEvents, yet
  // setCurrentTime still delivers the width for the time it is given.
  if (animation->state() == QAbstractAnimation::Running) animation->pause();
  bool sawRailMidway = false;
  // Starts at the expanded width, so the first step is checked too: the sidebar may stand still
  // between two steps but must not grow while it collapses.
  int last = 240;
  // Covers 10 to 190 ms. The end is set separately after the loop, since there the width must be
  // exactly 72.
  for (int t = 10; t < 200; t += 10) {
    animation->setCurrentTime(t);
    QApplication::processEvents();
    const int w = sidebar()->width();
    EXPECT_LE(w, last) << "at " << t << " ms";
    last = w;
    const bool rail = find<QWidget>("sidebar-rail")->isVisible();
    // The same 2 px as in the layout test: at 222 the expanded content still shows, at 221 the
    // rail does. Exactly one of the two may be visible at every step.
    EXPECT_EQ(rail, w - 2 < 220) << "at " << t << " ms, width " << w;
    EXPECT_NE(rail, find<QWidget>("sidebar-expanded")->isVisible());
    // Counts only widths strictly between the rail's 72 and the switch at 222. Without it, a
    // switch made only once the sidebar had reached its final width would go unnoticed.
    if (w > 72 && w < 222) sawRailMidway |= rail;
  }
  EXPECT_TRUE(sawRailMidway);
  animation->setCurrentTime(200);
  QApplication::processEvents();
  EXPECT_EQ(sidebar()->width(), 72);
  EXPECT_TRUE(find<QWidget>("sidebar-rail")->isVisible());
}

TEST_F(SidebarFixture, TheSelectedEntryFollowsTheRouteAndTheSettingsModal) {
  build();
  EXPECT_EQ(selected(), std::vector<std::string>{"sidebar-home"});
  nav()->push(BookRoute{"demo-1", state::BookTab::chapters});
  EXPECT_TRUE(selected().empty()) << "no entry on a book page";
  EXPECT_FALSE(sidebar()->expanded()) << "a book page collapses the sidebar to the rail";
  // The route is still the book page, which selects nothing, so the selection can only come from
  // the modal. The sidebar is a rail by now, hence the rail's key.
  modal()->open(state::SettingsModalRequest{state::SettingsSection::phone});
  EXPECT_EQ(selected(), std::vector<std::string>{"rail-settings"});
  // Opened without closing the settings first: the new request takes the place of the old one, and
  // the settings entry loses its selection with it.
  modal()->open(state::ProfileModalRequest{state::ProfileSection::account});
  EXPECT_TRUE(selected().empty()) << "the profile modal is not the settings";

  click(shown("rail-library"));
  EXPECT_EQ(registry->read(state::navigationProvider), state::RouteStack{TabRoute{Destination::library}})
      << "the book pages above are dropped";
  EXPECT_NE(modalState(), nullptr) << "an open modal stays";
  // Leaving the book page brings back the wide layout, so the tap on the rail's entry ends with
  // the expanded layout's entry selected.
  EXPECT_EQ(selected(), std::vector<std::string>{"sidebar-library"});

  modal()->close();
  click(find<QWidget>("sidebar-settings"));
  ASSERT_TRUE(isOpen<state::SettingsModalRequest>(modalState()));
  EXPECT_EQ(std::get<state::SettingsModalRequest>(*modalState()).section, state::SettingsSection::readingProfile);
  modal()->close();

  click(find<QWidget>("add-audiobook"));
  ASSERT_TRUE(isOpen<state::AddAudiobookModalRequest>(modalState()));
  EXPECT_TRUE(std::get<state::AddAudiobookModalRequest>(*modalState()).pick);
  modal()->close();

  // The route is a tab again and the window is wide, so this tap changes the stored setting rather
  // than an override.
  click(shown("sidebar-toggle"));
  EXPECT_FALSE(registry->read(settings::settingsProvider).sidebarExpanded) << "the wide layout's setting";
}

TEST_F(SidebarFixture, TheAccountMenuOpensAboveTheRowWithItsSevenItems) {
  // A log without entries makes the unread count zero, which the empty trailing texts and the
  // missing dot below depend on.
  build({notifications::notificationLogRepositoryProvider.overrideWithValue(
      std::make_shared<notifications::MockNotificationLogRepository>())});
  kit::VnFlyout* menu = openMenu("account-row");
  ASSERT_NE(menu, nullptr);
  QWidget* row = find<QWidget>("account-row");
  const QRect anchor(row->mapToGlobal(QPoint(0, 0)), row->size());
  EXPECT_EQ(menu->geometry().left(), anchor.left());
  // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge and 8
  // for the gap. With the row's top at 800, the menu's bottom() is 791.
  EXPECT_EQ(menu->geometry().bottom() + 1 + 8, anchor.top()) << "above the entry, aligned to its left";
  EXPECT_LE(menu->width(), 248);
  QWidget* items = menu->findChild<QWidget*>("account-menu");
  ASSERT_NE(items, nullptr);
  QStringList labels;
  QStringList trailing;
  for (auto* item : descendants<kit::VnMenuItem>(items)) {
    labels << item->accessibleName();
    trailing << item->accessibleDescription();
  }
  EXPECT_EQ(labels, QStringList({"Settings", "Profile", "Badges", "Notifications", "Reading profile", "Pair phone",
                                 "Help"}));
  EXPECT_EQ(trailing, QStringList({"Ctrl+,", "", "", "", "", "", ""})) << "no unread notifications";
  EXPECT_EQ(shown("avatar-unread-dot"), nullptr);

  struct Case {
    int item;
    state::ModalRequest want;
  };
  // The numbers index the menu's items in the order of the labels checked above. Items 0 and 4
  // lead to the same section.
  const std::vector<Case> cases{
      {0, state::SettingsModalRequest{state::SettingsSection::readingProfile}},
      {1, state::ProfileModalRequest{state::ProfileSection::account}},
      {2, state::ProfileModalRequest{state::ProfileSection::badges}},
      {3, state::ProfileModalRequest{state::ProfileSection::notifications}},
      {4, state::SettingsModalRequest{state::SettingsSection::readingProfile}},
      {5, state::SettingsModalRequest{state::SettingsSection::phone}},
      {6, state::SettingsModalRequest{state::SettingsSection::about}},
  };
  for (const Case& c : cases) {
    // Closing the last modal first means that the one found after the tap was opened by this item.
    // The first round uses the menu that is already open, the later ones open it again.
    modal()->close();
    if (!menu) menu = openMenu("account-row");
    ASSERT_NE(menu, nullptr);
    // The tap may delete the flyout. A QPointer then turns null instead of dangling, so the check
    // below accepts a deleted menu as well as a hidden one.
    QPointer<kit::VnFlyout> open = menu;
    auto itemsNow = descendants<kit::VnMenuItem>(menu->findChild<QWidget*>("account-menu"));
    click(itemsNow[c.item]);
    QApplication::processEvents();
    EXPECT_TRUE(!open || !open->isVisible()) << "the item closes the menu first";
    ASSERT_NE(modalState(), nullptr);
    EXPECT_EQ(modalState()->index(), c.want.index()) << c.item;
    // The table holds only settings and profile requests, so the else branch can take the profile
    // for granted. A case of another kind needs a branch of its own, or std::get throws.
    if (const auto* s = std::get_if<state::SettingsModalRequest>(&c.want)) {
      EXPECT_EQ(std::get<state::SettingsModalRequest>(*modalState()).section, s->section) << c.item;
    } else {
      EXPECT_EQ(std::get<state::ProfileModalRequest>(*modalState()).section,
                std::get<state::ProfileModalRequest>(c.want).section)
          << c.item;
    }
    menu = nullptr;
  }
}

TEST_F(SidebarFixture, OneUnreadNotificationShowsTheDotAndTheCount) {
  using notifications::NotificationLogEntry;
  const QDateTime at(QDate(2026, 5, 1), QTime(9, 0));
  auto log = std::make_shared<notifications::MockNotificationLogRepository>(notifications::LogEntries{
      NotificationLogEntry{1, "library", "book_added", at, "Added to your library", "Emma", "book::e", false, {}},
      NotificationLogEntry{2, "library", "book_added", at.addDays(-1), "Added to your library", "Persuasion",
                           "book::p", true, {}}});
  // At 1100 the sidebar is a rail, so the dot and the menu are tested on the avatar instead of the
  // account row.
  build({notifications::notificationLogRepositoryProvider.overrideWithValue(log)}, {1100, 900});
  QWidget* dot = shown("avatar-unread-dot");
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->accessibleName(), "1 unread notification");
  EXPECT_EQ(dot->size(), QSize(12, 12));

  kit::VnFlyout* menu = openMenu("account-avatar");
  ASSERT_NE(menu, nullptr);
  QWidget* avatar = find<QWidget>("account-avatar");
  // The menu is placed against the avatar's parent, not the avatar itself. As right() is the last
  // column inside, 1 is added before the gap of 8; the two bottoms are compared as they are.
  const QRect anchor(avatar->parentWidget()->mapToGlobal(QPoint(0, 0)), avatar->parentWidget()->size());
  EXPECT_EQ(menu->geometry().left(), anchor.right() + 1 + 8) << "to the right of the avatar";
  EXPECT_EQ(menu->geometry().bottom(), anchor.bottom()) << "aligned to its bottom";
  const auto items = descendants<kit::VnMenuItem>(menu->findChild<QWidget*>("account-menu"));
  EXPECT_EQ(items[3]->accessibleDescription(), "1 unread");
  menu->close();

  // Two more unread entries on top of the first give the 3 expected below. The dot found earlier
  // is read again, so it has to update in place while the log changes.
  for (const char* title : {"Middlemarch", "Mansfield Park"}) {
    vn::test::await(log->add("library", "book_added", "Added to your library", title, std::nullopt));
  }
  EXPECT_EQ(dot->accessibleName(), "3 unread notifications");
  vn::test::await(log->markAllRead());
  EXPECT_EQ(shown("avatar-unread-dot"), nullptr);
}

// The demo profile has a 12-day streak too, so it is the name that shows the override was used.
TEST_F(SidebarFixture, TheAccountRowShowsTheProfile) {
  settings::UserProfile ada;
  ada.name = "Ada Lovelace";
  ada.streakDays = 12;
  build({settings::userProfileProvider.overrideWithValue(ada)});
  EXPECT_EQ(find<QWidget>("account-row")->accessibleDescription(), "Ada Lovelace, 12-day streak");
}

}  // namespace
}  // namespace vn::shell::test
