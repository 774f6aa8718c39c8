// AnalyticsDao: sessions, activity by hour, daily counters, focus periods,
// book events and word counts. Arguments of co_await calls are named locals:
// GCC 12 mishandles some temporaries there.
#include "shared/core/db/daos/analytics_dao.h"

#include <cmath>
#include <set>

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/scalar_select.h"
#include "shared/core/db/date_str.h"

namespace vn::db {

namespace {

// Listening sessions, daily counters and events are written here, and sessions are read back as
// totals per local calendar day. The session writes go through writes_, which may be a transaction
// the caller holds open; the reads and the other writes go through db_. Session times are stored
// as Unix seconds and become local only when a day is wanted, so a change of the system's time
// zone can move old sessions to another day. "Today" comes from clock_, except in todayStr().
constexpr double kSlowestTrustedSpeed = 0.05;
constexpr qint64 kSlotSeconds = 900;

Where sessionById(const QString& id) { return {QStringLiteral("\"id\" = ?"), sqlArgs(id)}; }

// Wall-clock milliseconds of `playedMs` of audio at the stored speed; a speed
// that is not a finite number above 0.05 (NULL included) counts as 1.0.
qint64 wallTimeMs(qint64 playedMs, const SqlValue& storedSpeed) {
  // Played audio is longer than the time it took when the speed is above 1: 60000 ms at 1.5 gives
  // 40000 ms. A speed of exactly 0.05 is already refused, so 60000 ms stays 60000.
  double speed = 1.0;
  // SQLite may hand back a speed as a real or as an integer, so both are tried; NULL or text
  // matches neither and leaves 1.0.
  if (const double* real = std::get_if<double>(&storedSpeed)) speed = *real;
  if (const qint64* whole = std::get_if<qint64>(&storedSpeed)) speed = static_cast<double>(*whole);
  // An infinite speed would make the session last 0 ms, and one near zero would push its end years
  // ahead.
  if (!std::isfinite(speed) || !(speed > kSlowestTrustedSpeed)) speed = 1.0;
  return std::llround(static_cast<double>(playedMs) / speed);
}

// SUM over no rows is NULL, which COALESCE turns into 0. Dates compare as text, which follows
// calendar order because the keys are zero-padded with the year first.
QString wordsSinceSql() {
  return QStringLiteral("SELECT COALESCE(SUM(words_read), 0) AS total FROM daily_word_stats WHERE date >= ?");
}

}  // namespace

// With no separate executor the database itself takes the session writes. Both are kept as
// references, so they must outlive this object and its running tasks.
AnalyticsDao::AnalyticsDao(AppDatabase& db, std::shared_ptr<clock::Clock> clock)
    : db_(db), writes_(db), clock_(std::move(clock)) {}

AnalyticsDao::AnalyticsDao(AppDatabase& db, SqlExecutor& writes, std::shared_ptr<clock::Clock> clock)
    : db_(db), writes_(writes), clock_(std::move(clock)) {}

QDateTime AnalyticsDao::now() const { return QDateTime::fromMSecsSinceEpoch(clock_->nowMs()); }

QDate AnalyticsDao::today() const { return now().date(); }

// dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Wednesday moves back 1 - 3 = -2 days
// and a Sunday -6; a Monday stays put.
QDate AnalyticsDao::mondayOf(const QDate& day) { return day.addDays(1 - day.dayOfWeek()); }

// Noon is used because a summer-time change can skip local midnight in some zones, while midday
// stays within the intended date.
QString AnalyticsDao::dayKey(const QDate& day) { return dateStr(QDateTime(day, QTime(12, 0), Qt::LocalTime)); }

QDateTime AnalyticsDao::toLocalTime(const QDateTime& time) { return time.toLocalTime(); }

// ---- sessions ----

QCoro::Task<qint64> AnalyticsDao::createSession(ListeningSessionsCompanion session) {
  co_return co_await writes_.insert(db_.listeningSessions(), session);
}

QCoro::Task<void> AnalyticsDao::insertProgressEvents(std::vector<ProgressEventsCompanion> events) {
  if (events.empty()) co_return;
  Batch batch;
  batch.insertAll(db_.progressEvents(), events);
  co_await writes_.batch(std::move(batch));
}

QCoro::Task<qint64> AnalyticsDao::updateSession(QString sessionId, SessionUpdate values) {
  ListeningSessionsCompanion row;
  // Each value replaces what is stored, so the caller passes the session's totals so far, not
  // increments; a field left at its default overwrites the column with 0, false, 1.0 or NULL.
  row.endedAt = values.endedAt;
  row.endPositionMs = values.endPositionMs;
  row.totalPlayedMs = values.totalPlayedMs;
  row.thresholdReached = values.thresholdReached;
  row.pauseCount = values.pauseCount;
  row.seekBackCount = values.seekBackCount;
  row.readAlongMs = values.readAlongMs;
  row.playbackSpeed = values.playbackSpeed;
  row.coverMs = values.coverMs;
  row.lyricsMs = values.lyricsMs;
  Where where = sessionById(sessionId);
  co_return co_await writes_.update(db_.listeningSessions(), row, std::move(where));
}

QCoro::Task<std::optional<ListeningSession>> AnalyticsDao::getSession(QString sessionId) {
  Query query{sessionById(sessionId)};
  co_return co_await db_.selectFirst(db_.listeningSessions(), std::move(query));
}

QCoro::Task<qint64> AnalyticsDao::closeOrphanSessions(QDateTime cutoff) {
  // Read as plain values, so a stored speed of any kind can be judged.
  QString sql = QStringLiteral(
      "SELECT id, started_at, total_played_ms, playback_speed FROM listening_sessions "
      "WHERE ended_at IS NULL AND started_at < ?");
  // started_at holds Unix seconds, so the cutoff is bound in the same unit; milliseconds would
  // match practically every open session.
  SqlArgs args = sqlArgs(cutoff.toSecsSinceEpoch());
  const auto open = co_await db_.customSelect(std::move(sql), std::move(args));
  if (open.empty()) co_return 0;
  ListeningSessionsTable& sessions = db_.listeningSessions();
  // The lambda refers to locals of this coroutine, which stay alive because it is suspended here
  // until the transaction has finished.
  co_await db_.transaction([&open, &sessions](SqlExecutor& tx) -> QCoro::Task<void> {
    for (const ResultRow& row : open) {
      const QString id = Codec<QString>::fromSql(row.value(QStringLiteral("id")));
      const qint64 played = integerOr0(row.value(QStringLiteral("total_played_ms")));
      Where where = sessionById(id);
      // A NULL played time reads as 0, so such a session is deleted as well.
      if (played <= 0) {
        co_await tx.deleteWhere(sessions, std::move(where));
        continue;
      }
      const QDateTime started = Codec<QDateTime>::fromSql(row.value(QStringLiteral("started_at")));
      ListeningSessionsCompanion closed;
      // The end is estimated from played time alone, so pauses are not in it: a session started at
      // 10:00 with 90 minutes played at speed 1.5 is closed at 11:00.
      closed.endedAt = std::optional<QDateTime>(
          started.addMSecs(wallTimeMs(played, row.value(QStringLiteral("playback_speed")))));
      co_await tx.update(sessions, closed, std::move(where));
    }
  });
  co_return static_cast<qint64>(open.size());
}

QCoro::Task<std::vector<AnalyticsDao::SessionDay>> AnalyticsDao::sessionDays() {
  QString sql = QStringLiteral("SELECT started_at, total_played_ms FROM listening_sessions");
  const auto rows = co_await db_.customSelect(std::move(sql));
  std::vector<SessionDay> days;
  days.reserve(rows.size());
  for (const ResultRow& row : rows) {
    const QDateTime started = Codec<QDateTime>::fromSql(row.value(QStringLiteral("started_at")));
    // The whole played time belongs to the day the session started on: 30 minutes begun at 23:50
    // count for that day, none for the next. The conversion to local time must come before the key
    // is made, or sessions near midnight land on the UTC date.
    days.push_back({dateStr(toLocalTime(started)), integerOr0(row.value(QStringLiteral("total_played_ms")))});
  }
  co_return days;
}

QCoro::Task<analytics::DayTotals> AnalyticsDao::listeningMsByDay() {
  const std::vector<SessionDay> sessions = co_await sessionDays();
  analytics::DayTotals totals;
  for (const SessionDay& session : sessions) totals[session.dayKey] += session.playedMs;
  co_return totals;
}

std::shared_ptr<WatchedQuery<qint64>> AnalyticsDao::watchTotalPlayedMs() {
  // The query outlives this object; it holds only the database.
  AppDatabase* db = &db_;
  return db_.watch<qint64>({QStringLiteral("listening_sessions")}, [db] {
    return selectInteger(*db, QStringLiteral("SELECT COALESCE(SUM(total_played_ms), 0) AS total FROM listening_sessions"));
  });
}

QCoro::Task<qint64> AnalyticsDao::getTotalListeningDays() {
  // Integer division folds starts into 15-minute slots, so SQLite returns far fewer rows than
  // there are sessions. The slot is still fine enough for local dates because present-day UTC
  // offsets are multiples of 15 minutes, so local midnight falls on a slot's edge. A start at
  // second 1000 gives slot 1, turned back into second 900 below.
  QString sql = QStringLiteral("SELECT DISTINCT started_at / 900 AS b FROM listening_sessions WHERE total_played_ms > 0");
  const auto rows = co_await db_.customSelect(std::move(sql));
  std::set<int> days;
  for (const ResultRow& row : rows) {
    const qint64 slot = integerOr0(row.value(QStringLiteral("b")));
    const QDate day = toLocalTime(QDateTime::fromSecsSinceEpoch(slot * kSlotSeconds)).date();
    // Month and day get two decimal digits each, so different dates cannot give the same number,
    // and the set counts each day once.
    days.insert(day.year() * 10000 + day.month() * 100 + day.day());
  }
  co_return static_cast<qint64>(days.size());
}

// ---- activity, words and events ----

QCoro::Task<void> AnalyticsDao::recordActivityHour(int hourOfDay) {
  QString sql = QStringLiteral("UPDATE activity_hours SET session_count = session_count + 1 WHERE hour_of_day = ?");
  SqlArgs args = sqlArgs(qint64{hourOfDay});
  co_await writes_.customStatement(std::move(sql), std::move(args));
}

QCoro::Task<void> AnalyticsDao::addToDailyWords(QString dayKey, DailyWordsDelta delta) {
  // Adding inside one statement needs no earlier read, so two callers cannot overwrite each
  // other's increment. "excluded" is the row that failed to insert: with 100 words stored and a
  // delta of 50, the row ends at 150. This relies on date being unique in the table.
  QString sql = QStringLiteral(
      "INSERT INTO daily_word_stats(date, words_read, words_transcribed, read_along_ms, minutes_listened) "
      "VALUES(?, ?, ?, ?, ?) ON CONFLICT(date) DO UPDATE SET "
      "words_read = words_read + excluded.words_read, "
      "words_transcribed = words_transcribed + excluded.words_transcribed, "
      "read_along_ms = read_along_ms + excluded.read_along_ms, "
      "minutes_listened = minutes_listened + excluded.minutes_listened");
  // dayKey is the parameter here and hides the static method of that name.
  SqlArgs args = sqlArgs(dayKey, delta.wordsRead, delta.wordsTranscribed, delta.readAlongMs, delta.minutesListened);
  co_await writes_.customStatement(std::move(sql), std::move(args));
}

// Being static, it cannot reach clock_ and asks the system instead; under a substituted clock its
// day can differfrom the one getWordsToday() reads.
QString AnalyticsDao::todayStr() { return dateStr(QDateTime::currentDateTime()); }

QCoro::Task<qint64> AnalyticsDao::getWordsToday() {
  QString sql = QStringLiteral("SELECT words_read FROM daily_word_stats WHERE date = ?");
  SqlArgs args = sqlArgs(dayKey(today()));
  co_return co_await selectInteger(db_, std::move(sql), std::move(args));
}

QCoro::Task<qint64> AnalyticsDao::getMinutesListenedToday() {
  QString sql = QStringLiteral("SELECT minutes_listened FROM daily_word_stats WHERE date = ?");
  SqlArgs args = sqlArgs(dayKey(today()));
  co_return co_await selectInteger(db_, std::move(sql), std::move(args));
}

QCoro::Task<qint64> AnalyticsDao::getWordsThisWeek() {
  QString sql = wordsSinceSql();
  // Weeks start on Monday whatever the locale, and there is no upper bound in the query.
  SqlArgs args = sqlArgs(dayKey(mondayOf(today())));
  co_return co_await selectInteger(db_, std::move(sql), std::move(args));
}

QCoro::Task<qint64> AnalyticsDao::getWordsThisMonth() {
  const QDate day = today();
  QString sql = wordsSinceSql();
  SqlArgs args = sqlArgs(dayKey(QDate(day.year(), day.month(), 1)));
  co_return co_await selectInteger(db_, std::move(sql), std::move(args));
}

QCoro::Task<std::vector<std::pair<QString, qint64>>> AnalyticsDao::getWordsForRange(QString firstKey, QString lastKey) {
  QString sql = QStringLiteral("SELECT date, words_read FROM daily_word_stats WHERE date >= ? AND date <= ? ORDER BY date ASC");
  SqlArgs args = sqlArgs(firstKey, lastKey);
  const auto rows = co_await db_.customSelect(std::move(sql), std::move(args));
  std::vector<std::pair<QString, qint64>> words;
  words.reserve(rows.size());
  // Days without a row are absent from the result rather than listed with 0, so callers that need
  // every day must fill the gaps, as dailyGoalMetLastNDays() does.
  for (const ResultRow& row : rows) {
    words.emplace_back(Codec<QString>::fromSql(row.value(QStringLiteral("date"))),
                       integerOr0(row.value(QStringLiteral("words_read"))));
  }
  co_return words;
}

QCoro::Task<void> AnalyticsDao::insertAppFocusSession(qint64 openedAtMs, qint64 closedAtMs) {
  const qint64 focusMs = closedAtMs - openedAtMs;
  // A system clock set back while the app was open can make the close come before the opening;
  // such a period is dropped, as is one of zero length.
  if (focusMs <= 0) co_return;
  AppFocusSessionsCompanion row;
  row.openedAt = openedAtMs;
  row.closedAt = closedAtMs;
  row.focusMs = focusMs;
  co_await db_.insert(db_.appFocusSessions(), row);
}

QCoro::Task<qint64> AnalyticsDao::recordBookEvent(QString bookId, QString eventType, QString eventId, QString source) {
  BookEventsCompanion row;
  row.id = eventId;
  row.bookId = bookId;
  row.eventType = eventType;
  row.source = source;
  // This column takes the clock's milliseconds directly, unlike the session times, which are in
  // seconds.
  row.occurredAt = clock_->nowMs();
  co_return co_await db_.insert(db_.bookEvents(), row);
}

QCoro::Task<qint64> AnalyticsDao::upsertBookWordCount(QString bookId, qint64 totalWords, qint64 wordsTranscribed,
                                                      std::optional<double> wordsPerMinute) {
  BookWordCountsCompanion row;
  row.bookId = bookId;
  row.totalWords = totalWords;
  row.wordsTranscribed = wordsTranscribed;
  row.wordsPerMinute = wordsPerMinute;
  // Stamped on each call, even when the counts are the same as before.
  row.updatedAt = now();
  co_return co_await db_.insertOnConflictUpdate(db_.bookWordCounts(), row);
}

QCoro::Task<std::optional<BookWordCount>> AnalyticsDao::getBookWordCount(QString bookId) {
  Query query{Where{QStringLiteral("\"book_id\" = ?"), sqlArgs(bookId)}};
  co_return co_await db_.selectFirst(db_.bookWordCounts(), std::move(query));
}

}  // namespace vn::db
