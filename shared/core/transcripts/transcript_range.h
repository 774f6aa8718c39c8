// TranscriptRange and FailedAttempt, the half-open millisecond stretches of a
// coverage state, and the merge, cut and gap rules the coverage is built on.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QtGlobal>

#include <optional>
#include <vector>

namespace vn::transcripts {

// Completed stretches this close or closer count as one.
inline constexpr qint64 kMergeToleranceMs = 100;
// A leftover of a cut shorter than this is dropped.
inline constexpr qint64 kMinLeftoverMs = 100;

// [startMs, endMs) in chapter milliseconds.
struct TranscriptRange {
  qint64 startMs = 0;
  qint64 endMs = 0;

  bool operator==(const TranscriptRange&) const = default;
  qint64 lengthMs() const { return endMs - startMs; }

  // {"startMs": integer, "endMs": integer}.
  nlohmann::ordered_json toJson() const;
  // Both members integral numbers (never strings) with 0 <= start < end.
  static std::optional<TranscriptRange> fromJson(const nlohmann::ordered_json& value);
};

// A stretch that failed, and on how many passes; 3 runs means it was given
// up and filled as a hole.
struct FailedAttempt {
  static constexpr int kGivenUpRuns = 3;

  qint64 startMs = 0;
  qint64 endMs = 0;
  int runs = 1;

  bool operator==(const FailedAttempt&) const = default;

  // {"startMs", "endMs", "runs"}.
  nlohmann::ordered_json toJson() const;
  // Integral members with 0 <= start < end and runs >= 1.
  static std::optional<FailedAttempt> fromJson(const nlohmann::ordered_json& value);
};

using TranscriptRanges = std::vector<TranscriptRange>;

// Drops empty ranges, sorts by start then end, and joins ranges that start
// at most 100 ms after the current one ends.
TranscriptRanges mergeRanges(TranscriptRanges ranges);
// Cuts one range out of every range of `list` it overlaps, keeping only
// leftovers of at least 100 ms; list order is kept and nothing is merged.
TranscriptRanges cutRange(const TranscriptRanges& list, const TranscriptRange& cut);
// Applies cutRange once per range of `cuts`, in order.
TranscriptRanges cutRanges(TranscriptRanges list, const TranscriptRanges& cuts);
// The parts of [startMs, endMs) that no range of the merged list holds.
TranscriptRanges gapsIn(qint64 startMs, qint64 endMs, const TranscriptRanges& merged);

}  // namespace vn::transcripts
