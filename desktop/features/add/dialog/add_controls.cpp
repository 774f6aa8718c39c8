// The small controls the add dialog's steps share.
#include "desktop/features/add/dialog/add_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/access/vn_semantics.h"

namespace vn::add {

using desktoptheme::VnContext;
using desktoptheme::VnMotion;

// ---- the switch ----

AddToggle::AddToggle(QWidget* parent) : VnPressable(parent), position_(this, 0) {
  setBorderRadius(8);
  // value_ is read when the press happens, not when the handler is set, and it stays as it is
  // until the owner calls setValue. Two presses with no setValue between them therefore report the
  // same value twice.
  setOnPressed([this] {
    if (onChanged_) onChanged_(!value_);
  });
  kit::setSemanticRole(this, QAccessible::CheckBox);
  // setValue returns early for the value already held, so a first setValue(false) would announce
  // nothing. The starting state is announced here instead.
  kit::setSemanticChecked(this, value_);
}

void AddToggle::setValue(bool value) {
  // An unchanged value starts no animation, sends no accessibility update and asks for no repaint,
  // so owners can call this on every state change.
  if (value == value_) return;
  value_ = value;
  // value_ has already flipped at this point while position_ is still travelling, so value() and
  // knobPosition() can disagree until the animation ends.
  position_.animateTo(value ? 1 : 0, VnMotion::of(this, VnMotion::kControl));
  setAccessibleDescription(value ? QStringLiteral("on") : QStringLiteral("off"));
  kit::setSemanticChecked(this, value);
  update();
}

void AddToggle::setOnChanged(std::function<void(bool)> onChanged) { onChanged_ = std::move(onChanged); }

void AddToggle::setLabel(const QString& label) { setSemanticLabel(label); }

void AddToggle::paintContent(QPainter& p, const QRectF& content, const kit::VnStates&) {
  const auto& palette = VnContext::vn(this);
  const qreal t = position_.value();
  const QRectF pill(content.center().x() - kPill.width() / 2, content.center().y() - kPill.height() / 2,
                    kPill.width(), kPill.height());
  p.setRenderHint(QPainter::Antialiasing);
  // Fill, border and knob colour all follow the animated t rather than value_, so the colours
  // change together with the knob's movement.
  const QColor fill = kit::withAlpha(palette.accent, t);
  const QColor border = kit::mix(palette.border, palette.accent, t);
  p.setPen(QPen(border, 1.5));
  p.setBrush(fill);
  // The inset of 0.75 is half the 1.5 pen, which keeps the stroke inside the pill: a 40 by 20 pill
  // is outlined as 38.5 by 18.5, and the outer edge of the stroke lands on the pill's own edge.
  p.drawRoundedRect(pill.adjusted(0.75, 0.75, -0.75, -0.75), pill.height() / 2, pill.height() / 2);
  const qreal inset = (pill.height() - kKnob) / 2;
  // With the 40 by 20 pill and the 11 wide knob, inset is 4.5 and the travel is 40 - 9 - 11 = 20.
  // The knob's left edge runs from 4.5 at t = 0 to 24.5 at t = 1, leaving 4.5 free on either side.
  const qreal x = pill.left() + inset + t * (pill.width() - 2 * inset - kKnob);
  p.setPen(Qt::NoPen);
  p.setBrush(kit::mix(palette.border, palette.onAccent, t));
  p.drawEllipse(QRectF(x, pill.top() + inset, kKnob, kKnob));
}

// ---- the segmented chooser ----

namespace {

// One choice of the segmented chooser. Pressing it does not select it: the mark changes only
// through setSelected, which AddSegmentedView calls when it builds its options.
class SegmentOption final : public kit::VnPressable {
 public:
  SegmentOption(QString label, QWidget* parent) : VnPressable(parent), label_(std::move(label)) {
    setBorderRadius(6);
    setSemanticLabel(label_);
    kit::setSemanticRole(this, QAccessible::RadioButton);
  }
  void setSelected(bool selected) {
    selected_ = selected;
    kit::setSemanticChecked(this, selected);
    update();
  }

