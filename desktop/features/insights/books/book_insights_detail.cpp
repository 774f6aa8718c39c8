// The book insights detail.
#include "desktop/features/insights/books/book_insights_detail.h"

#include "desktop/features/insights/charts/chart_reveal.h"
#include "desktop/features/insights/charts/gauge_painters.h"
#include "desktop/features/insights/cards/insight_card.h"
#include "desktop/features/insights/insights_copy.h"
#include "desktop/features/insights/cards/insights_kit.h"
#include "desktop/features/insights/insights_state.h"
#include "desktop/features/insights/insights_tokens.h"
#include "desktop/features/insights/cards/kpi_band.h"
#include "desktop/features/insights/range_sticky.h"
#include "desktop/features/insights/charts/vn_bar_chart.h"
#include "desktop/features/insights/charts/vn_gauges.h"
#include "desktop/features/insights/charts/vn_range_bars.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/layout/clear_layout.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/text/vn_clamped_text.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "desktop/ui/kit/layout/vn_wrap_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen {

using insights::BookInsights;
using insights::BookProgress;
using insights::BookSessionPoint;
using insights::BookStatus;

namespace {

constexpr int kHeaderCover = 88;
constexpr int kHeaderRing = 72;
constexpr int kLineRing = 56;
// Ring size from which the thicker stroke is used. The 72 px header ring is over it and gets a
// stroke of 6; the 56 px ring of the progress line is under it and gets 5.
constexpr int kWideRingFrom = 64;
constexpr double kWideRingStroke = 6;
constexpr double kNarrowRingStroke = 5;
constexpr int kHeaderGap = 20;
constexpr int kTitleLines = 2;
constexpr int kChipGap = 8;
constexpr int kCardGap = 24;
constexpr int kTopGap = 20;
constexpr int kForecastGap = 24;
constexpr int kNoticeHeight = 80;
constexpr int kUnplayedNoticeHeight = 60;
constexpr int kPausesHeight = 180;
constexpr int kPausesLabels = 4;
constexpr double kPausesMinTop = 3;
constexpr double kBackShare = 0.01;  // a session "went back" when it starts this share of the book before the last end
// Either threshold alone is enough: three sessions, or ten minutes (600,000 ms) of listening in
// fewer sessions.
constexpr double kSessionsToShow = 3;
constexpr double kListenedToShowMs = 600'000;
// Shortest average session worth a note under the Listened figure; below it the note is left out.
constexpr qint64 kMinuteMs = 60'000;
constexpr double kSpeedStep = 20;  // speeds shown to the nearest 0.05
constexpr int kScoreRowGap = 16;
constexpr int kRowPadY = 10;
// One placeholder is built per entry. With the gaps of kCardGap between them the loading column is
// 96 + 120 + 240 + 2 * 24 = 504 px tall.
constexpr int kLoadingBlocks[] = {96, 120, 240};
constexpr double kLoadingRadius = 12;

// The time is made local before it is turned into a day, so a session close to midnight is named
// by the listener's own calendar day, the one `today` is compared with.
QString dayOf(const QDateTime& t, const LocalDate& today) { return Fmt::day(Fmt::local(t), today); }
QString titleOf(const BookInsights& b) { return b.title.isEmpty() ? QStringLiteral("Unknown book") : b.title; }

// The ring of both layouts, the header and the progress line; only the size differs, and the
// stroke follows from it. The percentage is drawn in the middle, while the semantic label carries
// the full wording for screen readers.
QWidget* listenedRing(double fraction, int size, QWidget* parent) {
  VnRing::Spec spec;
  spec.value = fraction;
  spec.semanticLabel = InsightsCopy::listened(fraction);
  spec.size = size;
  spec.strokeWidth = size >= kWideRingFrom ? kWideRingStroke : kNarrowRingStroke;
  spec.centre = formatting::formatPercent(fraction);
  spec.revealKey = QStringLiteral("book-ring");
  auto* ring = new VnRing(std::move(spec), parent);
  ring->setObjectName(QStringLiteral("book-listened-ring"));
  return ring;
}

// `progress` is the book's entry in the progress list and may be missing. The header still builds
// then: the cover gets no path or template, and no time-left chip is added.
QWidget* buildHeader(const BookInsights& b, const std::optional<BookProgress>& progress, QWidget* parent) {
  const InsightsTokens tokens = InsightsTokens::of(parent);
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("book-detail-header"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kHeaderGap);
  auto* cover = covers::makeRowCover(titleOf(b), b.author, progress ? progress->coverPath : std::nullopt,
                                     progress ? progress->coverTemplateId : std::nullopt, kHeaderCover, header);
  row->addWidget(cover, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->setSpacing(kChipGap / 2);
  auto* title = new kit::VnClampedText(titleOf(b), tokens.detailTitle(), kTitleLines, header);
  title->setObjectName(QStringLiteral("book-detail-title"));
  // The heading gets the whole title, since the visible text is held to kTitleLines lines and may
  // not show all of it.
  kit::markHeading(title, titleOf(b));
  col->addWidget(title);
  if (b.author && !b.author->isEmpty()) col->addWidget(kit::makeStyledLabel(*b.author, tokens.lead(), header));
  std::vector<QString> chips;
  if (b.genre && !b.genre->trimmed().isEmpty()) chips.push_back(b.genre->trimmed());
  // Time left is shown just for a book in progress that has not been removed; a removed book gets
  // the "Removed" chip instead, so the two never stand side by side.
  if (progress && progress->status == BookStatus::inProgress && !b.deleted) chips.push_back(InsightsCopy::timeLeft(progress->remainingMs));
  if (b.deleted) chips.push_back(QStringLiteral("Removed"));
  // Without chips no box is made, so the column has no empty row with its top margin under the
  // author.
  if (!chips.empty()) {
    auto* box = new QWidget(header);
    box->setObjectName(QStringLiteral("book-detail-chips"));
    auto* wrap = new kit::VnWrapLayout(kChipGap, kChipGap, box);
    wrap->setContentsMargins(0, kChipGap / 2, 0, 0);
    for (const QString& c : chips) wrap->addWidget(new InsightChip(c, false, false, box));
    col->addWidget(box);
  }
  // Takes up the spare height below the text, so title, author and chips stay at the top beside
  // the taller cover.
  col->addStretch(1);
  row->addLayout(col, 1);
  row->addWidget(listenedRing(b.progress, kHeaderRing, header), 0, Qt::AlignTop);
  return header;
}

// Stands in for the header when the detail is shown without one. The share listened, the time left
// and the forecast are run together into one wrapping text, where the header layout puts the
// forecast on a line of its own.
QWidget* buildProgressLine(const BookInsights& b, const std::optional<BookProgress>& progress, const QString& forecast,
                           QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName(QStringLiteral("book-progress-line"));
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kHeaderGap);
  row->addWidget(listenedRing(b.progress, kLineRing, line), 0, Qt::AlignVCenter);
  // The full stop is added here because the same wording also serves as the ring's label, where it
  // stands without one. Each later part brings its own leading space, so a part that is left out
  // leaves no gap.
  QString text = InsightsCopy::listened(b.progress) + u'.';
  if (progress && progress->status == BookStatus::inProgress) text += u' ' + InsightsCopy::timeLeftSentence(progress->remainingMs);
  if (!forecast.isEmpty()) text += u' ' + forecast;
  auto* lead = kit::makeStyledLabel(text, InsightsTokens::of(parent).lead(), line, true);
  lead->setObjectName(QStringLiteral("book-progress-text"));
  row->addWidget(lead, 1, Qt::AlignVCenter);
  return line;
}

// What the sessions and pauses cards show before a book has enough listening.
bool readyForCharts(const BookInsights& b) { return b.sessionCount >= kSessionsToShow || b.listenedMs >= kListenedToShowMs; }

// Draws a checkpoint's score. The score is fixed at construction and expected to be within the
// painter's range already; makeCheckpointRow clamps it before passing it in.
class ScoreView final : public QWidget {
 public:
  ScoreView(int score, QWidget* parent) : QWidget(parent), score_(score) {
    setObjectName(QStringLiteral("checkpoint-score"));
    setFixedSize(ScorePainter::kSize.toSize());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The style is looked up on each paint rather than stored, so a repaint after a theme change
    // uses the new colours.
    const ChartStyleRef style = ChartTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ScorePainter{score_, style->accent, style->empty}.paint(p, size());
  }

