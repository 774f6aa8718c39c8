// The insights screens when a figure fails or is slow: the real repository
// over a real library, with chosen streams replaced by ones the test feeds
// or breaks.
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/features/insights/cards/insights_kit.h"
#include "desktop/features/insights/insights_page.h"
#include "desktop/features/insights/insights_state.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "tests/desktop/features/insights/insights_fixture.h"
#include "tests/support/next_turn.h"
#include "tests/support/wait_until.h"

#include <map>

namespace vn::insightsscreen {
namespace {

using insights::InsightsStream;
using insights::TimeRangeKind;
using test::kMinute;
using vn::test::nextTurn;
using vn::test::waitUntil;

// Runs the insights page against a real repository wrapped so that chosen streams fail, stay
// silent or speak when the test says. The fixture writes one book and its sessions, then open()
// builds a registry whose repository factory creates the wrapper and lets the test stage it before
// handing it out, and only then builds the page. Calls without a staged hook or failure go
// straight to the real repository. A broken stream already holds its error when it is returned, so
// the page meets the failure as soon as it listens. Tests wait for a widget that proves the page
// has got far enough before they check that something else is absent.
template <class T>
InsightsStream<T> broken() {
  auto s = std::make_shared<services::ValueStream<T>>();
  s->addError(std::make_exception_ptr(std::runtime_error("the figure could not be computed")));
  return s;
}

// The real repository, except for the streams a test takes over.
struct Staged final : insights::InsightsRepository {
  // Keeps a share in the real repository, so the calls passed on have a living target for as long
  // as the wrapper exists.
  explicit Staged(std::shared_ptr<insights::InsightsRepository> real) : real(std::move(real)) {}
  template <class T>
  using Hook = std::function<InsightsStream<T>(const TimeRange&)>;

  InsightsStream<insights::InsightsOverview> watchOverview(TimeRange r) override {
    // An empty std::function tests false, so a hook that no test has set means the real figure.
    return overview ? overview(r) : real->watchOverview(r);
  }
  InsightsStream<insights::DailySeries> watchDailySeries(TimeRange r) override { return real->watchDailySeries(r); }
  InsightsStream<insights::ActivityMatrix> watchActivityMatrix(TimeRange r) override {
    return matrix ? matrix(r) : real->watchActivityMatrix(r);
  }
  InsightsStream<insights::ListeningSplit> watchListeningSplit(TimeRange r) override { return real->watchListeningSplit(r); }
  InsightsStream<insights::InsightsDataSummary> watchDataSummary(TimeRange r) override {
    return summary ? summary(r) : real->watchDataSummary(r);
  }
  InsightsStream<insights::GenreMix> watchGenreMix(TimeRange r) override { return real->watchGenreMix(r); }
  // The hook is given the range only; the limit reaches the real repository but not a staged
  // breakdown.
  InsightsStream<insights::BookBreakdown> watchBookBreakdown(TimeRange r, int limit) override {
    return breakdown ? breakdown(r) : real->watchBookBreakdown(r, limit);
  }
  // There is no range to pass here, so a plain flag takes the place of a hook.
  InsightsStream<insights::BookProgressList> watchBookProgress() override {
    return brokenProgress ? broken<insights::BookProgressList>() : real->watchBookProgress();
  }
  InsightsStream<insights::BookInsights> watchBook(QString id) override {
    ++bookCalls;
    // The count is compared before it is lowered. With bookFailures = 1 the first call sees 1 > 0
    // and breaks, the second sees 0 > 0 and gets the real book; later calls go on below zero and
    // stay real.
    return bookFailures-- > 0 ? broken<insights::BookInsights>() : real->watchBook(id);
  }
  InsightsStream<insights::MilestoneBoard> watchMilestones() override { return real->watchMilestones(); }

