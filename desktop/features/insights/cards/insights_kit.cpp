// Insights kit components.
#include "desktop/features/insights/cards/insights_kit.h"

#include "desktop/features/insights/charts/chart_hover.h"
#include "desktop/features/insights/charts/chart_paint.h"
#include "desktop/features/insights/charts/gauge_painters.h"
#include "desktop/features/insights/insights_tokens.h"
#include "desktop/features/insights/charts/vn_gauges.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/access/accessible_grid.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "desktop/ui/kit/text/vn_text_scale.h"
#include "desktop/ui/kit/layout/vn_wrap_layout.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vn::insightsscreen {

using desktoptheme::VnContext;
using desktoptheme::VnMotion;
using desktoptheme::VnStates;

namespace {

// Builds and paints the small parts that insights cards are assembled from. The pressable ones
// turn hover, press and selection into targets for animated values, and their paint methods read
// whatever value the animation has reached. The table paints its header and rows in separate
// widgets that both take their columns from columnWidths, and keeps the rows in a scroll area of
// limited height. Where a part reports its own size, it measures with the same style and text
// scale that it paints with, so the two have to change together. Painted text is described to
// screen readers separately, through names, roles or a grid.
bool isTextField(const QWidget* w) {
  return dynamic_cast<const QLineEdit*>(w) || dynamic_cast<const QTextEdit*>(w) || dynamic_cast<const QPlainTextEdit*>(w) ||
         dynamic_cast<const QAbstractSpinBox*>(w);
}

bool isArrow(int key) { return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down; }

}  // namespace

// ---- group keys

GroupKeys::GroupKeys(QWidget* group) : QObject(group), group_(group) {}

// The filter is a child of the group, so it is destroyed with it and the caller must not delete
// the returned pointer.
GroupKeys* GroupKeys::install(QWidget* group) {
  auto* keys = new GroupKeys(group);
  // Only the group itself is watched. Qt passes a key press up to the parent when the focused
  // widget leaves it unaccepted, so a control that uses the arrows itself keeps them.
  group->installEventFilter(keys);
  return keys;
}

// Scores the candidates by their centres: the distance ahead plus twice the distance sideways,
// lowest wins. For Right from (0, 0), a control at (100, 0) scores 100 while one at (60, 30)
// scores 60 + 2 * 30 = 120, so the farther one in the same row is chosen.
QWidget* GroupKeys::next(QWidget* group, QWidget* from, int key) {
  if (!from) return nullptr;
  // Centres are compared in the group's coordinates because controls may sit in different nested
  // parents. mapTo needs the group to be an ancestor of the widget, which eventFilter checks
  // before it calls.
  const QPointF origin = QRectF(from->mapTo(group, QPoint(0, 0)), from->size()).center();
  QWidget* best = nullptr;
  double bestScore = std::numeric_limits<double>::max();
  for (QWidget* w : group->findChildren<QWidget*>()) {
    // Visibility is asked relative to the group, so a control counts as shown even while the group
    // itself is hidden.
    if (w == from || !w->isVisibleTo(group) || !w->isEnabled() || isTextField(w)) continue;
    // Tests the tab bit, which StrongFocus also contains; controls that take focus by click alone
    // are passed over.
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    const QPointF c = QRectF(w->mapTo(group, QPoint(0, 0)), w->size()).center();
    const double dx = c.x() - origin.x(), dy = c.y() - origin.y();
    // Along the key's axis it must lie ahead; off the axis counts double, so the same row or column wins.
    double along = 0, across = 0;
    // Makes a positive distance mean ahead for all four keys. Widget y grows downwards, so Up
    // negates dy, and the default case is Down because eventFilter lets nothing but arrows
    // through.
    switch (key) {
      case Qt::Key_Left: along = -dx, across = dy; break;
      case Qt::Key_Right: along = dx, across = dy; break;
      case Qt::Key_Up: along = -dy, across = dx; break;
      default: along = dy, across = dx; break;
    }
    // Half a pixel does not count as ahead. Two controls aligned at the top, 32 and 33 pixels
    // high, have centres 0.5 apart, and Down should not jump between them.
    if (along <= 0.5) continue;
    const double score = along + 2 * std::fabs(across);
    // The strict comparison keeps the first control found when two score the same.
    if (score < bestScore) {
      bestScore = score;
      best = w;
    }
  }
  return best;
}

