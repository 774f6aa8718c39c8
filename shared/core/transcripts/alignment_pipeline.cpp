// Breaks, cut, longest-line splits and tiny-line merges.
#include "shared/core/transcripts/alignment_pipeline.h"

#include "shared/core/transcripts/word_values.h"

#include <algorithm>

namespace vn::transcripts {

namespace {

using P = AlignmentPipeline;

// Regroups timed words into lines in four passes: mark where lines end, cut there, split lines
// that are too long, and join very short ones to the line before. The words keep their order, and
// none is dropped or repeated. Each pass takes the previous one's result, and regroup fixes their
// order.
QChar lastCharOf(const TranscriptWord& word) {
  const QString text = wordText(word).trimmed();
  return text.isEmpty() ? QChar() : text.back();
}

// Only the last character after trimming counts, so "3.5" ends nothing; a blank word gives a null
// QChar, which matches no mark.
bool hasSentenceEnd(const TranscriptWord& word) {
  const QChar c = lastCharOf(word);
  return c == u'.' || c == u'!' || c == u'?';
}

bool hasClauseMark(const TranscriptWord& word) {
  const QChar c = lastCharOf(word);
  return c == u',' || c == u';' || c == u':';
}

std::vector<bool> computeBreaks(const TranscriptWords& words) {
  std::vector<bool> breaks(words.size(), false);
  int count = 0;
  qint64 chars = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    bool ends = hasSentenceEnd(words[i]);
    if (i + 1 < words.size() && wordMs(words[i + 1], "s") - wordMs(words[i], "e") >= P::kPauseBreakMs) ends = true;
    ++count;
    if (hasClauseMark(words[i]) && count > P::kClauseMinimumWords - 1) ends = true;
    // The extra 1 stands for the space between words, so "word," adds 6.
    chars += wordText(words[i]).trimmed().size() + 1;
    if (chars > P::kCharacterBudget - 1 && count > P::kClauseMinimumWords - 1) ends = true;
    if (ends) {
      breaks[i] = true;
      count = 0;
      chars = 0;
    }
  }
  return breaks;
}

TranscriptLines cut(const TranscriptWords& words, const std::vector<bool>& breaks) {
  TranscriptLines lines;
  TranscriptWords line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    line.push_back(words[i]);
    if (breaks[i]) lines.push_back(std::exchange(line, {}));
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// The index after which a line of more than 24 words splits: near its
// middle, at the longest pause (a clause mark adds to it), never after word 23.
int bestSplitIndex(const TranscriptWords& line) {
  const int n = int(line.size());
  const int mid = n / 2;
  // Clamping to n - 2 keeps line[i + 1] valid and leaves a word for the second part.
  int lo = std::clamp(mid - P::kSplitWindowWords, 1, n - 2);
  int hi = std::clamp(mid + P::kSplitWindowWords, 1, n - 2);
  hi = std::min(hi, P::kHighestSplitIndex);
  // In a very long line the window round the middle can lie wholly beyond the cap, so it is moved
  // to end at the cap.
  if (hi < lo) lo = std::max(hi - P::kSplitWindowWords, 1);
  qint64 best = -1;
  int chosen = std::min(hi, mid);
  for (int i = lo; i <= hi; ++i) {
    const qint64 score = wordMs(line[std::size_t(i + 1)], "s") - wordMs(line[std::size_t(i)], "e") +
                         (hasClauseMark(line[std::size_t(i)]) ? P::kClauseBonusMs : 0);
    // The strict comparison keeps the earliest of equal scores. If every score is negative, as
    // with overlapping words, the starting choice stands.
    if (score > best) {
      best = score;
      chosen = i;
    }
  }
  return chosen;
}

TranscriptLines enforceMax(TranscriptLines lines) {
  TranscriptLines out;
  for (TranscriptWords& line : lines) {
    while (int(line.size()) > P::kLongestLineWords) {
      const auto split = line.begin() + bestSplitIndex(line) + 1;
      // This front part is not measured again, so the cap on the split index must keep it within
      // the longest line.
      out.emplace_back(std::make_move_iterator(line.begin()), std::make_move_iterator(split));
      line.erase(line.begin(), split);
    }
    out.push_back(std::move(line));
  }
  return out;
}

TranscriptLines mergeTiny(TranscriptLines lines) {
  if (lines.size() < 2) return lines;
  TranscriptLines out;
  for (TranscriptWords& line : lines) {
    // A tiny first line has nothing before it and stays alone.
    if (!out.empty() && int(line.size()) < P::kTinyLineWords &&
        int(out.back().size() + line.size()) <= P::kLongestLineWords) {
      out.back().insert(out.back().end(), std::make_move_iterator(line.begin()), std::make_move_iterator(line.end()));
    } else {
      out.push_back(std::move(line));
    }
  }
  return out;
}

}  // namespace

TranscriptLines AlignmentPipeline::regroup(const TranscriptWords& words) {
  if (words.empty()) return {};
  // Merging comes last and checks the length limit itself, so it cannot undo the splits' maximum.
  return mergeTiny(enforceMax(cut(words, computeBreaks(words))));
}

}  // namespace vn::transcripts
