// The inbox: day headings, clock times and plain texts, the channel icons, and
// the pane offscreen over the log in memory and over a real SQLite file:
// counts, mark all, the guarded clear, remove with undo, a missing book, and
// the loading, error and empty views.
#include "desktop/features/notifications/notification_log_pane.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/notifications/notification_log_format.h"
#include "desktop/services/notifications/notification_opener.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/notification_log_dao.h"
#include "shared/theme/display_settings.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/wait_until.h"

namespace vn::notifications {
namespace {

// Checks the notification inbox from its text helpers up to the whole pane. The helpers are tested
// as tables; the pane runs in a window over a repository wrapper that can be told to fail. A test
// first picks its log with useSql(), useMemory() or a repository of its own and then calls open(),
// which builds the registry and the pane on it. After that it presses widgets found by name and
// polls, since changes reach the pane through the watched stream. Opened targets and failed
// operations are recorded in the fixture, so effects without a visible trace can be awaited too.
QDateTime at(int y, int m, int d, int h, int min) { return {QDate(y, m, d), QTime(h, min)}; }

TEST(DayHeading, CountsLocalCalendarDays) {
  // Pins the zone so that the dates around 29 March 2026 really cross a clock change, whatever
  // zone the machine is set to.
  const test::ScopedTimeZone berlin(test::kBerlinTz);
  // Dates are compared, not hours: two minutes across midnight are "Yesterday". The day of the
  // clock change has 23 hours, so dividing elapsed time by 24 would be wrong there. The year is
  // added only when it differs from now's, and a date in the future gets the plain form.
  struct Case {
    QDateTime fired;
    QDateTime now;
    const char* want;
  } cases[] = {
      {at(2026, 3, 2, 23, 59), at(2026, 3, 3, 0, 1), "Yesterday"},
      {at(2026, 3, 3, 0, 1), at(2026, 3, 3, 0, 2), "Today"},
      // The day after the clocks went forward (29 March 2026) is still one day.
      {at(2026, 3, 29, 23, 59), at(2026, 3, 30, 0, 1), "Yesterday"},
      {at(2026, 3, 30, 0, 1), at(2026, 3, 30, 9, 0), "Today"},
      {at(2026, 3, 2, 12, 0), at(2026, 3, 10, 9, 0), "Mon, Mar 2"},
      {at(2025, 12, 29, 12, 0), at(2026, 1, 2, 9, 0), "Mon, Dec 29, 2025"},
      {at(2026, 3, 12, 12, 0), at(2026, 3, 10, 9, 0), "Thu, Mar 12"},
  };
  for (const Case& c : cases) EXPECT_EQ(dayHeading(c.fired, c.now), c.want) << c.want;
}

// Both twelves are covered: 0:30 is 12:30 am and 12:05 is already pm.
TEST(ClockTime, LowerCaseDayPeriods) {
  EXPECT_EQ(clockTime(at(2026, 3, 2, 9, 12)), "9:12 am");
  EXPECT_EQ(clockTime(at(2026, 3, 2, 12, 5)), "12:05 pm");
  EXPECT_EQ(clockTime(at(2026, 3, 2, 0, 30)), "12:30 am");
  EXPECT_EQ(clockTime(at(2026, 3, 2, 23, 59)), "11:59 pm");
}

TEST(PlainNotificationText, DropsEmojiAndTidiesDashesAndSpaces) {
  // An emoji can be several code points, as the family joined by invisible joiners or the sun with
  // its variation selector; all of them must go, or stray marks stay behind. In "One , two,, ,
  // three" the blank before a comma is dropped and repeated commas shrink to one. Emoji alone
  // leave an empty text.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"🔥 Streak", "Streak"},
      {"Kept going — nice", "Kept going, nice"},
      {"🎉✨🏆", ""},
      {"Family 👨‍👩‍👧 time", "Family time"},
      {"Sun ☀️ and stars ⭐", "Sun and stars"},
      {"One , two,, , three", "One, two, three"},
      {"  tabs\t\tand  spaces  ", "tabs and spaces"},
      {"Plain words stay", "Plain words stay"},
  };
  for (const Case& c : cases) EXPECT_EQ(plainNotificationText(QString::fromUtf8(c.in)), QString::fromUtf8(c.want)) << c.in;
}

// The comparison is case sensitive: "Milestone" gets the bell, the icon for a channel that is not
// listed, as does an empty one.
TEST(ChannelIcon, ByExactChannel) {
  struct Case {
    const char* channel;
    ChannelIcon icon;
  } cases[] = {
      {"milestone", ChannelIcon::rosette},       {"streak", ChannelIcon::flame},
      {"inactivity", ChannelIcon::hourglass},    {"unplayed_import", ChannelIcon::book},
      {"reading_reminder", ChannelIcon::alarmClock}, {"goals", ChannelIcon::flag},
      {"engagement", ChannelIcon::sparkles},     {"transcription", ChannelIcon::quotation},
      {"model_download", ChannelIcon::downloadCircle}, {"comprehension", ChannelIcon::questionCircle},
      {"library", ChannelIcon::libraryAdd},      {"Milestone", ChannelIcon::bell},
      {"", ChannelIcon::bell},
  };
  for (const Case& c : cases) EXPECT_EQ(channelIcon(c.channel), c.icon) << c.channel;
}

TEST(NotificationRowLabel, JoinsTheReadableParts) {
  NotificationLogEntry e{1, "milestone", "milestone", at(2026, 3, 2, 9, 12), "🏆 New badge", "Week Warrior.",
                         QStringLiteral("milestone::streak_7"), false, std::nullopt};
  EXPECT_EQ(notificationRowLabel(e), "Unread. New badge. Week Warrior.. 9:12 am. View badge");
  // A read entry loses the leading "Unread", an empty body disappears along with its separator,
  // and a book payload changes the closing words to "Open book".
  e.tapped = true;
  e.body.clear();
  e.payload = QStringLiteral("book::emma");
  EXPECT_EQ(notificationRowLabel(e), "New badge. 9:12 am. Open book");
  // With neither a payload nor a known rule code there is nothing to open, so the label ends at
  // the time.
  e.payload.reset();
  e.ruleCode = "mystery";
  EXPECT_EQ(notificationRowLabel(e), "New badge. 9:12 am");
}

// Lets a test fail one operation or the stream of a repository it wraps.
class Faulty final : public NotificationLogRepository {
 public:
  explicit Faulty(std::shared_ptr<NotificationLogRepository> inner) : inner_(std::move(inner)) {}
  bool failRemove = false;
  bool failClear = false;
  bool failMarkAllRead = false;
  bool failRestore = false;
  // Counted just before the throw, which lets a test wait for a failure the pane does not show. A
  // failed clear is not counted.
  int failures = 0;  // operations that failed as asked
  int failedWatches = 0;  // this many watches fail before one works
  int markReads = 0;
  QCoro::Task<qint64> add(QString c, QString r, QString t, QString b, std::optional<QString> p) override {
    return inner_->add(c, r, t, b, p);
  }
  std::shared_ptr<services::ValueStream<LogEntries>> watch() override {
    if (failedWatches > 0) {
      // Each failing watch uses up one, so with 1 the first call gives a broken stream and a retry
      // reaches the wrapped repository.
      --failedWatches;
      auto broken = std::make_shared<services::ValueStream<LogEntries>>();
      // The stream carries an error and no value, so a listener has no earlier entries to fall
      // back on.
      broken->addError(std::make_exception_ptr(std::runtime_error("disk I/O error")));
      return broken;
    }
    return inner_->watch();
  }
  std::shared_ptr<services::ValueStream<qint64>> watchUnreadCount() override { return inner_->watchUnreadCount(); }
  QCoro::Task<void> markRead(qint64 id) override {
    // Counts the request itself, before it is passed on, so a test can also prove that none was
    // made.
    ++markReads;
    return inner_->markRead(id);
  }
  QCoro::Task<void> markReadByPayload(QString p) override { return inner_->markReadByPayload(p); }
  QCoro::Task<void> markAllRead() override {
    if (failMarkAllRead) {
      ++failures;
      // Thrown inside a coroutine, so the exception is kept in the task and comes out where the
      // caller awaits it, as with a real database failure.
      throw std::runtime_error("database is locked");
    }
    co_await inner_->markAllRead();
  }
  QCoro::Task<void> remove(qint64 id) override {
    if (failRemove) {
      ++failures;
      throw std::runtime_error("database is locked");
    }
    co_await inner_->remove(id);
  }
  QCoro::Task<void> restore(NotificationLogEntry e) override {
    if (failRestore) {
      ++failures;
      throw std::runtime_error("database is locked");
    }
    co_await inner_->restore(e);
  }
  QCoro::Task<void> clear() override {
    if (failClear) throw std::runtime_error("database is locked");
    co_await inner_->clear();
  }

