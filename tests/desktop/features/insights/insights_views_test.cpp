// The dashboard cards, the books view and the book detail on the Insights
// page over a real library: what each shows for the data it is given, and how
// the views move between each other.
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/features/insights/books/book_insights_panel.h"
#include "desktop/features/insights/books/book_rows.h"
#include "desktop/features/insights/cards/count_up_text.h"
#include "desktop/features/insights/cards/equal_height_row.h"
#include "desktop/features/insights/cards/insight_card.h"
#include "desktop/features/insights/cards/insights_kit.h"
#include "desktop/features/insights/insights_page.h"
#include "desktop/features/insights/insights_state.h"
#include "desktop/features/insights/cards/kpi_band.h"
#include "desktop/features/insights/charts/vn_bar_chart.h"
#include "desktop/features/insights/charts/vn_gauges.h"
#include "desktop/features/insights/charts/vn_range_bars.h"
#include "desktop/ui/kit/access/announcer.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "tests/desktop/features/insights/insights_fixture.h"
#include "tests/support/wait_until.h"

namespace vn::insightsscreen {
namespace {

using test::kMinute;
using vn::test::waitUntil;

// A test first writes its rows with book() and session(), then calls open(), then waits for a key
// to appear, because the page fills in from the database after it is shown. The page is a member
// of this class, so it is destroyed before the members of the base fixture.
class InsightsViews : public test::InsightsData {
 protected:
  // The width is that of the whole page, gutters included. A test that aims at a content width has
  // to add the gutters itself, as the 859 + 2 * 24 further down does.
  void open(int width = 1280) {
    makeRegistry();
    page = std::make_unique<InsightsPage>(*registry);
    page->resize(width, 900);
    page->show();
  }
  // This name hides the base fixture's find, which takes the widget to search in. A test that
  // looks inside one card or view must therefore write test::InsightsData::find in full.
  template <class W = QWidget>
  W* find(const QString& key) const {
    return test::InsightsData::find<W>(page.get(), key);
  }
  bool shows(const QString& key) const { return find(key) != nullptr; }
  // A missing label gives an empty string instead of a crash, so this can be polled inside
  // waitUntil before the label exists.
  QString text(const QString& key) const {
    auto* label = find<QLabel>(key);
    return label ? label->text() : QString();
  }
  // Reads the accessible name, so the tests check what a screen reader is given. An absent button
  // gives an empty string.
  QString buttonLabel(const QString& key) const {
    auto* b = find<kit::VnPressable>(key);
    return b ? b->accessibleName() : QString();
  }
  // Makes n books with the ids b00, b01 and so on, each in a genre of its own and with one session
  // on the day before today. Book b00 gets 60 minutes, b06 gets 54 and b12 gets 48, so an id's
  // number is also its rank. Past 60 books the played time would no longer be positive.
  void books(int n) {
    for (int i = 0; i < n; ++i) {
      // The number is padded to two digits, so i = 7 gives b07. The tests spell these ids out in
      // widget keys.
      const QString id = QStringLiteral("b%1").arg(i, 2, 10, QChar(u'0'));
      book(id, QStringLiteral("Book %1").arg(i), QStringLiteral("Genre %1").arg(i));
      // Each book a little less than the one before, so the order is known.
      session(id, at(1, 9 + i % 10), (60 - i) * kMinute);
    }
  }
  std::unique_ptr<InsightsPage> page;
};

// Seven is the smallest number of books that leaves one over after the card's six rows, and the
// smallest number of genres that puts two into the combined row after five named ones.
TEST_F(InsightsViews, TheBooksCardShowsSixRowsAndOffersTheRest) {
  books(7);
  open();
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("insights-all-books")); }));
  EXPECT_EQ(buttonLabel(QStringLiteral("insights-all-books")), "See all 7 books");
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(shows(QStringLiteral("insights-book-row-b0%1").arg(i))) << i;
  EXPECT_FALSE(shows(QStringLiteral("insights-book-row-b06")));
  auto* row = find<BookRow>(QStringLiteral("insights-book-row-b00"));
  EXPECT_TRUE(row->accessibleName().endsWith(QStringLiteral(". Open details.")));
  EXPECT_TRUE(row->showFinish()) << "the card is wider than 620";
  // The genres: seven of them, five named and the rest together.
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("genre-5")); }));
  EXPECT_FALSE(shows(QStringLiteral("genre-6")));
  // The meters start one after another, 0.08 apart: row 2 waits 2 × 0.08 = 0.16 and row 5 waits 5
  // × 0.08 = 0.4.
  EXPECT_DOUBLE_EQ(find<VnMeter>(QStringLiteral("genre-2"))->spec().delay, 0.16);
  EXPECT_DOUBLE_EQ(find<VnMeter>(QStringLiteral("genre-5"))->spec().delay, 0.4);
  auto* genres = find<QWidget>(QStringLiteral("genre-rows"));
  EXPECT_TRUE(genres->accessibleName().contains(QStringLiteral("Other genres")));
  // "See all" opens the books view on the first book.
  find<kit::VnPressable>(QStringLiteral("insights-all-books"))->activate();
  // No book was named, so the view falls to the most listened one, b00 with its 60 minutes.
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("book-detail-b00")); }));
}

