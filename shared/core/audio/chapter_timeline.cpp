// The chapter timeline's layout choice and position conversions.
#include "shared/core/audio/chapter_timeline.h"

#include "shared/core/storage/app_paths.h"

#include <algorithm>
#include <stdexcept>

namespace vn::audio {

using db::BookChapter;

namespace {

// std::clamp with an upper bound that may fall below the lower one (then the
// lower bound wins), so a bad row can never make a clamp undefined.
qint64 clampInto(qint64 value, qint64 lo, qint64 hi) { return std::clamp(value, lo, std::max(lo, hi)); }

// A negative duration counts as 0, so a bad row cannot pull running totals backwards.
qint64 nonNegative(qint64 value) { return std::max<qint64>(value, 0); }

}  // namespace

QString audioTopologyName(AudioTopology topology) {
  // There is no default case, so a compiler can warn when a new topology is not handled. The
  // return after the switch covers a value outside the enum.
  switch (topology) {
    case AudioTopology::singleFile:
      return QStringLiteral("singleFile");
    case AudioTopology::separateFiles:
      return QStringLiteral("separateFiles");
    case AudioTopology::embeddedTimeline:
      return QStringLiteral("embeddedTimeline");
  }
  return QStringLiteral("singleFile");
}

ChapterTimeline::ChapterTimeline(AudioTopology topology, std::vector<BookChapter> chapters, qint64 durationMs)
    : topology_(topology),
      chapters_(std::make_shared<const std::vector<BookChapter>>(std::move(chapters))),
      durationMs_(durationMs) {
  sourceEndMs_ = nonNegative(durationMs_);
  // Entry i is the total length of the chapters before i, and the last entry is the total of all.
  // Durations 1000, -5 and 2000 give 0, 1000, 1000, 3000. The leading 0 keeps back() valid when
  // there are no chapters.
  std::vector<qint64> before{0};
  before.reserve(chapters_->size() + 1);
  for (const BookChapter& c : *chapters_) {
    // chapterEndMs reads only the row it is given, so it can be called while the object is still
    // being built.
    sourceEndMs_ = std::max(sourceEndMs_, chapterEndMs(c));
    before.push_back(before.back() + nonNegative(c.durationMs));
  }
  before_ = std::make_shared<const std::vector<qint64>>(std::move(before));
}

QString ChapterTimeline::physicalSourceKey(const storage::AppPaths& paths, const BookChapter& chapter) {
  // The prefixes keep a source id from matching a path with the same text.
  if (chapter.audioSourceId && !chapter.audioSourceId->isEmpty()) {
    return QStringLiteral("reference:") + *chapter.audioSourceId;
  }
  return QStringLiteral("path:") + storage::resolvedAudioPath(paths, chapter);
}

bool ChapterTimeline::rangesAreValid(const std::vector<BookChapter>& chapters, qint64 durationMs) {
  qint64 sourceEnd = durationMs;
  // A missing end counts as 0 in this pass; the loop below then rejects the list because of it.
  for (const BookChapter& c : chapters) sourceEnd = std::max(sourceEnd, c.endMs.value_or(0));
  qint64 previousStart = -1;
  qint64 previousEnd = -1;
  bool first = true;
  for (const BookChapter& c : chapters) {
    if (!c.endMs) return false;
    const qint64 start = c.startMs;
    const qint64 end = *c.endMs;
    // Empty and reversed ranges are rejected, so every chapter of an embedded timeline has a
    // length.
    if (start < 0 || end <= start) return false;
    if (!first && start < previousStart) return false;
    if (sourceEnd > 0 && (start >= sourceEnd || end > sourceEnd)) return false;
    // Rows are not sorted here, so they must already be in time order. Touching ranges such as
    // 0-1000 and 1000-2000 pass, as do gaps; 0-1000 and 900-2000 overlap and fail.
    if (!first && start < previousEnd) return false;
    previousStart = start;
    previousEnd = end;
    first = false;
  }
  return true;
}

ChapterTimeline ChapterTimeline::fromChapters(const storage::AppPaths& paths, std::vector<BookChapter> chapters,
                                              qint64 durationMs) {
  // singleFile is also the fallback: it stays for no chapters, for one chapter, and for several on
  // one file whose ranges are not valid.
  AudioTopology topology = AudioTopology::singleFile;
  if (chapters.size() > 1) {
    const QString firstKey = physicalSourceKey(paths, chapters.front());
    const bool oneFile = std::all_of(chapters.begin() + 1, chapters.end(),
                                     [&](const BookChapter& c) { return physicalSourceKey(paths, c) == firstKey; });
    if (!oneFile) {
      topology = AudioTopology::separateFiles;
    } else if (rangesAreValid(chapters, durationMs)) {
      topology = AudioTopology::embeddedTimeline;
    }
  }
  return ChapterTimeline(topology, std::move(chapters), durationMs);
}

std::vector<BookChapter> ChapterTimeline::logicalChapters() const {
  const auto& rows = chapters();
  if (topology_ != AudioTopology::singleFile || rows.size() <= 1) return rows;
  // Several rows on one file without usable marks: one chapter for the file.
  const BookChapter& first = rows.front();
  qint64 duration = durationMs_;
  if (duration < 1) {
    duration = 0;
    // The rows share one file, so the longest duration is taken, not the sum: 60000 and 90000 give
    // 90000.
    for (const BookChapter& c : rows) duration = std::max(duration, c.durationMs);
  }
  BookChapter merged;
  merged.bookId = first.bookId;
  merged.chapterId = first.chapterId;
  merged.chapterIndex = first.chapterIndex;
  merged.title = first.title;
  merged.audioPath = first.audioPath;
  merged.audioSourceId = first.audioSourceId;
  merged.completedAt = first.completedAt;
  merged.durationMs = duration;
  merged.startMs = 0;
  merged.endMs = std::nullopt;
  // The saved position comes from the first row and is limited to the new length, since the two
  // may not agree.
  merged.lastPositionMs = clampInto(first.lastPositionMs, 0, duration);
  return {merged};
}

qint64 ChapterTimeline::chapterEndMs(const BookChapter& chapter) const {
  return chapter.endMs ? *chapter.endMs : chapter.startMs + chapter.durationMs;
}

qint64 ChapterTimeline::sourceEndMs() const { return sourceEndMs_; }

int ChapterTimeline::clampOrdinal(qint64 ordinal) const {
  const auto n = static_cast<qint64>(chapters().size());
  // The 0 for an empty list is not a valid index, so callers test for an empty list before using
  // the result.
  if (n == 0) return 0;
  return static_cast<int>(std::clamp<qint64>(ordinal, 0, n - 1));
}

qint64 ChapterTimeline::effectiveStartMs(qint64 ordinal) const {
  if (topology_ != AudioTopology::embeddedTimeline || chapters().empty()) return 0;
  return clampInto(chapters()[clampOrdinal(ordinal)].startMs, 0, sourceEndMs());
}

qint64 ChapterTimeline::effectiveEndMs(qint64 ordinal) const {
  if (chapters().empty()) return nonNegative(durationMs_);
  const BookChapter& c = chapters()[clampOrdinal(ordinal)];
  if (topology_ == AudioTopology::embeddedTimeline) {
    // Using the chapter's own start as the lower bound keeps the end from falling before it,
    // whatever the row says.
    return clampInto(chapterEndMs(c), effectiveStartMs(ordinal), sourceEndMs());
  }
  // Outside an embedded timeline positions count from 0 in the file, so the end is the chapter's
  // duration, or the whole duration if that is below 1.
  return c.durationMs >= 1 ? c.durationMs : durationMs_;
}

qint64 ChapterTimeline::effectiveDurationMs(qint64 ordinal) const {
  return nonNegative(effectiveEndMs(ordinal) - effectiveStartMs(ordinal));
}

qint64 ChapterTimeline::sourcePositionForChapter(qint64 ordinal, qint64 localMs) const {
  // A chapter running from 5000 to 8000 maps local 1000 to 6000, and local 9000 to its end at
  // 8000.
  return effectiveStartMs(ordinal) + clampInto(localMs, 0, effectiveDurationMs(ordinal));
}

qint64 ChapterTimeline::localPositionForSource(qint64 ordinal, qint64 sourceMs) const {
  const qint64 start = effectiveStartMs(ordinal);
  return clampInto(sourceMs - start, 0, effectiveEndMs(ordinal) - start);
}

int ChapterTimeline::chapterForSourcePosition(qint64 sourceMs) const {
  const auto& rows = chapters();
  if (rows.empty() || topology_ != AudioTopology::embeddedTimeline) return 0;
  const qint64 end = sourceEndMs();
  const qint64 s = clampInto(sourceMs, 0, end);
  int result = 0;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    if (s < clampInto(rows[i].startMs, 0, end)) break;
    result = i;
    // The end is exclusive, and a position in a gap stays with the chapter before it. With 0-1000
    // and 1200-2000, position 999 and position 1100 give chapter 0, while 1200 and 2000 give
    // chapter 1.
    if (s < effectiveEndMs(i)) return i;
  }
  return clampOrdinal(result);
}