 private:
  int score_;
};

// Shown while the book's figures load. The blocks carry no text, so the accessible name on their
// container is what tells a screen reader that loading is under way.
QWidget* detailLoading(QWidget* parent) {
  auto* blocks = new QWidget(parent);
  blocks->setObjectName(QStringLiteral("book-detail-loading"));
  blocks->setAccessibleName(QStringLiteral("Loading"));
  auto* col = new QVBoxLayout(blocks);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(kCardGap);
  for (int h : kLoadingBlocks) {
    auto* block = new kit::PaintLayer(
        QStringLiteral("book-detail-loading-block"),
        [](QPainter& p, const QRectF& r) {
          kit::drawBox(p, r, kLoadingRadius, InsightsTokens::of(dynamic_cast<QWidget*>(p.device())).card());
        },
        blocks);
    block->setFixedHeight(h);
    col->addWidget(block);
  }
  return blocks;
}

}  // namespace

// Where a session stopped in the book. Without a recorded end it is worked out from the start plus
// the amount played: a start at 600,000 ms with 300,000 ms played ends at 900,000 ms. A recorded
// end wins even when it differs from that sum.
qint64 SessionView::endOf(const BookSessionPoint& s) { return s.endPositionMs.value_or(s.startPositionMs + s.totalPlayedMs); }

