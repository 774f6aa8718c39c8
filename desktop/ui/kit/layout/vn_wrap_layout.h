// A row of items that wraps onto further runs when the width runs out, with
// its own spacing between items and between runs; each run's items are
// centred vertically in it.
#pragma once

#include <QLayout>
#include <QList>

namespace vn::kit {

class VnWrapLayout final : public QLayout {
 public:
  VnWrapLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
  ~VnWrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in `rect` (only measuring unless `apply`); the height used.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int horizontal_;
  int vertical_;
};

}  // namespace vn::kit