 protected:
  QSizeF contentSizeHint() const override {
    // The label is measured with the same style() that paintContent draws with, and the extra 24
    // leaves 12 on each side of the centred text. Changing the font in one place but not the other
    // would clip the label.
    return {kit::measureText(label_, style()).width() + 24, 32};
  }
  void paintContent(QPainter& p, const QRectF& content, const kit::VnStates& states) override {
    const auto& palette = VnContext::vn(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Selection is tested before hover, so hovering over the selected option does not weaken its
    // fill.
    if (selected_) {
      kit::drawBox(p, content, 6, palette.hoverFill);
    } else if (states.hovered) {
      kit::drawBox(p, content, 6, kit::withAlpha(palette.hoverFill, 0.5));
    }
    auto s = style();
    s.color = selected_ ? palette.textPrimary : palette.textMuted;
    kit::drawText(p, content, Qt::AlignCenter, label_, s);
  }

 private:
  theme::VnTextStyle style() const {
    auto s = desktoptheme::VnTypeContext::type(this).body().withWeight(500);
    s.size = 14;
    return s;
  }
  QString label_;
  bool selected_ = false;
};

}  // namespace

AddSegmentedView::AddSegmentedView(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this)) {
  kit::setSemanticRole(this, QAccessible::Grouping);
  // Children paint over their parent, so this one-pixel margin keeps the options off the outline
  // drawn in paintEvent.
  row_->setContentsMargins(1, 1, 1, 1);
  row_->setSpacing(2);
}

// Rebuilds every option instead of updating the old ones, so a pointer obtained from option() must
// not be kept across this call.
void AddSegmentedView::setOptions(const QStringList& labels, int selected) {
  // The deletion is deferred because an option's own press can lead back here through onChanged_,
  // and deleting the option at once would destroy it while its handler is still running.
  for (auto* option : options_) option->deleteLater();
  options_.clear();
  // The index is stored unchecked. With -1, which AddSegmented::set passes when no value matches,
  // no option is marked as selected.
  selected_ = selected;
  for (int i = 0; i < labels.size(); ++i) {
    auto* option = new SegmentOption(labels[i], this);
    option->setSelected(i == selected);
    // The index is captured by value, but onChanged_ is looked up at press time. AddSegmented::set
    // relies on this, as it installs its callback after the options have been built.
    option->setOnPressed([this, i] {
      if (onChanged_) onChanged_(i);
    });
    row_->addWidget(option);
    options_.push_back(option);
  }
}

void AddSegmentedView::setOnChanged(std::function<void(int)> onChanged) { onChanged_ = std::move(onChanged); }

void AddSegmentedView::setGroupLabel(const QString& label) { setAccessibleName(label); }

kit::VnPressable* AddSegmentedView::option(int index) const {
  return index >= 0 && index < static_cast<int>(options_.size()) ? options_[index] : nullptr;
}

void AddSegmentedView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kit::drawBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, Qt::transparent, VnContext::vn(this).border);
}

// ---- the hairline and the dashed outline ----

AddRule::AddRule(bool soft, QWidget* parent) : QWidget(parent), soft_(soft) { setFixedHeight(1); }

void AddRule::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = VnContext::vn(this);
  p.fillRect(rect(), soft_ ? palette.divider : palette.border);
}

AddText::AddText(const QString& text, QWidget* parent, Tone tone, bool oneLine)
    : QLabel(text, parent), tone_(tone), oneLine_(oneLine) {
  // Markup in a title or message shows as typed. layOutLines also measures text() as plain
  // characters, so both ways of painting agree.
  setTextFormat(Qt::PlainText);
  setWordWrap(!oneLine);
  setFont(desktoptheme::VnTypeContext::type(this).body().font());
  applyColors();
}

