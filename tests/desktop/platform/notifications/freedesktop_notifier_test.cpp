// The desktop notifiers: the freedesktop one against a notifications service
// that another thread plays on a bus of the test's own (set-up, retries, ids,
// the Notify arguments, taps and forged taps), and the silent and macOS ones.
#include "desktop/platform/notifications/freedesktop_notifier.h"

#include "tests/support/await_task.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/private_bus.h"
#include "tests/support/wait_until.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::notifications {
namespace {

using test::FakeNotificationServer;

// Pairs the notifier under test with a fake notifications service on a private bus and checks it
// from three sides: the notifier's own state, the Notify calls the service recorded, and the app
// log. SetUp builds the notifier but leaves the service unpublished, so a test decides through
// publish() when the desktop starts to answer. Toasts then go through show(), which waits for the
// task's result, and taps come back as bus signals raised by the fake. The tests without the
// fixture need no bus: they cover the silent and macOS notifiers, a dead connection and the icon
// path.
struct NotifierFixture : ::testing::Test {
  QTemporaryDir dir;
  std::optional<test::ScopedAppLog> log;
  test::PrivateBus bus;
  FakeNotificationServer service;
  // Holds on to the bus and the service given here, so both have to be declared above it; members
  // are destroyed in reverse order.
  test::BusServiceHost host{bus, service};
  std::optional<FreedesktopNotifier> notifier;

