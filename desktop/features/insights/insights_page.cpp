// The Insights page.
#include "desktop/features/insights/insights_page.h"

#include "desktop/features/insights/books/book_insights_views.h"
#include "desktop/features/insights/charts/chart_reveal.h"
#include "desktop/features/insights/insights_copy.h"
#include "desktop/features/insights/insights_dashboard.h"
#include "desktop/features/insights/cards/insights_kit.h"
#include "desktop/features/insights/insights_tokens.h"
#include "desktop/features/insights/range_sticky.h"
#include "desktop/state/navigation.h"
#include "desktop/ui/kit/access/announcer.h"
#include "desktop/ui/kit/text/label_style.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/motion/vn_cross_fade.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/layout/vn_wrap_layout.h"
#include "desktop/ui/kit/access/vn_semantics.h"

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vn::insightsscreen {

using insights::InsightsOverview;

namespace {

// Puts the Insights page together: a header with title, summary sentence, range tabs and
// comparison note, above a body that cross-fades between the empty page, the dashboard and the
// books view. The chosen range lives in insightsRangeProvider; the tabs write it, and the tabs,
// summary and note each follow it from there. showState() picks the body from the all-time session
// count and the chosen view, and rebuilds it only when the kind of view changes. The summary waits
// until its figures agree on the kind of range, so one sentence does not mix two of them.
constexpr std::chrono::milliseconds kViewIn{200};
constexpr std::chrono::milliseconds kViewOut{120};

LocalDate todayOf(services::Registry& registry) { return registry.read(insightsTodayProvider); }

// What the range is compared with.
class CompareNote final : public QLabel {
 public:
  CompareNote(services::Registry& registry, QWidget* parent) : QLabel(parent), registry_(registry) {
    setObjectName(QStringLiteral("insights-compare-note"));
    kit::applyTextStyle(*this, InsightsTokens::of(parent).note());
    // A new range can start or end the all-time subscription, so it goes through follow(); a new
    // day only changes the wording, so compute() is enough.
    registry.watch(insightsRangeProvider, this, [this](const TimeRange&) { follow(); });
    registry.watch(insightsTodayProvider, this, [this](const LocalDate&) { compute(); });
    follow();
  }

 private:
  // The all-time overview is followed only while "All time" is chosen; the
  // other ranges say what they compare with without it.
  void follow() {
    const bool all = registry_.read(insightsRangeProvider).kind == TimeRangeKind::all;
    // The active() check keeps a repeated call from subscribing a second time while "All time"
    // stays chosen.
    if (all && !allTime_.active()) {
      allTime_ = registry_.watch(insights::insightsOverviewProvider(TimeRange::all()), this,
                                 [this](const auto&) { compute(); });
    } else if (!all) {
      allTime_.cancel();
    }
    // Runs for every range, so the note changes at once and does not wait for the overview to
    // report.
    compute();
  }

  void compute() {
    const TimeRange range = registry_.read(insightsRangeProvider);
    // Stays empty for the other ranges, and for "All time" until an overview is there;
    // compareNote() takes it as an optional for that reason.
    std::optional<LocalDate> start;
    if (range.kind == TimeRangeKind::all) {
      if (const auto o = latest(registry_, insights::insightsOverviewProvider(TimeRange::all()))) start = o->period.start;
    }
    setText(InsightsCopy::compareNote(range, start, todayOf(registry_)));
  }

  services::Registry& registry_;
  services::Subscription allTime_;
};

QWidget* makeEmptyPage(services::Registry& registry, QWidget* parent) {
  auto* choose = new kit::VnPrimaryButton(QStringLiteral("Choose a book"), parent);
  choose->setObjectName(QStringLiteral("insights-choose-book"));
  choose->setIcon(kit::icons::book);
  // The action holds the registry by reference, so the registry has to outlive the button.
  choose->setAction([&registry] { registry.notifier(state::navigationProvider)->go(state::Destination::home); });
  auto* empty = new kit::EmptyState(
      kit::icons::barChart, QStringLiteral("Your listening shows up here"),
      QStringLiteral("Listen for a few minutes and your first day shows up here, with the book and the hour you listened. "
                     "Your busiest hours fill in after 5 sessions, and comparisons with the week before once you have "
                     "two weeks of listening."),
      {choose}, false, parent);
  empty->setObjectName(QStringLiteral("insights-empty"));
  return empty;
}

}  // namespace

InsightsSummary::InsightsSummary(services::Registry& registry, QWidget* parent) : QLabel(parent), registry_(registry) {
  setObjectName(QStringLiteral("insights-summary"));
  setWordWrap(true);
  setMaximumWidth(kMaxWidth);
  setMinimumHeight(kMinHeight);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // setSizePolicy() replaces the whole policy, including the height-for-width flag that word wrap
  // turned on, so the flag is set again here. Without it the layout would not ask heightForWidth()
  // and a wrapped sentence could be cut off.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  kit::applyTextStyle(*this, InsightsTokens::of(parent).summary());
  const auto refresh = [this] { compute(); };
  // The sentence draws on three separate results that can arrive in any order. Each one triggers
  // the same compute(), which decides whether there is enough to write.
  followRangeMember(registry, insights::insightsOverviewProvider, this, refresh);
  followRangeMember(registry, insightsBooksInRangeProvider, this, refresh);
  followRangeMember(registry, insights::insightsActivityMatrixProvider, this, refresh);
  registry.watch(insightsTodayProvider, this, [refresh](const LocalDate&) { refresh(); });
  compute();
}

int InsightsSummary::heightForWidth(int width) const {
  // The text is measured at no more than kMaxWidth, since the label never grows wider than that;
  // measuring at a wider offer would count too few lines. kMinHeight is the floor, so a short or
  // still empty sentence keeps its room.
  return std::max(kMinHeight, QLabel::heightForWidth(std::min(width, kMaxWidth)));
}

QSize InsightsSummary::sizeHint() const {
  // The height follows the current width, held between 1 and kMaxWidth, so a label with no width
  // yet still gives a usable hint.
  const int w = std::min(kMaxWidth, std::max(width(), 1));
  return {kMaxWidth, heightForWidth(w)};
}

// A minimum width of 0 lets the window shrink past the sentence's preferred width; the text then
// wraps onto more lines.
QSize InsightsSummary::minimumSizeHint() const { return {0, heightForWidth(std::min(kMaxWidth, std::max(width(), 1)))}; }

void InsightsSummary::compute() {
  const TimeRange range = registry_.read(insightsRangeProvider);
  const auto overview = latest(registry_, insights::insightsOverviewProvider(range));
  const auto books = latest(registry_, insightsBooksInRangeProvider(range));
  // While the overview or the books are missing, the previous sentence stays in place. The matrix
  // is not required: without one, summary() gets a null pointer.
  if (!overview || !books) return;
  const auto matrix = latest(registry_, insights::insightsActivityMatrixProvider(range));
  // Only the kinds are compared, not custom dates.
  if (overview->range.kind != books->range.kind) return;
  // Right after a range switch, results for different kinds of range could meet here; the old
  // sentence then stays until a later refresh finds them in agreement.
  if (matrix && matrix->range.kind != overview->range.kind) return;
  // The range comes from the overview, not from the provider, so the words describe the figures
  // actually used.
  const QString sentence = InsightsCopy::summary(static_cast<qint64>(books->books.size()), matrix ? &*matrix : nullptr, *overview,
                                                 overview->range, todayOf(registry_));
  // Several refreshes can lead to the same sentence; stopping here avoids a needless relayout and
  // a repeated announcement.
  if (sentence == text()) return;
  const bool first = text().isEmpty();
  setText(sentence);
  setAccessibleName(sentence);
  updateGeometry();
  // A live region: a changed sentence is read out; the first one comes with the page.
  if (!first) kit::announcerOf(registry_)->announce(this, sentence);
}

InsightsPage::InsightsPage(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry), ledger_(std::make_shared<RevealLedger>()) {
  setObjectName(QStringLiteral("insights-page-root"));
  // The ledger belongs to the page, not to a view, so it outlives the views that showState() swaps
  // in and out.
  RevealMemory::provide(this, ledger_);
  provideStyle();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  page_ = new kit::VnScrollPage(kTopPadding, this);
  page_->setObjectName(QStringLiteral("insights-page"));
  layout->addWidget(page_);

  auto* header = new QWidget(page_);
  header->setObjectName(QStringLiteral("insights-header"));
  auto* head = new QVBoxLayout(header);
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(0);
  auto* title = kit::makeStyledLabel(QStringLiteral("Insights"), InsightsTokens::of(this).pageTitle(), header);
  title->setObjectName(QStringLiteral("insights-title"));
  kit::markHeading(title, QStringLiteral("Insights"));
  head->addWidget(title);
  // Summary, tabs and note share one parent, with the gap under the title as its top margin, so
  // showState() hides them all with one call and only the title remains.
  headerMore_ = new QWidget(header);
  headerMore_->setObjectName(QStringLiteral("insights-header-more"));
  auto* moreCol = new QVBoxLayout(headerMore_);
  moreCol->setContentsMargins(0, kSummaryGap, 0, 0);
  moreCol->setSpacing(0);
  moreCol->addWidget(new InsightsSummary(registry_, headerMore_));
  moreCol->addSpacing(kTabsGap);
  auto* tabsBox = new QWidget(headerMore_);
  auto* tabsRow = new kit::VnWrapLayout(kTabsSpacing, kTabsRunSpacing, tabsBox);
  tabsRow->setContentsMargins(0, 0, 0, 0);
  auto* tabs = new CategoryTabs(
      registry_.read(insightsRangeProvider), [](const TimeRange& r) { return rangeWords(r.kind).tab; },
      [this](const TimeRange& r) { registry_.notifier(insightsRangeProvider)->select(r); }, QStringLiteral("range"), tabsBox);
  tabs->setObjectName(QStringLiteral("insights-range-tabs"));
  // The selection also follows the provider, so a range chosen elsewhere moves the tabs too.
  registry_.watch(insightsRangeProvider, tabs, [tabs](const TimeRange& r) { tabs->setSelected(r); });
  tabsRow->addWidget(tabs);
  tabsRow->addWidget(new CompareNote(registry_, tabsBox));
  moreCol->addWidget(tabsBox);
  head->addWidget(headerMore_);
  page_->addChild(new kit::Gutter(header));
  auto* gap = new QWidget(page_);
  gap->setFixedHeight(kHeaderGap);
  page_->addChild(gap);
  body_ = new kit::VnCrossFade(kViewIn, kViewOut, page_);
  body_->setObjectName(QStringLiteral("insights-body"));
  page_->addChild(new kit::Gutter(body_));

  registry_.watch(insightsViewProvider, this, [this](const InsightsView&) { showState(); });
  registry_.watch(insights::insightsDataSummaryProvider(TimeRange::all()), this, [this](const auto&) { showState(); });
  // Builds the first body directly. It has to come after headerMore_, page_ and body_ are set,
  // since showState() uses all three.
  showState();
}

// Runs before the page's children are built and again on each palette change, reading the tokens
// anew each time.
void InsightsPage::provideStyle() { ChartTheme::provide(this, InsightsTokens::of(this).chart()); }

void InsightsPage::changeEvent(QEvent* event) {
  // A theme change brings a new palette: a new style for the charts.
  if (event->type() == QEvent::PaletteChange) provideStyle();
  QWidget::changeEvent(event);
}

void InsightsPage::showState() {
  // A loading or failed summary never shows the empty page.
  const auto summary = latest(registry_, insights::insightsDataSummaryProvider(TimeRange::all()));
  // Without a summary this is false, so the chosen view shows while loading; a count of 0 gives
  // the empty page, and 1 is enough to leave it.
  empty_ = summary && summary->sessionCount < 1;
  const InsightsView view = registry_.read(insightsViewProvider);
  const Kind kind = empty_ ? Kind::empty : std::holds_alternative<InsightsOverviewView>(view) ? Kind::dashboard : Kind::books;
  headerMore_->setVisible(!empty_);
  // Inside the books view the split follows the chosen book itself.
  if (kind == kind_) return;
  // Kind::none means no body has been built yet, so the first one leaves the scroll position
  // alone.
  const bool switched = kind_ != Kind::none;
  kind_ = kind;
  QWidget* next = nullptr;
  switch (kind) {
    case Kind::empty: next = makeEmptyPage(registry_, body_); break;
    case Kind::dashboard: {
      next = new QWidget(body_);
      next->setObjectName(QStringLiteral("view-dashboard"));
      auto* col = new QVBoxLayout(next);
      col->setContentsMargins(0, 0, 0, 0);
      col->addWidget(new InsightsDashboard(registry_, next));
      break;
    }
    // Reached only for Kind::books. std::get throws on any other alternative, so a new kind of
    // view needs its own Kind and case first. The book id is just the starting choice.
    default: next = new InsightsBooksSplit(registry_, std::get<InsightsBooksView>(view).bookId, body_); break;
  }
  body_->setChild(next);
  // Another kind of view starts at the top; another book in the books view does not.
  if (switched) page_->verticalScrollBar()->setValue(0);
}

}  // namespace vn::insightsscreen
