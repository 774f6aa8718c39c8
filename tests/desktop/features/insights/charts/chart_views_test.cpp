// The chart controls as real widgets offscreen: their once-only entrance and
// its ledger, hover and keys, tooltips, morphs to new data, counting numbers,
// and the style a chart theme hands down.
#include <QAccessible>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "desktop/features/insights/charts/chart_hover.h"
#include "desktop/features/insights/charts/chart_morph.h"
#include "desktop/features/insights/charts/chart_reveal.h"
#include "desktop/features/insights/cards/count_up_text.h"
#include "desktop/features/insights/insights_tokens.h"
#include "desktop/features/insights/charts/vn_bar_chart.h"
#include "desktop/features/insights/charts/vn_gauges.h"
#include "desktop/features/insights/charts/vn_heatmap.h"
#include "shared/theme/display_settings.h"
#include "tests/support/wait_until.h"

#include <cmath>

namespace vn::insightsscreen {
namespace {

using vn::test::waitUntil;

// The texts are made from the index and not from the value, so bar 2 reads "2 min" whatever its
// height. Tests that build a chart again keep the default key, because the ledger files its start
// and last figures under it.
VnBarChart::Spec barSpec(std::vector<double> values, QString key = QStringLiteral("minutes")) {
  VnBarChart::Spec s;
  s.values = std::move(values);
  s.semanticLabel = QStringLiteral("Bars");
  s.barLabel = [](int i) { return QStringLiteral("Day %1").arg(i); };
  s.tickLabel = [](double v) { return QString::number(v); };
  s.valueText = [](int i) { return QStringLiteral("%1 min").arg(i); };
  s.detailText = [](int) { return QStringLiteral("detail"); };
  s.revealKey = std::move(key);
  return s;
}

// A page-like host: a ledger with a clock the test moves, and a column of charts.
struct Host {
  qint64 now = 1000;
  // The clock reads this host's own field, so a test moves time by setting it. The field is
  // declared before the ledger and the root, so it outlives both and the charts under the root.
  std::shared_ptr<RevealLedger> ledger = std::make_shared<RevealLedger>([this] { return now; });
  QWidget root;
  QVBoxLayout* column = new QVBoxLayout(&root);
  Host() {
    // The ledger is in place before any chart is added, so a chart can find it from its first show
    // on.
    RevealMemory::provide(&root, ledger);
    root.resize(500, 400);
    root.show();
  }
  // The layout hands the widget to the root, which then owns it; a test may still delete it early
  // to play a rebuild. Events are processed before returning, so the chart has been laid out and
  // shown when the test reads it.
  template <class W>
  W* add(W* w) {
    column->addWidget(w);
    w->show();
    QCoreApplication::processEvents();
    return w;
  }
};

TEST(ChartReveal, VisibleOnceEnoughOfTheChartIsInside) {
  // The results fit a quarter of the chart's height, at most 48 and at least 1: 400 would give 100
  // and stops at 48, 100 gives 25, and 2 gives a half, raised to 1.
  EXPECT_EQ(ChartReveal::margin(400), 48);
  EXPECT_EQ(ChartReveal::margin(100), 25);
  EXPECT_EQ(ChartReveal::margin(2), 1);
  // A 400-pixel chart 60 pixels inside the bottom of a 600-pixel viewport starts; 20 pixels inside does not.
  EXPECT_TRUE(ChartReveal::isVisible(540, 400, 0, 600));
  // Only 600 − 580 = 20 pixels are inside, short of the 48 this height needs.
  EXPECT_FALSE(ChartReveal::isVisible(580, 400, 0, 600));
  // From the top edge as well.
  EXPECT_TRUE(ChartReveal::isVisible(-340, 400, 0, 600));
  // The chart ends at −380 + 400 = 20, so again 20 pixels show, this time at the top.
  EXPECT_FALSE(ChartReveal::isVisible(-380, 400, 0, 600));
}

TEST(ChartReveal, ABelowTheFoldChartWaitsForTheScroll) {
  QScrollArea area;
  auto* content = new QWidget;
  content->setFixedSize(400, 2000);
  auto* chart = new VnBarChart(barSpec({1, 2, 3}, QString()), content);
  chart->setGeometry(0, 1200, 400, 220);
  // A chart in view beside it: once that one has started, the look that
  // would have started the other has been taken too.
  auto* inView = new VnBarChart(barSpec({1, 2, 3}, QString()), content);
  inView->setGeometry(0, 0, 400, 220);
  area.setWidget(content);
  area.resize(420, 600);
  area.show();
  // Waiting on the visible chart gives the zero below its meaning. Checked right after show(), it
  // could merely mean that no chart had been looked at yet.
  ASSERT_TRUE(waitUntil([&] { return inView->revealProgress() > 0; }));
  EXPECT_EQ(chart->revealProgress(), 0) << "below the viewport it waits at 0";
  // Scrolled to 900, the viewport reaches to about 1500, so the chart at 1200 to 1420 lies wholly
  // inside.
  area.verticalScrollBar()->setValue(900);
  ASSERT_TRUE(waitUntil([&] { return chart->revealProgress() > 0; }));
  ASSERT_TRUE(waitUntil([&] { return chart->revealProgress() >= 1; }));
}

TEST(ChartReveal, TheLedgerResumesOrCompletesARebuiltChart) {
  Host host;
  auto* first = host.add(new VnBarChart(barSpec({1, 2, 3})));
  // The start is noted when the entrance begins, not when the chart is built, so the test waits
  // for it before deleting the chart.
  ASSERT_TRUE(waitUntil([&] { return host.ledger->startedAt(QStringLiteral("minutes")).has_value(); }));
  EXPECT_EQ(*host.ledger->startedAt(QStringLiteral("minutes")), 1000);
  delete first;
  // Rebuilt 300 ms into the 840 ms entrance: it goes on from there.
  host.now = 1300;
  auto* second = host.add(new VnBarChart(barSpec({1, 2, 3})));
  // Of the 840 ms, 300 have passed on the ledger's clock, about 0.357. The tolerance is worth some
  // 17 ms of real time, in which the resumed entrance may already have moved on.
  EXPECT_NEAR(second->revealProgress(), 300.0 / 840.0, 0.02);
  delete second;
  // 839 ms after the start, one short of the end, pins the length from below.
  host.now = 1839;
  auto* late = host.add(new VnBarChart(barSpec({1, 2, 3})));
  EXPECT_LT(late->revealProgress(), 1) << "the entrance lasts 840 ms";
  delete late;
  host.now = 2000;
  auto* third = host.add(new VnBarChart(barSpec({1, 2, 3})));
  EXPECT_EQ(third->revealProgress(), 1) << "after the entrance it shows at once complete";
  // A second start under the same key is ignored and the first one returned. This is what keeps a
  // rebuilt chart from playing its entrance again.
  EXPECT_EQ(host.ledger->markStarted(QStringLiteral("minutes"), 5000), 1000) << "the first start stays";
}

TEST(ChartMorph, NewFiguresMoveTheShownValuesOverNearlyHalfASecond) {
  QWidget owner;
  owner.resize(200, 100);
  ChartMorph morph(&owner, std::nullopt);
  // The first figures have nothing to move from and appear at once, before the owner is even
  // shown.
  morph.set(ChartValues::of({1, 2, 3}));
  owner.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(*morph.current(), ChartValues::of({1, 2, 3}));
  QElapsedTimer clock;
  // The clock starts before the new figures are set, so it covers the whole move. The check below
  // asks for 440 rather than 460 to leave room for timer ticks.
  clock.start();
  morph.set(ChartValues::of({4, 5, 6}));
  EXPECT_TRUE(morph.running());
  EXPECT_NE(*morph.current(), morph.target()) << "the move starts from what was shown";
  ASSERT_TRUE(waitUntil([&] { return !morph.running(); }));
  EXPECT_GE(clock.elapsed(), 440) << "the move takes 460 ms";
  EXPECT_EQ(*morph.current(), ChartValues::of({4, 5, 6}));
}

TEST(ChartReveal, ReducedMotionCompletesEverythingAtOnce) {
  QWidget root;
  // The first flag asks for reduced motion. It is set on the root before the children exist, so
  // they are built under it.
  theme::provideDisplaySettings(&root, {true, false});
  auto* layout = new QVBoxLayout(&root);
  auto* bars = new VnBarChart(barSpec({1, 2}, QString()), &root);
  // The meter has a delay of 0.4, which would keep it empty at first; reduced motion skips the
  // delay as well.
  auto* meter = new VnMeter({0.5, 6, std::nullopt, std::nullopt, 0.4}, &root);
  auto* number = new CountUpText(
      1234, [](double v) { return QString::number(std::llround(v)); }, InsightsTokens::of(&root).detailTitle(),
      QStringLiteral("n"), &root);
  layout->addWidget(bars);
  layout->addWidget(meter);
  layout->addWidget(number);
  root.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(bars->revealProgress(), 1);
  EXPECT_EQ(meter->painter().fraction, 0.5);
  EXPECT_EQ(number->shownText(), "1234");
  // Asked for while a chart waits: it shows complete at once.
  QScrollArea area;
  auto* content = new QWidget;
  content->setFixedSize(400, 2000);
  auto* below = new VnBarChart(barSpec({1, 2}, QString()), content);
  below->setGeometry(0, 1500, 400, 220);
  area.setWidget(content);
  area.resize(420, 300);
  area.show();
  QCoreApplication::processEvents();
  // This chart lies far below a viewport 300 high and still waits at 0, so the jump that follows
  // comes from the setting alone.
  EXPECT_EQ(below->revealProgress(), 0);
  theme::provideDisplaySettings(&area, {true, false});
  // No events are processed in between: the change of setting has to reach a waiting chart within
  // the call.
  EXPECT_EQ(below->revealProgress(), 1);
  // New data jumps there too.
  VnBarChart::Spec next = barSpec({5, 6}, QString());
  bars->setSpec(next);
  // With motion allowed, new figures would start a move from the old ones, and the first value
  // would not be 5 yet.
  EXPECT_EQ(bars->geometry().values->at(0), 5);
}

TEST(ChartHover, KeysSelectMoveClearAndPassOn) {
  // Qt offers a key event to the parent when the focused child ignores it, so this counter tells
  // which keys the chart passed on. Accepting the event ends its way here.
  struct Parent : QWidget {
    int keys = 0;
    void keyPressEvent(QKeyEvent* e) override {
      ++keys;
      e->accept();
    }
  } parent;
  auto* chart = new VnBarChart(barSpec({1, 2, 3, 4, 5}, QString()), &parent);
  parent.resize(400, 240);
  parent.show();
  parent.activateWindow();
  // Keyboard focus is given only in an active window, so this comes before setFocus().
  ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
  chart->setFocus();
  QCoreApplication::processEvents();
  QTest::keyClick(chart, Qt::Key_Right);
  EXPECT_EQ(chart->hovered(), 0) << "Right from none selects the first";
  QTest::keyClick(chart, Qt::Key_Escape);
  EXPECT_EQ(chart->hovered(), std::nullopt);
  // This Escape cleared a selection, so the chart used it up. The next one finds nothing to clear
  // and reaches the parent.
  EXPECT_EQ(parent.keys, 0);
  QTest::keyClick(chart, Qt::Key_Escape);
  EXPECT_EQ(parent.keys, 1) << "Escape with nothing hovered is passed on";
  QTest::keyClick(chart, Qt::Key_End);
  EXPECT_EQ(chart->hovered(), 4) << "End from none selects the last";
  QTest::keyClick(chart, Qt::Key_Right);
  EXPECT_EQ(chart->hovered(), 4) << "clamped at the end";
  QTest::keyClick(chart, Qt::Key_Home);
  QTest::keyClick(chart, Qt::Key_Left);
  EXPECT_EQ(chart->hovered(), 0) << "clamped at the start";
  QTest::keyClick(chart, Qt::Key_A);
  EXPECT_EQ(parent.keys, 2) << "other keys are passed on";
  // The spoken value joins the bar's label and its value text, both made from the index, for bar 0
  // here.
  EXPECT_EQ(chart->hover()->value(), "Day 0: 0 min");

  VnBarChart empty(barSpec({}, QString()));
  EXPECT_EQ(empty.focusPolicy(), Qt::NoFocus) << "a chart of no items takes no focus";
}

TEST(ChartHover, ThePointerAndTheTooltip) {
  QWidget window;
  window.resize(500, 300);
  auto* chart = new VnBarChart(barSpec({1, 2, 3, 4}, QString()), &window);
  // The chart starts 40 pixels down, so the window has space above it for the tooltip to lie over.
  chart->setGeometry(0, 40, 400, 220);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The geometry is read once the window is up, so that it belongs to the size the pointer is
  // aimed at.
  const BarGeometry g = chart->geometry();
  const QPointF centre(g.cx(2, g.plot(chart->size())), 100);
  QTest::mouseMove(chart, centre.toPoint());
  ASSERT_EQ(chart->hovered(), 2);
  ChartTooltip* tip = chart->hover()->tooltipView();
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->isVisible());
  EXPECT_EQ(tip->tip().title, "2 min");
  EXPECT_EQ(tip->tip().detail, "detail");
  EXPECT_EQ(tip->parentWidget(), &window) << "laid over the chart in its window, not clipped by it";
  // Focus goes first, since a focused chart keeps its item when the pointer leaves. Activating the
  // window may have given it focus.
  chart->clearFocus();
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(chart, &leave);
  EXPECT_EQ(chart->hovered(), std::nullopt) << "leaving an unfocused chart clears it";
  chart->setFocus();
  // One pixel further on, the pointer has really moved, so that a new move event is due and
  // selects the bar again.
  QTest::mouseMove(chart, centre.toPoint() + QPoint(1, 0));
  QCoreApplication::sendEvent(chart, &leave);
  EXPECT_EQ(chart->hovered(), 2) << "a focused chart keeps its item";
  chart->clearFocus();
  EXPECT_EQ(chart->hovered(), std::nullopt) << "losing focus clears it";

