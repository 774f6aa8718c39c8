// Window plans, the streaming cursor and the word merging rules.
#include "shared/core/whisper/service/chapter_windows.h"

#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/word_values.h"

#include <algorithm>
#include <stdexcept>

namespace vn::whisper {

using transcripts::TranscriptWords;
using transcripts::wordMs;

// Plans a chapter's windows, follows a stream of unknown length, and merges the words of
// successive windows into one list. A known length is cut up front: 65000 ms gives 0, 30000, 60000
// and 65000. An unknown one goes through the cursor, where the caller takes next(), decodes, and
// reports the real length to accept(). The trimming functions only shorten words in place, while
// appending re-sorts the whole list. Word times are read and written through the keys "s" and "e".
std::vector<qint64> windowBoundaries(qint64 durationMs) {
  std::vector<qint64> bounds;
  if (durationMs < 1) return bounds;
  bounds.push_back(0);
  while (bounds.back() < durationMs) bounds.push_back(std::min(durationMs, bounds.back() + kWindowMs));
  return bounds;
}

bool StreamingAudioChunkCursor::accept(qint64 actualDurationMs) {
  if (actualDurationMs < 0 || actualDurationMs > kChunkMs) {
    throw std::invalid_argument("actualDurationMs: must be within the requested chunk window");
  }
  // Both checks come before any change, so a call that throws leaves the position and total as
  // they were.
  if (totalMs_) throw std::logic_error("Cannot advance a completed audio stream");
  positionMs_ += actualDurationMs;
  // A full chunk never ends the stream, even when the audio stops exactly there: 60000 ms takes
  // two full chunks and then accept(0), which sets the total to 60000.
  if (actualDurationMs == kChunkMs) return false;
  totalMs_ = positionMs_;
  return true;
}

namespace {

QString foldedText(const transcripts::TranscriptWord& word) { return transcripts::wordText(word).trimmed().toLower(); }

void sortWords(TranscriptWords& words) {
  std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
    const qint64 as = wordMs(a, "s");
    const qint64 bs = wordMs(b, "s");
    // Equal starts fall back to the end time; words equal in both keep their list order because
    // the sort is stable.
    if (as != bs) return as < bs;
    return wordMs(a, "e") < wordMs(b, "e");
  });
}

}  // namespace

void appendDeduplicatedWords(TranscriptWords& words, const TranscriptWords& newWords) {
  for (const auto& word : newWords) {
    const QString text = foldedText(word);
    const qint64 s = wordMs(word, "s");
    const qint64 e = wordMs(word, "e");
    bool repeat = false;
    // Recomputed for each new word, so words appended earlier in this call count as earlier ones
    // too. With 40 words in the list, indices 28 to 39 are compared.
    const std::size_t from = words.size() > kDedupLookback ? words.size() - kDedupLookback : 0;
    for (std::size_t i = words.size(); i-- > from;) {
      const auto& earlier = words[i];
      if (foldedText(earlier) == text && std::abs(wordMs(earlier, "s") - s) <= kDedupStartMs &&
          std::abs(wordMs(earlier, "e") - e) <= kDedupEndMs) {
        repeat = true;
        break;
      }
    }
    if (!repeat) words.push_back(word);
  }
  sortWords(words);
}

void trimIntoRedo(TranscriptWords& words, qint64 windowStartMs, const TranscriptWords& newWords) {
  // Without new words this stays at the window start, and the test below then cuts straddling
  // words exactly there.
  qint64 first = windowStartMs;
  if (!newWords.empty()) {
    first = wordMs(newWords.front(), "s");
    for (const auto& word : newWords) first = std::min(first, wordMs(word, "s"));
  }
  for (auto& word : words) {
    const qint64 s = wordMs(word, "s");
    const qint64 e = wordMs(word, "e");
    // The cut must fall strictly inside the word, so its length stays positive. With a window at
    // 30000 and a first new word at 30200, a word of 29800-30400 becomes 29800-30200; one of
    // 29800-30100 is left alone.
    if (s < windowStartMs && windowStartMs < e && s < first && first < e) {
      auto changed = word;
      changed["e"] = first;
      word = std::move(changed);
    }
  }
}

bool trimAcross(TranscriptWords& words, qint64 pointMs) {
  bool any = false;
  for (auto& word : words) {
    // Strict on both sides: a word that merely starts or ends at the point is untouched and does
    // not count as a change.
    if (wordMs(word, "s") < pointMs && pointMs < wordMs(word, "e")) {
      auto changed = word;
      changed["e"] = pointMs;
      word = std::move(changed);
      any = true;
    }
  }
  return any;
}

transcripts::TranscriptRanges uncovered(const transcripts::TranscriptCoverage& coverage, qint64 startMs,
                                        qint64 endMs) {
  return transcripts::gapsIn(startMs, endMs, coverage.mergedCompletedRanges());
}

}  // namespace vn::whisper
