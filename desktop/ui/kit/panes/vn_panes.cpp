// Pane and page building blocks.
#include "desktop/ui/kit/panes/vn_panes.h"

#include "desktop/ui/kit/text/label_style.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "shared/core/assets/app_assets.h"
#include "shared/core/assets/box_fit.h"
#include "shared/core/services/ambient.h"

namespace vn::kit {

using desktoptheme::VnContext;
using desktoptheme::VnType;

namespace {
constexpr int kHeaderGap = 4;
constexpr int kHeaderBottom = 24;
constexpr int kSettingPadY = 12;
constexpr int kSettingGap = 24;
constexpr int kEmptyPadX = 32;
constexpr int kEmptyPadY = 56;
constexpr int kEmptyCircle = 72;
constexpr qreal kEmptyIcon = 30;
constexpr int kEmptyBodyWidth = 520;
constexpr int kStatRuleGap = 28;
constexpr int kStepCircle = 28;
constexpr int kStepGap = 14;
constexpr int kStepSpacing = 16;
constexpr double kWordmarkAspect = 567.0 / 86.0;

// A disc with something painted on top by a callback. The fill is kept from construction and not
// looked up again, unlike VerticalRule's colour. The callback runs on every paint without a check,
// so it must not be empty.
class Circle final : public QWidget {
 public:
  Circle(int size, QColor fill, std::function<void(QPainter&, const QRectF&)> content, QWidget* parent)
      : QWidget(parent), fill_(std::move(fill)), content_(std::move(content)) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    drawBox(p, rect(), width() / 2.0, fill_);
    content_(p, rect());
  }

 private:
  QColor fill_;
  std::function<void(QPainter&, const QRectF&)> content_;
};

// Fixes only its width and takes its height from the layout. The colour is read at each paint, so
// it follows the palette.
class VerticalRule final : public QWidget {
 public:
  explicit VerticalRule(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), VnContext::vn(this).border);
  }
};

}  // namespace

// The parent owns the label; with none given, the caller does until a layout or widget adopts it.
// The plain text format holds until a caller sets another one, as NumberedSteps does after this
// returns.
QLabel* makeStyledLabel(const QString& text, const theme::VnTextStyle& style, QWidget* parent, bool wrap) {
  auto* label = new QLabel(parent);
  // Labels show words: text from a catalogue, a file or a peer never turns
  // into markup. A caller that builds markup itself says so.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  restyleLabel(label, style);
  label->setWordWrap(wrap);
  return label;
}

void restyleLabel(QLabel* label, const theme::VnTextStyle& style) { applyTextStyle(*label, style); }

PaneHeader::PaneHeader(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
  const auto& p = VnContext::vn(parent);
  const VnType type(p);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, kHeaderBottom);
  l->setSpacing(kHeaderGap);
  auto* t = makeStyledLabel(title, type.paneTitle(), this, true);
  t->setObjectName(QStringLiteral("pane-title"));
  l->addWidget(t);
  // An empty subtitle adds no label at all, so no stray gap appears under the title; the bottom
  // margin stays either way.
  if (!subtitle.isEmpty()) l->addWidget(makeStyledLabel(subtitle, type.body().withColor(p.textTertiary), this, true));
}

// The title keeps to one line while the description wraps. The trailing widget may be null;
// otherwise the layout makes it a child of the row, which then owns it.
SettingRow::SettingRow(const QString& title, const QString& description, QWidget* trailing, bool showDivider,
                       QWidget* parent)
    : QWidget(parent), showDivider_(showDivider) {
  const VnType type(VnContext::vn(parent));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, kSettingPadY, 0, kSettingPadY);
  row->setSpacing(kSettingGap);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(makeStyledLabel(title, type.bodyLargeStrong(), this));
  if (!description.isEmpty()) texts->addWidget(makeStyledLabel(description, type.helper(), this, true));
  // The stretch gives the texts all spare width, which pushes the trailing widget to the right
  // edge at its own width.
  row->addLayout(texts, 1);
  if (trailing) row->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void SettingRow::setShowDivider(bool show) {
  showDivider_ = show;
  update();
}

void SettingRow::paintEvent(QPaintEvent*) {
  if (!showDivider_) return;
  QPainter p(this);
  // The last pixel row, for example y = 47 in a row 48 high. It lies inside the bottom padding of
  // 12, so it never crosses the content.
  p.fillRect(QRect(0, height() - 1, width(), 1), VnContext::vn(this).divider);
}

