// The jump rail's rules, painter and widget, and the dashed outline and
// progress ring painters.
#include "desktop/features/library/jump_rail.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/paint/vn_paint.h"

namespace vn::libraryscreen {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {
// The index must lie in 0..25. Callers pass a clamped index or one from labelled(), so there is no
// range check here.
QChar letterAt(int index) { return QChar::fromLatin1(kAlphabet[index]); }
}  // namespace

// Rounds down to the slot under y and clamps, so the inset above the first slot gives A and
// anything below the last gives Z. At height 532 a slot is 20 px: y = 46 gives floor(40 / 20) = 2,
// the letter C.
int JumpRailLayout::indexAt(double y, double height) {
  const double s = slot(height);
  // A height of 12 or less leaves no room between the insets; returning here avoids dividing by
  // zero or by a negative slot.
  if (!(s > 0)) return 0;
  return std::clamp(static_cast<int>(std::floor((y - kInset) / s)), 0, 25);
}

// Prints all 26 letters when slots are at least 15 px, otherwise every step-th letter so that
// labels stay about 24 px apart.
std::vector<int> JumpRailLayout::labelled(double height) {
  const double s = slot(height);
  std::vector<int> out;
  if (s >= 15) {
    for (int i = 0; i < 26; ++i) out.push_back(i);
    return out;
  }
  // At height 272 a slot is 10 px, so the step is ceil(2.4) = 3. The cap of 13 keeps a middle
  // letter on very short rails: A, N, Z.
  const int step = s > 0 ? std::clamp(static_cast<int>(std::ceil(24 / s)), 2, 13) : 13;
  for (int i = 0; i < 26; i += step) out.push_back(i);
  if (out.back() != 25) {
    // Z is forced in, so a label less than half a step before it gives way. With step 3 the run
    // ends 21, 24; 24 is dropped and the list ends 21, 25.
    if (25 - out.back() < step / 2.0) out.pop_back();
    out.push_back(25);
  }
  return out;
}

// Searches forward to Z first and backward only if that finds nothing, so a closer earlier letter
// can lose: with C and M available, index 3 (D) gives M, and so does index 20. An empty set gives
// no letter.
std::optional<QChar> JumpRailLayout::chooseAt(int index, const QSet<QChar>& available) {
  for (int i = std::clamp(index, 0, 25); i < 26; ++i) {
    if (available.contains(letterAt(i))) return letterAt(i);
  }
  for (int i = std::clamp(index, 0, 25) - 1; i >= 0; --i) {
    if (available.contains(letterAt(i))) return letterAt(i);
  }
  return std::nullopt;
}

void RailPainter::paint(QPainter& p, const QSizeF& size) const {
  const std::vector<int> labels = JumpRailLayout::labelled(size.height());
  const theme::VnTextStyle style = [&] {
    auto s = base.withSize(12);
    s.lineHeight = 1.0;
    return s;
  }();
  const double middle = size.width() / 2;
  for (size_t k = 0; k < labels.size(); ++k) {
    const int i = labels[k];
    const QChar letter = letterAt(i);
    const double y = JumpRailLayout::centreOf(i, size.height());
    // The current letter's colour wins even when that letter has no section.
    const QColor color = current == letter ? currentColor : available.contains(letter) ? availableColor : faintColor;
    kit::drawText(p, QRectF(0, y - 8, size.width(), 16), Qt::AlignCenter, QString(letter), style.withColor(color), false);
    // A dot stands for skipped letters, halfway between two labels; neighbouring letters get none.
    if (k + 1 < labels.size() && labels[k + 1] - i > 1) {
      const double dotY = (y + JumpRailLayout::centreOf(labels[k + 1], size.height())) / 2;
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(faintColor);
      p.drawEllipse(QPointF(middle, dotY), 1.5, 1.5);
      p.restore();
    }
  }
}

bool RailPainter::shouldRepaint(const RailPainter& old) const {
  return old.current != current || old.available != available || old.currentColor != currentColor ||
         old.availableColor != availableColor;
}

JumpRail::JumpRail(std::map<QString, int> sections, std::optional<QString> current, Jump onLetter, QWidget* parent)
    : QWidget(parent), onLetter_(std::move(onLetter)) {
  setObjectName(QStringLiteral("jump-rail"));
  setAccessibleName(QStringLiteral("Jump to letter"));
  setAccessibleDescription(QStringLiteral("Click a letter, or type one"));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  for (const auto& [key, count] : sections) {
    (void)count;
    // Availability depends on the key alone; the count plays no part.
    if (key.size() == 1 && key[0] >= u'A' && key[0] <= u'Z') available_.insert(key[0]);
  }
  setCurrent(std::move(current));
}

// Only updates the highlight and never calls onLetter_, so the owner can follow scrolling without
// setting off another jump. Null or a string that isn't one character clears it.
void JumpRail::setCurrent(std::optional<QString> current) {
  current_.reset();
  if (current && current->size() == 1) current_ = current->at(0);
  update();
}

RailPainter JumpRail::painter() const {
  const auto& palette = VnContext::vn(this);
  // The values are positional and must follow the field order of RailPainter.
  return RailPainter{available_, current_, VnTypeContext::type(this).body(), palette.accent, palette.textSecondary,
                     palette.textDisabled};
}

void JumpRail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = VnContext::vn(this);
  const QRectF r = QRectF(rect());
  if (hovered_) kit::drawBox(p, r, r.width() / 2, palette.surface);
  if (focusVisible_) {
    QPen outer(palette.accent, 2);
    p.setPen(outer);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.width() / 2 - 1, r.width() / 2 - 1);
    p.setPen(QPen(palette.canvas, 1));
    p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), r.width() / 2 - 2.5, r.width() / 2 - 2.5);
  }
  painter().paint(p, size());
}

