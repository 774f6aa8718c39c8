// The demo insights: the invented history per scenario, the same for the
// same clock, served through the real queries.
#include <gtest/gtest.h>

#include "shared/core/db/app_database.h"
#include "shared/features/insights/mock_insights_repository.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/wait_until.h"

namespace vn::insights {
namespace {

using vn::test::await;
using vn::test::waitUntil;

// Fills in-memory libraries with invented listening history and checks them through plain SQL,
// then checks that the mock repository serves the same data. filled() opens a library and
// populates it for a given clock, while scalar() and text() reduce query results to values that
// can be compared. Since the generated rows depend on the clock passed in, each test fixes it at
// noon of a chosen day, in the time zone held by the fixture.
class DemoHistory : public ::testing::Test {
 protected:
  static QDateTime noon(QDate day) { return QDateTime(day, QTime(12, 0), Qt::LocalTime); }
  std::shared_ptr<db::AppDatabase> filled(const SyntheticInsightsData& data, QDateTime now) {
    auto db = vn::test::openMemoryLibrary();
    // Waits for every row to be written, so a caller can query the library at once.
    await(data.populate(db, now));
    return db;
  }
  static qint64 scalar(db::AppDatabase& db, const QString& sql) {
    const auto rows = await(db.customSelect(sql));
    // For counts and other integers only: std::get throws when the cell holds NULL, text or a
    // double.
    return std::get<qint64>(rows.at(0).values().at(0));
  }
  // Joins cells with commas and rows with line breaks, so whole tables compare as one string. NULL
  // becomes the word "null", distinct from empty text. Doubles print with six significant digits,
  // so smaller differences do not show. Row order is whatever the query gives, so queries with
  // several rows need an ORDER BY.
  static QString text(db::AppDatabase& db, const QString& sql) {
    const auto rows = await(db.customSelect(sql));
    QStringList out;
    for (const auto& row : rows) {
      QStringList cells;
      for (const auto& v : row.values()) {
        if (const auto* i = std::get_if<qint64>(&v)) cells << QString::number(*i);
        else if (const auto* d = std::get_if<double>(&v)) cells << QString::number(*d);
        else if (const auto* s = std::get_if<QString>(&v)) cells << *s;
        else cells << QStringLiteral("null");
      }
      out << cells.join(u',');
    }
    return out.join(u'\n');
  }

