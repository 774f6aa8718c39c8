// The Insights page and its dashboard cards.
#include "desktop/features/insights/insights_page.h"

#include "desktop/features/insights/book_insights_views.h"
#include "desktop/features/insights/chart_style.h"
#include "desktop/features/insights/insight_card.h"
#include "desktop/features/insights/insights_charts.h"
#include "desktop/features/insights/insights_copy.h"
#include "desktop/features/insights/insights_widgets.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/motion_effects.h"
#include "desktop/ui/kit/shell_metrics.h"
#include "desktop/ui/kit/vn_buttons.h"
#include "desktop/ui/kit/vn_icon.h"
#include "desktop/ui/kit/vn_panes.h"
#include "desktop/ui/kit/vn_segmented.h"
#include "desktop/ui/kit/vn_wrap_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <map>

namespace vn::insightsscreen {

using insights::ActivityMatrix;
using insights::BookBreakdown;
using insights::BookProgress;
using insights::BookProgressList;
using insights::DailySeries;
using insights::GenreMix;
using insights::InsightsDataSummary;
using insights::InsightsOverview;
using insights::ListeningSplit;
using insights::Readiness;

namespace {

constexpr kit::VnIcon kBarsIcon{0x2587};
constexpr kit::VnIcon kChevronRight{0x203A};
const TimeRange kTabs[] = {TimeRange::last7Days(), TimeRange::last30Days(), TimeRange::last12Months(), TimeRange::all()};

LocalDate todayOf(services::Registry& registry) { return registry.read(insightsTodayProvider); }

InsightsViewNotifier& views(services::Registry& registry) { return *registry.notifier(insightsViewProvider); }

QWidget* placeholderCard(const QString& title, int height, const QString& key, QWidget* parent) {
  return new InsightCard({title, std::nullopt, makeChartPlaceholder(height), std::nullopt, nullptr, false, key}, parent);
}

QWidget* textAction(const QString& label, const QString& key, std::function<void()> action, QWidget* parent) {
  auto* button = new kit::VnTextButton(label, parent);
  button->setObjectName(key);
  button->setIcon(kChevronRight);
  button->setOnPressed(std::move(action));
  return button;
}

// The summary sentence: computed only when the overview, the books and (if
// there) the matrix speak of the same range; otherwise the last one stays.
class Summary final : public QLabel {
 public:
  Summary(services::Registry& registry, QWidget* parent) : QLabel(parent), registry_(registry) {
    setObjectName(QStringLiteral("insights-summary"));
    setWordWrap(true);
    setMaximumWidth(760);
    setMinimumHeight(29);
    setAccessibleDescription(QStringLiteral("live"));
    kit::restyleLabel(this, InsightsTokens::of(parent).summary());
    const auto refresh = [this] { compute(); };
    followRangeMember(registry, insights::insightsOverviewProvider, this, refresh);
    followRangeMember(registry, insightsBooksInRangeProvider, this, refresh);
    followRangeMember(registry, insights::insightsActivityMatrixProvider, this, refresh);
    registry.watch(insightsTodayProvider, this, [refresh](const LocalDate&) { refresh(); });
    compute();
  }

 private:
  void compute() {
    const TimeRange range = registry_.read(insightsRangeProvider);
    const auto overview = latest(registry_, insights::insightsOverviewProvider(range));
    const auto books = latest(registry_, insightsBooksInRangeProvider(range));
    if (!overview || !books) return;
    const auto matrix = latest(registry_, insights::insightsActivityMatrixProvider(range));
    if (overview->range.kind != books->range.kind) return;
    if (matrix && matrix->range.kind != overview->range.kind) return;
    const QString sentence = InsightsCopy::summary(static_cast<qint64>(books->books.size()), matrix ? &*matrix : nullptr,
                                                   *overview, overview->range, todayOf(registry_));
    if (sentence == text()) return;
    setText(sentence);
    setAccessibleName(sentence);
  }