// The error flag changes only the circle's colours and what isError() reports; texts, actions and
// layout are the same.
EmptyState::EmptyState(VnIcon icon, const QString& title, const QString& body, std::vector<QWidget*> actions,
                       bool error, QWidget* parent)
    : QWidget(parent), error_(error) {
  const auto& p = VnContext::vn(parent);
  const VnType type(p);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(kEmptyPadX, kEmptyPadY, kEmptyPadX, kEmptyPadY);
  // No automatic spacing, because the gaps differ: 20 under the circle, 8 under the title and 24
  // above the actions, the last only when there are any.
  l->setSpacing(0);
  const QColor iconColor = error ? p.danger : p.accent;
  auto* circle = new Circle(kEmptyCircle, error ? p.hoverFill : p.accentTint,
                            [icon, iconColor](QPainter& painter, const QRectF& r) {
                              paintIcon(painter, icon, r, kEmptyIcon, iconColor);
                            },
                            this);
  l->addWidget(circle, 0, Qt::AlignHCenter);
  l->addSpacing(20);
  auto* t = makeStyledLabel(title, type.h1(), this, true);
  t->setAlignment(Qt::AlignHCenter);
  l->addWidget(t);
  l->addSpacing(8);
  auto* b = makeStyledLabel(body, type.body().withColor(p.textTertiary), this, true);
  b->setObjectName(QStringLiteral("empty-state-body"));
  addCentredText(*l, *b, kEmptyBodyWidth);
  if (!actions.empty()) {
    l->addSpacing(24);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Equal stretches on both sides keep the actions together in the middle. Adding them to the
    // layout hands them over to this widget.
    row->addStretch();
    for (QWidget* a : actions) row->addWidget(a);
    row->addStretch();
    l->addLayout(row);
  }
}

void EmptyState::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = VnContext::vn(this);
  drawBox(p, rect(), 12, palette.surface, palette.border);
}

// Cells sit side by side with a rule between neighbours, so three items get two rules. Each rule
// takes up 28 + 1 + 28 = 57 pixels. Items with the same key would share an object name, which
// makes a lookup by name ambiguous.
StatsStrip::StatsStrip(const std::vector<StatItem>& items, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("stat-strip"));
  const auto& p = VnContext::vn(parent);
  const VnType type(p);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  bool first = true;
  for (const StatItem& item : items) {
    if (!first) {
      row->addSpacing(kStatRuleGap);
      row->addWidget(new VerticalRule(this));
      row->addSpacing(kStatRuleGap);
    }
    first = false;
    auto* cell = new QWidget(this);
    cell->setObjectName(QStringLiteral("stat-") + item.key);
    cell->setAccessibleName(item.label + QStringLiteral(", ") + item.value);
    auto* col = new QVBoxLayout(cell);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto value = type.h1();
    // Digits of equal width keep the number from shifting sideways as its value changes.
    value.tabularFigures = true;
    col->addWidget(makeStyledLabel(item.value, value, cell));
    col->addWidget(makeStyledLabel(item.label, type.helper().withColor(p.textTertiary), cell));
    row->addWidget(cell);
  }
  // Takes the spare width so that the cells stay at the left instead of spreading out.
  row->addStretch();
}

// Each step is built twice from its runs: as escaped rich text for the eye and as plain text for
// the accessible name.
NumberedSteps::NumberedSteps(const std::vector<StepRuns>& steps, QWidget* parent) : QWidget(parent) {
  const auto& p = VnContext::vn(parent);
  const VnType type(p);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(kStepSpacing);
  int number = 1;
  for (const StepRuns& runs : steps) {
    auto* row = new QHBoxLayout;
    row->setSpacing(kStepGap);
    // Incremented after use, so the first circle shows 1. The string is captured by value below,
    // since the circle paints it later.
    const QString n = QString::number(number++);
    const auto label = type.label().withColor(p.textPrimary);
    row->addWidget(new Circle(kStepCircle, p.hoverFill,
                              [n, label](QPainter& painter, const QRectF& r) {
                                drawText(painter, r, Qt::AlignCenter, n, label, false);
                              },
                              this),
                   0, Qt::AlignTop);
    QString rich;
    QString whole;
    for (const StepRun& run : runs) {
      // The label is switched to rich text below, so a run such as "a < b" must be escaped or it
      // would be parsed as markup. The bold tags added here are then the only ones.
      const QString escaped = run.text.toHtmlEscaped();
      rich += run.emphasised ? QStringLiteral("<b>") + escaped + QStringLiteral("</b>") : escaped;
      whole += run.text;
    }
    auto* text = makeStyledLabel(rich, type.bodyLarge(), this, true);
    // Has to follow makeStyledLabel, which sets plain text; without it the tags would be shown as
    // written.
    text->setTextFormat(Qt::RichText);
    // The unescaped words, so that neither tags nor entities are read aloud.
    text->setAccessibleName(whole);
    row->addWidget(text, 1, Qt::AlignTop);
    col->addLayout(row);
  }
}

