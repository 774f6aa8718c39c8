// The book figures over a real in-memory library database: progress and
// forecasts, one book's history, time per book and per genre.
#include <gtest/gtest.h>

#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/features/insights/insights_queries_book.h"
#include "shared/features/insights/insights_repository.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/await_task.h"
#include "tests/shared/features/insights/insights_db_fixture.h"
#include "tests/support/wait_until.h"

namespace vn::insights {
namespace {

using vn::test::await;

// Checks the figures computed for books: progress with a forecast, the history of one book,
// listening time per book and per genre, the rule for showing a trend, and a live stream of one
// book. Cases write books, sessions and checkpoints through the helpers of BookQueries and hand
// `ctx` to the compute functions. Dates are counted back from the fixed today of the fixture,
// Saturday 8 June 2024, so expected days and ranges are exact. The stream case goes through
// RealInsightsRepository instead and moves a manual clock by hand.
constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;

// Cases fill this by position, so the order of the fields matters. `genre` goes into the statement
// as it is: either NULL or a text with its own single quotes.
struct BookRow {
  QString id;
  qint64 durationMs = 10 * kHour;
  qint64 positionMs = 0;
  QString genre = QStringLiteral("NULL");  // SQL text
  bool finished = false;
  bool deleted = false;
};

class BookQueries : public InsightsDbFixture {
 protected:
  // A finished or deleted book is stamped two days before today; otherwise the column stays NULL.
  // The id also forms the title, author and path, so the title of book b is "Title b".
  void book(const BookRow& b) {
    const QString stamp = QString::number(secs(today().addDays(-2)));
    exec(QStringLiteral("INSERT INTO books(id, title, author, audio_path, duration_ms, added_at, last_position_ms, "
                        "genre, finished_at, deleted_at) VALUES('%1', 'Title %1', 'Author %1', '/a/%1.mp3', %2, 0, %3, "
                        "%4, %5, %6)")
             .arg(b.id)
             .arg(b.durationMs)
             .arg(b.positionMs)
             .arg(b.genre)
             .arg(b.finished ? stamp : QStringLiteral("NULL"))
             .arg(b.deleted ? stamp : QStringLiteral("NULL")));
  }
  // The running number serves as row id and start position. The end position is not set, which the
  // history case relies on. No book row is required, so a session can belong to a book that is
  // gone.
  void session(const QString& bookId, qint64 startSec, qint64 playedMs, double speed = 1.0) {
    exec(QStringLiteral("INSERT INTO listening_sessions(id, book_id, started_at, total_played_ms, playback_speed, "
                        "start_position_ms, pause_count) VALUES('s%1', '%2', %3, %4, %5, %1, 1)")
             .arg(++count_)
             .arg(bookId)
             .arg(startSec)
             .arg(playedMs)
             .arg(speed));
  }
  // The score is SQL text so that a case can pass NULL for a checkpoint without one. Ids draw on
  // the same counter as the sessions, and the session id is fixed, whichever book is meant.
  void checkpoint(const QString& bookId, qint64 askedSec, const QString& score) {
    exec(QStringLiteral("INSERT INTO comprehension_checkpoints(id, book_id, session_id, asked_at, section_start_ms, "
                        "section_end_ms, self_score) VALUES('c%1', '%2', 's1', %3, %1, %1, %4)")
             .arg(++count_)
             .arg(bookId)
             .arg(askedSec)
             .arg(score));
  }

