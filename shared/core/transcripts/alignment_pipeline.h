// AlignmentPipeline::regroup: where a transcript's lines break. Lines end
// after sentence ends and long pauses, hold at most 24 words, and very short
// lines fold into the line before. The engine regroups before it writes a
// transcript and the player's loader regroups what it reads, so the reader
// always shows lines made by this one rule.
#pragma once

#include "shared/core/transcripts/transcript_word.h"

namespace vn::transcripts {

class AlignmentPipeline {
 public:
  static constexpr qint64 kPauseBreakMs = 1400;
  static constexpr int kClauseMinimumWords = 14;
  static constexpr int kCharacterBudget = 180;
  static constexpr int kLongestLineWords = 24;
  static constexpr int kSplitWindowWords = 12;
  static constexpr int kHighestSplitIndex = 23;
  static constexpr qint64 kClauseBonusMs = 200;
  static constexpr int kTinyLineWords = 6;  // lines shorter than this join the one before

  // The words (each with "w", "s", "e"; other members pass through) grouped
  // into non-empty lines, in input order. Pure.
  static TranscriptLines regroup(const TranscriptWords& words);
};

}  // namespace vn::transcripts
