// A book's chapter layout as the phone sees it: one entry (wire id and
// duration) per logical chapter, its digest, and the translation between a
// phone's chapter-relative place and the desktop's global position.
#pragma once

#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"
#include "shared/core/sync/link/place_rules.h"
#include "shared/core/sync/link/progress_records.h"

#include <QString>

#include <optional>
#include <vector>

namespace vn::phoneengine {

// A phone place laid on the desktop's timeline.
struct TimelinePlace {
  qint64 chapterIndex = 0;  // the chapter row's chapter_index
  qint64 chapterMs = 0;     // clamped into the chapter
  qint64 globalMs = 0;
  bool operator==(const TimelinePlace&) const = default;
};

class PcPlaceLayout {
 public:
  // `chapters` in chapter_index order. Without chapters the book is one
  // entry "book-0"; one file shown as a single chapter is one entry with
  // the first chapter's id (whole-book mode). Stored paths are re-rooted on
  // the books folder of `paths` to tell which chapters share a file.
  static PcPlaceLayout of(const storage::AppPaths& paths, const db::Book& book, std::vector<db::BookChapter> chapters);

  const std::vector<sync::LayoutEntry>& entries() const { return entries_; }
  // pcLayoutDigest of the entries, worked out on first use.
  const QString& digest() const;

  // The place of a global position (past the end: the last chapter, at most
  // at its end).
  sync::WirePlace placeAt(qint64 globalMs, qint64 stampMs) const;
  // None when no entry has that id.
  std::optional<TimelinePlace> globalOf(const QString& chapterId, qint64 chapterMs) const;

 private:
  qint64 wholeBookClamp(qint64 ms) const;

  std::vector<sync::LayoutEntry> entries_;
  std::vector<db::BookChapter> rows_;  // one per entry unless whole-book
  std::optional<audio::ChapterTimeline> timeline_;
  qint64 firstChapterIndex_ = 0;
  mutable std::optional<QString> digest_;
};

}  // namespace vn::phoneengine