qint64 ChapterTimeline::globalPositionForChapter(qint64 ordinal, qint64 localMs) const {
  const auto& rows = chapters();
  if (rows.empty()) throw std::out_of_range("A chapter position needs at least one chapter");
  const int o = clampOrdinal(ordinal);
  // Global positions add up row durations, not marks in the file. With durations 1000 and 3000,
  // local 500 in chapter 1 is 1500.
  return (*before_)[size_t(o)] + clampInto(localMs, 0, nonNegative(rows[o].durationMs));
}

std::pair<int, qint64> ChapterTimeline::chapterForGlobalPosition(qint64 globalMs) const {
  const auto& rows = chapters();
  if (rows.empty()) return {0, 0};
  qint64 g = clampInto(globalMs, 0, globalDurationMs());
  const int last = static_cast<int>(rows.size()) - 1;
  for (int i = 0; i <= last; ++i) {
    const qint64 d = nonNegative(rows[i].durationMs);
    // A boundary belongs to the next chapter: with durations 1000 and 3000, 1000 gives {1, 0},
    // while the very end, 4000, gives {1, 3000}. Chapters of zero length are passed over unless
    // they are last.
    if (g < d || i == last) return {i, clampInto(g, 0, d)};
    g -= d;
  }
  return {last, 0};
}

qint64 ChapterTimeline::globalDurationMs() const { return before_->back(); }

bool ChapterTimeline::operator==(const ChapterTimeline& other) const {
  // before_ and sourceEndMs_ are derived from the compared fields, so they need no comparison of
  // their own.
  return topology_ == other.topology_ && durationMs_ == other.durationMs_ && chapters() == other.chapters();
}

}  // namespace vn::audio