// Walks the sessions in their stored order, which must run from oldest to newest, since each start
// is compared with the end of the session before it. `wentBack` counts over the whole history,
// whereas `shown` and `wentBackShown` cover just the last kShown sessions.
SessionView SessionView::of(const BookInsights& book) {
  SessionView view;
  const int n = static_cast<int>(book.sessions.size());
  // Index of the first session to show. With no more than kShown sessions it is 0 and all of them
  // are shown.
  const int firstShown = std::max(0, n - kShown);
  // Empty until the first session has been passed, so that one can't count as going back. The walk
  // starts at the oldest session, not at firstShown, so the first shown session is still compared
  // with the one before it.
  std::optional<qint64> previousEnd;
  for (int i = 0; i < n; ++i) {
    const BookSessionPoint& s = book.sessions[static_cast<size_t>(i)];
    // The slack keeps a small rewind on resuming from counting. For a ten-hour book it is 1%, or
    // six minutes: after stopping at 2:00:00, a start at 1:55:00 is not going back, but one at
    // 1:50:00 is.
    if (previousEnd && static_cast<double>(s.startPositionMs) <
                           static_cast<double>(*previousEnd) - static_cast<double>(book.durationMs) * kBackShare) {
      ++view.wentBack;
      // Stored as a position within `shown`, not within the book's sessions, because the chart
      // highlights its spans by that index.
      if (i >= firstShown) view.wentBackShown.insert(i - firstShown);
    }
    // The end is replaced even after a jump back, so the comparison is with the latest stop and
    // not the furthest point reached. Someone who goes from 5:00:00 back to 1:00:00, stops at
    // 2:00:00 and carries on from there has gone back once, not twice.
    previousEnd = endOf(s);
    if (i >= firstShown) view.shown.push_back(s);
  }
  return view;
}

