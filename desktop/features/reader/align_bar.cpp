// The alignment bar.
#include "desktop/features/reader/align_bar.h"

#include "desktop/features/reading/aa/aa_rules.h"
#include "desktop/features/reader/chrome/reader_controls.h"
#include "desktop/features/reader/chrome/reader_icons.h"
#include "desktop/features/reading/state/reader_text_styles.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "shared/core/audio/transcript_offset/transcript_time.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vn::reader {

namespace {

// Lays out and paints the bar that shifts the narration's timing, in full or compact form and at a
// scale that fits the space. fit chooses the form and scale from natural widths that widths()
// measures and caches, fitTo stores them, and set brings in a new palette or offset; both end in
// relayout, which places the children from left to right. The sums in widths() repeat the steps of
// relayout, so a changed gap, padding or label must be changed in both. Painting takes the places
// of the two rules from the children's geometry.
constexpr double kLeftPad = 12;
constexpr double kRightPad = 4;
constexpr double kGap = 8;
constexpr double kRuleGap = 8;
constexpr double kRuleHeight = 24;
constexpr double kControl = 36;
constexpr double kIcon = 16;
constexpr double kTextButtonPadding = 10;
constexpr double kTextButtonHeight = 32;
constexpr double kRadius = 12;
constexpr double kDisabledOpacity = 0.5;
// The value keeps at least this text's width, so the buttons do not shift as the offset changes.
const QString kWidest = QStringLiteral("15.0 s earlier");

// The palette matters little here: the style helpers below take the font from this type and
// replace the colour.
desktoptheme::VnType appType() { return desktoptheme::VnType(desktoptheme::VnPalette::dark()); }

theme::VnTextStyle titleStyle(const QColor& c) {
  theme::VnTextStyle s = appType().caption();
  s.color = c;
  return s;
}
theme::VnTextStyle valueStyle(const QColor& c) {
  theme::VnTextStyle s = appType().tabular();
  s.color = c;
  return s;
}
theme::VnTextStyle buttonStyle(const QColor& c) {
  theme::VnTextStyle s = appType().button();
  s.color = c;
  return s;
}
theme::VnTextStyle labelStyle() { return chromeText(12, 500, Qt::black); }

double widthOf(const QString& text, const theme::VnTextStyle& style) {
  return kit::layoutMeasurer(style.font())->width(text);
}

// Natural widths at scale 1, with the font key they were measured for.
struct Widths {
  QString fonts;
  double full = 0;
  double compact = 0;
  double value = 0;
};

// Measured once per set of fonts.
const Widths& widths() {
  static std::mutex lock;
  static Widths cached;
  // The key joins the fonts of the title, value, button and label styles; when one changes, the
  // comparison below fails and the widths are measured again.
  const QString fonts = titleStyle(Qt::black).font().key() + u'|' + valueStyle(Qt::black).font().key() + u'|' +
                        buttonStyle(Qt::black).font().key() + u'|' + labelStyle().font().key();
  const std::lock_guard guard(lock);
  if (cached.fonts == fonts) return cached;
  Widths w;
  w.fonts = fonts;
  w.value = std::ceil(widthOf(kWidest, valueStyle(Qt::black)));
  // Each piece as its control sizes itself (whole pixels).
  const auto labelled = [](const QString& t) { return std::ceil(widthOf(t, labelStyle()) + 42); };
  // The 20 is the padding on both sides, as in AlignBarText::contentSizeHint. A word 31.4 wide
  // gives 51.4, rounded up to 52.
  const auto text = [](const QString& t) { return std::ceil(widthOf(t, buttonStyle(Qt::black)) + 20); };
  theme::VnTextStyle pill = chromeText(14, 500, Qt::black);
  pill.lineHeight = 1.2;
  // The 17 is a rule with its gaps, 8 + 1 + 8; the tail is the part that both forms share.
  const double tail = 17 + text(QStringLiteral("Reset")) + 8 + text(QStringLiteral("Cancel")) + 8 +
                      std::ceil(32 + widthOf(QStringLiteral("Save"), pill)) + kRightPad;
  // The 20 + 8 are the left padding of 12 and the two gaps of 8 after the title.
  w.full = widthOf(QStringLiteral("Align narration"), titleStyle(Qt::black)) + 20 + 8 + w.value + 17 +
           labelled(QStringLiteral("Earlier")) + 8 + labelled(QStringLiteral("Later")) + 8 +
           labelled(QStringLiteral("3 s")) + tail;
  // The compact form drops the title and the three button labels, so each of those buttons is a
  // square of 36. Apart from the value and the tail this comes to 12 + 17 + 36 + 8 + 36 + 8 + 36 =
  // 153.
  w.compact = kLeftPad + w.value + 17 + kControl + 8 + kControl + 8 + kControl + tail;
  cached = w;
  return cached;
}

// One line of text drawn at the bar's scale.
class BarLabel final : public QWidget {
 public:
  BarLabel(const QString& key, QWidget* parent) : QWidget(parent) {
    setObjectName(key);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void set(const QString& text, const theme::VnTextStyle& style, double scale) {
    text_ = text;
    style_ = style;
    scale_ = scale;
    setAccessibleName(text);
    update();
  }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The scale is applied through ScaledPaint, so the font keeps its natural size here.
    const ScaledPaint scaled(p, rect(), scale_);
    p.setFont(style_.font());
    p.setPen(style_.color);
    p.drawText(scaled.natural(), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QString text_;
  theme::VnTextStyle style_;
  double scale_ = 1;
};

}  // namespace

// A pressable word of the bar: muted at half opacity without an action, a
// raised fill while an enabled one is hovered or pressed.
class AlignBarText final : public kit::VnPressable {
 public:
  AlignBarText(const QString& key, QString text, const QString& tooltip, QWidget* parent)
      : VnPressable(parent), text_(std::move(text)) {
    setObjectName(key);
    setToolTip(tooltip);
    setSemanticLabel(text_);
    setBorderRadius(8);
    setFocusRingOutside(false);
  }
  // Besides the look this resizes the widget to its hint at the given scale. relayout relies on
  // that and calls it twice, at scale 1 to measure and at the real scale to show.
  void set(const ReaderPalette& palette, std::function<void()> action, double scale) {
    palette_ = palette;
    scale_ = scale;
    setBorderRadius(8 * scale);
    setOnPressed(std::move(action));
    updateGeometry();
    resize(sizeHint());
    update();
  }
  const QString& text() const { return text_; }

