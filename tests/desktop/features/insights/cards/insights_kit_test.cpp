// The insights building blocks as real widgets offscreen: tabs and arrow
// keys, tables, notices, cards and their rows, the key-figure band, the
// sticky view of a stream, and the book rows' spoken labels.
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "desktop/features/insights/books/book_insights_detail.h"
#include "desktop/features/insights/books/book_rows.h"
#include "desktop/features/insights/charts/chart_reveal.h"
#include "desktop/features/insights/cards/count_up_text.h"
#include "desktop/features/insights/cards/equal_height_row.h"
#include "desktop/features/insights/cards/insight_card.h"
#include "desktop/features/insights/insights_copy.h"
#include "desktop/features/insights/cards/insights_kit.h"
#include "desktop/features/insights/insights_state.h"
#include "desktop/features/insights/cards/kpi_band.h"
#include "desktop/features/insights/sticky_async.h"
#include "desktop/features/insights/charts/vn_gauges.h"
#include "desktop/features/insights/charts/vn_heatmap.h"
#include "desktop/features/insights/cards/when_card.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/motion/vn_cross_fade.h"
#include "shared/core/services/async_value.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/wait_until.h"

#include <QElapsedTimer>

#include <algorithm>
#include <map>

namespace vn::insightsscreen {
namespace {

using vn::test::waitUntil;

// A child of a kind without meta-object of its own, found by its key.
template <class T>
T* child(const QObject* parent, const QString& key = {}) {
  for (QWidget* w : parent->findChildren<QWidget*>(key)) {
    if (auto* t = dynamic_cast<T*>(w)) return t;
  }
  return nullptr;
}

QWidget* fixedBox(int height) {
  auto* w = new QWidget;
  w->setFixedHeight(height);
  return w;
}

TEST(CategoryTabs, FourPeriodsKeyedAndSelectedByKind) {
  TimeRange chosen = TimeRange::last30Days();
  QWidget window;
  auto* tabs = new CategoryTabs(
      TimeRange::all(), [](const TimeRange& r) { return rangeWords(r.kind).tab; }, [&](const TimeRange& r) { chosen = r; },
      QStringLiteral("range"), &window);
  window.resize(600, 60);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(tabs->accessibleName(), "Time range");
  EXPECT_EQ(tabs->selectedIndex(), 3) << "all time selects the fourth";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tabs->tab(i)->objectName(), QStringLiteral("range-%1").arg(i));
  EXPECT_EQ(tabs->tab(2)->label(), "12 months");
  EXPECT_GE(tabs->tab(2)->width(), tabs->tab(2)->sizeHint().width()) << "a tab is never cut";
  tabs->setSelected(TimeRange::custom({2024, 1, 1}, {2024, 2, 1}));
  EXPECT_EQ(tabs->selectedIndex(), -1) << "a custom period selects none";
  // Right moves the focus to the next tab; Enter selects its period.
  tabs->tab(0)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(tabs->tab(0), Qt::Key_Right);
  ASSERT_TRUE(tabs->tab(1)->hasFocus());
  QTest::keyClick(tabs->tab(1), Qt::Key_Return);
  EXPECT_EQ(chosen, TimeRange::last30Days());
  QTest::keyClick(tabs->tab(1), Qt::Key_Left);
  EXPECT_TRUE(tabs->tab(0)->hasFocus());
}

TEST(InsightTable, RowsScrollBeyondThreeHundredPixels) {
  InsightTableData many{{QStringLiteral("Day"), QStringLiteral("Listened")}, {}, {1}};
  for (int i = 0; i < 40; ++i) many.rows.push_back({QStringLiteral("Day %1").arg(i), QStringLiteral("1 min")});
  InsightTable tall(many);
  EXPECT_EQ(tall.rowsHeight(), 300);
  EXPECT_EQ(tall.accessibleName(), "Table");
  InsightTableData three = many;
  three.rows.resize(3);
  InsightTable small(three);
  EXPECT_LT(small.rowsHeight(), 300);
  EXPECT_GT(small.rowsHeight(), 3 * 14) << "only their own height";
  // The first column takes three shares, every other two.
  const std::vector<double> widths = InsightTable::columnWidths(3, 700);
  EXPECT_DOUBLE_EQ(widths[0], 300);
  EXPECT_DOUBLE_EQ(widths[1], 200);
}

TEST(InsightNotice, ARingOfHowFarAlong) {
  InsightNotice notice(QStringLiteral("Shows after 5 sessions. 3 so far."), 0.666, 80);
  auto* ring = child<VnRing>(&notice, QStringLiteral("insight-notice-ring"));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->accessibleName(), "67% there");
  EXPECT_EQ(ring->width(), 20);
  EXPECT_EQ(ring->spec().strokeWidth, 4);
  EXPECT_EQ(notice.minimumHeight(), 80);
  EXPECT_EQ(InsightNotice::progressLabel(0.6), "60% there");
  InsightNotice plain(QStringLiteral("Nothing."), std::nullopt, 60);
  EXPECT_EQ(child<VnRing>(&plain), nullptr);
}

