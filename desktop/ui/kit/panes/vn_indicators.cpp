// Progress bars, pills and the monogram avatar.
#include "desktop/ui/kit/panes/vn_indicators.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_follow.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/paint/vn_paint.h"

namespace vn::kit {

using desktoptheme::VnContext;
using desktoptheme::VnType;

namespace {
// Larger than half of a normal pill's height, so the cap in VnPill::paintEvent takes over and the
// ends come out as half circles whatever the font size.
constexpr qreal kPillRadius = 999;
constexpr qreal kChipIcon = 14;
constexpr qreal kChipIconGap = 6;
constexpr qreal kOnDarkTrackAlpha = 0.18;
constexpr qreal kLargeMonogram = 72;

// The NaN test has to come first: both comparisons inside std::clamp are false for NaN, so it
// would come back unchanged and end up in the painted width. Otherwise 1.3 gives 1 and -0.2 gives
// 0.
double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }
}  // namespace

// ---- the progress ring

VnProgressRing::VnProgressRing(qreal size, qreal stroke, QWidget* parent)
    : QWidget(parent), size_(size), stroke_(stroke), turn_(new QVariantAnimation(this)) {
  // sizeHint() reads size_, which the initialiser list has already set.
  setFixedSize(sizeHint());
  // Clicks and hovers go to whatever lies under the ring.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  turn_->setStartValue(0.0);
  turn_->setEndValue(1.0);
  turn_->setDuration(1000);
  // -1 repeats until stopped, one turn a second. The animation is a child of the ring and ends
  // with it.
  turn_->setLoopCount(-1);
  // The signal only asks for a repaint; paintEvent reads the animation's current value itself.
  connect(turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  turn_->start();
}

void VnProgressRing::setColor(const QColor& color) {
  color_ = color;
  update();
}

// An unset colour is invalid, which stands for "use the accent". It is looked up on each call, so
// the next repaint picks up a changed palette.
QColor VnProgressRing::color() const { return color_.isValid() ? color_ : VnContext::vn(this).accent; }

QSize VnProgressRing::sizeHint() const {
  // Rounded up so that a fractional ring is not cut off: 18.5 gets a 19 pixel widget, while
  // paintEvent still draws 18.5.
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void VnProgressRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  drawProgressRing(p, QRectF(0, 0, size_, size_), stroke_, color(), turn_->currentValue().toReal());
}

// ---- progress bars

VnProgressBar::VnProgressBar(QWidget* parent) : QWidget(parent) {
  installSemanticFactory();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(static_cast<int>(thickness_));
}

void VnProgressBar::setValue(double fraction) {
  // An unchanged value is neither announced nor repainted, so callers may set it as often as they
  // like.
  if (fraction == value_) return;
  // Stored as given and limited only in percent(). It must be stored before the announcement,
  // because percent() and semanticValue() both read it.
  value_ = fraction;
  announceSemanticValue(this, percent());
  update();
}

void VnProgressBar::setThickness(qreal thickness) {
  thickness_ = thickness;
  // Rounded up like sizeHint(), so the two agree: 2.5 gives 3 pixels.
  setFixedHeight(static_cast<int>(std::ceil(thickness)));
}

void VnProgressBar::setOnDark(bool onDark) {
  onDark_ = onDark;
  desktoptheme::markDockStrip(this, onDark);
  update();
}

// Painting and the accessible value both go through here, so they cannot differ: 0.425 gives 42.5,
// 1.2 gives 100.
double VnProgressBar::percent() const { return std::isnan(value_) ? 0 : std::clamp(value_ * 100, 0.0, 100.0); }

QSize VnProgressBar::sizeHint() const { return {200, static_cast<int>(std::ceil(thickness_))}; }

void VnProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = VnContext::vn(this);
  const QColor track = onDark_ ? withAlpha(palette.dockText, kOnDarkTrackAlpha) : palette.border;
  const QColor active = onDark_ ? palette.dockAccent : palette.accent;
  const QRectF r = rect();
  const qreal radius = r.height() / 2;
  drawBox(p, r, radius, track);
  // A bar 200 wide at 25 per cent gets a fill of 50. At zero only the track is drawn.
  const qreal w = r.width() * percent() / 100;
  if (w > 0) drawBox(p, QRectF(r.left(), r.top(), w, r.height()), radius, active);
}

// The description is built from the fraction passed in, not read from the bar, so it has to be
// called again whenever the bar's value changes.
void nameListeningProgress(VnProgressBar* bar, double fraction) {
  bar->setAccessibleName(QStringLiteral("Listening progress"));
  // Read as the bar's value, in the words the book page uses.
  bar->setAccessibleDescription(formatting::formatPercent(fraction) + QStringLiteral(" listened"));
}

TranscriptBar::TranscriptBar(QWidget* parent) : QWidget(parent) {
  installSemanticFactory();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(4);
}

void TranscriptBar::setFraction(double fraction) {
  fraction_ = fraction;
  update();
}

// Changes the track's colour only; the filled part stays in the accent.
void TranscriptBar::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  update();
}

// The raw fraction is limited on reading, for the painted width and the accessible value alike.
double TranscriptBar::shownFraction() const { return clamp01(fraction_); }

void TranscriptBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = VnContext::vn(this);
  const QRectF r = rect();
  drawBox(p, r, r.height() / 2, highlighted_ ? palette.accentTint : palette.border);
  const qreal w = r.width() * shownFraction();
  if (w > 0) drawBox(p, QRectF(r.left(), r.top(), w, r.height()), r.height() / 2, palette.accent);
}

