// Insight cards, tables, notices and equal-height rows.
#include "desktop/features/insights/insight_card.h"

#include "desktop/features/insights/chart_style.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/motion_effects.h"
#include "desktop/ui/kit/shell_metrics.h"
#include "desktop/ui/kit/vn_buttons.h"
#include "desktop/ui/kit/vn_paint.h"
#include "desktop/ui/kit/vn_panes.h"

#include <QAccessible>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vn::insightsscreen {

namespace {

// Builds the frame around an insights chart, with its text styles, a table of the same figures,
// the loading and notice fallbacks, and a row that gives its cards one height. A card keeps its
// chart and its table as two pages of one stack, and the toggle button flips between them. Text
// styles come from InsightsTokens, which takes its palette from the given context object.
// EqualHeightRow has no layout of its own: it answers height-for-width questions and places its
// children itself on resize.
constexpr kit::VnIcon kTableIcon{0x2637};
constexpr kit::VnIcon kChartIcon{0x2587};

theme::VnTextStyle styled(bool heading, int weight, qreal size, std::optional<qreal> lineHeight, const QColor& color,
                          std::optional<qreal> letterSpacing = std::nullopt) {
  theme::VnTextStyle s;
  s.families = heading ? desktoptheme::VnType::headingFamilies() : desktoptheme::VnType::uiFamilies();
  s.weight = weight;
  s.size = size;
  s.lineHeight = lineHeight;
  s.color = color;
  s.letterSpacing = letterSpacing;
  return s;
}

}  // namespace

InsightsTokens InsightsTokens::of(const QObject* context) { return {desktoptheme::VnContext::vn(context)}; }
theme::VnTextStyle InsightsTokens::pageTitle() const { return styled(true, 400, 34, 1.15, palette.textPrimary, -1.1); }
theme::VnTextStyle InsightsTokens::summary() const { return styled(true, 400, 22, 1.3, palette.textSecondary, -0.2); }
theme::VnTextStyle InsightsTokens::cardTitle() const { return styled(false, 500, 16, 1.4, palette.textPrimary); }
theme::VnTextStyle InsightsTokens::note() const { return styled(false, 500, 13, std::nullopt, palette.textTertiary); }
theme::VnTextStyle InsightsTokens::takeaway() const { return styled(false, 400, 14, 1.55, palette.textSecondary); }
theme::VnTextStyle InsightsTokens::lead() const { return styled(false, 400, 16, 1.55, palette.textSecondary); }
theme::VnTextStyle InsightsTokens::rowNumber() const {
  theme::VnTextStyle s = styled(false, 400, 14, 1.55, palette.textSecondary);
  // Digits of equal width keep the numbers of a right-aligned column lined up under each other.
  s.tabularFigures = true;
  return s;
}

// Row 0 holds the column heads, so data row r lands in grid row r + 1. Columns are matched by
// index alone: a head and its cells share an alignment through numericColumns, and a row shorter
// than columns leaves its last places blank.
QWidget* makeInsightTable(const InsightTableData& data, QWidget* parent) {
  const InsightsTokens tokens = InsightsTokens::of(parent);
  auto* grid = new QWidget;
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setHorizontalSpacing(16);
  layout->setVerticalSpacing(6);
  const auto numeric = [&](int c) {
    return std::find(data.numericColumns.begin(), data.numericColumns.end(), c) != data.numericColumns.end();
  };
  for (int c = 0; c < data.columns.size(); ++c) {
    auto* head = kit::makeStyledLabel(data.columns[c], tokens.note(), grid);
    layout->addWidget(head, 0, c, numeric(c) ? Qt::AlignRight : Qt::AlignLeft);
  }
  for (size_t r = 0; r < data.rows.size(); ++r) {
    for (int c = 0; c < data.rows[r].size(); ++c) {
      auto* cell = kit::makeStyledLabel(data.rows[r][c], tokens.rowNumber(), grid);
      layout->addWidget(cell, static_cast<int>(r) + 1, c, numeric(c) ? Qt::AlignRight : Qt::AlignLeft);
    }
  }
  layout->setColumnStretch(0, 1);
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(QStringLiteral("table"));
  scroll->setWidget(grid);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The viewport and the grid are cleared along with the scroll area, since a background on either
  // of them would hide the card behind the table.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // Four pixels over the grid's own height, up to the limit: a grid of 150 gives 154, one of 400
  // gives 300 and scrolls.
  scroll->setFixedHeight(std::min(300, grid->sizeHint().height() + 4));
  return scroll;
}

QWidget* makeChartPlaceholder(int height, QWidget* parent) {
  auto* skeleton = new kit::Skeleton(std::nullopt, height, 12);
  auto* scope = new kit::SkeletonScope(skeleton, parent);
  scope->setObjectName(QStringLiteral("chart-placeholder"));
  scope->setAccessibleName(QStringLiteral("Loading"));
  return scope;
}

QWidget* makeInsightNotice(const QString& text, int minimumHeight, QWidget* beside, QWidget* parent) {
  auto* notice = new QWidget(parent);
  notice->setObjectName(QStringLiteral("insight-notice"));
  notice->setMinimumHeight(minimumHeight);
  auto* row = new QHBoxLayout(notice);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  if (beside) row->addWidget(beside, 0, Qt::AlignVCenter);
  auto* label = kit::makeStyledLabel(text, InsightsTokens::of(parent).takeaway(), notice, true);
  label->setObjectName(QStringLiteral("insight-notice-text"));
  row->addWidget(label, 1, Qt::AlignVCenter);
  return notice;
}