// Builds the band of four figures: time listened, sessions, read along share and speed. The raw
// numbers go into the cells with a formatter each, so rounding for display happens in the
// formatter.
QWidget* makeBookStats(const BookInsights& b, const LocalDate& today, bool embedded, QWidget* parent) {
  double wall = 0;
  // Played time is measured in the book's own time, so dividing by the speed gives the time spent
  // listening: 60 minutes of book at 1.5 took 40 minutes. A speed of zero or less counts as 1 to
  // keep the division valid.
  for (const BookSessionPoint& s : b.sessions) wall += static_cast<double>(s.totalPlayedMs) / (s.playbackSpeed > 0 ? s.playbackSpeed : 1.0);
  // Read along time is compared with the time spent, not with the book time. 20 minutes of read
  // along in those 40 gives 50%. The clamp holds the share at 100% at most, and a book with no
  // time spent gets 0.
  const double share = wall > 0 ? std::clamp(static_cast<double>(b.readAlongMs) / wall, 0.0, 1.0) : 0.0;
  // Mean session length in whole milliseconds, 0 when there are no sessions. 90 minutes over 4
  // sessions gives 1,350,000 ms, which is over kMinuteMs and so earns the note below.
  const qint64 average = b.sessionCount > 0 ? std::llround(static_cast<double>(b.listenedMs) / static_cast<double>(b.sessionCount)) : 0;
  // Rounded by scaling: 1.27 * 20 = 25.4, rounded to 25, and 25 / 20 = 1.25. A book without an
  // average is shown at normal speed.
  const double speed = b.avgSpeed ? std::round(*b.avgSpeed * kSpeedStep) / kSpeedStep : 1.0;
  // Prefix of the cells' ids. Holding the book's id, it keeps one book's cells apart from
  // another's.
  const QString id = QStringLiteral("book-") + b.bookId;
  std::vector<QWidget*> cells;
  KpiCell::Spec listened{QStringLiteral("Listened"), static_cast<double>(b.listenedMs),
                         [](double v) { return Fmt::duration(std::llround(v)); }, {}, std::nullopt, nullptr,
                         id + QStringLiteral("-listened")};
  if (average >= kMinuteMs) listened.notes.push_back(QStringLiteral("About ") + Fmt::duration(average) + QStringLiteral(" a session"));
  cells.push_back(new KpiCell(std::move(listened), parent));
  KpiCell::Spec sessions{QStringLiteral("Sessions"), static_cast<double>(b.sessionCount), [](double v) { return Fmt::count(v); }, {},
                         std::nullopt, nullptr, id + QStringLiteral("-sessions")};
  if (b.firstListenedAt) sessions.notes.push_back(InsightsCopy::sessionsSince(b.firstListenedAt, today));
  cells.push_back(new KpiCell(std::move(sessions), parent));
  cells.push_back(new KpiCell({QStringLiteral("Read along"), 100 * share,
                               [](double v) { return QString::number(std::llround(v)) + u'%'; },
                               {share > 0 ? QStringLiteral("Of your time with this book") : QStringLiteral("Read along was not on")},
                               std::nullopt, nullptr, id + QStringLiteral("-readalong")},
                              parent));
  // The formatter rounds to the 0.05 step again, so whatever value the cell hands it is shown on
  // that step too, not just the final one.
  cells.push_back(new KpiCell({QStringLiteral("Speed"), speed,
                               [](double v) { return formatting::formatSpeed(std::round(v * kSpeedStep) / kSpeedStep); },
                               {QStringLiteral("Approximate")},
                               QStringLiteral("A session keeps only the last speed you set, so a change partway through counts "
                                              "for the whole session."),
                               nullptr, id + QStringLiteral("-speed")},
                              parent));
  auto* band = new KpiBand(std::move(cells), embedded, parent);
  band->setObjectName(QStringLiteral("book-stats"));
  band->setAccessibleName(QStringLiteral("This book in numbers"));
  kit::setSemanticRole(band, QAccessible::Grouping);
  return band;
}

