// The phone session exchange over a real library database: what may be sent,
// its wire form, merging exactly once, and the times the exchange asks for.
#include <gtest/gtest.h>

#include "shared/core/db/daos/analytics_dao.h"
#include "shared/features/analytics/session_exchange.h"
#include "shared/core/db/app_database.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"

namespace vn::analytics {
namespace {

using vn::test::await;

// Each time in these tests is an offset from this one instant, which is also passed to the calls
// as the current time, so no result depends on the machine's clock. A multiple of 1,000 loses
// nothing in the columns that hold whole seconds.
constexpr qint64 kNow = 1'717'000'000'000;  // whole seconds

// gtest builds a new fixture object for each test, so each one starts with its own empty in-memory
// library. Local sessions are inserted straight into the table by stored(), phone sessions come in
// through applyRemoteSessions() from records made by wire(), and send() asks what may go out for
// book "b".
class SessionExchange : public ::testing::Test {
 protected:
  // A session of book "b" that started `startAgoS` and ended `endAgoS` seconds before now.
  void stored(const QString& id, qint64 startAgoS, std::optional<qint64> endAgoS, qint64 playedMs = 60'000,
              const QString& book = QStringLiteral("b")) {
    db::ListeningSessionsCompanion::InsertOptions options;
    options.totalPlayedMs = playedMs;
    // Without an end the column stays unset, which makes the row a session that is still open.
    if (endAgoS) options.endedAt = std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(kNow - *endAgoS * 1000));
    await(db->insert(db->listeningSessions(),
                     db::ListeningSessionsCompanion::insert(id, book, QDateTime::fromMSecsSinceEpoch(kNow - startAgoS * 1000),
                                                            options)));
  }
  // Keeps the order of the page, so comparing the result checks the sorting as well as which
  // sessions are there.
  std::vector<QString> ids(const SessionPage& page) {
    std::vector<QString> out;
    for (const auto& s : page.sessions) out.push_back(s.sessionId);
    return out;
  }
  SessionPage send(qint64 limit, std::optional<qint64> sinceMs = {}, std::optional<QString> exclude = {}) {
    return await(sendableSessions(*db, sinceMs, QStringLiteral("b"), limit, kNow, exclude));
  }
  // The end is the start plus the played time, so the record describes listening without any
  // pause.
  sync::WireSession wire(const QString& id, qint64 startMs, qint64 playedMs = 5'000) {
    sync::WireSession w;
    w.sessionId = id;
    w.startedAtMs = startMs;
    w.endedAtMs = startMs + playedMs;
    w.totalPlayedMs = playedMs;
    return w;
  }