  // A fixture member, so the zone is set before a test body computes its first local time.
  vn::test::ScopedTimeZone zone{vn::test::kBerlinTz};
};

TEST_F(DemoHistory, TheFullHistoryIsTheSameForTheSameClockAndMovesWithIt) {
  const QDateTime now = noon(QDate(2024, 6, 8));
  auto a = filled(SyntheticInsightsData::full, now);
  auto b = filled(SyntheticInsightsData::full, now);
  const QString sessions = QStringLiteral("SELECT * FROM listening_sessions ORDER BY id");
  // Two separate libraries filled for the same instant must agree in every column of every
  // session.
  EXPECT_EQ(text(*a, sessions), text(*b, sessions));
  EXPECT_EQ(scalar(*a, QStringLiteral("SELECT COUNT(*) FROM books")), 60);
  EXPECT_EQ(scalar(*a, QStringLiteral("SELECT COUNT(*) FROM listening_sessions")), 1800);
  EXPECT_EQ(scalar(*a, QStringLiteral("SELECT COUNT(*) FROM comprehension_checkpoints")), 90);
  EXPECT_LE(scalar(*a, QStringLiteral("SELECT COUNT(*) FROM daily_word_stats")), 420);
  EXPECT_EQ(scalar(*a, QStringLiteral("SELECT COUNT(*) FROM books WHERE title LIKE '% (2)'")), 0) << "60 books: no suffix";
  // The numbers are padded with zeros, so the text order behind MIN and MAX is also the numeric
  // order: 1,800 sessions run from 00000 to 01799.
  EXPECT_EQ(text(*a, QStringLiteral("SELECT MIN(id), MAX(id) FROM listening_sessions")), "sess-00000,sess-01799");
  EXPECT_EQ(text(*a, QStringLiteral("SELECT MIN(id) FROM books")), "book-0000");
  EXPECT_EQ(text(*a, QStringLiteral("SELECT type, target_value FROM user_goals ORDER BY type")),
            "books_monthly,2\nbooks_weekly,1\nbooks_yearly,24\nwords_daily,4500");
  // 729 days back plus today makes 730 days, here from 10 June 2022. The days are stepped on the
  // date and midnight is taken afterwards, so changes of offset in between do not shift it.
  const qint64 start = QDateTime(QDate(2024, 6, 8).addDays(-729), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
  // The middle column is 1 when all milestones share one time; the last shows that this time is
  // three days after the start.
  EXPECT_EQ(text(*a, QStringLiteral("SELECT group_concat(code), MIN(earned_at) = MAX(earned_at), MIN(earned_at) "
                                    "FROM (SELECT * FROM earned_milestones ORDER BY code)")),
            QStringLiteral("books_1,hours_1,hours_10,special_first_import,streak_3,words_10k,1,%1").arg(start + 3 * 86'400));
  // Rules every generated row keeps.
  EXPECT_EQ(scalar(*a, QStringLiteral("SELECT COUNT(*) FROM books WHERE finished_at IS NOT NULL AND last_position_ms != duration_ms")), 0);
  EXPECT_EQ(scalar(*a, QStringLiteral("SELECT COUNT(*) FROM listening_sessions s JOIN books b ON b.id = s.book_id "
                                      "WHERE s.end_position_ms > b.duration_ms OR s.start_position_ms < 0")),
            0) << "a session that would run past the end starts the book again";
  // SQLite yields 0 or 1 for a comparison, so the stored flag can be compared with it directly.
  // The threshold is met from 150,000 ms on.
  EXPECT_EQ(scalar(*a, QStringLiteral("SELECT COUNT(*) FROM listening_sessions WHERE threshold_reached != "
                                      "(total_played_ms > 149999)")),
            0);
  // The end is exclusive. Both ends lie in summer time, so 730 × 86,400 seconds land exactly on
  // the midnight after today.
  EXPECT_EQ(scalar(*a, QStringLiteral("SELECT COUNT(*) FROM listening_sessions WHERE started_at < %1 OR started_at >= %2")
                           .arg(start)
                           .arg(start + 730 * 86'400)),
            0) << "every session within the two years ending today";

  auto later = filled(SyntheticInsightsData::full, noon(QDate(2024, 6, 9)));
  EXPECT_EQ(scalar(*later, QStringLiteral("SELECT MIN(started_at) FROM listening_sessions")) -
                scalar(*a, QStringLiteral("SELECT MIN(started_at) FROM listening_sessions")),
            86'400) << "a clock a day later shifts every date with it";
}

TEST_F(DemoHistory, TheSmallScenariosWriteWhatTheySay) {
  auto one = filled(SyntheticInsightsData::single, noon(QDate(2024, 6, 8)));
  // One row has four counts, in the order books, sessions, word days, checkpoints.
  EXPECT_EQ(text(*one, QStringLiteral("SELECT (SELECT COUNT(*) FROM books), (SELECT COUNT(*) FROM listening_sessions), "
                                      "(SELECT COUNT(*) FROM daily_word_stats), (SELECT COUNT(*) FROM comprehension_checkpoints)")),
            "1,1,1,0");
  // The empty scenario has no data set at all, rather than one that writes nothing.
  EXPECT_FALSE(SyntheticInsightsData::of(MockInsightsScenario::empty));
  EXPECT_EQ(toString(MockInsightsScenario::sparse), "MockInsightsScenario.sparse");
}

TEST_F(DemoHistory, TheRepositoryServesEveryFigureFromOneOpening) {
  InsightsConfig config;
  config.clock = [] { return noon(QDate(2024, 6, 8)); };
  MockInsightsRepository repo(MockInsightsScenario::full, config);
  auto summary = repo.watchDataSummary(TimeRange::all());
  auto books = repo.watchBookProgress();
  auto unknown = repo.watchBook(QStringLiteral("no-such-book"));
  // All three streams are opened before any has a value, so the wait covers watches that overlap
  // while the library is still being prepared.
  ASSERT_TRUE(waitUntil([&] { return summary->latest().hasValue() && books->latest().hasValue() && unknown->latest().hasValue(); }));
  EXPECT_EQ(summary->latest().value->sessionCount, 1800);
  EXPECT_FALSE(books->latest().value->books.empty());
  EXPECT_TRUE(unknown->latest().value->deleted) << "an id the demo does not hold reads as a missing book";
  const auto db = repo.database();
  ASSERT_TRUE(db);
  EXPECT_EQ(repo.watchOverview(TimeRange::all()) != nullptr, true);
  // The watch just made must not have opened a second library: the pointer is the same as before.
  EXPECT_EQ(repo.database(), db) << "later watches share the opening";
  repo.dispose();
  // The local db still holds a reference, so this shows that the repository let go of its own, not
  // that the library is gone.
  EXPECT_FALSE(repo.database());

  MockInsightsRepository empty(MockInsightsScenario::empty, config);
  auto none = empty.watchDataSummary(TimeRange::all());
  ASSERT_TRUE(waitUntil([&] { return none->latest().hasValue(); }));
  EXPECT_EQ(none->latest().value->sessionCount, 0);
  // The full history writes goals as well, so a count of zero sessions alone would not prove that
  // nothing was generated.
  EXPECT_EQ(scalar(*empty.database(), QStringLiteral("SELECT COUNT(*) FROM user_goals")), 0);
}

}  // namespace
}  // namespace vn::insights
