// The badge engine over a real in-memory database and the real event bus.
#include <gtest/gtest.h>

#include "shared/core/db/app_database.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/features/badges/badge_catalog.h"
#include "shared/features/badges/badge_engine.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/wait_until.h"

#include <QTemporaryDir>

#include <optional>

namespace vn::badges {
namespace {

using events::AppEvent;
using vn::test::await;

// Runs a BadgeEngine against an in-memory database and an event bus that the test and the engine
// share. A case writes its rows with plain SQL, then posts an event; the engine reads the rows and
// answers with MilestoneCrossed events, which collect in `announced` in the order heard, while
// earnedCodes() reads what was recorded in the table. The engine exists only after start(), so
// rows written before it are history for the silent backfill and rows written after it are news.
// Rows have to be in place before the event that makes the engine look at them.
class BadgeEngineTest : public ::testing::Test {
 protected:
  // Listening begins before any engine is built, so an announcement made during the backfill would
  // be caught too. That is what gives an empty `announced` after start() its meaning.
  void SetUp() override {
    heard = bus->listen([this](const AppEvent& event) {
      if (const auto* m = std::get_if<events::MilestoneCrossed>(&event)) announced.push_back(m->code);
    });
  }
  void exec(const QString& sql) { await(db->customStatement(sql)); }
  static qint64 at(int hour, int minute) {
    return QDateTime(QDate::currentDate(), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
  }
  // Both ends are included and each book gets its own id and genre, so finishedBooks(3, 5) after
  // books 1 and 2 brings the finished count to 5.
  void finishedBooks(int from, int to) {
    for (int i = from; i <= to; ++i) {
      exec(QStringLiteral("INSERT INTO books(id, title, audio_path, duration_ms, added_at, finished_at, genre) "
                          "VALUES('b%1', 't', 'a.mp3', 1000, 0, 100, 'g%1')").arg(i));
    }
  }
  // The row starts at local noon of `day`, in seconds, while at() gives the clock milliseconds.
  // Played time adds up over all rows a case writes.
  void session(const QString& id, qint64 playedMs, qint64 readAlongMs = 0, QDate day = QDate::currentDate()) {
    exec(QStringLiteral("INSERT INTO listening_sessions(id, book_id, started_at, total_played_ms, read_along_ms) "
                        "VALUES('%1', 'b1', %2, %3, %4)")
             .arg(id).arg(QDateTime(day, QTime(12, 0)).toSecsSinceEpoch()).arg(playedMs).arg(readAlongMs));
  }
  // A second call for the same day replaces the row instead of adding to it. Passing `day` fills
  // an earlier date, which the perfect week case uses.
  void todayStats(qint64 words, qint64 minutes, QDate day = QDate::currentDate()) {
    exec(QStringLiteral("INSERT OR REPLACE INTO daily_word_stats(date, words_read, words_transcribed, read_along_ms, "
                        "minutes_listened) VALUES('%1', %2, 0, 0, %3)")
             .arg(day.toString(Qt::ISODate)).arg(words).arg(minutes));
  }
  // Sorted by code, so expected lists are alphabetical and say nothing about the order of earning;
  // `announced` holds that order.
  std::vector<QString> earnedCodes() {
    std::vector<QString> codes;
    for (const auto& row : await(db->customSelect(QStringLiteral("SELECT code FROM earned_milestones ORDER BY code")))) {
      codes.push_back(std::get<QString>(row.value(QStringLiteral("code"))));
    }
    return codes;
  }
  // The engine takes whatever `clock` points to at this moment, so a case that wants another clock
  // has to swap it first. Waiting for the backfill keeps the case's later rows from being taken
  // for history.
  BadgeEngine& start() {
    engine.emplace(db, bus, clock);
    await(engine->initialBackfill());
    return *engine;
  }
  // Posts one event and waits until the engine's handling has settled.
  void post(AppEvent event, size_t expectAnnounced) {
    bus->add(std::move(event));
    // `expectAnnounced` is the total since the case began, not the number this event adds.
    // Reaching more also passes, so callers compare the whole list afterwards.
    ASSERT_TRUE(test::waitUntil([&] { return announced.size() >= expectAnnounced; }));
    flush();
  }
  // Lets queued handlings finish: a marker event that earns nothing new.
  void flush() {
    // Handling an event can wait on the database. The first rounds let it begin, the query makes a
    // round trip through the same database, and the last rounds deliver what became ready
    // meanwhile.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    await(db->customSelect(QStringLiteral("SELECT 1")));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  // Members are built in the order they are declared, and `clock` calls at(), which reads local
  // time. The zone therefore has to stand before it.
  test::ScopedTimeZone zone{test::kBerlinTz};
  std::shared_ptr<db::AppDatabase> db = vn::test::openMemoryLibrary();
  std::shared_ptr<events::AppEventBus> bus = std::make_shared<events::AppEventBus>();
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(at(12, 0));
  std::vector<QString> announced;
  events::AppEventSubscription heard;
  // Declared last, so it is destroyed first, while `announced` and the listener still exist.
  std::optional<BadgeEngine> engine;
};

// The positions pin the display order: the first badge, the 25th and the last of 35. Inserting or
// moving a badge shifts them, and this case has to change with it.
TEST(BadgeCatalogue, HoldsTheBadgesInDisplayOrderAndFindsThemByCode) {
  ASSERT_EQ(kBadges.size(), 35u);
  EXPECT_STREQ(kBadges.front().code, "streak_3");
  EXPECT_STREQ(kBadges[24].code, "focus_readalong");
  EXPECT_STREQ(kBadges.back().code, "special_genre_explorer");
  // Addresses are compared, so the lookup has to return the entry inside kBadges itself and not an
  // equal copy. The loop variable is a reference for the same reason.
  for (const BadgeDef& def : kBadges) EXPECT_EQ(kBadgeByCode.find(def.codeText()), &def) << def.code;
  EXPECT_FALSE(kBadgeByCode.contains(u"first_book")) << "a milestone that is no badge";
  EXPECT_EQ(kBadgeByCode.find(u"words_10k")->emojiText(), QString::fromUtf8("\u270D\uFE0F"));
  EXPECT_EQ(kBadgeByCode.find(u"special_first_import")->shape, BadgeShape::star);
  // This badge depends on the hour a session starts, so there is no number to reach.
  EXPECT_FALSE(kBadgeByCode.find(u"focus_night_owl")->threshold);
}

TEST_F(BadgeEngineTest, TheBackfillRecordsWhatHistoryDeservesWithoutAnnouncingIt) {
  // One finished book in the history meets two badges at once: the first finished book and the
  // first import.
  finishedBooks(1, 1);
  start();
  EXPECT_EQ(earnedCodes(), (std::vector<QString>{"books_1", "special_first_import"}));
  EXPECT_TRUE(announced.empty());

  // The count rises from 1 to 2, which reaches no further badge, and books_1 already has its row.
  finishedBooks(2, 2);
  bus->add(events::BookCompleted{QStringLiteral("b2"), QStringLiteral("t")});
  flush();
  EXPECT_TRUE(announced.empty()) << "books_1 was earned silently and is never announced";
  // Books 3 to 5 make five finished ones, so the next event crosses books_5.
  finishedBooks(3, 5);
  post(events::BookCompleted{QStringLiteral("b5"), QStringLiteral("t")}, 1);
  EXPECT_EQ(announced, (std::vector<QString>{"books_5"}));
  // Five genres were played? None were: the genre badge needs played sessions.
  EXPECT_EQ(earnedCodes().size(), 3u);
}

TEST_F(BadgeEngineTest, OneSessionCanEarnSeveralBadgesInThresholdOrder) {
  start();
  // 54 minutes stay below hours_1, and no event is posted for them.
  session(QStringLiteral("s0"), 54 * 60'000);  // 0.9 hours
  flush();
  // 54 + 558 = 612 minutes, or 10.2 hours, so one event passes the marks at 1 and 10 hours
  // together. A single millisecond of read-along is enough for focus_readalong.
  session(QStringLiteral("s1"), 558 * 60'000, 1);  // to 10.2 hours, with read-along
  todayStats(12'000, 180);
  post(events::SessionEnded{QStringLiteral("s1"), QStringLiteral("b1"), true}, 5);
  EXPECT_EQ(announced, (std::vector<QString>{"focus_readalong", "words_10k", "hours_1", "hours_10",
                                             "special_marathon_day"}));
  // Five announcements are already there, so the wait ends at once and the flush inside post() is
  // what gives a repeated one time to appear.
  post(events::SessionEnded{QStringLiteral("s1"), QStringLiteral("b1"), true}, 5);
  EXPECT_EQ(announced.size(), 5u) << "an earned badge is announced once";
}

TEST_F(BadgeEngineTest, GoalBadgesNeedATargetAboveZero) {
  start();
  todayStats(900, 10);
  // With a target of 0, the 900 words of today would meet the goal by plain comparison, yet no
  // badge may follow.
  exec(QStringLiteral("INSERT INTO user_goals(type, target_value, updated_at) VALUES('words_daily', 0, 0)"));
  session(QStringLiteral("s"), 1000);
  bus->add(events::SessionEnded{QStringLiteral("s"), QStringLiteral("b1"), false});
  flush();
  EXPECT_TRUE(announced.empty());
  exec(QStringLiteral("UPDATE user_goals SET target_value = 500"));
  // Six earlier days at exactly 500 words plus today's 900 make seven days on target, so reaching
  // the target counts and passing it is not needed.
  for (int back = 1; back <= 6; ++back) todayStats(500, 1, QDate::currentDate().addDays(-back));
  post(events::SessionEnded{QStringLiteral("s"), QStringLiteral("b1"), false}, 2);
  EXPECT_EQ(announced, (std::vector<QString>{"special_goal_getter", "special_perfect_week"}));
}

TEST_F(BadgeEngineTest, TheHourASessionStartsPicksTheTimeOfDayBadge) {
  struct Case {
    int hour, minute;
    const char* code;  // none: no badge
  };
  // The fixture's clock already stands at noon, later than the cases below. This one starts at
  // midnight and is set before start(), so the engine reads it.
  clock = std::make_shared<clock::ManualClock>(at(0, 0));
  // The times rise because one clock runs through them all. 4:59 is still night, 5:30 is early
  // morning, and 6:00 is already outside both.
  for (const Case& c : {Case{4, 59, "focus_night_owl"}, Case{5, 30, "focus_early_bird"}, Case{6, 0, nullptr}}) {
    clock->advanceTo(at(c.hour, c.minute));
    if (!engine) start();
    const size_t before = announced.size();
    // No row is written for this session, so the clock alone decides the badge.
    bus->add(events::SessionStarted{QStringLiteral("s"), QStringLiteral("b1")});
    flush();
    if (c.code) {
      // Asserted before back() is read, because back() on an empty vector is undefined.
      ASSERT_EQ(announced.size(), before + 1) << c.hour << ":" << c.minute;
      EXPECT_EQ(announced.back(), QString::fromLatin1(c.code));
    } else {
      EXPECT_EQ(announced.size(), before) << c.hour << ":" << c.minute;
    }
  }
}

TEST_F(BadgeEngineTest, AComebackNeedsAWeekAway) {
  start();
  session(QStringLiteral("old"), 60'000, 0, QDate::currentDate().addDays(-6));
  bus->add(events::SessionStarted{QStringLiteral("s"), QStringLiteral("b1")});
  flush();
  EXPECT_TRUE(announced.empty()) << "6 days away";
  // Without this the session of 6 days ago would remain the latest one and hide the older row.
  exec(QStringLiteral("DELETE FROM listening_sessions"));
  // Exactly 7 days away is enough. The clock stands at noon, so no time of day badge joins the
  // comeback.
  session(QStringLiteral("older"), 60'000, 0, QDate::currentDate().addDays(-7));
  post(events::SessionStarted{QStringLiteral("s"), QStringLiteral("b1")}, 1);
  EXPECT_EQ(announced, (std::vector<QString>{"special_comeback"}));
}

TEST_F(BadgeEngineTest, RacingEarningsOfOneCodeEndWithOneRowAndOneAnnouncement) {
  start();
  // The four events go out with no turn of the event loop between them here, so several handlings
  // can be under way before the first has recorded its row.
  for (int i = 0; i < 4; ++i) bus->add(events::BookImported{QStringLiteral("b")});
  ASSERT_TRUE(test::waitUntil([&] { return !announced.empty(); }));
  // The wait above ends at the first announcement; the flush gives the other three events time to
  // produce a second one.
  flush();
  EXPECT_EQ(announced, (std::vector<QString>{"special_first_import"}));
  EXPECT_EQ(earnedCodes(), (std::vector<QString>{"special_first_import"}));
}

TEST_F(BadgeEngineTest, AFailingHandlingIsReportedAndTheNextEventIsStillHandled) {
  QTemporaryDir logs;
  // Declared after `logs`, so the log is closed down before the temporary folder is removed.
  test::ScopedAppLog log(logs.filePath("support"));
  start();
  // Dropped only after start(), so the first backfill ran over the full set of tables.
  exec(QStringLiteral("DROP TABLE daily_word_stats"));
  bus->add(events::SessionEnded{QStringLiteral("none"), QStringLiteral("b1"), false});
  flush();
  // This badge does not depend on the dropped table, so earning it shows that the engine outlived
  // the failure before it.
  post(events::TranscriptReady{QStringLiteral("b1")}, 1);
  EXPECT_EQ(announced, (std::vector<QString>{"special_first_transcript"}));
  // Log lines may still be on their way to disk, so the file is read after the writes are done.
  diagnostics::AppLog::waitForWrites();
  bool reported = false;
  for (const auto& line : test::appLogLines(logs.filePath("support"))) {
    if (line.value("feature", "") == "platform") reported = true;
  }
  EXPECT_TRUE(reported);

  // A backfill over the broken table stops silently and keeps what it recorded.
  finishedBooks(1, 1);
  // Awaiting it must not throw. One finished book would normally give special_first_import as
  // well, as in the first backfill case; its absence below shows that the run ended early, after
  // books_1 was stored.
  await(engine->backfillSilently());
  EXPECT_EQ(earnedCodes(), (std::vector<QString>{"books_1", "special_first_transcript"}));
}

TEST_F(BadgeEngineTest, ADisposedEngineSeesNoMoreEvents) {
  // The object stays alive in the optional, so the silence comes from dispose() and not from
  // destruction. The import posted next earns a badge on a running engine, as the racing case
  // shows.
  start().dispose();
  bus->add(events::BookImported{QStringLiteral("b")});
  flush();
  EXPECT_TRUE(announced.empty());
  EXPECT_TRUE(earnedCodes().empty());
}

}  // namespace
}  // namespace vn::badges
