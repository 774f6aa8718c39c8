// Headline numbers.
#include "desktop/features/insights/cards/kpi_band.h"

#include "desktop/features/insights/charts/chart_style.h"
#include "desktop/features/insights/cards/count_up_text.h"
#include "desktop/features/insights/cards/equal_height_row.h"
#include "desktop/features/insights/insights_copy.h"
#include "desktop/features/insights/cards/insights_kit.h"
#include "desktop/features/insights/insights_tokens.h"
#include "desktop/features/insights/charts/vn_gauges.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/text/vn_text_scale.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen {

using desktoptheme::VnContext;

namespace {

// Shows headline numbers as a band of cells, each with a label, a value that counts up and
// optional notes. The band has no Qt layout: arrange works out the cell rectangles, the divider
// lines and the total height from a width, and the size hints, resizing and painting each call it
// again, so they agree without stored geometry. When a cell's content changes size, the layout
// request that reaches the band makes it place the cells anew. The streak bars compare two day
// counts as meters, and the loading block paints the same card surface as the band.
constexpr double kStreakBestDelay = 0.15;

// The information mark after a cell's last note; its label and tooltip are the information.
class InfoMark final : public QWidget {
 public:
  InfoMark(const QString& info, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kpi-info"));
    setAccessibleName(info);
    setToolTip(info);
    // Follows the text scale and rounds up, so the mark keeps its proportion to the note beside
    // it. The size is fixed at construction.
    const int side = static_cast<int>(std::ceil(kit::scaledText(KpiCell::kInfoSize)));
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintIcon(p, kit::icons::circledInfo, rect(), width(), VnContext::vn(this).textMuted);
  }
};

}  // namespace

KpiCell::KpiCell(Spec spec, QWidget* parent) : QWidget(parent) {
  setObjectName(spec.cellKey);
  const InsightsTokens tokens = InsightsTokens::of(parent ? static_cast<QObject*>(parent) : this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->setAlignment(Qt::AlignTop);
  col->addWidget(kit::makeStyledLabel(spec.label, tokens.kpiLabel(), this));
  col->addSpacing(kValueGap);
  number_ = new CountUpText(spec.value, spec.format, tokens.detailTitle(), spec.cellKey + QStringLiteral("-value"), this);
  number_->setObjectName(spec.cellKey + QStringLiteral("-value"));
  col->addWidget(number_);
  const theme::VnTextStyle noteStyle = tokens.rowMeta().withColor(tokens.palette.textSecondary);
  // The information belongs to the last note; with no notes there is no line to carry it and
  // spec.info is not shown.
  for (size_t i = 0; i < spec.notes.size(); ++i) {
    col->addSpacing(kNoteGap);
    auto* note = kit::makeStyledLabel(spec.notes[i], noteStyle, this, true);
    const bool last = i + 1 == spec.notes.size();
    if (!last || !spec.info) {
      col->addWidget(note);
      continue;
    }
    // The last note carries the information mark; hovering the line shows the information too.
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("kpi-info-line"));
    line->setToolTip(*spec.info);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(KpiCell::kInfoSize / 2));
    // The note was created as a child of the cell and moves into the line, so that hovering any
    // part of the line finds the line's tooltip.
    note->setParent(line);
    row->addWidget(note, 0, Qt::AlignVCenter);
    info_ = new InfoMark(*spec.info, line);
    row->addWidget(info_, 0, Qt::AlignVCenter);
    // Takes the remaining width, which keeps the mark right after the text instead of at the far
    // edge.
    row->addStretch(1);
    col->addWidget(line);
  }
  if (spec.extra) {
    col->addSpacing(kExtraGap);
    // The cell takes over the extra widget and deletes it along with itself.
    spec.extra->setParent(this);
    col->addWidget(spec.extra);
  }
  // Uses the final text, so a reader hears the finished figure and not one from the middle of the
  // count.
  setAccessibleName(spec.label + QStringLiteral(", ") + number_->finalText());
}

