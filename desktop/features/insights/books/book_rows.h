// The rows of the insights book lists: the books card's rows with their
// column headings, the side list's rows, and the "All books" back button of
// the narrow books view. Each row is a pressable surface that opens a book.
#pragma once

#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/features/insights/insights_queries_book.h"

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;

namespace vn::kit {
class VnClampedText;
}

namespace vn::insightsscreen {

using insights::LocalDate;

// The columns the books card's heading and rows share.
struct BookColumns {
  static constexpr int kCover = 40;
  static constexpr int kCoverGap = 12;
  static constexpr int kGap = 12;
  static constexpr int kListened = 96;
  static constexpr int kFinish = 168;
  static constexpr int kBookShare = 5;
  static constexpr int kProgressShare = 3;
  static constexpr int kPadX = 8;
  static constexpr int kPadY = 8;
  // Lays `book`, `listened`, `progress` and `finish` (none hides it) out in `row` after the cover slot.
  static void arrange(QBoxLayout* row, QWidget* cover, QWidget* book, QWidget* listened, QWidget* progress, QWidget* finish);
};

// The column headings of the books card, hidden from assistive technology.
class BookHeaderRow final : public QWidget {
 public:
  BookHeaderRow(bool showFinish, QWidget* parent = nullptr);
  void setShowFinish(bool show);

 private:
  QWidget* finish_;
};

class BookRow final : public kit::VnPressable {
 public:
  static constexpr int kMeterHeight = 4;
  static constexpr double kDelayStep = 0.06;
  static constexpr double kMaxDelay = 0.4;
  BookRow(const insights::BookTime& book, const std::optional<insights::BookProgress>& progress, const LocalDate& today,
          bool showFinish, int index, std::function<void()> onTap, QWidget* parent = nullptr);
  void setShowFinish(bool show);
  bool showFinish() const { return showFinish_; }
  // What a screen reader says for the row.
  static QString spokenLabel(const insights::BookTime& book, const std::optional<insights::BookProgress>& progress,
                             const LocalDate& today);
  // The meter's start, as a share of its reveal.
  static double meterDelay(int index);

 protected:
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& states) override;
  void statesChanged() override;
  QSizeF contentSizeHint() const override;

 private:
  QWidget* finish_;
  bool showFinish_;
  kit::AnimatedValue hover_;
};

class ListRow final : public kit::VnPressable {
 public:
  static constexpr int kMinHeight = 56;
  static constexpr int kLeading = 36;
  static constexpr int kMeterHeight = 3;
  static constexpr double kHoverShare = 0.6;
  struct Spec {
    QString title;
    QString subtitle;
    std::optional<QString> spokenSubtitle;
    QWidget* leading = nullptr;
    bool selected = false;
    std::optional<double> listened;
    bool removed = false;
  };
  ListRow(Spec spec, std::function<void()> onTap, QWidget* parent = nullptr);
  bool selected() const { return selected_; }
  static QString spokenLabel(const Spec& spec);

 protected:
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& states) override;
  void statesChanged() override;
  QSizeF contentSizeHint() const override;

 private:
  bool selected_;
  kit::AnimatedValue tint_;
};

// "All books", with a chevron to the left.
class BackButton final : public kit::VnPressable {
 public:
  static constexpr double kIconSize = 16;
  static constexpr double kGap = 6;
  static constexpr double kPadX = 10;
  static constexpr double kPadY = 6;
  explicit BackButton(std::function<void()> onTap, QWidget* parent = nullptr);

 protected:
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& states) override;
  void statesChanged() override;
  QSizeF contentSizeHint() const override;

 private:
  kit::AnimatedValue hover_;
};

}  // namespace vn::insightsscreen
