// The books view and one book's detail.
#include "desktop/features/insights/book_insights_views.h"

#include "desktop/features/insights/chart_style.h"
#include "desktop/features/insights/insight_card.h"
#include "desktop/features/insights/insights_charts.h"
#include "desktop/features/insights/insights_copy.h"
#include "desktop/features/insights/insights_widgets.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/motion_effects.h"
#include "desktop/ui/kit/vn_buttons.h"
#include "desktop/ui/kit/vn_paint.h"
#include "desktop/ui/kit/vn_panes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <map>
#include <set>

namespace vn::insightsscreen {

using insights::BookBreakdown;
using insights::BookInsights;
using insights::BookProgress;
using insights::BookStatus;

namespace {

// Builds the books view, a book list beside or in place of which one book's detail is shown, and
// that detail as a widget of its own. Data comes from registry providers through StickyAsync,
// whose callbacks hand a snapshot to the build functions here; these turn it into a fresh widget
// tree and leave the data as it is. A changed selection, list expansion or layout width rebuilds
// that tree instead of patching it. The expansion toggles and the width change queue their
// rebuild, since they run inside widgets or events that the rebuild affects. Lists of sessions are
// taken to run from oldest to newest.
constexpr int kListRows = 12;
// Caps the bars and table rows of the two session cards, while their totals still run over the
// whole list. With 100 sessions the first one shown is index 20.
constexpr int kShownSessions = 80;
constexpr kit::VnIcon kChevronLeft{0x2039};

InsightsViewNotifier& views(services::Registry& registry) { return *registry.notifier(insightsViewProvider); }

// Empty both when the progress list has no value yet and when the book is not in it, so callers
// simply leave out the time left. If an id occurred twice, the later entry would win.
std::optional<BookProgress> progressFor(services::Registry& registry, const QString& id) {
  std::optional<BookProgress> found;
  if (const auto list = latest(registry, insights::insightsBookProgressProvider)) {
    for (const BookProgress& b : list->books) {
      if (b.id == id) found = b;
    }
  }
  return found;
}

class BookListPanel final : public QWidget {
 public:
  // Lays out a snapshot of the breakdown; nothing here updates itself, so a new selection or
  // expansion needs a new panel. The expanded flag belongs to the caller, and toggle is how the
  // button at the bottom asks for it to change.
  BookListPanel(services::Registry& registry, const BookBreakdown& breakdown, std::optional<QString> selected,
                bool expanded, std::function<void()> toggle, QWidget* parent)
      : QWidget(parent) {
    setObjectName(QStringLiteral("insights-book-list"));
    const InsightsTokens tokens = InsightsTokens::of(parent);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(8, 4, 8, 8);
    auto* title = kit::makeStyledLabel(QStringLiteral("Books"), tokens.cardTitle(), this);
    title->setAccessibleName(QStringLiteral("Books"));
    head->addWidget(title, 1);
    head->addWidget(kit::makeStyledLabel(rangeWords(breakdown.range.kind).label, tokens.note(), this));
    col->addLayout(head);
    // Capturing the reference parameter by reference binds to the registry object itself, so the
    // callback still works after the constructor returns, as long as the registry outlives the
    // row.
    col->addWidget(row(QStringLiteral("All books"), InsightsCopy::allBooksMeta(breakdown), false,
                       QStringLiteral("insights-list-all"), [&registry] { views(registry).overview(); }));
    const auto& books = breakdown.books;
    std::vector<size_t> shown;
    for (size_t i = 0; i < books.size(); ++i) {
      // A collapsed list keeps the first 12 books plus the selected one wherever it stands, so the
      // highlight never drops out of sight. Of 15 books with index 14 selected, indices 0 to 11
      // and 14 are shown.
      if (expanded || books.size() <= kListRows || i < kListRows || (selected && books[i].id == *selected)) shown.push_back(i);
    }
    // Indexed by id once, so that the rows below need no scan of the progress list for every book.
    // The map is empty until that list has a value, and the rows then show the duration alone.
    const std::map<QString, BookProgress> progress = [&] {
      std::map<QString, BookProgress> out;
      if (const auto list = latest(registry, insights::insightsBookProgressProvider)) {
        for (const BookProgress& b : list->books) out[b.id] = b;
      }
      return out;
    }();
    for (size_t i : shown) {
      const insights::BookTime& b = books[i];
      // A copy, because the click callback outlives both this loop and the breakdown it reads
      // from.
      const QString id = b.id;
      const auto found = progress.find(id);
      QString meta = Fmt::duration(b.ms);
      if (found != progress.end()) meta += QStringLiteral(" · ") + InsightsCopy::listened(found->second.progress);
      if (b.deleted) meta += QStringLiteral(" · Removed");
      auto* r = row(b.title.isEmpty() ? QStringLiteral("Unknown book") : b.title, meta, selected && *selected == id,
                    QStringLiteral("insights-list-") + id,
                    [&registry, id] { views(registry).books(id); });
      // The visible meta line gives a bare duration; the spoken description also says which period
      // it covers, with separate wording for the all-time range, which has no "in ..." phrase.
      const QString phrase = breakdown.range.kind == TimeRangeKind::all
                                 ? Fmt::duration(b.ms) + QStringLiteral(" in total")
                                 : Fmt::duration(b.ms) + QStringLiteral(" in ") + rangeWords(breakdown.range.kind).phrase;
      r->setAccessibleDescription(phrase);
      col->addWidget(r);
    }
    if (books.size() > kListRows) {
      auto* more = new kit::VnTextButton(
          expanded ? QStringLiteral("Show fewer") : InsightsCopy::showAllBooks(static_cast<qint64>(books.size())), this);
      more->setObjectName(QStringLiteral("insights-list-more"));
      more->setOnPressed(std::move(toggle));
      col->addWidget(more, 0, Qt::AlignLeft);
    }
    col->addStretch(1);
  }