  std::shared_ptr<db::AppDatabase> db = vn::test::openMemoryLibrary();
};

TEST_F(SessionExchange, OnlyFinishedOwnSessionsWithPlayedTimeAreSent) {
  stored(QStringLiteral("young"), 1'000, 659);
  // The boundary for sending: a session that ended 660 s ago goes out, while "young", at 659 s, is
  // held back.
  stored(QStringLiteral("c"), 2'000, 660);
  stored(QStringLiteral("a"), 3'000, 700);
  stored(QStringLiteral("b"), 3'000, 700);  // the same start: by id
  stored(QStringLiteral("empty"), 3'500, 900, 0);
  stored(QStringLiteral("open"), 4'000, std::nullopt);
  stored(QStringLiteral("other-book"), 3'000, 700, 60'000, QStringLiteral("x"));
  // This session has the right book, played time and an end 4,995 s ago, so it is missing from the
  // page below because it came from a phone.
  await(applyRemoteSessions(*db, kNow, QStringLiteral("b"), QStringLiteral("phone"),
                            {wire(QStringLiteral("from-phone"), kNow - 5'000'000)}));
  EXPECT_EQ(ids(send(10)), (std::vector<QString>{"a", "b", "c"}));
  EXPECT_FALSE(send(10).more);
  // Three sessions qualify and two fit, so the page is cut after the oldest starts and says that
  // more are waiting.
  const SessionPage two = send(2);
  EXPECT_EQ(ids(two), (std::vector<QString>{"a", "b"}));
  EXPECT_TRUE(two.more);
  // A limit of zero or less gives an empty page, not an unlimited one, and it still reports the
  // waiting sessions.
  for (qint64 limit : {0, -5}) {
    EXPECT_TRUE(send(limit).sessions.empty());
    EXPECT_TRUE(send(limit).more) << limit;
  }
  EXPECT_EQ(ids(send(10, kNow - 2'000'000)), (std::vector<QString>{})) << "a start equal to the bound is out";
  // "a" and "b" both started exactly at the bound and drop out; "c" started 1,000 s later and
  // stays.
  EXPECT_EQ(ids(send(10, kNow - 3'000'000)), (std::vector<QString>{"c"}));
  EXPECT_EQ(ids(send(10, std::nullopt, QStringLiteral("a"))), (std::vector<QString>{"b", "c"}));
}

TEST_F(SessionExchange, TheWireFormClampsWhatTheRecordCannotCarry) {
  db::ListeningSession row;
  row.id = QStringLiteral("s");
  row.startedAt = QDateTime::fromMSecsSinceEpoch(kNow);
  // The end lies 5 s before the start. The wire form moves it up to the start, so the span becomes
  // zero and not negative.
  row.endedAt = QDateTime::fromMSecsSinceEpoch(kNow - 5'000);
  row.pauseCount = -3;
  // A speed of zero is sent as 1.0, the normal speed.
  row.playbackSpeed = 0;
  row.totalPlayedMs = 9;
  const sync::WireSession w = toWire(row);
  EXPECT_EQ(w.endedAtMs, kNow);
  EXPECT_EQ(w.pauseCount, 0);
  EXPECT_EQ(w.playbackSpeed, 1.0);
  EXPECT_FALSE(w.endPositionMs);
  // Played time is passed on as it is, even though the corrected span is shorter than 9 ms.
  EXPECT_EQ(w.totalPlayedMs, 9);
}

TEST_F(SessionExchange, MergingIsOnceOnlyAndLeavesLocalSessionsAlone) {
  stored(QStringLiteral("mine"), 3'000, 700);
  // The third record reuses the id of the local row. It is not counted as applied, so five records
  // would not be needed to see a clash: three give a count of 2.
  const std::vector<sync::WireSession> sent = {wire(QStringLiteral("p1"), kNow - 9'000'000),
                                               wire(QStringLiteral("p2"), kNow - 8'000'000),
                                               wire(QStringLiteral("mine"), kNow - 1'000)};
  EXPECT_EQ(await(applyRemoteSessions(*db, kNow, QStringLiteral("b"), QStringLiteral("phone-1"), sent)), 2);
  // Sending the same list again is harmless: each id is already known, so nothing is applied.
  EXPECT_EQ(await(applyRemoteSessions(*db, kNow, QStringLiteral("b"), QStringLiteral("phone-1"), sent)), 0);
  const auto rows = await(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM listening_sessions")));
  // The three rows are "mine", "p1" and "p2". SqlValue compares by type as well as by value, hence
  // the explicit qint64.
  EXPECT_EQ(rows.front().value(QStringLiteral("n")), db::SqlValue(qint64{3}));
  // Another phone sending the same session takes it over without a copy.
  EXPECT_EQ(await(applyRemoteSessions(*db, kNow, QStringLiteral("b"), QStringLiteral("phone-2"), {sent[0]})), 0);
  // "p1" now counts for phone-2, so the newest start left for phone-1 is that of "p2", 8,000 s
  // ago.
  EXPECT_EQ(await(newestRemoteSessionStartMs(*db, QStringLiteral("b"), QStringLiteral("phone-2"))), kNow - 9'000'000);
  EXPECT_EQ(await(newestRemoteSessionStartMs(*db, QStringLiteral("b"), QStringLiteral("phone-1"))), kNow - 8'000'000);
  // The phone's copy of "mine" claimed a start 1 s ago. The answer is still the local end, 700 s
  // ago, so the copy did not overwrite the row.
  EXPECT_EQ(await(lastLocalListenMs(*db, QStringLiteral("b"))), kNow - 700'000) << "phone sessions are not the desktop's";
}

TEST_F(SessionExchange, AFailedMergeWritesNothing) {
  // With this table gone the merge has to throw. The count of zero below shows that no session row
  // outlives the failure, whatever was inserted before it.
  await(db->customStatement(QStringLiteral("DROP TABLE applied_remote_sessions")));
  EXPECT_ANY_THROW(await(applyRemoteSessions(*db, kNow, QStringLiteral("b"), QStringLiteral("phone"),
                                             {wire(QStringLiteral("p1"), kNow - 9'000'000)})));
  const auto rows = await(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM listening_sessions")));
  EXPECT_EQ(rows.front().value(QStringLiteral("n")), db::SqlValue(qint64{0}));
}

TEST_F(SessionExchange, LastLocalListeningIsTheStartOfARowNotYetWritten) {
  // With no session at all the answer is empty, not a time of zero.
  EXPECT_FALSE(await(lastLocalListenMs(*db, QStringLiteral("b"))));
  // The row has neither an end nor played time, so its start, 30 s ago, is the latest moment
  // known.
  stored(QStringLiteral("open"), 30, std::nullopt, 0);
  EXPECT_EQ(await(lastLocalListenMs(*db, QStringLiteral("b"))), kNow - 30'000);
}

TEST_F(SessionExchange, AfterAMergeTheStreakCatchesUpAndItsMilestoneIsEarnedBeforeTheRefresh) {
  // Half an hour on each of the last three days, the last one today.
  for (int day = 0; day < 3; ++day) {
    // Day 1, for example, starts 88,200 s ago and ends 86,400 s ago, which is 1,800 s of listening
    // exactly one day back.
    stored(QStringLiteral("d%1").arg(day), qint64(day) * 86'400 + 1'800, qint64(day) * 86'400, 30 * 60'000);
  }
  // The defaults are values the test does not accept, so a missing row shows up as a failure.
  struct Seen {
    qint64 streak = -1;
    bool earned = false;
  };
  std::vector<Seen> seen;
  db::AppDatabase* database = db.get();
  // The values are read inside the callback because that is what proves the order: they show the
  // database as it stood when the refresh ran. The captures live in the lambda object, not in the
  // coroutine's frame, so that object must outlive the awaited task.
  const auto refresh = [database, &seen]() -> QCoro::Task<void> {
    Seen now;
    auto streak = database->customSelect(QStringLiteral("SELECT current_streak AS n FROM streak_snapshot"));
    const auto streakRows = co_await std::move(streak);
    if (!streakRows.empty()) {
      // std::get_if returns null for a null pointer as well as for another type, so a missing or
      // NULL column leaves the streak at -1.
      if (const qint64* n = std::get_if<qint64>(streakRows.front().find(QStringLiteral("n")))) now.streak = *n;
    }
    auto earned = database->customSelect(QStringLiteral("SELECT code FROM earned_milestones WHERE code = 'streak_3'"));
    now.earned = !(co_await std::move(earned)).empty();
    seen.push_back(now);
  };
  await(refreshAfterRemoteSessions(*db, refresh, kNow));
  ASSERT_EQ(seen.size(), 1u) << "the refresh runs once";
  EXPECT_EQ(seen.front().streak, 3) << "the stored streak caught up first";
  EXPECT_TRUE(seen.front().earned) << "the milestone it crossed was earned first";

  // Nothing new: no milestone again, and the refresh still runs.
  await(refreshAfterRemoteSessions(*db, refresh, kNow));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.back().streak, 3);
  const auto earnedRows = await(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM earned_milestones")));
  // One row after two runs: the second did not earn the milestone again.
  EXPECT_EQ(earnedRows.front().value(QStringLiteral("n")), db::SqlValue(qint64{1}));
  await(refreshAfterRemoteSessions(*db, nullptr, kNow));  // no refresh to run
}

}  // namespace
}  // namespace vn::analytics