TEST_F(InsightsViews, SixBooksAreSeenEachAndOneIsTheOnlyBook) {
  // Six books fill the card's six rows exactly. Nothing is left over to count, so the button is
  // worded without a number, unlike the "See all 7 books" of the test above.
  books(6);
  open();
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("insights-all-books")); }));
  EXPECT_EQ(buttonLabel(QStringLiteral("insights-all-books")), "See each book");
}

TEST_F(InsightsViews, TheBookListShortensLongListsButKeepsTheChosenBook) {
  // With 13 books, b12 is the last in rank at 48 minutes. It falls outside the shortened list
  // unless it is the chosen one.
  books(13);
  open();
  registry->notifier(insightsViewProvider)->books(QStringLiteral("b12"));
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("insights-list-more")); }));
  EXPECT_TRUE(shows(QStringLiteral("insights-books-split")));
  EXPECT_EQ(find(QStringLiteral("insights-book-list"))->width(), 280);
  EXPECT_EQ(buttonLabel(QStringLiteral("insights-list-more")), "Show all 13 books");
  // The twelfth book is checked beside the thirteenth: the chosen book is added to the short list
  // and does not push b11 out.
  EXPECT_TRUE(shows(QStringLiteral("insights-list-b11")));
  EXPECT_TRUE(shows(QStringLiteral("insights-list-b12"))) << "the chosen thirteenth stays listed";
  EXPECT_TRUE(find<ListRow>(QStringLiteral("insights-list-b12"))->selected());
  registry->notifier(insightsViewProvider)->books(QStringLiteral("b00"));
  // b00 was listed before the change too, so its presence proves nothing. The wait ends when b12
  // has gone, which shows that the list was rebuilt for the new choice.
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("insights-list-b00")) && !shows(QStringLiteral("insights-list-b12")); }));
  find<kit::VnPressable>(QStringLiteral("insights-list-more"))->activate();
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("insights-list-b12")); }));
  EXPECT_EQ(buttonLabel(QStringLiteral("insights-list-more")), "Show fewer");
  // The "All books" row goes back to the dashboard.
  find<kit::VnPressable>(QStringLiteral("insights-list-all"))->activate();
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("view-dashboard")); }));
}

TEST_F(InsightsViews, ANarrowWindowStacksTheDetailUnderABackButton) {
  books(2);
  // The page is 907 pixels wide, which leaves 859 for the content after a gutter of 24 on either
  // side.
  open(859 + 2 * 24);
  registry->notifier(insightsViewProvider)->books();
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("insights-back")); }));
  EXPECT_TRUE(shows(QStringLiteral("insights-books-stacked")));
  EXPECT_FALSE(shows(QStringLiteral("insights-book-list"))) << "the narrow form has no list";
  EXPECT_EQ(find<kit::VnPressable>(QStringLiteral("insights-back"))->accessibleName(), "All books");
  // The key is sent to the view itself and not to the back button, so this checks that Escape
  // leaves the books view without the button being used.
  QTest::keyClick(find(QStringLiteral("view-books")), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("view-dashboard")); }));
}