  services::Registry& registry_;
};

class CompareNote final : public QLabel {
 public:
  CompareNote(services::Registry& registry, QWidget* parent) : QLabel(parent), registry_(registry) {
    setObjectName(QStringLiteral("insights-compare-note"));
    kit::restyleLabel(this, InsightsTokens::of(parent).note());
    const auto refresh = [this] { compute(); };
    registry.watch(insightsRangeProvider, this, [refresh](const TimeRange&) { refresh(); });
    registry.watch(insightsTodayProvider, this, [refresh](const LocalDate&) { refresh(); });
    registry.watch(insights::insightsOverviewProvider(TimeRange::all()), this, [refresh](const auto&) { refresh(); });
    compute();
  }

 private:
  void compute() {
    const TimeRange range = registry_.read(insightsRangeProvider);
    std::optional<LocalDate> start;
    if (range.kind == TimeRangeKind::all) {
      if (const auto o = latest(registry_, insights::insightsOverviewProvider(TimeRange::all()))) start = o->period.start;
    }
    setText(InsightsCopy::compareNote(range, start, todayOf(registry_)));
  }

  services::Registry& registry_;
};

QWidget* makeRangeTabs(services::Registry& registry, QWidget* parent) {
  auto* tabs = new kit::VnSegmentedView(parent);
  tabs->setObjectName(QStringLiteral("insights-range-tabs"));
  tabs->setGroupLabel(QStringLiteral("Time range"));
  const auto selectedIndex = [&registry] {
    const TimeRange range = registry.read(insightsRangeProvider);
    for (int i = 0; i < 4; ++i) {
      if (kTabs[i].kind == range.kind) return i;
    }
    return -1;
  };
  std::vector<kit::SegmentSpec> segments;
  for (const TimeRange& r : kTabs) {
    kit::SegmentSpec s;
    s.label = rangeWords(r.kind).tab;
    s.key = QStringLiteral("range-") + rangeWords(r.kind).tab;
    segments.push_back(s);
  }
  tabs->setSegments(segments, selectedIndex());
  tabs->setOnChanged([&registry](int index) {
    if (index >= 0 && index < 4) registry.notifier(insightsRangeProvider)->select(kTabs[index]);
  });
  registry.watch(insightsRangeProvider, tabs, [tabs, segments, selectedIndex](const TimeRange&) {
    if (tabs->selected() != selectedIndex()) tabs->setSegments(segments, selectedIndex());
  });
  return tabs;
}

QWidget* makeEmptyPage(services::Registry& registry, QWidget* parent) {
  auto* choose = new kit::VnPrimaryButton(QStringLiteral("Choose a book"), parent);
  choose->setObjectName(QStringLiteral("insights-choose-book"));
  choose->setIcon(kit::icons::book);
  choose->setAction([&registry] { registry.notifier(state::navigationProvider)->go(state::Destination::home); });
  auto* empty = new kit::EmptyState(
      kBarsIcon, QStringLiteral("Your listening shows up here"),
      QStringLiteral("Listen for a few minutes and your first day shows up here, with the book and the hour you listened. "
                     "Your busiest hours fill in after 5 sessions, and comparisons with the week before once you have "
                     "two weeks of listening."),
      {choose}, false, parent);
  empty->setObjectName(QStringLiteral("insights-empty"));
  return empty;
}

std::vector<DayBucket> bucketsOf(const DailySeries& series, int weekStart, SeriesGrain* grain = nullptr) {
  const SeriesGrain g = grainFor(series.points.size());
  if (grain) *grain = g;
  return bucketDays(series.points, g, weekStart);
}

std::vector<double> sparkValues(const std::vector<DayBucket>& buckets, qint64 DayBucket::*field, double divisor) {
  std::vector<double> out;
  for (const DayBucket& b : buckets) out.push_back(static_cast<double>(b.*field) / divisor);
  return out;
}

QWidget* sparkOrSpace(const std::vector<DayBucket>& buckets, qint64 DayBucket::*field, double divisor, const QString& key,
                      QWidget* parent) {
  if (buckets.size() < 2) return nullptr;
  auto* spark = new VnSparkline(sparkValues(buckets, field, divisor), 32, parent);
  spark->setObjectName(key);
  return spark;
}

QWidget* buildKpis(services::Registry& registry, const InsightsOverview& o, QWidget* parent) {
  const auto series = latest(registry, insights::insightsDailySeriesProvider(o.range));
  const auto split = latest(registry, insights::insightsListeningSplitProvider(o.range));
  std::vector<DayBucket> buckets;
  if (series) buckets = bucketsOf(*series, registry.read(insightsWeekStartProvider));
  std::vector<KpiCellSpec> cells;
  KpiCellSpec listening{QStringLiteral("Listening"), Fmt::duration(o.listened.value), {}, std::nullopt,
                        sparkOrSpace(buckets, &DayBucket::listenedMs, 60'000.0, QStringLiteral("kpi-spark-listening"), parent),
                        QStringLiteral("kpi-listening")};
  if (const auto change = InsightsCopy::durationChange(o.listened, o.range)) listening.notes.push_back(*change);
  cells.push_back(std::move(listening));
  KpiCellSpec readAlong{QStringLiteral("Read along"), Fmt::duration(o.readAlong.value), {}, std::nullopt,
                        sparkOrSpace(buckets, &DayBucket::readAlongMs, 60'000.0, QStringLiteral("kpi-spark-readalong"), parent),
                        QStringLiteral("kpi-readalong")};
  if (split) readAlong.notes.push_back(InsightsCopy::readAlongShare(split->readAlongShare()));
  cells.push_back(std::move(readAlong));
  KpiCellSpec words{QStringLiteral("Words read"), Fmt::count(static_cast<double>(o.wordsRead.value)), {}, std::nullopt,
                    sparkOrSpace(buckets, &DayBucket::wordsRead, 1.0, QStringLiteral("kpi-spark-words"), parent),
                    QStringLiteral("kpi-words")};
  if (const auto change = InsightsCopy::countChange(o.wordsRead, o.range)) words.notes.push_back(*change);
  if (const auto estimated = InsightsCopy::wordsEstimated(o.estimatedWords.value, o.wordsRead.value)) {
    words.notes.push_back(*estimated);
    words.info = QStringLiteral(
        "Transcribed books count the words the narrator read. Books without a transcript are estimated at 150 words "
        "for each minute you listen.");
  }
  cells.push_back(std::move(words));
  const qint64 best = std::max(o.bestStreak, o.streak.value);
  cells.push_back({QStringLiteral("Day streak"), Fmt::plural(o.streak.value, QStringLiteral("day")),
                   {InsightsCopy::streakNote(best, o.streak.value)}, std::nullopt,
                   makeStreakBars(o.streak.value, best, parent), QStringLiteral("kpi-streak")});
  auto* band = new KpiBand(std::move(cells), false, QStringLiteral("insights-kpis"), parent);
  band->setAccessibleName(InsightsCopy::headlineLabel(o.range));
  return band;
}

QWidget* buildMinutes(services::Registry& registry, const DailySeries& series, QWidget* parent) {
  const LocalDate reference = series.period.end;
  SeriesGrain grain = SeriesGrain::day;
  const std::vector<DayBucket> buckets = bucketsOf(series, registry.read(insightsWeekStartProvider), &grain);
  const qint64 dayCount = std::max<qint64>(1, static_cast<qint64>(series.points.size()));
  qint64 total = 0;
  int active = 0;
  for (const DayBucket& b : buckets) {
    total += b.listenedMs;
    if (b.listenedMs > 0) ++active;
  }
  QWidget* body = nullptr;
  if (total > 0) {
    VnBarChart::Spec spec;
    for (const DayBucket& b : buckets) spec.values.push_back(b.minutesPerDay());
    spec.semanticLabel = InsightsCopy::minutesSemantic(buckets, grain, dayCount, series.range, reference);
    spec.barLabel = [buckets, grain, reference](int i) {
      return InsightsCopy::dayBucketTick(buckets[static_cast<size_t>(i)], grain, reference);
    };
    spec.tickLabel = [](double v) { return Fmt::minutesTick(v); };
    spec.valueText = [buckets, grain](int i) {
      const DayBucket& b = buckets[static_cast<size_t>(i)];
      return grain == SeriesGrain::day ? Fmt::duration(b.listenedMs) : Fmt::duration(b.msPerDay()) + QStringLiteral(" a day");
    };
    spec.detailText = [buckets, grain, reference](int i) {
      return InsightsCopy::bucketDetail(buckets[static_cast<size_t>(i)], grain, reference);
    };
    spec.height = 220;
    const double average = static_cast<double>(total) / 60'000.0 / static_cast<double>(dayCount);
    if (average >= 1 && active >= 3) {
      spec.rules.push_back({average, QStringLiteral("Average ") + Fmt::duration(std::llround(average * 60'000.0))});
    }
    if (const auto peak = peakBucket(buckets)) {
      for (size_t i = 0; i < buckets.size(); ++i) {
        if (buckets[i] == *peak) {
          spec.highlightIndex = static_cast<int>(i);
          break;
        }
      }
      spec.highlightLabel = Fmt::shortDuration(peak->msPerDay());
    }
    spec.maxBarLabels = buckets.size() <= 7 ? 7 : 4;
    spec.minTop = 1;
    spec.unitStep = 60;
    auto* chart = new VnBarChart(std::move(spec), parent);
    chart->setObjectName(QStringLiteral("minutes-bars"));
    body = chart;
  } else {
    body = makeInsightNotice(InsightsCopy::nothingIn(series.range), 80, nullptr, parent);
  }
  InsightTableData table{{QStringLiteral("Day"), QStringLiteral("Listened"), QStringLiteral("Read along"),
                          QStringLiteral("Words"), QStringLiteral("Estimated")},
                         {1, 2, 3, 4},
                         {}};
  for (auto it = series.points.rbegin(); it != series.points.rend(); ++it) {
    table.rows.push_back({Fmt::day(it->date, reference), Fmt::duration(it->listenedMs), Fmt::duration(it->readAlongMs),
                          Fmt::count(static_cast<double>(it->wordsRead)), Fmt::count(static_cast<double>(it->estimatedWords))});
  }
  return new InsightCard({QStringLiteral("Minutes per day"), InsightsCopy::minutesPerDay(buckets, grain, dayCount, reference),
                          body, std::move(table), nullptr, false, QStringLiteral("insights-minutes")},
                         parent);
}

QWidget* buildGenres(const GenreMix& mix, QWidget* parent) {
  struct Row {
    QString label;
    qint64 ms;
    double share;
  };
  std::vector<Row> rows;
  const size_t n = mix.slices.size();
  for (size_t i = 0; i < n && (n <= 6 || i < 5); ++i) {
    rows.push_back({InsightsCopy::genreName(mix.slices[i].genre), mix.slices[i].ms, mix.slices[i].share});
  }
  if (n > 6) {
    Row other{QStringLiteral("Other genres"), 0, 0};
    for (size_t i = 5; i < n; ++i) {
      other.ms += mix.slices[i].ms;
      other.share += mix.slices[i].share;
    }
    rows.push_back(other);
  }
  qint64 largest = 1;
  for (const Row& r : rows) largest = std::max(largest, r.ms);
  const InsightsTokens tokens = InsightsTokens::of(parent);
  QWidget* body = nullptr;
  std::optional<InsightTableData> table;
  if (mix.readiness == Readiness::empty) {
    body = makeInsightNotice(InsightsCopy::nothingIn(mix.range), 80, nullptr, parent);
  } else if (mix.readiness == Readiness::sparse) {
    body = makeInsightNotice(InsightsCopy::genresSparse(rows.empty() ? std::nullopt : std::optional<QString>(rows[0].label)),
                             120, new VnRing(0.5, 56, Fmt::percent(0.5)), parent);
    body->setAccessibleDescription(QStringLiteral("50% there"));
  } else {
    body = new QWidget(parent);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QStringList spoken;
    for (size_t i = 0; i < rows.size(); ++i) {
      auto* line = new QHBoxLayout;
      auto* label = kit::makeStyledLabel(rows[i].label, tokens.takeaway(), body);
      label->setToolTip(rows[i].label);
      label->setMinimumWidth(0);
      label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      line->addWidget(label, 1);
      line->addWidget(kit::makeStyledLabel(Fmt::duration(rows[i].ms), tokens.rowNumber(), body));
      col->addLayout(line);
      col->addSpacing(6);
      auto* meter = new VnMeter(static_cast<double>(rows[i].ms) / static_cast<double>(largest), 6,
                                std::min(0.08 * static_cast<double>(i), 0.4), body);
      meter->setObjectName(QStringLiteral("genre-%1").arg(i));
      col->addWidget(meter);
      col->addSpacing(14);
      spoken << rows[i].label + u' ' + Fmt::duration(rows[i].ms);
    }
    body->setAccessibleName(QStringLiteral("Genres, ") + rangeWords(mix.range.kind).phrase + QStringLiteral(": ") +
                            spoken.join(QStringLiteral(", ")) + u'.');
    table = InsightTableData{{QStringLiteral("Genre"), QStringLiteral("Listened"), QStringLiteral("Share"), QStringLiteral("Books")},
                             {1, 2, 3},
                             {}};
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

std::map<QString, BookProgress> progressById(const std::optional<BookProgressList>& list) {
  std::map<QString, BookProgress> out;
  if (list) {
    for (const BookProgress& b : list->books) out[b.id] = b;
  }
  return out;
}

QWidget* buildBookRow(services::Registry& registry, const insights::BookTime& book, const std::optional<BookProgress>& progress,
                      const LocalDate& today, bool wide, QWidget* parent) {
  const InsightsTokens tokens = InsightsTokens::of(parent);
  const QString id = book.id;
  auto* row = new PressableRow([&registry, id] { views(registry).books(id); }, parent);
  row->setObjectName(QStringLiteral("insights-book-row-") + id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(8, 8, 8, 8);
  line->setSpacing(16);
  const QString title = book.title.isEmpty() ? QStringLiteral("Unknown book") : book.title;
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleLabel = kit::makeStyledLabel(title, tokens.cardTitle().withSize(14), row);
  titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(titleLabel);
  QStringList meta;
  if (book.author && !book.author->isEmpty()) meta << *book.author;
  if (book.deleted) meta << QStringLiteral("Removed");
  const QString forecast = InsightsCopy::forecastShort(progress, today);
  if (!forecast.isEmpty() && !wide) meta << forecast;
  if (!meta.isEmpty()) {
    auto* metaLabel = kit::makeStyledLabel(meta.join(QStringLiteral(" · ")), tokens.note(), row);
    metaLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(metaLabel);
  }
  line->addLayout(texts, 3);
  if (wide) {
    auto* share = new VnMeter(book.share, 6, 0, row);
    share->setFixedWidth(120);
    line->addWidget(share, 0, Qt::AlignVCenter);
    auto* forecastLabel = kit::makeStyledLabel(forecast, tokens.note(), row);
    forecastLabel->setFixedWidth(170);
    line->addWidget(forecastLabel, 0, Qt::AlignVCenter);
  }
  auto* time = kit::makeStyledLabel(Fmt::duration(book.ms), tokens.rowNumber(), row);
  time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  time->setMinimumWidth(96);
  line->addWidget(time, 0, Qt::AlignVCenter);
  row->setAccessibleName(title + QStringLiteral(", ") + Fmt::duration(book.ms) + QStringLiteral(". Open details."));
  return row;
}

QWidget* buildBooks(services::Registry& registry, const BookBreakdown& breakdown, int limit, QWidget* parent) {
  const auto progress = progressById(latest(registry, insights::insightsBookProgressProvider));
  const LocalDate today = todayOf(registry);
  const bool wide = kit::ShellMetrics::of(parent).width - 2 * kit::ShellMetrics::of(parent).gutter() >= 620;
  QWidget* body = nullptr;
  QWidget* footer = nullptr;
  if (breakdown.books.empty()) {
    body = makeInsightNotice(InsightsCopy::nothingIn(breakdown.range), 80, nullptr, parent);
  } else {
    body = new QWidget(parent);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    const size_t shown = std::min(breakdown.books.size(), static_cast<size_t>(limit));
    for (size_t i = 0; i < shown; ++i) {
      const insights::BookTime& b = breakdown.books[i];
      const auto found = progress.find(b.id);
      col->addWidget(buildBookRow(registry, b, found == progress.end() ? std::nullopt : std::optional<BookProgress>(found->second),
                                  today, wide, body));
    }
    const QString label = breakdown.books.size() > shown
                              ? QStringLiteral("See all ") + Fmt::plural(static_cast<qint64>(breakdown.books.size()), QStringLiteral("book"))
                              : QStringLiteral("See each book");
    footer = textAction(label, QStringLiteral("insights-all-books"), [&registry] { views(registry).books(); }, parent);
  }
  return new InsightCard({InsightsCopy::booksTitle(breakdown.range), InsightsCopy::books(breakdown), body, std::nullopt,
                          footer, false, QStringLiteral("insights-books")},
                         parent);
}

}  // namespace

QWidget* makeOverviewKpis(services::Registry& registry, QWidget* parent) {
  auto* sticky = rangeSticky<InsightsOverview>(
      registry, insights::insightsOverviewProvider,
      [&registry, parent](const InsightsOverview& o) { return buildKpis(registry, o, parent); },
      [parent] {
        auto* skeleton = new kit::Skeleton(std::nullopt, 160, 12);
        return static_cast<QWidget*>(new kit::SkeletonScope(skeleton, parent));
      },
      parent);
  followRangeMember(registry, insights::insightsDailySeriesProvider, sticky, [sticky] { sticky->rebuild(); });
  followRangeMember(registry, insights::insightsListeningSplitProvider, sticky, [sticky] { sticky->rebuild(); });
  return sticky;
}

QWidget* makeMinutesCard(services::Registry& registry, QWidget* parent) {
  return rangeSticky<DailySeries>(
      registry, insights::insightsDailySeriesProvider,
      [&registry, parent](const DailySeries& s) { return buildMinutes(registry, s, parent); },
      [parent] { return placeholderCard(QStringLiteral("Minutes per day"), 220, QStringLiteral("insights-minutes"), parent); },
      parent);
}

QWidget* makeGenresCard(services::Registry& registry, QWidget* parent) {
  return rangeSticky<GenreMix>(
      registry, insights::insightsGenreMixProvider, [parent](const GenreMix& mix) { return buildGenres(mix, parent); },
      [parent] { return placeholderCard(QStringLiteral("Genres"), 200, QStringLiteral("insights-genres"), parent); }, parent);
}

QWidget* makeBooksCard(services::Registry& registry, int rows, QWidget* parent) {
  auto* sticky = rangeSticky<BookBreakdown>(
      registry, insightsBooksInRangeProvider,
      [&registry, rows, parent](const BookBreakdown& b) { return buildBooks(registry, b, rows, parent); },
      [&registry, parent] {
        return placeholderCard(InsightsCopy::booksTitle(registry.read(insightsRangeProvider)), 240,
                               QStringLiteral("insights-books"), parent);
      },
      parent);
  registry.watch(insights::insightsBookProgressProvider, sticky, [sticky](const auto&) { sticky->rebuild(); });
  return sticky;
}

namespace {

QWidget* makeDashboard(services::Registry& registry, QWidget* parent) {
  auto* dashboard = new QWidget(parent);
  dashboard->setObjectName(QStringLiteral("view-dashboard"));
  setChartStyleSurface(dashboard, cardSurface(desktoptheme::VnContext::vn(parent)));
  auto* col = new QVBoxLayout(dashboard);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(24);
  col->addWidget(makeOverviewKpis(registry, dashboard));
  const bool wide = kit::ShellMetrics::of(parent).width >= 900;
  if (wide) {
    col->addWidget(new EqualHeightRow({makeMinutesCard(registry, dashboard), makeGenresCard(registry, dashboard)}, {7, 5}, dashboard));
  } else {
    col->addWidget(makeMinutesCard(registry, dashboard));
    col->addWidget(makeGenresCard(registry, dashboard));
  }
  col->addWidget(makeBooksCard(registry, 6, dashboard));
  return dashboard;
}

}  // namespace

InsightsPage::InsightsPage(services::Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("insights-page"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  page_ = new kit::VnScrollPage(20, this);
  page_->setObjectName(QStringLiteral("insights-page-list"));
  layout->addWidget(page_);
  header_ = new QWidget(page_);
  header_->setObjectName(QStringLiteral("insights-header"));
  auto* head = new QVBoxLayout(header_);
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(0);
  auto* title = kit::makeStyledLabel(QStringLiteral("Insights"), InsightsTokens::of(this).pageTitle(), header_);
  title->setObjectName(QStringLiteral("insights-title"));
  title->setAccessibleName(QStringLiteral("Insights"));
  head->addWidget(title);
  auto* more = new QWidget(header_);
  more->setObjectName(QStringLiteral("insights-header-more"));
  auto* moreCol = new QVBoxLayout(more);
  moreCol->setContentsMargins(0, 10, 0, 0);
  moreCol->setSpacing(0);
  moreCol->addWidget(new Summary(registry_, more));
  moreCol->addSpacing(20);
  auto* tabsRow = new QHBoxLayout;
  tabsRow->setSpacing(16);
  tabsRow->addWidget(makeRangeTabs(registry_, more), 0, Qt::AlignVCenter);
  tabsRow->addWidget(new CompareNote(registry_, more), 0, Qt::AlignVCenter);
  tabsRow->addStretch(1);
  moreCol->addLayout(tabsRow);
  head->addWidget(more);
  page_->addChild(new kit::Gutter(header_));
  page_->addChild(fixedSpace(28, page_));
  body_ = new QWidget(page_);
  body_->setObjectName(QStringLiteral("insights-body"));
  auto* bodyCol = new QVBoxLayout(body_);
  bodyCol->setContentsMargins(0, 0, 0, 0);
  page_->addChild(new kit::Gutter(body_));

  registry_.watch(insightsViewProvider, this, [this](const InsightsView&) { showState(); });
  registry_.watch(insights::insightsDataSummaryProvider(TimeRange::all()), this, [this](const auto&) { showState(); });
  showState();
}

void InsightsPage::showState() {
  const auto summary = latest(registry_, insights::insightsDataSummaryProvider(TimeRange::all()));
  empty_ = summary && summary->sessionCount < 1;
  const InsightsView view = registry_.read(insightsViewProvider);
  const int kind = empty_ ? 0 : std::holds_alternative<InsightsOverviewView>(view) ? 1 : 2;
  header_->findChild<QWidget*>(QStringLiteral("insights-header-more"))->setVisible(!empty_);
  // Inside the books view the split follows the chosen book itself.
  if (kind == currentKind_) return;
  auto* col = static_cast<QVBoxLayout*>(body_->layout());
  clearLayout(col);
  const bool kindChanged = currentKind_ != -1;
  currentKind_ = kind;
  switch (kind) {
    case 0: current_ = makeEmptyPage(registry_, body_); break;
    case 1: current_ = makeDashboard(registry_, body_); break;
    default: {
      auto* split = new InsightsBooksSplit(registry_, std::get<InsightsBooksView>(view).bookId, body_);
      split->setObjectName(QStringLiteral("view-books"));
      current_ = split;
    }
  }
  col->addWidget(current_);
  if (kindChanged) page_->verticalScrollBar()->setValue(0);
}

}  // namespace vn::insightsscreen
