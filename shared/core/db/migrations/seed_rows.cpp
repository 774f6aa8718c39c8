// Seed rows of the library database.
#include "shared/core/db/migrations/seed_rows.h"

#include <QDateTime>

namespace vn::db {

// Writes the fixed starting rows through the executor it is handed, awaiting each statement before
// sending the next. The inserts use INSERT OR IGNORE, so a repeated run passes over rows whose key
// is already stored and leaves their counts, streaks and titles alone. The milestone catalogue is
// a local static, built on the first call and returned by reference, and seedMilestones walks it
// for its values. Because those inserts leave stored rows as they are, a new title for an existing
// code has to come through updateMilestoneTitles.
const std::vector<MilestoneSeed>& milestoneCatalogue() {
  static const std::vector<MilestoneSeed> catalogue{
      {"streak_3", "3-Day Streak", "streak"},
      {"streak_7", "Week Warrior", "streak"},
      {"streak_14", "Two-Week Run", "streak"},
      {"streak_30", "Monthly Master", "streak"},
      {"streak_100", "Century Reader", "streak"},
      {"streak_365", "Year of Pages", "streak"},
      {"first_book", "First Book", "book"},
      {"first_perfect_week", "Perfect Week", "calendar"},
      {"neuron_50", "Halfway there", "brain"},
      {"neuron_80", "Strong habits", "brain"},
      {"books_1", "First Chapter", "book"},
      {"books_5", "Five-Book Club", "book"},
      {"books_10", "Bookshelf Builder", "book"},
      {"books_25", "Quarter Century", "book"},
      {"books_50", "Half Hundred", "book"},
      {"books_75", "Bibliophile", "book"},
      {"books_100", "Centurion", "book"},
      {"books_150", "Tome Titan", "book"},
      {"books_200", "Library Legend", "book"},
      {"words_10k", "Word Taster", "words"},
      {"words_100k", "Six Figures", "words"},
      {"words_500k", "Half-Million", "words"},
      {"words_1m", "Millionaire", "words"},
      {"hours_1", "First Hour", "hours"},
      {"hours_10", "Ten Hour Mark", "hours"},
      {"hours_50", "Half Century", "hours"},
      {"hours_100", "Century Listener", "hours"},
      {"hours_500", "500 Club", "hours"},
      {"focus_readalong", "Read-Along Rookie", "focus"},
      {"focus_deep_10", "Deep Diver", "focus"},
      {"focus_night_owl", "Night Owl", "focus"},
      {"focus_early_bird", "Early Bird", "focus"},
      {"special_first_import", "My First Book", "special"},
      {"special_first_transcript", "Words Unlocked", "special"},
      {"special_goal_getter", "Goal Getter", "special"},
      {"special_perfect_week", "Perfect Week", "special"},
      {"special_marathon_day", "Marathon", "special"},
      {"special_comeback", "Comeback", "special"},
      {"special_genre_explorer", "Genre Explorer", "special"},
  };
  return catalogue;
}

QCoro::Task<void> seedActivityHours(SqlExecutor& ex) {
  const QString sql = QStringLiteral("INSERT OR IGNORE INTO activity_hours(hour_of_day, session_count) VALUES(?, 0)");
  for (qint64 hour = 0; hour < 24; ++hour) {
    SqlArgs args = sqlArgs(hour);
    // The SQL text is reused on each turn, and copying a QString only shares its data; the
    // arguments are moved away, so they are built anew for every hour.
    co_await ex.customStatement(sql, std::move(args));
  }
}

QCoro::Task<void> seedStreakRow(SqlExecutor& ex, bool withRestDays) {
  // One clock reading, in whole seconds, serves both time columns, so updated_at and
  // rest_days_since start out equal.
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  QString sql;
  SqlArgs args;
  if (withRestDays) {
    sql = QStringLiteral("INSERT OR IGNORE INTO streak_snapshot(id, current_streak, longest_streak, freezes_available, updated_at, rest_days_since) VALUES(1, 0, 0, 2, ?, ?)");
    args = sqlArgs(now, now);
  } else {
    // Leaves rest_days_since out of the column list, because SQLite rejects an insert that names a
    // column the table does not have yet.
    sql = QStringLiteral("INSERT OR IGNORE INTO streak_snapshot(id, current_streak, longest_streak, freezes_available, updated_at) VALUES(1, 0, 0, 2, ?)");
    args = sqlArgs(now);
  }
  co_await ex.customStatement(std::move(sql), std::move(args));
}

QCoro::Task<void> seedMilestones(SqlExecutor& ex) {
  const QString sql = QStringLiteral("INSERT OR IGNORE INTO milestones(code, title, icon_key) VALUES(?, ?, ?)");
  for (const MilestoneSeed& m : milestoneCatalogue()) {
    // The order must match the column list, since the placeholders are filled by position.
    SqlArgs args = sqlArgs(QString::fromUtf8(m.code), QString::fromUtf8(m.title), QString::fromUtf8(m.iconKey));
    co_await ex.customStatement(sql, std::move(args));
  }
}

QCoro::Task<void> updateMilestoneTitles(SqlExecutor& ex) {
  // Matches by code, so a file without that row changes nothing and raises no error. The titles
  // are literals here, apart from the catalogue, so a change to either title has to be made in
  // both places.
  co_await ex.customStatement(QStringLiteral("UPDATE milestones SET title = 'Halfway there' WHERE code = 'neuron_50'"));
  co_await ex.customStatement(QStringLiteral("UPDATE milestones SET title = 'Strong habits' WHERE code = 'neuron_80'"));
}

}  // namespace vn::db
