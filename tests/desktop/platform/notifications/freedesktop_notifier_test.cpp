// The freedesktop notifier against a notifications service that another
// thread plays on a bus of the test's own.
#include "desktop/platform/notifications/freedesktop_notifier.h"

#include "tests/support/await_task.h"
#include "tests/support/private_bus.h"

#include <gtest/gtest.h>

namespace vn::notifications {
namespace {

struct NotifierFixture : ::testing::Test {
  test::PrivateBus bus;
  // Answers Notify with an id.
  test::RecordingBusObject service{
      QStringLiteral("Notify"), [](const QDBusMessage& call) { return call.createReply(QVariant::fromValue(uint(7))); },
      QStringLiteral("notifications are off")};
  test::BusServiceHost host{bus, service};

  void SetUp() override { ASSERT_TRUE(bus.isUp()) << "dbus-daemon is needed"; }
  void publish() { ASSERT_TRUE(host.publish(kNotificationsService, QStringLiteral("/org/freedesktop/Notifications"))); }
  bool show(const QString& title, const QString& body) {
    FreedesktopNotifier notifier(QDBusConnection(bus.connectionName()));
    return vn::test::await(notifier.show(title, body));
  }
};

TEST_F(NotifierFixture, FalseWithoutTheService) { EXPECT_FALSE(show("Varnolet is still running", "x")); }

TEST_F(NotifierFixture, NotifyCarriesTheTextsAndAnswersWhetherItWasShown) {
  publish();
  EXPECT_TRUE(show("Varnolet is still running", "Find it in the tray to quit."));
  {
    ASSERT_EQ(service.calls().size(), 1);
    const QVariantList args = service.calls().first();
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), "Varnolet");
    EXPECT_EQ(args[1].toUInt(), 0u);
    EXPECT_EQ(args[3].toString(), "Varnolet is still running");
    EXPECT_EQ(args[4].toString(), "Find it in the tray to quit.");
    EXPECT_EQ(args[7].toInt(), -1);
  }
  service.refuse = true;
  EXPECT_FALSE(show("Varnolet is still running", "Find it in the tray to quit."));
}

TEST(FreedesktopNotifier, FalseOnABusThatIsNotConnected) {
  FreedesktopNotifier notifier(QDBusConnection(QStringLiteral("vn-no-such-connection")));
  EXPECT_FALSE(vn::test::await(notifier.show("a", "b")));
  SilentNotifier silent;
  EXPECT_FALSE(vn::test::await(silent.show("a", "b")));
}

}  // namespace
}  // namespace vn::notifications