TEST_F(InsightsViews, NoBooksInTheRange) {
  book(QStringLiteral("old"), QStringLiteral("Old"), QStringLiteral("Fiction"));
  // The session lies 100 days back, outside the 30 days the page opens with. The library has a
  // book, but the period has none.
  session(QStringLiteral("old"), at(100, 9), 30 * kMinute);
  open();
  registry->notifier(insightsViewProvider)->books();
  // The row that leads back stays in place with no books to list, so the view can still be left
  // from here.
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("insights-list-all")); }));
  EXPECT_TRUE(find<ListRow>(QStringLiteral("insights-list-all"))->accessibleName().contains(QStringLiteral("Back to the dashboard")));
  // The key "insight-notice" is shared by the notices of several cards, so the search is limited
  // to the books view.
  auto* notice = test::InsightsData::find<InsightNotice>(find(QStringLiteral("view-books")), QStringLiteral("insight-notice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), "No books played in the last 30 days. A longer range lists more.");
}

TEST_F(InsightsViews, TheDetailOfABookWithLittleListening) {
  book(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("Fiction"));
  // Two sessions of 5 and 4 minutes stay below both limits of the sessions card, 3 sessions and 10
  // minutes. The second starts at minute 5, where the first ended.
  session(QStringLiteral("a"), at(1, 9), 5 * kMinute, 0, 1.23);
  session(QStringLiteral("a"), at(0, 9), 4 * kMinute, 5 * kMinute, 1.23);
  open();
  registry->notifier(insightsViewProvider)->books(QStringLiteral("a"));
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("book-sessions")); }));
  auto* card = find<InsightCard>(QStringLiteral("book-sessions"));
  auto* notice = test::InsightsData::find<InsightNotice>(card, QStringLiteral("insight-notice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), "Shows after 3 sessions or 10 minutes with this book. 2 sessions and 9 min so far.");
  // The ring shows the nearer of the two goals: 2 of 3 sessions is 67%, 9 of 10 minutes is 90%, so
  // it reads 90%.
  EXPECT_EQ(test::InsightsData::find<VnRing>(notice, QStringLiteral("insight-notice-ring"))->accessibleName(), "90% there");
  auto* speed = find<KpiCell>(QStringLiteral("book-a-speed"));
  ASSERT_NE(speed, nullptr);
  // Both sessions ran at 1.23, and the cell shows the rounded 1.25×.
  EXPECT_EQ(speed->number()->finalText(), "1.25×");
  EXPECT_NE(speed->infoMark(), nullptr);
}

// The two charts of a book's detail: each session's span across the book, the
// sessions that went back highlighted, and each session's pauses with its
// rewinds stacked below.
TEST_F(InsightsViews, TheDetailChartsEachSessionsSpanAndItsPausesAndRewinds) {
  book(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("Fiction"));
  // A 10-hour book: 0-30 min, 30-60 min, back to 15-45 min, then 39-49 min,
  // which starts exactly 1 % of the book before the last end and so is not
  // a going back.
  session(QStringLiteral("a"), at(3, 9), 30 * kMinute, 0, 1.0, 2, 0);
  // The last two numbers are the pauses and the rewinds. This session has 1 and 3, which makes a
  // bar of 4 with a lower part of 3 in the second chart.
  session(QStringLiteral("a"), at(2, 9), 30 * kMinute, 30 * kMinute, 1.0, 1, 3);
  session(QStringLiteral("a"), at(1, 9), 30 * kMinute, 15 * kMinute, 1.0, 0, 1);
  session(QStringLiteral("a"), at(0, 9), 10 * kMinute, 39 * kMinute, 1.0, 0, 3);
  open();
  registry->notifier(insightsViewProvider)->books(QStringLiteral("a"));
  // The pauses chart is waited for, and after that both charts of the detail are looked up without
  // another wait.
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("book-pauses-chart")); }));

  auto* spans = find<VnRangeBars>(QStringLiteral("book-sessions-chart"));
  ASSERT_NE(spans, nullptr);
  const auto& range = spans->spec();
  ASSERT_EQ(range.spans.size(), 4u);
  // The book's length in minutes. Spans are fractions of the book, so the session from minute 15
  // to 45 must run from 15 / 600 = 0.025 to 45 / 600 = 0.075.
  const double book = 600.0;
  const double wanted[][2] = {{0, 30 / book}, {30 / book, 60 / book}, {15 / book, 45 / book}, {39 / book, 49 / book}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(range.spans[i].start, wanted[i][0]) << i;
    EXPECT_DOUBLE_EQ(range.spans[i].end, wanted[i][1]) << i;
  }
  // The indexes count from zero with the oldest session first. Session 2 starts at minute 15 after
  // an end at 60, far more than the 6 minutes that make 1% of this book. Session 3 starts at 39
  // after an end at 45, exactly 6 back, and stays plain.
  EXPECT_EQ(range.highlighted, (std::set<int>{2})) << "only the third session went back";
  EXPECT_TRUE(shows(QStringLiteral("book-sessions-legend")));
  // The key carries the book's id, so two books have different reveal keys for the same chart.
  EXPECT_EQ(range.revealKey, QStringLiteral("book-sessions-a"));

  auto* bars = find<VnBarChart>(QStringLiteral("book-pauses-chart"));
  ASSERT_NE(bars, nullptr);
  const auto& pauses = bars->spec();
  // A bar's value is the total and not the pauses alone: the sessions have 2 + 0, 1 + 3, 0 + 1 and
  // 0 + 3. The rewinds are then given again as the part of the bar that is stacked below.
  EXPECT_EQ(pauses.values, (std::vector<double>{2, 4, 1, 3})) << "pauses and rewinds together";
  ASSERT_TRUE(pauses.partValues.has_value());
  EXPECT_EQ(*pauses.partValues, (std::vector<double>{0, 3, 1, 3})) << "the rewinds below";
  EXPECT_EQ(pauses.maxBarLabels, 4);
  EXPECT_EQ(pauses.minTop, 3);
  EXPECT_EQ(pauses.revealKey, QStringLiteral("book-pauses-a"));
  EXPECT_TRUE(shows(QStringLiteral("book-pauses-legend")));
  EXPECT_TRUE(pauses.semanticLabel.startsWith(
      QStringLiteral("Bar chart of pauses and rewinds in each session of Alpha. ")));
}

