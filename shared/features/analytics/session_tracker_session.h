// The recorder's record of its open session; owned by the recorder and never
// handed out. Times are Unix milliseconds, positions book milliseconds.
#pragma once

#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/db/tables/listening.h"
#include "shared/features/analytics/session_tracker.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vn::analytics {

struct SessionTrackerNotifier::OpenSession {
  QString id;
  QString bookId;
  std::optional<QString> title;
  qint64 startedAtMs = 0;
  QString dayKey;  // the local day of the start; every daily total goes there
  std::optional<audio::ChapterTimeline> timeline;
  qint64 durationMs = 0;
  qint64 startPositionMs = 0;
  double speed = 1.0;
  qint64 lastPositionMs = 0;
  std::optional<qint64> playingSince;  // absent while paused
  std::optional<qint64> pausedAt;      // absent while playing
  qint64 lastFlushAtMs = 0;
  qint64 playedMs = 0;
  qint64 pauseCount = 0;
  qint64 seekBackCount = 0;
  qint64 readAlongMs = 0;
  qint64 coverMs = 0;
  qint64 lyricsMs = 0;
  std::optional<qint64> rangeStart;  // the stretch being heard; absent while paused
  std::vector<std::pair<qint64, qint64>> closedRanges;  // heard, words not yet counted
  qint64 lastEventPositionMs = 0;
  std::vector<db::ProgressEventsCompanion> pendingEvents;
  qint64 flushedReadAlongMs = 0;
  qint64 flushedMinutes = 0;
  std::optional<std::pair<qint64, qint64>> lastSeekBack;     // (at, target)
  std::optional<std::pair<qint64, qint64>> lastSmartRewind;  // (at, landing)

  SessionState state() const;
};

}  // namespace vn::analytics