  // 10 above the anchor, or 10 below when that stands more than 8 above the top; kept inside horizontally.
  EXPECT_EQ(ChartHover::tooltipPosition({200, 100}, {100, 40}, {400, 200}), QPointF(150, 50));
  // Above the anchor the box would stand at 42 − 10 − 40 = −8, which is just allowed. One pixel
  // higher gives −9, and the box goes below instead, at 41 + 10 = 51.
  EXPECT_EQ(ChartHover::tooltipPosition({200, 42}, {100, 40}, {400, 200}), QPointF(150, -8));
  EXPECT_EQ(ChartHover::tooltipPosition({200, 41}, {100, 40}, {400, 200}), QPointF(150, 51));
  // Centred it would start at 340, but 400 − 100 = 300 is the furthest left edge that keeps it
  // inside.
  EXPECT_EQ(ChartHover::tooltipPosition({390, 100}, {100, 40}, {400, 200}), QPointF(300, 50));
  EXPECT_EQ(ChartHover::tooltipPosition({10, 100}, {100, 40}, {400, 200}), QPointF(0, 50));
  // The box is wider than the window, so the furthest left edge would be −100. The limit at 0 wins
  // and the box runs over on the right.
  EXPECT_EQ(ChartHover::tooltipPosition({200, 100}, {500, 40}, {400, 200}), QPointF(0, 50));
}

TEST(VnHeatmap, KeysSkipEmptyCellsWithoutWrapping) {
  std::vector<std::optional<double>> cells(168);
  // Index 27 is row 1, hour 3, straight below index 3, so the vertical keys have a present
  // neighbour to find.
  cells[0] = 1, cells[3] = 2, cells[24 + 3] = 3, cells[167] = 4;
  const auto move = [&](int from, int key) { return VnHeatmap::move(cells, from, key); };
  EXPECT_EQ(move(0, Qt::Key_Right), 3);
  EXPECT_EQ(move(3, Qt::Key_Left), 0);
  EXPECT_EQ(move(167, Qt::Key_Right), 167) << "the last present cell keeps the selection";
  EXPECT_EQ(move(3, Qt::Key_Down), 27);
  EXPECT_EQ(move(27, Qt::Key_Up), 3);
  EXPECT_EQ(move(0, Qt::Key_Up), 0) << "no cell above";
  EXPECT_EQ(move(167, Qt::Key_Down), 167) << "down from row 6 keeps it";
  // Right looks at the following indexes and not at one row, so from row 1 it reaches the last
  // cell of row 6. It stops there and does not begin again at 0.
  EXPECT_EQ(move(27, Qt::Key_Right), 167) << "runs on through the row ends";
  EXPECT_EQ(move(5, Qt::Key_Home), 0);
  EXPECT_EQ(move(5, Qt::Key_End), 167);
  // No value means the key is not one for the heatmap. That differs from −1, which answers a known
  // key when no cell is present.
  EXPECT_EQ(move(5, Qt::Key_A), std::nullopt);
  const std::vector<std::optional<double>> none(168);
  EXPECT_EQ(VnHeatmap::move(none, 0, Qt::Key_End), -1);

  // All absent: the pointer hovers nothing, and Home and End answer −1, which the hover clamps to 0.
  VnHeatmap::Spec spec;
  spec.cells = none;
  VnHeatmap heatmap(spec);
  heatmap.resize(700, 164);
  heatmap.show();
  // The hover is set by hand to an absent cell, which the pointer could not do, so that the End
  // key has something to change.
  heatmap.hover()->set(5);
  QTest::keyClick(&heatmap, Qt::Key_End);
  EXPECT_EQ(heatmap.hovered(), 0);
  QTest::mouseMove(&heatmap, heatmap.geometry().cell(30).center().toPoint());
  // The hit test is asked directly, because cell 0 is still hovered from the End key and hovered()
  // could not show that the pointer found nothing.
  EXPECT_EQ(heatmap.hover()->spec().hitTest(heatmap.geometry().cell(30).center(), heatmap.size()), std::nullopt)
      << "only cells with a value answer the pointer";
}

TEST(ChartMorph, NewDataMovesFromWhatIsOnScreen) {
  // Seven values growing into thirty trace the old shape first.
  const ChartValues seven = ChartValues::of({0, 1, 2, 3, 4, 5, 6});
  const ChartValues thirty = ChartValues::of(std::vector<double>(30, 10));
  // At 0 the result already has the new length, with the old seven values sampled at thirty
  // places, so the first frame looks like the old chart.
  const ChartValues start = ChartValues::lerp(seven, thirty, 0);
  ASSERT_EQ(start.length(), 30u);
  EXPECT_EQ(*start.values.front(), 0);
  EXPECT_EQ(*start.values.back(), 6);
  // Point 15 of 30 lies 15/29 of the way along 0…6: 6 × 15/29 on that straight run.
  EXPECT_NEAR(*start.values[15], 90.0 / 29, 1e-12);
  EXPECT_EQ(ChartValues::lerp(seven, thirty, 1), thirty);
  ChartValues withGap = thirty;
  withGap.values[3] = std::nullopt;
  EXPECT_FALSE(ChartValues::lerp(seven, withGap, 0.5).values[3]) << "absent stays absent";
  // The top of the scale moves along with the values: halfway from 10 to 20 is 15.
  EXPECT_EQ(ChartValues::lerp(ChartValues::of({1}, 10), ChartValues::of({1}, 20), 0.5).top, 15);
  // Sampling an empty list gives 0, so figures that follow no data grow from the baseline.
  EXPECT_EQ(ChartValues::of({}).sampleAt(0.3), 0);

  // A chart built again under the same key moves on from what the last one showed.
  Host host;
  auto* before = host.add(new VnBarChart(barSpec({10, 20, 30})));
  // The last figures have to be in the ledger before the chart is deleted, or the next one would
  // have nothing to move from.
  ASSERT_TRUE(waitUntil([&] { return host.ledger->lastShown(QStringLiteral("minutes")).has_value(); }));
  delete before;
  auto* after = host.add(new VnBarChart(barSpec({40, 40, 40, 40, 40, 40, 40})));
  const BarGeometry g = after->geometry();
  ASSERT_EQ(g.values->size(), 7u);
  // The old first value was 10, so the new chart starts near that and climbs to 40. The wait below
  // compares exactly, since the move ends on the target itself.
  EXPECT_LT(g.values->front(), 40) << "still on its way from the old values";
  ASSERT_TRUE(waitUntil([&] { return after->geometry().values->front() == 40; }));
}

TEST(Gauges, ValuesAreCleanedAndRevealsDelayed) {
  VnRing ring({std::nan(""), QStringLiteral("ring")});
  EXPECT_EQ(ring.value(), 0);
  // Infinity is not treated as a very full meter: what is not a finite number becomes 0, while a
  // finite 1.5 is held at 1.
  VnMeter meter({INFINITY, 6});
  EXPECT_EQ(meter.fraction(), 0);
  EXPECT_EQ(VnMeter({1.5, 6}).fraction(), 1);
  // A delay of 0.4 keeps the meter empty for the first 40 % of its reveal.
  EXPECT_EQ(VnMeter::revealShare(0.39, 0.4), 0);
  EXPECT_GT(VnMeter::revealShare(0.45, 0.4), 0);
  EXPECT_EQ(VnMeter::revealShare(1, 0.4), 1);
  // Without a delay the reveal follows the ease-out curve (0.215, 0.61, 0.355, 1): 0.875 at half time.
  EXPECT_NEAR(VnMeter::revealShare(0.5, 0), 0.8750941, 1e-6);
  VnSparkline zeros({0.0, 0.0, 0.0}, QString());
  EXPECT_EQ(zeros.top(), 1e-9);
  // Meters and sparklines are left out for screen readers; a ring says its label.
  for (QWidget* w : std::initializer_list<QWidget*>{&zeros, &meter, &ring}) w->show();
  // Qt also reports a hidden widget as invisible, so the three were shown first. Only then does
  // the flag tell that a widget is left out on purpose.
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&zeros)->state().invisible);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&meter)->state().invisible);
  QAccessibleInterface* said = QAccessible::queryAccessibleInterface(&ring);
  EXPECT_FALSE(said->state().invisible);
  EXPECT_EQ(said->text(QAccessible::Name), "ring");
}

