// The import and transcript toasts, sent through the real notifier to a
// notifications service played on a bus of the test's own, and the log
// entries they leave: the texts, the settings, the focused window and the
// job changes that send nothing.
#include "desktop/services/notifications/desktop_notifications.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/services/notifications/notification_log_repository.h"
#include "desktop/platform/notifications/freedesktop_notifier.h"
#include "tests/desktop/app/hand_fed_jobs.h"
#include "tests/desktop/features/notifications/book_table.h"
#include "tests/support/await_task.h"
#include "tests/support/private_bus.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vn::notifications {
namespace {

using repositories::Book;
using repositories::TranscriptionJob;
using repositories::TranscriptStatus;

// These tests drive the notifications service through imports, job changes and settings, then
// compare what reached a fake notification server with what was written to the log. Toasts travel
// over a private D-Bus and finish later, so the tests wait for log entries or server calls before
// they check anything. To prove that nothing was sent, they use settle(), which sends one more
// toast and waits for it. The last two tests need no bus: one checks which window counts as the
// main one, the other the batch texts.
Book book(const QString& id, const QString& title, TranscriptStatus transcript) {
  Book b;
  b.id = id;
  b.title = title;
  b.author = "Jane Austen";
  b.transcript = transcript;
  return b;
}

TranscriptionJob job(const QString& bookId, TranscriptStatus status) {
  TranscriptionJob j;
  j.bookId = bookId;
  j.status = status;
  return j;
}

// The order of the members matters: the host needs the bus and the server, and the notifier
// connects to the bus by name. They are destroyed in reverse, so the service and the registry go
// while the server and the bus are still there.
struct ToastFixture : ::testing::Test {
  test::PrivateBus bus;
  test::FakeNotificationServer server;
  test::BusServiceHost host{bus, server};
  std::shared_ptr<FreedesktopNotifier> notifier =
      std::make_shared<FreedesktopNotifier>(QDBusConnection(bus.connectionName()));
  std::shared_ptr<MockNotificationLogRepository> log = std::make_shared<MockNotificationLogRepository>();
  std::shared_ptr<BookTable> library = std::make_shared<BookTable>();
  std::shared_ptr<app::HandFedJobs> jobs = std::make_shared<app::HandFedJobs>();
  // Read through a callback whenever the service asks, so a test can change it between two calls.
  bool focused = false;
  std::unique_ptr<services::Registry> registry;

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so without a bus the tests stop
    // here and don't time out one by one.
    ASSERT_TRUE(bus.isUp()) << "dbus-daemon is needed";
    ASSERT_TRUE(host.publish(kNotificationsService, QStringLiteral("/org/freedesktop/Notifications")));
    // The two transcript states are what the transcript test turns on: a finished run of emma is
    // told, one of persuasion is not.
    library->books = {{"emma", book("emma", "Emma", TranscriptStatus::synced)},
                      {"persuasion", book("persuasion", "Persuasion", TranscriptStatus::partial)}};
    // Starts the stream with "no job", so that the first job a test adds is a change from nothing.
    jobs->active->add(std::nullopt);
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        desktopNotifierProvider.overrideWithValue(notifier),
        notificationLogRepositoryProvider.overrideWithValue(log),
        repositories::libraryRepositoryProvider.overrideWithValue(library),
        repositories::transcriptionServiceProvider.overrideWithValue(jobs),
        windowInFrontProvider.overrideWithValue([this] { return focused; }),
    });
    // Read once the library, the jobs and the overrides are in place, so the service is built on
    // the fakes.
    service = registry->read(desktopNotificationsProvider);
  }
  std::shared_ptr<DesktopNotifications> service;

  // Waits for the update, so the new setting holds for whatever the test does next.
  void setting(std::function<settings::AppSettings(settings::AppSettings)> change) {
    test::await(registry->notifier(settings::settingsProvider)->update(std::move(change)));
  }
  // Returns a copy, which lets settle() walk through the entries while it removes one of them from
  // the log.
  LogEntries logged() { return *log->watch()->latest().value; }
  // Sends a toast that is always allowed and waits for it: whatever was sent
  // before has reached the service and the log by then.
  void settle() {
    const std::size_t before = logged().size();
    service->importFinished(book("x", "Flush", TranscriptStatus::none));
    // Expects exactly one new entry. Toasts that are known to be coming must be waited for before
    // settle() is called, as a late one would upset the count.
    ASSERT_TRUE(test::waitUntil([&] { return logged().size() == before + 1; }));
    for (const auto& e : logged()) {
      if (e.body == "Flush") test::await(log->remove(e.id));
    }
  }
};

