// Overview cards.
#include "desktop/features/insights/cards/overview_cards.h"

#include "desktop/features/insights/books/book_rows.h"
#include "desktop/features/insights/cards/insight_card.h"
#include "desktop/features/insights/insights_copy.h"
#include "desktop/features/insights/cards/insights_kit.h"
#include "desktop/features/insights/insights_tokens.h"
#include "desktop/features/insights/cards/kpi_band.h"
#include "desktop/features/insights/range_sticky.h"
#include "desktop/features/insights/charts/vn_bar_chart.h"
#include "desktop/features/insights/charts/vn_gauges.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "desktop/ui/kit/text/vn_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <map>

namespace vn::insightsscreen {

using insights::BookBreakdown;
using insights::BookProgress;
using insights::BookProgressList;
using insights::DailySeries;
using insights::GenreMix;
using insights::InsightsOverview;
using insights::ListeningSplit;
using insights::Readiness;

namespace {

// A double, so that dividing by it keeps fractions: 90,000 ms come out as 1.5 minutes.
constexpr double kOverviewMinuteMs = 60'000.0;
// The blank in place of a sparkline takes the sparkline's height, so a cell stays as tall when its
// line appears.
constexpr int kSparkSpace = VnSparkline::kHeight;
constexpr int kMinutesHeight = 220;
constexpr int kGenresPlaceholder = 200;
constexpr int kBooksPlaceholder = 240;
constexpr int kOverviewNoticeHeight = 80;
constexpr int kSparseNoticeHeight = 120;
constexpr double kSparseRing = 0.5;
// Up to seven bars the minutes chart may label seven of them; from eight bars on the limit drops
// to four.
constexpr int kFewBars = 7;
constexpr int kFewBarLabels = 7;
constexpr int kManyBarLabels = 4;
// Counted in buckets, not days: when days are grouped, three groups with listening are needed
// before the average line is drawn.
constexpr int kMinActiveForAverage = 3;
constexpr double kMinutesUnit = 60;
// Six genres or fewer are shown as they are. From seven on, five keep their names and the rest
// share a sixth row, so the card has at most six rows.
constexpr size_t kMostGenreRows = 6;
constexpr size_t kNamedGenres = 5;
// Seconds of delay are not fixed here by unit; each row adds one step, so row 2 gets 0.16 and row
// 5 gets 0.4, where the cap is reached.
constexpr double kGenreDelayStep = 0.08;
constexpr double kGenreMaxDelay = 0.4;
constexpr int kGenreMeterHeight = 6;
constexpr int kGenreMeterGap = 6;
constexpr int kGenreRowGap = 14;
constexpr int kWideBooks = 620;

// The callers pass the title and key of the finished card, so the card stands under the same name
// before and after its figures arrive.
QWidget* placeholderCard(const QString& title, int height, const QString& key, QWidget* parent) {
  return new InsightCard({title, std::nullopt, new ChartPlaceholder(height), std::nullopt, nullptr, false, key}, parent);
}

struct Buckets {
  SeriesGrain grain = SeriesGrain::day;
  std::vector<DayBucket> buckets;
};

// The grain comes from the number of days alone. The sparklines and the minutes chart both group
// through here, so they split the same range alike; `weekStart` goes into the grouping, so a
// change of it needs a new call.
Buckets bucketsOf(const DailySeries& series, int weekStart) {
  const SeriesGrain grain = grainFor(series.points.size());
  return {grain, bucketDays(series.points, grain, weekStart)};
}

// `field` picks which total of a bucket is drawn, so one function serves the listening, read-along
// and words cells. `divisor` turns the stored unit into the drawn one: 60,000 for milliseconds to
// minutes, 1 for words.
QWidget* sparkOrSpace(const std::vector<DayBucket>& buckets, qint64 DayBucket::*field, double divisor, const QString& key,
                      QWidget* parent) {
  // One point makes no line. This also covers the empty list that `buildKpis` passes while the
  // daily series has not arrived.
  if (buckets.size() < 2) {
    auto* space = new QWidget(parent);
    space->setFixedHeight(kSparkSpace);
    return space;
  }
  std::vector<std::optional<double>> values;
  for (const DayBucket& b : buckets) values.emplace_back(static_cast<double>(b.*field) / divisor);
  auto* spark = new VnSparkline(std::move(values), key, parent);
  spark->setObjectName(key);
  return spark;
}

// Needs only the overview to build all four cells. The series and the split are asked for with the
// overview's own range, so the sparklines and the share belong to the same range as the numbers;
// either may still be absent here.
QWidget* buildKpis(services::Registry& registry, const InsightsOverview& o, QWidget* parent) {
  const auto series = latest(registry, insights::insightsDailySeriesProvider(o.range));
  const auto split = latest(registry, insights::insightsListeningSplitProvider(o.range));
  std::vector<DayBucket> buckets;
  if (series) buckets = bucketsOf(*series, registry.read(insightsWeekStartProvider)).buckets;
  // The cell's number counts up through fractions, so the value is rounded to whole milliseconds
  // before it is put into words.
  const auto duration = [](double v) { return Fmt::duration(std::llround(v)); };
  std::vector<QWidget*> cells;

  // The values are positional and must keep the order of `KpiCell::Spec`: label, value, format,
  // notes, info, extra, cellKey.
  KpiCell::Spec listening{QStringLiteral("Listening"), static_cast<double>(o.listened.value), duration, {}, std::nullopt,
                          sparkOrSpace(buckets, &DayBucket::listenedMs, kOverviewMinuteMs, QStringLiteral("kpi-spark-listening"), parent),
                          QStringLiteral("kpi-listening")};
  // The note is left out when there is no change to tell, and the cell then has no notes.
  if (const auto change = InsightsCopy::durationChange(o.listened, o.range)) listening.notes.push_back(*change);
  cells.push_back(new KpiCell(std::move(listening), parent));

  KpiCell::Spec readAlong{QStringLiteral("Read along"), static_cast<double>(o.readAlong.value), duration, {}, std::nullopt,
                          sparkOrSpace(buckets, &DayBucket::readAlongMs, kOverviewMinuteMs, QStringLiteral("kpi-spark-readalong"), parent),
                          QStringLiteral("kpi-readalong")};
  // The share comes from the split, not from the overview, so this cell has no note until the
  // split is there.
  if (split) readAlong.notes.push_back(InsightsCopy::readAlongShare(split->readAlongShare()));
  cells.push_back(new KpiCell(std::move(readAlong), parent));

  KpiCell::Spec words{QStringLiteral("Words read"), static_cast<double>(o.wordsRead.value), [](double v) { return Fmt::count(v); },
                      {}, std::nullopt, sparkOrSpace(buckets, &DayBucket::wordsRead, 1.0, QStringLiteral("kpi-spark-words"), parent),
                      QStringLiteral("kpi-words")};
  if (const auto change = InsightsCopy::countChange(o.wordsRead, o.range)) words.notes.push_back(*change);
  // Must stay after the change note: the information mark belongs to the last note, and its text
  // explains the estimate. Without estimated words there is neither this note nor the mark.
  if (const auto estimated = InsightsCopy::wordsEstimated(o.estimatedWords.value, o.wordsRead.value)) {
    words.notes.push_back(*estimated);
    words.info = QStringLiteral(
        "Transcribed books count the words the narrator read. Books without a transcript are estimated at 150 words "
        "for each minute you listen.");
  }
  cells.push_back(new KpiCell(std::move(words), parent));

  // A stored best run below the current streak counts as the current one.
  const qint64 best = std::max(o.bestStreak, o.streak.value);
  // The one cell with a note in every case, and with two meters in place of a sparkline. Rounding
  // in the format shows whole days while the number counts up.
  KpiCell::Spec streak{QStringLiteral("Day streak"), static_cast<double>(o.streak.value),
                       [](double v) { return Fmt::plural(std::llround(v), QStringLiteral("day")); },
                       {InsightsCopy::streakNote(best, o.streak.value)}, std::nullopt,
                       new StreakBars(o.streak.value, best, parent), QStringLiteral("kpi-streak")};
  cells.push_back(new KpiCell(std::move(streak), parent));

  // `false` means not bare: the band has a card of its own here.
  auto* band = new KpiBand(std::move(cells), false, parent);
  band->setObjectName(QStringLiteral("insights-kpis"));
  band->setAccessibleName(InsightsCopy::headlineLabel(o.range));
  // Together with the name above, this lets a screen reader present the four cells as one named
  // group.
  kit::setSemanticRole(band, QAccessible::Grouping);
  return band;
}

// Builds the chart from buckets but the table from single days, so the table keeps daily figures
// when the chart groups them.
QWidget* buildMinutes(services::Registry& registry, const DailySeries& series, QWidget* parent) {
  // Dates are worded relative to the end of the shown period, not to today.
  const LocalDate reference = series.period.end;
  const auto [grain, buckets] = bucketsOf(series, registry.read(insightsWeekStartProvider));
  // At least 1, so the average below never divides by zero when the series has no points.
  const qint64 dayCount = std::max<qint64>(1, static_cast<qint64>(series.points.size()));
  qint64 total = 0;
  int active = 0;
  // One pass gives both the sum for the average and the number of buckets with any listening.
  for (const DayBucket& b : buckets) {
    total += b.listenedMs;
    if (b.listenedMs > 0) ++active;
  }
  QWidget* body = nullptr;
  // Without any listening a notice takes the chart's place; the table further down is filled all
  // the same.
  if (total > 0) {
    VnBarChart::Spec spec;
    // Bars are daily rates rather than bucket totals, so a group cut short by the edge of the
    // range can be compared with a full one.
    for (const DayBucket& b : buckets) spec.values.push_back(b.minutesPerDay());
    spec.semanticLabel = InsightsCopy::minutesSemantic(buckets, grain, dayCount, series.range, reference);
    // The callbacks keep their own copies of the buckets, because the chart holds them after this
    // function has returned.
    spec.barLabel = [buckets, grain = grain, reference](int i) {
      return InsightsCopy::dayBucketTick(buckets[static_cast<size_t>(i)], grain, reference);
    };
    spec.tickLabel = [](double v) { return Fmt::minutesTick(v); };
    // A day's bar tells its total. A longer bucket tells its daily average and says so with "a
    // day", in line with the bar's height.
    spec.valueText = [buckets, grain = grain](int i) {
      const DayBucket& b = buckets[static_cast<size_t>(i)];
      return grain == SeriesGrain::day ? Fmt::duration(b.listenedMs) : Fmt::duration(b.msPerDay()) + QStringLiteral(" a day");
    };
    spec.detailText = [buckets, grain = grain, reference](int i) {
      return InsightsCopy::bucketDetail(buckets[static_cast<size_t>(i)], grain, reference);
    };
    spec.height = kMinutesHeight;
    // Spread over every day of the range, quiet ones too: 12,600,000 ms in 7 days are 210 minutes,
    // so the average is 30.
    const double average = static_cast<double>(total) / kOverviewMinuteMs / static_cast<double>(dayCount);
    // The line is left out below one minute a day, or when fewer than three buckets have
    // listening.
    if (average >= 1 && active >= kMinActiveForAverage) {
      spec.rules.push_back({average, QStringLiteral("Average ") + Fmt::duration(std::llround(average * kOverviewMinuteMs))});
    }
    // Without a peak no bar is highlighted. The label uses the same daily rate as the bars, so it
    // agrees with the height it marks.
    if (const auto peak = peakIndex(buckets)) {
      spec.highlightIndex = static_cast<int>(*peak);
      spec.highlightLabel = Fmt::shortDuration(buckets[*peak].msPerDay());
    }
    spec.maxBarLabels = buckets.size() <= static_cast<size_t>(kFewBars) ? kFewBarLabels : kManyBarLabels;
    spec.minTop = 1;
    spec.unitStep = kMinutesUnit;
    spec.revealKey = QStringLiteral("minutes");
    auto* chart = new VnBarChart(std::move(spec), parent);
    chart->setObjectName(QStringLiteral("minutes-bars"));
    body = chart;
  } else {
    body = new InsightNotice(InsightsCopy::nothingIn(series.range), std::nullopt, kOverviewNoticeHeight, nullptr, parent);
  }
  InsightTableData table{{QStringLiteral("Day"), QStringLiteral("Listened"), QStringLiteral("Read along"), QStringLiteral("Words"),
                          QStringLiteral("Estimated")},
                         {},
                         {1, 2, 3, 4}};
  // Walks the days backwards, so the last day of the series is the table's first row.
  for (auto it = series.points.rbegin(); it != series.points.rend(); ++it) {
    table.rows.push_back({Fmt::day(it->date, reference), Fmt::duration(it->listenedMs), Fmt::duration(it->readAlongMs),
                          Fmt::count(static_cast<double>(it->wordsRead)), Fmt::count(static_cast<double>(it->estimatedWords))});
  }
  return new InsightCard({QStringLiteral("Minutes per day"), InsightsCopy::minutesPerDay(buckets, grain, dayCount, reference),
                          body, std::move(table), nullptr, false, QStringLiteral("insights-minutes")},
                         parent);
}

struct GenreRow {
  QString label;
  qint64 ms = 0;
  double share = 0;
};

// Takes the slices in the order they come and does not sort, so which genres keep their names
// depends on the order in `mix`. With 8 slices, the first 5 are named and slices 6 to 8 are summed
// into "Other genres".
std::vector<GenreRow> genreRows(const GenreMix& mix) {
  std::vector<GenreRow> rows;
  const size_t n = mix.slices.size();
  // Exactly six genres all keep their names: folding one alone into "Other genres" would save no
  // row.
  const size_t named = n > kMostGenreRows ? kNamedGenres : n;
  for (size_t i = 0; i < named; ++i) {
    rows.push_back({InsightsCopy::genreName(mix.slices[i].genre), mix.slices[i].ms, mix.slices[i].share});
  }
  if (n > kMostGenreRows) {
    GenreRow other{QStringLiteral("Other genres"), 0, 0};
    for (size_t i = named; i < n; ++i) {
      other.ms += mix.slices[i].ms;
      other.share += mix.slices[i].share;
    }
    rows.push_back(other);
  }
  return rows;
}

// Picks the body by readiness: a notice for empty or sparse figures, otherwise the meter rows.
// Only the last case fills the table.
QWidget* buildGenres(const GenreMix& mix, QWidget* parent) {
  const std::vector<GenreRow> rows = genreRows(mix);
  qint64 largest = 0;
  // Measured over the finished rows, not the slices, because the summed "Other genres" row can be
  // longer than any named one. No meter then goes past full.
  for (const GenreRow& r : rows) largest = std::max(largest, r.ms);
  // Keeps the division for the meters from having a zero below it.
  if (largest <= 0) largest = 1;
  const InsightsTokens tokens = InsightsTokens::of(parent);
  QWidget* body = nullptr;
  std::optional<InsightTableData> table;
  if (mix.readiness == Readiness::empty) {
    body = new InsightNotice(InsightsCopy::nothingIn(mix.range), std::nullopt, kOverviewNoticeHeight, nullptr, parent);
  } else if (mix.readiness == Readiness::sparse) {
    // Names the first genre when there is one; the check keeps `rows[0]` from being read in an
    // empty list.
    body = new InsightNotice(InsightsCopy::genresSparse(rows.empty() ? std::nullopt : std::optional<QString>(rows[0].label)),
                             kSparseRing, kSparseNoticeHeight, nullptr, parent);
  } else {
    body = new QWidget(parent);
    body->setObjectName(QStringLiteral("genre-rows"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Gathers each row as text, so the whole block can be read out as a single sentence after the
    // loop.
    QStringList spoken;
    for (size_t i = 0; i < rows.size(); ++i) {
      auto* line = new QHBoxLayout;
      auto* label = new kit::VnEllipsisText(rows[i].label, tokens.takeaway(), body);
      line->addWidget(label, 1);
      auto* time = kit::makeStyledLabel(Fmt::duration(rows[i].ms), tokens.rowNumber(), body);
      time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      line->addWidget(time);
      col->addLayout(line);
      col->addSpacing(kGenreMeterGap);
      const QString key = QStringLiteral("genre-%1").arg(i);
      // Filled relative to the longest row, not to the total: with 60 minutes as the longest, a
      // 30-minute row is half full.
      auto* meter = new VnMeter({static_cast<double>(rows[i].ms) / static_cast<double>(largest), kGenreMeterHeight, std::nullopt,
                                 key, std::min(kGenreDelayStep * static_cast<double>(i), kGenreMaxDelay)},
                                body);
      meter->setObjectName(key);
      col->addWidget(meter);
      col->addSpacing(kGenreRowGap);
      spoken << rows[i].label + u' ' + Fmt::duration(rows[i].ms);
    }
    readAsOne(body, QStringLiteral("Genres, ") + rangeWords(mix.range.kind).phrase + QStringLiteral(": ") +
                        spoken.join(QStringLiteral(", ")) + u'.');
    table = InsightTableData{{QStringLiteral("Genre"), QStringLiteral("Listened"), QStringLiteral("Share"), QStringLiteral("Books")},
                             {},
                             {1, 2, 3}};
    // Goes over the slices rather than the rows, so the table also names the genres that the
    // meters fold into "Other genres".
    for (const insights::GenreSlice& s : mix.slices) {
      table->rows.push_back({InsightsCopy::genreName(s.genre), Fmt::duration(s.ms), Fmt::percent(s.share),
                             Fmt::count(static_cast<double>(s.books))});
    }
  }
  const QString takeaway =
      mix.readiness == Readiness::ready ? InsightsCopy::genres(mix) : QStringLiteral("Time per genre shows up here.");
  return new InsightCard({QStringLiteral("Genres"), takeaway, body, std::move(table), nullptr, false, QStringLiteral("insights-genres")},
                         parent);
}

// Gives the book rows a lookup by id. A missing list yields an empty map, and of two entries with
// one id the later wins.
std::map<QString, BookProgress> progressById(const std::optional<BookProgressList>& list) {
  std::map<QString, BookProgress> out;
  if (list) {
    for (const BookProgress& b : list->books) out[b.id] = b;
  }
  return out;
}

// The rows of the books card; they show the finish column from 620 pixels.
class BooksTable final : public QWidget {
 public:
  // Progress and today's date are read once, here. The table does not follow them itself;
  // `makeBooksCard` rebuilds it when either changes.
  BooksTable(services::Registry& registry, const BookBreakdown& breakdown, int limit, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("insights-book-rows"));
    const auto progress = progressById(latest(registry, insights::insightsBookProgressProvider));
    const LocalDate today = registry.read(insightsTodayProvider);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    header_ = new BookHeaderRow(false, this);
    col->addWidget(header_);
    col->addWidget(makeDivider(this));
    // `limit` must not be negative: the cast would turn it into a huge number and every book would
    // be shown.
    const size_t shown = std::min(breakdown.books.size(), static_cast<size_t>(limit));
    for (size_t i = 0; i < shown; ++i) {
      const insights::BookTime& b = breakdown.books[i];
      // A book without a progress entry still gets its row, just without progress.
      const auto found = progress.find(b.id);
      const QString id = b.id;
      // The press handler holds its own copy of the id, as `b` is only a reference into the
      // breakdown. The registry is held by reference and must outlive the row.
      auto* row = new BookRow(b, found == progress.end() ? std::nullopt : std::optional<BookProgress>(found->second), today, false,
                              static_cast<int>(i), [&registry, id] { registry.notifier(insightsViewProvider)->books(id); }, this);
      row->setObjectName(QStringLiteral("insights-book-row-") + id);
      col->addWidget(row);
      rows_.push_back(row);
    }
    GroupKeys::install(this);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    // Header and rows switch together, so their columns stay in line: at 620 the finish column
    // shows, at 619 it does not.
    const bool wide = e->size().width() >= kWideBooks;
    header_->setShowFinish(wide);
    for (BookRow* r : rows_) r->setShowFinish(wide);
    QWidget::resizeEvent(e);
  }

 private:
  BookHeaderRow* header_;
  // Kept only to reach the rows on a resize; they are created with this widget as their parent.
  std::vector<BookRow*> rows_;
};

QWidget* buildBooks(services::Registry& registry, const BookBreakdown& breakdown, int limit, QWidget* parent) {
  QWidget* body = nullptr;
  QWidget* footer = nullptr;
  // With no books there is neither a table nor a button below it.
  if (breakdown.books.empty()) {
    body = new InsightNotice(InsightsCopy::nothingIn(breakdown.range), std::nullopt, kOverviewNoticeHeight, nullptr, parent);
  } else {
    body = new BooksTable(registry, breakdown, limit, parent);
    const qint64 count = static_cast<qint64>(breakdown.books.size());
    // With 12 books and a limit of 5 the button says "See all" with the count. When nothing is cut
    // off it says "See each book", and a press does the same in both cases.
    const QString label = count > limit ? QStringLiteral("See all ") + Fmt::plural(count, QStringLiteral("book"))
                                        : QStringLiteral("See each book");
    auto* all = new kit::VnTextButton(label, parent);
    all->setObjectName(QStringLiteral("insights-all-books"));
    all->setIcon(icons::chevronRight);
    // Called without an id, where a row passes the id of its book.
    all->setOnPressed([&registry] { registry.notifier(insightsViewProvider)->books(); });
    footer = all;
  }
  return new InsightCard({InsightsCopy::booksTitle(breakdown.range), InsightsCopy::books(breakdown), body, std::nullopt, footer,
                          false, QStringLiteral("insights-books")},
                         parent);
}

}  // namespace

// The builders run again on each rebuild and hold `registry` by reference and `parent` as a
// pointer, so both must stay alive as long as the sticky.
QWidget* makeOverviewKpis(services::Registry& registry, QWidget* parent) {
  auto* sticky = rangeSticky<InsightsOverview>(
      registry, insights::insightsOverviewProvider,
      [&registry, parent](const InsightsOverview& o) { return buildKpis(registry, o, parent); },
      [parent] { return static_cast<QWidget*>(new KpiLoading(parent)); }, parent);
  sticky->setObjectName(QStringLiteral("insights-kpis-sticky"));
  // The band is built as soon as the overview is there, then again with the series and the split.
  followRangeMember(registry, insights::insightsDailySeriesProvider, sticky, [sticky] { sticky->rebuild(); });
  // Only the read-along note depends on the split, yet the whole band is built anew for it.
  followRangeMember(registry, insights::insightsListeningSplitProvider, sticky, [sticky] { sticky->rebuild(); });
  // `buildKpis` merely reads the week start, so without this watch the sparklines would keep the
  // old grouping after a change.
  registry.watch(insightsWeekStartProvider, sticky, [sticky](int) { sticky->rebuild(); });
  return sticky;
}

QWidget* makeMinutesCard(services::Registry& registry, QWidget* parent) {
  auto* sticky = rangeSticky<DailySeries>(
      registry, insights::insightsDailySeriesProvider,
      [&registry, parent](const DailySeries& s) { return buildMinutes(registry, s, parent); },
      [parent] {
        // The placeholder has the height of the chart, which keeps the card from jumping when the
        // bars arrive.
        return placeholderCard(QStringLiteral("Minutes per day"), kMinutesHeight, QStringLiteral("insights-minutes"), parent);
      },
      parent);
  // The grouping depends on the week start, which is not part of the series, so a change of it has
  // to trigger a rebuild here.
  registry.watch(insightsWeekStartProvider, sticky, [sticky](int) { sticky->rebuild(); });
  return sticky;
}

// Needs no further watches, since `buildGenres` takes all its figures from the mix.
QWidget* makeGenresCard(services::Registry& registry, QWidget* parent) {
  return rangeSticky<GenreMix>(
      registry, insights::insightsGenreMixProvider, [parent](const GenreMix& mix) { return buildGenres(mix, parent); },
      [parent] { return placeholderCard(QStringLiteral("Genres"), kGenresPlaceholder, QStringLiteral("insights-genres"), parent); },
      parent);
}

QWidget* makeBooksCard(services::Registry& registry, int rows, QWidget* parent) {
  auto* sticky = rangeSticky<BookBreakdown>(
      registry, insightsBooksInRangeProvider,
      [&registry, rows, parent](const BookBreakdown& b) { return buildBooks(registry, b, rows, parent); },
      [&registry, parent] {
        // There is no breakdown yet to take the range from, so the title uses the range chosen at
        // that moment.
        return placeholderCard(InsightsCopy::booksTitle(registry.read(insightsRangeProvider)), kBooksPlaceholder,
                               QStringLiteral("insights-books"), parent);
      },
      parent);
  // Progress is not part of the breakdown; this rebuild brings new progress into the rows.
  registry.watch(insights::insightsBookProgressProvider, sticky, [sticky](const auto&) { sticky->rebuild(); });
  // Each row is given today's date when it is made, so the rows are made again when the day
  // changes.
  registry.watch(insightsTodayProvider, sticky, [sticky](const LocalDate&) { sticky->rebuild(); });
  return sticky;
}

}  // namespace vn::insightsscreen