// Takes only the font from the style. The colour still comes from the tone, through applyColors.
void AddText::setStyle(const theme::VnTextStyle& style) { setFont(style.font()); }

void AddText::setTone(Tone tone) {
  tone_ = tone;
  applyColors();
}

namespace {

QColor toneColor(const desktoptheme::VnPalette& palette, AddText::Tone tone) {
  switch (tone) {
    case AddText::Tone::primary: return palette.textPrimary;
    case AddText::Tone::secondary: return palette.textSecondary;
    case AddText::Tone::muted: return palette.textMuted;
    case AddText::Tone::accent: return palette.accent;
    case AddText::Tone::danger: return palette.danger;
    case AddText::Tone::warning: return palette.warning;
  }
  // Reached only for a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new tone is left out.
  return palette.textPrimary;
}

}  // namespace

// A matching colour that is merely inherited does not count as done: WA_SetPalette must also be
// set, so the label ends up with a colour of its own that does not depend on its parent's palette.
void AddText::applyColors() {
  const QColor wanted = toneColor(VnContext::vn(this), tone_);
  // Setting the palette sends a palette change of its own; the same colour
  // again ends there.
  if (palette().color(QPalette::WindowText) == wanted && testAttribute(Qt::WA_SetPalette)) return;
  QPalette p = this->palette();
  p.setColor(QPalette::WindowText, wanted);
  setPalette(p);
}

AddIcon::AddIcon(kit::VnIcon icon, int size, QWidget* parent, bool badge, AddText::Tone tone)
    : QWidget(parent), icon_(icon), badge_(badge), tone_(tone) {
  setFixedSize(size, size);
}

void AddIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor color = toneColor(VnContext::vn(this), tone_);
  if (badge_) {
    p.setPen(Qt::NoPen);
    p.setBrush(kit::withAlpha(color, 0.14));
    p.drawEllipse(QRectF(rect()));
  }
  // A badge needs room around its glyph: at a size of 40 the glyph is 18 with a badge and 32
  // without.
  paintAddGlyph(p, icon_, QRectF(rect()), width() * (badge_ ? 0.45 : 0.8), color);
}

void AddText::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A change of theme reaches the label as a palette change.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyColors();
}

void AddText::setMaxLines(int lines) {
  // Negative limits become 0, meaning no limit. The cached lines need no clearing here, because
  // maxLines_ is part of shownKey().
  maxLines_ = std::max(0, lines);
  updateGeometry();
  update();
}

// Built afresh on each request, so no setter has to remember to clear the caches. Anything new
// that affects line breaks or height must be added here, or old results will be returned.
QString AddText::shownKey() const {
  const QMargins m = contentsMargins();
  const int numbers[] = {logicalDpiX(), logicalDpiY(), static_cast<int>(alignment()), maxLines_, oneLine_ ? 1 : 0,
                         wordWrap() ? 1 : 0, m.left(), m.top(), m.right(), m.bottom(), margin(), indent(),
                         frameWidth(), static_cast<int>(layoutDirection()), minimumWidth(), minimumHeight(),
                         maximumWidth(), maximumHeight(), static_cast<int>(textFormat())};
  QString key = font().key();
  for (const int n : numbers) key += QLatin1Char(' ') + QString::number(n);
  return key + QLatin1Char('\n') + text();
}

void AddText::keepFor(const QString& key) const {
  if (key == shownFor_) return;
  shownFor_ = key;
  // Both maps belong to the same key and are dropped together; keeping either one would mix
  // results from two texts or fonts.
  shownAt_.clear();
  heightAt_.clear();
}

QStringList AddText::shownLines(int width) const {
  keepFor(shownKey());
  if (const auto kept = shownAt_.find(width); kept != shownAt_.end()) return kept->second;
  // Once eight widths are held, the whole map is emptied before the ninth goes in, which bounds
  // its size while a window is being dragged through many widths.
  if (shownAt_.size() >= kWidthsKept) shownAt_.clear();
  return shownAt_[width] = layOutLines(width);
}

