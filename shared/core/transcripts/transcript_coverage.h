// TranscriptCoverage: what of one chapter's audio has been transcribed, what
// failed, what waits for a redo pass, and which audio the work belongs to.
// It is the content of the chapter's ".transcript.state.json" file.
#pragma once

#include "shared/core/sync/transcript_provenance.h"
#include "shared/core/transcripts/transcript_range.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vn::transcripts {

// An immutable value: every operation returns a new coverage and leaves this
// one alone. Stretches passed to the operations are clamped into
// [0, totalMs] first; an empty stretch changes nothing.
struct TranscriptCoverage {
  static constexpr int kVersion = 3;
  static constexpr int kTimingVersion = 3;
  // The total written while a chapter's length is not known yet (365 days).
  static constexpr qint64 kUnknownTotalMs = 31'536'000'000;

  qint64 totalMs = 0;
  int version = kVersion;
  int timingVersion = kTimingVersion;
  std::optional<QString> canonicalFingerprint;
  std::optional<QString> sourceFingerprint;
  std::optional<QString> sourceTopology;
  qint64 chapterStartMs = 0;
  qint64 chapterEndMs = 0;
  TranscriptRanges completedRanges;
  TranscriptRanges failedRanges;
  bool hadInvalidRanges = false;  // set only by reading; never written
  std::optional<QString> chapterId;
  std::optional<sync::TranscriptProvenance> provenance;
  std::vector<FailedAttempt> failedAttempts;
  TranscriptRanges skippedRanges;

  bool operator==(const TranscriptCoverage&) const = default;

  static TranscriptCoverage empty(std::optional<QString> canonicalFingerprint, qint64 chapterEndMs,
                                  qint64 chapterStartMs, std::optional<QString> sourceFingerprint,
                                  std::optional<QString> sourceTopology, qint64 totalMs);
  // Reads a decoded state object; missing or mistyped members take their
  // defaults (unusable range lists set hadInvalidRanges). Never throws.
  static TranscriptCoverage fromJson(const nlohmann::ordered_json& map);
  // The state object, members in the file's order.
  nlohmann::ordered_json toJson() const;

  // A stretch transcribed and written.
  TranscriptCoverage markCompleted(qint64 startMs, qint64 endMs) const;
  // A stretch that failed; a stretch already done stays done.
  TranscriptCoverage markFailed(qint64 startMs, qint64 endMs) const;
  // A failed stretch that a redo pass is to try again.
  TranscriptCoverage markSkipped(qint64 startMs, qint64 endMs) const;
  // A stretch given up: counted as done and recorded as a hole in the
  // provenance (when there is one).
  TranscriptCoverage markCompletedBy(qint64 startMs, qint64 endMs) const;
  // The end-of-pass bookkeeping of skipped stretches: each gets three passes
  // (runs 1, 2, then given up as a hole); `holes` were found skipped by a
  // redo window that heard no word at all and are given up at once.
  TranscriptCoverage settleFailedRuns(const TranscriptRanges& redone, const TranscriptRanges& holes) const;

  TranscriptCoverage withProvenance(std::optional<sync::TranscriptProvenance> value) const;
  TranscriptCoverage withChapterId(std::optional<QString> value) const;

  // [startMs, endMs) lies inside one done stretch and touches no failed one.
  bool covers(qint64 startMs, qint64 endMs) const;
  bool coversPoint(qint64 ms) const;
  // Whether this stored coverage belongs to the described audio.
  bool matches(const std::optional<QString>& canonicalFingerprint, qint64 chapterEndMs, qint64 chapterStartMs,
               qint64 totalMs, const std::optional<QString>& sourceFingerprint,
               const std::optional<QString>& sourceTopology) const;

  // The chapter is fully transcribed under the current format.
  bool isComplete() const;
  // The end of the done stretch that begins at the chapter start.
  qint64 completedMs() const;
  // The summed length of the done stretches, within [0, totalMs].
  qint64 coveredMs() const;
  TranscriptRanges mergedCompletedRanges() const { return mergeRanges(completedRanges); }
  TranscriptRanges mergedFailedRanges() const { return mergeRanges(failedRanges); }
  // There are failed stretches and each lies inside a skipped stretch.
  bool awaitsRedoOnly() const;
  // Some stretch was given up.
  bool hasHoles() const;

 private:
  std::optional<TranscriptRange> clamp(qint64 startMs, qint64 endMs) const;
  // markFailed on a clamped stretch; none when nothing changes.
  std::optional<TranscriptCoverage> failedWith(const TranscriptRange& stretch, qint64 startMs, qint64 endMs) const;
};

}  // namespace vn::transcripts
