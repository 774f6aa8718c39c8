// The Insights page, its cards, the books view and the book page's panel
// over a real in-memory library, a fixed clock and real widgets offscreen.
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/data/insights/insights_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/insights/books/book_insights_panel.h"
#include "desktop/features/insights/cards/insight_card.h"
#include "desktop/features/insights/charts/vn_bar_chart.h"
#include "desktop/features/insights/insights_page.h"
#include "desktop/features/insights/insights_state.h"
#include "desktop/features/insights/cards/insights_kit.h"
#include "desktop/state/navigation.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/database_provider.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/wait_until.h"

namespace vn::insightsscreen {
namespace {

using vn::test::await;
using vn::test::waitUntil;
using insights::TimeRange;

// Plays through the insights page with real data: rows go into an in-memory library by SQL, the
// page reads them through the real repository, and the tests compare the text and charts it shows.
// Each test writes its rows, calls open() to build the registry and the page, and waits for a
// widget or sentence, because the figures arrive later. Range changes and navigation go through
// the registry, and clicks are made by activating the widget found under its key. Expected
// sentences follow from the fixed time of 15:00 on 8 June 2024 and from the lengths of the
// sessions.
constexpr qint64 kMinute = 60'000;

class InsightsPageTest : public ::testing::Test {
 protected:
  static QDateTime now() { return QDateTime(QDate(2024, 6, 8), QTime(15, 0), Qt::LocalTime); }
  // Gives seconds since the epoch, as the started_at and asked_at columns are filled here. Local
  // time means Berlin, through the zone member.
  static qint64 at(int daysAgo, int hour) {
    return QDateTime(QDate(2024, 6, 8).addDays(-daysAgo), QTime(hour, 0), Qt::LocalTime).toSecsSinceEpoch();
  }
  void exec(const QString& sql) { await(db->customStatement(sql)); }
  // Every book is 10 hours long with a stored position of 2 hours, which leaves 480 minutes to go.
  // The forecast test depends on these two numbers.
  void book(const QString& id, const QString& title, const QString& genre) {
    exec(QStringLiteral("INSERT INTO books(id, title, author, audio_path, duration_ms, added_at, last_position_ms, genre) "
                        "VALUES('%1', '%2', 'An Author', '/a.mp3', %3, 0, %4, '%5')")
             .arg(id, title)
             .arg(10 * 60 * kMinute)
             .arg(2 * 60 * kMinute)
             .arg(genre));
  }
  // Ids run s1, s2 and so on in the order of the calls, so a checkpoint can name the first session
  // as s1.
  void session(const QString& bookId, qint64 start, qint64 ms, qint64 position = 0) {
    exec(QStringLiteral("INSERT INTO listening_sessions(id, book_id, started_at, total_played_ms, start_position_ms, "
                        "end_position_ms, pause_count) VALUES('s%1', '%2', %3, %4, %5, %6, 2)")
             .arg(++count_)
             .arg(bookId)
             .arg(start)
             .arg(ms)
             .arg(position)
             .arg(position + ms));
  }
  // The registry comes first because the page is built on it. Calling this twice in a test would
  // replace the registry while the old page still exists.
  void open() {
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        repositories::clockProvider.overrideWithValue([] { return now(); }),
        db::databaseProvider.overrideWith([this](services::Ref&) { return db; }),
        insights::insightsRepositoryProvider.overrideWith(insights::realInsightsRepository)});
    page = std::make_unique<InsightsPage>(*registry);
    page->resize(1280, 900);
    page->show();
  }
  template <class W = QWidget>
  W* find(const QString& key) const {
    // Yields null both when nothing has the key and when the widget is of another type. Hidden
    // widgets are found as well; visible() is the stricter question.
    return dynamic_cast<W*>(page->findChild<QWidget*>(key));
  }
  // An absent label reads as empty text, so waits can poll this before the page has built it.
  QString summary() const {
    auto* label = find<QLabel>(QStringLiteral("insights-summary"));
    return label ? label->text() : QString();
  }
  bool visible(const QString& key) const {
    QWidget* w = find(key);
    return w && w->isVisibleTo(page.get());
  }

  vn::test::ScopedTimeZone zone{vn::test::kBerlinTz};
  std::shared_ptr<db::AppDatabase> db = vn::test::openMemoryLibrary();
  std::unique_ptr<services::Registry> registry;
  // Declared after the registry and the library, so it is destroyed before them.
  std::unique_ptr<InsightsPage> page;
  int count_ = 0;
};

