// The chart painters drawn into a recording device: what they draw, where,
// in which order and colour, at the moments of their entrance.
#include <QApplication>
#include <gtest/gtest.h>

#include "desktop/features/insights/charts/bar_painter.h"
#include "desktop/features/insights/charts/chart_paint.h"
#include "desktop/features/insights/charts/gauge_painters.h"
#include "desktop/features/insights/charts/heat_painter.h"
#include "desktop/features/insights/charts/span_painter.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "tests/desktop/features/insights/paint_recorder.h"

#include <cmath>

namespace vn::insightsscreen {
namespace {

using test::PaintOp;
using test::PaintRecorder;
using Kind = PaintOp::Kind;

// Each call builds a new style object. A test that looks colours up takes them from its painter's
// own style or compares them by value, so it does not matter that two painters hold different
// objects.
ChartStyleRef lightStyle() {
  return std::make_shared<const ChartStyle>(ChartStyle::fallback(desktoptheme::VnPalette::light()));
}

// The list moves into a new shared object on each call. The repaint test relies on that: two calls
// with equal numbers give two different pointers.
ChartNumbers numbers(std::vector<double> v) { return std::make_shared<const std::vector<double>>(std::move(v)); }

// Ticks sit at 0, half the top and the top, so a chart from here has three gridlines. With a max
// of 0 they fall on one value, which the empty-scale test uses.
BarGeometry bars(std::vector<double> values, double max, ChartNumbers secondary = nullptr, bool callout = false) {
  return BarGeometry::make(numbers(std::move(values)), std::move(secondary), max, {0, max / 2, max},
                           [](double v) { return QString::number(v); }, lightStyle(), 1, callout);
}

template <class P>
std::unique_ptr<PaintRecorder> record(const P& painter, QSize size) {
  // The device lives on the heap, so its address stays the same from the moment the QPainter opens
  // on it until the caller reads the recording. The painter is ended first, so the recording is
  // complete when it is handed out.
  auto device = std::make_unique<PaintRecorder>(size);
  QPainter p(device.get());
  painter.paint(p, QSizeF(size));
  p.end();
  return device;
}

// The filled shapes in a colour.
std::vector<PaintOp> filledIn(const PaintRecorder& r, const QColor& colour) {
  std::vector<PaintOp> out;
  for (const PaintOp& op : r.ops()) {
    // QColor::rgb() reports full opacity whatever the colour holds, so alpha needs its own
    // comparison. Without it a translucent fill of the same hue would count as the solid one.
    if (op.filled() && op.brush.color().rgb() == colour.rgb() && op.brush.color().alpha() == colour.alpha()) out.push_back(op);
  }
  return out;
}

// The plot leaves 8 pixels above, 4 on the right and 24 below for the x labels: 400 by 220 gives a
// right edge of 396 and a bottom of 196. The left edge depends on the font, so only a lower bound
// is checked.
TEST(BarGeometry, PlotSlotsAndWidths) {
  const BarGeometry g = bars({1, 2, 3, 4}, 4);
  const QRectF withoutCallout = g.plot({400, 220});
  EXPECT_EQ(withoutCallout.top(), 8);
  EXPECT_EQ(withoutCallout.right(), 396);
  EXPECT_EQ(withoutCallout.bottom(), 196);
  EXPECT_GT(g.left, 10) << "the widest tick label plus 10";
  // Room for a callout adds 14 pixels above the plot, 22 in place of 8.
  EXPECT_EQ(bars({1}, 4, nullptr, true).plot({400, 220}).top(), 22);
  // A plot too small keeps at least a pixel each way.
  const QRectF tiny = g.plot({2, 2});
  // At 2 by 2 the plain sums would give a right edge of −2 and a bottom of −22. Both are held one
  // pixel past the left and top edges, so the plot has no negative size.
  EXPECT_EQ(tiny.right(), g.left + 1);
  EXPECT_EQ(tiny.bottom(), 9);

  struct Case {
    int count;
    double plotWidth, width;
  };
  // max(1, min(24, 0.72 slot, slot − 2)); a 2.5-pixel slot gives 1.
  const Case cases[] = {{1, 200, 24}, {10, 200, 14.4}, {40, 100, 1}, {100, 250, 1}, {5, 20, 2}};
  // One bar in 200 has a slot of 200 and stops at the cap of 24. Ten have slots of 20, where 14.4
  // is below 18. Five in 20 have slots of 4, where the 2-pixel gap decides: 2 is less than 2.88.
  for (const Case& c : cases) {
    BarGeometry w = bars(std::vector<double>(static_cast<size_t>(c.count), 1), 1);
    w.left = 0;
    EXPECT_DOUBLE_EQ(w.barWidth(QRectF(0, 0, c.plotWidth, 100)), c.width) << c.count << " in " << c.plotWidth;
  }
}

TEST(BarGeometry, HitsAndBarTops) {
  BarGeometry g = bars({10, 20, 30, 40}, 40);
  // A fixed left edge replaces the measured label width, so the coordinates below hold with any
  // font.
  g.left = 20;
  const QSizeF size(420, 224);  // plot 20..416 by 8..200, slots of 99
  struct Case {
    QPointF at;
    std::optional<int> index;
  };
  const Case cases[] = {
      {{19, 100}, std::nullopt},   // left of the labels' edge
      {{20, 100}, 0},              {{118, 100}, 0}, {{119.5, 100}, 1}, {{416, 100}, 3},  // the right edge hits the last bar
      {{417, 100}, std::nullopt},  {{200, 224}, 1},  // 24 below the plot still hits
      {{200, 225}, std::nullopt},  {{200, -50}, 1},  // any height above hits its column
  };
  // A column is the distance from the left edge divided by the slot, rounded down: x 200 gives 180
  // / 99 = 1.8, bar 1. At 416 the quotient is exactly 4, one past the last bar, so it is held at
  // 3.
  for (const Case& c : cases) EXPECT_EQ(g.indexAt(c.at, size), c.index) << c.at.x() << "," << c.at.y();
  EXPECT_EQ(g.barTop(3, size), QPointF(20 + 99 * 3.5, 8));
  EXPECT_EQ(g.barTop(1, size), QPointF(20 + 99 * 1.5, 200 - 96));
  EXPECT_EQ(bars({}, 1).indexAt({100, 100}, size), std::nullopt);
}

// The second argument is the share of the entrance spent on staggered starts, here a third, which
// leaves each bar two thirds to grow. Bar 0 is at 0.5 / (2/3) = 0.75, and bar 6 starts at 1/3 and
// is at (0.5 − 1/3) / (2/3) = 0.25.
TEST(BarPainter, BarsComeInOneAfterAnother) {
  // Seven bars at half the entrance: the first at eased 0.75, the last at eased 0.25.
  EXPECT_DOUBLE_EQ(BarPainter::barProgress(0.5, 1.0 / 3, 0, 7), ChartMotion::curve(0.75));
  EXPECT_DOUBLE_EQ(BarPainter::barProgress(0.5, 1.0 / 3, 6, 7), ChartMotion::curve(0.25));
  EXPECT_EQ(BarPainter::barProgress(1, 1.0 / 3, 6, 7), 1);
  EXPECT_EQ(BarPainter::barProgress(0, 1.0 / 3, 0, 7), 0);
  // One bar has no delay.
  EXPECT_DOUBLE_EQ(BarPainter::barProgress(0.4, 1.0 / 3, 0, 1), ChartMotion::curve(0.6));
  // Rules fade in over the last quarter of the entrance: 0.875 is 0.125 into a stretch of 0.25, so
  // half.
  EXPECT_EQ(BarPainter::ruleFade(0.75), 0);
  EXPECT_EQ(BarPainter::ruleFade(0.875), 0.5);
}

TEST(BarPainter, DrawsInOrderOnHalfPixels) {
  // The values are positional: geometry, progress, stagger share, hovered bar 1, rules, the bars
  // that get an x label, the text of those labels, then the callout's bar and text. A new field in
  // the middle of the painter would shift them.
  BarPainter painter{bars({10, 20, 30}, 40), 1, 1.0 / 3, 1, {{20, QStringLiteral("Average 20")}}, {0, 1, 2},
                     [](int i) { return QStringLiteral("bar %1").arg(i); }, 2, QStringLiteral("30m")};
  const auto r = record(painter, {400, 220});
  const ChartStyle& s = *painter.geometry.style;
  // Grid, guide, bars, baseline, x labels, rules, callout.
  const int tick = r->indexOfText(QStringLiteral("0"));
  // The first accent fill stands for the bars as a whole. Bar 1 is hovered and has another colour,
  // so this finds bar 0, or gives −1 if none was drawn.
  const int firstBar = [&] {
    for (size_t i = 0; i < r->ops().size(); ++i) {
      if (r->ops()[i].filled() && r->ops()[i].brush.color() == s.accent) return static_cast<int>(i);
    }
    return -1;
  }();
  const int label = r->indexOfText(QStringLiteral("bar 0"));
  const int rule = r->indexOfText(QStringLiteral("Average 20"));
  const int callout = r->indexOfText(QStringLiteral("30m"));
  // A text that was not drawn has index −1. Once the tick is known to be at 0 or later, the strict
  // chain below also proves that each of the others was found.
  ASSERT_GE(tick, 0);
  EXPECT_LT(tick, firstBar);
  EXPECT_LT(firstBar, label);
  EXPECT_LT(label, rule);
  EXPECT_LT(rule, callout);
  for (const PaintOp& line : r->of(Kind::line)) {
    // Lines that are not horizontal are taken as vertical and checked by x. A 1-pixel pen centred
    // on a half pixel fills exactly one row or column; on a whole number it would smear over two.
    const bool horizontal = line.line.y1() == line.line.y2();
    const double at = horizontal ? line.line.y1() : line.line.x1();
    EXPECT_EQ(at - std::floor(at), 0.5) << "a sharp line sits on a half pixel";
    EXPECT_EQ(line.pen.widthF(), 1);
  }
  // The hovered bar in the strong accent, the others in the accent.
  EXPECT_EQ(filledIn(*r, s.accentStrong).size(), 1u);
  EXPECT_EQ(filledIn(*r, s.accent).size(), 2u);
}

TEST(BarPainter, TheStartOfTheEntranceAndAnEmptyScale) {
  // Progress is 0 with a rule, x labels and a callout all set, so whatever is missing from the
  // recording is missing because of the entrance and not for lack of input.
  BarPainter start{bars({10, 20}, 40), 0, 1.0 / 3, std::nullopt, {{20, QStringLiteral("Average")}}, {0, 1},
                   [](int i) { return QString::number(i); }, 1, QStringLiteral("20m")};
  const auto r = record(start, {400, 220});
  const ChartStyle& s = *start.geometry.style;
  EXPECT_TRUE(filledIn(*r, s.accent).empty()) << "no bar at progress 0";
  EXPECT_EQ(r->indexOfText(QStringLiteral("Average")), -1) << "no rule label";
  EXPECT_EQ(r->indexOfText(QStringLiteral("20m")), -1) << "no callout";
  EXPECT_GE(r->indexOfText(QStringLiteral("0")), 0) << "tick labels and x labels are there";
  // The rule's line counts even at progress 0, although its label is held back until later.
  EXPECT_EQ(r->of(Kind::line).size(), 3u + 1 + 1) << "three gridlines, the baseline and the rule line";

  BarPainter flat{bars({10, 20}, 0), 1, 1.0 / 3};
  const auto none = record(flat, {400, 220});
  // The style here belongs to the first painter, while the flat one has a style object of its own.
  // The lookup works because it compares colour values.
  EXPECT_TRUE(filledIn(*none, s.accent).empty()) << "a top of 0 draws no bars";
  // With a top of 0 no value can be divided by the scale, so each tick lands on the plot's bottom
  // at 196, which becomes 196.5 once moved to a half pixel.
  for (const PaintOp& line : none->of(Kind::line)) EXPECT_EQ(line.line.y1(), 196.5) << "every gridline on the baseline";
}

TEST(BarPainter, TwoTicksThatReadAlikeShowOneLabel) {
  // Under a minute the scale runs 0, 0.5, 1: half a minute and a minute both read "1m".
  BarGeometry g = BarGeometry::make(numbers({0.3}), nullptr, 1, {0, 0.5, 1},
                                    [](double v) { return v > 0 ? QStringLiteral("%1m").arg(std::llround(v)) : QStringLiteral("0"); },
                                    lightStyle(), 1, false);
  // Only geometry, progress and stagger are given. Without x labels, rules or a callout, the texts
  // left in the recording are the tick labels, from the bottom up.
  const auto r = record(BarPainter{g, 1, 1.0 / 3}, {400, 220});
  EXPECT_EQ(r->texts(), (std::vector<QString>{"0", "1m"})) << "the upper of the two keeps its label";
  const QRectF plot = g.plot({400, 220});
  // The 12 pixels allow for the text's own height around its gridline. They still tell the two
  // ticks apart, since the middle one lies 94 pixels below the top.
  EXPECT_NEAR(r->of(Kind::text)[1].at.y(), plot.top(), 12) << "at the minute it names";
  EXPECT_EQ(r->of(Kind::line).size(), 3u + 1) << "every gridline stays, and the baseline";
}

// A split bar is drawn as two shapes, the lower part in the accent and the rest in the neutral
// colour. When the lower part fills the bar there is no rest, and no second shape is drawn.
TEST(BarPainter, SplitsBarsIntoALowerPartAndTheRest) {
  // Bar 0: 4 of 10 below; bar 1: the part equals the value; bar 2: a part above the value counts as the value.
  BarPainter painter{bars({10, 10, 10}, 10, numbers({4, 10, 15})), 1, 0};
  const auto r = record(painter, {400, 220});
  const ChartStyle& s = *painter.geometry.style;
  const std::vector<PaintOp> upper = filledIn(*r, s.neutral);
  const std::vector<PaintOp> lower = filledIn(*r, s.accent);
  ASSERT_EQ(upper.size(), 1u) << "only bar 0 has a part above its lower one";
  ASSERT_EQ(lower.size(), 3u);
  const QRectF plot = painter.geometry.plot({400, 220});
  // The plot runs from 8 to 196, so 4 of 10 puts the split at 196 − 75.2 = 120.8. The gap is taken
  // from the upper part, which ends at 118.8, so the lower part keeps its true height.
  const double u = plot.bottom() - plot.height() * 0.4;
  EXPECT_NEAR(upper[0].bounds().bottom(), u - 2, 1e-9) << "a 2-pixel gap between the parts";
  EXPECT_NEAR(lower[0].bounds().top(), u, 1e-9);
  EXPECT_NEAR(lower[1].bounds().top(), plot.top(), 1e-9);
  EXPECT_NEAR(lower[2].bounds().top(), plot.top(), 1e-9);
}

TEST(BarPainter, CalloutsStayInsideTheChart) {
  const QString wide = QStringLiteral("a callout wider than twice the distance");
  // The callout is painted last, so the last text is the callout. The operation is returned by
  // value because the recorder is gone when the lambda ends.
  const auto calloutOp = [&](int index, std::vector<double> values) {
    BarPainter painter{bars(std::move(values), 10), 1, 0, std::nullopt, {}, {}, {}, index, wide};
    const auto r = record(painter, {400, 220});
    return r->of(Kind::text).back();
  };
  const PaintOp first = calloutOp(0, {10, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  // A second geometry with the same scale and tick labels has the same left edge as the one
  // painted, so its bar centres can serve as the expected positions.
  BarGeometry g = bars({10, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 10);
  EXPECT_NEAR(first.at.x(), g.cx(0, g.plot({400, 220})), 0.01) << "left-aligned at the bar's centre";
  const PaintOp last = calloutOp(9, {1, 1, 1, 1, 1, 1, 1, 1, 1, 10});
  EXPECT_LT(last.at.x(), g.cx(9, g.plot({400, 220})) - 100) << "right-aligned near the right edge";
}

TEST(BarPainter, RepaintsOnlyWhenItsInputsChange) {
  const BarGeometry g = bars({1, 2}, 4);
  BarPainter a{g, 0.5, 1.0 / 3};
  // A copy shares the same list and style objects, so nothing counts as changed.
  BarPainter b = a;
  EXPECT_FALSE(b.shouldRepaint(a));
  b.hovered = 1;
  EXPECT_TRUE(b.shouldRepaint(a));
  b = a;
  // Lists are compared by pointer, not by content. A caller that wants to avoid repaints has to
  // hand over the same object again.
  b.geometry.values = numbers({1, 2});
  EXPECT_TRUE(b.shouldRepaint(a)) << "an equal list that is another object counts as new";
  b = a;
  b.rules = {{1, QStringLiteral("rule")}};
  EXPECT_FALSE(b.shouldRepaint(a)) << "rules are not compared";
}

// Cells run row by row, 24 hours to each of seven rows, 168 in all. An empty optional is a cell
// without data, which is different from a level of 0.
HeatLevels levels(std::vector<std::optional<double>> v) {
  return std::make_shared<const std::vector<std::optional<double>>>(std::move(v));
}

TEST(HeatPainter, CellsComeInAsAWave) {
  // Each cell takes 0.39 of the entrance, and the starts spread from the top left to the bottom
  // right. At 0.5 the first cell has long finished, while the last one starts only at 1 − 0.39 =
  // 0.61.
  const double window = 320.0 / 820.0;
  EXPECT_EQ(HeatPainter::cellProgress(0.5, window, 0, 0), 1) << "top left complete at half the entrance";
  EXPECT_EQ(HeatPainter::cellProgress(0.5, window, 6, 23), 0) << "bottom right not started";
  EXPECT_EQ(HeatPainter::cellProgress(1, window, 6, 23), 1);

  const HeatGeometry g = HeatGeometry::forWidth(800, 30);
  std::vector<std::optional<double>> cells(168, 2.0);
  // One absent cell leaves 167 to draw. Hovering it later shows that an absent cell gets no
  // outline either.
  cells[5] = std::nullopt;
  HeatPainter painter{g, levels(cells), lightStyle(), 0, window, std::nullopt, {{0, QStringLiteral("Mon")}},
                      HeatPainter::standardHourLabels(), 1};
  const auto start = record(painter, {800, 164});
  EXPECT_EQ(start->texts(), (std::vector<QString>{"Mon", "12 AM", "6 AM", "12 PM", "6 PM"})) << "labels at progress 0, no cell";
  EXPECT_TRUE(start->of(Kind::path).empty());
  painter.progress = 1;
  painter.hovered = 5;
  const auto done = record(painter, {800, 164});
  EXPECT_EQ(done->of(Kind::path).size(), 167u) << "every present cell, no outline on the absent hovered one";
  painter.hovered = 6;
  const auto outlined = record(painter, {800, 164});
  const PaintOp outline = outlined->ops().back();
  EXPECT_EQ(outline.pen.widthF(), 2);
  EXPECT_EQ(outline.pen.color(), painter.style->ink);
  // The outline runs one pixel outside the cell. With its 2-pixel pen it covers the ring from the
  // cell's edge to 2 pixels out and leaves the cell's own colour uncovered.
  EXPECT_EQ(outline.bounds(), g.cell(6).adjusted(-1, -1, 1, 1));
}

TEST(HeatPainter, GeometryAndALabelAtTheRightEdge) {
  // 300 wide with a 40-wide label column: pitch 260 / 24.
  const HeatGeometry narrow = HeatGeometry::forWidth(300, 30);
  EXPECT_NEAR(narrow.columnPitch, 260.0 / 24, 1e-9);
  EXPECT_NEAR(narrow.cellWidth, 260.0 / 24 - 3, 1e-9);
  // Sharing 1160 pixels among 24 columns would give a pitch of 48, but it stops at 31. The cell is
  // 3 narrower than the pitch in both cases.
  const HeatGeometry wide = HeatGeometry::forWidth(1200, 30);
  EXPECT_EQ(wide.columnPitch, 31);
  EXPECT_EQ(wide.cellWidth, 28);
  EXPECT_EQ(HeatGeometry::height(), 164);
  EXPECT_EQ(HeatGeometry::forWidth(300, 0).originX, 0) << "no label column without labels";
  // A pointer in the gap right of a cell hits that cell.
  const QRectF cell = wide.cell(24 + 3);
  EXPECT_EQ(wide.indexAt({cell.right() + 1.5, cell.center().y()}), 27);
  EXPECT_EQ(wide.indexAt({wide.originX - 1, 5}), std::nullopt);
  // Rows are 21 apart, so the seventh ends at 147. A pointer at 148 is in the strip of hour labels
  // and hits nothing.
  EXPECT_EQ(wide.indexAt({wide.originX + 1, 7 * 21 + 1}), std::nullopt);

  // So narrow that "6 PM" would pass the right edge.
  const HeatGeometry tight = HeatGeometry::forWidth(150, 30);
  // The cells are all absent, so the label is what gets drawn. The pitch is 110 / 24, about 4.6,
  // which puts column 18 at 122.5 and leaves 27.5 pixels for the text.
  HeatPainter painter{tight, levels(std::vector<std::optional<double>>(168)), lightStyle(), 1, 0.39, std::nullopt, {},
                      {{18, QStringLiteral("6 PM")}}, 1};
  const auto r = record(painter, {150, 164});
  const PaintOp label = r->of(Kind::text).front();
  EXPECT_LT(label.at.x(), 18 * tight.columnPitch + tight.originX) << "drawn right-aligned at the painter's edge";
}

TEST(Swatches, FifteenPixelsApart) {
  auto colours = std::make_shared<std::vector<QColor>>(std::vector<QColor>{Qt::red, Qt::green, Qt::blue});
  const auto r = record(SwatchPainter{colours}, {87, 12});
  ASSERT_EQ(r->of(Kind::path).size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r->of(Kind::path)[static_cast<size_t>(i)].bounds(), QRectF(15 * i, 0, 12, 12));
  // Six swatches of 12 with five gaps of 3 make 72 + 15 = 87. No gap follows the last one.
  EXPECT_EQ(SwatchPainter::widthFor(6), 87);
}

TEST(SpanPainter, BandsAndPercentLines) {
  struct BandCase {
    std::vector<SpanValue> spans;
    double reference;
    SpanBand band;
  };
  const BandCase bands[] = {
      {{{0.42, 0.47}}, 0.45, {0.4, 0.6}},
      {{{0.0, 1.0}}, 0.5, {0, 1}},
      {{{0.95, 1.0}}, 1.0, {0.8, 1.0}},
      {{}, 0.3, {0, 1}},
  };
  // Both narrow cases end on tenths and 0.2 wide. At the upper limit the band grows downwards,
  // since it cannot pass 1. Without spans it is the full range, whatever the reference.
  for (const BandCase& c : bands) {
    const SpanBand b = SpanBand::around(c.spans, c.reference);
    EXPECT_NEAR(b.low, c.band.low, 1e-9);
    EXPECT_NEAR(b.high, c.band.high, 1e-9);
  }
  // The step follows the band: a band 0.2 wide gets a line every 10 percent, the full range one
  // every 20, so neither is crowded or bare.
  EXPECT_EQ(SpanPainter::percentLines(0.3, 0.5), (std::vector<int>{30, 40, 50}));
  EXPECT_EQ(SpanPainter::percentLines(0, 1), (std::vector<int>{0, 20, 40, 60, 80, 100}));
}

TEST(SpanPainter, EveryBarAtLeastFourHighAndTheReferenceFadesIn) {
  // The first span has no height of its own and would be invisible; the painter makes it 4 pixels
  // high. The second is listed as muted through the {1} below.
  auto spans = std::make_shared<const std::vector<SpanValue>>(std::vector<SpanValue>{{0.5, 0.5}, {0.2, 0.6}});
  SpanPainter painter{SpanGeometry::make(2, 0, 1, lightStyle(), 1), spans, 1, 1.0 / 3, std::nullopt, 0.55,
                      QStringLiteral("You are here, 55%"), {1}, [](int i) { return QStringLiteral("s%1").arg(i); }};
  const auto r = record(painter, {400, 220});
  const ChartStyle& s = *painter.geometry.style;
  const std::vector<PaintOp> accent = filledIn(*r, s.accent), muted = filledIn(*r, s.neutral);
  ASSERT_EQ(accent.size(), 1u);
  ASSERT_EQ(muted.size(), 1u) << "the listened-again span in the neutral colour";
  EXPECT_NEAR(accent[0].bounds().height(), 4, 1e-9) << "a session that starts where it stops";
  EXPECT_EQ(r->texts().back(), "You are here, 55%");
  EXPECT_GE(r->indexOfText(QStringLiteral("s0")), 0);
  EXPECT_GE(r->indexOfText(QStringLiteral("s1")), 0);
  painter.progress = 0.5;
  EXPECT_EQ(record(painter, {400, 220})->indexOfText(QStringLiteral("You are here, 55%")), -1) << "not before the last quarter";
}

TEST(GaugePainters, RingArcFromTheTopWithRoundCaps) {
  const auto r = record(RingPainter{0.25, Qt::gray, Qt::red, 6}, {56, 56});
  ASSERT_EQ(r->ops().size(), 2u);
  EXPECT_EQ(r->ops()[0].pen.capStyle(), Qt::FlatCap) << "the track";
  EXPECT_EQ(r->ops()[1].pen.capStyle(), Qt::RoundCap) << "the arc";
  // The stroke is 6 wide, so the circle has its centre at 28 and a radius of 25. A quarter turn
  // clockwise goes from (28, 3) to (53, 28); the other way round, the right edge would stay at 28.
  const QRectF arc = r->ops()[1].bounds();
  EXPECT_NEAR(arc.top(), 3, 0.01) << "starts at the top, inset by half the stroke";
  EXPECT_NEAR(arc.right(), 53, 0.01) << "a quarter turn clockwise ends at three o'clock";
  EXPECT_EQ(record(RingPainter{0, Qt::gray, Qt::red, 6}, {56, 56})->ops().size(), 1u) << "no arc at 0";
}

TEST(GaugePainters, SparklinesBreakAtGapsAndDotTheLastValue) {
  auto values = std::make_shared<const std::vector<std::optional<double>>>(
      std::vector<std::optional<double>>{1, 2, std::nullopt, 3, 4, std::nullopt});
  SparkPainter painter{values, 4, 1, lightStyle()};
  const auto r = record(painter, {110, 32});
  const PaintOp line = r->of(Kind::path).front();
  EXPECT_EQ(line.path.toSubpathPolygons().size(), 2u) << "two separate lines";
  const std::vector<PaintOp> dots = r->of(Kind::ellipse);
  ASSERT_EQ(dots.size(), 2u) << "halo and dot";
  // Value 4 at index 4 of 6 is the last present one. The dot goes there and not to index 5, which
  // is a gap.
  EXPECT_EQ(dots[1].bounds().center(), SparkPainter::point(4, 4, 6, 4, {110, 32})) << "on the last present value";
  EXPECT_EQ(dots[0].bounds().width(), 10);
  painter.progress = 0.96;
  // At 0.96 the line is still being drawn, so neither halo nor dot is there yet.
  EXPECT_TRUE(record(painter, {110, 32})->of(Kind::ellipse).empty());
  auto one = std::make_shared<const std::vector<std::optional<double>>>(std::vector<std::optional<double>>{5});
  // One value gives no line to draw, and the dot is left out with it.
  EXPECT_TRUE(record(SparkPainter{one, 5, 1, lightStyle()}, {110, 32})->ops().empty());
  // A row of zeros gets a tiny top in place of 0, so dividing a value by the top stays defined.
  // With no value present the top is 1.
  EXPECT_EQ(SparkPainter::topOf({0.0, 0.0}), 1e-9);
  EXPECT_EQ(SparkPainter::topOf({std::nullopt}), 1);
}

TEST(GaugePainters, MetersScoresAndKeys) {
  const auto meter = record(MeterPainter{0.01, Qt::gray, Qt::red}, {400, 6});
  ASSERT_EQ(meter->ops().size(), 2u);
  // 1 percent of 400 is 4 pixels, less than the bar's height of 6, so the fill is widened to 6 to
  // keep both ends round.
  EXPECT_EQ(meter->ops()[1].bounds().width(), 6) << "at least a full round cap";
  EXPECT_EQ(record(MeterPainter{0, Qt::gray, Qt::red}, {400, 6})->ops().size(), 1u);
  const auto score = record(ScorePainter{2, Qt::red, Qt::gray}, {56, 8});
  ASSERT_EQ(score->ops().size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const PaintOp& square = score->ops()[static_cast<size_t>(i)];
    EXPECT_EQ(square.bounds(), QRectF(12 * i, 0, 8, 8));
    EXPECT_EQ(square.brush.color(), i < 2 ? QColor(Qt::red) : QColor(Qt::gray));
  }
  EXPECT_EQ(record(KeyPainter{Qt::blue}, {12, 12})->ops().front().bounds(), QRectF(0, 0, 12, 12));
}

TEST(ChartPaint, LabelsAnchoredAndFaded) {
  const ChartLabel label = ChartPaint::text(QStringLiteral("Label"), lightStyle()->axisLabel, 1.5);
  EXPECT_EQ(label.font.pixelSize(), 18) << "12 at a text scale of 1.5";
  PaintRecorder device({200, 100});
  QPainter p(&device);
  // After the point come the horizontal and vertical anchor and the opacity. A horizontal anchor
  // of 1 puts the text's right edge on the point, 0 its left edge.
  ChartPaint::draw(p, label, {100, 50}, 1, 0.5, 0.5);
  ChartPaint::draw(p, label, {100, 50}, 0, 0, 0);
  p.end();
  ASSERT_EQ(device.of(Kind::text).size(), 1u) << "nothing at opacity 0";
  EXPECT_EQ(device.ops()[0].opacity, 0.5);
  EXPECT_LT(device.ops()[0].at.x(), 100 - label.size.width() + 1) << "right-aligned on the point";
  // The leading part of a path by length, contour by contour.
  QPainterPath path;
  path.moveTo(0, 0);
  path.lineTo(10, 0);
  path.moveTo(0, 10);
  path.lineTo(30, 10);
  // The share applies to the length of the whole path: half of 10 + 30 is 20. The first contour
  // uses up 10, and the other 10 end the second one at x = 10, not at its own middle.
  const QPainterPath half = ChartPaint::partial(path, 0.5);
  ASSERT_EQ(half.toSubpathPolygons().size(), 2u);
  EXPECT_EQ(half.toSubpathPolygons()[1].back(), QPointF(10, 10));
  EXPECT_TRUE(ChartPaint::partial(path, 0).isEmpty());
  EXPECT_EQ(ChartPaint::partial(path, 1), path);
  EXPECT_EQ(ChartPaint::crisp(10.4), 10.5);
  // The value is rounded first and then moved by a half: 10.5 rounds to 11 and gives 11.5, while
  // 10.4 gives 10.5.
  EXPECT_EQ(ChartPaint::crisp(10.5), 11.5);
  const QPainterPath corners = kit::roundedRectPath(QRectF(0, 0, 20, 10), 4, 4, 0, 0);
  EXPECT_EQ(corners.boundingRect(), QRectF(0, 0, 20, 10));
  EXPECT_TRUE(corners.contains(QPointF(0.2, 9.8))) << "square bottom corners";
  // The top corners have a radius of 4 around (4, 4). This point is about 5.4 away from there, so
  // it is cut off.
  EXPECT_FALSE(corners.contains(QPointF(0.2, 0.2))) << "round top corners";
}

}  // namespace
}  // namespace vn::insightsscreen
