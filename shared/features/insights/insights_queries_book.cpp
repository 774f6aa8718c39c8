// The book figures over the library database.
#include "shared/features/insights/insights_queries_book.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vn::insights {

namespace {

// Computes the book figures of the insights from the books, listening sessions and checkpoints:
// one book in detail, the progress list with forecasts, and the shares of books and genres in a
// time range. Each function awaits its queries one after another and then builds its result in
// memory from the rows. Sessions count only when their played time is above zero, a filter each
// session query repeats and which must stay the same for totals and parts to agree. The context is
// taken by reference and used across awaits, so the caller has to keep it alive until the task
// ends.
constexpr qint64 kTrendSessions = 3;
constexpr qint64 kTrendListenedMs = 600'000;

// Refuses a null time instead of putting the point in 1970; the exception ends the whole
// computation it is called from.
QDateTime requiredTime(const db::ResultRow& row, const QString& column, const char* what) {
  std::optional<QDateTime> t = dateTimeOf(row, column);
  if (!t) throw std::runtime_error(std::string(what) + " has no " + column.toStdString());
  return *t;
}

// The finished mark outranks the position, so a finished book is at 1.0 wherever playback stands.
// The duration test prevents a division by zero and keeps the clamp's bounds in order. At 30 of
// 120 the result is 0.25, at 150 of 120 it is 1.0.
double progressOf(qint64 durationMs, qint64 lastPositionMs, bool finished) {
  if (finished) return 1.0;
  if (durationMs < 1) return 0.0;
  return static_cast<double>(std::clamp<qint64>(lastPositionMs, 0, durationMs)) / static_cast<double>(durationMs);
}

double shareOf(qint64 ms, qint64 total) { return total > 0 ? static_cast<double>(ms) / static_cast<double>(total) : 0.0; }

// A half-open span in Unix seconds: `from` is included and `to` is not, matching the >= and < in
// the queries, so a session on the border of two days is counted once.
struct Bounds {
  qint64 from = 0;
  qint64 to = 0;
};

QCoro::Task<Bounds> boundsOf(const InsightsContext& ctx, TimeRange range) {
  auto resolving = ctx.resolve(range);
  const ResolvedRange r = co_await std::move(resolving);
  co_return Bounds{ctx.startSec(r.start), ctx.endSec(r.end)};
}

}  // namespace

// Either condition is enough: three sessions of one minute qualify, and so does one of 12 minutes,
// but two sessions totalling nine minutes do not.
bool isEngagementTrendEligible(qint64 sessionCount, qint64 listenedMs) {
  return sessionCount >= kTrendSessions || listenedMs >= kTrendListenedMs;
}

