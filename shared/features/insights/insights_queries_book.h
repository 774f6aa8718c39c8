// The book side of the insights figures: one book's listening history and
// checkpoints, every book's progress with a finish forecast at the recent
// pace, the time per book in a period and the time per genre. Only sessions
// with played time count.
#pragma once

#include "shared/features/insights/insights_context.h"
#include "shared/features/insights/insights_queries_period.h"

#include <optional>
#include <vector>

namespace vn::insights {

struct BookSessionPoint {
  QDateTime startedAt;
  qint64 totalPlayedMs = 0;
  qint64 startPositionMs = 0;
  std::optional<qint64> endPositionMs;
  double playbackSpeed = 0.0;
  qint64 pauseCount = 0;
  qint64 seekBackCount = 0;
  bool operator==(const BookSessionPoint&) const = default;
};

struct CheckpointPoint {
  QDateTime askedAt;
  qint64 sectionStartMs = 0;
  std::optional<qint64> selfScore;
  std::optional<QString> mainPointNote;
  bool operator==(const CheckpointPoint&) const = default;
};

struct BookInsights {
  QString bookId;
  QString title;
  std::optional<QString> author;
  std::optional<QString> genre;
  bool deleted = true;
  qint64 durationMs = 0;
  double progress = 0.0;
  qint64 listenedMs = 0;
  qint64 sessionCount = 0;
  qint64 readAlongMs = 0;
  std::optional<double> avgSpeed;
  std::optional<QDateTime> firstListenedAt;
  std::vector<BookSessionPoint> sessions;  // the latest ones, oldest first
  std::vector<CheckpointPoint> checkpoints;
  std::optional<double> avgSelfScore;
  bool operator==(const BookInsights&) const = default;
};

enum class BookStatus { inProgress, finished };
enum class ForecastStatus { onTrack, stalled, finished, deleted };
enum class PaceBasis { none, last7Days, last30Days };

struct BookForecast {
  ForecastStatus status = ForecastStatus::stalled;
  std::optional<LocalDate> finishDate;
  std::optional<qint64> daysLeft;
  double msPerDay = 0.0;
  PaceBasis basis = PaceBasis::none;

  static BookForecast constant(ForecastStatus status) { return BookForecast{status, {}, {}, 0.0, PaceBasis::none}; }
  bool operator==(const BookForecast&) const = default;
};

struct BookProgress {
  QString id;
  std::optional<QString> coverPath;
  std::optional<QString> coverTemplateId;
  bool deleted = false;
  BookStatus status = BookStatus::inProgress;
  std::optional<QDateTime> finishedAt;
  double progress = 0.0;
  qint64 remainingMs = 0;  // listening time left at the book's pace speed
  std::optional<QDateTime> lastListenedAt;
  BookForecast forecast;
  bool operator==(const BookProgress&) const = default;
};

struct BookProgressList {
  std::vector<BookProgress> books;  // in progress, then finished, then deleted
  bool operator==(const BookProgressList&) const = default;
};

struct BookTime {
  QString id;
  QString title;
  std::optional<QString> author;
  bool deleted = false;
  qint64 ms = 0;
  double share = 0.0;
  bool operator==(const BookTime&) const = default;
};

struct BookBreakdown {
  TimeRange range;
  std::vector<BookTime> books;  // most time first
  qint64 totalMs = 0;
  bool operator==(const BookBreakdown&) const = default;
};

struct GenreSlice {
  std::optional<QString> genre;  // none for books without one
  qint64 ms = 0;
  double share = 0.0;
  qint64 books = 0;
  bool operator==(const GenreSlice&) const = default;
};

struct GenreMix {
  TimeRange range;
  std::vector<GenreSlice> slices;  // most time first
  Readiness readiness = Readiness::empty;
  bool operator==(const GenreMix&) const = default;
};

// The most sessions a book's history lists.
inline constexpr int kBookSessionPoints = 500;

QCoro::Task<BookInsights> computeBookInsights(const InsightsContext& ctx, QString bookId);
QCoro::Task<BookProgressList> computeBookProgress(const InsightsContext& ctx);
QCoro::Task<BookBreakdown> computeBookBreakdown(const InsightsContext& ctx, TimeRange range, int limit);
QCoro::Task<GenreMix> computeGenreMix(const InsightsContext& ctx, TimeRange range);

// Whether a book has had enough listening for its session charts.
bool isEngagementTrendEligible(qint64 sessionCount, qint64 listenedMs);

}  // namespace vn::insights
