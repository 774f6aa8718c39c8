// Hosts a screen element shared with the phone app (the reading nook, the
// insights tab bar) inside the desktop window: in the phone app's light or
// dark theme, following the desktop's brightness, with the family "Inter",
// on a transparent surface. A change of brightness fades from the old look
// to the new over 200 ms.
#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace vn::playback {

class PhoneWidgetHost final : public QWidget {
 public:
  // A child built before the host finds the phone theme once it is placed
  // here; one built with the host as its parent finds it from the start.
  explicit PhoneWidgetHost(QWidget* child = nullptr, QWidget* parent = nullptr);
  void setChild(QWidget* child);
  QWidget* child() const { return child_; }
  bool dark() const { return dark_; }
  // The fade of the old look, for stepping it by hand.
  QVariantAnimation* themeFade() const { return fade_; }

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyTheme();
  void fadeFrom(QPixmap before);
  QWidget* child_ = nullptr;
  bool dark_ = false;
  QWidget* veil_ = nullptr;
  QPixmap before_;
  qreal veilOpacity_ = 0;
  QVariantAnimation* fade_ = nullptr;
};

}  // namespace vn::playback