 protected:
  QSizeF contentSizeHint() const override {
    // Rounded up after scaling, so the text is not cut: 51.4 at a scale of 0.5 is 25.7 and becomes
    // 26.
    return {std::ceil((widthOf(text_, buttonStyle(Qt::black)) + 2 * kTextButtonPadding) * scale_),
            std::ceil(kTextButtonHeight * scale_)};
  }
  void paintContent(QPainter& p, const QRectF& box, const kit::VnStates& s) override {
    const ScaledPaint scaled(p, box, scale_);
    const QRectF r = scaled.natural();
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isActionable();
    if (enabled && (s.hovered || s.pressed)) {
      // The radius is the natural 8 because the painter is scaled; the border radius in set is in
      // widget pixels and so is multiplied by the scale.
      p.setPen(Qt::NoPen);
      p.setBrush(palette_.panelRaised);
      p.drawRoundedRect(r, 8, 8);
    }
    if (!enabled) p.setOpacity(kDisabledOpacity);
    const theme::VnTextStyle style = buttonStyle(enabled ? palette_.panelText : palette_.panelTextMuted);
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(r, Qt::AlignCenter, text_);
  }

 private:
  QString text_;
  ReaderPalette palette_ = ReaderPalette::of(ReaderTheme::dark);
  double scale_ = 1;
};

// Creates the children once and ends in relayout, so the bar has a size before set or fitTo is
// called. Reset and Cancel get their actions in relayout, as Reset's depends on the offset; the
// other buttons keep the ones given here.
ReaderAlignBar::ReaderAlignBar(const ReaderPalette& palette, AlignBarActions actions, QWidget* parent)
    : QWidget(parent), palette_(palette), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("reader-align-bar"));
  setAccessibleName(QStringLiteral("Align narration"));
  title_ = new BarLabel(QStringLiteral("reader-align-title"), this);
  value_ = new BarLabel(QStringLiteral("reader-align-offset"), this);
  const auto button = [&](const QString& key, kit::VnIcon icon, const QString& tip, std::function<void()> action) {
    auto* b = new ReaderIconButton(icon, tip, palette, this);
    b->setObjectName(key);
    b->setBox(kControl, kIcon);
    // The ring inside, so each control is exactly as wide as it is laid out.
    b->setFocusRingOutside(false);
    b->setOnPressed(std::move(action));
    return b;
  };
  earlier_ = button(QStringLiteral("reader-align-earlier"), glyph::chevronLeft,
                    QStringLiteral("Highlight the word before (Left)"), actions_.earlier);
  later_ = button(QStringLiteral("reader-align-later"), glyph::chevronRight,
                  QStringLiteral("Highlight the word after (Right)"), actions_.later);
  replay_ = button(QStringLiteral("reader-align-replay"), glyph::replay, QStringLiteral("Replay the last 3 seconds (R)"),
                   actions_.replay);
  reset_ = new AlignBarText(QStringLiteral("reader-align-reset"), QStringLiteral("Reset"),
                            QStringLiteral("Back to the transcript's own timing"), this);
  cancel_ = new AlignBarText(QStringLiteral("reader-align-cancel"), QStringLiteral("Cancel"), QStringLiteral("Cancel (Esc)"),
                             this);
  save_ = new ReaderPill(palette, QStringLiteral("Save"), std::nullopt, this);
  save_->setObjectName(QStringLiteral("reader-align-save"));
  save_->setFocusRingOutside(false);
  save_->setToolTip(QStringLiteral("Save (Enter)"));
  save_->setOnPressed(actions_.save);
  relayout();
}

