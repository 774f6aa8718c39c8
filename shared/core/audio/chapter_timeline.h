// ChapterTimeline: a book's chapters laid on one continuous timeline, the
// book's audio layout, and the conversions between global, chapter and
// source (in-file) positions. All positions are milliseconds.
#pragma once

#include "shared/core/db/tables/book_chapters.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace vn::storage {
class AppPaths;
}

namespace vn::audio {

// How a book's chapters sit in its audio files. The value names double as
// the stored and exchanged texts.
enum class AudioTopology {
  singleFile,        // one file without usable marks (also: no chapter, or exactly one)
  separateFiles,     // two or more chapters, not all on the same file
  embeddedTimeline,  // two or more chapters on one file, each with a valid range inside it
};

QString audioTopologyName(AudioTopology topology);

// A small immutable value, cheap to copy (the chapter list is shared). Every
// operation taking an ordinal (the place in `chapters`, not the chapter_index
// column) clamps it into the list first. The end of the audio and the sums of
// the durations are taken once when it is made, so asking for every chapter
// of a book of thousands stays in proportion to their count.
class ChapterTimeline {
 public:
  ChapterTimeline(AudioTopology topology, std::vector<db::BookChapter> chapters, qint64 durationMs);

  // Chooses the layout from the rows (in chapter_index order) and the book's
  // stored duration (0 or less: unknown); stored paths are compared as
  // `paths` re-roots them.
  static ChapterTimeline fromChapters(const storage::AppPaths& paths, std::vector<db::BookChapter> chapters,
                                      qint64 durationMs);

  AudioTopology topology() const { return topology_; }
  const std::vector<db::BookChapter>& chapters() const { return *chapters_; }
  qint64 durationMs() const { return durationMs_; }

  // The chapters as the player presents and plays them: several rows on one
  // file without usable marks collapse into one chapter spanning the file.
  std::vector<db::BookChapter> logicalChapters() const;

  // The end of the audio: the largest chapter end (its endMs, else start +
  // duration), never less than the book's duration nor than 0.
  qint64 sourceEndMs() const;
  // 0 for an empty timeline, else the ordinal clamped into 0..n-1.
  int clampOrdinal(qint64 ordinal) const;

  qint64 effectiveStartMs(qint64 ordinal) const;
  qint64 effectiveEndMs(qint64 ordinal) const;
  qint64 effectiveDurationMs(qint64 ordinal) const;

  qint64 sourcePositionForChapter(qint64 ordinal, qint64 localMs) const;
  qint64 localPositionForSource(qint64 ordinal, qint64 sourceMs) const;
  // The ordinal whose range holds a source position: before the first
  // chapter gives 0, a gap belongs to the chapter before it, past the end to
  // the last chapter. Always 0 unless the layout is embeddedTimeline.
  int chapterForSourcePosition(qint64 sourceMs) const;

  // Milliseconds from the start of the book, summing the stored chapter
  // durations. Throws std::out_of_range on an empty timeline.
  qint64 globalPositionForChapter(qint64 ordinal, qint64 localMs) const;
  // (ordinal, local position); a boundary belongs to the later chapter, the
  // end of the book to the last chapter at most at its end. (0, 0) when empty.
  std::pair<int, qint64> chapterForGlobalPosition(qint64 globalMs) const;
  // The sum of the stored chapter durations, negative ones counting as 0.
  qint64 globalDurationMs() const;

  // "reference:" + the audio source id when there is one, else "path:" + the
  // chapter's audio path re-rooted onto the books folder of `paths`.
  static QString physicalSourceKey(const storage::AppPaths& paths, const db::BookChapter& chapter);
  // Whether the rows' start and end marks form ordered, non-overlapping
  // ranges inside the source.
  static bool rangesAreValid(const std::vector<db::BookChapter>& chapters, qint64 durationMs);

  bool operator==(const ChapterTimeline& other) const;

 private:
  qint64 chapterEndMs(const db::BookChapter& chapter) const;

  AudioTopology topology_;
  std::shared_ptr<const std::vector<db::BookChapter>> chapters_;
  qint64 durationMs_;
  qint64 sourceEndMs_ = 0;
  // The stored durations before each chapter (negative ones as 0), and
  // their sum last.
  std::shared_ptr<const std::vector<qint64>> before_;
};

}  // namespace vn::audio