TEST_F(InsightsPageTest, WithNothingPlayedItInvitesAFirstListenThatLeadsHome) {
  open();
  ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("insights-empty")); }));
  EXPECT_TRUE(page->isEmptyPage());
  EXPECT_FALSE(visible(QStringLiteral("insights-summary"))) << "only the title above the empty page";
  EXPECT_FALSE(visible(QStringLiteral("insights-range-tabs")));
  // Moves away from home first; otherwise the last check could pass without the button doing
  // anything.
  registry->notifier(state::navigationProvider)->go(state::Destination::library);
  auto* choose = find<kit::VnPressable>(QStringLiteral("insights-choose-book"));
  ASSERT_NE(choose, nullptr);
  choose->activate();
  // std::get throws if the last route is not a tab, so this checks the kind of route as well as
  // its destination.
  EXPECT_EQ(std::get<state::TabRoute>(registry->read(state::navigationProvider).back()).destination, state::Destination::home);
}

TEST_F(InsightsPageTest, TheDashboardSummarisesTheRangeAndFollowsTheTabs) {
  book(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("Fiction"));
  book(QStringLiteral("b"), QStringLiteral("Beta"), QStringLiteral("History"));
  // Three times 40 minutes plus 30 for Beta gives 150, the "2 hr 30 min" below. The session of day
  // 0 starts at 20:00, later than the fixed clock, and is counted all the same.
  for (int d = 0; d < 3; ++d) session(QStringLiteral("a"), at(d, 20), 40 * kMinute, d * 40 * kMinute);
  // 19 May falls inside the last 30 days, which begin on 10 May, but outside the last 7, so Beta
  // drops out when the range changes.
  session(QStringLiteral("b"), at(20, 9), 30 * kMinute);
  open();
  ASSERT_TRUE(waitUntil([&] { return !summary().isEmpty(); }));
  EXPECT_EQ(summary(),
            "You listened 2 hr 30 min across 2 books in the last 30 days, and nothing in the 30 days before. "
            "Most of it in the evening.");
  EXPECT_EQ(find<QLabel>(QStringLiteral("insights-compare-note"))->text(), "Compared with the 30 days before");
  ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("kpi-listening")) && find(QStringLiteral("minutes-bars")); }));
  auto* bars = find<VnBarChart>(QStringLiteral("minutes-bars"));
  EXPECT_EQ(bars->spec().values.size(), 30u);
  // The average is spread over the whole range and not over the active days: 150 minutes / 30 days
  // = 5.
  ASSERT_EQ(bars->spec().rules.size(), 1u) << "four active days averaging 5 minutes a day";
  EXPECT_EQ(bars->spec().rules[0].label, "Average 5 min");
  EXPECT_EQ(bars->spec().highlightLabel, "40m");
  // Today is the last of the 30 bars, index 29, so the three 40-minute days sit at 27, 28 and 29.
  EXPECT_EQ(bars->spec().highlightIndex, 27) << "the earliest of the equal peaks";
  ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("genre-1")) && find(QStringLiteral("insights-book-row-b")); }));
  EXPECT_TRUE(find(QStringLiteral("insights-all-books")));

  registry->notifier(insightsRangeProvider)->select(TimeRange::last7Days());
  ASSERT_TRUE(waitUntil([&] { return summary().contains(QStringLiteral("last 7 days")); })) << summary().toStdString();
  // Only Alpha's 3 x 40 = 120 minutes are left.
  EXPECT_EQ(summary(), "You listened 2 hr across 1 book in the last 7 days, and nothing in the 7 days before. "
                       "Most of it in the evening.");
  // The chart is looked up again on every poll and the earlier pointer is not used, so the wait
  // holds whether the page updates the chart or builds a new one.
  ASSERT_TRUE(waitUntil([&] {
    auto* b = find<VnBarChart>(QStringLiteral("minutes-bars"));
    return b && b->spec().values.size() == 7u;
  }));
  EXPECT_EQ(find<CategoryTabs>(QStringLiteral("insights-range-tabs"))->selectedIndex(), 0);
}