// An unknown id is no error: the book's fields keep their defaults, and the figures come from
// whatever sessions and checkpoints carry that id.
QCoro::Task<BookInsights> computeBookInsights(const InsightsContext& ctx, QString bookId) {
  auto readingBook = ctx.selectOne(
      QStringLiteral("SELECT title, author, genre, duration_ms, last_position_ms, finished_at, deleted_at "
                     "FROM books WHERE id = ?"),
      {bookId});
  const std::optional<db::ResultRow> book = co_await std::move(readingBook);
  auto readingTotals = ctx.selectOne(
      QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(total_played_ms), 0) AS ms, "
                     "COALESCE(SUM(read_along_ms), 0) AS ra, "
                     "COALESCE(SUM(total_played_ms * playback_speed), 0) AS ws, MIN(started_at) AS first "
                     "FROM listening_sessions WHERE book_id = ? AND total_played_ms > 0"),
      {bookId});
  const std::optional<db::ResultRow> totals = co_await std::move(readingTotals);
  // Newest first, so that the limit cuts off the oldest sessions; the id settles the order of
  // sessions with the same start.
  auto readingSessions = ctx.select(
      QStringLiteral("SELECT started_at, total_played_ms, start_position_ms, end_position_ms, playback_speed, "
                     "pause_count, seek_back_count FROM listening_sessions WHERE book_id = ? AND total_played_ms > 0 "
                     "ORDER BY started_at DESC, id DESC LIMIT ?"),
      {bookId, qint64{kBookSessionPoints + 1}});
  const std::vector<db::ResultRow> sessionRows = co_await std::move(readingSessions);
  auto readingCheckpoints = ctx.select(
      QStringLiteral("SELECT asked_at, section_start_ms, self_score, main_point_note FROM comprehension_checkpoints "
                     "WHERE book_id = ? ORDER BY asked_at ASC, id ASC"),
      {bookId});
  const std::vector<db::ResultRow> checkpointRows = co_await std::move(readingCheckpoints);

  BookInsights b;
  b.bookId = bookId;
  if (book) {
    b.title = stringOf(*book, QStringLiteral("title")).value_or(QString());
    b.author = stringOf(*book, QStringLiteral("author"));
    b.genre = stringOf(*book, QStringLiteral("genre"));
    b.deleted = dateTimeOf(*book, QStringLiteral("deleted_at")).has_value();
    b.durationMs = intOf(*book, QStringLiteral("duration_ms"));
    b.progress = progressOf(b.durationMs, intOf(*book, QStringLiteral("last_position_ms")),
                            dateTimeOf(*book, QStringLiteral("finished_at")).has_value());
  }
  if (totals) {
    b.sessionCount = intOf(*totals, QStringLiteral("n"));
    b.listenedMs = intOf(*totals, QStringLiteral("ms"));
    b.readAlongMs = intOf(*totals, QStringLiteral("ra"));
    // The average is weighted by played time: 60 minutes at 1.0 and 20 at 2.0 give (60 + 40) / 80
    // = 1.25, not 1.5. With nothing played it is left alone, which also avoids dividing by zero.
    if (b.listenedMs >= 1) b.avgSpeed = doubleOf(*totals, QStringLiteral("ws")) / static_cast<double>(b.listenedMs);
    b.firstListenedAt = dateTimeOf(*totals, QStringLiteral("first"));
  }
  const size_t kept = std::min<size_t>(sessionRows.size(), kBookSessionPoints);
  // Walks the rows backwards, turning newest-first into oldest-first. The test comes before the
  // decrement takes effect in the body, so the unsigned index does not wrap: kept = 3 visits 2, 1,
  // 0, and kept = 0 visits nothing.
  for (size_t i = kept; i-- > 0;) {
    const db::ResultRow& row = sessionRows[i];
    BookSessionPoint p;
    p.startedAt = requiredTime(row, QStringLiteral("started_at"), "A listening session");
    p.totalPlayedMs = intOf(row, QStringLiteral("total_played_ms"));
    p.startPositionMs = intOf(row, QStringLiteral("start_position_ms"));
    // Tested with num because intOf alone would turn a missing end into position 0.
    if (num(row, QStringLiteral("end_position_ms"))) p.endPositionMs = intOf(row, QStringLiteral("end_position_ms"));
    p.playbackSpeed = doubleOf(row, QStringLiteral("playback_speed"));
    p.pauseCount = intOf(row, QStringLiteral("pause_count"));
    p.seekBackCount = intOf(row, QStringLiteral("seek_back_count"));
    b.sessions.push_back(p);
  }
  double scoreSum = 0;
  int scored = 0;
  for (const db::ResultRow& row : checkpointRows) {
    CheckpointPoint c;
    c.askedAt = requiredTime(row, QStringLiteral("asked_at"), "A comprehension checkpoint");
    c.sectionStartMs = intOf(row, QStringLiteral("section_start_ms"));
    // A checkpoint without a score stays in the list but out of the average: scores 4, none and 5
    // average 4.5, not 3.
    if (num(row, QStringLiteral("self_score"))) {
      c.selfScore = intOf(row, QStringLiteral("self_score"));
      scoreSum += static_cast<double>(*c.selfScore);
      ++scored;
    }
    c.mainPointNote = stringOf(row, QStringLiteral("main_point_note"));
    b.checkpoints.push_back(c);
  }
  if (scored > 0) b.avgSelfScore = scoreSum / scored;
  co_return b;
}

