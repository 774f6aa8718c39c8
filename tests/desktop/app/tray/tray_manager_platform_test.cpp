// The tray over QSystemTrayIcon: the icon file, the tooltip, the menu and the
// events from clicks and menu items.
#include "desktop/app/tray/tray_manager_platform.h"
#include "tests/support/await_task.h"
#include "tests/support/test_env.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::tray {
namespace {

QString trayIconFile() { return vn::test::sourcePath(QStringLiteral("desktop/app/tray/assets/tray_icon.ico")); }

QList<TrayEvent> eventsOf(const QSignalSpy& spy) {
  QList<TrayEvent> out;
  for (const auto& args : spy) out << args.at(0).value<TrayEvent>();
  return out;
}

TEST(TrayManagerPlatform, ShowsTheIconFromTheIcoFile) {
  TrayManagerPlatform tray(trayIconFile(), [] { return true; });
  EXPECT_TRUE(vn::test::await(tray.show("Varnolet")));
  ASSERT_TRUE(tray.icon());
  EXPECT_FALSE(tray.icon()->icon().isNull());
  EXPECT_EQ(tray.icon()->toolTip(), "Varnolet");
  tray.setToolTip("Varnolet\nPlaying: Emma");
  EXPECT_EQ(tray.icon()->toolTip(), "Varnolet\nPlaying: Emma");
  tray.remove();
  EXPECT_FALSE(tray.icon());
  EXPECT_FALSE(vn::test::await(tray.show("Varnolet"))) << "a removed icon does not come back";
}

TEST(TrayManagerPlatform, NoIconWithoutATrayOrAnIconFile) {
  TrayManagerPlatform noTray(trayIconFile(), [] { return false; });
  // The icon file is valid here, so the false answer can only come from the missing tray.
  EXPECT_FALSE(vn::test::await(noTray.show("Varnolet")));
  QTemporaryDir dir;
  // The folder exists but holds no such file, which singles out the icon as the cause.
  TrayManagerPlatform noFile(dir.filePath("tray_icon.ico"), [] { return true; });
  EXPECT_FALSE(vn::test::await(noFile.show("Varnolet")));
}

TEST(TrayManagerPlatform, ClicksAndMenuItemsBecomeEvents) {
  TrayManagerPlatform tray(trayIconFile(), [] { return true; });
  QSignalSpy spy(&tray, &TrayPlatform::event);
  // Nothing has been shown yet, so icon() must already be non-null after construction.
  emit tray.icon()->activated(QSystemTrayIcon::Trigger);
  emit tray.icon()->activated(QSystemTrayIcon::Context);
  // Adds nothing to the expected list: four events come from three activations and two menu
  // choices.
  emit tray.icon()->activated(QSystemTrayIcon::DoubleClick);
  tray.popUpMenu({TrayMenuEntry::item("show", "Show Varnolet"), TrayMenuEntry::item("play-pause", "Pause"),
                  TrayMenuEntry::divider(), TrayMenuEntry::item("quit", "Quit Varnolet")});
  ASSERT_TRUE(tray.menu());
  QStringList labels;
  for (QAction* action : tray.menu()->actions()) {
    labels << (action->isSeparator() ? QStringLiteral("---") : action->text());
    if (action->isSeparator()) {
      EXPECT_FALSE(action->isEnabled());
    }
  }
  EXPECT_EQ(labels, (QStringList{"Show Varnolet", "Pause", "---", "Quit Varnolet"}));
  EXPECT_EQ(tray.icon()->contextMenu(), tray.menu());
  // Index 3 is the quit item, because the divider takes index 2.
  tray.menu()->actions().at(3)->trigger();
  // A second pop-up replaces the entries, so index 0 now belongs to the new list.
  tray.popUpMenu({TrayMenuEntry::item("show", "Show Varnolet")});
  tray.menu()->actions().at(0)->trigger();
  EXPECT_EQ(eventsOf(spy), (QList<TrayEvent>{TrayEvent::clicked(), TrayEvent::rightClicked(),
                                             TrayEvent::menuChosen("quit"), TrayEvent::menuChosen("show")}));
  tray.menu()->close();
}

}  // namespace
}  // namespace vn::tray
