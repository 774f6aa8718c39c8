// Insight cards.
#include "desktop/features/insights/cards/insight_card.h"

#include "desktop/features/insights/charts/chart_reveal.h"
#include "desktop/features/insights/insights_tokens.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/motion/vn_cross_fade.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/access/vn_semantics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vn::insightsscreen {

// Builds a card with a title, an optional takeaway, a chart and an optional footer, and lets a
// button swap the chart for a table of the same card. The constructor stacks the parts in one
// column, with chart and table taking turns as the child of the cross-fading body. Pressing the
// button goes through toggleTable, which switches the view and keeps the choice in the
// RevealMemory, where the next card built with the same key finds it. An embedded card has no
// inset and paints no box.
InsightCard::InsightCard(Spec spec, QWidget* parent)
    : QWidget(parent), embedded_(spec.embedded), choiceKey_(spec.choiceKey.value_or(spec.key) + QStringLiteral("/table")) {
  setObjectName(spec.key);
  const QObject* context = parent ? static_cast<QObject*>(parent) : this;
  const InsightsTokens tokens = InsightsTokens::of(context);
  column_ = new QVBoxLayout(this);
  column_->setSpacing(0);
  refreshInset();

  auto* header = new QHBoxLayout;
  header->setSpacing(kToggleGap);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(kTakeawayGap);
  auto* title = kit::makeStyledLabel(spec.title, tokens.cardTitle(), this, true);
  title->setObjectName(QStringLiteral("card-title"));
  kit::markHeading(title, spec.title);
  texts->addWidget(title);
  if (spec.takeaway) {
    auto* takeaway = kit::makeStyledLabel(*spec.takeaway, tokens.takeaway(), this, true);
    takeaway->setObjectName(QStringLiteral("card-takeaway"));
    texts->addWidget(takeaway);
  }
  header->addLayout(texts, 1);
  // Without a chart an empty widget takes its place, so the body has a child to show and to come
  // back to from the table.
  chart_ = spec.chart ? spec.chart : new QWidget;
  body_ = new kit::VnCrossFade(kFade, kFade, this);
  body_->setObjectName(QStringLiteral("card-body"));
  body_->setChild(chart_);
  if (spec.table) {
    // Table and button are created together, so a toggle_ that is set means that table_ is set
    // too. The table stays hidden until showTable puts it into the body.
    table_ = new InsightTable(std::move(*spec.table), this);
    table_->setObjectName(QStringLiteral("table"));
    table_->hide();
    toggle_ = new CardIconButton(kit::icons::table, QStringLiteral("Show as table"), !embedded_, this);
    toggle_->setObjectName(QStringLiteral("card-toggle"));
    toggle_->setOnPressed([this] { toggleTable(); });
    auto* corner = new QVBoxLayout;
    corner->setContentsMargins(0, 0, 0, 0);
    corner->addWidget(toggle_, 0, Qt::AlignTop);
    // Keeps the button at the top when the title or takeaway wraps and makes the header taller.
    corner->addStretch(1);
    header->addLayout(corner);
    // On a card the button sits in its corner, nudged into the inset.
    if (!embedded_) header->setContentsMargins(0, -kToggleShiftY, -kToggleShiftX, 0);
  }
  column_->addLayout(header);
  column_->addSpacing(kBodyGap);
  column_->addWidget(body_);
  if (spec.footer) {
    column_->addSpacing(kFooterGap);
    // The card becomes the footer's parent and deletes it with itself.
    spec.footer->setParent(this);
    column_->addWidget(spec.footer, 0, Qt::AlignLeft);
  }
  // A card made taller by its row keeps its parts at the top.
  column_->addStretch(1);
  // Built again for new figures: as the table, when that was chosen on this page.
  if (const auto ledger = RevealMemory::maybeOf(parent ? parent : this); ledger && toggle_ && ledger->choice(choiceKey_) == true) {
    // Calls showTable directly, not toggleTable, since the choice was just read and need not be
    // stored again. It comes last because it needs the body, the table and the button.
    showTable(true);
  }
}

// Returns the view shown now, which is the table after a switch, not always the chart.
QWidget* InsightCard::body() const { return body_->child(); }

// Does nothing on a card without a table. Cards given the same choiceKey share one choice, as it
// is stored under that key.
void InsightCard::toggleTable() {
  if (!toggle_) return;
  showTable(!showTable_);
  // The card is built again whenever its figures change; the choice outlives it.
  if (const auto ledger = RevealMemory::maybeOf(this)) ledger->keepChoice(choiceKey_, showTable_);
}

// Needs table_ and toggle_ to be set; both callers check toggle_ first. The button shows the view
// that the next press brings, so its icon and label are the opposite of what is on screen.
void InsightCard::showTable(bool table) {
  showTable_ = table;
  body_->setChild(showTable_ ? static_cast<QWidget*>(table_) : chart_, true);
  toggle_->setIcon(showTable_ ? kit::icons::barChart : kit::icons::table,
                   showTable_ ? QStringLiteral("Show as chart") : QStringLiteral("Show as table"));
}

void InsightCard::refreshInset() {
  const int inset = embedded_ ? 0 : static_cast<int>(kit::ShellMetrics::of(this).gutter());
  // Runs on every resize, so unchanged margins are left alone and cause no further layout. The
  // real margin is compared too: on the first call inset_ could already hold the number while the
  // column still has its default margins.
  if (inset == inset_ && column_->contentsMargins().left() == inset) return;
  inset_ = inset;
  column_->setContentsMargins(inset, inset, inset, inset);
}

void InsightCard::resizeEvent(QResizeEvent* e) {
  // The shell's width decides the inset; it changes as the window does.
  refreshInset();
  QWidget::resizeEvent(e);
}

void InsightCard::paintEvent(QPaintEvent*) {
  // An embedded card leaves its background to the widget it stands in.
  if (embedded_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kit::drawBox(p, rect(), kRadius, InsightsTokens::of(this).card());
}

}  // namespace vn::insightsscreen
