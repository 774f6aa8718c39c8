// The drop overlay's veil, outline and card.
#include "desktop/shell/drop_overlay.h"

#include <QPainter>

#include "desktop/shell/shell_icons.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/paint/vn_paint.h"

namespace vn::shell {

using desktoptheme::VnContext;

namespace {
constexpr qreal kInset = 24;
constexpr qreal kOutline = 2;
constexpr qreal kRadius = 16;
constexpr qreal kPadX = 48;
constexpr qreal kPadY = 40;
constexpr qreal kIcon = 40;
constexpr qreal kIconGap = 16;
constexpr qreal kTextGap = 8;
const QString kTitle = QStringLiteral("Drop to add audiobooks");
const QString kSubtitle = QStringLiteral("Audio files, or a folder of them");
}  // namespace

// The overlay starts hidden and lets the pointer through. The fade only feeds setShown, which is
// the one place where opacity and visibility change.
DropOverlay::DropOverlay(QWidget* parent) : QWidget(parent), fade_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("drop-overlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(kTitle + QStringLiteral(". ") + kSubtitle);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setShown(v.toReal()); });
  hide();
}

void DropOverlay::setShown(qreal shown) {
  shown_ = shown;
  // Visibility follows the opacity, so the overlay stays up through the fade-out and hides when
  // the value reaches 0.
  setVisible(shown_ > 0);
  update();
}

void DropOverlay::setDragging(bool dragging) {
  // Drag events repeat while the pointer moves; without this check each repeat would restart the
  // fade.
  if (dragging == dragging_) return;
  dragging_ = dragging;
  // Takes the pointer only while files are dragged over the window.
  setAttribute(Qt::WA_TransparentForMouseEvents, !dragging);
  const auto duration = desktoptheme::VnMotion::of(this, std::chrono::milliseconds(kFade));
  fade_->stop();
  const qreal target = dragging ? 1.0 : 0.0;
  // A duration of zero means no motion: the end state is set directly. The fade was stopped above,
  // so no late value can overwrite it.
  if (duration.count() == 0) {
    setShown(target);
    return;
  }
  // The fade starts from the present opacity, so a drag that leaves halfway does not jump: from
  // 0.4 it runs 0.4 to 0, over the full duration.
  fade_->setStartValue(shown_);
  fade_->setEndValue(target);
  fade_->setDuration(static_cast<int>(duration.count()));
  fade_->start();
}

void DropOverlay::paintEvent(QPaintEvent*) {
  const qreal t = shown();
  if (t <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // This opacity multiplies everything drawn below, the veil's own 0.86 included: halfway through
  // the fade the veil is at 0.5 × 0.86 = 0.43.
  p.setOpacity(t);
  const auto& palette = VnContext::vn(this);
  const auto type = desktoptheme::VnTypeContext::type(this);
  p.fillRect(rect(), kit::withAlpha(palette.canvas, kVeilOpacity));
  p.setPen(QPen(palette.accent, kOutline));
  p.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so the path lies half a stroke further in: 24 + 1 = 25, and the
  // 2 wide line covers 24 to 26 from the edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(kInset + kOutline / 2, kInset + kOutline / 2, -kInset - kOutline / 2,
                                            -kInset - kOutline / 2),
                    kRadius, kRadius);

  const auto title = type.h1();
  const auto subtitle = type.caption();
  const QSizeF titleSize = kit::measureText(kTitle, title);
  const QSizeF subtitleSize = kit::measureText(kSubtitle, subtitle);
  // The widest of icon, title and subtitle sets the card's width. A title 300 wide, if widest,
  // gives 300 + 2 × 48 = 396.
  const qreal inner = std::max({kIcon, titleSize.width(), subtitleSize.width()});
  const QSizeF card(inner + 2 * kPadX, kIcon + kIconGap + titleSize.height() + kTextGap + subtitleSize.height() + 2 * kPadY);
  const QRectF box(QPointF(width() / 2.0 - card.width() / 2, height() / 2.0 - card.height() / 2), card);
  kit::drawBox(p, box, kRadius, palette.surface, palette.border);
  // From here y steps down by the same sizes and gaps that were summed for the card's height. A
  // change to one must be made in the other, or the content no longer sits evenly in the card.
  qreal y = box.top() + kPadY;
  paintShellIcon(p, ShellIcon::upload, QRectF(box.center().x() - kIcon / 2, y, kIcon, kIcon), kIcon, palette.accent);
  y += kIcon + kIconGap;
  kit::drawText(p, QRectF(box.left(), y, box.width(), titleSize.height()), Qt::AlignCenter, kTitle, title, false);
  y += titleSize.height() + kTextGap;
  kit::drawText(p, QRectF(box.left(), y, box.width(), subtitleSize.height()), Qt::AlignCenter, kSubtitle, subtitle,
               false);
}

}  // namespace vn::shell