QStringList AddText::layOutLines(int width) const {
  const QString all = text();
  const QFontMetrics metrics = fontMetrics();
  // Gives exactly one entry, even for empty text; paintEvent relies on that when it takes the
  // front of the list.
  if (oneLine_) return {metrics.elidedText(all, Qt::ElideRight, width)};
  QTextLayout layout(all, font());
  QTextOption option(alignment());
  // A word longer than the line, such as a file name without spaces, is broken inside the word
  // instead of running past the edge.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  // Spaces at a wrap point belong to the line before it; left in place, they would shift centred
  // or right-aligned lines.
  const auto trimmedEnd = [](QString line) {
    while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
    return line;
  };
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width can reach zero or less, for instance after measureHeight takes the frame off a
    // narrow label, so the layout gets at least one pixel.
    line.setLineWidth(std::max(1, width));
    // With maxLines_ at 3, two lines wrap normally; when the third begins, lines.size() is 2, so
    // it takes all the remaining text and the loop ends. If the rest fits, it is kept without an
    // ellipsis.
    if (maxLines_ > 0 && lines.size() == maxLines_ - 1) {
      // The last allowed line takes the rest of the text, cut where it stops fitting.
      QString rest = all.mid(line.textStart());
      // The rest may span several paragraphs but is drawn as a single line, so breaks become
      // spaces.
      rest.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QChar::LineSeparator, QLatin1Char(' '));
      QString last = metrics.elidedText(trimmedEnd(rest), Qt::ElideRight, width);
      // Removes a space left before the ellipsis, so "word …" becomes "word…".
      if (last.endsWith(QChar(0x2026))) last = trimmedEnd(last.chopped(1)) + QChar(0x2026);
      lines << last;
      break;
    }
    lines << trimmedEnd(all.mid(line.textStart(), line.textLength()));
  }
  layout.endLayout();
  return lines;
}

int AddText::heightForWidth(int width) const {
  keepFor(shownKey());
  if (const auto kept = heightAt_.find(width); kept != heightAt_.end()) return kept->second;
  if (heightAt_.size() >= kWidthsKept) heightAt_.clear();
  // measureHeight may go through shownLines, which calls keepFor again; the key is still the same,
  // so heightAt_ is not cleared halfway.
  return heightAt_[width] = measureHeight(width);
}

int AddText::measureHeight(int width) const {
  if (maxLines_ == 0 || oneLine_) return QLabel::heightForWidth(width);
  // The difference between the widget and its contents rectangle is what margins and frame take.
  // With 4-pixel margins and no frame, a width of 200 is laid out at 192, the width paintEvent
  // will use, and three lines of 18 give 54 + 8 = 62.
  const QSize frame = size() - contentsRect().size();
  const auto lines = static_cast<int>(shownLines(width - frame.width()).size());
  return lines * fontMetrics().lineSpacing() + frame.height();
}

QSize AddText::sizeHint() const {
  const QSize hint = QLabel::sizeHint();
  if (maxLines_ == 0 || oneLine_) return hint;
  return {hint.width(), heightForWidth(hint.width())};
}

QSize AddText::minimumSizeHint() const {
  const QSize hint = QLabel::minimumSizeHint();
  // A minimum width of zero lets a layout squeeze the label below its text width; the text is then
  // cut with an ellipsis.
  if (oneLine_) return {0, hint.height()};
  if (maxLines_ == 0) return hint;
  // QLabel's minimum counts the whole text, so it can be taller than the allowed lines need; the
  // smaller height wins.
  return {hint.width(), std::min(hint.height(), heightForWidth(hint.width()))};
}

