// Where the saved place lands after a reorder or a removal.
#include "desktop/services/book/manage/remap_position.h"

#include <gtest/gtest.h>

namespace vn::bookmanage {
namespace {

using db::BookChapter;
using std::chrono::milliseconds;

// Sets just the id, the index and the length, which are enough to lay chapters out on a timeline;
// the other fields keep their defaults.
BookChapter row(const char* id, int index, qint64 durationMs) {
  BookChapter c;
  c.chapterId = id;
  c.chapterIndex = index;
  c.durationMs = durationMs;
  return c;
}

// a, b, c of 10, 20 and 30 s.
const std::vector<BookChapter> kBefore{row("a", 0, 10'000), row("b", 1, 20'000), row("c", 2, 30'000)};

// The expected value lists the place in the book, the new chapter index, the offset in that
// chapter, and whether the playing chapter was lost and a neighbour's start was taken.
TEST(RemapPosition, FollowsThePlaceThroughMovesAndRemovals) {
  struct Case {
    const char* name;
    std::vector<BookChapter> after;
    std::optional<ChapterAnchor> anchor;
    qint64 savedMs;
    std::optional<RemappedPosition> want;
  };
  // With c first, c starts at 0, a at 30'000 and b at 40'000.
  const std::vector<BookChapter> cFirst{row("c", 0, 30'000), row("a", 1, 10'000), row("b", 2, 20'000)};
  const std::vector<BookChapter> withoutA{row("b", 0, 20'000), row("c", 1, 30'000)};
  const std::vector<BookChapter> withoutB{row("a", 0, 10'000), row("c", 1, 30'000)};
  const std::vector<BookChapter> withoutC{row("a", 0, 10'000), row("b", 1, 20'000)};
  // A saved 15'000 is 5'000 into b, so it becomes 40'000 + 5'000. An offset of 99'000 in a is cut
  // to its 10'000, giving 40'000 but still index 1, not the start of b. A saved 75'000 exceeds the
  // 60'000 in total, so it means the end of c, now at 30'000.
  const Case cases[] = {
      {"no anchor and nothing saved", cFirst, std::nullopt, 0, std::nullopt},
      {"the playing chapter moves: same chapter, same offset", cFirst, ChapterAnchor{1, milliseconds(4'000)}, 0,
       RemappedPosition{44'000, 2, 4'000, false}},
      {"a saved place without anchor is found on the old timeline", cFirst, std::nullopt, 15'000,
       RemappedPosition{45'000, 2, 5'000, false}},
      {"a chapter before the playing one goes: the place drops by its length", withoutA,
       ChapterAnchor{1, milliseconds(4'000)}, 0, RemappedPosition{4'000, 0, 4'000, false}},
      {"the playing chapter goes: the start of the one that took its place", withoutB,
       ChapterAnchor{1, milliseconds(4'000)}, 0, RemappedPosition{10'000, 1, 0, true}},
      {"the last chapter goes while playing: the start of the new last one", withoutC,
       ChapterAnchor{2, milliseconds(9'000)}, 0, RemappedPosition{10'000, 1, 0, true}},
      {"an offset past the chapter's end is held at its end", cFirst, ChapterAnchor{0, milliseconds(99'000)}, 0,
       RemappedPosition{40'000, 1, 10'000, false}},
      {"a negative offset is held at its start", cFirst, ChapterAnchor{0, milliseconds(-5'000)}, 0,
       RemappedPosition{30'000, 1, 0, false}},
      {"an anchor on an index the book never had", cFirst, ChapterAnchor{7, milliseconds(0)}, 0, std::nullopt},
      {"a saved place past the end falls in the last chapter", cFirst, std::nullopt, 75'000,
       RemappedPosition{30'000, 0, 30'000, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remapPosition(c.after, c.anchor, kBefore, c.savedMs), c.want) << c.name;
  }
  // With either list empty there is no timeline to map from or to, so neither the anchor nor the
  // saved 5 yields a place.
  EXPECT_EQ(remapPosition({}, ChapterAnchor{}, kBefore, 5), std::nullopt) << "no chapters after";
  EXPECT_EQ(remapPosition(kBefore, ChapterAnchor{}, {}, 5), std::nullopt) << "no chapters before";
}

}  // namespace
}  // namespace vn::bookmanage