// Shows each recent session as a span over the length of the book. The chart appears once the book
// has enough listening and a notice stands in for it before that; the takeaway and the table are
// made in both cases.
QWidget* makeSessionsCard(const BookInsights& b, const LocalDate& today, bool embedded, QWidget* parent) {
  const SessionView view = SessionView::of(b);
  // At least 1, so a book of unknown length (0) does not divide by zero.
  const double duration = static_cast<double>(std::max<qint64>(b.durationMs, 1));
  std::vector<SpanValue> spans;
  // Start and end as shares of the book, in the same order as view.shown; the tips, the highlights
  // and the table rely on the two lists sharing their indexes. In a ten-hour book a session from
  // 1:00:00 to 2:30:00 becomes 0.1 to 0.25. The clamp keeps a position past the end of the book on
  // the chart.
  for (const BookSessionPoint& s : view.shown) {
    spans.push_back({std::clamp(static_cast<double>(s.startPositionMs) / duration, 0.0, 1.0),
                     std::clamp(static_cast<double>(SessionView::endOf(s)) / duration, 0.0, 1.0)});
  }
  const QString takeaway = InsightsCopy::sessions(view.wentBack, b.firstListenedAt, static_cast<qint64>(view.shown.size()), today,
                                                  b.sessionCount);
  const bool ready = readyForCharts(b);
  QWidget* body = nullptr;
  QWidget* legend = nullptr;
  if (ready) {
    VnRangeBars::Spec spec;
    spec.spans = spans;
    spec.semanticLabel = QStringLiteral("Chart of sessions across ") + titleOf(b) + QStringLiteral(". ") + takeaway + u' ' +
                         InsightsCopy::youAreHere(b.progress) + u'.';
    // The callbacks below are called after this function has returned, so they hold copies of the
    // sessions and spans rather than references to locals.
    const std::vector<BookSessionPoint> shown = view.shown;
    spec.spanTitle = [shown, spans](int i) {
      return InsightsCopy::sessionTip(shown[static_cast<size_t>(i)].totalPlayedMs, spans[static_cast<size_t>(i)].start,
                                      spans[static_cast<size_t>(i)].end);
    };
    spec.spanDetail = [shown, today](int i) { return dayOf(shown[static_cast<size_t>(i)].startedAt, today); };
    spec.spanLabel = spec.spanDetail;
    spec.marker = b.progress;
    spec.markerLabel = InsightsCopy::youAreHere(b.progress);
    spec.highlighted = view.wentBackShown;
    spec.revealKey = QStringLiteral("book-sessions-") + b.bookId;
    auto* chart = new VnRangeBars(std::move(spec), parent);
    chart->setObjectName(QStringLiteral("book-sessions-chart"));
    body = chart;
    // The legend explains the highlight, so it is added only when one of the shown sessions has
    // it. Going back in an older session that is no longer shown does not bring it up.
    if (!view.wentBackShown.empty()) {
      legend = new QWidget(parent);
      legend->setObjectName(QStringLiteral("book-sessions-legend"));
      auto* row = new QHBoxLayout(legend);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(kCardGap);
      row->addWidget(new LegendKey(QStringLiteral("New listening"), false, legend));
      row->addWidget(new LegendKey(QStringLiteral("Listened again"), true, legend));
    }
  } else {
    // The notice's progress is whichever threshold is nearer. One session of four minutes gives
    // 1/3 by count and 0.4 by time, so 0.4 is used. It stays below 1 here, as reaching 1 on either
    // would have made the book ready.
    body = new InsightNotice(InsightsCopy::bookNotReady(b.listenedMs, b.sessionCount),
                             std::max(static_cast<double>(b.sessionCount) / kSessionsToShow,
                                      static_cast<double>(b.listenedMs) / kListenedToShowMs),
                             kNoticeHeight, nullptr, parent);
  }
  InsightTableData table{{QStringLiteral("Session"), QStringLiteral("Listened"), QStringLiteral("From"), QStringLiteral("To")}, {}, {1, 2, 3}};
  // Counts down so the newest session comes first, the reverse of the chart. The test comes before
  // the decrement takes effect in the body, so the unsigned index runs from size - 1 to 0 and an
  // empty list is skipped.
  for (size_t i = view.shown.size(); i-- > 0;) {
    table.rows.push_back({dayOf(view.shown[i].startedAt, today), Fmt::duration(view.shown[i].totalPlayedMs),
                          Fmt::percent(spans[i].start), Fmt::percent(spans[i].end)});
  }
  return new InsightCard({QStringLiteral("Sessions across the book"), takeaway, body, std::move(table), legend, embedded,
                          QStringLiteral("book-sessions"), QStringLiteral("book-sessions/") + b.bookId},
                         parent);
}