 private:
  std::shared_ptr<NotificationLogRepository> inner_;
};

struct PaneFixture : ::testing::Test {
  // The clock override reads this member on each call, so headings are worked out from noon on 10
  // March 2026.
  QDateTime now = at(2026, 3, 10, 12, 0);
  QTemporaryDir dir;
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<Faulty> repository;
  std::vector<NotificationTarget> opened;
  OpenResult openResult = OpenResult::opened;
  std::unique_ptr<services::Registry> registry;
  // Declared after the registry and so destroyed before it, taking the pane, which was built on a
  // reference to that registry, along.
  QWidget window;
  NotificationLogPane* pane = nullptr;

  void SetUp() override {
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    theme::provideDisplaySettings(&window, {true, false});
    window.resize(700, 900);
  }
  // Over a real library file.
  void useSql() {
    database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
    repository = std::make_shared<Faulty>(
        std::make_shared<SqlNotificationLogRepository>(std::make_shared<db::NotificationLogDao>(*database)));
  }
  void useMemory(LogEntries entries) {
    repository = std::make_shared<Faulty>(std::make_shared<MockNotificationLogRepository>(std::move(entries)));
  }
  // The repository must be chosen beforehand, as the override takes the pointer held now.
  void open() {
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        notificationLogRepositoryProvider.overrideWithValue(repository),
        repositories::clockProvider.overrideWithValue([this] { return now; }),
        notificationOpenerProvider.overrideWithValue([this](NotificationTarget target) -> QCoro::Task<OpenResult> {
          opened.push_back(target);
          // Read at the time of the call, so a test can switch openResult between two presses.
          const OpenResult result = openResult;
          co_return result;
        })});
    pane = new NotificationLogPane(*registry, &window);
    pane->resize(640, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // The title carries the id, while the body holds an emoji and a dash, so the rows also pass
  // through the text clean-up.
  NotificationLogEntry entry(qint64 id, const QDateTime& when, bool read, std::optional<QString> payload = std::nullopt) {
    return {id, "milestone", "milestone", when, QString("Badge %1").arg(id), "🏆 — earned", payload, read, std::nullopt};
  }
  // The shown widget of that key (a view being replaced is hidden first).
  QWidget* keyed(const QString& key) const {
    for (QWidget* w : window.findChildren<QWidget*>(key)) {
      if (w->isVisibleTo(&window)) return w;
    }
    return nullptr;
  }
  // The name of the current view tells which state the pane is in; without a view it is empty.
  QString state() const { return pane->view() ? pane->view()->objectName() : QString(); }
  // Found by its ending, since the words before it change with the count; an empty string means
  // the view has no such line.
  QString subtitle() const {
    for (auto* l : pane->view()->findChildren<QLabel*>()) {
      if (l->text().endsWith("Newest first.")) return l->text();
    }
    return {};
  }
  // The widget must be shown and must be a VnPressable: neither the lookup nor the cast is
  // checked.
  void press(const QString& key) { static_cast<kit::VnPressable*>(keyed(key))->activate(); }
  QStringList headings() const {
    QStringList out;
    for (auto* l : pane->view()->findChildren<QLabel*>("notification-day")) out << l->text();
    return out;
  }
};

TEST_F(PaneFixture, CountsTheUnreadAndMarksThemAllRead) {
  LogEntries entries;
  // Steps of 11 hours back from noon on 10 March: the first is at 1:00 the same day, the second
  // and third fall on 9 March, and the tenth, 110 hours back, is at 22:00 on 5 March. That makes
  // six headings. Entries 1 to 3 are unread.
  for (int i = 1; i <= 10; ++i) entries.push_back(entry(i, now.addSecs(-3600 * 11 * i), i > 3));
  useMemory(entries);
  open();
  EXPECT_EQ(state(), "notification-log");
  EXPECT_EQ(subtitle(), "3 unread. Newest first.");
  ASSERT_NE(keyed("mark-all-read"), nullptr);
  EXPECT_NE(keyed("clear-all"), nullptr);
  EXPECT_EQ(pane->view()->findChildren<QWidget*>("unread-dot").size(), 3);
  EXPECT_EQ(headings(), (QStringList{"Today", "Yesterday", "Sun, Mar 8", "Sat, Mar 7", "Fri, Mar 6", "Thu, Mar 5"}));
  press("mark-all-read");
  ASSERT_TRUE(test::waitUntil([&] { return subtitle() == "All read. Newest first."; }));
  // The button goes away once nothing is unread, while clearing stays possible as there are still
  // entries.
  EXPECT_EQ(keyed("mark-all-read"), nullptr);
  EXPECT_NE(keyed("clear-all"), nullptr);
  EXPECT_TRUE(pane->view()->findChildren<QWidget*>("unread-dot").isEmpty());
}

TEST_F(PaneFixture, ClearsOnlyAfterTheConfirmation) {
  useMemory({entry(1, now, false), entry(2, now.addSecs(-60), true)});
  open();
  press("clear-all");
  EXPECT_TRUE(pane->confirmingClear());
  EXPECT_NE(keyed("confirm-clear"), nullptr);
  EXPECT_EQ(keyed("clear-all"), nullptr) << "the confirmation takes the action row's place";
  // Cancelling must leave both entries in place and bring the pane out of the confirming state.
  press("confirm-clear-cancel");
  EXPECT_FALSE(pane->confirmingClear());
  EXPECT_NE(keyed("notification-1"), nullptr);
  EXPECT_NE(keyed("notification-2"), nullptr);

  repository->failClear = true;
  press("clear-all");
  press("confirm-clear-all");
  // Any toast will do here; its arrival shows that the failed clear has been dealt with, so the
  // list can be checked afterwards.
  ASSERT_TRUE(test::waitUntil([&] { return keyed("undo-toast") || window.findChild<QWidget*>("toast-dismiss"); }));
  EXPECT_EQ(state(), "notification-log") << "a failed clear leaves the list";
  EXPECT_NE(keyed("notification-1"), nullptr);

  repository->failClear = false;
  // The confirmation has to be gone through again after the failure; it is not still open from
  // before.
  press("clear-all");
  press("confirm-clear-all");
  ASSERT_TRUE(test::waitUntil([&] { return state() == "notification-log-empty"; }));
}

TEST_F(PaneFixture, RemovingOffersAnUndoThatBringsTheEntryBackAsItWas) {
  useSql();
  // restore() takes a whole entry with its id, time and read flag, which add() does not, so it can
  // seed rows that are already read.
  test::await(repository->restore(entry(7, now.addSecs(-7200), true, QStringLiteral("milestone::streak_7"))));
  test::await(repository->restore(entry(8, now.addSecs(-60), false)));
  open();
  ASSERT_TRUE(test::waitUntil([&] { return keyed("notification-7") != nullptr; }));
  press("remove-7");
  // Both parts are needed: the row has left the list and the offer to undo is there.
  ASSERT_TRUE(test::waitUntil([&] { return keyed("notification-7") == nullptr && keyed("undo-toast"); }));
  auto* undo = keyed("undo-toast");
  EXPECT_LE(undo->maximumWidth(), 460);
  EXPECT_NE(undo->findChild<QWidget*>("undo-action"), nullptr);
  static_cast<kit::VnPressable*>(undo->findChild<QWidget*>("undo-action"))->activate();
  ASSERT_TRUE(test::waitUntil([&] { return keyed("notification-7") != nullptr; }));
  // Two hours and one minute before noon are the same day, so the restored entry comes back under
  // the one heading, with its old time.
  EXPECT_EQ(headings(), QStringList{"Today"});
  EXPECT_EQ(keyed("notification-7")->findChild<QWidget*>("unread-dot"), nullptr) << "still read";
  EXPECT_NE(keyed("notification-8")->findChild<QWidget*>("unread-dot"), nullptr);

  // The Delete key on a focused row removes it too.
  keyed("notification-8")->setFocus(Qt::TabFocusReason);
  // Keys go to the row itself, so it is focused first, as tabbing to it would do.
  QTest::keyClick(keyed("notification-8"), Qt::Key_Delete);
  ASSERT_TRUE(test::waitUntil([&] { return keyed("notification-8") == nullptr; }));
}

TEST_F(PaneFixture, AFailedRemoveKeepsTheEntryAndOffersNoUndo) {
  useMemory({entry(1, now, false)});
  open();
  repository->failRemove = true;
  press("remove-1");
  // The failure is told in an error toast: by then the pane has decided.
  ASSERT_TRUE(test::waitUntil([&] {
    for (QLabel* l : window.findChildren<QLabel*>()) {
      if (l->isVisible() && l->text() == "The notification was not removed") return true;
    }
    return false;
  }));
  EXPECT_EQ(repository->failures, 1);
  EXPECT_EQ(keyed("undo-toast"), nullptr);
  EXPECT_NE(keyed("notification-1"), nullptr);
}

TEST_F(PaneFixture, FailuresToMarkAllReadOrToRestoreAreNotShown) {
  useMemory({entry(1, now, false), entry(2, now.addSecs(-60), false)});
  open();
  repository->failMarkAllRead = true;
  press("mark-all-read");
  // Nothing appears on screen for this failure, so the wrapper's counter is the one thing to wait
  // for.
  ASSERT_TRUE(test::waitUntil([&] { return repository->failures == 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(window.findChild<QWidget*>("vn-toast"), nullptr);
  EXPECT_EQ(subtitle(), "2 unread. Newest first.");

  repository->failRestore = true;
  press("remove-1");
  ASSERT_TRUE(test::waitUntil([&] { return keyed("notification-1") == nullptr && keyed("undo-toast"); }));
  static_cast<kit::VnPressable*>(keyed("undo-toast")->findChild<QWidget*>("undo-action"))->activate();
  // The counter runs on from the failed mark-all, so 2 means that the restore has failed as well.
  ASSERT_TRUE(test::waitUntil([&] { return repository->failures == 2; }));
  QCoreApplication::processEvents();
  // The card that was pressed may still be closing, so a toast is accepted if it holds that card;
  // one with an error would not.
  for (QWidget* toast : window.findChildren<QWidget*>("vn-toast"))
    EXPECT_NE(toast->findChild<QWidget*>("undo-toast"), nullptr) << "only the undo card, on its way out";
  EXPECT_EQ(keyed("notification-1"), nullptr) << "the entry stays removed";
}

TEST_F(PaneFixture, OpeningMarksReadAndAMissingBookSaysSoAndStays) {
  useMemory({entry(1, now, false, QStringLiteral("book::gone")), entry(2, now.addSecs(-60), true, QStringLiteral("book::emma"))});
  open();
  // Entry 2 is read already and opens without a write, which is why the counter is checked before
  // the unread entry is pressed.
  press("notification-2");
  ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 1; }));
  EXPECT_EQ(repository->markReads, 0) << "a read entry writes nothing";
  EXPECT_EQ(opened[0], NotificationTarget(BookTarget{"emma"}));

  openResult = OpenResult::missing;
  press("notification-1");
  ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 2; }));
  // The entry counts as read although its book is gone; exactly one write shows that the failed
  // opening did not repeat it.
  EXPECT_EQ(repository->markReads, 1);
  QLabel* title = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    for (auto* l : window.findChildren<QLabel*>()) {
      if (l->text() == "That book is no longer in your library") title = l;
    }
    return title != nullptr;
  }));
  // The row stays in the list and loses its dot; both are polled, since the read mark comes back
  // through the stream.
  EXPECT_TRUE(test::waitUntil([&] { return keyed("notification-1") && !keyed("notification-1")->findChild<QWidget*>("unread-dot"); }));
}