TEST(InsightCard, SwitchesBetweenChartAndTable) {
  QWidget page;
  kit::ShellMetrics::provide(&page, {1200, 0});
  auto* column = new QVBoxLayout(&page);
  auto* chart = fixedBox(120);
  auto* footer = fixedBox(10);
  auto* card = new InsightCard({QStringLiteral("Minutes per day"), QStringLiteral("A takeaway."), chart,
                                InsightTableData{{QStringLiteral("Day")}, {{QStringLiteral("Mon")}}, {}}, footer, false,
                                QStringLiteral("insights-minutes")},
                               &page);
  column->addWidget(card);
  auto* bare = new InsightCard({QStringLiteral("Bare"), std::nullopt, fixedBox(50), std::nullopt, nullptr, true, QStringLiteral("b")},
                               &page);
  column->addWidget(bare);
  page.resize(800, 600);
  page.show();
  QCoreApplication::processEvents();
  ASSERT_NE(card->toggle(), nullptr);
  EXPECT_EQ(card->toggle()->toolTip(), "Show as table");
  EXPECT_TRUE(card->toggle()->onCard());
  EXPECT_EQ(card->inset(), 24) << "the gutter of a shell narrower than 1280";
  auto* takeaway = card->findChild<QLabel*>(QStringLiteral("card-takeaway"));
  const int headerBottom = takeaway->mapTo(card, QPoint(0, takeaway->height())).y();
  EXPECT_EQ(chart->mapTo(card, QPoint(0, 0)).y() - headerBottom, 20) << "the body 20 below the header";
  EXPECT_EQ(footer->mapTo(card, QPoint(0, 0)).y() - (chart->mapTo(card, QPoint(0, 0)).y() + chart->height()), 16);
  card->toggleTable();
  EXPECT_TRUE(card->showingTable());
  EXPECT_EQ(card->toggle()->toolTip(), "Show as chart");
  EXPECT_EQ(card->body()->objectName(), "table");
  ASSERT_TRUE(waitUntil([&] { return !chart->isVisible(); })) << "the chart fades out";
  card->toggleTable();
  EXPECT_EQ(card->body(), chart);
  EXPECT_EQ(bare->toggle(), nullptr) << "no table, no switch";
  EXPECT_EQ(bare->inset(), 0);
  // The inset follows the shell to 32 from 1280.
  kit::ShellMetrics::provide(&page, {1300, 0});
  page.resize(801, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(card->inset(), 32);
}

TEST(EqualHeightRow, SharesTheWidthAndTheTallestHeight) {
  EXPECT_EQ(EqualHeightRow::widths({7, 5}, 900), (std::vector<int>{511, 365}));
  EXPECT_EQ(EqualHeightRow::widths({1, 1}, 10), (std::vector<int>{0, 0})) << "narrower than its gaps";
  EXPECT_EQ(EqualHeightRow::widths({0, 0}, 500), (std::vector<int>{0, 0})) << "spans that sum to 0";
  QWidget host;
  auto* low = new QWidget;
  low->setMinimumHeight(300);
  auto* high = new QWidget;
  high->setMinimumHeight(420);
  auto* row = new EqualHeightRow({low, high}, {7, 5}, &host, 900);
  auto* column = new QVBoxLayout(&host);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(row);
  host.resize(900, 800);
  host.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(row->heightForWidth(900), 420);
  EXPECT_EQ(low->geometry(), QRect(0, 0, 511, 420)) << "both laid out at the tallest height";
  EXPECT_EQ(high->geometry(), QRect(535, 0, 365, 420));
  // Narrower than 900 the pair is stacked.
  host.resize(899, 900);
  QCoreApplication::processEvents();
  EXPECT_TRUE(row->stacked());
  EXPECT_EQ(row->heightForWidth(899), 300 + 24 + 420);
  EXPECT_EQ(high->geometry().top(), 324);
  EXPECT_EQ(high->width(), 899);
}

TEST(KpiBand, FourAcrossFrom720ElseTwo) {
  EXPECT_EQ(KpiBand::columnsFor(4, 719), 2);
  EXPECT_EQ(KpiBand::columnsFor(4, 720), 4);
  std::vector<QWidget*> cells{fixedBox(60), fixedBox(80), fixedBox(40)};
  KpiBand band(cells, false);
  const std::vector<QRect> narrow = band.cellRects(700);
  ASSERT_EQ(narrow.size(), 3u);
  EXPECT_EQ(narrow[0].height(), 80) << "a row is as high as its tallest cell";
  EXPECT_GT(narrow[2].top(), narrow[0].bottom() + 40) << "a line with 20 above and below between rows";
  EXPECT_EQ(narrow[2].width(), narrow[0].width()) << "the short row keeps the columns";
  KpiBand bare({fixedBox(10), fixedBox(10)}, true);
  EXPECT_EQ(bare.cellRects(800)[0].left(), 0) << "flush with the band's edge";
  EXPECT_GT(bare.cellRects(800)[1].left(), 400);
  EXPECT_EQ(band.heightForWidth(800), 28 + 80 + 28) << "padding 28 above and below on its card";
}

TEST(KpiCell, TheInformationMarkFollowsOnlyTheLastNote) {
  KpiCell cell({QStringLiteral("Words read"), 1200, [](double v) { return Fmt::count(v); },
                {QStringLiteral("First note"), QStringLiteral("Last note")}, QStringLiteral("How words are counted."), nullptr,
                QStringLiteral("kpi-words")});
  ASSERT_NE(cell.infoMark(), nullptr);
  EXPECT_EQ(cell.infoMark()->accessibleName(), "How words are counted.");
  EXPECT_EQ(cell.infoMark()->parentWidget()->objectName(), "kpi-info-line");
  EXPECT_TRUE(cell.infoMark()->parentWidget()->findChild<QLabel*>()->text() == "Last note");
  EXPECT_EQ(cell.number()->objectName(), "kpi-words-value");
  KpiCell quiet({QStringLiteral("Listening"), 0, [](double) { return QString(); }, {}, QStringLiteral("info"), nullptr,
                 QStringLiteral("kpi-listening")});
  EXPECT_EQ(quiet.infoMark(), nullptr) << "without notes the information is not shown";
  StreakBars none(0, 0);
  EXPECT_EQ(none.accessibleName(), "Current run 0 days, best 0 days");
  EXPECT_EQ(child<VnMeter>(&none, QStringLiteral("kpi-streak-current"))->fraction(), 0);
  EXPECT_EQ(child<VnMeter>(&none, QStringLiteral("kpi-streak-best"))->fraction(), 0);
  StreakBars some(3, 12);
  EXPECT_DOUBLE_EQ(child<VnMeter>(&some, QStringLiteral("kpi-streak-current"))->fraction(), 0.25);
  EXPECT_EQ(child<VnMeter>(&some, QStringLiteral("kpi-streak-best"))->spec().delay, 0.15);
}

// The headline number draws itself: after a switch of theme it takes the
// new theme's text colour, not the one it was built with (dark's text is
// nearly the light theme's background).
TEST(KpiCell, ItsNumberTakesTheTextColourOfANewTheme) {
  using desktoptheme::VnPalette;
  for (const bool toDark : {true, false}) {
    const VnPalette& from = toDark ? VnPalette::light() : VnPalette::dark();
    const VnPalette& to = toDark ? VnPalette::dark() : VnPalette::light();
    QWidget window;
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(from));
    auto* layout = new QVBoxLayout(&window);
    auto* cell = new KpiCell({QStringLiteral("Words read"), 34, [](double v) { return Fmt::count(v); }, {}, std::nullopt,
                              nullptr, QStringLiteral("kpi-words")},
                             &window);
    layout->addWidget(cell);
    window.resize(300, 160);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(waitUntil([&] { return cell->number()->shownText() == cell->number()->finalText(); }));
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(to));
    const QImage shot = cell->number()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) ++counts[shot.pixel(x, y) | 0xFF000000u];
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    EXPECT_EQ(QColor(background), to.canvas) << (toDark ? "to dark" : "to light");
    EXPECT_TRUE(counts.count(to.textPrimary.rgb() | 0xFF000000u)) << "drawn in the new text colour";
    EXPECT_FALSE(counts.count(from.textPrimary.rgb() | 0xFF000000u) && from.textPrimary != to.canvas)
        << "no ink of the old text colour";
  }
}