QCoro::Task<BookProgressList> computeBookProgress(const InsightsContext& ctx) {
  // Read once, so both windows and the forecast dates refer to the same day even if midnight
  // passes during the queries.
  const LocalDate today = ctx.today();
  const qint64 end = ctx.endSec(today);
  // Today is one of the days, so going back 6 gives a window of 7, and 29 below gives 30.
  const qint64 start7 = ctx.startSec(today.addDays(-6));
  const qint64 start30 = ctx.startSec(today.addDays(-29));
  // Each subquery sums the sessions per book before joining. Joining the raw sessions several
  // times would pair every row with every other and inflate the sums. The placeholders follow the
  // text: the 7-day window first, then the 30-day one. Books with no position, no finish and no
  // listening are left out.
  auto readingBooks = ctx.select(
      QStringLiteral(
          "SELECT b.id AS id, b.cover_path AS cover_path, b.cover_template_id AS cover_template_id, "
          "b.duration_ms AS duration_ms, b.last_position_ms AS last_position_ms, b.finished_at AS finished_at, "
          "b.deleted_at AS deleted_at, COALESCE(a.ms, 0) AS ms, COALESCE(a.ws, 0) AS ws, a.last_at AS last_at, "
          "COALESCE(w7.ms, 0) AS ms7, COALESCE(w30.ms, 0) AS ms30, COALESCE(w30.ws, 0) AS ws30 "
          "FROM books b "
          "LEFT JOIN (SELECT book_id, SUM(total_played_ms) AS ms, SUM(total_played_ms * playback_speed) AS ws, "
          "MAX(started_at) AS last_at FROM listening_sessions WHERE total_played_ms > 0 GROUP BY book_id) a "
          "ON a.book_id = b.id "
          "LEFT JOIN (SELECT book_id, SUM(total_played_ms) AS ms FROM listening_sessions "
          "WHERE total_played_ms > 0 AND started_at >= ? AND started_at < ? GROUP BY book_id) w7 ON w7.book_id = b.id "
          "LEFT JOIN (SELECT book_id, SUM(total_played_ms) AS ms, SUM(total_played_ms * playback_speed) AS ws "
          "FROM listening_sessions WHERE total_played_ms > 0 AND started_at >= ? AND started_at < ? GROUP BY book_id) "
          "w30 ON w30.book_id = b.id "
          "WHERE b.last_position_ms > 0 OR b.finished_at IS NOT NULL OR COALESCE(a.ms, 0) > 0"),
      {start7, end, start30, end});
  const std::vector<db::ResultRow> rows = co_await std::move(readingBooks);
  auto readingTotals = ctx.selectOne(
      QStringLiteral("SELECT COALESCE(SUM(total_played_ms), 0) AS ms, "
                     "COALESCE(SUM(total_played_ms * playback_speed), 0) AS ws "
                     "FROM listening_sessions WHERE total_played_ms > 0"));
  const std::optional<db::ResultRow> totals = co_await std::move(readingTotals);
  const qint64 allMs = totals ? intOf(*totals, QStringLiteral("ms")) : 0;
  // Having at least 1 ms implies that `totals` holds a row, so the dereference is covered by the
  // test. An empty history counts as normal speed.
  const double overallSpeed =
      allMs >= 1 ? doubleOf(*totals, QStringLiteral("ws")) / static_cast<double>(allMs) : 1.0;

  // Holds the sort keys beside the book, so the sort needs no second look at dates or status.
  struct Ranked {
    int rank;
    qint64 activityMs;
    BookProgress book;
  };
  std::vector<Ranked> ranked;
  for (const db::ResultRow& row : rows) {
    BookProgress p;
    p.id = stringOf(row, QStringLiteral("id")).value_or(QString());
    p.coverPath = ctx.config().coverFileOf(stringOf(row, QStringLiteral("cover_path")));
    p.coverTemplateId = stringOf(row, QStringLiteral("cover_template_id"));
    p.deleted = dateTimeOf(row, QStringLiteral("deleted_at")).has_value();
    p.finishedAt = dateTimeOf(row, QStringLiteral("finished_at"));
    p.status = p.finishedAt ? BookStatus::finished : BookStatus::inProgress;
    p.lastListenedAt = dateTimeOf(row, QStringLiteral("last_at"));
    const qint64 duration = intOf(row, QStringLiteral("duration_ms"));
    const qint64 lastPosition = intOf(row, QStringLiteral("last_position_ms"));
    const bool finished = p.status == BookStatus::finished;
    p.progress = progressOf(duration, lastPosition, finished);
    // Counts content still to be heard: 3,600,000 ms with the position at 900,000 leaves
    // 2,700,000. A position past the end counts as the end and leaves 0.
    const qint64 remaining = finished ? 0 : duration - std::clamp<qint64>(lastPosition, 0, std::max<qint64>(duration, 0));

    const qint64 ms = intOf(row, QStringLiteral("ms"));
    const qint64 ms7 = intOf(row, QStringLiteral("ms7"));
    const qint64 ms30 = intOf(row, QStringLiteral("ms30"));
    // Prefers the book's speed over the last 30 days. Without recent listening it takes the book's
    // speed over its whole history, and for a book never listened to, the speed across all books.
    double speed = ms30 >= 1  ? doubleOf(row, QStringLiteral("ws30")) / static_cast<double>(ms30)
                   : ms < 1   ? overallSpeed
                              : doubleOf(row, QStringLiteral("ws")) / static_cast<double>(ms);
    // Written as a negation so that NaN is caught along with zero and negative speeds before the
    // division below.
    if (!(speed > 0)) speed = 1.0;
    // At speed 1.5, the 2,700,000 ms left take 1,800,000 ms to hear.
    p.remainingMs = std::llround(static_cast<double>(remaining) / speed);

    // Deletion is tested first, so a book both finished and deleted is reported as deleted, in
    // line with its rank below.
    if (p.deleted) {
      p.forecast = BookForecast::constant(ForecastStatus::deleted);
    } else if (finished) {
      p.forecast = BookForecast::constant(ForecastStatus::finished);
    } else {
      // The sums are spread over the full window, idle days included: 4,200,000 ms within the last
      // week is a pace of 600,000 a day, however many days were used.
      const double p7 = static_cast<double>(ms7) / 7.0;
      const double p30 = static_cast<double>(ms30) / 30.0;
      if (p7 > 0 || p30 > 0) {
        // The 30-day pace steps in only when the last 7 days had no listening; with neither, the
        // book is stalled and no end date is given.
        const double pace = p7 > 0 ? p7 : p30;
        // A started day counts in full: 2,700,000 left at 600,000 a day is 4.5, so 5 days, and the
        // date is today plus 5. With nothing left it is today.
        const auto days = static_cast<qint64>(std::ceil(static_cast<double>(remaining) / pace));
        p.forecast = BookForecast{ForecastStatus::onTrack, today.addDays(static_cast<int>(days)), days, pace,
                                  p7 > 0 ? PaceBasis::last7Days : PaceBasis::last30Days};
      } else {
        p.forecast = BookForecast::constant(ForecastStatus::stalled);
      }
    }
    // Books in progress come first, then finished ones, then deleted ones, whether these were
    // finished or not.
    const int rank = p.deleted ? 2 : finished ? 1 : 0;
    const std::optional<QDateTime>& activity = finished ? p.finishedAt : p.lastListenedAt;
    // `activity` refers into `p`, so its time must be read before `p` is moved. The braces
    // guarantee this, as their items are evaluated from left to right. A book without a date gets
    // 0 and sorts to the end of its rank.
    ranked.push_back({rank, activity ? activity->toMSecsSinceEpoch() : 0, std::move(p)});
  }
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.activityMs != b.activityMs) return a.activityMs > b.activityMs;
    // Ties end on the id, so equal dates give the same order on each run; std::sort alone promises
    // no order for equal items.
    return a.book.id < b.book.id;
  });
  BookProgressList list;
  for (Ranked& r : ranked) list.books.push_back(std::move(r.book));
  co_return list;
}