TEST_F(PaneFixture, AFailingStreamShowsTheErrorViewUntilTryAgainWorks) {
  useMemory({entry(1, now, false)});
  // One failure is enough: open() uses it up, and the retry then gets the working stream with the
  // entry in it.
  repository->failedWatches = 1;
  open();
  EXPECT_EQ(state(), "notification-log-error");
  auto texts = pane->view()->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QLabel* l) {
    return l->text() == "Varnolet could not read your notifications from this PC. Try again in a moment.";
  }));
  static_cast<kit::VnPressable*>(keyed("notification-log-retry"))->activate();
  ASSERT_TRUE(test::waitUntil([&] { return state() == "notification-log"; }));
}

// A stream that has not answered yet.
class Silent final : public NotificationLogRepository {
 public:
  QCoro::Task<qint64> add(QString, QString, QString, QString, std::optional<QString>) override { co_return 0; }
  std::shared_ptr<services::ValueStream<LogEntries>> watch() override {
    // A stream with neither a value nor an error keeps its listener waiting, which differs from an
    // empty list, itself an answer.
    return std::make_shared<services::ValueStream<LogEntries>>();
  }
  std::shared_ptr<services::ValueStream<qint64>> watchUnreadCount() override {
    return std::make_shared<services::ValueStream<qint64>>();
  }
  QCoro::Task<void> markRead(qint64) override { co_return; }
  QCoro::Task<void> markReadByPayload(QString) override { co_return; }
  QCoro::Task<void> markAllRead() override { co_return; }
  QCoro::Task<void> remove(qint64) override { co_return; }
  QCoro::Task<void> restore(NotificationLogEntry) override { co_return; }
  QCoro::Task<void> clear() override { co_return; }
};

TEST_F(PaneFixture, ShowsPlaceholdersUntilTheLogAnswers) {
  // Set directly, as useMemory() would supply a log that answers.
  repository = std::make_shared<Faulty>(std::make_shared<Silent>());
  open();
  EXPECT_EQ(state(), "notification-log-loading");
}

TEST_F(PaneFixture, AnEmptyLogSaysWhereEntriesComeFrom) {
  // An empty list is a real answer, so the pane shows its empty view and not the placeholders.
  useMemory({});
  open();
  EXPECT_EQ(state(), "notification-log-empty");
  auto texts = pane->view()->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QLabel* l) { return l->text() == "No notifications yet"; }));
}

}  // namespace
}  // namespace vn::notifications