TEST(BookRows, SpokenLabels) {
  insights::BookTime book{QStringLiteral("a"), QString(), QStringLiteral("An Author"), true, 3'600'000, 0.5};
  insights::BookProgress progress;
  progress.id = QStringLiteral("a");
  progress.progress = 0.42;
  progress.forecast = insights::BookForecast::constant(insights::ForecastStatus::stalled);
  const LocalDate today{2024, 6, 8};
  EXPECT_EQ(BookRow::spokenLabel(book, progress, today),
            "Unknown book, 1 hr listened, 42% through, Not played in 30 days, removed from the library. Open details.");
  EXPECT_EQ(BookRow::spokenLabel(book, std::nullopt, today), "Unknown book, 1 hr listened, removed from the library. Open details.");
  EXPECT_DOUBLE_EQ(BookRow::meterDelay(5), 0.3);
  EXPECT_EQ(BookRow::meterDelay(7), 0.4);
  EXPECT_EQ(BookRow::meterDelay(20), 0.4);
  EXPECT_EQ(ListRow::spokenLabel({QStringLiteral("Alpha"), QStringLiteral("1 hr"), std::nullopt, nullptr, false, 0.5, false}),
            "Alpha, 1 hr, 50% listened");
  EXPECT_EQ(ListRow::spokenLabel({QStringLiteral("Alpha"), QStringLiteral("1 hr"), QStringLiteral("1 hr in total"), nullptr, true,
                                  std::nullopt, true}),
            "Alpha, 1 hr in total, removed from the library");
}

