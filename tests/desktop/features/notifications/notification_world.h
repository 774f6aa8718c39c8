// What the rule and reminder tests stand on: a real library file and
// preference file in a temp folder, the real notifier talking to a
// notifications service played on a private bus, the real event bus, and a
// hand-driven clock. Header-only.
#pragma once

#include "desktop/platform/notifications/freedesktop_notifier.h"
#include "shared/core/db/app_database.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/private_bus.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::notifications {

// The members are built in this order and destroyed in reverse: the time zone comes before any
// local date is made, and the bus before the service and the notifier that connect through it.
struct NotificationWorld : ::testing::Test {
  test::ScopedTimeZone zone{test::kBerlinTz};
  QTemporaryDir dir;
  test::PrivateBus dbus;
  test::FakeNotificationServer server;
  test::BusServiceHost host{dbus, server};
  // Shares the private bus with the played service, so nothing reaches the desktop of the person
  // running the tests.
  std::shared_ptr<FreedesktopNotifier> notifier =
      std::make_shared<FreedesktopNotifier>(QDBusConnection(dbus.connectionName()));
  std::shared_ptr<db::AppDatabase> db = vn::test::openNewLibrary(dir.filePath("varnolet.sqlite"));
  std::shared_ptr<prefs::PreferenceStore> prefs = prefs::PreferenceStore::openFile(dir.filePath("preferences.json"));
  std::shared_ptr<events::AppEventBus> bus = std::make_shared<events::AppEventBus>();
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>();
  // Stands for the window having the focus. The fixtures hand it to the code under test through a
  // lambda, so a change takes effect at the next question.
  bool focused = false;

  // The service must be published under the standard name before the first notification is sent,
  // or the notifier would find nobody to answer.
  void SetUp() override {
    ASSERT_TRUE(dbus.isUp()) << "dbus-daemon is needed";
    ASSERT_TRUE(host.publish(kNotificationsService, QStringLiteral("/org/freedesktop/Notifications")));
  }

  // A local time in the fixture's zone, noon unless told otherwise, so the change to summer time
  // applies to it.
  static QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
  }
  QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(clock->nowMs()); }
  void setNow(const QDateTime& time) { clock->set(time.toMSecsSinceEpoch()); }

  void exec(const QString& sql) { test::await(db->customStatement(sql)); }
  // Times go into the table as seconds, positions as milliseconds. Id and title are put into the
  // SQL as they are, so they must not contain a single quote.
  void book(const QString& id, const QString& title, const QDateTime& added, qint64 positionMs = 0) {
    exec(QStringLiteral("INSERT INTO books(id, title, audio_path, duration_ms, added_at, last_position_ms) "
                        "VALUES('%1', '%2', 'a.mp3', 1000, %3, %4)")
             .arg(id, title)
             .arg(added.toSecsSinceEpoch())
             .arg(positionMs));
  }
  // Needs the book to be there already: for an unknown id the update changes no row and reports
  // nothing.
  void finished(const QString& id, const QDateTime& when) {
    exec(QStringLiteral("UPDATE books SET finished_at = %1 WHERE id = '%2'").arg(when.toSecsSinceEpoch()).arg(id));
  }
  void session(const QString& bookId, const QDateTime& started, qint64 playedMs = 600'000) {
    // Static, so ids go on rising across tests and stay unique even after a test has deleted its
    // sessions.
    static int n = 0;
    // The end is the start plus the time played, ten minutes by default. Tests on absences count
    // from this end, so a session from 19:50 ends at 20:00.
    const QDateTime ended = started.addMSecs(playedMs);
    exec(QStringLiteral("INSERT INTO listening_sessions(id, book_id, started_at, ended_at, total_played_ms) "
                        "VALUES('s%1', '%2', %3, %4, %5)")
             .arg(++n)
             .arg(bookId)
             .arg(started.toSecsSinceEpoch())
             .arg(ended.toSecsSinceEpoch())
             .arg(playedMs));
  }
  // A session on each of `length` days up to `last`, in the evening.
  void listenedDays(const QDate& last, int length) {
    // Counts backwards from `last`, which is itself included: five days up to the 10th are the 6th
    // to the 10th, each from 19:00 to 19:10.
    for (int i = 0; i < length; ++i) session(QStringLiteral("b1"), QDateTime(last.addDays(-i), QTime(19, 0)));
  }
  void goal(const QString& type, double target) {
    exec(QStringLiteral("INSERT OR REPLACE INTO user_goals(type, target_value, updated_at) VALUES('%1', %2, 0)")
             .arg(type)
             .arg(target));
  }
  void setBool(const char* key, bool value) { test::await(prefs->setBool(QString::fromLatin1(key), value)); }
  void setInt(const char* key, qint64 value) { test::await(prefs->setInt(QString::fromLatin1(key), value)); }

  // channel, rule code, title, body, locale, payload of every log row, oldest first.
  std::vector<QStringList> logRows() {
    std::vector<QStringList> rows;
    for (const auto& row : test::await(db->customSelect(QStringLiteral(
             "SELECT channel, rule_code, sent_title, sent_body, sent_locale, payload FROM notification_log "
             "ORDER BY id")))) {
      QStringList cells;
      // Any value that is not text, a null included, becomes an empty string, so an empty payload
      // in a check can mean that none was stored.
      for (const auto& v : row.values()) cells << (std::holds_alternative<QString>(v) ? std::get<QString>(v) : QString());
      rows.push_back(cells);
    }
    return rows;
  }
  // (title, body) of every notification the service was asked to show.
  std::vector<std::pair<QString, QString>> shown() const {
    std::vector<std::pair<QString, QString>> texts;
    // The protocol's Notify call carries the application name, the replaced id and the icon first;
    // title and body are its fourth and fifth arguments.
    for (const QVariantList& call : server.notifies()) texts.emplace_back(call[3].toString(), call[4].toString());
    return texts;
  }
  bool shownCount(size_t n) {
    const auto count = [this] { return static_cast<size_t>(server.notifies().size()); };
    // Waits for at least `n` calls and then insists on exactly `n`, so a surplus notification
    // fails at once instead of being passed over.
    return test::waitUntil([&] { return count() >= n; }) && count() == n;
  }
  // Lets queued deliveries and replies run; for checks that nothing happened.
  static void settle() {
    // Several rounds, because one handled event may queue the next. Each is limited to 5 ms, so
    // event handling is held to roughly 150 ms in all.
    for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
};

}  // namespace vn::notifications