// A negative limit is raised to 0, because SQLite takes a negative LIMIT as no limit. With 0 the
// list is empty but the total is still filled.
QCoro::Task<BookBreakdown> computeBookBreakdown(const InsightsContext& ctx, TimeRange range, int limit) {
  auto bounding = boundsOf(ctx, range);
  const Bounds b = co_await std::move(bounding);
  // The total needs its own query, since the list below is cut by the limit. Summing the listed
  // rows would make the shares add up to 1 even when books are left out.
  auto readingTotal = ctx.selectOne(
      QStringLiteral("SELECT COALESCE(SUM(total_played_ms), 0) AS ms FROM listening_sessions "
                     "WHERE total_played_ms > 0 AND started_at >= ? AND started_at < ?"),
      {b.from, b.to});
  const std::optional<db::ResultRow> total = co_await std::move(readingTotal);
  // The left join keeps sessions whose book row no longer exists; they appear as deleted with an
  // empty title. Since a group has one book at most, MAX merely picks that book's value.
  auto readingBooks = ctx.select(
      QStringLiteral("SELECT s.book_id AS id, MAX(bk.title) AS title, MAX(bk.author) AS author, "
                     "MAX(bk.id IS NULL OR bk.deleted_at IS NOT NULL) AS deleted, SUM(s.total_played_ms) AS ms "
                     "FROM listening_sessions s LEFT JOIN books bk ON bk.id = s.book_id "
                     "WHERE s.total_played_ms > 0 AND s.started_at >= ? AND s.started_at < ? "
                     "GROUP BY s.book_id ORDER BY ms DESC, s.book_id ASC LIMIT ?"),
      {b.from, b.to, qint64{std::max(limit, 0)}});
  const std::vector<db::ResultRow> rows = co_await std::move(readingBooks);
  BookBreakdown out;
  out.range = range;
  out.totalMs = total ? intOf(*total, QStringLiteral("ms")) : 0;
  for (const db::ResultRow& row : rows) {
    BookTime t;
    t.id = stringOf(row, QStringLiteral("id")).value_or(QString());
    t.title = stringOf(row, QStringLiteral("title")).value_or(QString());
    t.author = stringOf(row, QStringLiteral("author"));
    t.deleted = intOf(row, QStringLiteral("deleted")) != 0;
    t.ms = intOf(row, QStringLiteral("ms"));
    t.share = shareOf(t.ms, out.totalMs);
    out.books.push_back(std::move(t));
  }
  co_return out;
}