// Returns true just when the focus has moved. With no control in that direction the key press goes
// on to the group and its parents, which may still use it.
bool GroupKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched != group_ || event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (!isArrow(key)) return false;
  QWidget* focused = QApplication::focusWidget();
  // Text fields keep the arrows for their caret. isAncestorOf is false for the group itself, so
  // nothing happens when the group holds the focus.
  if (!focused || !group_->isAncestorOf(focused) || isTextField(focused)) return false;
  if (QWidget* target = next(group_, focused, key)) {
    // Passes a tab reason so that the target treats the move as keyboard navigation and not as a
    // click.
    target->setFocus(Qt::TabFocusReason);
    return true;
  }
  return false;
}

// ---- tabs

CategoryTab::CategoryTab(const QString& label, bool selected, QWidget* parent)
    : kit::VnPressable(parent), label_(label), selected_(selected), tint_(this, selected ? 1.0 : 0.0) {
  setSemanticLabel(label);
  // Set here as well because setSelected returns early when nothing changes and would not pass on
  // the initial state.
  kit::setSemanticSelected(this, selected);
  setBorderRadius(kRadius);
  setFocusRingOutside(false);
  setCursor(Qt::PointingHandCursor);
}

void CategoryTab::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  kit::setSemanticSelected(this, selected);
  // Selection is one of the inputs to the tint's target, so the same method that reacts to
  // hovering starts the fade.
  statesChanged();
  update();
}

// The fill has three levels: 1 when selected, 0.6 when hovered or pressed, otherwise 0. Selection
// is tested first, so hovering over the selected tab changes nothing.
void CategoryTab::statesChanged() {
  const double target = selected_ ? 1.0 : states().hovered || states().pressed ? kHoverShare : 0.0;
  tint_.animateTo(target, VnMotion::of(this, VnMotion::kControl));
}

// Text 50.2 wide and 18 high gives 51 + 28 = 79 by 32. The height grows once the text passes 18
// pixels, for example to 24 + 14 = 38, so larger text is not cut off.
QSizeF CategoryTab::contentSizeHint() const {
  const theme::VnTextStyle style = InsightsTokens::of(this).tab();
  const double scale = kit::textScale();
  const ChartLabel text = ChartPaint::text(label_, style, scale);
  return {std::ceil(text.size.width()) + 2 * kPadX, std::max(kHeight, std::ceil(text.size.height()) + kPadX)};
}

void CategoryTab::paintContent(QPainter& p, const QRectF& content, const VnStates&) {
  const auto& palette = VnContext::vn(this);
  const InsightsTokens tokens = InsightsTokens::of(this);
  kit::drawBox(p, content, kRadius, kit::faded(palette.pressedFill, tint_.value()));
  theme::VnTextStyle style = tokens.tab();
  // The text colour switches at once while the fill fades. Only the colour differs, so the size
  // hint holds for both states.
  if (selected_) style = style.withColor(palette.textPrimary);
  const ChartLabel text = ChartPaint::text(label_, style, kit::textScale());
  ChartPaint::draw(p, text, content.center(), 0.5, 0.5);
}

// The order matters: setSelected pairs tab i with period i, and each tab's object name ends in
// that index.
const std::vector<TimeRange>& CategoryTabs::periods() {
  static const std::vector<TimeRange> all{TimeRange::last7Days(), TimeRange::last30Days(), TimeRange::last12Months(),
                                          TimeRange::all()};
  return all;
}

