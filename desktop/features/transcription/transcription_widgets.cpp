// The shared small pieces.
#include "desktop/features/transcription/transcription_widgets.h"

#include "desktop/theme/vn_context.h"

#include <QLayout>
#include <QPainter>

namespace vn::transcription {

// Draws a turning ring and a coloured icon, and swaps rebuilt content in a layout. The ring's
// timer runs between its show and hide events, and each tick moves the angle that the next paint
// reads.
WaitRing::WaitRing(int size, QWidget* parent) : QWidget(parent) {
  setFixedSize(size, size);
  connect(&turn_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 30) % 360;
    update();
  });
}

void WaitRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(desktoptheme::VnContext::vn(this).accent, 2);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the negated start turns the
  // ring clockwise. At 30 degrees per 80 ms tick a full turn takes 12 ticks, or 960 ms.
  p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
}

IconMark::IconMark(kit::VnIcon icon, int size, QColor color, QWidget* parent)
    : QWidget(parent), icon_(icon), color_(std::move(color)) {
  setFixedSize(size, size);
}

void IconMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kit::paintIcon(p, icon_, QRectF(rect()), width(), color_);
}

QWidget* replaceContent(QLayout* layout, QWidget* owner, QWidget* old) {
  if (old) {
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  auto* fresh = new QWidget(owner);
  layout->addWidget(fresh);
  return fresh;
}

}  // namespace vn::transcription