// Has three bodies: a notice while there is too little listening, the chart when a pause or rewind
// was recorded, and another notice when there were none. The first test comes first, so a new book
// is told it needs more listening rather than that nothing was recorded.
QWidget* makePausesCard(const BookInsights& b, const LocalDate& today, bool embedded, QWidget* parent) {
  const SessionView view = SessionView::of(b);
  // Totals over the book's whole history for the takeaway; the bars and the table use just the
  // sessions in view.shown.
  qint64 played = 0, pauses = 0, rewinds = 0;
  std::optional<InsightsCopy::MostRewound> most;
  for (const BookSessionPoint& s : b.sessions) {
    played += s.totalPlayedMs;
    pauses += s.pauseCount;
    rewinds += s.seekBackCount;
    // The earliest of the sessions with the most rewinds.
    if (s.seekBackCount > 0 && (!most || s.seekBackCount > most->rewinds)) most = InsightsCopy::MostRewound{s.startedAt, s.seekBackCount};
  }
  const QString takeaway = InsightsCopy::pauses(played, most, pauses, rewinds, today);
  const bool ready = readyForCharts(b);
  const bool any = pauses + rewinds > 0;
  QWidget* body = nullptr;
  QWidget* legend = nullptr;
  if (!ready) {
    body = new InsightNotice(InsightsCopy::bookNotReady(b.listenedMs, b.sessionCount), std::nullopt, kNoticeHeight, nullptr, parent);
  } else if (any) {
    const std::vector<BookSessionPoint> shown = view.shown;
    VnBarChart::Spec spec;
    std::vector<double> parts;
    for (const BookSessionPoint& s : shown) {
      // A bar's full height is pauses and rewinds together, and the rewinds are passed as a part
      // of it. A session with 3 pauses and 2 rewinds has the value 5 and the part 2, so the part
      // can't exceed the bar as long as counts aren't negative.
      spec.values.push_back(static_cast<double>(s.pauseCount + s.seekBackCount));
      parts.push_back(static_cast<double>(s.seekBackCount));
    }
    spec.partValues = parts;
    spec.semanticLabel = QStringLiteral("Bar chart of pauses and rewinds in each session of ") + titleOf(b) + QStringLiteral(". ") + takeaway;
    spec.barLabel = [shown, today](int i) { return Fmt::dayMonth(Fmt::local(shown[static_cast<size_t>(i)].startedAt), today); };
    // A count tick between whole numbers (2.5 of a scale in steps of 2.5) keeps its half.
    spec.tickLabel = [](double v) { return std::floor(v) == v ? Fmt::count(v) : Fmt::rate(v); };
    spec.valueText = [shown](int i) {
      return InsightsCopy::pausesTip(shown[static_cast<size_t>(i)].pauseCount, shown[static_cast<size_t>(i)].seekBackCount);
    };
    spec.detailText = [shown, today](int i) {
      const BookSessionPoint& s = shown[static_cast<size_t>(i)];
      return dayOf(s.startedAt, today) + QStringLiteral(", ") + Fmt::duration(s.totalPlayedMs);
    };
    spec.height = kPausesHeight;
    spec.maxBarLabels = kPausesLabels;
    spec.minTop = kPausesMinTop;
    // The book's id is part of the key so that each book's chart is remembered separately.
    spec.revealKey = QStringLiteral("book-pauses-") + b.bookId;
    auto* chart = new VnBarChart(std::move(spec), parent);
    chart->setObjectName(QStringLiteral("book-pauses-chart"));
    body = chart;
    legend = new QWidget(parent);
    legend->setObjectName(QStringLiteral("book-pauses-legend"));
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kCardGap);
    row->addWidget(new LegendKey(QStringLiteral("Rewinds"), false, legend));
    row->addWidget(new LegendKey(QStringLiteral("Pauses"), true, legend));
  } else {
    body = new InsightNotice(QStringLiteral("No pauses or rewinds recorded for this book."), std::nullopt, kNoticeHeight, nullptr, parent);
  }
  InsightTableData table{{QStringLiteral("Session"), QStringLiteral("Listened"), QStringLiteral("Pauses"), QStringLiteral("Rewinds")}, {}, {1, 2, 3}};
  for (size_t i = view.shown.size(); i-- > 0;) {
    const BookSessionPoint& s = view.shown[i];
    table.rows.push_back({dayOf(s.startedAt, today), Fmt::duration(s.totalPlayedMs), Fmt::count(static_cast<double>(s.pauseCount)),
                          Fmt::count(static_cast<double>(s.seekBackCount))});
  }
  return new InsightCard({QStringLiteral("Pauses and rewinds"), takeaway, body, std::move(table), legend, embedded,
                          QStringLiteral("book-pauses"), QStringLiteral("book-pauses/") + b.bookId},
                         parent);
}

// A missing score means the checkpoint was skipped. The top score, 5, has no case of its own and
// takes the default branch, which also ensures that every value gets a word.
QString ratingWord(const std::optional<qint64>& score) {
  if (!score) return QStringLiteral("Skipped");
  switch (*score) {
    case 1: return QStringLiteral("Distracted");
    case 2: return QStringLiteral("Somewhat");
    case 3: return QStringLiteral("Engaged");
    case 4: return QStringLiteral("Absorbed");
    default: return QStringLiteral("Flow state");
  }
}

