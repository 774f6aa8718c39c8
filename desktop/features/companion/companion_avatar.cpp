// The companion's picture: a tinted disc with eyes, or its glyph when small.
#include "desktop/features/companion/companion_avatar.h"

#include <QPainter>

#include <cmath>

#include "desktop/theme/vn_context.h"

namespace vn::desktopcompanion {

using companion::CompanionSpec;
using companion::CompanionTint;

namespace {

constexpr qreal kCompactBelow = 40;

// The disc of the tint in the light or the dark theme.
QColor tintColor(CompanionTint tint, bool dark) {
  return QColor::fromRgba(dark ? companion::companionTintDarkDisc(tint) : companion::companionTintLight(tint));
}

}  // namespace

CompanionAvatar::CompanionAvatar(CompanionSpec spec, qreal size, CompanionAvatarOptions options, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), size_(size), options_(options), blink_(options.blink) {
  setObjectName(QStringLiteral("companion-avatar"));
  // A picture only: the pointer and the screen reader pass through it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(sizeHint());
  if (blink_) connect(blink_, &services::NotifierBase::changed, this, qOverload<>(&QWidget::update));
}

bool CompanionAvatar::glyphOnly() const { return options_.glyphOnly.value_or(size_ < kCompactBelow); }

bool CompanionAvatar::eyesClosed() const { return blink_ && blink_->tick() % kBlinkEvery == kBlinkEvery - 1; }

QSize CompanionAvatar::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void CompanionAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = desktoptheme::VnContext::vn(this);
  const QRectF disc(0.5, 0.5, size_ - 1, size_ - 1);
  p.setPen(options_.dark ? QPen(palette.textPrimary, 1) : Qt::NoPen);
  p.setBrush(tintColor(spec_.tint, options_.dark));
  p.drawEllipse(disc);
  const QColor ink = options_.dark ? palette.textPrimary : QColor(0xFF2B2622);
  if (glyphOnly()) {
    QFont f = desktoptheme::VnTypeContext::type(this).label().font();
    f.setPixelSize(std::max(1, static_cast<int>(size_ * 0.45)));
    p.setFont(f);
    p.setPen(ink);
    p.drawText(disc, Qt::AlignCenter, spec_.id.left(1).toUpper());
    return;
  }
  const qreal eye = size_ * 0.08;
  const qreal y = size_ * 0.45;
  p.setPen(QPen(ink, std::max<qreal>(1, eye / 2), Qt::SolidLine, Qt::RoundCap));
  p.setBrush(ink);
  for (const qreal x : {size_ * 0.36, size_ * 0.64}) {
    if (eyesClosed()) {
      p.drawLine(QPointF(x - eye, y), QPointF(x + eye, y));
    } else {
      p.drawEllipse(QPointF(x, y), eye, eye);
    }
  }
}

}  // namespace vn::desktopcompanion