  std::shared_ptr<insights::InsightsRepository> real;
  Hook<insights::InsightsOverview> overview;
  Hook<insights::ActivityMatrix> matrix;
  Hook<insights::InsightsDataSummary> summary;
  Hook<insights::BookBreakdown> breakdown;
  bool brokenProgress = false;
  int bookFailures = 0;
  int bookCalls = 0;
};

class InsightsFailures : public test::InsightsData {
 protected:
  void SetUp() override {
    book(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("Fiction"));
    // Four sessions of 21 minutes at 20:00 on 8, 7, 6 and 5 June, at positions 0, 21, 42 and 63
    // minutes, so no two cover the same stretch of the book.
    for (int d = 0; d < 4; ++d) session(QStringLiteral("a"), at(d, 20), 21 * kMinute, d * 21 * kMinute);
  }
  // The stage callback is copied into the factory and runs when the repository is first asked for,
  // not when open() is called with it. Passing an override also keeps makeRegistry from adding its
  // own real repository.
  void open(std::function<void(Staged&)> stage) {
    makeRegistry({insights::insightsRepositoryProvider.overrideWith([this, stage](services::Ref& ref) {
      auto s = std::make_shared<Staged>(insights::realInsightsRepository(ref));
      stage(*s);
      // A plain pointer for reading the counters; the shared pointer returned below is what owns
      // the wrapper. It stays null until the factory has run.
      staged = s.get();
      return std::shared_ptr<insights::InsightsRepository>(s);
    })});
    page = std::make_unique<InsightsPage>(*registry);
    page->resize(1280, 900);
    page->show();
  }
  // This one-argument find hides the fixture's two-argument one, so the fixture's has to be called
  // by its qualified name. It inherits the rule that widgets hidden within their window do not
  // count.
  template <class W = QWidget>
  W* find(const QString& key) const {
    return test::InsightsData::find<W>(page.get(), key);
  }
  // Needs the summary label to be present and visible, since the result of find is used without a
  // check. The text itself may still be empty.
  QString summaryText() const { return find<QLabel>(QStringLiteral("insights-summary"))->text(); }

  Staged* staged = nullptr;
  // Members of this class are destroyed before those of its base, so the page goes before the
  // registry it was built on.
  std::unique_ptr<InsightsPage> page;
};

TEST_F(InsightsFailures, ALoadingOrFailedSummaryNeverShowsTheEmptyPage) {
  open([](Staged& s) { s.summary = [](const TimeRange&) { return broken<insights::InsightsDataSummary>(); }; });
  ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("view-dashboard")) != nullptr; }));
  EXPECT_FALSE(page->isEmptyPage());
  EXPECT_EQ(find(QStringLiteral("insights-empty")), nullptr);
  EXPECT_NE(find(QStringLiteral("insights-range-tabs")), nullptr);
  // The next open() replaces the registry, so the page built on the old one has to go first.
  page.reset();
  // A summary that never answers.
  open([](Staged& s) { s.summary = [](const TimeRange&) { return std::make_shared<services::ValueStream<insights::InsightsDataSummary>>(); }; });
  ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("view-dashboard")) != nullptr; }));
  // What follows is a check for absence. Without another turn it could pass merely because the
  // page had not yet reacted.
  ASSERT_TRUE(nextTurn());
  EXPECT_FALSE(page->isEmptyPage());
}

TEST_F(InsightsFailures, ABookThatCouldNotBeLoadedOffersToTryAgain) {
  // One failure only: the first request for the book breaks and the one made by the retry reaches
  // the real repository.
  open([](Staged& s) { s.bookFailures = 1; });
  registry->notifier(insightsViewProvider)->books(QStringLiteral("a"));
  ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("book-detail-error")) != nullptr; }));
  EXPECT_EQ(find<InsightNotice>(QStringLiteral("book-detail-error"))->text(), "This book's listening could not be loaded.");
  EXPECT_EQ(find(QStringLiteral("book-detail-a")), nullptr);
  auto* retry = find<kit::VnPressable>(QStringLiteral("book-detail-retry"));
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->accessibleName(), "Try again");
  retry->activate();
  ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("book-detail-a")) != nullptr; }));
  // One failed request plus one from the button. A count of 1 would mean the retry asked for
  // nothing, and 3 that the page asked more often than needed.
  EXPECT_EQ(staged->bookCalls, 2) << "the book's figure is computed again";
  EXPECT_EQ(find(QStringLiteral("book-detail-error")), nullptr);
}

TEST_F(InsightsFailures, WithoutProgressThereIsNoForecastAndNoTimeLeft) {
  open([](Staged& s) { s.brokenProgress = true; });
  registry->notifier(insightsViewProvider)->books(QStringLiteral("a"));
  ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("book-detail-a")) != nullptr; }));
  // The detail's own figures have come from the book's sessions; the progress
  // failed before the page opened.
  ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("book-sessions-chart")) != nullptr; }));
  // The chart shows that the book's figures have arrived; the extra turn leaves room for a
  // forecast to appear before its absence is checked.
  ASSERT_TRUE(nextTurn());
  EXPECT_EQ(find(QStringLiteral("book-forecast")), nullptr);
  // Counted so that the loop cannot pass by finding nothing to look at.
  int chips = 0;
  // Unlike find, findChildren also returns hidden widgets, so a hidden chip with time left would
  // fail the test too.
  for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("insight-chip"))) {
    auto* chip = dynamic_cast<InsightChip*>(w);
    ASSERT_NE(chip, nullptr);
    ++chips;
    EXPECT_FALSE(chip->text().endsWith(QStringLiteral(" left"))) << chip->text().toStdString();
  }
  EXPECT_EQ(chips, 1) << "the genre alone";
  EXPECT_NE(find(QStringLiteral("book-sessions-chart")), nullptr) << "the rest of the detail is there";
}