// One answered or skipped checkpoint: the score drawn on the left, with its word, place, day and
// note on the right.
QWidget* makeCheckpointRow(const insights::CheckpointPoint& c, qint64 durationMs, const LocalDate& today, QWidget* parent) {
  const InsightsTokens tokens = InsightsTokens::of(parent);
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("checkpoint-row"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, kRowPadY, 0, kRowPadY);
  line->setSpacing(kScoreRowGap);
  // A skipped checkpoint is drawn as 0, and the clamp keeps any score within the number of squares
  // the painter has.
  line->addWidget(new ScoreView(static_cast<int>(std::clamp<qint64>(c.selfScore.value_or(0), 0, ScorePainter::kSquares)), row), 0,
                  Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->setSpacing(kChipGap / 4);
  const QString word = ratingWord(c.selfScore);
  const QString where = InsightsCopy::checkpointWhere(c.sectionStartMs, durationMs);
  const QString when = dayOf(c.askedAt, today);
  // Trimmed before the tests below, so a note of nothing but spaces is treated as no note and gets
  // neither an empty pair of quotes nor a spoken "Note:".
  const QString note = c.mainPointNote.value_or(QString()).trimmed();
  col->addWidget(kit::makeStyledLabel(word, tokens.cardTitle().withSize(tokens.takeaway().size), row));
  col->addWidget(kit::makeStyledLabel(where + QStringLiteral(". ") + when + u'.', tokens.rowMeta(), row, true));
  if (!note.isEmpty()) col->addWidget(kit::makeStyledLabel(u'\u201C' + note + u'\u201D', tokens.quote(), row, true));
  line->addLayout(col, 1);
  // The drawn score has no text of its own, so the row is given one sentence that holds everything
  // in it. For a score of 3 it begins "Engaged, 3 of 5."; for a skipped one the number is left out
  // and it begins "Skipped."
  readAsOne(row, word + (c.selfScore ? QStringLiteral(", %1 of 5").arg(*c.selfScore) : QString()) + QStringLiteral(". ") + where +
                     QStringLiteral(". ") + when + u'.' + (note.isEmpty() ? QString() : QStringLiteral(" Note: ") + note));
  return row;
}

// Keeps its own copy of the book, since toggling builds the rows again long after the
// constructor's argument is gone.
CheckpointsCard::CheckpointsCard(BookInsights book, LocalDate today, bool embedded, QWidget* parent)
    : QWidget(parent), book_(std::move(book)), today_(today), embedded_(embedded) {
  // Built again for the book's new figures: still showing all, when that was asked for.
  if (const auto ledger = RevealMemory::maybeOf(parent ? parent : this)) expanded_ = ledger->choice(choiceKey()).value_or(false);
  // The layout has to be installed before build() runs, because build() fetches it through
  // layout() and fills it.
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  build();
}

// Holds the book's id, so opening the full list for one book leaves the others as they were. The
// constructor and toggle() must use the same key, or the choice would not be found again.
QString CheckpointsCard::choiceKey() const { return QStringLiteral("book-checkpoints/") + book_.bookId + QStringLiteral("/all"); }

// Flips the state and stores it at once, then leaves the rebuild for the event loop. If a data
// refresh replaces this card in the meantime, the new one reads the stored choice, and the queued
// call is dropped along with this object.
void CheckpointsCard::toggle() {
  expanded_ = !expanded_;
  if (const auto ledger = RevealMemory::maybeOf(this)) ledger->keepChoice(choiceKey(), expanded_);
  // The press came from inside the card about to be replaced.
  QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
}

// Replaces the whole inner card, both the first time and after each toggle. The cast relies on the
// constructor having set a QVBoxLayout.
void CheckpointsCard::build() {
  auto* col = static_cast<QVBoxLayout*>(layout());
  // Without this a toggle would add a second card below the old one. The old widgets are retired
  // here, which is why toggle() must not call this straight from the button's press.
  kit::clearLayout(col, kit::LayoutWidgets::retire);
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("book-checkpoint-rows"));
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  // Collapsed, the list stops at kFirst rows, or earlier when the book has fewer checkpoints.
  const size_t shown = expanded_ ? book_.checkpoints.size() : std::min(book_.checkpoints.size(), kFirst);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) rows->addWidget(makeDivider(body));
    rows->addWidget(makeCheckpointRow(book_.checkpoints[i], book_.durationMs, today_, body));
  }
  QWidget* footer = nullptr;
  // Tests the full count and not the rows shown, so the button remains when the list is open and
  // can close it again. With exactly kFirst checkpoints there is nothing to open and no button.
  if (book_.checkpoints.size() > kFirst) {
    auto* more = new kit::VnTextButton(
        expanded_ ? QStringLiteral("Show fewer") : InsightsCopy::showAllCheckpoints(static_cast<qint64>(book_.checkpoints.size())));
    more->setObjectName(QStringLiteral("book-checkpoints-more"));
    more->setOnPressed([this] { toggle(); });
    footer = more;
  }
  col->addWidget(new InsightCard({QStringLiteral("Comprehension checkpoints"), InsightsCopy::checkpoints(book_), body,
                                  std::nullopt, footer, embedded_, QStringLiteral("book-checkpoints")},
                                 this));
}

