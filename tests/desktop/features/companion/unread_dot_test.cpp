// The unread mark on the avatar over the log in memory: its spoken count, and
// the dot that goes once every entry is read.
#include "desktop/features/companion/unread_dot.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "desktop/services/notifications/notification_log_repository.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"

namespace vn::desktopcompanion {
namespace {

TEST(UnreadSpoken, OneAndMany) {
  EXPECT_EQ(unreadSpoken(1), "1 unread notification");
  EXPECT_EQ(unreadSpoken(12), "12 unread notifications");
  // Just the exact count 1 takes the singular noun, so zero reads as a plural like 12 does.
  EXPECT_EQ(unreadSpoken(0), "0 unread notifications");
}

TEST(UnreadDot, SitsOnTheCornerWhileAnythingIsUnread) {
  const QDateTime now(QDate(2026, 3, 2), QTime(9, 0));
  // The two entries differ in their boolean field, so exactly one is unread and the expected count
  // is 1, not 2.
  auto log = std::make_shared<notifications::MockNotificationLogRepository>(notifications::LogEntries{
      {1, "milestone", "milestone", now, "New badge", "", std::nullopt, false, std::nullopt},
      {2, "streak", "streak_at_risk", now.addSecs(-60), "Streak", "", std::nullopt, true, std::nullopt}});
  services::Registry registry({notifications::notificationLogRepositoryProvider.overrideWithValue(log)});
  QWidget window;
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
  auto* avatar = new QWidget;
  avatar->setFixedSize(40, 40);
  auto* dot = new UnreadDot(registry, avatar, QRectF(0, 0, 40, 40), &window);
  window.show();
  // The count follows the log asynchronously, so the test polls for it. The geometry checks below
  // need a dot that is already shown.
  ASSERT_TRUE(test::waitUntil([&] { return dot->count() == 1; }));
  EXPECT_TRUE(dot->dot()->isVisible());
  EXPECT_EQ(dot->dot()->accessibleName(), "1 unread notification");
  EXPECT_EQ(dot->dot()->size(), QSize(12, 12));
  // 1 px outside the avatar's top-right corner.
  EXPECT_EQ(dot->dot()->geometry().right() + 1, avatar->geometry().right() + 1 + 1);
  // The top edge overhangs by the same pixel. In the check above, QRect::right() is left + width -
  // 1, so one + 1 on either side gives the true edge and the last + 1 is the overhang.
  EXPECT_EQ(dot->dot()->y(), avatar->y() - 1);
  // Awaiting the write is not enough, because the dot hears of the change afterwards and is polled
  // again.
  test::await(log->markAllRead());
  ASSERT_TRUE(test::waitUntil([&] { return dot->count() == 0; }));
  EXPECT_FALSE(dot->dot()->isVisible());
}

}  // namespace
}  // namespace vn::desktopcompanion