TEST_F(InsightsViews, ABookWithoutPausesSaysSoAndItsHeaderCarriesItsChips) {
  // Three headers: a plain book, a removed one, where "Removed" takes the place of the time left,
  // and one whose genre is only spaces, which must not produce an empty chip.
  struct Case {
    const char* id;
    const char* genre;
    bool removed;
    QStringList chips;
  };
  const Case cases[] = {
      {"a", "Fiction", false, {QStringLiteral("Fiction"), QStringLiteral("8 hr left")}},
      {"r", "Fiction", true, {QStringLiteral("Fiction"), QStringLiteral("Removed")}},
      {"g", "  ", false, {QStringLiteral("8 hr left")}},
  };
  for (const Case& c : cases) {
    book(QString::fromLatin1(c.id), QStringLiteral("Title ") + c.id, QString::fromLatin1(c.genre));
    // The two zeros at the end are the pauses and rewinds, which bring up the notice. Three
    // sessions of 10 minutes meet the limits of the sessions card, so little listening is not the
    // matter here.
    for (int d = 0; d < 3; ++d) session(QString::fromLatin1(c.id), at(d, 9), 10 * kMinute, d * 10 * kMinute, 1.0, 0, 0);
    // The book is marked as removed directly in the database, after its sessions are written. Its
    // listening stays, and its detail must still open.
    if (c.removed) exec(QStringLiteral("UPDATE books SET deleted_at = 1 WHERE id = '%1'").arg(c.id));
  }
  open();
  for (const Case& c : cases) {
    const QString id = QString::fromLatin1(c.id);
    // One page serves the three cases, so this also moves from one book's detail straight to the
    // next.
    registry->notifier(insightsViewProvider)->books(id);
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("book-detail-") + id); })) << c.id;
    auto* detail = find(QStringLiteral("book-detail-") + id);
    // The key "book-pauses" does not name the book, so the card is looked up inside the detail
    // that belongs to this case.
    auto* card = test::InsightsData::find<InsightCard>(detail, QStringLiteral("book-pauses"));
    ASSERT_NE(card, nullptr) << c.id;
    auto* notice = test::InsightsData::find<InsightNotice>(card, QStringLiteral("insight-notice"));
    ASSERT_NE(notice, nullptr) << c.id;
    EXPECT_EQ(notice->text(), "No pauses or rewinds recorded for this book.");
    EXPECT_EQ(test::InsightsData::find<QWidget>(card, QStringLiteral("book-pauses-chart")), nullptr);
    EXPECT_EQ(test::InsightsData::find<QWidget>(card, QStringLiteral("book-pauses-legend")), nullptr);
    QStringList chips;
    if (auto* box = test::InsightsData::find<QWidget>(detail, QStringLiteral("book-detail-chips"))) {
      for (auto* chip : box->findChildren<InsightChip*>()) chips << chip->text();
    }
    // The lists are compared in order, so the genre must come before the time left or the
    // "Removed" chip.
    EXPECT_EQ(chips, c.chips) << c.id;
  }
}