namespace {

// Puts the detail together from figures that are already loaded. It reads today's date without
// watching it, so it has to be run again when the day changes; makeBookInsightsDetail sees to
// that.
QWidget* buildDetailBody(services::Registry& registry, const BookInsights& b, const std::optional<BookProgress>& progress,
                         bool embedded, bool header, QWidget* parent) {
  const LocalDate today = registry.read(insightsTodayProvider);
  const QString forecast = InsightsCopy::forecast(progress, today);
  const bool played = b.sessionCount != 0;
  auto* detail = new QWidget(parent);
  detail->setObjectName(QStringLiteral("book-detail-") + b.bookId);
  auto* col = new QVBoxLayout(detail);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (header) {
    col->addWidget(buildHeader(b, progress, detail));
    col->addSpacing(kTopGap);
    // An empty forecast adds neither the line nor its spacing. In the layout without a header it
    // goes into the progress line instead.
    if (!forecast.isEmpty()) {
      auto* lead = kit::makeStyledLabel(forecast, InsightsTokens::of(parent).lead(), detail, true);
      lead->setObjectName(QStringLiteral("book-forecast"));
      col->addWidget(lead);
      col->addSpacing(kForecastGap);
    }
  } else if (played) {
    // Reached only for a played book without a header. An unplayed one skips the ring and starts
    // directly with the notice below.
    col->addWidget(buildProgressLine(b, progress, forecast, detail));
    col->addSpacing(kForecastGap);
  }
  std::vector<QWidget*> cards;
  if (played) {
    cards = {makeBookStats(b, today, embedded, detail), makeSessionsCard(b, today, embedded, detail),
             makePausesCard(b, today, embedded, detail), new CheckpointsCard(b, today, embedded, detail)};
  } else {
    cards = {new InsightNotice(QStringLiteral("Play this book and its listening shows up here: where each session started and "
                                              "stopped, pauses and rewinds, and your checkpoints."),
                               std::nullopt, kUnplayedNoticeHeight, nullptr, detail)};
  }
  // Spacing goes between cards, not before the first or after the last. Embedded cards get 24 px,
  // a divider and another 24 px; otherwise a single 24 px gap parts them.
  for (size_t i = 0; i < cards.size(); ++i) {
    if (i > 0) {
      col->addSpacing(kCardGap);
      if (embedded) {
        col->addWidget(makeDivider(detail));
        col->addSpacing(kCardGap);
      }
    }
    col->addWidget(cards[i]);
  }
  return detail;
}

// The book's entry of the progress list (the last one with its id), or none.
std::optional<BookProgress> progressIn(const std::optional<insights::BookProgressList>& list, const QString& id) {
  std::optional<BookProgress> found;
  if (list) {
    for (const BookProgress& b : list->books) {
      if (b.id == id) found = b;
    }
  }
  return found;
}

}  // namespace

// Returns a widget that switches between the loading blocks, the detail and an error notice as the
// book's figures arrive. The callbacks keep a reference to the registry, which must therefore
// outlive the widget, while the book's id is copied.
QWidget* makeBookInsightsDetail(services::Registry& registry, const QString& bookId, bool embedded, bool header, QWidget* parent) {
  auto* sticky = new StickyAsync<BookInsights>(
      registry, insights::insightsBookProvider(bookId),
      [&registry, embedded, header, parent](const BookInsights& b) {
        // Taken from the latest progress list at each build. If the list has not arrived yet or
        // lacks this book, the detail is built without cover art and time left.
        const auto progress = progressIn(latest(registry, insights::insightsBookProgressProvider), b.bookId);
        return buildDetailBody(registry, b, progress, embedded, header, parent);
      },
      [parent] { return detailLoading(parent); },
      [&registry, bookId, parent](std::exception_ptr) {
        auto* retry = new kit::VnTextButton(QStringLiteral("Try again"));
        retry->setObjectName(QStringLiteral("book-detail-retry"));
        // Invalidates the provider for this same book, the one the widget is fed from, so that its
        // figures are requested again.
        retry->setOnPressed([&registry, bookId] { registry.invalidate(insights::insightsBookProvider(bookId)); });
        auto* notice = new InsightNotice(QStringLiteral("This book's listening could not be loaded."), std::nullopt, kNoticeHeight,
                                         retry, parent);
        notice->setObjectName(QStringLiteral("book-detail-error"));
        return static_cast<QWidget*>(notice);
      },
      parent);
  sticky->setObjectName(QStringLiteral("book-insights-") + bookId);
  // The build callback only reads the progress list and the date, so without these two watches the
  // time left, the forecast and the day names would stay as they were until the book's own figures
  // changed. Both are tied to `sticky`, the widget they rebuild.
  registry.watch(insights::insightsBookProgressProvider, sticky, [sticky](const auto&) { sticky->rebuild(); });
  registry.watch(insightsTodayProvider, sticky, [sticky](const LocalDate&) { sticky->rebuild(); });
  return sticky;
}

}  // namespace vn::insightsscreen
