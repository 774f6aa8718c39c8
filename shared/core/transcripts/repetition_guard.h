// RepetitionGuard: drops a run of 8 words that repeats a run the chapter
// produced shortly before, a recogniser's loop. One per chapter; it
// remembers the tokens of the words it kept.
#pragma once

#include "shared/core/transcripts/transcript_word.h"

#include <QString>
#include <QStringList>

namespace vn::transcripts {

class RepetitionGuard {
 public:
  static constexpr int kSpan = 8;
  static constexpr int kLookback = 60;
  static constexpr int kHistory = kLookback + kSpan;

  // One window's words in time order, without the repeated runs.
  TranscriptWords filter(const TranscriptWords& words);

  // The tokens of the last words kept, at most 68.
  const QStringList& history() const { return history_; }

  // "w" lower-cased, with everything but a-z, 0-9 and the apostrophe
  // removed; may be empty.
  static QString tokenOf(const TranscriptWord& word);

 private:
  QStringList history_;
};

}  // namespace vn::transcripts