// ---- pills

VnPill::VnPill(Kind kind, const QString& label, QWidget* parent) : QWidget(parent), kind_(kind), label_(label) {
  // The label is painted by hand, so without this name a screen reader would find no text.
  setAccessibleName(label);
  // Layouts give the pill exactly its sizeHint(), which therefore has to count everything
  // paintEvent draws.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Only a chip measures and paints its icon; the other kinds store it without effect. The new width
// needs updateGeometry() to reach the layout.
void VnPill::setIcon(VnIcon icon) {
  icon_ = icon;
  updateGeometry();
  update();
}

QMarginsF VnPill::padding() const {
  switch (kind_) {
    case Kind::chip:
      return {12, 4, 12, 4};
    case Kind::badge:
    case Kind::keyHint:
      return {8, 2, 8, 2};
  }
  return {};
}

qreal VnPill::radius() const { return kind_ == Kind::keyHint ? 8 : kPillRadius; }

theme::VnTextStyle VnPill::textStyle() const {
  const auto& p = VnContext::vn(this);
  const VnType type(p);
  switch (kind_) {
    case Kind::chip:
      return type.caption().withColor(p.textPrimary);
    case Kind::badge: {
      auto s = type.caption().withColor(p.onAccent);
      s.lineHeight = 1.2;
      return s;
    }
    case Kind::keyHint:
      return type.meta().withColor(p.textTertiary);
  }
  return type.caption();
}

// A chip with an icon and text 40.3 wide needs 40.3 + 20 + 24 = 84.3, so 85 pixels. A badge with
// the same text needs 40.3 + 16 = 56.3, so 57.
QSize VnPill::sizeHint() const {
  const QSizeF text = measureText(label_, textStyle());
  const qreal icon = kind_ == Kind::chip && !icon_.isNull() ? kChipIcon + kChipIconGap : 0;
  const QMarginsF m = padding();
  return QSizeF(std::ceil(text.width() + icon + m.left() + m.right()),
                std::ceil(std::max(text.height(), icon > 0 ? kChipIcon : 0.0) + m.top() + m.bottom()))
      .toSize();
}

void VnPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = VnContext::vn(this);
  const QRectF r = rect();
  // At a height of 24 the cap is 12: chips and badges drop from 999 to 12, a key hint keeps its 8.
  const qreal rr = std::min(radius(), r.height() / 2);
  switch (kind_) {
    case Kind::chip:
      drawBox(p, r, rr, palette.hoverFill);
      break;
    case Kind::badge:
      drawBox(p, r, rr, palette.accent);
      break;
    case Kind::keyHint:
      drawBox(p, r, rr, Qt::transparent, palette.border);
      break;
  }
  QRectF inner = r.marginsRemoved(padding());
  if (kind_ == Kind::chip && !icon_.isNull()) {
    paintIcon(p, icon_, QRectF(inner.left(), inner.center().y() - kChipIcon / 2, kChipIcon, kChipIcon), kChipIcon,
              palette.textMuted);
    // The same 20 pixels that sizeHint() added for the icon and its gap; change both together.
    inner.setLeft(inner.left() + kChipIcon + kChipIconGap);
  }
  drawText(p, inner, Qt::AlignLeft | Qt::AlignVCenter, label_, textStyle());
}

QWidget* makeVnChip(const QString& label, VnIcon icon, QWidget* parent) {
  auto* pill = new VnPill(VnPill::Kind::chip, label, parent);
  pill->setIcon(icon);
  return pill;
}

QWidget* makeVnBadge(const QString& label, QWidget* parent) { return new VnPill(VnPill::Kind::badge, label, parent); }

QWidget* makeKeyHint(const QString& text, QWidget* parent) { return new VnPill(VnPill::Kind::keyHint, text, parent); }

// ---- monogram avatar

MonogramAvatar::MonogramAvatar(const QString& monogram, qreal size, QWidget* parent)
    : VnPressable(parent), monogram_(monogram), size_(size) {
  // Half the side makes the pressable's outline match the disc drawn in paintContent.
  setBorderRadius(size / 2);
  setFocusRingEnabled(false);
  setAccessibleName(monogram);
}

void MonogramAvatar::setAction(std::function<void()> onPressed, const QString& tooltip) {
  // Tested before the next line moves the function away, since a moved-from std::function has no
  // dependable state. An empty function turns the focus ring off again.
  setFocusRingEnabled(static_cast<bool>(onPressed));
  setOnPressed(std::move(onPressed));
  setToolTip(tooltip);
}

theme::VnTextStyle MonogramAvatar::monogramStyle() const {
  const auto& p = VnContext::vn(this);
  const VnType type(p);
  // A size of 72 or more takes the book title style, 71 the label style.
  auto s = (size_ >= kLargeMonogram ? type.bookTitle() : type.label()).withColor(p.textPrimary);
  s.lineHeight = 1.0;
  return s;
}

// The states are ignored here: the disc and its letters are drawn alike whether hovered, pressed
// or idle.
void MonogramAvatar::paintContent(QPainter& p, const QRectF& content, const VnStates&) {
  const auto& palette = VnContext::vn(this);
  drawBox(p, content, content.width() / 2, palette.pressedFill, palette.border);
  drawText(p, content, Qt::AlignCenter, monogram_, monogramStyle(), false);
}

}  // namespace vn::kit
