// The insights dashboard.
#include "desktop/features/insights/insights_dashboard.h"

#include "desktop/features/insights/cards/equal_height_row.h"
#include "desktop/features/insights/insights_tokens.h"
#include "desktop/features/insights/cards/overview_cards.h"
#include "desktop/features/insights/cards/when_card.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/access/vn_semantics.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vn::insightsscreen {

namespace {

// Builds the insights dashboard as one column: the key figures, two paired rows of cards, then the
// notes on counting. The dashboard computes no figures itself; it passes the registry to the card
// factories and decides only order, gaps and width shares. The notes at the end need no registry,
// because their texts are fixed.
constexpr int kLeadInWeight = 600;

}  // namespace

InsightsDashboard::InsightsDashboard(services::Registry& registry, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("insights-dashboard"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  // The layout's own spacing is off because the gaps differ: kGap, 24, between the cards, but
  // kNotesGap, 40, before the notes.
  col->setSpacing(0);
  col->addWidget(makeOverviewKpis(registry, this));
  col->addSpacing(kGap);
  auto* first = new EqualHeightRow({makeMinutesCard(registry, this), makeWhenCard(registry, this)}, {7, 5}, this, kSideBySideFrom);
  first->setObjectName(QStringLiteral("insights-row-minutes"));
  col->addWidget(first);
  col->addSpacing(kGap);
  auto* second =
      new EqualHeightRow({makeBooksCard(registry, kBookRows, this), makeGenresCard(registry, this)}, {8, 4}, this, kSideBySideFrom);
  second->setObjectName(QStringLiteral("insights-row-books"));
  col->addWidget(second);
  col->addSpacing(kNotesGap);
  col->addWidget(new DataNotes(this));
}

DataNotes::DataNotes(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("insights-data-notes"));
  // Tokens are taken from the parent when there is one; without a parent the widget itself serves,
  // so a null parent is allowed.
  const InsightsTokens tokens = InsightsTokens::of(parent ? static_cast<QObject*>(parent) : this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(kParagraphGap);
  auto* title = kit::makeStyledLabel(QStringLiteral("How these numbers are counted"), tokens.cardTitle(), this, true);
  kit::markHeading(title, title->text());
  col->addWidget(title);
  // The column already puts kParagraphGap between widgets, so only the difference is added here:
  // 10 + 2 gives the 12 of kTitleGap.
  col->addSpacing(kTitleGap - kParagraphGap);
  const std::pair<QString, QString> notes[] = {
      {QStringLiteral("Words read"),
       QStringLiteral("Transcribed books count the words the narrator read. Books without a transcript are estimated at 150 "
                      "words a minute, and the totals say how many words are estimates.")},
      {QStringLiteral("Speed"), QStringLiteral("A session keeps only the last speed you set, so speed figures are approximate.")},
      {QStringLiteral("Devices"),
       QStringLiteral("Listening is not split by device: Varnolet does not record whether a session played on your phone or on "
                      "this computer.")},
  };
  for (const auto& [topic, body] : notes) {
    auto* paragraph = kit::makeStyledLabel(QString(), tokens.takeaway(), this, true);
    // With the format set outright, Qt does not have to guess from the text whether it holds
    // markup, and escaped characters show as themselves.
    paragraph->setTextFormat(Qt::RichText);
    // The number fills %1 first, then one call with two arguments fills %2 and %3 in a single
    // pass, so a percent sign in a note's text is not taken for a placeholder. Topic and body are
    // escaped because they land inside HTML.
    paragraph->setText(QStringLiteral("<span style=\"font-weight:%1\">%2. </span>%3")
                           .arg(kLeadInWeight)
                           .arg(topic.toHtmlEscaped(), body.toHtmlEscaped()));
    // Screen readers get the plain words, without the span and the escapes.
    paragraph->setAccessibleName(topic + QStringLiteral(". ") + body);
    col->addWidget(paragraph);
  }
}

}  // namespace vn::insightsscreen
