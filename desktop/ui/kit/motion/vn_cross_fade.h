// Switches between views with a cross-fade: the incoming view fades in while
// the outgoing one, stacked with it and aligned to the top, fades out, each
// over its own duration through VnMotion::of (at once under reduced motion).
#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>

class QGridLayout;

namespace vn::kit {

class VnCrossFade final : public QWidget {
 public:
  using ms = std::chrono::milliseconds;
  VnCrossFade(ms in, ms out, QWidget* parent = nullptr);

  // Shows `next` in place of the current view. The outgoing view is deleted
  // once faded out, or only hidden when `keepOld` (its owner shows it again).
  void setChild(QWidget* next, bool keepOld = false);
  QWidget* child() const { return current_; }
  // The view fading out, while one does.
  QWidget* leaving() const { return leaving_; }

 private:
  void fade(QWidget* w, double from, double to, ms duration, bool thenDrop, bool deleteAfter);
  QGridLayout* grid_;
  ms in_, out_;
  QPointer<QWidget> current_;
  QPointer<QWidget> leaving_;
};

}  // namespace vn::kit