  InsightsContext ctx{db, config()};
};

// The reference points into `list`, which has to outlive it. An unknown id throws, so a book that
// dropped out of the list fails the case by name.
const BookProgress& byId(const BookProgressList& list, const QString& id) {
  for (const BookProgress& b : list.books) {
    if (b.id == id) return b;
  }
  throw std::out_of_range(id.toStdString());
}

TEST_F(BookQueries, ProgressForecastsEachBookAtItsRecentPaceAndRanksThem) {
  // One hour left, 35 min of book time at 1.5x over the last seven days.
  book({QStringLiteral("pace"), 10 * kHour, 9 * kHour});
  for (int d = 0; d < 7; ++d) session(QStringLiteral("pace"), secs(today().addDays(-d)), 5 * kMinute, 1.5);
  book({QStringLiteral("month"), 10 * kHour, 5 * kHour});
  // 20 days ago lies outside the last 7 days but inside the last 30, so the pace is 30 minutes
  // over 30 days: one minute a day.
  session(QStringLiteral("month"), secs(today().addDays(-20)), 30 * kMinute);
  book({QStringLiteral("idle"), 10 * kHour, 5 * kHour});
  // One day beyond the 30, so there is no recent pace to forecast from.
  session(QStringLiteral("idle"), secs(today().addDays(-31)), 30 * kMinute);
  // Listened to the end but not marked finished, so it still ranks among the books in progress.
  book({QStringLiteral("end"), 2 * kHour, 2 * kHour});
  session(QStringLiteral("end"), secs(today()), kMinute);
  book({QStringLiteral("done"), 2 * kHour, kHour, QStringLiteral("NULL"), true});
  // Both finished and deleted; deleted wins, for its place in the list as for its forecast.
  book({QStringLiteral("gone"), 2 * kHour, kHour, QStringLiteral("NULL"), true, true});
  book({QStringLiteral("untouched"), 2 * kHour, 0});

  const BookProgressList list = await(computeBookProgress(ctx));
  QStringList order;
  for (const BookProgress& b : list.books) order << b.id;
  EXPECT_EQ(order, (QStringList{"end", "pace", "month", "idle", "done", "gone"}))
      << "in progress by last listen, then finished, then deleted; never-started books are left out";

  const BookProgress& pace = byId(list, QStringLiteral("pace"));
  // Listening time, not book time: 3,600,000 ms left in the book / 1.5 = 2,400,000 ms.
  EXPECT_EQ(pace.remainingMs, 2'400'000);
  EXPECT_EQ(pace.forecast.status, ForecastStatus::onTrack);
  // Days are counted in book time on both sides: 3,600,000 ms left / 300,000 ms a day = 12.
  // Dividing the 2,400,000 ms above instead would give 8.
  EXPECT_EQ(pace.forecast.daysLeft, 12);
  EXPECT_EQ(pace.forecast.finishDate, (LocalDate{2024, 6, 20}));
  EXPECT_EQ(pace.forecast.basis, PaceBasis::last7Days);
  // 7 sessions of 5 minutes spread over 7 days.
  EXPECT_DOUBLE_EQ(pace.forecast.msPerDay, 300'000.0);
  EXPECT_DOUBLE_EQ(pace.progress, 0.9);

  const BookProgress& month = byId(list, QStringLiteral("month"));
  EXPECT_EQ(month.forecast.basis, PaceBasis::last30Days);
  EXPECT_EQ(month.forecast.daysLeft, 300) << "5 h left at one minute a day";
  EXPECT_EQ(byId(list, QStringLiteral("idle")).forecast, BookForecast::constant(ForecastStatus::stalled));

  const BookProgress& end = byId(list, QStringLiteral("end"));
  EXPECT_EQ(end.remainingMs, 0);
  EXPECT_EQ(end.forecast.daysLeft, 0);
  // Nothing left means zero days, so the finish date is today.
  EXPECT_EQ(end.forecast.finishDate, (LocalDate{2024, 6, 8}));

  const BookProgress& done = byId(list, QStringLiteral("done"));
  EXPECT_EQ(done.status, BookStatus::finished);
  // The stored position is only half of the book; being finished overrides it.
  EXPECT_DOUBLE_EQ(done.progress, 1.0);
  EXPECT_EQ(done.remainingMs, 0);
  EXPECT_EQ(done.forecast, BookForecast::constant(ForecastStatus::finished));
  EXPECT_EQ(byId(list, QStringLiteral("gone")).forecast, BookForecast::constant(ForecastStatus::deleted));
}

TEST_F(BookQueries, ABooksHistoryKeepsTheLatestSessionsOldestFirst) {
  book({QStringLiteral("b"), 10 * kHour, 2 * kHour});
  const qint64 base = secs(today().addDays(-100));
  // 600 sessions, one every 600 seconds, the first half at normal speed and the second half at
  // double speed.
  for (int i = 0; i < 600; ++i) session(QStringLiteral("b"), base + i * 600, kMinute, i < 300 ? 1.0 : 2.0);
  // Dated before all the others, so if it counted it would also move the first listening time and
  // raise the count to 601.
  session(QStringLiteral("b"), base - 600, 0);  // nothing played: not a session
  // Written out of order, at 20, 10 and 30 seconds, so that the sorting by asked time shows.
  checkpoint(QStringLiteral("b"), base + 20, QStringLiteral("4"));
  checkpoint(QStringLiteral("b"), base + 10, QStringLiteral("2"));
  checkpoint(QStringLiteral("b"), base + 30, QStringLiteral("NULL"));

  const BookInsights b = await(computeBookInsights(ctx, QStringLiteral("b")));
  EXPECT_EQ(b.title, QStringLiteral("Title b"));
  EXPECT_FALSE(b.deleted);
  EXPECT_DOUBLE_EQ(b.progress, 0.2);
  // Count, time and speed cover all 600 sessions; only the list further down is cut to 500.
  EXPECT_EQ(b.sessionCount, 600);
  EXPECT_EQ(b.listenedMs, 600 * kMinute);
  // Half the listening at 1.0 and half at 2.0. Taken over the 500 listed sessions alone it would
  // be 1.6, from 200 at 1.0 and 300 at 2.0.
  EXPECT_DOUBLE_EQ(*b.avgSpeed, 1.5);
  EXPECT_EQ(b.firstListenedAt, QDateTime::fromSecsSinceEpoch(base));
  ASSERT_EQ(b.sessions.size(), 500u);
  // 600 - 500 = 100, so sessions 0 to 99 are dropped and the list opens with number 100.
  EXPECT_EQ(b.sessions.front().startedAt, QDateTime::fromSecsSinceEpoch(base + 100 * 600));
  EXPECT_EQ(b.sessions.back().startedAt, QDateTime::fromSecsSinceEpoch(base + 599 * 600));
  EXPECT_FALSE(b.sessions.front().endPositionMs) << "a missing end position stays missing";
  EXPECT_EQ(b.sessions.front().pauseCount, 1);
  ASSERT_EQ(b.checkpoints.size(), 3u);
  EXPECT_EQ(b.checkpoints[0].selfScore, 2) << "by asked time";
  EXPECT_DOUBLE_EQ(*b.avgSelfScore, 3.0) << "the unscored checkpoint is left out";

  // An id without a book row is no error: it reads as a deleted book with empty figures, and
  // averages over nothing have no value.
  const BookInsights missing = await(computeBookInsights(ctx, QStringLiteral("purged")));
  EXPECT_TRUE(missing.deleted);
  EXPECT_TRUE(missing.title.isEmpty());
  EXPECT_EQ(missing.sessionCount, 0);
  EXPECT_FALSE(missing.avgSpeed);
  EXPECT_FALSE(missing.avgSelfScore);
}

TEST_F(BookQueries, TimePerBookAndPerGenreCountThePeriodOnly) {
  book({QStringLiteral("a"), kHour, 0, QStringLiteral("'Fantasy'")});
  // Surrounded by spaces and a real tab, so that trimming has more than one kind of blank to
  // remove.
  book({QStringLiteral("b"), kHour, 0, QStringLiteral("'  Fantasy\t'")});
  book({QStringLiteral("c"), kHour, 0, QStringLiteral("'fantasy'")});
  session(QStringLiteral("a"), secs(today()), 30 * kMinute);
  session(QStringLiteral("b"), secs(today().addDays(-1)), 30 * kMinute);
  session(QStringLiteral("c"), secs(today().addDays(-2)), 20 * kMinute);
  // There is no book row for this id, yet its time still counts in the totals.
  session(QStringLiteral("purged"), secs(today().addDays(-3)), 20 * kMinute);
  // The 7 days run from 2 to 8 June and this falls on 31 May. Its 90 minutes would put book a far
  // ahead if they leaked in.
  session(QStringLiteral("a"), secs(today().addDays(-8)), 90 * kMinute);  // before the period

  const BookBreakdown books = await(computeBookBreakdown(ctx, TimeRange::last7Days(), 3));
  // 30 + 30 + 20 + 20 minutes. The limit of 3 cuts off the purged book but not its share of the
  // total.
  EXPECT_EQ(books.totalMs, 100 * kMinute) << "the total counts every book, not only those listed";
  ASSERT_EQ(books.books.size(), 3u);
  EXPECT_EQ(books.books[0].id, QStringLiteral("a")) << "ties by id";
  EXPECT_DOUBLE_EQ(books.books[0].share, 0.3);
  // c and purged tie at 20 minutes; c comes first by id, so it takes the last of the three places.
  EXPECT_EQ(books.books[2].id, QStringLiteral("c"));
  const BookBreakdown all = await(computeBookBreakdown(ctx, TimeRange::last7Days(), 1000));
  const BookTime& purged = all.books.back();
  EXPECT_EQ(purged.id, QStringLiteral("purged"));
  EXPECT_TRUE(purged.title.isEmpty());
  EXPECT_FALSE(purged.author);
  EXPECT_TRUE(purged.deleted);

  const GenreMix mix = await(computeGenreMix(ctx, TimeRange::last7Days()));
  ASSERT_EQ(mix.slices.size(), 3u);
  // Books a and b fall together once trimmed: 60 of 100 minutes.
  EXPECT_EQ(mix.slices[0], (GenreSlice{QStringLiteral("Fantasy"), 60 * kMinute, 0.6, 2})) << "blanks trimmed";
  EXPECT_EQ(mix.slices[1].genre, std::nullopt) << "no book row: no genre; ties by text";
  EXPECT_EQ(mix.slices[2].genre, QStringLiteral("fantasy")) << "case counts";
  EXPECT_EQ(mix.readiness, Readiness::ready);

  // A range may start and end on the same day. Only one session lies in this one, too little for a
  // full picture; the range below holds none at all.
  const GenreMix day = await(computeGenreMix(ctx, TimeRange::custom({2024, 6, 8}, {2024, 6, 8})));
  EXPECT_EQ(day.readiness, Readiness::sparse);
  const GenreMix none = await(computeGenreMix(ctx, TimeRange::custom({2024, 1, 1}, {2024, 1, 2})));
  EXPECT_EQ(none.readiness, Readiness::empty);
}

TEST(BookTrend, NeedsThreeSessionsOrTenMinutes) {
  struct Case {
    qint64 sessions, ms;
    bool eligible;
  };
  // Either condition is enough alone: 2 sessions pass with 10 minutes but not with 9, and 3
  // sessions pass with a single millisecond.
  for (const Case& c : {Case{2, 9 * kMinute, false}, Case{2, 10 * kMinute, true}, Case{3, 1, true}, Case{0, 0, false}}) {
    EXPECT_EQ(isEngagementTrendEligible(c.sessions, c.ms), c.eligible) << c.sessions << " sessions, " << c.ms << " ms";
  }
}

TEST_F(BookQueries, ABooksStreamFollowsItsCheckpoints) {
  using namespace std::chrono_literals;
  book({QStringLiteral("b")});
  // This clock drives the timers of the repository. The moment the figures are read for still
  // comes from config().
  auto timers = std::make_shared<clock::ManualClock>(0);
  RealInsightsRepository repo(db, config(), timers);
  auto stream = repo.watchBook(QStringLiteral("b"));
  std::vector<BookInsights> seen;
  QObject context;
  // Errors are swallowed here, so a failing read shows up as a wait that runs out.
  services::listen<BookInsights>(stream, &context, [&](const BookInsights& v) { seen.push_back(v); },
                                 [](std::exception_ptr) {});
  // The first reading has to arrive before the checkpoint is written; otherwise it could already
  // contain the new score and no change would be seen.
  ASSERT_TRUE(vn::test::waitUntil([&] { return seen.size() == 1; }));
  checkpoint(QStringLiteral("b"), secs(today()), QStringLiteral("5"));
  // The manual clock stands still until moved, so a delay of up to 250 ms between a change and the
  // next reading runs out only now.
  timers->advance(250ms);
  ASSERT_TRUE(vn::test::waitUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[1].avgSelfScore, 5.0);
}

}  // namespace
}  // namespace vn::insights
