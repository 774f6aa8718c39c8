// Small pieces the transcription screens share: a turning ring for a value
// still on its way, an icon mark in a colour, and the swap of a widget's
// rebuilt content.
#pragma once

#include "desktop/ui/kit/paint/vn_icon.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

class QLayout;

namespace vn::transcription {

// The marks of a done and of a failed state.
inline constexpr kit::VnIcon kCheckCircle{0x2714};
inline constexpr kit::VnIcon kExclamationCircle{0x0021};

class WaitRing final : public QWidget {
 public:
  explicit WaitRing(int size, QWidget* parent);

 protected:
  void showEvent(QShowEvent*) override { turn_.start(80); }
  void hideEvent(QHideEvent*) override { turn_.stop(); }
  void paintEvent(QPaintEvent*) override;

 private:
  QTimer turn_;
  int angle_ = 0;
};

// `icon` at `size` points in `color`.
class IconMark final : public QWidget {
 public:
  IconMark(kit::VnIcon icon, int size, QColor color, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  kit::VnIcon icon_;
  QColor color_;
};

// Puts a fresh content widget into `layout` in place of `old`. The old one
// may still be running the handler that asked for this, so it is hidden,
// taken out and deleted on the next turn.
QWidget* replaceContent(QLayout* layout, QWidget* owner, QWidget* old);

}  // namespace vn::transcription