TEST_F(InsightsFailures, ABreakdownThatFailsFirstKeepsThePlaceholder) {
  open([](Staged& s) { s.breakdown = [](const TimeRange&) { return broken<insights::BookBreakdown>(); }; });
  registry->notifier(insightsViewProvider)->books();
  ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("view-books")) != nullptr; }));
  ASSERT_TRUE(nextTurn());
  // Searches below the books view instead of the whole page, so a placeholder belonging to another
  // view cannot satisfy the check.
  auto* placeholder = test::InsightsData::find<ChartPlaceholder>(find(QStringLiteral("view-books")), QStringLiteral("chart-placeholder"));
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->height(), 320);
  EXPECT_EQ(placeholder->accessibleName(), "Loading");
}

TEST_F(InsightsFailures, TheSummaryNeverMixesTwoRanges) {
  // The overview, books and matrix of each range come when the test says.
  std::map<TimeRangeKind, std::shared_ptr<services::ValueStream<insights::InsightsOverview>>> overviews;
  std::map<TimeRangeKind, std::shared_ptr<services::ValueStream<insights::BookBreakdown>>> breakdowns;
  std::map<TimeRangeKind, std::shared_ptr<services::ValueStream<insights::ActivityMatrix>>> matrices;
  // Returns the stream of a range and creates it on first use. The map entry is taken by
  // reference, so filling the null pointer stores it, and the page and the test share one stream
  // whichever asks first. The key is the kind alone: two custom periods would share a stream.
  const auto of = [](auto& map, const TimeRange& r) {
    auto& s = map[r.kind];
    if (!s) s = std::make_shared<typename std::decay_t<decltype(s)>::element_type>();
    return s;
  };
  open([&](Staged& s) {
    s.overview = [&](const TimeRange& r) { return of(overviews, r); };
    s.breakdown = [&](const TimeRange& r) { return of(breakdowns, r); };
    s.matrix = [&](const TimeRange& r) { return of(matrices, r); };
  });
  const auto overview = [](TimeRange r, qint64 ms) {
    insights::InsightsOverview o;
    o.range = r;
    // 10 May to 8 June is 30 days with both ends counted. The same period is used for the week, so
    // the words "the last 7 days" further down come from the range and not from these dates.
    o.period = {{2024, 5, 10}, {2024, 6, 8}};
    // No earlier figure is given, which is why the expected sentences have no part about the
    // period before.
    o.listened = {ms, std::nullopt};
    return o;
  };
  const auto books = [](TimeRange r, int n) {
    insights::BookBreakdown b{r, {}, 0};
    for (int i = 0; i < n; ++i) b.books.push_back({QString::number(i), QStringLiteral("B"), std::nullopt, false, 1, 0});
    return b;
  };
  const TimeRange month = TimeRange::last30Days(), week = TimeRange::last7Days();
  // 90 minutes, read as "1 hr 30 min" once the two books are known as well.
  of(overviews, month)->add(overview(month, 90 * kMinute));
  ASSERT_TRUE(nextTurn());
  EXPECT_EQ(summaryText(), "") << "nothing before the books arrive";
  of(breakdowns, month)->add(books(month, 2));
  ASSERT_TRUE(waitUntil([&] { return !summaryText().isEmpty(); }));
  EXPECT_EQ(summaryText(), "You listened 1 hr 30 min across 2 books in the last 30 days.") << "without a matrix yet";
  insights::ActivityMatrix evening;
  evening.range = month;
  // One second in one cell is enough: with nothing else in the matrix, cell 20 holds the largest
  // share and gives the evening sentence.
  evening.cellMs[20] = 1000;
  of(matrices, month)->add(evening);
  ASSERT_TRUE(waitUntil([&] { return summaryText().endsWith(QStringLiteral("Most of it in the evening.")); }));

  registry->notifier(insightsRangeProvider)->select(week);
  of(overviews, week)->add(overview(week, 20 * kMinute));
  ASSERT_TRUE(nextTurn());
  EXPECT_TRUE(summaryText().contains(QStringLiteral("the last 30 days"))) << "the week's books are not there yet";
  // A breakdown that still speaks of the month changes nothing.
  of(breakdowns, week)->add(books(month, 5));
  ASSERT_TRUE(nextTurn());
  EXPECT_TRUE(summaryText().contains(QStringLiteral("the last 30 days")));
  of(breakdowns, week)->add(books(week, 1));
  ASSERT_TRUE(waitUntil([&] { return summaryText().contains(QStringLiteral("the last 7 days")); }));
  // The week's matrix never speaks, so the sentence ends without a time of day; the month's
  // evening is not carried over. One book also takes the singular.
  EXPECT_EQ(summaryText(), "You listened 20 min across 1 book in the last 7 days.");
}

}  // namespace
}  // namespace vn::insightsscreen