// Groups by genre with spaces, tabs and line breaks trimmed from both ends, so " Drama" and
// "Drama" fall together. A null or blank genre and a missing book all land in one group with an
// empty name.
QCoro::Task<GenreMix> computeGenreMix(const InsightsContext& ctx, TimeRange range) {
  auto bounding = boundsOf(ctx, range);
  const Bounds b = co_await std::move(bounding);
  auto reading = ctx.select(
      QStringLiteral("SELECT COALESCE(TRIM(bk.genre, ' ' || char(9) || char(10) || char(13)), '') AS g, SUM(s.total_played_ms) AS ms, "
                     "COUNT(DISTINCT s.book_id) AS books "
                     "FROM listening_sessions s LEFT JOIN books bk ON bk.id = s.book_id "
                     "WHERE s.total_played_ms > 0 AND s.started_at >= ? AND s.started_at < ? "
                     "GROUP BY g ORDER BY ms DESC, g ASC"),
      {b.from, b.to});
  const std::vector<db::ResultRow> rows = co_await std::move(reading);
  qint64 total = 0;
  // With no limit on this query, the rows cover all listening in the range, so their sum serves as
  // the total and the shares add up to 1 apart from rounding.
  for (const db::ResultRow& row : rows) total += intOf(row, QStringLiteral("ms"));
  GenreMix mix;
  mix.range = range;
  for (const db::ResultRow& row : rows) {
    GenreSlice slice;
    const QString g = stringOf(row, QStringLiteral("g")).value_or(QString());
    // The empty group keeps its genre unset, which tells listening without a genre from a named
    // one.
    if (!g.isEmpty()) slice.genre = g;
    slice.ms = intOf(row, QStringLiteral("ms"));
    slice.share = shareOf(slice.ms, total);
    slice.books = intOf(row, QStringLiteral("books"));
    mix.slices.push_back(std::move(slice));
  }
  // One slice is not yet a mix and counts as sparse, also when it is the group without a genre;
  // two or more make it ready.
  mix.readiness = mix.slices.empty() ? Readiness::empty : mix.slices.size() == 1 ? Readiness::sparse : Readiness::ready;
  co_return mix;
}

}  // namespace vn::insights