// Reports the letter but leaves current_ alone; the highlight moves only through setCurrent.
void JumpRail::fire(QChar letter) {
  lastFired_ = letter;
  if (onLetter_) onLetter_(letter);
}

void JumpRail::fireAt(double y) {
  const auto letter = JumpRailLayout::chooseAt(JumpRailLayout::indexAt(y, height()), available_);
  // While dragging, many positions resolve to the same letter; it is reported once until another
  // letter is reached.
  if (!letter || letter == lastFired_) return;
  fire(*letter);
}

void JumpRail::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  // Forgets the last letter so that a new click on it jumps again.
  lastFired_.reset();
  fireAt(e->position().y());
}

void JumpRail::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) fireAt(e->position().y());
}

void JumpRail::keyPressEvent(QKeyEvent* e) {
  if (available_.isEmpty()) return QWidget::keyPressEvent(e);
  std::vector<QChar> letters(available_.begin(), available_.end());
  // QSet has no order, and the arrow, Home and End keys need the letters ascending.
  std::sort(letters.begin(), letters.end());
  const auto at = current_ ? std::find(letters.begin(), letters.end(), *current_) : letters.begin();
  // False when the current letter has no section; Up and Down then go to the first available
  // letter. Otherwise they stop at the ends without wrapping.
  const bool known = at != letters.end();
  const int position = known ? int(at - letters.begin()) : 0;
  std::optional<QChar> chosen;
  switch (e->key()) {
    case Qt::Key_Down: chosen = known ? letters[std::min<size_t>(position + 1, letters.size() - 1)] : letters.front(); break;
    case Qt::Key_Up: chosen = known ? letters[std::max(position - 1, 0)] : letters.front(); break;
    case Qt::Key_Home: chosen = letters.front(); break;
    case Qt::Key_End: chosen = letters.back(); break;
    default: {
      const QString typed = e->text().toUpper();
      if (typed.size() == 1 && typed[0] >= u'A' && typed[0] <= u'Z')
        chosen = JumpRailLayout::chooseAt(typed[0].unicode() - u'A', available_);
    }
  }
  // Unhandled keys go to the base class, so they can still reach the parent.
  if (!chosen) return QWidget::keyPressEvent(e);
  fire(*chosen);
  e->accept();
}

void JumpRail::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void JumpRail::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void JumpRail::focusInEvent(QFocusEvent* e) {
  const auto reason = e->reason();
  // The focus ring shows for keyboard focus only, not after a click.
  focusVisible_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
  update();
}

void JumpRail::focusOutEvent(QFocusEvent*) {
  focusVisible_ = false;
  update();
}

void DashedBorder::paint(QPainter& p, const QSizeF& size) const {
  kit::drawDashedOutline(p, QRectF(QPointF(0, 0), size), color, 6, 5);
}

void RingPainter::paint(QPainter& p, const QSizeF& size) const {
  // The 1 px inset is half the pen width, which keeps the stroke inside the given size.
  const QRectF box = QRectF(QPointF(0, 0), size).adjusted(1, 1, -1, -1);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(track, 2));
  p.drawEllipse(box);
  // NaN needs its own test because std::clamp would pass it through.
  const double v = std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 1.0);
  // At 0 no arc is drawn, as the round caps could still leave a dot. A value of 0.25 spans 1440
  // sixteenths, or 90 degrees, negated to run clockwise from 12 to 3 o'clock.
  if (v > 0) {
    QPen pen(progress, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt angles run counter-clockwise in sixteenths of a degree from 3 o'clock.
    p.drawArc(box, 90 * 16, -static_cast<int>(std::round(v * 360 * 16)));
  }
  p.restore();
}

}  // namespace vn::libraryscreen
