// AnalyticsDao: listening sessions, activity by hour, daily word and minute
// counters, focus periods, book events and word counts; and what is derived
// from them: goals, the streak and the week strip, the daily engagement
// score, and the aggregates of badges and notification rules.
//
// Day keys are local calendar dates as dateStr writes them ("YYYY-MM-DD");
// "today" is the local date of the clock at the moment of the call.
// Database errors pass through unchanged; nothing is caught or retried.
#pragma once

#include <QDateTime>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <utility>
#include <vector>

#include "shared/core/analytics/streak_calculator.h"
#include "shared/core/db/table_watch.h"
#include "shared/core/db/tables/engagement.h"
#include "shared/core/db/tables/listening.h"
#include "shared/core/util/clock/clock.h"

namespace vn::db {

class AppDatabase;
class SqlExecutor;

// The ten columns updateSession writes, every one of them (a none as NULL).
struct SessionUpdate {
  std::optional<QDateTime> endedAt;
  std::optional<qint64> endPositionMs;
  qint64 totalPlayedMs = 0;
  bool thresholdReached = false;
  qint64 pauseCount = 0;
  qint64 seekBackCount = 0;
  qint64 readAlongMs = 0;
  double playbackSpeed = 1.0;
  qint64 coverMs = 0;
  qint64 lyricsMs = 0;
};

// Amounts added to one day's counters.
struct DailyWordsDelta {
  qint64 wordsRead = 0;
  qint64 wordsTranscribed = 0;
  qint64 readAlongMs = 0;
  qint64 minutesListened = 0;
};

// getStreakState's options: `now` defaults to the clock, `thresholdMs` to the
// one the "words_daily" goal gives.
struct StreakQuery {
  bool dayEnded = false;
  std::optional<QDateTime> now;
  std::optional<qint64> thresholdMs;
};

// The columns of one day's engagement score.
struct NeuronScoreValues {
  double plasticityScore = 0;
  double streakComponent = 0;
  double wordsComponent = 0;
  double completionComponent = 0;
  double comprehensionComponent = 0;
  double consistencyComponent = 0;
  std::optional<double> engagementDepth;
  std::optional<double> listeningComponent;
  std::optional<double> readAlongComponent;
  std::optional<double> progressComponent;
  std::optional<double> rhythmComponent;
  std::optional<double> reflectionComponent;
};

class AnalyticsDao {
 public:
  explicit AnalyticsDao(AppDatabase& db, std::shared_ptr<clock::Clock> clock = clock::systemClock());
  // The session writes (sessions, activity hours, daily counters, progress
  // events) run through `writes` instead, such as an open transaction of `db`.
  AnalyticsDao(AppDatabase& db, SqlExecutor& writes, std::shared_ptr<clock::Clock> clock = clock::systemClock());

  // ---- sessions ----
  // Returns the new row id.
  QCoro::Task<qint64> createSession(ListeningSessionsCompanion session);
  // Leaves id, book_id, started_at and start_position_ms alone; rows changed.
  QCoro::Task<qint64> updateSession(QString sessionId, SessionUpdate values);
  QCoro::Task<std::optional<ListeningSession>> getSession(QString sessionId);
  // Open sessions started before `cutoff`: those without played time are
  // deleted, the others closed at start + played time / speed (a speed that is
  // not a number above 0.05 counts as 1.0), all in one transaction. Returns
  // how many were found.
  QCoro::Task<qint64> closeOrphanSessions(QDateTime cutoff);
  // Inserts every row in one batch; nothing for an empty list.
  QCoro::Task<void> insertProgressEvents(std::vector<ProgressEventsCompanion> events);
  // Played milliseconds by the local day each session started on.
  QCoro::Task<analytics::DayTotals> listeningMsByDay();
  // The sum of total_played_ms over every session, again after each change.
  std::shared_ptr<WatchedQuery<qint64>> watchTotalPlayedMs();
  // Local days holding the start of a played session, counted in 900 s slots.
  QCoro::Task<qint64> getTotalListeningDays();

