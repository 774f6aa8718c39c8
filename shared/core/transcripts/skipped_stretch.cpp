// The skipped-stretch test and the loudness scan.
#include "shared/core/transcripts/skipped_stretch.h"

#include "shared/core/transcripts/sound_captions.h"
#include "shared/core/transcripts/word_values.h"

#include <algorithm>

namespace vn::transcripts {

namespace {

// Finds the longest stretch of a window without words and reports it if the audio there holds
// sound. skippedStretch first turns away windows that are too short, captioned or dense enough in
// speech, then walks the words in time order with a cursor to measure gaps. The widest gap goes to
// isSilent, which rates it in blocks of about a second. Words are in chapter milliseconds and
// samples are indexes from the window's start, so startMs is subtracted before scaling by 16.
struct Span {
  qint64 start;
  qint64 end;
};

bool loud(std::span<const float> samples, qint64 from, qint64 to) {
  const qint64 size = qint64(samples.size());
  from = std::clamp<qint64>(from, 0, size);
  to = std::clamp<qint64>(to, 0, size);
  // Blocks wholly outside the samples end up empty and count as quiet, which also avoids a
  // division by zero.
  if (to <= from) return false;
  double sum = 0;
  for (qint64 i = from; i < to; ++i) sum += double(samples[std::size_t(i)]) * double(samples[std::size_t(i)]);
  return sum / double(to - from) >= kSilentMeanSquare;
}

}  // namespace

qint64 skippedStretchWordEndMs(const TranscriptWord& word) {
  const qint64 s = wordMs(word, "s");
  const qint64 e = wordMs(word, "e");
  if (isMusicNotes(wordText(word))) return e;
  // A word timed 10,000 to 25,000 ends at 13,000 here, so an overlong word can't hide the gap
  // behind it.
  return std::min(e, s + kMaxWordSpanMs);
}

std::pair<int, int> soundSeconds(std::span<const float> samples, qint64 from, qint64 to) {
  const qint64 blocks = std::max<qint64>(1, (to - from) / kSamplesPerSecond);
  int loudBlocks = 0;
  for (qint64 i = 0; i < blocks; ++i) {
    const qint64 start = from + i * kSamplesPerSecond;
    // The last block takes the remainder: 40,000 samples make two blocks, of 16,000 and 24,000.
    const qint64 end = i == blocks - 1 ? to : start + kSamplesPerSecond;
    if (loud(samples, start, end)) ++loudBlocks;
  }
  return {int(blocks), loudBlocks};
}

bool isSilent(std::span<const float> samples, qint64 from, qint64 to) {
  const auto [blocks, loudBlocks] = soundSeconds(samples, from, to);
  return double(loudBlocks) / double(blocks) < 1.0 / 3.0;
}

std::optional<TranscriptRange> skippedStretch(std::span<const float> samples, bool redo, qint64 endMs, qint64 startMs,
                                              const TranscriptWords& words) {
  const qint64 audioEnd = std::min(endMs, startMs + qint64(samples.size()) / kSamplesPerMs);
  if (audioEnd - startMs < kMinSkippedStretchMs) return std::nullopt;

  std::vector<Span> speech;
  std::vector<Span> music;
  for (const TranscriptWord& word : words) {
    const QString text = wordText(word);
    if (text.startsWith(QLatin1Char('['))) return std::nullopt;
    const Span span{wordMs(word, "s"), skippedStretchWordEndMs(word)};
    (isMusicNotes(text) ? music : speech).push_back(span);
  }
  // Beyond this test speech can be empty only in a redo, which is what makes speech.front() below
  // valid.
  if (speech.empty() && !redo) return std::nullopt;
  if (double(speech.size()) >= double(endMs - startMs) / 1000.0 * kMinWordsPerSecond) return std::nullopt;

  const auto byStart = [](const Span& a, const Span& b) { return a.start < b.start; };
  std::stable_sort(speech.begin(), speech.end(), byStart);
  // Outside a redo the search starts at the end of the first speech word, so the lead-in before it
  // is no gap; a redo counts from startMs.
  std::vector<Span> points(speech.begin() + (redo || speech.empty() ? 0 : 1), speech.end());
  points.insert(points.end(), music.begin(), music.end());
  std::stable_sort(points.begin(), points.end(), byStart);

  qint64 cursor = redo ? startMs : std::max(startMs, speech.front().end);
  Span best{cursor, cursor};
  for (const Span& point : points) {
    if (point.start > cursor && point.start - cursor > best.end - best.start) best = {cursor, point.start};
    cursor = std::max(cursor, point.end);
  }
  if (cursor < endMs && endMs - cursor > best.end - best.start) best = {cursor, endMs};

  const qint64 cut = std::min(best.end, audioEnd);
  if (cut - best.start < kMinSkippedStretchMs) return std::nullopt;
  if (isSilent(samples, (best.start - startMs) * kSamplesPerMs, (cut - startMs) * kSamplesPerMs)) {
    return std::nullopt;
  }
  return TranscriptRange{best.start, best.end};
}

}  // namespace vn::transcripts
