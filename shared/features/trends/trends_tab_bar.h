// The tab bar of the trends screen: "This week", "Habits" and "Books" side by
// side over a thin rule, the chosen one in the accent with a short line under
// it that grows in as the choice moves; and the pinned header that holds it.
#pragma once

#include "shared/features/trends/screen_scale.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>

class QVariantAnimation;

namespace vn::trends {

// One tab: its text on one line, shrunk to fit; a button for screen readers,
// checked while selected.
class TrendsTab final : public QAbstractButton {
 public:
  TrendsTab(const QString& text, bool selected, ScreenScale scale, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return isChecked(); }
  // The indicator's width now (it moves to 64 w or 0).
  double indicatorWidth() const { return indicator_; }
  // The text size that fits `width`: 16 sp, less when the text is wider.
  double fittedTextSize(double width) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void nextCheckState() override {}

 private:
  ScreenScale scale_;
  double indicator_;
  QVariantAnimation* animation_;
};

class TrendsTabBar final : public QWidget {
 public:
  static constexpr double kBarHeight = 48;   // h
  static constexpr double kTabHeight = 47;   // h
  static constexpr double kIndicatorWidth = 64;  // w
  static constexpr double kIndicatorHeight = 2;
  static constexpr double kFontSize = 16;    // sp
  static constexpr int kIndicatorMs = 160;
  static constexpr double kRuleWidth = 0.5;

  // Tabs 0 "This week", 1 "Habits", 2 "Books" from the string catalogue.
  TrendsTabBar(int selectedIndex, std::function<void(int)> onSelect, ScreenScale scale = {}, QWidget* parent = nullptr);
  void setSelectedIndex(int index);
  int selectedIndex() const { return selected_; }
  TrendsTab* tab(int i) const { return tabs_[static_cast<size_t>(i)]; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::array<TrendsTab*, 3> tabs_{};
  int selected_;
};

// The pinned header of the trends screen: the bar on the scene background, 48 h high.
class TrendsTabHeader final : public QWidget {
 public:
  TrendsTabHeader(int selectedIndex, std::function<void(int)> onSelect, ScreenScale scale = {}, QWidget* parent = nullptr);
  TrendsTabBar* bar() const { return bar_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TrendsTabBar* bar_;
};

}  // namespace vn::trends
