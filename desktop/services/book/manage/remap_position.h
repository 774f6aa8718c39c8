// Where the listener's place lands after chapters moved or one was removed.
#pragma once

#include "desktop/services/book/manage/chapter_editor.h"
#include "shared/core/db/tables/book_chapters.h"

#include <optional>
#include <vector>

namespace vn::bookmanage {

struct RemappedPosition {
  // On the book's timeline.
  qint64 positionMs = 0;
  // The index, in the new order, of the chapter the place lies in.
  int chapterIndex = 0;
  qint64 offsetMs = 0;
  // The old place's chapter was removed: the place is the start of the chapter that took its position.
  bool chapterGone = false;
  bool operator==(const RemappedPosition&) const = default;
};

// `after` and `before` are the rows after and before the edit, in index
// order. Without an anchor the old place is `savedPositionMs` on the old
// timeline. None when there is nothing to remap.
std::optional<RemappedPosition> remapPosition(const std::vector<db::BookChapter>& after,
                                              const std::optional<ChapterAnchor>& anchor,
                                              const std::vector<db::BookChapter>& before, qint64 savedPositionMs);

}  // namespace vn::bookmanage