TEST_F(ToastFixture, ImportsSendTheirToastsAndLogWhatWasShown) {
  service->importFinished(book("emma", "Emma", TranscriptStatus::none));
  service->importBatchFinished(1, 0);
  service->importBatchFinished(2, 3);
  service->importBatchFinished(0, 4);  // nothing was added: nothing is sent
  ASSERT_TRUE(test::waitUntil([&] { return logged().size() == 3; }));
  settle();
  const QList<QVariantList> sent = server.notifies();
  ASSERT_EQ(sent.size(), 4);  // the three and the settling one
  // The three toasts go out side by side, so any of them may reach the
  // server first.
  std::map<QString, QString> titleByBody;
  // In a Notify call argument 3 is the summary and argument 4 the body. The settling toast was
  // sent after these three were logged, so it is the last in the list.
  for (int i = 0; i < 3; ++i) titleByBody[sent[i][4].toString()] = sent[i][3].toString();
  // Checked before the lookups, since operator[] adds an empty entry for a missing body. Two
  // toasts with the same body would also show up here as a smaller map.
  ASSERT_EQ(titleByBody.size(), 3u);
  EXPECT_EQ(titleByBody["Emma"], "Added to your library");
  EXPECT_TRUE(titleByBody.count("Added 1 book"));
  EXPECT_TRUE(titleByBody.count("Added 2 books, 3 need attention"));

  std::map<QString, NotificationLogEntry> byBody;
  for (const auto& e : logged()) byBody[e.body] = e;
  EXPECT_EQ(byBody["Emma"].channel, "library");
  EXPECT_EQ(byBody["Emma"].ruleCode, "book_added");
  EXPECT_EQ(byBody["Emma"].payload, "book::emma");
  EXPECT_EQ(byBody["Added 2 books, 3 need attention"].ruleCode, "books_added");
  // A batch entry carries no payload, whereas a single import points to its book as "book::" and
  // the id.
  EXPECT_EQ(byBody["Added 2 books, 3 need attention"].payload, std::nullopt);
}

TEST_F(ToastFixture, NothingIsSentWhileTheWindowHasTheFocusOrTheSettingIsOff) {
  focused = true;
  service->importFinished(book("emma", "Emma", TranscriptStatus::none));
  service->importBatchFinished(2, 0);
  // Emma is synced, so the end of this run would be told if the window were not in front.
  jobs->active->add(job("emma", TranscriptStatus::running));
  jobs->active->add(std::nullopt);
  focused = false;
  setting([](settings::AppSettings s) { return s.copyWith({.notifyImport = false}); });
  service->importBatchFinished(2, 0);
  // Has to be on again before settle(), whose own toast is an import toast.
  setting([](settings::AppSettings s) { return s.copyWith({.notifyImport = true}); });
  settle();
  EXPECT_TRUE(logged().empty());
  EXPECT_EQ(server.notifies().size(), 1) << "only the settling toast";
}