  // ---- activity, words and events ----
  // One more session started in that local hour; an hour without its row changes nothing.
  QCoro::Task<void> recordActivityHour(int hourOfDay);
  // Adds to the day's four counters, creating the row on the first call.
  QCoro::Task<void> addToDailyWords(QString dayKey, DailyWordsDelta delta);
  // Today's key from the wall clock.
  static QString todayStr();
  QCoro::Task<qint64> getWordsToday();
  QCoro::Task<qint64> getMinutesListenedToday();
  // From Monday of the current week on (rows after today included).
  QCoro::Task<qint64> getWordsThisWeek();
  // From the first day of the current month on.
  QCoro::Task<qint64> getWordsThisMonth();
  // Both ends included, by date.
  QCoro::Task<std::vector<std::pair<QString, qint64>>> getWordsForRange(QString firstKey, QString lastKey);
  // Writes nothing unless closed is after opened.
  QCoro::Task<void> insertAppFocusSession(qint64 openedAtMs, qint64 closedAtMs);
  // occurred_at is now in Unix ms; returns the new row id.
  QCoro::Task<qint64> recordBookEvent(QString bookId, QString eventType, QString eventId, QString source);
  // Inserts or replaces the book's counts, updated_at now; returns the row id.
  QCoro::Task<qint64> upsertBookWordCount(QString bookId, qint64 totalWords, qint64 wordsTranscribed,
                                          std::optional<double> wordsPerMinute);
  QCoro::Task<std::optional<BookWordCount>> getBookWordCount(QString bookId);
  // The system's local form of a date-time.
  static QDateTime toLocalTime(const QDateTime& time);

  // ---- goals, streak, week, score ----
  QCoro::Task<std::vector<UserGoal>> getGoals();
  QCoro::Task<std::optional<UserGoal>> getGoal(QString type);
  QCoro::Task<analytics::StreakState> getStreakState(StreakQuery query = {});
  // Monday first.
  QCoro::Task<std::vector<analytics::DayMark>> getThisWeekMarks(qint64 thresholdMs);
  // Inserts or replaces the day's score (branch_count 0, score_version 2); returns the row id.
  QCoro::Task<qint64> upsertNeuronScore(QString dayKey, NeuronScoreValues values);

  // ---- aggregates (a missing or NULL result counts 0) ----
  QCoro::Task<qint64> historicalDistinctGenresPlayedCount();
  // The widest gap in days between neighbouring listening days; 0 with fewer than two.
  QCoro::Task<qint64> longestSessionGapDays();
  // Days from the latest listening day before today to today; 0 when none.
  QCoro::Task<qint64> daysSinceLastListeningDay();
  // Whole days from key a to key b as UTC dates. Throws std::invalid_argument
  // for a key that is not three "-"-separated integers naming a date.
  static qint64 dayDiff(const QString& a, const QString& b);
  QCoro::Task<qint64> maxDailyMinutesListened();
  // Each of the last seven days, today included, read at least `target` words;
  // false for a target that is not a number above 0.
  QCoro::Task<bool> dailyGoalMetLastNDays(double target);
  QCoro::Task<qint64> totalListenedMs();
  QCoro::Task<qint64> totalWordsAllTime();
  QCoro::Task<qint64> totalCheckpointsCount();
  // Books finished from local midnight of 1 January of `year` to the next one.
  QCoro::Task<qint64> historicalYearlyBooksCompletedForYear(int year);
  // Books finished since local midnight of Monday of the current week.
  QCoro::Task<qint64> historicalWeeklyBooksCompleted();

  // ---- what the notification rules and reminders read ----
  // The latest ended_at of any session; none when no session has ended.
  QCoro::Task<std::optional<QDateTime>> lastSessionEnd();
  // The title of the book of the latest started session, while that book is
  // in the library; none otherwise.
  QCoro::Task<std::optional<QString>> lastPlayedTitle();
  // Every book id that has a session.
  QCoro::Task<std::set<QString>> playedBookIds();
  // The start of each session started at or after `since`.
  QCoro::Task<std::vector<QDateTime>> sessionStartsSince(QDateTime since);

 private:
  QDateTime now() const;  // local
  QDate today() const;
  // Monday of the week that holds `day`.
  static QDate mondayOf(const QDate& day);
  static QString dayKey(const QDate& day);
  QCoro::Task<qint64> streakThresholdFromGoal();
  // Each session's local start day and played time (NULL as 0).
  struct SessionDay {
    QString dayKey;
    qint64 playedMs = 0;
  };
  QCoro::Task<std::vector<SessionDay>> sessionDays();
  // The distinct local day keys of sessions with played time, ascending.
  QCoro::Task<std::vector<QString>> listeningDays();

  AppDatabase& db_;
  SqlExecutor& writes_;
  std::shared_ptr<clock::Clock> clock_;
};

}  // namespace vn::db
