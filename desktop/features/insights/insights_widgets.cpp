// Shared pieces of the insights cards.
#include "desktop/features/insights/insights_widgets.h"

#include "desktop/features/insights/chart_style.h"
#include "desktop/features/insights/insight_card.h"
#include "desktop/features/insights/insights_copy.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/vn_paint.h"
#include "desktop/ui/kit/vn_panes.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace vn::insightsscreen {

// Supplies the small widgets the insights cards are put together from. A row keeps hover and
// selection flags, repaints when they change, and sends mouse and keyboard presses through
// activate(). The number band builds its cells once, then place() lays them out by hand at
// construction and on a resize, and sets the height they need. The remaining helpers make painted
// strips and spacers, and empty a layout for refilling.
PressableRow::PressableRow(std::function<void()> action, QWidget* parent) : QWidget(parent), action_(std::move(action)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void PressableRow::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void PressableRow::paintEvent(QPaintEvent*) {
  const auto& palette = desktoptheme::VnContext::vn(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Selection wins over hover, so a selected row does not change its fill under the pointer.
  if (selected_) kit::drawBox(p, rect(), 8, palette.accentTint);
  else if (hover_) kit::drawBox(p, rect(), 8, kit::withAlpha(palette.textPrimary, 0.05));
  if (hasFocus()) {
    p.setPen(QPen(palette.accent, 2));
    p.setBrush(Qt::NoBrush);
    // The 2 px pen is centred on its path, so moving the path in by 1 px puts the outer edge of
    // the ring on the widget's border; without that, half of the line would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  }
}

void PressableRow::enterEvent(QEnterEvent*) {
  hover_ = true;
  update();
}
void PressableRow::leaveEvent(QEvent*) {
  hover_ = false;
  update();
}
void PressableRow::mouseReleaseEvent(QMouseEvent* e) {
  // Qt sends the release to the widget that took the press, even when the pointer has left it. The
  // position check lets the user cancel by dragging off the row.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) activate();
}
void PressableRow::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: activate(); return;
    case Qt::Key_Down: focusNextChild(); return;
    case Qt::Key_Up: focusPreviousChild(); return;
    // Other keys go to the base class, which ignores them so that they can reach the parent.
    default: QWidget::keyPressEvent(e);
  }
}

namespace {

// Builds one cell from top to bottom: label, big value, notes, then the chart. The value gets the
// cell's id with "-value" added as its object name, so it can be found separately.
QWidget* makeKpiCell(const KpiCellSpec& spec, QWidget* parent) {
  const InsightsTokens tokens = InsightsTokens::of(parent);
  auto* cell = new QWidget(parent);
  cell->setObjectName(spec.id);
  auto* col = new QVBoxLayout(cell);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  col->addWidget(kit::makeStyledLabel(spec.label, tokens.note(), cell));
  theme::VnTextStyle big = tokens.pageTitle();
  big.size = 28;
  big.letterSpacing = -0.6;
  big.tabularFigures = true;
  auto* value = kit::makeStyledLabel(spec.value, big, cell);
  value->setObjectName(spec.id + QStringLiteral("-value"));
  col->addWidget(value);
  for (size_t i = 0; i < spec.notes.size(); ++i) {
    auto* note = kit::makeStyledLabel(spec.notes[i], tokens.takeaway(), cell, true);
    // The info text hangs on the last note as a tooltip, with a sign added to that note's text. A
    // spec without notes shows no info.
    if (i + 1 == spec.notes.size() && spec.info) {
      note->setToolTip(*spec.info);
      note->setText(note->text() + QStringLiteral("  ⓘ"));
    }
    col->addWidget(note);
  }
  // The stretch takes up spare height, which keeps the chart or its placeholder at the bottom of
  // the cell.
  col->addStretch(1);
  col->addSpacing(8);
  if (spec.chart) {
    spec.chart->setParent(cell);
    col->addWidget(spec.chart);
  } else {
    // The placeholder is as high as the streak bars, 32 px, so a cell without a chart keeps the
    // same room below its notes.
    col->addWidget(fixedSpace(32, cell));
  }
  cell->setAccessibleName(spec.label + QStringLiteral(", ") + spec.value);
  return cell;
}

}  // namespace

KpiBand::KpiBand(std::vector<KpiCellSpec> cells, bool bare, QString key, QWidget* parent) : QWidget(parent), bare_(bare) {
  setObjectName(key);
  for (const KpiCellSpec& c : cells) cells_.push_back(makeKpiCell(c, this));
  place();
}

// Places the cells row by row. At 1000 px with four cells and padding, a cell is (1000 - 48 - 72)
// / 4 = 220 px wide; at 600 px there are two columns of (600 - 48 - 24) / 2 = 264 px. Fewer cells
// than columns share the whole width, and an empty band still counts one column, which avoids a
// division by zero.
void KpiBand::place() {
  const int columns = width() >= kWideFrom ? 4 : 2;
  const int pad = bare_ ? 0 : 24;
  const int gap = 24;
  const int n = static_cast<int>(cells_.size());
  const int cols = std::max(1, std::min(columns, n));
  const int cellWidth = std::max(0, (width() - 2 * pad - (cols - 1) * gap) / cols);
  int y = pad, rowHeight = 0, total = pad;
  for (int i = 0; i < n; ++i) {
    const int c = i % cols;
    if (c == 0 && i > 0) {
      y += rowHeight + gap;
      rowHeight = 0;
    }
    QWidget* cell = cells_[static_cast<size_t>(i)];
    const int h = cell->sizeHint().height();
    rowHeight = std::max(rowHeight, h);
    cell->setGeometry(pad + c * (cellWidth + gap), y, cellWidth, h);
    total = y + rowHeight;
  }
  columns_ = cols;
  const int height = total + pad;
  // A new minimum height can make the parent lay out again and resize the band, which calls
  // place() once more. Setting it on a real change alone lets that settle.
  if (minimumHeight() != height) setMinimumHeight(height);
}

void KpiBand::resizeEvent(QResizeEvent*) { place(); }

void KpiBand::paintEvent(QPaintEvent*) {
  if (bare_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kit::drawBox(p, rect(), 12, cardSurface(desktoptheme::VnContext::vn(this)));
}

QWidget* makeStreakBars(qint64 current, qint64 best, QWidget* parent) {
  auto* bars = new kit::PaintLayer(
      QStringLiteral("kpi-streak-bars"),
      [current, best](QPainter& p, const QRectF& r) {
        const ChartStyle style = chartStyleOf(dynamic_cast<QWidget*>(p.device()));
        p.setRenderHint(QPainter::Antialiasing);
        // Both bars share one scale, the longer run. The 1 keeps the divisor above zero when both
        // runs are 0.
        const double top = static_cast<double>(std::max<qint64>({best, current, 1}));
        const double h = 8;
        const double y1 = r.top() + 4, y2 = y1 + h + 4;
        kit::drawBox(p, QRectF(r.left(), y1, r.width(), h), h / 2, style.empty);
        kit::drawBox(p, QRectF(r.left(), y2, r.width(), h), h / 2, style.empty);
        // A run of 3 against a best of 12 fills 50 of 200 px. Very short runs are widened to the
        // bar's height, 8 px, so the rounded ends still form a full dot; a run of 0 leaves the
        // track empty.
        if (current > 0) kit::drawBox(p, QRectF(r.left(), y1, std::max(h, r.width() * current / top), h), h / 2, style.accent);
        if (best > 0) kit::drawBox(p, QRectF(r.left(), y2, std::max(h, r.width() * best / top), h), h / 2, style.neutral);
      },
      parent);
  bars->setFixedHeight(32);
  bars->setAccessibleName(QStringLiteral("Current run ") + Fmt::plural(current, QStringLiteral("day")) +
                          QStringLiteral(", best ") + Fmt::plural(best, QStringLiteral("day")));
  return bars;
}

QWidget* makeDivider(QWidget* parent) {
  auto* line = new kit::PaintLayer(
      QStringLiteral("divider"),
      [](QPainter& p, const QRectF& r) {
        p.fillRect(r, desktoptheme::VnContext::vn(dynamic_cast<QWidget*>(p.device())).divider);
      },
      parent);
  line->setFixedHeight(1);
  return line;
}

QWidget* fixedSpace(int height, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setFixedHeight(height);
  return box;
}

void clearLayout(QBoxLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The widget leaves the screen and the tree at once, but is deleted later, since the
      // clearing may have been started by a signal from that very widget.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt() hands the item over to the caller, so it has to be deleted here. For a spacer this
    // is all there is to remove.
    delete item;
  }
}

}  // namespace vn::insightsscreen