// Pressing a tab only reports its range through onSelect. The highlight stays where it is until
// setSelected is called with the new range.
CategoryTabs::CategoryTabs(TimeRange selected, std::function<QString(const TimeRange&)> labelOf,
                           std::function<void(const TimeRange&)> onSelect, const QString& keyPrefix, QWidget* parent)
    : QWidget(parent) {
  setAccessibleName(QStringLiteral("Time range"));
  kit::setSemanticRole(this, QAccessible::Grouping);
  auto* row = new kit::VnWrapLayout(kSpacing, kSpacing, this);
  row->setContentsMargins(0, 0, 0, 0);
  const auto& ranges = periods();
  for (size_t i = 0; i < ranges.size(); ++i) {
    const TimeRange range = ranges[i];
    auto* tab = new CategoryTab(labelOf(range), range.kind == selected.kind, this);
    tab->setObjectName(keyPrefix + u'-' + QString::number(i));
    // The callback and the range are captured by value because the handler runs long after the
    // loop and the constructor have ended.
    tab->setOnPressed([onSelect, range] { onSelect(range); });
    row->addWidget(tab);
    tabs_.push_back(tab);
  }
  GroupKeys::install(this);
}

// Compares the kind alone, so a range whose kind is not among the periods clears every tab and
// selectedIndex then gives -1.
void CategoryTabs::setSelected(const TimeRange& selected) {
  const auto& ranges = periods();
  for (size_t i = 0; i < tabs_.size(); ++i) tabs_[i]->setSelected(ranges[i].kind == selected.kind);
}

int CategoryTabs::selectedIndex() const {
  for (size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i]->selected()) return static_cast<int>(i);
  }
  return -1;
}

// ---- card icon button

CardIconButton::CardIconButton(kit::VnIcon icon, const QString& tooltip, bool onCard, QWidget* parent)
    : kit::VnPressable(parent), icon_(icon), onCard_(onCard), shown_(this, 0), scale_(this, 1) {
  setBorderRadius(kRadius);
  setFocusRingOutside(false);
  setCursor(Qt::PointingHandCursor);
  setIcon(icon, tooltip);
}

// Changes the glyph, the reader's label and the tooltip together, so that what is seen and what is
// read out stay in step. The constructor goes through here too.
void CardIconButton::setIcon(kit::VnIcon icon, const QString& tooltip) {
  icon_ = icon;
  setSemanticLabel(tooltip);
  setToolTip(tooltip);
  update();
}

// On a card the stronger pressedFill is used, the same raised surface that ChartPlaceholder paints
// to stand out there.
QColor CardIconButton::hoverColor() const {
  const auto& palette = VnContext::vn(this);
  return onCard_ ? palette.pressedFill : palette.hoverFill;
}

// A press shows the fill even without hovering, and also shrinks the button; both run over the
// same duration.
void CardIconButton::statesChanged() {
  const auto duration = VnMotion::of(this, VnMotion::kControl);
  shown_.animateTo(states().hovered || states().pressed ? 1 : 0, duration);
  scale_.animateTo(states().pressed ? kPressedScale : 1, duration);
}

void CardIconButton::paintContent(QPainter& p, const QRectF& content, const VnStates&) {
  const auto& palette = VnContext::vn(this);
  p.save();
  // Scales about the centre; without the two translations the button would slide towards the
  // painter's origin. At 0.96 a side of 36 becomes 34.56, which is 0.72 in from each edge.
  p.translate(content.center());
  p.scale(scale_.value(), scale_.value());
  p.translate(-content.center());
  kit::drawBox(p, content, kRadius, kit::faded(hoverColor(), shown_.value()));
  kit::paintIcon(p, icon_, content, kIconSize, palette.textMuted);
  p.restore();
}

// ---- table

