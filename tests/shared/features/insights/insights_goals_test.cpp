// The milestone board over a real in-memory library database.
#include <gtest/gtest.h>

#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/features/badges/badge_catalog.h"
#include "shared/features/insights/insights_queries_goals.h"
#include "tests/support/await_task.h"
#include "tests/shared/features/insights/insights_db_fixture.h"

#include <algorithm>

namespace vn::insights {
namespace {

using vn::test::await;

// Checks the milestone board: which badges are earned, which are upcoming, and which one per
// counted category is closest. Two cases fill the database with books, sessions, checkpoints and
// earned rows and let computeMilestones gather the totals; the last one hands totals straight to
// milestoneBoardFrom and needs no rows. Earned rows and totals are independent inputs, so a case
// can reach a badge's count without having earned it.
class MilestoneBoardTest : public InsightsDbFixture {
 protected:
  void finishedBook(const QString& id, bool deleted = false) {
    exec(QStringLiteral("INSERT INTO books(id, title, audio_path, duration_ms, added_at, finished_at, deleted_at) "
                        "VALUES('%1', 't', 'a.mp3', 1000, 0, 100, %2)").arg(id).arg(deleted ? "200" : "NULL"));
  }
  // Stored as given, with no check that the totals support the badge. The time is in seconds.
  void earned(const QString& code, qint64 at) {
    exec(QStringLiteral("INSERT INTO earned_milestones(code, earned_at) VALUES('%1', %2)").arg(code).arg(at));
  }
  // 20:00 local time keeps the session well inside its day, which matters for the streak. Book b
  // has no row of its own; the time counts all the same.
  void session(const QDate& day, qint64 playedMs) {
    exec(QStringLiteral("INSERT INTO listening_sessions(id, book_id, started_at, total_played_ms) "
                        "VALUES('s%1', 'b', %2, %3)").arg(++count_).arg(secs(day, QTime(20, 0))).arg(playedMs));
  }
  // Returns null when the code is not in the list. The pointer leads into `list`, so the board has
  // to stay alive while it is used.
  const UpcomingMilestone* find(const std::vector<UpcomingMilestone>& list, const QString& code) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.code == code; });
    return it == list.end() ? nullptr : &*it;
  }

  InsightsContext ctx{db, config()};
};

TEST_F(MilestoneBoardTest, AFreshLibraryRanksTheFirstBadgeOfEachCountedCategory) {
  const MilestoneBoard board = await(computeMilestones(ctx));
  EXPECT_TRUE(board.earned.empty());
  // Nothing is earned, so the whole catalogue is still upcoming.
  EXPECT_EQ(board.upcoming.size(), badges::kBadges.size());
  EXPECT_EQ(board.upcoming.front().code, QStringLiteral("streak_3"));
  // Every counted category at 0: equal fractions keep category order; the
  // special badges have no counter and so no place.
  std::vector<QString> next;
  for (const auto& m : board.next) next.push_back(m.code);
  EXPECT_EQ(next, (std::vector<QString>{"streak_3", "books_1", "words_10k", "hours_1", "focus_deep_10"}));
  // Badges without a counter are listed as upcoming but have neither a current value nor a place
  // in `next`.
  EXPECT_FALSE(find(board.upcoming, QStringLiteral("focus_night_owl"))->current);
  EXPECT_FALSE(find(board.upcoming, QStringLiteral("special_comeback"))->target);
}