VnContentSwatch::VnContentSwatch(QWidget* child, QWidget* parent) : QWidget(parent) {
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  // A null child is allowed and leaves the swatch empty.
  if (child) l->addWidget(child);
}

// ---- scrolling page

void setSeeThroughContent(QScrollArea& scroll, QWidget* content) {
  scroll.viewport()->setAutoFillBackground(false);
  scroll.setWidget(content);
  // Must stay after setWidget, which would switch the fill back on.
  content->setAutoFillBackground(false);
}

namespace {

// The application's own scroll bar, drawn in the window's palette like every
// other one, with a thumb never shorter than the page's minimum. A style
// sheet would do the same for the thumb but draws the whole bar in the
// sheet's fixed light colours instead, whatever the theme.
class MinimumThumbStyle final : public QProxyStyle {
 public:
  // QWidget::setStyle does not take ownership, so the style is made a child of its owner and is
  // deleted with it.
  explicit MinimumThumbStyle(QObject* owner) { setParent(owner); }
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    // Raises the minimum but never lowers it: 10 becomes 18, 30 stays 30. Other metrics pass
    // through unchanged.
    return metric == PM_ScrollBarSliderMin ? std::max(base, VnScrollPage::kMinimumThumb) : base;
  }
};

}  // namespace

VnScrollPage::VnScrollPage(int topPadding, QWidget* parent) : QScrollArea(parent), topPadding_(topPadding) {
  // The content follows the viewport's width, so labels wrap to it and the page can do without a
  // horizontal scroll bar.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setViewportMargins(0, 0, 0, 0);
  // Tab goes to the controls on the page, not to the page around them; a
  // click on its empty parts still gives it the keys.
  setFocusPolicy(Qt::ClickFocus);
  verticalScrollBar()->setStyle(new MinimumThumbStyle(verticalScrollBar()));
  auto* content = new QWidget;
  column_ = new QVBoxLayout(content);
  column_->setSpacing(0);
  // This stretch stays the last item for good: it holds the children at the top of a page that is
  // not full, and addChild counts on it.
  column_->addStretch();
  setWidget(content);
  // Only possible once column_ exists, as it sets that layout's margins.
  refreshInsets();
}

// Inserts just before the closing stretch, so children appear in the order they were added. An
// empty page has a count of 1 and inserts at 0; with three children the count is 4 and the next
// goes to 3.
void VnScrollPage::addChild(QWidget* child) { column_->insertWidget(column_->count() - 1, child); }

// The inset loses its fraction before the padding is added: 88.7 gives 88 + 32 = 120.
int VnScrollPage::bottomPadding() const {
  return static_cast<int>(ShellMetrics::of(this).dockInset) + kBottomPadding;
}

void VnScrollPage::refreshInsets() { column_->setContentsMargins(0, topPadding_, 0, bottomPadding()); }

// The page may have been built before it was placed under the widget that provides the metrics,
// and would then hold the default inset. Reading again on each show corrects that.
void VnScrollPage::showEvent(QShowEvent* e) {
  refreshInsets();
  QScrollArea::showEvent(e);
}

// Returns a copy, or default metrics when none are provided for the context, so callers need no
// check.
ShellMetrics ShellMetrics::of(const QObject* context) {
  if (const ShellMetrics* m = services::lookupAmbient<ShellMetrics>(context)) return *m;
  return {};
}