void AddText::paintEvent(QPaintEvent* event) {
  if (!oneLine_ && maxLines_ == 0) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  p.setFont(font());
  const QRect area = contentsRect();
  const QStringList lines = shownLines(area.width());
  if (oneLine_) {
    p.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine, lines.front());
    return;
  }
  const int step = fontMetrics().lineSpacing();
  // Two lines of 18 in an area of 48 leave 12: bottom alignment starts 12 lower, vertical centring
  // 6 lower.
  const int room = area.height() - static_cast<int>(lines.size()) * step;
  int y = area.top();
  if (alignment() & Qt::AlignBottom) y += room;
  if (alignment() & Qt::AlignVCenter) y += room / 2;
  // The vertical alignment is already in y, so only the horizontal bits are passed on and each
  // line sits at the top of its own row.
  const int across = static_cast<int>(alignment() & Qt::AlignHorizontal_Mask);
  for (const QString& line : lines) {
    p.drawText(QRect(area.left(), y, area.width(), step), across | Qt::AlignTop | Qt::TextSingleLine, line);
    y += step;
  }
}

AddSpinner::AddSpinner(int size, QWidget* parent) : QWidget(parent) {
  setFixedSize(size, size);
  auto* spin = new QVariantAnimation(this);
  spin->setStartValue(0.0);
  spin->setEndValue(1.0);
  spin->setDuration(1000);
  // Loops without end, taking phase_ from 0 to 1 each second. The animation is a child of the
  // spinner and goes away with it.
  spin->setLoopCount(-1);
  connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    phase_ = v.toDouble();
    update();
  });
  spin->start();
}

void AddSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A twelfth of the width but at least 2: a 48-pixel spinner gets a stroke of 4, and 24 pixels or
  // less gets 2.
  const qreal stroke = std::max(2.0, width() / 12.0);
  kit::drawProgressRing(p, QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke), stroke,
                        VnContext::vn(this).accent, phase_);
}

void paintDashedBorder(QPainter& p, const QRectF& area, const QColor& color) {
  kit::drawDashedOutline(p, area, color, 6, 4);
}

}  // namespace vn::add

namespace vn::add {

namespace {

void paintCircledExclamation(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  // Pen, brush and render hint are restored before the mark is drawn, so the caller's painter
  // settings survive.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, std::max<qreal>(1.2, side * 0.09)));
  p.setBrush(Qt::NoBrush);
  // The inset keeps the stroke inside the square: at side 20 the pen is 1.8 wide, so its outer
  // half of 0.9 fits in the inset of 1.2.
  p.drawEllipse(square.adjusted(side * 0.06, side * 0.06, -side * 0.06, -side * 0.06));
  p.restore();
  kit::paintIcon(p, kit::icons::exclamation, square, side * 0.62, color);
}

}  // namespace

void paintAddGlyph(QPainter& p, kit::VnIcon icon, const QRectF& box, qreal size, const QColor& color) {
  const QRectF square(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
  // Only this glyph is put together here, from a circle and the kit's exclamation mark; any other
  // icon goes to kit::paintIcon.
  if (icon == glyphs::circledExclamation) return paintCircledExclamation(p, square, color);
  kit::paintIcon(p, icon, box, size, color);
}

QWidget* addBox(QWidget* parent, QBoxLayout::Direction direction, int spacing) {
  auto* w = new QWidget(parent);
  auto* layout = new QBoxLayout(direction, w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return w;
}

// The cast is unchecked, so the widget must carry a box layout, as those from addBox do. After
// clearWidget the result is null until a new layout is set.
QBoxLayout* boxOf(QWidget* widget) { return static_cast<QBoxLayout*>(widget->layout()); }

void clearWidget(QWidget* widget) {
  // The layout goes at once, because a widget refuses a new layout while it still has one.
  // Deleting it leaves the child widgets alive, so they are removed separately below.
  delete widget->layout();
  for (auto* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
}

}  // namespace vn::add
