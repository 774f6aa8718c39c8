// Chapter navigation over plain snapshots and chapter lists, and goToChapter
// against the demo playback controller.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "desktop/data/repositories/mock_library.h"
#include "desktop/features/playback/chapter_nav.h"

namespace vn::playback {
namespace {

using namespace std::chrono_literals;
using repositories::Book;
using repositories::Chapter;
using repositories::PlaybackSnapshot;

// A ten-minute book whose title follows from its id, so two ids give two visibly different books.
Book book(const QString& id) {
  Book b;
  b.id = id;
  b.title = QStringLiteral("Title ") + id;
  b.author = QStringLiteral("Author");
  b.duration = 10min;
  return b;
}

// Builds one-minute chapters with the given indexes. Starts follow the place in the list and not
// the index: {0, 1, 3} starts at 0, 60 and 120 s, and the last is titled "Chapter 4".
std::vector<Chapter> chaptersWith(const std::vector<int>& indexes) {
  std::vector<Chapter> list;
  std::chrono::milliseconds start{0};
  for (int i : indexes) {
    list.push_back({i, QStringLiteral("Chapter %1").arg(i + 1), start, 60s});
    start += 60s;
  }
  return list;
}

// A snapshot of the given chapter. Its start is 0 whatever the index, so a lookup that matched on
// start times would go wrong here. The playing flag keeps its default.
PlaybackSnapshot playing(const QString& id, int index) {
  PlaybackSnapshot s;
  s.book = book(id);
  s.chapter = Chapter{index, QStringLiteral("Chapter %1").arg(index + 1), 0ms, 60s};
  return s;
}

// Reduces a chapter to its index, keeping "none" apart from index 0.
std::optional<int> idx(const std::optional<Chapter>& c) { return c ? std::optional<int>(c->index) : std::nullopt; }

TEST(ChapterNav, NeighboursFollowTheList) {
  struct Case {
    const char* name;
    std::vector<int> list;
    int playing;
    // Both neighbours are given as chapter indexes, not as places in the list.
    std::optional<int> previous, next;
    // The place counted from one, then the length of the list.
    std::optional<std::pair<int, int>> position;
  };
  // In the gap case chapter 3 of {0, 1, 3} has chapter 1 before it and stands third of three, not
  // fourth. When the playing index is missing from the list nothing is guessed: no neighbours and
  // no position.
  const std::vector<Case> cases{
      {"only chapter", {0}, 0, std::nullopt, std::nullopt, std::pair{1, 1}},
      {"first", {0, 1, 2}, 0, std::nullopt, 1, std::pair{1, 3}},
      {"last", {0, 1, 2}, 2, 1, std::nullopt, std::pair{3, 3}},
      {"gap in indexes", {0, 1, 3}, 3, 1, std::nullopt, std::pair{3, 3}},
      {"fifth of twelve", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 4, 3, 5, std::pair{5, 12}},
      {"playing index not in list", {0, 1, 3}, 2, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto list = ChapterList::data(chaptersWith(c.list));
    const auto snapshot = playing(QStringLiteral("b1"), c.playing);
    const auto nav = chapterNavFor(snapshot, list);
    EXPECT_EQ(idx(nav.previous), c.previous);
    EXPECT_EQ(idx(nav.next), c.next);
    EXPECT_EQ(playingChapterPosition(snapshot, QStringLiteral("b1"), list), c.position);
    // The position belongs to the book that is playing, so asking about another id gives none even
    // though the list matches.
    EXPECT_EQ(playingChapterPosition(snapshot, QStringLiteral("other"), list), std::nullopt);
  }
}

TEST(ChapterNav, EmptyWithoutBookOrLoadedList) {
  const auto loaded = ChapterList::data(chaptersWith({0, 1, 2}));
  // This list and the failed one still carry the three earlier chapters, and chapter 1 would have
  // neighbours in them. Navigation must ignore such leftovers until a list has loaded.
  const auto withPrevious = ChapterList::loading(chaptersWith({0, 1, 2}));
  const auto failed = ChapterList::failure(std::make_exception_ptr(std::runtime_error("no")), chaptersWith({0, 1, 2}));
  const auto empty = ChapterList::data({});
  const auto snapshot = playing(QStringLiteral("b1"), 1);

  EXPECT_EQ(chapterNavFor(PlaybackSnapshot{}, loaded), ChapterNav{});
  // A book without a current chapter has no point to count neighbours from.
  PlaybackSnapshot noChapter = snapshot;
  noChapter.chapter.reset();
  EXPECT_EQ(chapterNavFor(noChapter, loaded), ChapterNav{});
  for (const auto* list : {&withPrevious, &failed, &empty}) {
    const auto nav = chapterNavFor(snapshot, *list);
    EXPECT_FALSE(nav.book);
    EXPECT_FALSE(nav.previous);
    EXPECT_FALSE(nav.next);
    // A missing neighbour still yields a full label, so a disabled button has something to say.
    EXPECT_EQ(previousChapterLabel(nav), QStringLiteral("No previous chapter"));
    EXPECT_EQ(nextChapterLabel(nav), QStringLiteral("No next chapter"));
    EXPECT_EQ(playingChapterPosition(snapshot, QStringLiteral("b1"), *list), std::nullopt);
  }
  EXPECT_EQ(playingChapterPosition(PlaybackSnapshot{}, QStringLiteral("b1"), loaded), std::nullopt);
}

TEST(ChapterNav, LabelsNameTheNeighbours) {
  const auto nav = chapterNavFor(playing(QStringLiteral("b1"), 1), ChapterList::data(chaptersWith({0, 1, 2})));
  EXPECT_EQ(previousChapterLabel(nav), QStringLiteral("Previous chapter: Chapter 1"));
  EXPECT_EQ(nextChapterLabel(nav), QStringLiteral("Next chapter: Chapter 3"));
}

TEST(ChapterNav, EqualityUsesBookIdAndNeighbourIndexesOnly) {
  const auto list = chaptersWith({0, 1, 2});
  auto retitled = list;
  // The titles change while the indexes stay, so a comparison of whole chapters would tell the two
  // apart.
  for (auto& c : retitled) c.title += QStringLiteral(" (revised)");
  auto snapshot = playing(QStringLiteral("b1"), 1);
  const auto a = chapterNavFor(snapshot, ChapterList::data(list));
  // Title and position change after the first result was taken. The id stays "b1", which is what
  // equality looks at.
  snapshot.book->title = QStringLiteral("Another object");
  snapshot.book->position = 30s;
  const auto b = chapterNavFor(snapshot, ChapterList::data(retitled));
  EXPECT_EQ(a, b);
  // Equal values must hash alike, or hashed containers would lose them.
  EXPECT_EQ(qHash(a), qHash(b));

  const auto otherBook = chapterNavFor(playing(QStringLiteral("b2"), 1), ChapterList::data(list));
  EXPECT_NE(a, otherBook);
  // Moving from chapter 1 to 2 changes the neighbours from 0 and 2 to 1 and none.
  const auto moved = chapterNavFor(playing(QStringLiteral("b1"), 2), ChapterList::data(list));
  EXPECT_NE(a, moved);
  EXPECT_EQ(ChapterNav{}, ChapterNav{});
  EXPECT_EQ(qHash(ChapterNav{}), qHash(ChapterNav{}));
}

TEST(GoToChapter, LoadsTheChapterOnTheController) {
  repositories::MockNowPlayingController controller(false);
  const auto list = chaptersWith({0, 1, 2});
  const auto nav = chapterNavFor(playing(QStringLiteral("b1"), 1), ChapterList::data(list));

  // A missing target or an empty navigation makes the call do nothing, so the controller still
  // holds no book after both lines.
  goToChapter(controller, nav, std::nullopt);
  goToChapter(controller, ChapterNav{}, list[2]);
  EXPECT_FALSE(controller.current().book);

  goToChapter(controller, nav, nav.next);
  const auto now = controller.current();
  ASSERT_TRUE(now.book);
  EXPECT_EQ(now.book->id, QStringLiteral("b1"));
  ASSERT_TRUE(now.chapter);
  EXPECT_EQ(now.chapter->index, 2);
  // Going to a chapter also starts playback.
  EXPECT_TRUE(now.playing);
}

// Records how it was asked to open a chapter.
class OpeningController final : public repositories::MockNowPlayingController {
 public:
  OpeningController() : MockNowPlayingController(false) {}
  QStringList opened;
  void load(const Book& b, const std::optional<Chapter>& chapter, bool autoplay) override {
    // -1 marks a load that named no chapter.
    opened << QStringLiteral("saved place of %1").arg(chapter ? chapter->index : -1);
    MockNowPlayingController::load(b, chapter, autoplay);
  }
  void loadChapterStart(const Book& b, const Chapter& chapter) override {
    opened << QStringLiteral("start of %1").arg(chapter.index);
    // The qualified call goes straight to the base load. An unqualified one would reach the
    // override above and record a second entry.
    MockNowPlayingController::load(b, chapter, true);
  }
};

TEST(GoToChapter, OpensTheNeighbourAtItsStartNotWhereItWasLeft) {
  OpeningController controller;
  const auto list = chaptersWith({0, 1, 2});
  // Worked out once, so both jumps start from chapter 1 and lead to 0 and 2, whatever the first
  // jump did to the controller.
  const auto nav = chapterNavFor(playing(QStringLiteral("b1"), 1), ChapterList::data(list));
  goToChapter(controller, nav, nav.previous);
  goToChapter(controller, nav, nav.next);
  EXPECT_EQ(controller.opened, (QStringList{"start of 0", "start of 2"}));
}

}  // namespace
}  // namespace vn::playback