double ReaderAlignBar::fullWidth() { return widths().full; }

double ReaderAlignBar::compactWidth() { return widths().compact; }

// Tries the full form first, then the compact one, and shrinks only if that is still too wide.
// With a limit of 400 and a compact width of 500 the scale is 0.8. The limit does not fall below
// kNarrowest, however little room there is.
AlignBarFit ReaderAlignBar::fit(double available) {
  AlignBarFit f;
  f.limit = std::max(available - kSideRoom, kNarrowest);
  f.compact = fullWidth() > f.limit;
  const double natural = f.compact ? compactWidth() : fullWidth();
  f.scale = natural > f.limit ? f.limit / natural : 1;
  return f;
}

// Keeps the form and scale from the last fitTo, so a new offset does not need the available width
// again.
void ReaderAlignBar::set(const ReaderPalette& palette, qint64 offsetMs) {
  palette_ = palette;
  offsetMs_ = offsetMs;
  relayout();
}

void ReaderAlignBar::fitTo(double available) {
  const AlignBarFit f = fit(available);
  compact_ = f.compact;
  scale_ = f.scale;
  relayout();
}

// Runs after each change of palette, offset, form or scale and sets the bar's own fixed size at
// the end. The running x stays in natural units and is scaled only when a child is placed, so
// rounding does not add up along the row.
void ReaderAlignBar::relayout() {
  const double s = scale_;
  const double mid = kHeight / 2;
  double x = kLeftPad;
  const auto place = [&](QWidget* w, double naturalWidth, double height) {
    // Positions are rounded and sizes rounded up: at a scale of 0.8 an x of 12 is 9.6 and becomes
    // 10.
    w->setGeometry(int(std::lround(x * s)), int(std::lround((mid - height / 2) * s)),
                   int(std::ceil(naturalWidth * s)), int(std::ceil(height * s)));
    x += naturalWidth;
  };
  auto* title = static_cast<BarLabel*>(title_);
  auto* value = static_cast<BarLabel*>(value_);
  title->setVisible(!compact_);
  if (!compact_) {
    const QString t = QStringLiteral("Align narration");
    title->set(t, titleStyle(palette_.panelText), s);
    place(title, widthOf(t, titleStyle(Qt::black)), kControl);
    x += kGap + kGap;
  }
  const QString label = alignOffsetLabel(offsetMs_);
  value->set(label, valueStyle(palette_.panelTextMuted), s);
  // A text wider than the reserved width still gets its full room and pushes the buttons along.
  place(value, std::max(widths().value, std::ceil(widthOf(label, valueStyle(Qt::black)))), kControl);
  x += kRuleGap + 1 + kRuleGap;
  // Later puts its label before the icon, so the two chevrons point outwards.
  for (auto [b, text, labelFirst] : {std::tuple{earlier_, QStringLiteral("Earlier"), false},
                                     std::tuple{later_, QStringLiteral("Later"), true},
                                     std::tuple{replay_, QStringLiteral("3 s"), false}}) {
    b->setPalette(palette_);
    b->setLabel(compact_ ? std::nullopt : std::optional<QString>(text), labelFirst);
    // The hint follows the scale, so it is read at scale 1 for the natural width before the real
    // scale is set. The label must be set before this, as it changes the width.
    b->setScale(1);
    const double natural = b->sizeHint().width();
    b->setScale(s);
    place(b, natural, kControl);
    // No gap after the replay button, because the rule's own gap follows.
    if (b != replay_) x += kGap;
  }
  x += kRuleGap + 1 + kRuleGap;
  // Reset has no action, and so is drawn muted, when the offset would be saved as zero.
  const bool resettable = transcriptoffset::transcriptOffsetToSave(offsetMs_) != 0;
  for (auto [b, action] : {std::pair{reset_, resettable ? actions_.reset : nullptr}, std::pair{cancel_, actions_.cancel}}) {
    b->set(palette_, action, 1);
    const double natural = b->sizeHint().width();
    b->set(palette_, action, s);
    place(b, natural, kTextButtonHeight);
    x += kGap;
  }
  save_->setPalette(palette_);
  save_->setScale(1);
  const double saveWidth = save_->sizeHint().width();
  save_->setScale(s);
  place(save_, saveWidth, ReaderPill::kHeight);
  x += kRightPad;
  // The small subtraction keeps floating-point noise from adding a pixel: 600.0000001 stays 600
  // and does not become 601.
  setFixedSize(int(std::ceil(x * s - 1e-6)), int(std::ceil(kHeight * s)));
  update();
}

void ReaderAlignBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = scale_;
  p.setPen(QPen(palette_.panelBorder, 1));
  p.setBrush(palette_.panel);
  // The inset of half a pixel keeps the border, one pixel wide at every scale, inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius * s, kRadius * s);
  // The two rules: after the value, and between the stepping and the ending buttons.
  p.setPen(Qt::NoPen);
  p.setBrush(palette_.panelBorder);
  for (QWidget* after : {value_, static_cast<QWidget*>(replay_)}) {
    // QRect::right() is the last pixel inside, hence the + 1. At scale 1 a value at 12 with a
    // width of 90 ends at 101, so its rule starts at 110.
    const double left = after->geometry().right() + 1 + kRuleGap * s;
    // The rule shrinks in height with the bar but stays at least one pixel wide, so it does not
    // fade out at small scales.
    p.drawRect(QRectF(left, (kHeight - kRuleHeight) / 2 * s, std::max(1.0, s), kRuleHeight * s));
  }
}

}  // namespace vn::reader
