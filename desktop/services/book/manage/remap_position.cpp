// Remapping the saved place across a chapter edit.
#include "desktop/services/book/manage/remap_position.h"

#include <algorithm>

namespace vn::bookmanage {

// The old place is first reduced to a row of `before` and an offset inside it; that row's chapter
// id is then looked up in `after`, because an edit can change indexes, and the durations ahead of
// it are summed.
std::optional<RemappedPosition> remapPosition(const std::vector<db::BookChapter>& after,
                                              const std::optional<ChapterAnchor>& anchor,
                                              const std::vector<db::BookChapter>& before, qint64 savedPositionMs) {
  if (after.empty() || before.empty()) return std::nullopt;
  if (!anchor && savedPositionMs <= 0) return std::nullopt;

  std::size_t oldAt = 0;
  qint64 offset = 0;
  if (anchor) {
    const auto it = std::find_if(before.begin(), before.end(),
                                 [&](const db::BookChapter& c) { return c.chapterIndex == anchor->chapterIndex; });
    if (it == before.end()) return std::nullopt;
    oldAt = std::size_t(it - before.begin());
    offset = anchor->offset.count();
  } else {
    qint64 running = 0;
    // The last chapter is the default, used when the saved position lies at or past the end of the
    // book.
    oldAt = before.size() - 1;
    for (std::size_t i = 0; i < before.size(); ++i) {
      // The strict comparison gives a boundary to the later chapter: with durations 100 and 200
      // and a saved position of 100, the second chapter is chosen at offset 0.
      if (running + before[i].durationMs > savedPositionMs) {
        oldAt = i;
        break;
      }
      running += before[i].durationMs;
    }
    qint64 earlier = 0;
    for (std::size_t i = 0; i < oldAt; ++i) earlier += before[i].durationMs;
    offset = savedPositionMs - earlier;
  }
  const db::BookChapter& old = before[oldAt];
  offset = std::clamp<qint64>(offset, 0, std::max<qint64>(old.durationMs, 0));

  RemappedPosition out;
  auto same = std::find_if(after.begin(), after.end(),
                           [&](const db::BookChapter& c) { return c.chapterId == old.chapterId; });
  std::size_t newAt = 0;
  if (same != after.end()) {
    newAt = std::size_t(same - after.begin());
  } else {
    // When the last of three chapters was removed, `oldAt` is 2 and two rows remain, so the place
    // moves to row 1.
    newAt = std::min(oldAt, after.size() - 1);
    offset = 0;
    out.chapterGone = true;
  }
  qint64 start = 0;
  for (std::size_t i = 0; i < newAt; ++i) start += after[i].durationMs;
  const db::BookChapter& now = after[newAt];
  out.positionMs = start + std::clamp<qint64>(offset, 0, std::max<qint64>(now.durationMs, 0));
  out.chapterIndex = int(now.chapterIndex);
  out.offsetMs = offset;
  return out;
}

}  // namespace vn::bookmanage
