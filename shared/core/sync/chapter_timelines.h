// Chapter timelines as bundles carry them: one (start, duration) segment per
// chapter. Read-along data made against the exporting side's chapters is
// moved onto the importing side's chapters through them.
#pragma once

#include <QtGlobal>

#include <vector>

namespace vn::sync {

struct TimelineSegment {
  qint64 startMs = 0;
  qint64 durationMs = 0;

  bool operator==(const TimelineSegment&) const = default;
};

using Timeline = std::vector<TimelineSegment>;

// Not empty, starts at 0, no negative duration, each segment where the one
// before ends. Zero-length segments are allowed.
bool isValidTimeline(const Timeline& timeline);

// Same count, and durations within 50 ms segment by segment.
bool timelinesCompatible(const Timeline& a, const Timeline& b);

// A position keeps its distance from its chapter's start, clipped to the
// target chapter's length; negative positions are returned as they are.
// Throws WireArgumentError ("timelines must be non-empty and the same
// length") for timelines that cannot be paired.
qint64 rebaseMs(qint64 positionMs, const Timeline& source, const Timeline& target);

inline constexpr qint64 kTimelineToleranceMs = 50;

}  // namespace vn::sync
