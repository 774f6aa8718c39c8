// The recorder's bookkeeping of heard time (samples, heard stretches,
// position events) and its writes of the open session.
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/analytics/words_read_calculator.h"
#include "shared/features/analytics/session_clock.h"
#include "shared/features/analytics/session_tracker.h"
#include "shared/features/analytics/session_tracker_session.h"

#include <algorithm>
#include <cmath>

namespace vn::analytics {

// Gathers heard time in the open session's record and writes it to the database. Each sample()
// credits played time, moves the last position, cuts the heard stretch where the book position
// jumped, and lets stepEvents() queue position events. flush() turns the gathered stretches into
// words through wordsFor(), stores everything in one transaction and then drops what it wrote. The
// record keeps running totals, and its flushed fields remember what the daily totals already hold,
// so a flush adds just the difference. A last sample() has to come before stopPlaying(), which
// clears playingSince and so makes later samples return at once.
SessionState SessionTrackerNotifier::OpenSession::state() const {
  SessionState st;
  st.sessionId = id;
  st.bookId = bookId;
  st.title = title;
  st.playedMs = playedMs;
  st.thresholdReached = playedMs >= kMeaningfulSessionMs;
  st.startPositionMs = startPositionMs;
  st.durationMs = durationMs;
  st.pauseCount = pauseCount;
  st.seekBackCount = seekBackCount;
  st.readAlongMs = readAlongMs;
  st.speed = speed;
  st.coverMs = coverMs;
  st.lyricsMs = lyricsMs;
  if (timeline) st.startChapterIndex = timeline->chapterForGlobalPosition(startPositionMs).first;
  return st;
}

void SessionTrackerNotifier::sample(OpenSession& s, qint64 nowMs, qint64 positionMs) {
  if (!s.playingSince) return;
  const qint64 wallMs = nowMs - *s.playingSince;
  if (wallMs < 0) {
    // The clock went back: crediting goes on from the new time.
    s.playingSince = nowMs;
    return;
  }
  if (wallMs == 0) return;
  const qint64 credited = creditedPlayedMs(s.lastPositionMs, positionMs, wallMs, s.speed);
  s.playedMs += credited;
  // A move that differs from the credited time is a jump, so the heard stretch is split. With the
  // last position at 100000, a new one at 400000 and 5000 credited, the old stretch ends at 100000
  // and a new one starts at 395000. This must come before lastPositionMs is moved, because
  // closeRange() takes it as the end of the old stretch.
  if (positionMs - s.lastPositionMs != credited) {
    // The credited time is taken to lie just before the new position.
    closeRange(s);
    openRange(s, std::max<qint64>(positionMs - credited, 0));
  }
  s.lastPositionMs = positionMs;
  stepEvents(s, nowMs);
  // An unknown lifecycle state counts as foreground. The split between lyrics and cover uses the
  // elapsed wall time, not the credited time, so the two need not add up to playedMs.
  const bool foreground = !lifecycle_ || lifecycle_ == lifecycle::AppLifecycleState::resumed;
  if (mode_ == audio::PlayerMode::lyrics && foreground) {
    s.readAlongMs += wallMs;
    s.lyricsMs += wallMs;
  } else {
    s.coverMs += wallMs;
  }
  s.playingSince = nowMs;
}

void SessionTrackerNotifier::openRange(OpenSession& s, qint64 positionMs) {
  s.rangeStart = positionMs;
  // The event stride counts from the new start, so the skipped part of the book gives no events.
  s.lastEventPositionMs = positionMs;
}

void SessionTrackerNotifier::closeRange(OpenSession& s) {
  // A stretch in which the position did not advance is dropped.
  if (s.rangeStart && *s.rangeStart < s.lastPositionMs) s.closedRanges.emplace_back(*s.rangeStart, s.lastPositionMs);
  s.rangeStart.reset();
}

void SessionTrackerNotifier::stepEvents(OpenSession& s, qint64 nowMs) {
  if (!s.rangeStart) return;
  // One long sample can cross several strides. At speed 1.5, going from 0 to 150000 adds an event
  // at 60000 stamped 60000 ms before now and one at 120000 stamped 20000 ms before now; the last
  // 30000 wait for a later sample.
  while (s.lastPositionMs - s.lastEventPositionMs >= kEventStrideMs) {
    // Stamped when that point of the book was reached.
    const qint64 back = static_cast<qint64>(
        std::llround(static_cast<double>(s.lastPositionMs - s.lastEventPositionMs - kEventStrideMs) / s.speed));
    s.lastEventPositionMs += kEventStrideMs;
    addEvent(s, s.lastEventPositionMs, nowMs - back);
  }
}

void SessionTrackerNotifier::stopPlaying(OpenSession& s, qint64 atMs) {
  s.playingSince.reset();
  stopTicker();
  // The rest since the last event gets its own event if it is at least 5 s long. This runs before
  // closeRange(), which clears the rangeStart tested here.
  if (s.rangeStart && s.lastPositionMs - s.lastEventPositionMs >= kLastEventMinMs) {
    addEvent(s, s.lastPositionMs, atMs);
    s.lastEventPositionMs = s.lastPositionMs;
  }
  closeRange(s);
}

void SessionTrackerNotifier::addEvent(OpenSession& s, qint64 positionMs, qint64 atMs) {
  // Without a known duration no event is stored, though the callers still move lastEventPositionMs
  // on.
  if (s.durationMs <= 0) return;
  db::ProgressEventsCompanion event;
  event.sessionId = s.id;
  event.bookId = s.bookId;
  event.recordedAt = QDateTime::fromMSecsSinceEpoch(atMs);
  event.positionMs = positionMs;
  event.totalDurationMs = s.durationMs;
  s.pendingEvents.push_back(std::move(event));
}

// Counts the words between two book positions, cutting the stretch at chapter borders because the
// calculator is asked per chapter with positions relative to its start. An empty or reversed
// stretch gives 0.
QCoro::Task<qint64> SessionTrackerNotifier::wordsFor(const OpenSession& s, qint64 fromMs, qint64 toMs) {
  if (fromMs >= toMs) co_return 0;
  // The lambdas below capture this copy, which keeps the database alive for as long as they exist.
  std::shared_ptr<db::AppDatabase> database = parts_.db;
  WordSources sources;
  sources.wordsPerMinute = [database](QString bookId) -> QCoro::Task<std::optional<double>> {
    db::AnalyticsDao dao(*database);
    auto reading = dao.getBookWordCount(std::move(bookId));
    const std::optional<db::BookWordCount> counts = co_await std::move(reading);
    co_return counts ? counts->wordsPerMinute : std::nullopt;
  };
  // The books folder the calculator reads.
  sources.bookTranscriptPath = [database, paths = parts_.words->paths()](QString bookId) -> QCoro::Task<std::optional<QString>> {
    auto reading = database->bookDao().findById(std::move(bookId));
    const std::optional<db::Book> book = co_await std::move(reading);
    if (!book) co_return std::nullopt;
    co_return storage::resolvedTranscriptPath(*paths, *book);
  };
  WordsReadCalculator& calc = *parts_.words;
  qint64 words = 0;
  // Without chapters the whole book is treated as chapter 0, so book positions serve as chapter
  // positions.
  if (!s.timeline || s.timeline->chapters().empty()) {
    QCoro::Task<qint64> counting = calc.wordsForSession(s.bookId, 0, toMs, fromMs, sources);
    co_return co_await std::move(counting);
  }
  const audio::ChapterTimeline& timeline = *s.timeline;
  const int count = static_cast<int>(timeline.chapters().size());
  // With chapters starting at 0 and 600000, the stretch 550000 to 700000 is counted as 550000 to
  // 600000 in the first and 0 to 100000 in the second. Moving fromMs to each border keeps the
  // parts from overlapping.
  for (int i = timeline.chapterForGlobalPosition(fromMs).first; fromMs < toMs && i < count; ++i) {
    const db::BookChapter& chapter = timeline.chapters()[static_cast<size_t>(i)];
    const qint64 start = timeline.globalPositionForChapter(i, 0);
    // The last chapter reaches to the end of the stretch, so time beyond its listed duration is
    // still counted.
    const qint64 end = i == count - 1 ? toMs : start + chapter.durationMs;
    const qint64 m = std::min(toMs, end);
    if (fromMs < m) {
      QCoro::Task<qint64> counting =
          calc.wordsForSession(s.bookId, static_cast<int>(chapter.chapterIndex), m - start, fromMs - start, sources);
      words += co_await std::move(counting);
      fromMs = m;
    }
  }
  co_return words;
}

QCoro::Task<void> SessionTrackerNotifier::flush(Session session, qint64 atMs) {
  // The session pointer is held by value in the coroutine, so this reference stays valid across
  // every co_await below.
  OpenSession& s = *session;
  std::vector<std::pair<qint64, qint64>> ranges = s.closedRanges;
  // The stretch still being heard is counted up to the last position, so ranges can be one entry
  // longer than closedRanges.
  if (s.rangeStart && *s.rangeStart < s.lastPositionMs) ranges.emplace_back(*s.rangeStart, s.lastPositionMs);
  qint64 words = 0;
  for (const auto& [from, to] : ranges) {
    QCoro::Task<qint64> counting = wordsFor(s, from, to);
    words += co_await std::move(counting);
  }
  const qint64 minutes = static_cast<qint64>(std::llround(static_cast<double>(s.playedMs) / 60'000.0));
  // Minutes are rounded on the session total, not per flush. Three flushes 20 s apart give totals
  // of 0, 1 and 1 minutes, so they add 0, 1 and 0; rounding each 20 s by itself would add nothing.
  const qint64 minutesDelta = minutes - s.flushedMinutes;
  const qint64 readAlongDelta = s.readAlongMs - s.flushedReadAlongMs;
  std::vector<db::ProgressEventsCompanion> events = s.pendingEvents;

  db::SessionUpdate row;
  // The session row takes totals and is overwritten by each flush, while the daily row is added to
  // and must get differences only.
  row.endedAt = QDateTime::fromMSecsSinceEpoch(atMs);
  row.endPositionMs = s.lastPositionMs;
  row.totalPlayedMs = s.playedMs;
  row.thresholdReached = s.playedMs >= kMeaningfulSessionMs;
  row.pauseCount = s.pauseCount;
  row.seekBackCount = s.seekBackCount;
  row.readAlongMs = s.readAlongMs;
  row.playbackSpeed = s.speed;
  row.coverMs = s.coverMs;
  row.lyricsMs = s.lyricsMs;
  std::optional<db::DailyWordsDelta> daily;
  if (words > 0 || readAlongDelta > 0 || minutesDelta > 0) {
    daily = db::DailyWordsDelta{words, 0, std::max<qint64>(readAlongDelta, 0), std::max<qint64>(minutesDelta, 0)};
  }
  db::AppDatabase& database = *parts_.db;
  const QString id = s.id;
  const QString dayKey = s.dayKey;
  QCoro::Task<void> writing =
      database.transaction([&database, id, row, dayKey, daily, events](db::SqlExecutor& tx) -> QCoro::Task<void> {
        db::AnalyticsDao dao(database, tx);
        auto updating = dao.updateSession(id, row);
        co_await std::move(updating);
        if (daily) {
          auto adding = dao.addToDailyWords(dayKey, *daily);
          co_await std::move(adding);
        }
        auto inserting = dao.insertProgressEvents(events);
        co_await std::move(inserting);
      });
  // If the write throws, nothing below runs, so the stretches, events and differences stay pending
  // for the next flush.
  co_await std::move(writing);

  // Only what the write carried is dropped: later samples stay pending.
  s.closedRanges.erase(s.closedRanges.begin(),
                       s.closedRanges.begin() + static_cast<std::ptrdiff_t>(std::min(s.closedRanges.size(), ranges.size())));
  // The open stretch restarts at the last position, so its words are not counted again.
  if (s.rangeStart) s.rangeStart = s.lastPositionMs;
  s.pendingEvents.erase(s.pendingEvents.begin(), s.pendingEvents.begin() + static_cast<std::ptrdiff_t>(events.size()));
  s.flushedMinutes += std::max<qint64>(minutesDelta, 0);
  s.flushedReadAlongMs = s.readAlongMs;
  s.lastFlushAtMs = atMs;
}

}  // namespace vn::analytics