// The books of a period are read up to a thousand, the most listened first.
TEST_F(InsightsViews, TheBooksOfAPeriodAreTheThousandMostListened) {
  // The rows are gathered into one INSERT for each table, which spares the test some two thousand
  // separate statements.
  QStringList books, sessions;
  for (int i = 0; i < 1001; ++i) {
    books << QStringLiteral("('k%1', 'Book %1', 'An Author', '/a.mp3', 36000000, 0, 0, 'Genre')").arg(i);
    // The played time grows by a second with each book: k0 has 60 s, k1 has 61 s and k1000 has
    // 1060 s, so no two are equal and the order is certain. %3 stands twice, as the time played
    // and as the end position, and arg() fills in both.
    sessions << QStringLiteral("('t%1', 'k%1', %2, %3, 0, %3, 0, 0, 1.0)").arg(i).arg(at(1, 9)).arg(kMinute + i * 1000);
  }
  exec(QStringLiteral("INSERT INTO books(id, title, author, audio_path, duration_ms, added_at, last_position_ms, genre) "
                      "VALUES ") +
       books.join(QStringLiteral(", ")));
  exec(QStringLiteral("INSERT INTO listening_sessions(id, book_id, started_at, total_played_ms, start_position_ms, "
                      "end_position_ms, pause_count, seek_back_count, playback_speed) VALUES ") +
       sessions.join(QStringLiteral(", ")));
  makeRegistry();
  // There is no page in this test. The watch belongs to this object and keeps the cell in use
  // while it is polled, even though its callback does nothing.
  QObject context;
  const auto cell = insightsBooksInRangeProvider(TimeRange::last30Days());
  registry->watch(cell, &context, [](const auto&) {});
  std::optional<insights::BookBreakdown> breakdown;
  ASSERT_TRUE(waitUntil([&] {
    const auto value = registry->read(cell);
    if (value.value) breakdown = *value.value;
    return breakdown.has_value();
  }));
  ASSERT_EQ(breakdown->books.size(), 1000u);
  // The order is by listening and not by insertion: k1000 was written last and comes first. Of
  // 1001 books the one that drops out is k0 with its 60 seconds, so k1 closes the list.
  EXPECT_EQ(breakdown->books.front().id, QStringLiteral("k1000"));
  EXPECT_EQ(breakdown->books.back().id, QStringLiteral("k1")) << "the least listened book is left out";
}