  void SetUp() override {
    ASSERT_TRUE(bus.isUp()) << "dbus-daemon is needed";
    // The log is in place before the notifier exists, under the same "support" folder that
    // loggedFeatures() reads.
    log.emplace(dir.filePath("support"));
    notifier.emplace(QDBusConnection(bus.connectionName()), QStringLiteral("/opt/varnolet/mark.png"));
  }
  // A failed ASSERT leaves only this helper, not the calling test, which would run on with no
  // service.
  void publish() { ASSERT_TRUE(host.publish(kNotificationsService, QStringLiteral("/org/freedesktop/Notifications"))); }
  // No payload (nullopt) and an empty payload are different inputs, and the tap test uses both.
  bool show(const QString& title, const QString& body, std::optional<QString> payload = std::nullopt) {
    return test::await(notifier->showWithTarget(title, body, payload));
  }
  QStringList loggedFeatures() {
    // Pending writes have to reach the file first, or a line just logged could be missed.
    diagnostics::AppLog::waitForWrites();
    QStringList out;
    for (const auto& line : test::appLogLines(dir.filePath("support"))) {
      out << QString::fromStdString(line.value("feature", ""));
    }
    return out;
  }
};

// Nothing is published at first, so init fails and the first toast repeats the set-up, fails again
// and returns false.
TEST_F(NotifierFixture, ARefusedSetUpGivesTheReasonAndEveryToastTriesAgain) {
  EXPECT_FALSE(test::await(notifier->init()));
  EXPECT_FALSE(notifier->isReady());
  EXPECT_EQ(notifier->unavailableReason(),
            "Your desktop would not set up notifications for Varnolet. Check that notifications are on for Varnolet in "
            "your desktop's settings.");
  EXPECT_TRUE(loggedFeatures().contains("desktop notifier: init"));
  EXPECT_FALSE(show("Transcript ready", "Emma"));
  // The counter moves only once set-up has succeeded: it is still 0 here and reads 1 after the
  // first toast that goes out.
  EXPECT_EQ(notifier->nextId(), 0) << "no toast was attempted";

  // The service turns up: the next toast sets up without a restart.
  publish();
  EXPECT_TRUE(show("Transcript ready", "Emma"));
  EXPECT_TRUE(notifier->isReady());
  EXPECT_EQ(notifier->unavailableReason(), std::nullopt);
  EXPECT_EQ(notifier->nextId(), 1);
}

TEST_F(NotifierFixture, NotifyCarriesTheSetUpConstantsAndIdsRiseEvenWhenAToastFails) {
  publish();
  EXPECT_TRUE(show("Added to your library", "Emma", QStringLiteral("book::b1")));
  EXPECT_TRUE(show("Varnolet is still running", "Find it in the tray to quit."));
  // Set after two good toasts, so only the third is refused. The fake still records that call,
  // which is why three are expected below.
  service.refuseNotify = true;
  EXPECT_FALSE(show("Transcript ready", "Emma"));
  EXPECT_TRUE(notifier->isReady()) << "a refused toast does not undo the set-up";
  // The refused toast used up id 3, so a later toast cannot share its id.
  EXPECT_EQ(notifier->nextId(), 3);
  EXPECT_TRUE(loggedFeatures().contains("desktop notifier: toast"));

  const QList<QVariantList> calls = service.notifies();
  // An ASSERT, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(calls.size(), 3);
  const QVariantList& tappable = calls[0];
  ASSERT_EQ(tappable.size(), 8);
  EXPECT_EQ(tappable[0].toString(), "Varnolet");
  // Replaces-id 0 asks the service for a new notification instead of overwriting an earlier one.
  EXPECT_EQ(tappable[1].toUInt(), 0u);
  EXPECT_EQ(tappable[2].toString(), "/opt/varnolet/mark.png");
  EXPECT_EQ(tappable[3].toString(), "Added to your library");
  EXPECT_EQ(tappable[4].toString(), "Emma");
  // Actions are a flat list of key and label pairs; "default" is the key that comes back when the
  // toast itself is clicked.
  EXPECT_EQ(tappable[5].toStringList(), (QStringList{"default", "Open"}));
  // The hints map arrives still marshalled inside a QDBusArgument, so it needs qdbus_cast before a
  // key can be looked up.
  EXPECT_EQ(qdbus_cast<QVariantMap>(tappable[6].value<QDBusArgument>()).value("desktop-entry").toString(), "com.varnolet.varnolet");
  // An expiry of -1 leaves the display time to the service.
  EXPECT_EQ(tappable[7].toInt(), -1);
  EXPECT_TRUE(calls[1][5].toStringList().isEmpty()) << "no action without a payload";
}

TEST_F(NotifierFixture, OnlyTheServicesOwnTapsOfPayloadToastsReachTheTapStream) {
  publish();
  QSignalSpy taps(&*notifier, &DesktopNotifier::tapped);
  EXPECT_TRUE(show("Added to your library", "Emma", QStringLiteral("book::b1")));  // id 1
  EXPECT_TRUE(show("Varnolet is still running", "Find it in the tray."));          // id 2
  EXPECT_TRUE(show("Nothing to open", "x", QStringLiteral("")));                   // id 3
  EXPECT_TRUE(show("Transcript ready", "Persuasion", QStringLiteral("book::b2")));  // id 4

  // Another client on the bus forges a tap of a real toast: it is dropped.
  QDBusConnection intruder = bus.open("intruder");
  ASSERT_TRUE(FakeNotificationServer::emitAction(intruder, 1, "default"));
  // The service's own taps: no payload, an empty payload, an unknown id, then a real one.
  const QDBusConnection server = host.connection();
  // Ids 2, 3 and 99 must yield nothing. As they are sent before 4, a leak from any of them would
  // take the first place in the spy.
  for (uint id : {2u, 3u, 99u, 4u}) ASSERT_TRUE(FakeNotificationServer::emitAction(server, id, "default"));
  ASSERT_TRUE(test::waitUntil([&] { return taps.size() >= 1; }));
  EXPECT_EQ(taps[0][0].toString(), "book::b2") << "the forged tap came first and was not taken";

  // A closed toast, or one tapped already, is not tapped again; the service's
  // signals arrive in order, so the last real tap comes after them.
  EXPECT_TRUE(show("Added to your library", "Middlemarch", QStringLiteral("book::b3")));  // id 5
  // Closing drops the payload of toast 5, so the tap sent right after it finds nothing to deliver.
  ASSERT_TRUE(FakeNotificationServer::emitClosed(server, 5, 2));
  ASSERT_TRUE(FakeNotificationServer::emitAction(server, 5, "default"));
  ASSERT_TRUE(FakeNotificationServer::emitAction(server, 4, "default"));
  // An action other than "default" is ignored and does not use the toast up: the next line still
  // delivers book::b1. The earlier forged tap did not use it up either.
  ASSERT_TRUE(FakeNotificationServer::emitAction(server, 1, "other-action"));
  ASSERT_TRUE(FakeNotificationServer::emitAction(server, 1, "default"));
  ASSERT_TRUE(test::waitUntil([&] { return taps.size() >= 2; }));
  // The wait ends at two taps; this pass delivers whatever is still queued, so that a surplus tap
  // would break the exact count.
  QCoreApplication::processEvents();
  ASSERT_EQ(taps.size(), 2);
  EXPECT_EQ(taps[1][0].toString(), "book::b1");
}

TEST(DesktopNotifierTest, TheSilentAndTheMacNotifiersShowNothing) {
  QTemporaryDir dir;
  test::ScopedAppLog log(dir.filePath("support"));
  NoopNotifier silent;
  EXPECT_FALSE(test::await(silent.init()));
  EXPECT_FALSE(test::await(silent.show("a", "b")));
  EXPECT_FALSE(test::await(silent.showWithTarget("c", "d", std::nullopt)));
  EXPECT_FALSE(test::await(silent.showWithTarget("e", "f", QStringLiteral("book::x"))));
  // The silent notifier returns false yet records each toast: one show() and two showWithTarget()
  // calls make three.
  EXPECT_EQ(silent.shown().size(), 3u);
  EXPECT_EQ(silent.shown()[2], std::make_pair(QString("e"), QString("f")));
  // Only showWithTarget() adds a payload entry, so three toasts leave two entries, and this list
  // does not line up by index with shown().
  EXPECT_EQ(silent.payloads(), (std::vector<std::optional<QString>>{std::nullopt, QString("book::x")}));
  EXPECT_EQ(silent.unavailableReason(), "Notifications are not set up in this build.");

  MacNotifier mac;
  // init() is not called first; the toast attempts the set-up itself, which is where the "mac
  // notifier: init" log line comes from.
  EXPECT_FALSE(test::await(mac.showWithTarget("a", "b", std::nullopt)));
  EXPECT_FALSE(mac.isReady());
  EXPECT_EQ(mac.unavailableReason(),
            "Notifications are off for Varnolet. Turn them on in System Settings > Notifications.");
  diagnostics::AppLog::waitForWrites();
  bool logged = false;
  for (const auto& line : test::appLogLines(dir.filePath("support"))) {
    // Feature and error text must match on the same log line, not on two different ones.
    logged = logged || (line.value("feature", "") == "mac notifier: init" &&
                        line.value("error", "").find("macOS notifications need macOS") != std::string::npos);
  }
  EXPECT_TRUE(logged);

  // An unknown connection name gives a disconnected QDBusConnection, and the toast must then end
  // in false.
  FreedesktopNotifier unconnected(QDBusConnection(QStringLiteral("vn-no-such-connection")));
  EXPECT_FALSE(test::await(unconnected.show("a", "b")));
}

TEST(DesktopNotifierTest, TheIconIsGivenOnlyWhenTheFileExists) {
  QTemporaryDir dir;
  const QString exe = dir.filePath("varnolet_desktop");
  // The program file is never created, since only its folder matters for finding the icon.
  EXPECT_EQ(toastIconPath(exe), std::nullopt);
  ASSERT_TRUE(QDir(dir.path()).mkpath("data/assets/branding"));
  QFile icon(dir.filePath("data/assets/branding/varnolet_mark.png"));
  // Opening for writing creates an empty file, which is enough: existence is tested, not image
  // content.
  ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
  icon.close();
  EXPECT_EQ(toastIconPath(exe), dir.filePath("data/assets/branding/varnolet_mark.png"));
}

}  // namespace
}  // namespace vn::notifications
