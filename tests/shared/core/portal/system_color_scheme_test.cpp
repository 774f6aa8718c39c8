// The colour scheme read and followed through a settings portal that another
// thread serves on a bus of the test's own (the first read blocks its caller).
#include "shared/core/portal/system_color_scheme.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fake_settings_portal.h"

namespace vn::portal {
namespace {

using namespace std::chrono_literals;

// The type is checked before the value. Signed and unsigned 1 both mean dark and the other numbers
// here mean light, while the text "1" and true are refused although QVariant could convert either
// of them to 1.
TEST(ColorSchemeValue, OnlyNumbersAreSchemes) {
  struct Case {
    const char* what;
    QVariant value;
    std::optional<ColorScheme> want;
  };
  const std::vector<Case> cases = {
      {"no preference", QVariant::fromValue(0u), ColorScheme::light},
      {"prefer dark", QVariant::fromValue(1u), ColorScheme::dark},
      {"prefer light", QVariant::fromValue(2u), ColorScheme::light},
      {"a later number", QVariant::fromValue(7u), ColorScheme::light},
      {"a signed number", QVariant::fromValue(1), ColorScheme::dark},
      {"a text", QVariant(QStringLiteral("1")), std::nullopt},
      {"a bool", QVariant(true), std::nullopt},
      {"nothing", QVariant(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(colorSchemeFrom(c.value), c.want) << c.what;
}

// The bus is up from the start but carries no portal until a test calls publish(), so a test can
// also look at the state before that.
class SystemColorSchemeTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a bus
  // that did not start.
  void SetUp() override { ASSERT_TRUE(served.isUp()) << "dbus-daemon is needed"; }
  void publish() { ASSERT_TRUE(served.publish()); }
  QDBusConnection client() const { return served.client(); }

  test::ServedSettingsPortal served;
  // A reference into served, so it has to be declared after it.
  test::FakeSettingsPortal& portal = served.portal;
};

// One reader goes through all the portal's states in turn, which shows that an earlier empty
// answer is not remembered. The order matters, since each step adds to what the portal already
// holds.
TEST_F(SystemColorSchemeTest, ABlockingReadAnswersWhatThePortalHolds) {
  SystemColorScheme scheme(client());
  EXPECT_EQ(scheme.read(), std::nullopt) << "no portal on the bus";
  publish();
  EXPECT_EQ(scheme.read(), std::nullopt) << "the portal answers with an error";
  // The value 1 would read as dark if the key were not looked at.
  portal.setValue(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"), QVariant::fromValue(1u));
  EXPECT_EQ(scheme.read(), std::nullopt) << "another key only";
  portal.setColorScheme(1);
  EXPECT_EQ(scheme.read(), ColorScheme::dark);
  portal.setColorScheme(2);
  EXPECT_EQ(scheme.read(), ColorScheme::light);

  // The portal still holds 2 at this point, so an empty answer also shows that read() asks anew
  // and does not repeat the light it gave before.
  portal.setSilent(true);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(scheme.read(200ms), std::nullopt) << "a portal that never answers";
  // The bound is far above the 200 ms limit to allow for a slow machine, yet well below the usual
  // D-Bus call timeout of 25 seconds.
  EXPECT_LT(clock.elapsed(), 1500) << "the read gives up after its time limit";
  EXPECT_EQ(SystemColorScheme(QDBusConnection(QStringLiteral("no-such-connection"))).read(), std::nullopt)
      << "no bus at all";
}

TEST_F(SystemColorSchemeTest, WatchingReadsOnceAndThenFollowsEveryChange) {
  publish();
  portal.setColorScheme(1);
  SystemColorScheme scheme(client());
  std::vector<ColorScheme> seen;
  scheme.watch([&](ColorScheme s) { seen.push_back(s); });
  // The wait runs the event loop, which the callback needs. It also has to end before the first
  // announcement, or the answer to the opening question and the change signals could arrive mixed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 1; }, 5000));
  EXPECT_EQ(seen[0], ColorScheme::dark) << "the current scheme, asked without blocking";
  served.announceColorScheme(0);
  served.announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
                  QStringLiteral("prefer-dark"));
  served.announceColorScheme(1);
  // Three values are expected in all: the opening answer, then 0 as light and 1 as dark.
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, 5000));
  EXPECT_EQ(seen, (std::vector<ColorScheme>{ColorScheme::dark, ColorScheme::light, ColorScheme::dark}))
      << "another group's key is not the colour scheme";
}

}  // namespace
}  // namespace vn::portal