// A run ends when a running job is followed by another book or by no job. The service then looks
// at the book itself: of the runs below only emma's ends with a synced book, so one toast is due.
TEST_F(ToastFixture, AFinishedTranscriptIsToldOnlyWhenItsRunEndsWithTheBookSynced) {
  jobs->active->add(job("emma", TranscriptStatus::queued));
  jobs->active->add(std::nullopt);  // never ran: nothing
  jobs->active->add(job("persuasion", TranscriptStatus::running));
  jobs->active->add(job("persuasion", TranscriptStatus::paused));  // same book: nothing
  jobs->active->add(job("emma", TranscriptStatus::running));       // was paused, not running: nothing
  jobs->active->add(job("persuasion", TranscriptStatus::running));  // emma's run ends: emma is synced
  jobs->active->add(std::nullopt);                                 // persuasion's ends: only partial
  jobs->active->add(job("gone", TranscriptStatus::running));
  jobs->active->add(std::nullopt);  // a book that no longer exists: nothing
  ASSERT_TRUE(test::waitUntil([&] { return logged().size() == 1; }));
  // The wait above is content with the first entry; settling gives a second, unwanted one the time
  // to arrive before the count is checked.
  settle();
  ASSERT_EQ(logged().size(), 1u);
  const NotificationLogEntry ready = logged().front();
  EXPECT_EQ(ready.title, "Transcript ready");
  EXPECT_EQ(ready.body, "Emma");
  EXPECT_EQ(ready.channel, "transcription");
  EXPECT_EQ(ready.ruleCode, "transcript_ready");
  EXPECT_EQ(ready.payload, "book::emma");

  // The same run of emma that was told above, now with only this setting changed. Import toasts
  // stay on, so settle() still works.
  setting([](settings::AppSettings s) { return s.copyWith({.notifyTranscription = false}); });
  jobs->active->add(job("emma", TranscriptStatus::running));
  jobs->active->add(std::nullopt);
  settle();
  EXPECT_EQ(logged().size(), 1u);
}

TEST_F(ToastFixture, AToastTheServiceRefusesLeavesNoLogEntry) {
  server.refuseNotify = true;
  service->importFinished(book("emma", "Emma", TranscriptStatus::none));
  // Waits on the server and not on the log, because no entry is expected. The refusal must stay on
  // until the call has arrived, or the toast would be accepted and logged.
  ASSERT_TRUE(test::waitUntil([&] { return server.notifies().size() == 1; }));
  server.refuseNotify = false;
  settle();
  EXPECT_TRUE(logged().empty());
}

TEST(MainWindowFocus, ADialogWindowOfTheProgramIsNotTheMainWindow) {
  QWidget main;
  main.resize(400, 300);
  main.show();
  main.activateWindow();
  // A window becomes active only after events have been handled, so the check has to wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  EXPECT_TRUE(isMainWindowFocus(QApplication::activeWindow()));
  // The window manager gives a dialog window the focus of its own.
  QDialog dialog(&main);
  // A dialog without a parent, so that having a parent can't be what tells a dialog from the main
  // window.
  QDialog loose;
  QWidget inside(&main);
  for (QWidget* other : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(&loose)}) {
    other->show();
    QApplication::setActiveWindow(other);
    // Makes sure the focus really moved; otherwise the next check would be judging some other
    // window.
    EXPECT_EQ(QApplication::activeWindow(), other);
    EXPECT_FALSE(isMainWindowFocus(QApplication::activeWindow())) << "a dialog window holds the focus";
    other->hide();
  }
  EXPECT_FALSE(isMainWindowFocus(&inside)) << "a part of the window is no window";
  EXPECT_FALSE(isMainWindowFocus(nullptr)) << "no window of the program is active";
  // With the dialogs hidden again, the main window must be recognised as before.
  QApplication::setActiveWindow(&main);
  EXPECT_TRUE(isMainWindowFocus(QApplication::activeWindow()));
}

// "book" is singular for one only, and the second part is left out when nothing needs attention.
// The verb stays "need" even for one.
TEST(DesktopNotificationsText, BatchBodies) {
  EXPECT_EQ(batchAddedBody(1, 0), "Added 1 book");
  EXPECT_EQ(batchAddedBody(3, 0), "Added 3 books");
  EXPECT_EQ(batchAddedBody(1, 1), "Added 1 book, 1 need attention");
}

}  // namespace
}  // namespace vn::notifications
