// Lays cards side by side in proportional widths and gives them all the
// height of the tallest, so the cards of one row line up top and bottom.
#pragma once

#include <QWidget>

#include <vector>

namespace vn::insightsscreen {

// The height `w` needs at `width`: its height for the width, else its size
// hint, and never below its minimum.
int naturalHeight(const QWidget* w, int width);

class EqualHeightRow final : public QWidget {
 public:
  static constexpr int kGap = 24;
  // One span per child: its share of the width after the gaps. Narrower than
  // `stackBelow` the children stand one under the other, full width, with the
  // gap between them.
  EqualHeightRow(std::vector<QWidget*> children, std::vector<int> spans, QWidget* parent = nullptr, int stackBelow = 0);
  bool stacked() const { return stacked(width()); }

  // Each child's span × the width left after the gaps / the sum of the spans (0 for a sum of 0).
  static std::vector<int> widths(const std::vector<int>& spans, int maxWidth, int gap = kGap);
  // The tallest child at its width: every child is laid out at this height.
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  const std::vector<QWidget*>& cells() const { return children_; }

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void place();
  bool stacked(int width) const { return width < stackBelow_; }
  std::vector<QWidget*> children_;
  std::vector<int> spans_;
  int stackBelow_;
};

}  // namespace vn::insightsscreen