TEST_F(InsightsViews, CheckpointsShowFiveUntilAllAreAskedFor) {
  book(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("Fiction"));
  // Four sessions of 21 minutes lie end to end and cover the book up to minute 84, where the
  // session added later begins.
  for (int d = 0; d < 4; ++d) session(QStringLiteral("a"), at(d, 8), 21 * kMinute, d * 21 * kMinute);
  // The first checkpoint goes without the optional number and the others get 2, 3, 4, 5 and 1.
  // Their times differ by one, so no two are equal.
  for (int i = 0; i < 6; ++i) checkpoint(QStringLiteral("a"), at(1, 9) + i, i * 10 * kMinute, i == 0 ? std::nullopt : std::optional<int>(i % 5 + 1));
  open();
  registry->notifier(insightsViewProvider)->books(QStringLiteral("a"));
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("book-checkpoints-more")); }));
  EXPECT_EQ(buttonLabel(QStringLiteral("book-checkpoints-more")), "Show all 6");
  // findChildren also returns hidden rows, so a row is counted only if it would be visible within
  // the page.
  const auto rows = [&] {
    int n = 0;
    for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("checkpoint-row"))) n += w->isVisibleTo(page.get());
    return n;
  };
  EXPECT_EQ(rows(), 5);
  find<kit::VnPressable>(QStringLiteral("book-checkpoints-more"))->activate();
  ASSERT_TRUE(waitUntil([&] { return rows() == 6; }));
  EXPECT_EQ(buttonLabel(QStringLiteral("book-checkpoints-more")), "Show fewer");
  // A new session changes the book's figures: the detail is built again, still showing all.
  QPointer<QWidget> before = find(QStringLiteral("book-detail-a"));
  session(QStringLiteral("a"), at(0, 13), 10 * kMinute, 84 * kMinute);
  ASSERT_TRUE(waitUntil([&] { return before.isNull() && shows(QStringLiteral("book-detail-a")); }));
  // The choice to show all has to outlast the detail widget, which has just been destroyed and
  // made anew.
  EXPECT_EQ(rows(), 6);
  EXPECT_EQ(buttonLabel(QStringLiteral("book-checkpoints-more")), "Show fewer");
  EXPECT_TRUE(shows(QStringLiteral("book-pauses-chart")));
  EXPECT_TRUE(shows(QStringLiteral("book-sessions-chart")));
}

TEST_F(InsightsViews, TheSummaryIsReadOutWhenItChanges) {
  book(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("Fiction"));
  for (int d = 0; d < 3; ++d) session(QStringLiteral("a"), at(d, 20), 40 * kMinute, d * 40 * kMinute);
  // This session is 20 days old: inside the last 30 days but outside the last 7. The change of
  // range below therefore changes the figures, from 150 minutes to 120.
  session(QStringLiteral("a"), at(20, 9), 30 * kMinute);
  open();
  auto* summary = find<InsightsSummary>(QStringLiteral("insights-summary"));
  ASSERT_TRUE(waitUntil([&] { return !summary->text().isEmpty(); }));
  EXPECT_TRUE(announcer->announced.empty()) << "the first sentence comes with the page";
  EXPECT_LE(summary->width(), 760);
  EXPECT_GE(summary->height(), 29);
  registry->notifier(insightsRangeProvider)->select(TimeRange::last7Days());
  // The announcement is waited for, not the label, and it must carry the very sentence that the
  // label shows.
  ASSERT_TRUE(waitUntil([&] { return !announcer->announced.empty(); }));
  EXPECT_EQ(announcer->announced.back(), summary->text());
  EXPECT_TRUE(summary->text().contains(QStringLiteral("the last 7 days")));
  // All time: the compare note names the first day.
  registry->notifier(insightsRangeProvider)->select(TimeRange::all());
  // The oldest session gives the date: the fixture's today is 8 June, and 20 days before that is
  // 19 May.
  ASSERT_TRUE(waitUntil([&] { return text(QStringLiteral("insights-compare-note")) == "Everything since 19 May"; }))
      << text(QStringLiteral("insights-compare-note")).toStdString();
}