KpiBand::KpiBand(std::vector<QWidget*> cells, bool bare, QWidget* parent) : QWidget(parent), cells_(std::move(cells)), bare_(bare) {
  // Goes through the member, since the argument has been moved from. The band owns the cells from
  // here on.
  for (QWidget* c : cells_) c->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Tells a parent layout to ask heightForWidth, because the height changes when cells wrap into
  // more rows.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// From kWideFrom up all cells share one row; below it a row holds kNarrowColumns at most. The
// result is at least 1, even with no cells, because arrange divides by it.
int KpiBand::columnsFor(int cells, int width) { return std::max(1, width >= kWideFrom ? cells : std::min(cells, kNarrowColumns)); }

int KpiBand::columns() const { return columnsFor(static_cast<int>(cells_.size()), width()); }

// Works row by row: measures the cells at their final width, gives them all the tallest one's
// height, then adds the dividers. A bare band 300 wide with three columns has slots of 100 and
// upright dividers at 100 and 200.
KpiBand::Layout KpiBand::arrange(int width) const {
  Layout out;
  const int n = static_cast<int>(cells_.size());
  const int cols = columnsFor(n, width);
  const int padX = bare_ ? 0 : kPadX, padY = bare_ ? 0 : kPadY;
  const double slot = std::max(0, width - 2 * padX) / static_cast<double>(cols);
  int y = padY;
  for (int start = 0; start < n; start += cols) {
    if (start > 0) {
      y += kRowGap;
      out.lines.emplace_back(padX, y, width - padX, y);
      // One pixel for the line itself, with kRowGap above and below it.
      y += 1 + kRowGap;
    }
    std::vector<QRect> row;
    int tallest = 0;
    for (int c = 0; c < cols && start + c < n; ++c) {
      // In a bare band the first column is flush with the band's edge.
      const int left = static_cast<int>(std::round(padX + c * slot)) + (bare_ && c == 0 ? 0 : kCellInset);
      // Each edge is rounded from the exact product and not summed from rounded slots, so no error
      // builds up: three slots in 100 have edges at 0, 33, 67 and 100. The dividers use the same
      // formula and so meet the slot edges.
      const int right = static_cast<int>(std::round(padX + (c + 1) * slot)) - kCellInset;
      // In a very narrow band the insets can exceed the slot, so the width is held at zero.
      const int w = std::max(0, right - left);
      QWidget* cell = cells_[static_cast<size_t>(start + c)];
      tallest = std::max(tallest, naturalHeight(cell, w));
      row.emplace_back(left, y, w, 0);
    }
    // The heights are set in a second pass because the tallest cell is known only after the whole
    // row has been measured.
    for (QRect& r : row) r.setHeight(tallest);
    // The dividers run the row's full height, between every two slots (empty ones too).
    for (int c = 1; c < cols; ++c) {
      const int x = static_cast<int>(std::round(padX + c * slot));
      out.lines.emplace_back(x, y, x, y + tallest);
    }
    out.cells.insert(out.cells.end(), row.begin(), row.end());
    y += tallest;
  }
  out.height = y + padY;
  return out;
}

std::vector<QRect> KpiBand::cellRects(int width) const { return arrange(width).cells; }

int KpiBand::heightForWidth(int width) const { return arrange(width).height; }

QSize KpiBand::sizeHint() const {
  const int w = width() > 0 ? width() : kWideFrom;
  return {w, heightForWidth(w)};
}

// The zero width lets a parent shrink the band freely; the height is the one needed at the current
// width.
QSize KpiBand::minimumSizeHint() const { return {0, heightForWidth(std::max(width(), 1))}; }

// Qt posts a layout request when a child's size hint changes. With no layout to handle it, the
// band tells its own parent, places the cells again and repaints, as the dividers depend on the
// cell heights.
bool KpiBand::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest) {
    updateGeometry();
    const Layout l = arrange(width());
    for (size_t i = 0; i < cells_.size() && i < l.cells.size(); ++i) cells_[i]->setGeometry(l.cells[i]);
    update();
  }
  return QWidget::event(e);
}

void KpiBand::resizeEvent(QResizeEvent*) {
  const Layout l = arrange(width());
  for (size_t i = 0; i < cells_.size() && i < l.cells.size(); ++i) cells_[i]->setGeometry(l.cells[i]);
}

void KpiBand::paintEvent(QPaintEvent*) {
  const auto& palette = VnContext::vn(this);
  QPainter p(this);
  if (!bare_) {
    p.setRenderHint(QPainter::Antialiasing);
    kit::drawBox(p, rect(), kRadius, InsightsTokens::of(this).card());
    // One-pixel lines at whole coordinates stay sharp without antialiasing; with it they would
    // blur over two pixels. The rounded card above does need it.
    p.setRenderHint(QPainter::Antialiasing, false);
  }
  p.setPen(QPen(palette.divider, 1));
  for (const QLine& line : arrange(width()).lines) p.drawLine(line);
}

StreakBars::StreakBars(qint64 current, qint64 best, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("kpi-streak-bars"));
  const InsightsTokens tokens = InsightsTokens::of(parent ? static_cast<QObject*>(parent) : this);
  const ChartStyleRef style = ChartTheme::of(parent ? parent : this);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(kColumnGap);
  grid->setVerticalSpacing(kRowGap);
  struct Row {
    QString name;
    double value;
    QColor colour;
    double delay;
    qint64 days;
  };
  // Both bars are shares of the best streak: 6 days against a best of 24 fill 0.25 and 1. When
  // best is 0 both stay empty, which also avoids dividing by zero. The second bar is given a
  // delay, so it starts after the first.
  const Row rows[] = {
      {QStringLiteral("Current"), best > 0 ? static_cast<double>(current) / static_cast<double>(best) : 0.0, style->accent, 0.0,
       current},
      {QStringLiteral("Best"), best > 0 ? 1.0 : 0.0, style->neutral, kStreakBestDelay, best},
  };
  int r = 0;
  for (const Row& row : rows) {
    grid->addWidget(kit::makeStyledLabel(row.name, tokens.rowMeta(), this), r, 0, Qt::AlignVCenter);
    auto* meter = new VnMeter({row.value, kMeterHeight, row.colour, QStringLiteral("kpi-streak-") + row.name, row.delay}, this);
    meter->setObjectName(QStringLiteral("kpi-streak-") + row.name.toLower());
    grid->addWidget(meter, r, 1, Qt::AlignVCenter);
    auto* days = kit::makeStyledLabel(Fmt::count(static_cast<double>(row.days)), tokens.rowNumber(), this);
    days->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(days, r, 2, Qt::AlignVCenter);
    ++r;
  }
  // The meters take the spare width. The grid gives names and day counts a common column width, so
  // both bars start and end in line.
  grid->setColumnStretch(1, 1);
  // One node for a screen reader; the two rows are only seen.
  readAsOne(this, InsightsCopy::streakLabel(current, best));
}

KpiLoading::KpiLoading(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("kpi-loading"));
  setAccessibleName(QStringLiteral("Loading"));
  setFixedHeight(kHeight);
}

void KpiLoading::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Same fill and corner radius as a band that is not bare, so the surface looks the same once the
  // figures replace it.
  kit::drawBox(p, rect(), KpiBand::kRadius, InsightsTokens::of(this).card());
}

}  // namespace vn::insightsscreen
