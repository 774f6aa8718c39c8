// The freedesktop notifier against a notifications service that another
// thread plays on a bus of the test's own.
#include "desktop/platform/notifications/freedesktop_notifier.h"

#include "tests/support/await_task.h"
#include "tests/support/private_bus.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace vn::notifications {
namespace {

// Answers Notify with an id, or with an error when told to refuse.
class FakeNotifications final : public QDBusVirtualObject {
 public:
  std::atomic<bool> refuse{false};
  QMutex mutex;
  QList<QVariantList> received;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Notify")) return false;
    {
      QMutexLocker lock(&mutex);
      received << message.arguments();
    }
    if (refuse) {
      connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                               QStringLiteral("notifications are off")));
      return true;
    }
    connection.send(message.createReply(QVariant::fromValue(uint(7))));
    return true;
  }
};

struct NotifierFixture : ::testing::Test {
  test::PrivateBus bus;
  QThread serviceThread;
  FakeNotifications service;

  void SetUp() override {
    ASSERT_TRUE(bus.isUp()) << "dbus-daemon is needed";
    serviceThread.start();
    service.moveToThread(&serviceThread);
  }
  void TearDown() override {
    serviceThread.quit();
    serviceThread.wait();
  }
  void publish() {
    QDBusConnection connection = bus.open(QStringLiteral("notifications"));
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service));
    ASSERT_TRUE(connection.registerService(kNotificationsService));
  }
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
    QMutexLocker lock(&service.mutex);
    ASSERT_EQ(service.received.size(), 1);
    const QVariantList args = service.received.first();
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