TEST(CountUpText, DigitsInSlotsAndTheFinalTextReadOut) {
  const theme::VnTextStyle style = InsightsTokens::of(nullptr).detailTitle();
  const double slot = TabularText::slot(style, 1);
  const QFontMetricsF metrics(style.font());
  const auto widestDigit = [](const QFontMetricsF& m) {
    double widest = 0;
    for (QChar d : QStringLiteral("0123456789")) widest = std::max(widest, m.horizontalAdvance(d));
    return widest;
  };
  EXPECT_EQ(slot, widestDigit(metrics)) << "every digit gets the widest digit's room";
  // Digits take a slot each, other characters their natural width: "1,234 hr" is four slots, a
  // comma and " hr". The text so keeps its width while its digits change.
  EXPECT_NEAR(TabularText::width(QStringLiteral("1,234 hr"), style, 1),
              4 * slot + metrics.horizontalAdvance(QStringLiteral(",")) + metrics.horizontalAdvance(QStringLiteral(" hr")), 0.01);
  // Asking again gives the same measure, whether it is worked out anew or kept.
  EXPECT_EQ(TabularText::slot(style, 1), slot);
  // Each scaled style has a measure of its own: a kept measure never answers for another size or weight.
  EXPECT_EQ(TabularText::slot(style, 2), widestDigit(QFontMetricsF(style.withSize(style.size * 2).font())));
  EXPECT_GT(TabularText::slot(style, 2), slot);
  theme::VnTextStyle bolder = style;
  // The weight jumps to the far end of the range, so it differs from the style's own whatever that
  // is.
  bolder.weight = style.weight >= 700 ? 300 : 900;
  EXPECT_EQ(TabularText::slot(bolder, 1), widestDigit(QFontMetricsF(bolder.font())));
  theme::VnTextStyle unsized = style;
  unsized.size = 0;
  EXPECT_EQ(TabularText::slot(unsized, 1), TabularText::slot(style.withSize(14), 1)) << "a style without a size measures at 14";

  // The formatter divides by 1000, so 120,000 reads "120". The accessible name uses the final
  // value from the start, while the shown text begins at the formatted zero.
  CountUpText number(120'000, [](double v) { return QString::number(std::llround(v / 1000)); }, style, QStringLiteral("k"));
  EXPECT_EQ(number.accessibleName(), "120") << "a screen reader hears the final text";
  EXPECT_EQ(number.shownText(), "0") << "it counts up from zero";
}

TEST(ChartTheme, ChartsFollowTheStyleObjectTheyAreGiven) {
  QWidget scope;
  auto* chart = new VnBarChart(barSpec({1}, QString()), &scope);
  const desktoptheme::VnPalette& light = desktoptheme::VnPalette::light();
  // The scope is never shown; a chart can answer for its style without being visible.
  EXPECT_EQ(chart->style()->accent, light.accent) << "outside any theme: the fallback";
  const ChartStyleRef style = InsightsTokens{light}.chart();
  // The result tells whether the style changed, and the style is compared by pointer. Passing on a
  // kept object costs nothing, while a fresh copy with equal colours counts as new.
  EXPECT_TRUE(ChartTheme::provide(&scope, style));
  EXPECT_EQ(chart->style(), style);
  EXPECT_FALSE(ChartTheme::provide(&scope, style)) << "the same object is no change";
  EXPECT_TRUE(ChartTheme::provide(&scope, std::make_shared<const ChartStyle>(*style))) << "an equal copy is";
  // The style of charts on the card surface: the ramp's fourth colour as accent on the light theme.
  const InsightsTokens dark{desktoptheme::VnPalette::dark()};
  EXPECT_EQ(style->accent.name().toUpper(), "#864E3A");
  EXPECT_EQ(style->accentStrong.name().toUpper(), "#6F3825");
  EXPECT_EQ(dark.chart()->accent.name().toUpper(), "#C98A6A");
  EXPECT_EQ(dark.chart()->accentStrong.name().toUpper(), "#DCAC8B");
  // Alpha in 8-bit steps moves by about 0.004, so 0.08 may be held as 20 / 255 = 0.078. The
  // tolerance covers that and still tells 0.08 from 0.09.
  EXPECT_NEAR(style->grid.alphaF(), 0.08, 0.005);
  EXPECT_NEAR(dark.chart()->grid.alphaF(), 0.09, 0.005);
}

}  // namespace
}  // namespace vn::insightsscreen
