// Shows one child at a time and cross-fades to the next when its identity
// changes: old and new are stacked from the top left while the new one fades
// in and the old one out.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>

namespace vn::kit {

class CrossFadeSwitcher final : public QWidget {
 public:
  explicit CrossFadeSwitcher(QWidget* parent = nullptr);
  // Shows `next` (taken over). With the identity shown now it replaces the
  // child at once; with another one it fades over `duration` (none at zero).
  void show(QWidget* next, const QString& identity, std::chrono::milliseconds duration);
  QWidget* current() const { return current_; }
  QString identity() const { return identity_; }
  bool fading() const { return leaving_ != nullptr; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  using QWidget::show;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void place(QWidget* child);
  QPointer<QWidget> current_;
  QPointer<QWidget> leaving_;
  QString identity_;
  bool hasIdentity_ = false;
};

}  // namespace vn::kit
