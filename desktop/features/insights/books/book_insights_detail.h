// One book's listening: how much of it has been heard, where each session
// started and stopped, its pauses and rewinds, and its comprehension
// checkpoints. The books view shows it under a header; the book page's
// Insights tab embeds it on bare cards parted by lines, with a short progress
// line in the header's place.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/features/insights/insights_queries_book.h"

#include <QWidget>

#include <optional>
#include <set>
#include <vector>

namespace vn::insightsscreen {

using insights::LocalDate;

// The sessions a book's charts show (the last 80), how many of all its
// sessions went back to hear a part again, and which shown ones did.
struct SessionView {
  static constexpr int kShown = 80;
  std::vector<insights::BookSessionPoint> shown;
  qint64 wentBack = 0;
  std::set<int> wentBackShown;
  static SessionView of(const insights::BookInsights& book);
  // Where a session stopped: its end position, else its start plus its played time.
  static qint64 endOf(const insights::BookSessionPoint& s);
};

// The book's figures: listened, sessions, read along and speed.
QWidget* makeBookStats(const insights::BookInsights& book, const LocalDate& today, bool embedded, QWidget* parent);
QWidget* makeSessionsCard(const insights::BookInsights& book, const LocalDate& today, bool embedded, QWidget* parent);
QWidget* makePausesCard(const insights::BookInsights& book, const LocalDate& today, bool embedded, QWidget* parent);
QWidget* makeCheckpointRow(const insights::CheckpointPoint& checkpoint, qint64 durationMs, const LocalDate& today,
                           QWidget* parent);
// The rating word of a checkpoint's score ("Skipped" without one).
QString ratingWord(const std::optional<qint64>& score);

// The checkpoints card: the first five, or all after "Show all".
class CheckpointsCard final : public QWidget {
 public:
  static constexpr size_t kFirst = 5;
  CheckpointsCard(insights::BookInsights book, LocalDate today, bool embedded, QWidget* parent = nullptr);
  bool expanded() const { return expanded_; }
  void toggle();

 private:
  void build();
  QString choiceKey() const;
  insights::BookInsights book_;
  LocalDate today_;
  bool embedded_;
  bool expanded_ = false;
};

// The detail of `bookId`, keyed "book-detail-<id>" once its insights arrived.
// `embedded`: bare cards parted by lines; `header`: cover, title and ring on top.
QWidget* makeBookInsightsDetail(services::Registry& registry, const QString& bookId, bool embedded, bool header,
                                QWidget* parent);

}  // namespace vn::insightsscreen