// The card takes the chart and the footer as children, so both are deleted with it. An embedded
// card has no inset here and no background in paintEvent, so it sits flush in its host.
InsightCard::InsightCard(Spec spec, QWidget* parent) : QWidget(parent), embedded_(spec.embedded) {
  setObjectName(spec.key);
  const InsightsTokens tokens = InsightsTokens::of(parent ? static_cast<QObject*>(parent) : this);
  const int inset = embedded_ ? 0 : static_cast<int>(kit::ShellMetrics::of(parent ? static_cast<QObject*>(parent) : this).gutter());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* title = kit::makeStyledLabel(spec.title, tokens.cardTitle(), this, true);
  title->setObjectName(QStringLiteral("card-title"));
  title->setAccessibleName(spec.title);
  texts->addWidget(title);
  if (spec.takeaway) {
    auto* takeaway = kit::makeStyledLabel(*spec.takeaway, tokens.takeaway(), this, true);
    takeaway->setObjectName(QStringLiteral("card-takeaway"));
    texts->addWidget(takeaway);
  }
  header->addLayout(texts, 1);
  body_ = new QStackedWidget(this);
  // The chart has to be page 0 and the table page 1, as toggleTable selects them by number. An
  // empty widget fills page 0 when there is no chart, so the table still gets index 1.
  body_->addWidget(spec.chart ? spec.chart : new QWidget);
  if (spec.table) {
    body_->addWidget(makeInsightTable(*spec.table, this));
    toggle_ = new kit::VnIconButton(kTableIcon, QStringLiteral("Show as table"), this);
    toggle_->setObjectName(QStringLiteral("card-toggle"));
    toggle_->setToolTip(QStringLiteral("Show as table"));
    toggle_->setOnPressed([this] { toggleTable(); });
    header->addWidget(toggle_, 0, Qt::AlignTop);
  }
  column->addLayout(header);
  column->addSpacing(20);
  column->addWidget(body_);
  if (spec.footer) {
    column->addSpacing(16);
    spec.footer->setParent(this);
    column->addWidget(spec.footer, 0, Qt::AlignLeft);
  }
}

// Does nothing on a card without a table, which has no button and no second page. The icon and
// text name the view a press will lead to, not the one on show.
void InsightCard::toggleTable() {
  if (!toggle_) return;
  showTable_ = !showTable_;
  body_->setCurrentIndex(showTable_ ? 1 : 0);
  const QString tip = showTable_ ? QStringLiteral("Show as chart") : QStringLiteral("Show as table");
  toggle_->setIcon(showTable_ ? kChartIcon : kTableIcon);
  toggle_->setLabel(tip);
  toggle_->setToolTip(tip);
  // The stack keeps the larger page's height otherwise.
  body_->setFixedHeight(body_->currentWidget()->sizeHint().height());
}

void InsightCard::paintEvent(QPaintEvent*) {
  if (embedded_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kit::drawBox(p, rect(), 12, cardSurface(desktoptheme::VnContext::vn(this)));
}

// Children and spans are paired by index, and where the lists differ in length the extra entries
// are neither measured nor placed. The children become owned by the row. The height-for-width flag
// makes a parent layout ask heightForWidth, since the height depends on the width.
EqualHeightRow::EqualHeightRow(std::vector<QWidget*> children, std::vector<int> spans, QWidget* parent)
    : QWidget(parent), children_(std::move(children)), spans_(std::move(spans)) {
  for (QWidget* c : children_) c->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Shares out what is left after the gaps: spans 2 and 1 in 924 pixels with a gap of 24 leave 900,
// giving 600 and 300. The division rounds down, so a few pixels can stay free at the right. Spans
// that are all 0 give zero widths instead of a division by zero, and the 64-bit product avoids
// overflow.
std::vector<int> EqualHeightRow::widths(const std::vector<int>& spans, int maxWidth, int gap) {
  const int n = static_cast<int>(spans.size());
  const int free = std::max(0, maxWidth - (n - 1) * gap);
  int total = 0;
  for (int s : spans) total += s;
  if (total == 0) total = 1;
  std::vector<int> out;
  for (int s : spans) out.push_back(static_cast<int>(static_cast<qint64>(s) * free / total));
  return out;
}

int EqualHeightRow::heightForWidth(int width) const {
  const std::vector<int> w = widths(spans_, width);
  int tallest = 0;
  for (size_t i = 0; i < children_.size() && i < w.size(); ++i) {
    QWidget* c = children_[i];
    const int h = c->hasHeightForWidth() ? c->heightForWidth(w[i]) : c->sizeHint().height();
    tallest = std::max({tallest, h, c->minimumSizeHint().height()});
  }
  return tallest;
}

// Before the row has a width, 900 stands in for it so that a height can be worked out.
QSize EqualHeightRow::sizeHint() const { return {width() > 0 ? width() : 900, heightForWidth(width() > 0 ? width() : 900)}; }
QSize EqualHeightRow::minimumSizeHint() const { return {0, heightForWidth(std::max(width(), 1))}; }

void EqualHeightRow::resizeEvent(QResizeEvent*) {
  const std::vector<int> w = widths(spans_, width());
  const int h = heightForWidth(width());
  // A new minimum height makes the parent lay out again, so it is set only when it differs. The
  // children get this height, not the row's own, which may be larger.
  if (minimumHeight() != h) setMinimumHeight(h);
  int x = 0;
  for (size_t i = 0; i < children_.size() && i < w.size(); ++i) {
    children_[i]->setGeometry(x, 0, w[i], h);
    x += w[i] + kGap;
  }
}

}  // namespace vn::insightsscreen