 protected:
  // Looks the palette up on every paint instead of keeping a copy, so a repaint after a theme
  // change uses the new colours.
  void paintEvent(QPaintEvent*) override {
    const auto& palette = desktoptheme::VnContext::vn(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::drawBox(p, rect(), 12, palette.canvas, palette.border);
  }

 private:
  // Makes one pressable line with a title above its meta text. The key becomes the object name,
  // and the spoken name is the title alone.
  PressableRow* row(const QString& title, const QString& meta, bool selected, const QString& key,
                    std::function<void()> action) {
    const InsightsTokens tokens = InsightsTokens::of(this);
    auto* r = new PressableRow(std::move(action), this);
    r->setObjectName(key);
    r->setSelected(selected);
    auto* col = new QVBoxLayout(r);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(2);
    auto* t = kit::makeStyledLabel(title, tokens.cardTitle().withSize(14), r);
    // Ignored makes the layout disregard the label's own text width, so a long title cannot push
    // the row wider than the fixed-width list. The meta label below needs the same.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(t);
    auto* m = kit::makeStyledLabel(meta, tokens.note(), r);
    m->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(m);
    r->setAccessibleName(title);
    return r;
  }
};

}  // namespace

namespace {

QString dayOf(const QDateTime& t, const LocalDate& today) { return Fmt::day(Fmt::local(t), today); }

QWidget* listenedRing(double fraction, int size, QWidget* parent) {
  auto* ring = new VnRing(fraction, size, formatting::formatPercent(fraction), parent);
  ring->setObjectName(QStringLiteral("book-listened-ring"));
  ring->setAccessibleName(InsightsCopy::listened(fraction));
  return ring;
}

QWidget* chip(const QString& text, QWidget* parent) {
  const InsightsTokens tokens = InsightsTokens::of(parent);
  auto* label = kit::makeStyledLabel(text, tokens.note(), parent);
  label->setContentsMargins(10, 3, 10, 3);
  // HexArgb keeps the alpha channel, which the default colour name would drop, turning a
  // translucent fill opaque. The colour is written into the style sheet as text, so it stays as it
  // was when the chip was built.
  label->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                           .arg(desktoptheme::VnContext::vn(parent).pressedFill.name(QColor::HexArgb)));
  return label;
}

// Stacks title, author and chips on the left and sets the progress ring at the top right. An
// absent or empty author or genre gets no widget at all, so it leaves no gap in the column.
QWidget* buildHeader(const BookInsights& b, const std::optional<BookProgress>& progress, QWidget* parent) {
  const InsightsTokens tokens = InsightsTokens::of(parent);
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("book-detail-header"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(20);
  auto* col = new QVBoxLayout;
  col->setSpacing(6);
  theme::VnTextStyle titleStyle = tokens.pageTitle();
  titleStyle.size = 26;
  auto* title = kit::makeStyledLabel(b.title.isEmpty() ? QStringLiteral("Unknown book") : b.title, titleStyle, header, true);
  title->setAccessibleName(title->text());
  col->addWidget(title);
  if (b.author && !b.author->isEmpty()) col->addWidget(kit::makeStyledLabel(*b.author, tokens.lead(), header));
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  if (b.genre && !b.genre->trimmed().isEmpty()) chips->addWidget(chip(b.genre->trimmed(), header));
  // Time left needs an entry in the progress list that is in progress and not deleted, so a
  // finished, unstarted or removed book gets no such chip.
  if (progress && progress->status == BookStatus::inProgress && !progress->deleted)
    chips->addWidget(chip(InsightsCopy::timeLeft(progress->remainingMs), header));
  if (b.deleted) chips->addWidget(chip(QStringLiteral("Removed"), header));
  chips->addStretch(1);
  col->addLayout(chips);
  row->addLayout(col, 1);
  row->addWidget(listenedRing(b.progress, 72, header), 0, Qt::AlignTop);
  return header;
}

// Takes the place of the header when the detail is embedded in a page that already names the book.
// The parts are joined as sentences: the full stops after the first two are added here, while the
// forecast is appended as it comes.
QWidget* buildProgressLine(const BookInsights& b, const std::optional<BookProgress>& progress, const QString& forecast,
                           QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName(QStringLiteral("book-progress-line"));
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  row->addWidget(listenedRing(b.progress, 56, line), 0, Qt::AlignVCenter);
  QString text = InsightsCopy::listened(b.progress) + u'.';
  if (progress && progress->status == BookStatus::inProgress) text += u' ' + InsightsCopy::timeLeft(progress->remainingMs) + u'.';
  if (!forecast.isEmpty()) text += u' ' + forecast;
  row->addWidget(kit::makeStyledLabel(text, InsightsTokens::of(parent).lead(), line, true), 1, Qt::AlignVCenter);
  return line;
}

// Computes the four cells of the numbers band. The embedded flag is passed on to the band, and the
// cell keys are built from the book's id.
QWidget* buildStats(const BookInsights& b, const LocalDate& today, bool embedded, QWidget* parent) {
  double wall = 0;
  for (const insights::BookSessionPoint& s : b.sessions) {
    // Turns played book time into clock time by dividing by the speed: 60 minutes played at 1.5
    // took 40. A speed of zero or below counts as 1.0, which avoids a division by zero.
    wall += static_cast<double>(s.totalPlayedMs) / (s.playbackSpeed > 0 ? s.playbackSpeed : 1.0);
  }
  // Read-along time as a share of clock time: 10 minutes out of 40 gives 0.25, shown as 25%. The
  // clamp is needed because the clock time is an estimate from one speed per session and can come
  // out shorter than the read-along time.
  const double share = wall > 0 ? std::clamp(static_cast<double>(b.readAlongMs) / wall, 0.0, 1.0) : 0.0;
  const qint64 average = b.sessionCount > 0 ? std::llround(static_cast<double>(b.listenedMs) / b.sessionCount) : 0;
  // Rounds to the nearest 0.05: 1.37 times 20 is 27.4, which rounds to 27 and gives 1.35. Without
  // an average the speed shows as 1.0.
  const double speed = b.avgSpeed ? std::round(*b.avgSpeed * 20) / 20 : 1.0;
  const QString id = QStringLiteral("book-") + b.bookId;
  std::vector<KpiCellSpec> cells;
  KpiCellSpec listened{QStringLiteral("Listened"), Fmt::duration(b.listenedMs), {}, std::nullopt, nullptr, id + QStringLiteral("-listened")};
  // An average under one minute is left out. That also covers a book without sessions, whose
  // average was set to 0 above.
  if (average >= 60'000) listened.notes.push_back(QStringLiteral("About ") + Fmt::duration(average) + QStringLiteral(" a session"));
  cells.push_back(listened);
  KpiCellSpec sessions{QStringLiteral("Sessions"), Fmt::count(static_cast<double>(b.sessionCount)), {}, std::nullopt, nullptr,
                       id + QStringLiteral("-sessions")};
  if (b.firstListenedAt) sessions.notes.push_back(InsightsCopy::sessionsSince(b.firstListenedAt, today));
  cells.push_back(sessions);
  cells.push_back({QStringLiteral("Read along"), QString::number(std::llround(100 * share)) + u'%',
                   {share > 0 ? QStringLiteral("Of your time with this book") : QStringLiteral("Read along was not on")},
                   std::nullopt, nullptr, id + QStringLiteral("-readalong")});
  cells.push_back({QStringLiteral("Speed"), formatting::formatSpeed(speed), {QStringLiteral("Approximate")},
                   QStringLiteral("A session keeps only the last speed you set, so a change partway through counts for "
                                  "the whole session."),
                   nullptr, id + QStringLiteral("-speed")});
  auto* band = new KpiBand(std::move(cells), embedded, QStringLiteral("book-stats"), parent);
  band->setAccessibleName(QStringLiteral("This book in numbers"));
  return band;
}

// A session without a stored end position is taken to have run straight on from its start: a start
// at 600,000 ms with 300,000 ms played ends at 900,000 ms. Jumps within such a session are not
// reflected.
qint64 endOf(const insights::BookSessionPoint& s) { return s.endPositionMs.value_or(s.startPositionMs + s.totalPlayedMs); }

// Joins the chart's caption from sentences, some of them optional. The count of sessions that went
// back covers the whole list, not just the bars on screen, and the last sentence appears when
// fewer sessions are drawn than the book has, for example 80 of 95.
QString sessionsTakeaway(qint64 wentBack, const std::optional<QDateTime>& first, qint64 shown, const LocalDate& today, qint64 total) {
  QStringList parts{QStringLiteral("Each bar is one session, from where you started to where you stopped.")};
  parts << Fmt::plural(total, QStringLiteral("session")) + (first ? QStringLiteral(" since ") + dayOf(*first, today) : QString()) + u'.';
  if (wentBack == 1) parts << QStringLiteral("One went back to listen again.");
  else if (wentBack > 1) parts << Fmt::count(static_cast<double>(wentBack)) + QStringLiteral(" went back to listen again.");
  if (shown < total) parts << QStringLiteral("Showing the last ") + Fmt::count(static_cast<double>(shown)) + u'.';
  return parts.join(u' ');
}

QWidget* notReadyNotice(const BookInsights& b, bool ring, QWidget* parent) {
  QWidget* beside = nullptr;
  if (ring) {
    // The ring follows whichever measure is further along, sessions out of 3 or listening out of
    // ten minutes. One session of 4 minutes gives max(0.33, 0.4), so 40%. The uses below cap it at
    // 1.
    const double fraction = std::max(static_cast<double>(b.sessionCount) / 3.0, static_cast<double>(b.listenedMs) / 600'000.0);
    beside = new VnRing(std::min(fraction, 1.0), 56, Fmt::percent(std::min(fraction, 1.0)));
    beside->setAccessibleName(Fmt::percent(std::min(fraction, 1.0)) + QStringLiteral(" there"));
  }
  return makeInsightNotice(InsightsCopy::bookNotReady(b.listenedMs, b.sessionCount), 80, beside, parent);
}

// Builds the chart of where each session started and stopped, with the same spans as a table. Two
// kinds of index are in play: positions in b.sessions, and positions among the shown bars, which
// are smaller by firstShown. With 100 sessions, session 25 is bar 5.
QWidget* buildSessions(const BookInsights& b, const LocalDate& today, bool embedded, QWidget* parent) {
  const int n = static_cast<int>(b.sessions.size());
  const int firstShown = std::max(0, n - kShownSessions);
  // At least 1, so that a book with no known length does not cause a division by zero below.
  const double duration = static_cast<double>(std::max<qint64>(b.durationMs, 1));
  qint64 wentBack = 0;
  std::vector<int> again;
  std::optional<qint64> previousEnd;
  for (int i = 0; i < n; ++i) {
    const auto& s = b.sessions[static_cast<size_t>(i)];
    // Counts a session as going back when it starts more than 1% of the book before the previous
    // session's end. In a ten-hour book that is 6 minutes, so resuming 2 minutes earlier does not
    // count. The comparison is with the session just before, not with the furthest point reached.
    if (previousEnd && static_cast<double>(s.startPositionMs) < static_cast<double>(*previousEnd) - duration * 0.01) {
      ++wentBack;
      // Sessions too old to be drawn still add to the count, but have no bar to mark. The loop
      // starts at 0 for that reason, and so that the first shown bar has a predecessor to be
      // compared with.
      if (i >= firstShown) again.push_back(i - firstShown);
    }
    previousEnd = endOf(s);
  }
  const bool ready = insights::isEngagementTrendEligible(b.sessionCount, b.listenedMs);
  const QString takeaway = sessionsTakeaway(wentBack, b.firstListenedAt, n - firstShown, today, b.sessionCount);
  QWidget* body = nullptr;
  std::vector<VnRangeBars::Span> spans;
  // Converts positions to fractions of the book, held within 0 to 1 in case an estimated end runs
  // past the last minute. This is done even when the chart is withheld, because the table below
  // reads the same spans.
  for (int i = firstShown; i < n; ++i) {
    const auto& s = b.sessions[static_cast<size_t>(i)];
    spans.push_back({std::clamp(static_cast<double>(s.startPositionMs) / duration, 0.0, 1.0),
                     std::clamp(static_cast<double>(endOf(s)) / duration, 0.0, 1.0)});
  }
  if (ready) {
    auto* chart = new VnRangeBars(spans, b.progress, QStringLiteral("You are here, ") + formatting::formatPercent(b.progress),
                                  again, 220, parent);
    chart->setObjectName(QStringLiteral("book-sessions-chart"));
    chart->setAccessibleName(QStringLiteral("Chart of sessions across ") + b.title + QStringLiteral(". ") + takeaway);
    body = chart;
  } else {
    body = notReadyNotice(b, true, parent);
  }
  InsightTableData table{{QStringLiteral("Session"), QStringLiteral("Listened"), QStringLiteral("From"), QStringLiteral("To")}, {1, 2, 3}, {}};
  // Runs backwards so that the newest session heads the table, while the chart reads from oldest
  // to newest. Subtracting firstShown finds the span that belongs to the session.
  for (int i = n - 1; i >= firstShown; --i) {
    const auto& s = b.sessions[static_cast<size_t>(i)];
    const auto& span = spans[static_cast<size_t>(i - firstShown)];
    table.rows.push_back({dayOf(s.startedAt, today), Fmt::duration(s.totalPlayedMs), Fmt::percent(span.from), Fmt::percent(span.to)});
  }
  return new InsightCard({QStringLiteral("Sessions across the book"), takeaway, body, std::move(table), nullptr, embedded,
                          QStringLiteral("book-sessions")},
                         parent);
}

// Works out pauses and rewinds per hour over the whole session list, then charts the last 80
// sessions at most. The body is a notice, a chart or a "none recorded" line, depending on how much
// there is to show.
QWidget* buildPauses(const BookInsights& b, const LocalDate& today, bool embedded, QWidget* parent) {
  const int n = static_cast<int>(b.sessions.size());
  const int firstShown = std::max(0, n - kShownSessions);
  qint64 played = 0, pauses = 0, rewinds = 0;
  std::optional<insights::BookSessionPoint> most;
  for (const auto& s : b.sessions) {
    played += s.totalPlayedMs;
    pauses += s.pauseCount;
    rewinds += s.seekBackCount;
    // The strict comparison keeps the earliest session when several tie for the most rewinds. The
    // first session seeds the value even with no rewinds, so the count is tested again before it
    // is mentioned.
    if (!most || s.seekBackCount > most->seekBackCount) most = s;
  }
  QString takeaway;
  // With nothing played there is no hourly rate to give, and the division below would be by zero.
  if (played < 1) {
    takeaway = QStringLiteral("Pauses and rewinds per session show up here.");
  } else {
    // Milliseconds to hours: 5,400,000 ms is 1.5 hours, so 12 pauses come out as 8 per hour.
    const double hours = static_cast<double>(played) / 3'600'000.0;
    const QString p = Fmt::rate(static_cast<double>(pauses) / hours), r = Fmt::rate(static_cast<double>(rewinds) / hours);
    // Singular or plural is chosen from the formatted text, not the raw rate, so the noun agrees
    // with the number the reader sees after any rounding.
    takeaway = p + (p == QStringLiteral("1") ? QStringLiteral(" pause and ") : QStringLiteral(" pauses and ")) + r +
               (r == QStringLiteral("1") ? QStringLiteral(" rewind") : QStringLiteral(" rewinds")) +
               QStringLiteral(" per hour of listening.");
    if (most && most->seekBackCount > 0) {
      takeaway += QStringLiteral(" Most rewinds in one session: ") + Fmt::count(static_cast<double>(most->seekBackCount)) +
                  QStringLiteral(", on ") + dayOf(most->startedAt, today) + u'.';
    }
  }
  const bool ready = insights::isEngagementTrendEligible(b.sessionCount, b.listenedMs);
  QWidget* body = nullptr;
  if (!ready) {
    // No ring here: the sessions card just above shows it under the same condition, and the two
    // would repeat each other.
    body = notReadyNotice(b, false, parent);
  } else if (pauses + rewinds > 0) {
    VnBarChart::Spec spec;
    // The chart calls the label callbacks after this function has returned, when b may be gone, so
    // they capture copies of this vector. Its indices match the bars, starting at 0 for the first
    // shown session.
    std::vector<insights::BookSessionPoint> shown(b.sessions.begin() + firstShown, b.sessions.end());
    // A bar's height is pauses and rewinds added together; the value text below gives the two
    // apart.
    for (const auto& s : shown) spec.values.push_back(static_cast<double>(s.pauseCount + s.seekBackCount));
    spec.semanticLabel = QStringLiteral("Bar chart of pauses and rewinds in each session of ") + b.title + QStringLiteral(". ") + takeaway;
    spec.barLabel = [shown, today](int i) { return Fmt::dayMonth(Fmt::local(shown[static_cast<size_t>(i)].startedAt), today); };
    spec.tickLabel = [](double v) { return Fmt::count(v); };
    spec.valueText = [shown](int i) {
      return InsightsCopy::pausesTip(shown[static_cast<size_t>(i)].pauseCount, shown[static_cast<size_t>(i)].seekBackCount);
    };
    spec.detailText = [shown, today](int i) {
      const auto& s = shown[static_cast<size_t>(i)];
      return dayOf(s.startedAt, today) + QStringLiteral(", ") + Fmt::duration(s.totalPlayedMs);
    };
    spec.height = 180;
    spec.maxBarLabels = 4;
    spec.minTop = 3;
    auto* chart = new VnBarChart(std::move(spec), parent);
    chart->setObjectName(QStringLiteral("book-pauses-chart"));
    body = chart;
  } else {
    body = makeInsightNotice(QStringLiteral("No pauses or rewinds recorded for this book."), 80, nullptr, parent);
  }
  InsightTableData table{{QStringLiteral("Session"), QStringLiteral("Listened"), QStringLiteral("Pauses"), QStringLiteral("Rewinds")}, {1, 2, 3}, {}};
  for (int i = n - 1; i >= firstShown; --i) {
    const auto& s = b.sessions[static_cast<size_t>(i)];
    table.rows.push_back({dayOf(s.startedAt, today), Fmt::duration(s.totalPlayedMs), Fmt::count(static_cast<double>(s.pauseCount)),
                          Fmt::count(static_cast<double>(s.seekBackCount))});
  }
  return new InsightCard({QStringLiteral("Pauses and rewinds"), takeaway, body, std::move(table), nullptr, embedded,
                          QStringLiteral("book-pauses")},
                         parent);
}

// A missing score means the question was skipped, which is not the same as a low rating. The
// default case takes 5 along with any value outside 1 to 4.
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

QWidget* buildCheckpointRow(const insights::CheckpointPoint& c, qint64 durationMs, const LocalDate& today, QWidget* parent) {
  const InsightsTokens tokens = InsightsTokens::of(parent);
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 10, 0, 10);
  line->setSpacing(16);
  // A skipped checkpoint becomes 0, which leaves all five squares in the empty colour.
  const qint64 score = c.selfScore.value_or(0);
  auto* squares = new kit::PaintLayer(
      QStringLiteral("checkpoint-score"),
      [score](QPainter& p, const QRectF& r) {
        const ChartStyle style = chartStyleOf(dynamic_cast<QWidget*>(p.device()));
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 5; ++i) kit::drawBox(p, QRectF(r.left() + 12 * i, r.top() + 6, 8, 8), 2, i < score ? style.accent : style.empty);
      },
      row);
  // Sized to fit the drawing: five squares 12 apart and 8 wide end at 4 × 12 + 8 = 56, and 6 above
  // plus 8 of square leaves 6 below. Change the steps in the lambda and this size together.
  squares->setFixedSize(56, 20);
  line->addWidget(squares, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->setSpacing(2);
  const QString word = ratingWord(c.selfScore);
  const QString where = InsightsCopy::checkpointWhere(c.sectionStartMs, durationMs);
  const QString when = dayOf(c.askedAt, today);
  // Trimmed first, so a note of nothing but spaces counts as none and gives neither an empty pair
  // of quotes nor a spoken "Note:".
  const QString note = c.mainPointNote.value_or(QString()).trimmed();
  col->addWidget(kit::makeStyledLabel(word, tokens.cardTitle().withSize(14), row));
  col->addWidget(kit::makeStyledLabel(where + QStringLiteral(". ") + when + u'.', tokens.note(), row));
  if (!note.isEmpty()) col->addWidget(kit::makeStyledLabel(u'“' + note + u'”', tokens.takeaway(), row, true));
  line->addLayout(col, 1);
  // Speaks the row as one phrase, since the squares carry the score by colour alone. A score of 3
  // begins "Engaged, 3 of 5."; a skipped one leaves the number out.
  row->setAccessibleName(word + (c.selfScore ? QStringLiteral(", %1 of 5").arg(*c.selfScore) : QString()) + QStringLiteral(". ") +
                         where + QStringLiteral(". ") + when + u'.' + (note.isEmpty() ? QString() : QStringLiteral(" Note: ") + note));
  return row;
}

// The checkpoints card with its show-all switch.
class CheckpointsCard final : public QWidget {
 public:
  // Takes the book by value and keeps it, because the show-all button builds the card again long
  // after the caller's snapshot may have been replaced. The layout has to be set before build(),
  // which fetches it back through layout().
  CheckpointsCard(BookInsights book, LocalDate today, bool embedded, QWidget* parent)
      : QWidget(parent), book_(std::move(book)), today_(today), embedded_(embedded) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    build();
  }

 private:
  // Empties the column and makes the whole card anew from the kept book and the expanded_ flag.
  // The cast holds because the constructor installs a QVBoxLayout.
  void build() {
    auto* col = static_cast<QVBoxLayout*>(layout());
    clearLayout(col);
    auto* body = new QWidget(this);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const size_t shown = expanded_ ? book_.checkpoints.size() : std::min<size_t>(book_.checkpoints.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
      if (i > 0) rows->addWidget(makeDivider(body));
      rows->addWidget(buildCheckpointRow(book_.checkpoints[i], book_.durationMs, today_, body));
    }
    QWidget* footer = nullptr;
    // Matches the limit of 5 above: exactly 5 checkpoints are all visible and need no button,
    // while 6 show 5 rows and the button.
    if (book_.checkpoints.size() >= 6) {
      auto* more = new kit::VnTextButton(
          expanded_ ? QStringLiteral("Show fewer") : InsightsCopy::showAllCheckpoints(static_cast<qint64>(book_.checkpoints.size())));
      more->setObjectName(QStringLiteral("book-checkpoints-more"));
      more->setOnPressed([this] {
        expanded_ = !expanded_;
        // Queued because build() clears away the card that holds the very button being pressed, so
        // the click handler must finish first. With this as the context object, Qt drops the call
        // if the card is destroyed in the meantime.
        QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
      });
      footer = more;
    }
    col->addWidget(new InsightCard({QStringLiteral("Comprehension checkpoints"), InsightsCopy::checkpoints(book_), body,
                                    std::nullopt, footer, embedded_, QStringLiteral("book-checkpoints")},
                                   this));
  }

  BookInsights book_;
  LocalDate today_;
  bool embedded_;
  // Survives build() but not a rebuild of the surrounding detail, which creates a new
  // CheckpointsCard that starts collapsed.
  bool expanded_ = false;
};

// Puts the detail together for one snapshot. With a header, the title block and the forecast stand
// on separate lines; without one, the compact progress line carries both ring and forecast. A book
// never played gets a single notice in place of the cards.
QWidget* buildDetailBody(services::Registry& registry, const BookInsights& b, bool embedded, bool header, QWidget* parent) {
  // Read once and passed to every builder, so the cards agree on what today is even when they are
  // built around midnight.
  const LocalDate today = registry.read(insightsTodayProvider);
  const std::optional<BookProgress> progress = progressFor(registry, b.bookId);
  const QString forecast = InsightsCopy::forecast(progress, today);
  const bool played = b.sessionCount != 0;
  auto* detail = new QWidget(parent);
  detail->setObjectName(QStringLiteral("book-detail-") + b.bookId);
  auto* col = new QVBoxLayout(detail);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (header) {
    col->addWidget(buildHeader(b, progress, detail));
    col->addSpacing(20);
    if (!forecast.isEmpty()) {
      auto* lead = kit::makeStyledLabel(forecast, InsightsTokens::of(parent).lead(), detail, true);
      lead->setObjectName(QStringLiteral("book-forecast"));
      col->addWidget(lead);
      col->addSpacing(24);
    }
  } else if (played) {
    // Reached for a played book without a header. An unplayed one skips this line too, as it would
    // have little to say beside the notice below.
    col->addWidget(buildProgressLine(b, progress, forecast, detail));
    col->addSpacing(24);
  }
  std::vector<QWidget*> cards;
  if (played) {
    cards = {buildStats(b, today, embedded, detail), buildSessions(b, today, embedded, detail), buildPauses(b, today, embedded, detail),
             new CheckpointsCard(b, today, embedded, detail)};
  } else {
    cards = {makeInsightNotice(QStringLiteral("Play this book and its listening shows up here: where each session started and "
                                              "stopped, pauses and rewinds, and your checkpoints."),
                               60, nullptr, detail)};
  }
  for (size_t i = 0; i < cards.size(); ++i) {
    if (i > 0) {
      col->addSpacing(24);
      // Embedded cards are set apart by a divider with 24 on either side; otherwise a single gap
      // of 24 does. The test on i keeps a divider from appearing above the first card.
      if (embedded) {
        col->addWidget(makeDivider(detail));
        col->addSpacing(24);
      }
    }
    col->addWidget(cards[i]);
  }
  return detail;
}

QWidget* detailLoading(QWidget* parent) {
  auto* blocks = new QWidget;
  auto* col = new QVBoxLayout(blocks);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(24);
  // These blocks start without a parent; adding them to the column makes them children of the
  // widget that owns the layout.
  for (int h : {96, 120, 240}) col->addWidget(new kit::Skeleton(std::nullopt, h, 12));
  auto* scope = new kit::SkeletonScope(blocks, parent);
  scope->setObjectName(QStringLiteral("book-detail-loading"));
  scope->setAccessibleName(QStringLiteral("Loading"));
  return scope;
}

}  // namespace

// Returns a widget that follows the book's provider and swaps between the loading blocks, the
// built detail and an error notice with a retry button. The callbacks keep the registry by
// reference and parent as a raw pointer, so both must outlive the returned widget, which is
// created under that same parent.
QWidget* makeBookInsightsDetail(services::Registry& registry, const QString& bookId, bool embedded, bool header, QWidget* parent) {
  const auto provider = insights::insightsBookProvider(bookId);
  auto* sticky = new StickyAsync<BookInsights>(
      registry, provider,
      [&registry, embedded, header, parent](const BookInsights& b) { return buildDetailBody(registry, b, embedded, header, parent); },
      [parent] { return detailLoading(parent); },
      [&registry, bookId, parent](std::exception_ptr) {
        auto* retry = new kit::VnTextButton(QStringLiteral("Try again"));
        retry->setObjectName(QStringLiteral("book-detail-retry"));
        // Captures its own copy of the id, as the button is pressed after this function has
        // returned. Invalidating the provider drops the failed result so the book is asked for
        // again.
        retry->setOnPressed([&registry, bookId] { registry.invalidate(insights::insightsBookProvider(bookId)); });
        auto* notice = makeInsightNotice(QStringLiteral("This book's listening could not be loaded."), 80, nullptr, parent);
        // The cast is unchecked and depends on makeInsightNotice laying its content out in a
        // QHBoxLayout. If that layout changed its type, this line would still compile.
        static_cast<QHBoxLayout*>(notice->layout())->addWidget(retry, 0, Qt::AlignVCenter);
        return notice;
      },
      parent);
  sticky->setObjectName(QStringLiteral("book-insights-") + bookId);
  // buildDetailBody also reads the progress list, for the time left and the forecast, but the
  // widget above is bound to the book's own provider. Without this watch those texts would go
  // stale when the list arrives later or changes.
  registry.watch(insights::insightsBookProgressProvider, sticky, [sticky](const auto&) { sticky->rebuild(); });
  return sticky;
}

InsightsBooksSplit::InsightsBooksSplit(services::Registry& registry, std::optional<QString> bookId, QWidget* parent)
    : QWidget(parent), registry_(registry), bookId_(std::move(bookId)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  // The widget has not been laid out yet, so its own width means nothing and the parent's stands
  // in; resizeEvent corrects a wrong guess. It must be set before the sticky widget is made, since
  // build() reads it.
  wide_ = parent && parent->width() >= kSplitWidth;
  auto* sticky = rangeSticky<BookBreakdown>(
      registry, insightsBooksInRangeProvider, [this](const BookBreakdown& b) { return build(b); },
      [this] { return makeChartPlaceholder(320, this); }, this);
  sticky_ = sticky;
  col->addWidget(sticky);
  registry.watch(insightsViewProvider, this, [this](const InsightsView& view) {
    if (const auto* books = std::get_if<InsightsBooksView>(&view)) {
      // Rebuilds when the chosen book differs, so a repeated notice of the same view costs
      // nothing. Other kinds of view are ignored and leave bookId_ as it was.
      if (books->bookId != bookId_) {
        bookId_ = books->bookId;
        rebuild();
      }
    }
  });
}

// Makes the whole content for one breakdown: list and detail side by side when wide, otherwise a
// back button above the detail.
QWidget* InsightsBooksSplit::build(const BookBreakdown& breakdown) {
  std::optional<QString> selected = bookId_;
  // With no book chosen, the first of the breakdown is shown, and bookId_ stays empty so that the
  // choice follows the range when it changes. A chosen book is kept even if it has no time in the
  // range. The notice below therefore needs both no choice and no books.
  if (!selected && !breakdown.books.empty()) selected = breakdown.books.front().id;
  QWidget* detail = nullptr;
  if (!selected) {
    detail = makeInsightNotice(InsightsCopy::noBooksIn(breakdown.range), 80, nullptr, this);
  } else {
    // Created under this rather than under content, because the detail's callbacks hold on to that
    // parent and content is replaced on a rebuild. Adding the detail to a layout below moves it
    // under content.
    detail = makeBookInsightsDetail(registry_, *selected, false, true, this);
    detail->setProperty("vnKey", QStringLiteral("detail-") + *selected);
  }
  auto* content = new QWidget(this);
  if (wide_) {
    content->setObjectName(QStringLiteral("insights-books-split"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    auto* list = new BookListPanel(registry_, breakdown, selected, expanded_, [this] {
      // The flag lives here, outside the panel, so it survives the rebuild that replaces the list.
      // That rebuild is queued because the pressed button sits inside the list being replaced.
      expanded_ = !expanded_;
      QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    }, content);
    list->setFixedWidth(280);
    row->addWidget(list, 0, Qt::AlignTop);
    row->addWidget(detail, 1, Qt::AlignTop);
  } else {
    content->setObjectName(QStringLiteral("insights-books-stacked"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    auto* back = new kit::VnTextButton(QStringLiteral("All books"), content);
    back->setObjectName(QStringLiteral("insights-back"));
    back->setIcon(kChevronLeft);
    // The narrow layout has no list to pick from, so this button leads back to the overview, as
    // the "All books" row does in the wide one.
    back->setOnPressed([this] { views(registry_).overview(); });
    col->addWidget(back, 0, Qt::AlignLeft);
    col->addWidget(detail);
  }
  return content;
}

// The cast is unchecked, so its type must stay the one the constructor stored in sticky_: a
// StickyAsync over BookBreakdown.
void InsightsBooksSplit::rebuild() { static_cast<StickyAsync<BookBreakdown>*>(sticky_)->rebuild(); }

// Escape leaves for the overview and returns early, which keeps the event accepted so that no
// parent widget acts on it too. Other keys go to QWidget, which lets them travel on to the parent.
void InsightsBooksSplit::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    views(registry_).overview();
    return;
  }
  QWidget::keyPressEvent(e);
}

void InsightsBooksSplit::resizeEvent(QResizeEvent*) {
  const bool wide = width() >= kSplitWidth;
  // Most resizes stay on one side of kSplitWidth and must not cost a rebuild, which happens just
  // when the width crosses it.
  if (wide == wide_) return;
  wide_ = wide;
  // Queued so that the children are not replaced in the middle of the resize. wide_ is already
  // updated, so further resizes on the same side queue nothing more.
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

}  // namespace vn::insightsscreen
