// A real in-memory library with books, listening sessions and checkpoints
// written by SQL, a fixed clock in Berlin, and a registry whose insights come
// from the real repository over that library.
#pragma once

#include <QDateTime>
#include <QWidget>
#include <gtest/gtest.h>

#include "desktop/data/insights/insights_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/database_provider.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/recording_announcer/recording_announcer.h"
#include "tests/support/scoped_time_zone.h"

#include <memory>

namespace vn::insightsscreen::test {

// Supplies insights tests with an in-memory library, SQL helpers to fill it and a registry that
// reads from it. Tests first insert books, then sessions and checkpoints that name them, and call
// makeRegistry to connect the library, the fixed clock and the announcer. The helpers share one
// counter for row ids, and times of day depend on the Berlin zone held for the life of the
// fixture.
inline constexpr qint64 kMinute = 60'000;

class InsightsData : public ::testing::Test {
 protected:
  // Saturday 8 June 2024, 15:00.
  static QDateTime now() { return QDateTime(QDate(2024, 6, 8), QTime(15, 0), Qt::LocalTime); }
  // Returns seconds, while durations and positions are in milliseconds. Days are stepped on the
  // calendar, so the hour stays as given: at(2, 20) is 6 June, 20:00 in Berlin.
  static qint64 at(int daysAgo, int hour) {
    return QDateTime(QDate(2024, 6, 8).addDays(-daysAgo), QTime(hour, 0), Qt::LocalTime).toSecsSinceEpoch();
  }
  void exec(const QString& sql) { vn::test::await(db->customStatement(sql)); }
  // The position is fixed at 2 hours, which is 20% of the default 10. Texts are put between single
  // quotes as they are, so they must not contain one.
  void book(const QString& id, const QString& title, const QString& genre, qint64 durationMs = 10 * 60 * kMinute) {
    exec(QStringLiteral("INSERT INTO books(id, title, author, audio_path, duration_ms, added_at, last_position_ms, genre) "
                        "VALUES('%1', '%2', 'An Author', '/a.mp3', %3, 0, %4, '%5')")
             .arg(id, title)
             .arg(durationMs)
             .arg(2 * 60 * kMinute)
             .arg(genre));
  }
  // The end position is the start plus the time played, whatever the speed.
  void session(const QString& bookId, qint64 start, qint64 ms, qint64 position = 0, double speed = 1.0, int pauses = 2,
               int rewinds = 0) {
    exec(QStringLiteral("INSERT INTO listening_sessions(id, book_id, started_at, total_played_ms, start_position_ms, "
                        "end_position_ms, pause_count, seek_back_count, playback_speed) "
                        "VALUES('s%1', '%2', %3, %4, %5, %6, %7, %8, %9)")
             .arg(++count_)
             .arg(bookId)
             .arg(start)
             .arg(ms)
             .arg(position)
             .arg(position + ms)
             .arg(pauses)
             .arg(rewinds)
             .arg(speed));
  }
  // Refers to session s1, so the first row drawn from the counter has to be a session: a
  // checkpoint written first would take 1 and leave the session as s2. A missing score is written
  // as NULL.
  void checkpoint(const QString& bookId, qint64 askedAt, qint64 sectionStartMs, std::optional<int> score) {
    exec(QStringLiteral("INSERT INTO comprehension_checkpoints(id, book_id, session_id, asked_at, section_start_ms, "
                        "section_end_ms, self_score) VALUES('c%1', '%2', 's1', %3, %4, %5, %6)")
             .arg(++count_)
             .arg(bookId)
             .arg(askedAt)
             .arg(sectionStartMs)
             .arg(sectionStartMs + 10 * kMinute)
             .arg(score ? QString::number(*score) : QStringLiteral("NULL")));
  }
  void makeRegistry(std::vector<services::Override> more = {}) {
    std::vector<services::Override> overrides{
        repositories::clockProvider.overrideWithValue([] { return now(); }),
        db::databaseProvider.overrideWith([this](services::Ref&) { return db; }),
        kit::announcerProvider.overrideWithValue(std::shared_ptr<kit::Announcer>(announcer))};
    // The real repository is added only when nothing is passed; a caller with overrides of its own
    // has to include one for the repository.
    if (more.empty()) more.push_back(insights::insightsRepositoryProvider.overrideWith(insights::realInsightsRepository));
    overrides.insert(overrides.end(), more.begin(), more.end());
    registry = std::make_unique<services::Registry>(std::move(overrides));
  }
  // A child of a kind without meta-object of its own, found by its key.
  template <class W = QWidget>
  static W* find(const QObject* parent, const QString& key) {
    for (QWidget* w : parent->findChildren<QWidget*>(key)) {
      // Visibility is judged relative to the window, so a widget counts even if the window itself
      // is not shown, while one on a hidden view is passed over.
      if (auto* t = dynamic_cast<W*>(w); t && w->isVisibleTo(w->window())) return t;
    }
    return nullptr;
  }

  // Declared first, so the zone is set before the other members are built and restored after they
  // are gone.
  vn::test::ScopedTimeZone zone{vn::test::kBerlinTz};
  std::shared_ptr<db::AppDatabase> db = vn::test::openMemoryLibrary();
  std::shared_ptr<vn::test::RecordingAnnouncer> announcer = std::make_shared<vn::test::RecordingAnnouncer>();
  std::unique_ptr<services::Registry> registry;
  int count_ = 0;
};

}  // namespace vn::insightsscreen::test