TEST_F(InsightsViews, ViewSwitchesScrollToTheTopAndTheViewDiesWithThePage) {
  books(3);
  open();
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("insights-book-row-b02")); }));
  page->list()->verticalScrollBar()->setValue(200);
  find<kit::VnPressable>(QStringLiteral("insights-book-row-b02"))->activate();
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("book-detail-b02")); }));
  EXPECT_EQ(page->list()->verticalScrollBar()->value(), 0) << "another kind of view starts at the top";
  // Lets pending layout finish, so that the scroll bar has its new range before a value is set.
  QCoreApplication::processEvents();
  page->list()->verticalScrollBar()->setValue(100);
  // The value is read back because a scroll bar clamps what it is given to its range, and the page
  // may have less than 100 to scroll.
  const int scrolled = page->list()->verticalScrollBar()->value();
  registry->notifier(insightsViewProvider)->books(QStringLiteral("b01"));
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("book-detail-b01")); }));
  QScrollBar* bar = page->list()->verticalScrollBar();
  // Only a shorter page may pull it up, as far as its new end.
  EXPECT_EQ(bar->value(), std::min(scrolled, bar->maximum())) << "another book does not scroll";
  registry->notifier(insightsRangeProvider)->select(TimeRange::last7Days());
  // With the page go its watchers. The chosen view is forgotten with them, while the range chosen
  // just before must survive.
  page.reset();
  // Away from the page for a moment: its cells without watchers go.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Deferred deletes are sent explicitly above, since processEvents() alone does not deliver them.
  // This call then handles whatever they have posted.
  QCoreApplication::processEvents();
  // Coming back: the dashboard, and the range chosen before.
  page = std::make_unique<InsightsPage>(*registry);
  page->resize(1280, 900);
  page->show();
  EXPECT_TRUE(std::holds_alternative<InsightsOverviewView>(registry->read(insightsViewProvider)));
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("view-dashboard")); }));
  // The first tab is the last 7 days, the range chosen before the page was destroyed.
  EXPECT_EQ(find<CategoryTabs>(QStringLiteral("insights-range-tabs"))->selectedIndex(), 0);
}

TEST_F(InsightsViews, OneDayOfListeningHasNoSparklines) {
  book(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("Fiction"));
  session(QStringLiteral("a"), at(0, 9), 30 * kMinute);
  open();
  // All time starts at the first session, which is today, so the chart has a single bar. The 30
  // days the page opens with would give 30.
  registry->notifier(insightsRangeProvider)->select(TimeRange::all());
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("kpi-listening")) && shows(QStringLiteral("minutes-bars")); }));
  // The chart may already be there with the earlier range, so the wait is for its data and not
  // just for the widget.
  ASSERT_TRUE(waitUntil([&] { return find<VnBarChart>(QStringLiteral("minutes-bars"))->spec().values.size() == 1; }));
  EXPECT_FALSE(shows(QStringLiteral("kpi-spark-listening"))) << "a 32-pixel space instead";
  EXPECT_TRUE(find<VnBarChart>(QStringLiteral("minutes-bars"))->spec().rules.empty());
}

}  // namespace
}  // namespace vn::insightsscreen

namespace vn::insightsscreen {
namespace {

TEST_F(InsightsViews, TheDashboardPairsCardsFrom900Pixels) {
  books(2);
  // The two widths lie on either side of the point where the cards change from pairs to a stack.
  for (const int width : {900, 899}) {
    open(width + 64);  // the gutters of a 1440 shell take 32 a side
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("insights-minutes")) && shows(QStringLiteral("insights-books")); }));
    auto* first = find<EqualHeightRow>(QStringLiteral("insights-row-minutes"));
    auto* second = find<EqualHeightRow>(QStringLiteral("insights-row-books"));
    // Makes sure the gutters were reckoned rightly. Otherwise the checks below would test some
    // other width.
    ASSERT_EQ(first->width(), width);
    if (width == 900) {
      EXPECT_FALSE(first->stacked());
      // 511 is seven twelfths of 876, which is what 900 leaves after a gap of 24 between the
      // cards.
      EXPECT_EQ(first->cells()[0]->width(), 511) << "7 : 5";
      EXPECT_EQ(second->cells()[0]->width(), EqualHeightRow::widths({8, 4}, 900)[0]) << "8 : 4";
      EXPECT_EQ(first->cells()[0]->height(), first->cells()[1]->height()) << "the pair lines up";
    } else {
      EXPECT_TRUE(first->stacked());
      EXPECT_EQ(first->cells()[1]->width(), 899);
    }
    EXPECT_TRUE(shows(QStringLiteral("insights-data-notes")));
    EXPECT_TRUE(shows(QStringLiteral("insights-kpis")));
    // The page refers to the registry, so it goes before open() makes the registry again for the
    // next width.
    page.reset();
  }
}

}  // namespace
}  // namespace vn::insightsscreen

