// Where the playing chapter stands in its book.
#include "desktop/features/playback/chapter_nav.h"

#include <QHash>

#include "desktop/data/repositories/app_providers.h"

namespace vn::playback {

using repositories::Book;
using repositories::Chapter;
using PlaybackSnapshotRef = repositories::PlaybackSnapshot;

namespace {

// Finds the playing chapter in its book's chapter list and derives the neighbours, the button
// labels and the counted position from that place. Chapters are matched by their index field, but
// neighbours are taken by list order, so the indexes may have gaps. chapterNavProvider recomputes
// the navigation from the playback snapshot and the list, and goToChapter() passes a chosen
// neighbour to the playback controller.
std::optional<QString> idOf(const std::optional<Book>& book) {
  if (!book) return std::nullopt;
  return book->id;
}
std::optional<int> indexOf(const std::optional<Chapter>& chapter) {
  if (!chapter) return std::nullopt;
  return chapter->index;
}

// The list position of the first entry with `index`, when the list has loaded.
std::optional<std::size_t> listPosition(const ChapterList& chapters, int index) {
  // Both the kind and the value are checked, so a list that is loading or has failed gives no
  // position even if it carries a value.
  if (chapters.kind != ChapterList::Kind::data || !chapters.value) return std::nullopt;
  const auto& list = *chapters.value;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].index == index) return i;
  }
  return std::nullopt;
}

}  // namespace

bool ChapterNav::operator==(const ChapterNav& o) const {
  return idOf(book) == idOf(o.book) && indexOf(previous) == indexOf(o.previous) && indexOf(next) == indexOf(o.next);
}

std::size_t qHash(const ChapterNav& nav, std::size_t seed) {
  // The added 1 keeps index 0 apart from no chapter: index 0 gives 1, a missing chapter gives 0.
  const auto part = [](const std::optional<int>& v) { return v ? std::size_t(*v) + 1 : std::size_t(0); };
  const auto id = idOf(nav.book);
  // These are the same three parts that operator== compares. Equal navigations must hash alike, so
  // the two have to change together.
  return qHashMulti(seed, id ? ::qHash(*id) + 1 : std::size_t(0), part(indexOf(nav.previous)), part(indexOf(nav.next)));
}

ChapterNav chapterNavFor(const std::optional<Book>& book, std::optional<int> playingIndex, const ChapterList& chapters) {
  if (!book || !playingIndex) return {};
  const auto at = listPosition(chapters, *playingIndex);
  if (!at) return {};
  // The value is present here, because listPosition() finds a place only in a loaded list.
  const auto& list = *chapters.value;
  ChapterNav nav{book, std::nullopt, std::nullopt};
  // The position is unsigned, so it is tested before 1 is taken off. With indexes 0, 2, 5 and 2
  // playing, the position is 1, the previous chapter is 0 and the next is 5.
  if (*at >= 1) nav.previous = list[*at - 1];
  if (*at + 1 < list.size()) nav.next = list[*at + 1];
  return nav;
}

ChapterNav chapterNavFor(const repositories::PlaybackSnapshot& snapshot, const ChapterList& chapters) {
  return chapterNavFor(snapshot.book, indexOf(snapshot.chapter), chapters);
}

QString previousChapterLabel(const ChapterNav& nav) {
  return nav.previous ? QStringLiteral("Previous chapter: ") + nav.previous->title : QStringLiteral("No previous chapter");
}

QString nextChapterLabel(const ChapterNav& nav) {
  return nav.next ? QStringLiteral("Next chapter: ") + nav.next->title : QStringLiteral("No next chapter");
}

void goToChapter(repositories::NowPlayingController& controller, const ChapterNav& nav,
                 const std::optional<Chapter>& chapter) {
  if (!nav.book || !chapter) return;
  controller.loadChapterStart(*nav.book, *chapter);
}

const services::Provider<ChapterNav> chapterNavProvider{
    "chapterNavProvider", [](services::Ref& ref) {
      const PlaybackSnapshotRef snapshot = ref.watch(repositories::playbackProvider);
      // The chapter list is looked up by book id, so without a book there is no list to watch.
      if (!snapshot.book || !snapshot.chapter) return ChapterNav{};
      return chapterNavFor(snapshot, ref.watch(repositories::chaptersProvider(snapshot.book->id)));
    }};

void goToChapter(services::Registry& registry, const ChapterNav& nav, const std::optional<Chapter>& chapter) {
  if (!nav.book || !chapter) return;
  goToChapter(*registry.read(repositories::nowPlayingControllerProvider), nav, chapter);
}

std::optional<std::pair<int, int>> playingChapterPosition(const repositories::PlaybackSnapshot& snapshot,
                                                          const QString& bookId, const ChapterList& chapters) {
  if (!snapshot.book || snapshot.book->id != bookId || !snapshot.chapter) return std::nullopt;
  const auto at = listPosition(chapters, snapshot.chapter->index);
  if (!at) return std::nullopt;
  // Counts places in the list, not indexes: with indexes 0, 2, 5 and 5 playing, the result is (3,
  // 3).
  return std::pair<int, int>(int(*at) + 1, int(chapters.value->size()));
}

}  // namespace vn::playback
