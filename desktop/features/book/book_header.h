// The header of a book's page: the cover beside (or above) the header text,
// the byline, the statistics, the long-audiobook chip and its dialog, and the
// status lines. The band, the text, the byline, the cover size and the
// statistics are shared with the catalogue's book page.
#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "desktop/data/repositories/library_models.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/controls/vn_pressable.h"

namespace vn::services {
class Registry;
}
namespace vn::platform {
enum class VnPlatform;
}

namespace vn::bookscreen {

using repositories::Book;
using repositories::TranscriptStatus;

// 232 for an unbounded height; else the height less 240, within 140..232.
int bookCoverFor(std::optional<qreal> availableHeight);

// The page's layout classes for the space it gets and the window's width.
struct BookLayout {
  qreal gutter = 24;
  bool narrow = false;
  bool isShort = false;
  int coverSize = 232;
  bool operator==(const BookLayout&) const = default;
  static BookLayout measure(const QSizeF& available, qreal windowWidth);
};

// "by Jo", "by Jo, read by Ann", "Read by Ann", or none when both are blank.
std::optional<QString> bookBylineText(const QString& author, const std::optional<QString>& narrator);
// The byline (at most 2 lines) keyed `key`, or none.
QWidget* bookByline(QWidget* context, const QString& author, const QString& key, const std::optional<QString>& narrator,
                    QWidget* parent = nullptr);

// The cover and the text side by side (aligned at the bottom), or stacked
// with the cover at most 200.
class BookHeaderBand final : public QWidget {
 public:
  static constexpr int kStackedMax = 200;
  static constexpr int kMin = 140;
  using CoverBuilder = std::function<QWidget*(int size, QWidget* parent)>;

  BookHeaderBand(const CoverBuilder& cover, int coverSize, bool stacked, QWidget* text, QWidget* parent = nullptr);
  int shownCoverSize() const { return shown_; }
  bool stacked() const { return stacked_; }

 private:
  int shown_;
  bool stacked_;
};

class BookHeaderText final : public QWidget {
 public:
  BookHeaderText(const QString& title, const QString& titleKey, QWidget* stats, std::vector<QWidget*> chips,
                 QWidget* byline, QWidget* meta, bool compact, QWidget* parent = nullptr);
};

// Length, Chapters (at least 1), then Year, or else Added ("5 Mar" this
// year, "Mar 2023" before) for a time after 1970.
std::vector<kit::StatItem> bookStats(const Book& book, const QDateTime& now);
kit::StatsStrip* makeBookStatsStrip(const Book& book, const QDateTime& now, QWidget* parent = nullptr);

// The job's status when there is a job, else the book's own.
TranscriptStatus effectiveTranscriptStatus(const Book& book, const std::optional<repositories::TranscriptionJob>& job);
// At least two hours long and not transcribed.
bool showsLongBookNote(const Book& book, TranscriptStatus effective);

// The "Long audiobook" pill (key "long-chip"), which opens the long-audiobook
// dialog; it hides itself while the note is not due.
class LongBookChip final : public kit::VnPressable {
 public:
  LongBookChip(services::Registry& registry, Book book, QWidget* parent = nullptr);

 protected:
  void paintContent(QPainter& p, const QRectF& content, const kit::VnStates& states) override;
  QSizeF contentSizeHint() const override;

 private:
  void follow();
  services::Registry& registry_;
  Book book_;
};

QString longBookDialogBody(platform::VnPlatform platform);
// "Heads up: long audiobook" with one "Got it".
QCoro::Task<void> showLongBookDialog(QWidget* context, platform::VnPlatform platform);

struct MetaLine {
  QString key;
  QString text;
  bool operator==(const MetaLine&) const = default;
};
// The status lines under the byline: "Sent from your phone", then the
// importing, finished or listened line.
std::vector<MetaLine> bookMetaLines(const Book& book, bool sentFromPhone);

}  // namespace vn::bookscreen