void ShellMetrics::provide(QObject* scope, ShellMetrics metrics) {
  // Stored before the loop, because refreshInsets() looks the metrics up again through of().
  services::provideAmbient(scope, metrics);
  // Reaches the descendants that exist now, at any depth, but not the scope itself. A page added
  // later reads the metrics when it is built and when it is shown. The dynamic_cast is needed
  // because VnScrollPage declares no Q_OBJECT for findChildren to tell it apart by.
  for (QWidget* w : scope->findChildren<QWidget*>()) {
    if (auto* page = dynamic_cast<VnScrollPage*>(w)) page->refreshInsets();
    if (auto* gutter = dynamic_cast<Gutter*>(w)) gutter->refresh();
  }
}

// ---- brand images

VnLogoMark::VnLogoMark(int size, QWidget* parent) : QWidget(parent) {
  setFixedSize(size, size);
  setAccessibleName(QStringLiteral("Varnolet"));
}

QImage VnLogoMark::shownImage() const {
  // A picture that cannot be loaded becomes a null image, and paintEvent then draws nothing.
  QImage img = assets::AppAssets::loadResourceImage(QString::fromLatin1(kAsset)).value_or(QImage());
  // InvertRgb leaves alpha alone, so transparent parts stay transparent.
  if (VnContext::vn(this).brightness == theme::Brightness::dark) img.invertPixels(QImage::InvertRgb);
  return img;
}

void VnLogoMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(rect(), shownImage());
}

// The width follows from the height: 20 gives 20 × 567 / 86 = 131.86, so the widget is 132 by 20.
VnWordmark::VnWordmark(qreal height, QWidget* parent) : QWidget(parent), height_(height) {
  setFixedSize(static_cast<int>(std::ceil(height * kWordmarkAspect)), static_cast<int>(std::ceil(height)));
  setAccessibleName(QStringLiteral("Varnolet"));
}

// Chosen at each call rather than stored, so a repaint after a change of brightness loads the
// matching file.
QString VnWordmark::assetPath() const {
  const bool dark = VnContext::vn(this).brightness == theme::Brightness::dark;
  return QString::fromLatin1(dark ? kWhiteAsset : kInkAsset);
}

void VnWordmark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QImage img = assets::AppAssets::loadResourceImage(assetPath()).value_or(QImage());
  // The exact size, not the rounded-up widget size, so the image is fitted to the height that was
  // asked for.
  const QRectF target(0, 0, height_ * kWordmarkAspect, height_);
  p.drawImage(assets::fittedRect(img.size(), target, assets::BoxFit::contain), img);
}

// ---- screen header rows

ChapterTableHeader::ChapterTableHeader(std::optional<int> transcriptColumnWidth, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("chapter-table-header"));
  setAccessibleName(QString());
  setFixedHeight(36);
  const auto& p = VnContext::vn(parent);
  const auto style = VnType(p).helper().withColor(p.textTertiary);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(0);
  auto* number = makeStyledLabel(QStringLiteral("#"), style, this);
  number->setFixedWidth(44);
  number->setAlignment(Qt::AlignCenter);
  row->addWidget(number);
  row->addSpacing(16);
  row->addWidget(makeStyledLabel(QStringLiteral("Title"), style, this), 1);
  // Without a width both the column and the gap before it are left out.
  if (transcriptColumnWidth) {
    row->addSpacing(16);
    auto* t = makeStyledLabel(QStringLiteral("Transcript"), style, this);
    t->setFixedWidth(*transcriptColumnWidth);
    // The margin lies inside the fixed width: the text starts 8 pixels in, and the column gets no
    // wider.
    t->setContentsMargins(8, 0, 0, 0);
    row->addWidget(t);
  }
  row->addSpacing(16);
  auto* length = makeStyledLabel(QStringLiteral("Length"), style, this);
  length->setFixedWidth(72);
  length->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(length);
}

void ChapterTableHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor divider = VnContext::vn(this).divider;
  // One line along the top edge and one along the bottom, at y = 0 and y = 35 for the fixed height
  // of 36.
  p.fillRect(QRect(0, 0, width(), 1), divider);
  p.fillRect(QRect(0, height() - 1, width(), 1), divider);
}

// The font comes from the parent's theme but the colour from the caller. The gap of 8 below is
// part of the label, so a layout need not add it.
QLabel* makeAppearanceCaption(const QString& text, const QColor& mutedText, QWidget* parent) {
  auto* label = makeStyledLabel(text, VnType(VnContext::vn(parent)).caption().withColor(mutedText), parent);
  label->setContentsMargins(0, 0, 0, 8);
  return label;
}

}  // namespace vn::kit
