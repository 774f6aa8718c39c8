// The desktop animation setting, read from a settings portal that another
// thread serves on a bus of the test's own (the read blocks its caller).
#include "shared/core/platform/system_animations.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "tests/support/fake_settings_portal.h"

namespace vn::platform {
namespace {

using namespace std::chrono_literals;
using SettingsTree = QMap<QString, QVariantMap>;

// The animation setting is read over a private bus from a fake portal, whose content each test
// sets before it reads. Nothing answers until publish has run, so a test can also see the bus
// without a portal. Reads go through the client connection of the served bus, and the portal
// counts the requests that reach it. Only a clear request to stop motion turns animations off;
// errors, silence and odd values leave them on.
struct PortalFixture : ::testing::Test {
  test::ServedSettingsPortal served;
  // A reference into served, so it must stay declared after it: members are initialised in the
  // order of their declaration.
  test::FakeSettingsPortal& portal = served.portal;

  void SetUp() override { ASSERT_TRUE(served.isUp()) << "dbus-daemon is needed"; }
  void publish() { ASSERT_TRUE(served.publish()); }
  bool read() { return desktopAnimationsEnabled(served.client()); }
};

TEST_F(PortalFixture, EachDesktopsWayOfTurningAnimationsOffIsHonoured) {
  // Without this each read would find no portal and return true, and the rows that expect true
  // would prove nothing.
  publish();
  struct Case {
    const char* what;
    QString group;
    QString key;
    // The type matters as much as the value. GNOME's switch counts only as a boolean, so the text
    // "false" leaves animations on. KDE's factor arrives as text: "0" turns them off, "0.5" does
    // not, and "fast" is no number and is ignored.
    QVariant value;
    bool enabled;
  };
  const QString appearance = QStringLiteral("org.freedesktop.appearance");
  const QString gnome = QStringLiteral("org.gnome.desktop.interface");
  const QString kde = QStringLiteral("org.kde.kdeglobals.KDE");
  const std::vector<Case> cases = {
      {"reduced motion asked for", appearance, "reduced-motion", QVariant::fromValue(uint(1)), false},
      {"no motion preference", appearance, "reduced-motion", QVariant::fromValue(uint(0)), true},
      {"GNOME animations off", gnome, "enable-animations", false, false},
      {"GNOME animations on", gnome, "enable-animations", true, true},
      {"GNOME key of another type", gnome, "enable-animations", QStringLiteral("false"), true},
      {"KDE speed zero", kde, "AnimationDurationFactor", QStringLiteral("0"), false},
      {"KDE normal speed", kde, "AnimationDurationFactor", QStringLiteral("1"), true},
      {"KDE slowed down", kde, "AnimationDurationFactor", QStringLiteral("0.5"), true},
      {"KDE unreadable speed", kde, "AnimationDurationFactor", QStringLiteral("fast"), true},
  };
  for (const Case& c : cases) {
    // A fresh tree for each case keeps the setting of one row from deciding the next.
    SettingsTree tree;
    tree[c.group][c.key] = c.value;
    // An unrelated key beside it changes nothing.
    tree[gnome][QStringLiteral("color-scheme")] = QStringLiteral("prefer-dark");
    portal.setTree(tree);
    EXPECT_EQ(read(), c.enabled) << c.what;
  }
  portal.setTree(SettingsTree{});
  EXPECT_TRUE(read()) << "a portal without any of the settings";
}

TEST_F(PortalFixture, AnUnreadableSettingMeansAnimationsOn) {
  EXPECT_TRUE(read()) << "no portal on the bus";
  // No request reached the fake, so the answer above came from the default and not from a portal.
  EXPECT_EQ(portal.reads(), 0);

  publish();
  portal.setTree(std::nullopt);
  EXPECT_TRUE(read()) << "the portal answers with an error";
  // One request in all: after an error the reader does not ask again.
  EXPECT_EQ(portal.reads(), 1);

  portal.setSilent(true);
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(desktopAnimationsEnabled(served.client(), 200ms)) << "a portal that never answers";
  // The bound is generous for a slow machine, yet far below the 25 s a D-Bus call waits by
  // default, so it shows that the 200 ms limit is used.
  EXPECT_LT(clock.elapsed(), 1500) << "the read gives up after its time limit";

  // A name that was never connected gives a connection object that is not connected, and the read
  // must cope with it.
  EXPECT_TRUE(desktopAnimationsEnabled(QDBusConnection(QStringLiteral("no-such-connection"))))
      << "no bus at all";
}

}  // namespace
}  // namespace vn::platform