namespace {

// The rows of a table, painted: one line a cell, dividers between rows.
class TableRows final : public QWidget {
 public:
  TableRows(const InsightTableData& data, QWidget* parent) : QWidget(parent), data_(data) {
    // InsightTable reads this height straight after construction to size its scroll area, so it
    // has to be set here and not at a later layout.
    setFixedHeight(heightFor(data_));
  }
  // Used both for the fixed height and for painting, so the painted rows fill the widget exactly.
  static double rowHeight() {
    const theme::VnTextStyle style = InsightsTokens::of(nullptr).rowNumber();
    return std::ceil(style.withSize(style.size * kit::textScale()).lineHeightPixels()) + 2 * InsightTable::kRowPadY;
  }
  // Adds one pixel for each divider between rows: three rows of 36 take 108 + 2 = 110. With no
  // rows the divider count is held at zero and so is the height.
  static int heightFor(const InsightTableData& data) {
    const double rows = static_cast<double>(data.rows.size());
    return static_cast<int>(std::ceil(rows * rowHeight() + std::max(0.0, rows - 1)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    const theme::VnTextStyle style = InsightsTokens::of(this).rowNumber();
    const theme::VnTextStyle scaled = style.withSize(style.size * kit::textScale());
    const std::vector<double> widths = InsightTable::columnWidths(static_cast<int>(data_.columns.size()), width());
    const double h = rowHeight();
    double y = 0;
    for (size_t r = 0; r < data_.rows.size(); ++r) {
      if (r > 0) {
        p.fillRect(QRectF(0, y, width(), 1), palette.divider);
        // This step is the pixel per divider that heightFor counts; the two must agree or the last
        // row is clipped.
        y += 1;
      }
      double x = 0;
      for (size_t c = 0; c < widths.size(); ++c) {
        // A row shorter than the column list gets empty cells instead of a read past its end.
        // Cells beyond the last column are not drawn.
        const QString text = c < static_cast<size_t>(data_.rows[r].size()) ? data_.rows[r][static_cast<int>(c)] : QString();
        const Qt::Alignment align = (data_.rightAligned.count(static_cast<int>(c)) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        // The gap is taken from the right of each cell except the last, so right-aligned figures
        // in the last column end at the widget's edge.
        kit::drawText(p, QRectF(x, y, widths[c] - InsightTable::kCellGap * (c + 1 < widths.size() ? 1 : 0), h), align, text, scaled);
        x += widths[c];
      }
      y += h;
    }
  }

 private:
  InsightTableData data_;
};

class TableHeader final : public QWidget {
 public:
  TableHeader(const InsightTableData& data, QWidget* parent) : QWidget(parent), data_(data) {
    const theme::VnTextStyle style = InsightsTokens::of(this).rowMeta();
    // Adds the row padding once, not twice as in the rows: the text is aligned to the top, so the
    // padding falls below it, before the divider.
    setFixedHeight(static_cast<int>(std::ceil(style.withSize(style.size * kit::textScale()).lineHeightPixels())) +
                   static_cast<int>(InsightTable::kRowPadY));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const theme::VnTextStyle style = InsightsTokens::of(this).rowMeta();
    const theme::VnTextStyle scaled = style.withSize(style.size * kit::textScale());
    const std::vector<double> widths = InsightTable::columnWidths(static_cast<int>(data_.columns.size()), width());
    double x = 0;
    for (size_t c = 0; c < widths.size(); ++c) {
      const Qt::Alignment align = (data_.rightAligned.count(static_cast<int>(c)) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
      kit::drawText(p, QRectF(x, 0, widths[c] - InsightTable::kCellGap * (c + 1 < widths.size() ? 1 : 0), height()), align,
                    data_.columns[static_cast<int>(c)], scaled);
      x += widths[c];
    }
  }

 private:
  InsightTableData data_;
};

}  // namespace

void hideFromReaders(QWidget* widget) {
  kit::excludeSemantics(widget);
  hidePartsFromReaders(widget);
}

// Reaches descendants at every depth, but only those that exist at the time of the call. Call it
// after the widget has been filled.
void hidePartsFromReaders(QWidget* node) {
  for (QWidget* w : node->findChildren<QWidget*>()) kit::excludeSemantics(w);
}

void readAsOne(QWidget* node, const QString& label) {
  // The parts are silenced first; the node itself is not among its own children, so it stays
  // readable and takes the label.
  hidePartsFromReaders(node);
  kit::setSemanticRole(node, QAccessible::StaticText);
  node->setAccessibleName(label);
}

// The colour is looked up at each paint and not stored, so a repaint after a palette change shows
// the new one.
QWidget* makeDivider(QWidget* parent) {
  auto* line = new kit::PaintLayer(
      QStringLiteral("divider"),
      [](QPainter& p, const QRectF& r) { p.fillRect(r, VnContext::vn(dynamic_cast<QWidget*>(p.device())).divider); }, parent);
  line->setFixedHeight(1);
  return line;
}

// Splits the width by shares, 3 for the first column and 2 for each other. Three columns in 350
// make 7 shares, giving 150, 100 and 100. With no columns the list is empty and the painters draw
// no cells.
std::vector<double> InsightTable::columnWidths(int columns, double width) {
  std::vector<double> out;
  if (columns <= 0) return out;
  const double shares = kFirstShare + kOtherShare * (columns - 1);
  for (int c = 0; c < columns; ++c) out.push_back(width * (c == 0 ? kFirstShare : kOtherShare) / shares);
  return out;
}

InsightTable::InsightTable(InsightTableData data, QWidget* parent) : QWidget(parent), data_(std::move(data)) {
  setObjectName(QStringLiteral("insight-table"));
  setAccessibleName(QStringLiteral("Table"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // The argument has already been moved into the member, so the children must be built from data_.
  col->addWidget(new TableHeader(data_, this));
  col->addWidget(makeDivider(this));
  auto* rows = new TableRows(data_, nullptr);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("insight-table-rows"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  kit::setSeeThroughContent(*scroll, rows);
  // A short table takes just the height of its rows, and a long one stops at 300 and scrolls: with
  // rows of 36, three need 110 and ten would need 369.
  scroll->setFixedHeight(std::min(kMaxRowsHeight, rows->height()));
  col->addWidget(scroll);
  rowsView_ = scroll;
  // Painted, so readers are given the rows and cells themselves.
  kit::setAccessibleGrid(this, [data = data_] { return kit::AccessibleGrid{data.columns, data.rows}; });
}

int InsightTable::rowsHeight() const { return rowsView_->height(); }

// ---- notice

QString InsightNotice::progressLabel(double fraction) {
  // Rounds to a whole percent, so 0.666 reads as 67.
  return QString::number(static_cast<qint64>(std::round(100 * cleanFraction(fraction)))) + QStringLiteral("% there");
}

InsightNotice::InsightNotice(const QString& text, std::optional<double> progress, int minHeight, kit::VnTextButton* action,
                             QWidget* parent)
    : QWidget(parent), text_(text) {
  setObjectName(QStringLiteral("insight-notice"));
  setMinimumHeight(minHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kGap);
  row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // Tests whether a progress was given, not its value, so a progress of 0 still shows a ring.
  if (progress) {
    VnRing::Spec ring;
    ring.value = *progress;
    ring.semanticLabel = progressLabel(*progress);
    ring.size = kRingSize;
    ring.strokeWidth = kRingStroke;
    auto* view = new VnRing(ring, this);
    view->setObjectName(QStringLiteral("insight-notice-ring"));
    row->addWidget(view, 0, Qt::AlignTop);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(kActionGap);
  auto* label = kit::makeStyledLabel(text, InsightsTokens::of(parent ? static_cast<QObject*>(parent) : this).takeaway(), this, true);
  label->setObjectName(QStringLiteral("insight-notice-text"));
  texts->addWidget(label);
  if (action) {
    // The notice becomes the action's parent and deletes it along with itself.
    action->setParent(this);
    texts->addWidget(action, 0, Qt::AlignLeft);
  }
  // Takes up the spare height when minHeight exceeds the content, keeping the text and the action
  // together at the top.
  texts->addStretch(1);
  row->addLayout(texts, 1);
}

// ---- placeholder

ChartPlaceholder::ChartPlaceholder(int height, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("chart-placeholder"));
  setAccessibleName(QStringLiteral("Loading"));
  setFixedHeight(height);
}

void ChartPlaceholder::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The raised surface, so the block shows on a card as well as on the page.
  kit::drawBox(p, rect(), kRadius, VnContext::vn(this).pressedFill);
}

// ---- chip

InsightChip::InsightChip(const QString& text, bool onTint, bool compact, QWidget* parent)
    : QWidget(parent), text_(text), onTint_(onTint), compact_(compact) {
  setObjectName(QStringLiteral("insight-chip"));
  setAccessibleName(text);
  // With fixed policies a layout may not stretch the chip, so the pill stays as wide as its text.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The single source of the text style for both sizeHint and paintEvent; a change made in one of
// them alone would clip the text or leave it off balance.
theme::VnTextStyle InsightChip::style() const {
  const InsightsTokens tokens = InsightsTokens::of(this);
  const theme::VnTextStyle s = compact_ ? tokens.rowMeta().withWeight(500) : tokens.chip();
  return s.withSize(s.size * kit::textScale());
}

// Compact text 40.3 wide gives 40.3 + 16 = 56.3, rounded up to 57, at a height of 22. Text taller
// than the minimum raises the height.
QSize InsightChip::sizeHint() const {
  const double pad = compact_ ? kCompactPadX : kPadX;
  const QSizeF text = kit::measureText(text_, style());
  const double h = std::max<double>(compact_ ? kCompactHeight : kHeight, std::ceil(text.height()));
  return QSize(static_cast<int>(std::ceil(text.width() + 2 * pad)), static_cast<int>(h));
}

void InsightChip::paintEvent(QPaintEvent*) {
  const auto& palette = VnContext::vn(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half the height as the radius keeps the ends fully round at whatever height the text scale
  // leads to.
  kit::drawBox(p, rect(), height() / 2.0, onTint_ ? palette.canvas : palette.pressedFill);
  kit::drawText(p, rect(), Qt::AlignCenter, text_, style());
}

// ---- legend key

LegendKey::LegendKey(const QString& label, bool secondary, QWidget* parent)
    : QWidget(parent), label_(label), secondary_(secondary) {
  setObjectName(QStringLiteral("legend-key"));
  setAccessibleName(label);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LegendKey::sizeHint() const {
  const ChartLabel text = ChartPaint::text(label_, ChartTheme::of(this)->axisLabel, ChartView::textScale());
  return QSize(static_cast<int>(std::ceil(kKeySide + kGap + text.size.width())),
               static_cast<int>(std::ceil(std::max(kKeySide, text.size.height()))));
}

// Draws into the size it is given and not the widget's own, so the entry can also be painted
// through another painter. In a height of 20 the square starts at 10 - 6 = 4.
void LegendKey::paint(QPainter& p, QSizeF size) const {
  const ChartStyleRef style = ChartTheme::of(this);
  const double middle = size.height() / 2;
  p.save();
  p.translate(0, middle - kKeySide / 2);
  KeyPainter{secondary_ ? style->neutral : style->accent}.paint(p, QSizeF(kKeySide, kKeySide));
  p.restore();
  ChartPaint::draw(p, ChartPaint::text(label_, style->axisLabel, ChartView::textScale()), QPointF(kKeySide + kGap, middle), 0, 0.5);
}

void LegendKey::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p, size());
}

}  // namespace vn::insightsscreen