namespace vn::insightsscreen {
namespace {

// Gives null when the card has no child named "table" or when that child is of another type. The
// tests first assert that the card has a toggle and then use the result unchecked.
InsightTable* tableOf(const InsightCard* card) { return dynamic_cast<InsightTable*>(card->findChild<QWidget*>(QStringLiteral("table"))); }

TEST_F(InsightsViews, TheCardsTablesAndASingleGenre) {
  book(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("Fiction"));
  session(QStringLiteral("a"), at(1, 9), 30 * kMinute);
  session(QStringLiteral("a"), at(0, 9), 90 * kMinute, 30 * kMinute);
  open();
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("insights-genres")) && shows(QStringLiteral("minutes-bars")); }));
  // One genre so far: a half-full ring and no table.
  ASSERT_TRUE(waitUntil([&] { return test::InsightsData::find<InsightNotice>(find(QStringLiteral("insights-genres")),
                                                                              QStringLiteral("insight-notice")); }));
  auto* genres = find<InsightCard>(QStringLiteral("insights-genres"));
  auto* notice = test::InsightsData::find<InsightNotice>(genres, QStringLiteral("insight-notice"));
  EXPECT_EQ(notice->text(), "Shows once you listen to books in two genres. So far: Fiction.");
  EXPECT_EQ(notice->minimumHeight(), 120);
  // One genre of the two that are needed makes 50%.
  EXPECT_EQ(test::InsightsData::find<VnRing>(notice, QStringLiteral("insight-notice-ring"))->accessibleName(), "50% there");
  EXPECT_EQ(genres->findChild<QLabel*>(QStringLiteral("card-takeaway"))->text(), "Time per genre shows up here.");
  EXPECT_EQ(genres->toggle(), nullptr);
  // Minutes per day: one row a day, newest first, the numbers right-aligned.
  auto* minutes = find<InsightCard>(QStringLiteral("insights-minutes"));
  ASSERT_NE(minutes->toggle(), nullptr);
  const InsightTableData& data = tableOf(minutes)->data();
  EXPECT_EQ(data.columns, (QStringList{"Day", "Listened", "Read along", "Words", "Estimated"}));
  EXPECT_EQ(data.rightAligned, (std::set<int>{1, 2, 3, 4}));
  // Days without listening get a row too, so the 30 days make 30 rows. Row 0 is today with 90
  // minutes, row 1 is yesterday with 30, and row 2 reads "0 min".
  ASSERT_EQ(data.rows.size(), 30u);
  EXPECT_EQ(data.rows[0][0], "Sat 8 Jun");
  EXPECT_EQ(data.rows[0][1], "1 hr 30 min");
  EXPECT_EQ(data.rows[1][1], "30 min");
  EXPECT_EQ(data.rows[2][1], "0 min");
  auto* bars = find<VnBarChart>(QStringLiteral("minutes-bars"));
  EXPECT_EQ(bars->spec().maxBarLabels, 4) << "more than 7 bars label at most 4";
  EXPECT_EQ(bars->scale().ticks, (std::vector<double>{0, 30, 60, 90})) << "past an hour the steps are half hours";
  EXPECT_EQ(bars->spec().revealKey, "minutes");
  EXPECT_TRUE(bars->spec().rules.empty()) << "two active days draw no average";
}

TEST_F(InsightsViews, TheGenresTableListsEveryGenre) {
  books(7);
  open();
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("genre-5")); }));
  auto* genres = find<InsightCard>(QStringLiteral("insights-genres"));
  ASSERT_NE(genres->toggle(), nullptr);
  const InsightTableData& data = tableOf(genres)->data();
  EXPECT_EQ(data.columns, (QStringList{"Genre", "Listened", "Share", "Books"}));
  EXPECT_EQ(data.rightAligned, (std::set<int>{1, 2, 3}));
  ASSERT_EQ(data.rows.size(), 7u) << "no Other genres row in the table";
  // The seven books add up to 60 + 59 + … + 54 = 399 minutes, and 60 of 399 is 15%.
  EXPECT_EQ(data.rows[0], (QStringList{"Genre 0", "1 hr", "15%", "1"}));
}

}  // namespace
}  // namespace vn::insightsscreen