TEST(BookDetail, SessionsThatWentBackAndTheirLastEighty) {
  insights::BookInsights book;
  book.durationMs = 36'000'000;  // 10 hours: 1 % is 6 minutes
  const auto session = [](qint64 start, qint64 played, std::optional<qint64> end = std::nullopt) {
    insights::BookSessionPoint s;
    s.startPositionMs = start;
    s.totalPlayedMs = played;
    s.endPositionMs = end;
    return s;
  };
  book.sessions = {session(0, 600'000), session(570'000, 600'000), session(1'170'000, 630'000, 1'800'000),
                   session(1'200'000, 60'000)};
  const SessionView view = SessionView::of(book);
  EXPECT_EQ(view.wentBack, 1) << "30 s back is not going back; 10 minutes is";
  EXPECT_EQ(view.wentBackShown, (std::set<int>{3}));
  EXPECT_EQ(SessionView::endOf(book.sessions[0]), 600'000) << "without an end: its start plus what it played";
  for (int i = 0; i < 96; ++i) book.sessions.push_back(session(0, 1000));
  const SessionView last = SessionView::of(book);
  EXPECT_EQ(last.shown.size(), 80u);
  EXPECT_EQ(last.wentBack, 2) << "counted over all sessions";
  EXPECT_EQ(ratingWord(std::nullopt), "Skipped");
  EXPECT_EQ(ratingWord(4), "Absorbed");
  EXPECT_EQ(ratingWord(7), "Flow state");
}

// The texts of the labels inside `w`, in order.
QStringList labelTexts(const QWidget* w) {
  QStringList out;
  for (QLabel* l : w->findChildren<QLabel*>()) out << l->text();
  return out;
}

TEST(BookDetail, TheNumbersBand) {
  const LocalDate today{2024, 6, 8};
  insights::BookInsights book;
  book.bookId = QStringLiteral("a");
  book.listenedMs = 2 * 59'000;
  book.sessionCount = 2;
  book.readAlongMs = 10 * 60'000;  // more than the time spent: the share stops at all of it
  for (int i = 0; i < 2; ++i) {
    insights::BookSessionPoint s;
    s.totalPlayedMs = 59'000;
    s.playbackSpeed = 2;
    book.sessions.push_back(s);
  }
  QWidget host;
  QWidget* band = makeBookStats(book, today, true, &host);
  EXPECT_EQ(band->objectName(), "book-stats");
  EXPECT_EQ(band->accessibleName(), "This book in numbers");
  auto* listened = child<KpiCell>(band, QStringLiteral("book-a-listened"));
  ASSERT_NE(listened, nullptr);
  EXPECT_FALSE(labelTexts(listened).join(u'|').contains(QStringLiteral("a session"))) << "an average of 59 s has no note";
  auto* readAlong = child<KpiCell>(band, QStringLiteral("book-a-readalong"));
  EXPECT_EQ(readAlong->number()->finalText(), "100%");
  EXPECT_TRUE(labelTexts(readAlong).contains(QStringLiteral("Of your time with this book")));
  auto* speed = child<KpiCell>(band, QStringLiteral("book-a-speed"));
  EXPECT_EQ(speed->number()->finalText(), "1×") << "a book without a usual speed";
  EXPECT_TRUE(labelTexts(speed).contains(QStringLiteral("Approximate")));
  EXPECT_EQ(speed->infoMark()->accessibleName(),
            "A session keeps only the last speed you set, so a change partway through counts for the whole session.");
  EXPECT_FALSE(labelTexts(child<KpiCell>(band, QStringLiteral("book-a-sessions"))).join(u'|').contains(QStringLiteral("Since")))
      << "no first session, no since";

  book.listenedMs = 2 * 60'000;
  book.readAlongMs = 0;
  book.avgSpeed = 1.23;
  book.firstListenedAt = QDateTime(QDate(2024, 6, 3), QTime(9, 0));
  QWidget* again = makeBookStats(book, today, false, &host);
  EXPECT_TRUE(labelTexts(child<KpiCell>(again, QStringLiteral("book-a-listened"))).contains(QStringLiteral("About 1 min a session")));
  EXPECT_TRUE(labelTexts(child<KpiCell>(again, QStringLiteral("book-a-readalong"))).contains(QStringLiteral("Read along was not on")));
  EXPECT_TRUE(labelTexts(child<KpiCell>(again, QStringLiteral("book-a-sessions"))).contains(QStringLiteral("Since Mon 3 Jun")));
  EXPECT_EQ(child<KpiCell>(again, QStringLiteral("book-a-speed"))->number()->finalText(), "1.25×");
}

TEST(WhenCard, HeatLevelsAndRowDays) {
  EXPECT_EQ(heatLevel(250, 1000), 3) << "a quarter of the largest: √0.25 × 5 = 2.5, up";
  EXPECT_EQ(heatLevel(40, 1000), 1) << "a 25th of it";
  EXPECT_EQ(heatLevel(1000, 1000), 5);
  EXPECT_EQ(heatLevel(1, 1'000'000), 1);
  EXPECT_EQ(heatLevel(0, 1000), 0);
  EXPECT_EQ(rowWeekday(1, 0), 1);
  EXPECT_EQ(rowWeekday(7, 0), 7) << "weeks from Sunday start with Sunday";
  EXPECT_EQ(rowWeekday(7, 1), 1);
  insights::ActivityMatrix sparse;
  sparse.readiness = insights::Readiness::sparse;
  sparse.cellSessions[10] = 3;
  QWidget host;
  std::unique_ptr<QWidget> card(buildWhenCard(sparse, &host));
  auto* notice = child<InsightNotice>(card.get(), QStringLiteral("insight-notice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), "Shows after 5 sessions. 3 so far.");
  EXPECT_EQ(child<VnRing>(notice)->accessibleName(), "60% there");
  EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("when-legend")), nullptr);
}

TEST(WhenCard, AReadyWeekShowsItsHeatmapTableAndLegendAndAnEmptyOneANoticeAlone) {
  insights::ActivityMatrix matrix;
  matrix.range = TimeRange::last30Days();
  matrix.weekStart = 7;  // rows from Sunday
  matrix.readiness = insights::Readiness::ready;
  matrix.cellMs[9] = 3'600'000;           // Sundays, 9 AM: the largest
  matrix.cellMs[24 + 20] = 900'000;       // Mondays, 8 PM: a quarter
  matrix.cellMs[6 * 24] = 1;              // Saturdays, 12 AM: a millisecond
  matrix.cellSessions[9] = 6;
  QWidget host;
  std::unique_ptr<QWidget> card(buildWhenCard(matrix, &host));
  EXPECT_EQ(card->objectName(), "insights-when");
  auto* heatmap = child<VnHeatmap>(card.get(), QStringLiteral("when-heatmap"));
  ASSERT_NE(heatmap, nullptr);
  const VnHeatmap::Spec& spec = heatmap->spec();
  ASSERT_EQ(spec.cells.size(), 168u);
  struct Cell {
    int index;
    double level;
    const char* label;
    const char* value;
  };
  for (const Cell& c : {Cell{9, 5, "Sundays, 9 AM", "1 hr"}, Cell{24 + 20, 3, "Mondays, 8 PM", "15 min"},
                        Cell{6 * 24, 1, "Saturdays, 12 AM", nullptr}, Cell{1, 0, "Sundays, 1 AM", "No listening"}}) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(spec.cells[size_t(c.index)], c.level) << "every cell is there, the empty ones at level 0";
    EXPECT_EQ(spec.cellLabel(c.index), c.label);
    if (c.value) EXPECT_EQ(spec.cellValue(c.index), c.value);
  }
  EXPECT_NE(spec.cellValue(6 * 24), "No listening") << "a millisecond is listening";
  EXPECT_EQ(spec.rowLabels.size(), 7u);
  EXPECT_EQ(spec.rowLabels.at(0), "Sun");
  EXPECT_EQ(spec.rowLabels.at(1), "Mon");
  EXPECT_EQ(spec.rowLabels.at(6), "Sat");
  EXPECT_EQ(spec.revealKey, "when");
  auto* table = dynamic_cast<InsightTable*>(card->findChild<QWidget*>(QStringLiteral("table")));
  ASSERT_NE(table, nullptr);
  const InsightTableData& data = table->data();
  EXPECT_EQ(data.columns, (QStringList{"Day", "Hour", "Listened"}));
  EXPECT_EQ(data.rightAligned, (std::set<int>{2}));
  ASSERT_EQ(data.rows.size(), 3u) << "the hours with listening, most first";
  EXPECT_EQ(data.rows[0], (QStringList{"Sundays", "9 AM", "1 hr"}));
  EXPECT_EQ(data.rows[1], (QStringList{"Mondays", "8 PM", "15 min"}));
  EXPECT_EQ(data.rows[2][0], "Saturdays");
  EXPECT_EQ(data.rows[2][1], "12 AM");
  EXPECT_NE(card->findChild<QWidget*>(QStringLiteral("when-legend")), nullptr);
  EXPECT_NE(card->findChild<QLabel*>(QStringLiteral("card-takeaway"))->text(), "Your busiest hours and days show up here.");

  insights::ActivityMatrix empty;
  empty.range = TimeRange::last30Days();
  std::unique_ptr<QWidget> none(buildWhenCard(empty, &host));
  auto* notice = child<InsightNotice>(none.get(), QStringLiteral("insight-notice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), InsightsCopy::nothingIn(empty.range));
  EXPECT_FALSE(notice->text().isEmpty());
  EXPECT_EQ(none->findChild<QWidget*>(QStringLiteral("when-heatmap")), nullptr);
  EXPECT_EQ(none->findChild<QWidget*>(QStringLiteral("when-legend")), nullptr);
  EXPECT_EQ(none->findChild<QWidget*>(QStringLiteral("table")), nullptr) << "no table to show";
  EXPECT_EQ(dynamic_cast<InsightCard*>(none.get())->toggle(), nullptr);
  EXPECT_EQ(none->findChild<QLabel*>(QStringLiteral("card-takeaway"))->text(), "Your busiest hours and days show up here.");
}

// A stream the test feeds, behind a provider a sticky view watches.
struct Feed {
  std::shared_ptr<services::ValueStream<int>> stream = std::make_shared<services::ValueStream<int>>();
  services::NotifierProvider<services::StreamNotifier<int>> provider{
      "feed", [s = stream](services::Ref&) { return std::make_shared<services::StreamNotifier<int>>(s); }};
};

TEST(StickyAsync, KeepsTheLastDataAndDimsOnlySlowReloads) {
  services::Registry registry{std::vector<services::Override>{}};
  Feed first, second;
  StickyAsync<int> sticky(
      registry, first.provider, [&](const int& v) { return new QLabel(QString::number(v)); },
      [&] { return new QLabel(QStringLiteral("loading")); },
      [](std::exception_ptr) { return new QLabel(QStringLiteral("error")); });
  const auto shown = [&] { return sticky.findChild<QLabel*>()->text(); };
  sticky.show();
  EXPECT_EQ(shown(), "loading");
  first.stream->add(1);
  ASSERT_TRUE(waitUntil([&] { return sticky.hasData() && shown() == "1"; }));
  // Switched to a source with nothing yet: the old data stays at full opacity until 300 ms have passed.
  QElapsedTimer clock;
  clock.start();
  sticky.follow(second.provider);
  EXPECT_EQ(shown(), "1");
  EXPECT_FALSE(sticky.refreshing());
  ASSERT_TRUE(waitUntil([&] { return sticky.refreshing(); }));
  EXPECT_GE(clock.elapsed(), 299);
  second.stream->add(2);
  ASSERT_TRUE(waitUntil([&] { return shown() == "2"; }));
  EXPECT_FALSE(sticky.refreshing());
  // A reload answered at once never dims.
  sticky.follow(first.provider);
  EXPECT_EQ(shown(), "1") << "the first source still holds its data";
  // An error after data keeps the data, not dimmed.
  first.stream->addError(std::make_exception_ptr(std::runtime_error("broken")));
  // Beside it, a view that starts waiting after the error: by the time it has
  // dimmed, a dim the error had started would have come first.
  Feed third, fourth;
  StickyAsync<int> beside(
      registry, third.provider, [&](const int& v) { return new QLabel(QString::number(v)); },
      [&] { return new QLabel(QStringLiteral("loading")); });
  third.stream->add(3);
  ASSERT_TRUE(waitUntil([&] { return beside.hasData(); }));
  beside.follow(fourth.provider);
  ASSERT_TRUE(waitUntil([&] { return beside.refreshing() && beside.opacity() < 0.56; }));
  EXPECT_EQ(shown(), "1");
  EXPECT_FALSE(sticky.refreshing());
  EXPECT_DOUBLE_EQ(sticky.opacity(), 1.0);
}

TEST(StickyAsync, AnErrorBeforeAnyData) {
  services::Registry registry{std::vector<services::Override>{}};
  Feed feed;
  feed.stream->addError(std::make_exception_ptr(std::runtime_error("broken")));
  StickyAsync<int> withError(
      registry, feed.provider, [](const int&) { return new QLabel(QStringLiteral("data")); },
      [] { return new QLabel(QStringLiteral("loading")); },
      [](std::exception_ptr) { return new QLabel(QStringLiteral("error")); });
  EXPECT_EQ(withError.findChild<QLabel*>()->text(), "error");
  StickyAsync<int> withoutError(
      registry, feed.provider, [](const int&) { return new QLabel(QStringLiteral("data")); },
      [] { return new QLabel(QStringLiteral("loading")); });
  EXPECT_EQ(withoutError.findChild<QLabel*>()->text(), "loading");
}

TEST(StickyAsync, TheSameFiguresKeepTheViewAndNewOnesKeepTheCardsChoice) {
  services::Registry registry{std::vector<services::Override>{}};
  Feed feed;
  int builds = 0;
  // The page keeps the card's choice.
  QWidget page;
  RevealMemory::provide(&page, std::make_shared<RevealLedger>());
  auto* column = new QVBoxLayout(&page);
  auto* sticky = new StickyAsync<int>(
      registry, feed.provider,
      [&](const int& v) {
        ++builds;
        return new InsightCard({QStringLiteral("Card"), QString::number(v), fixedBox(40),
                                InsightTableData{{QStringLiteral("Day")}, {{QString::number(v)}}, {}}, nullptr, false,
                                QStringLiteral("card")},
                               &page);
      },
      [] { return new QLabel(QStringLiteral("loading")); }, {}, &page);
  column->addWidget(sticky);
  page.resize(600, 400);
  page.show();
  feed.stream->add(1);
  ASSERT_TRUE(waitUntil([&] { return child<InsightCard>(sticky, QStringLiteral("card")) != nullptr; }));
  InsightCard* first = child<InsightCard>(sticky, QStringLiteral("card"));
  first->toggleTable();
  ASSERT_TRUE(first->showingTable());
  feed.stream->add(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(builds, 1) << "the same figures again build nothing";
  EXPECT_TRUE(first->showingTable());
  // New figures: a new card, still as the table the user chose.
  feed.stream->add(2);
  ASSERT_TRUE(waitUntil([&] { return builds == 2; }));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  InsightCard* second = child<InsightCard>(sticky, QStringLiteral("card"));
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->showingTable());
  EXPECT_EQ(second->toggle()->toolTip(), "Show as chart");
  EXPECT_EQ(second->body()->objectName(), "table");
  second->toggleTable();
  feed.stream->add(3);
  ASSERT_TRUE(waitUntil([&] { return builds == 3; }));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(child<InsightCard>(sticky, QStringLiteral("card"))->showingTable()) << "and back to the chart";
}

TEST(CrossFade, TheOutgoingViewLeavesAfterItsFade) {
  QWidget host;
  auto* fade = new kit::VnCrossFade(std::chrono::milliseconds(200), std::chrono::milliseconds(120), &host);
  host.resize(300, 300);
  host.show();
  auto* a = fixedBox(100);
  fade->setChild(a);
  QPointer<QWidget> old = a;
  auto* b = fixedBox(50);
  fade->setChild(b);
  EXPECT_EQ(fade->leaving(), a) << "stacked with the new one while it fades";
  ASSERT_TRUE(waitUntil([&] { return old.isNull(); }));
  EXPECT_EQ(fade->child(), b);
}

}  // namespace
}  // namespace vn::insightsscreen

namespace vn::insightsscreen {
namespace {

TEST(InsightsState, RangeViewAndToday) {
  services::Registry registry{std::vector<services::Override>{}};
  EXPECT_EQ(registry.read(insightsRangeProvider), TimeRange::last30Days());
  EXPECT_EQ(registry.notifier(insightsViewProvider)->books(), InsightsView(InsightsBooksView{std::nullopt}))
      << "without an id the books view picks its first book";
  EXPECT_EQ(registry.notifier(insightsViewProvider)->overview(), InsightsView(InsightsOverviewView{}));
  // "Today" moves on 2 s after the next local midnight, never less than 30 s ahead.
  vn::test::ScopedTimeZone zone{vn::test::kBerlinTz};
  QDateTime clock(QDate(2024, 6, 8), QTime(22, 0), Qt::LocalTime);
  InsightsTodayNotifier today([&clock] { return clock; });
  EXPECT_EQ(today.state(), (LocalDate{2024, 6, 8}));
  EXPECT_EQ(today.untilNextDay(), std::chrono::seconds(2 * 3600 + 2));
  clock = QDateTime(QDate(2024, 6, 8), QTime(23, 59, 50), Qt::LocalTime);
  EXPECT_EQ(today.untilNextDay(), std::chrono::seconds(30));
  clock = QDateTime(QDate(2024, 6, 9), QTime(0, 0, 1), Qt::LocalTime);
  EXPECT_EQ(InsightsTodayNotifier([&clock] { return clock; }).state(), (LocalDate{2024, 6, 9}));
}

}  // namespace
}  // namespace vn::insightsscreen
