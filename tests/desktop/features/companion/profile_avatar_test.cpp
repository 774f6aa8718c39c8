// The profile avatar as monogram or companion, with and without an action.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/features/companion/profile_avatar.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/lifecycle/blink_clock.h"
#include "shared/theme/display_settings.h"

namespace vn::desktopcompanion {
namespace {

using kit::VnPressable;

// The registry is declared before the window, so the avatars, which the window owns, are destroyed
// first. Animations are off, which lets a test check the press scale right after the mouse event.
struct AvatarFixture : ::testing::Test {
  services::Registry registry;
  QWidget window;
  void SetUp() override {
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    theme::provideDisplaySettings(&window, {true, false});
    window.resize(300, 200);
  }
  settings::UserProfile withCompanion() {
    settings::UserProfile p;
    p.name = "Ada Lovelace";
    p.companion = companion::CompanionSpec::defaults(QDateTime::currentDateTime());
    return p;
  }
  // The window owns the avatar. Showing it explicitly is needed from the second avatar on, because
  // Qt keeps a child hidden when it is added to a window that is already visible. Without a tap
  // function the avatar has no action.
  ProfileAvatar* avatar(const settings::UserProfile& p, qreal size, std::function<void()> tap = {},
                        const QString& tooltip = {}) {
    auto* a = new ProfileAvatar(registry, p, size, std::move(tap), tooltip, &window);
    window.show();
    a->show();
    return a;
  }
};

// 40 and 48 stand on either side of the limit: exactly 40 is still the compact form without
// blinking.
TEST_F(AvatarFixture, OnlyAvatarsLargerThanFortyBlink) {
  ProfileAvatar* small = avatar(withCompanion(), 40);
  EXPECT_TRUE(small->showsCompanion());
  EXPECT_TRUE(small->compact()) << "drawn as its single glyph";
  EXPECT_FALSE(small->blinks());
  ProfileAvatar* large = avatar(withCompanion(), 48);
  EXPECT_FALSE(large->compact());
  EXPECT_TRUE(large->blinks());
  QApplication::processEvents();
  // exists() asks whether the clock has been made. The events are worked off first, so that the
  // shown avatar has had its turn.
  EXPECT_TRUE(registry.exists(lifecycle::blinkClockProvider)) << "the larger avatar keeps the shared clock";
}

TEST_F(AvatarFixture, OnlyAnAvatarWithAnActionPressesAndShowsItsTooltip) {
  ProfileAvatar* still = avatar(withCompanion(), 48);
  EXPECT_EQ(still->pressable(), nullptr);
  EXPECT_TRUE(still->toolTip().isEmpty());

  int taps = 0;
  // The tooltip also becomes the accessible name, so the button has a name for screen readers
  // although it shows no text.
  ProfileAvatar* button = avatar(withCompanion(), 48, [&] { ++taps; }, "Account menu");
  VnPressable* surface = button->pressable();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->toolTip(), "Account menu");
  EXPECT_EQ(surface->accessibleName(), "Account menu");
  EXPECT_EQ(surface->cursor().shape(), Qt::PointingHandCursor);
  // Half of the size 48, which turns the square into a circle.
  EXPECT_EQ(surface->borderRadius(), 24) << "round";
  const QPoint middle = surface->rect().center();
  QTest::mousePress(surface, Qt::LeftButton, {}, middle);
  // Pressing shrinks the avatar, and releasing brings it back and runs the action once.
  EXPECT_DOUBLE_EQ(button->pressScale(), 0.96);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, middle);
  EXPECT_DOUBLE_EQ(button->pressScale(), 1.0);
  EXPECT_EQ(taps, 1);

  // Without a companion the avatar shows the monogram. Whether it can be pressed depends on the
  // action alone, so the same profile gives one avatar with a surface and one without.
  settings::UserProfile plain;
  plain.name = "Ada Lovelace";
  ProfileAvatar* monogram = avatar(plain, 40, [&] { ++taps; }, "Account menu");
  EXPECT_FALSE(monogram->showsCompanion());
  EXPECT_EQ(monogram->pressable()->toolTip(), "Account menu");
  ProfileAvatar* bare = avatar(plain, 40);
  EXPECT_EQ(bare->pressable(), nullptr);
}

}  // namespace
}  // namespace vn::desktopcompanion
