// The Badges section of the profile modal: every badge by category with its
// date or progress, the "Next up" list, one badge's detail, and the loading
// and error views; and the recent-badges strip of the Listening section.
#pragma once

#include "desktop/features/badges/badge_collection.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vn::badges {

// floor((W + 8) / 120) clamped to 2..8.
int badgeGridColumns(double width);

class BadgesPane final : public QWidget {
 public:
  explicit BadgesPane(services::Registry& registry, QWidget* parent = nullptr);

 private:
  void rebuild();

  services::Registry& registry_;
  QPointer<QWidget> view_;
};

// The three badges earned last; nothing while loading, failed or empty.
class RecentBadgesStrip final : public QWidget {
 public:
  explicit RecentBadgesStrip(services::Registry& registry, QWidget* parent = nullptr);

 private:
  void rebuild();

  services::Registry& registry_;
  QPointer<QWidget> view_;
};

// The grid of a category's tiles: columns follow the width.
class BadgeGrid final : public QWidget {
 public:
  explicit BadgeGrid(std::vector<QWidget*> tiles, QWidget* parent = nullptr);
  int columns() const { return columns_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void place(int width);
  std::vector<QWidget*> tiles_;
  int columns_ = 2;
};

}  // namespace vn::badges