// The all-time figures are read only while "All time" is the range: the
// compare note of any other range needs no all-time overview behind it.
TEST_F(InsightsPageTest, TheAllTimeOverviewIsFollowedOnlyOnTheAllTimeRange) {
  book(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("Fiction"));
  // 29 April lies before the 30-day range, so the all-time range has more to cover than the
  // default one. The session two days ago is what gives the default range a summary.
  session(QStringLiteral("a"), at(40, 20), 40 * kMinute);
  session(QStringLiteral("a"), at(2, 20), 20 * kMinute);
  open();
  // The pointer is kept through two range changes, so the page has to reuse this label and not
  // build another.
  auto* note = find<QLabel>(QStringLiteral("insights-compare-note"));
  // The test asks only whether this entry exists and does not read its value, so that the answer
  // reflects what the page follows.
  const auto allTime = insights::insightsOverviewProvider(TimeRange::all());
  ASSERT_TRUE(waitUntil([&] { return !summary().isEmpty(); }));
  EXPECT_EQ(note->text(), "Compared with the 30 days before");
  // Waits for the absence, since an entry that was followed for a moment may take a while to be
  // dropped.
  EXPECT_TRUE(waitUntil([&] { return !registry->exists(allTime); })) << "30 days";

  registry->notifier(insightsRangeProvider)->select(TimeRange::all());
  ASSERT_TRUE(waitUntil([&] { return note->text().startsWith(QStringLiteral("Everything since ")); }))
      << note->text().toStdString();
  EXPECT_TRUE(registry->exists(allTime));

  // Leaving the all-time range has to release its overview again, not merely stop showing it.
  registry->notifier(insightsRangeProvider)->select(TimeRange::last7Days());
  ASSERT_TRUE(waitUntil([&] { return note->text() == QStringLiteral("Compared with the 7 days before"); }));
  EXPECT_TRUE(waitUntil([&] { return !registry->exists(allTime); })) << "7 days";
}

TEST_F(InsightsPageTest, ABookRowOpensItsDetailAndEscapeReturnsToTheDashboard) {
  book(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("Fiction"));
  // Four sessions of 21 minutes make 84 minutes, which over 7 days is the 12 minutes a day in the
  // forecast.
  for (int d = 0; d < 4; ++d) session(QStringLiteral("a"), at(d, 8), 21 * kMinute, d * 21 * kMinute);
  // Names s1, the first session written above, and rates the section from 0 to 10 minutes with a
  // 4.
  exec(QStringLiteral("INSERT INTO comprehension_checkpoints(id, book_id, session_id, asked_at, section_start_ms, "
                      "section_end_ms, self_score) VALUES('c1', 'a', 's1', %1, 0, 600000, 4)")
           .arg(at(1, 9)));
  open();
  ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("insights-book-row-a")); }));
  find<kit::VnPressable>(QStringLiteral("insights-book-row-a"))->activate();
  ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("book-detail-a")); }));
  EXPECT_TRUE(find(QStringLiteral("insights-books-split"))) << "wide enough for the list beside the detail";
  EXPECT_TRUE(find(QStringLiteral("insights-list-a")));
  EXPECT_TRUE(find(QStringLiteral("book-sessions-chart")));
  EXPECT_TRUE(find(QStringLiteral("book-pauses-chart")));
  ASSERT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("book-forecast")); }));
  // 480 minutes remain after the stored position of 2 hours; at 12 a day that is 40 days, and 8
  // June plus 40 is 18 July. Counting from the end of the last session, at 84 minutes, would give
  // 43 days.
  EXPECT_EQ(find<QLabel>(QStringLiteral("book-forecast"))->text(),
            "At your pace over the last 7 days, 12 min a day, you finish around Thu 18 Jul.");
  auto* split = find(QStringLiteral("view-books"));
  // The key goes straight to the books view, so the test does not depend on which widget has the
  // focus.
  QTest::keyClick(split, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("view-dashboard")); }));
}

TEST_F(InsightsPageTest, TheBookPagePanelEmbedsTheDetailWithoutItsHeader) {
  book(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("Fiction"));
  book(QStringLiteral("quiet"), QStringLiteral("Quiet"), QStringLiteral("Fiction"));
  session(QStringLiteral("a"), at(0, 8), 20 * kMinute);
  open();
  // Both panels use the registry made by open() and, as locals, are gone before the fixture
  // releases it.
  BookInsightsPanel played(*registry, QStringLiteral("a"));
  BookInsightsPanel unplayed(*registry, QStringLiteral("quiet"));
  played.show();
  unplayed.show();
  ASSERT_TRUE(waitUntil([&] { return played.findChild<QWidget*>(QStringLiteral("book-progress-line")); }));
  // Checked after the progress line has appeared, so the header is left out and not just late.
  EXPECT_FALSE(played.findChild<QWidget*>(QStringLiteral("book-detail-header")));
  EXPECT_TRUE(played.findChild<QWidget*>(QStringLiteral("book-checkpoints")));
  ASSERT_TRUE(waitUntil([&] { return unplayed.findChild<QWidget*>(QStringLiteral("book-detail-quiet")); }));
  // This book has a stored position of 2 hours too, so the line depends on a session having been
  // played and not on the position alone.
  EXPECT_FALSE(unplayed.findChild<QWidget*>(QStringLiteral("book-progress-line"))) << "nothing on top before a first listen";
  auto* notice = unplayed.findChild<QLabel*>(QStringLiteral("insight-notice-text"));
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->text().startsWith(QStringLiteral("Play this book")));
}

}  // namespace
}  // namespace vn::insightsscreen