TEST_F(MilestoneBoardTest, TotalsFeedProgressAndTheClosestBadgesComeFirst) {
  finishedBook(QStringLiteral("a"));
  finishedBook(QStringLiteral("gone"), true);  // deleted books still count
  earned(QStringLiteral("books_1"), secs(QDate(2024, 6, 1), QTime(9, 0)));
  earned(QStringLiteral("hours_1"), secs(QDate(2024, 6, 3), QTime(9, 0)));
  // With hours_1 and hours_10 earned, hours_50 is the next badge of its category.
  earned(QStringLiteral("hours_10"), secs(QDate(2024, 6, 5), QTime(9, 0)));
  // 3 x 4 = 12 hours in total, which is 12 / 50 = 0.24 of hours_50.
  for (int day : {6, 7, 8}) session(QDate(2024, 6, day), 4 * 3'600'000);  // 12 hours over a 3-day streak
  // Seven checkpoints out of ten give focus_deep_10 a fraction of 0.7.
  for (int i = 0; i < 7; ++i) {
    exec(QStringLiteral("INSERT INTO comprehension_checkpoints(id, book_id, session_id, asked_at, section_start_ms, "
                        "section_end_ms) VALUES('c%1', 'a', 's1', 0, 0, 0)").arg(i));
  }
  // 4,210 of 10,000 words, a fraction of 0.421, just ahead of the 0.4 for books_5.
  exec(QStringLiteral("INSERT INTO daily_word_stats(date, words_read, words_transcribed, read_along_ms, "
                      "minutes_listened) VALUES('2024-06-07', 4210, 0, 0, 0)"));

  const MilestoneBoard board = await(computeMilestones(ctx));
  ASSERT_EQ(board.earned.size(), 3u);
  EXPECT_EQ(board.earned[0].code, QStringLiteral("hours_10")) << "newest first";
  EXPECT_EQ(board.earned[2].code, QStringLiteral("books_1"));
  EXPECT_EQ(board.earned[0].earnedAt.toSecsSinceEpoch(), secs(QDate(2024, 6, 5), QTime(9, 0)));
  EXPECT_FALSE(find(board.upcoming, QStringLiteral("books_1"))) << "earned badges are not upcoming";

  const UpcomingMilestone* books = find(board.next, QStringLiteral("books_5"));
  ASSERT_TRUE(books);
  // 2 of 5 books, with the deleted one included.
  EXPECT_DOUBLE_EQ(*books->fraction(), 0.4);
  EXPECT_DOUBLE_EQ(*find(board.next, QStringLiteral("focus_deep_10"))->current, 7);
  EXPECT_DOUBLE_EQ(*find(board.next, QStringLiteral("hours_50"))->current, 12);
  // Looked up in `upcoming` because `next` holds one badge per category, and for streaks that is
  // streak_3. Its count is reached, but it has no earned row, so it keeps its place.
  EXPECT_DOUBLE_EQ(*find(board.upcoming, QStringLiteral("streak_7"))->current, 3);
  std::vector<QString> next;
  for (const auto& m : board.next) next.push_back(m.code);
  // streak_3 is full (3 of 3), hours_50 0.24 comes after words_10k 0.421.
  EXPECT_EQ(next, (std::vector<QString>{"streak_3", "focus_deep_10", "words_10k", "books_5", "hours_50"}));
}

TEST_F(MilestoneBoardTest, ACategoryWithNothingLeftToCountHasNoPlace) {
  // Every streak badge is marked as earned. The board is built without a look at the dates, so an
  // empty one will do.
  std::vector<EarnedMilestone> all;
  for (const auto& def : badges::kBadges) {
    if (def.category == badges::BadgeCategory::streak) all.push_back({def.codeText(), QDateTime()});
  }
  // Two finished books against books_1, which is not in the earned list, give 2 / 1; the fraction
  // stops at 1.0 so that an overshoot does not rank above a badge that is just full.
  const MilestoneBoard board = milestoneBoardFrom(all, MilestoneTotals{0, 0, 2, 0, 40});
  for (const auto& m : board.next) EXPECT_NE(m.category, MilestoneCategory::streak) << m.code.toStdString();
  EXPECT_EQ(board.next.front().code, QStringLiteral("books_1")) << "2 of 1 is clamped to a full fraction";
  EXPECT_DOUBLE_EQ(*board.next.front().fraction(), 1.0);
}

}  // namespace
}  // namespace vn::insights
