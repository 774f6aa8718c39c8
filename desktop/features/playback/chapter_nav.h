// Where the playing chapter stands in its book: the chapters before and after
// it in the book's chapter list, and its position in that list. The dock's
// chapter buttons, the more menu and the chapter keys move through these.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vn::playback {

using ChapterList = services::AsyncValue<std::vector<repositories::Chapter>>;

// The playing book and its neighbouring chapters; the empty value has none.
struct ChapterNav {
  std::optional<repositories::Book> book{};
  std::optional<repositories::Chapter> previous{};
  std::optional<repositories::Chapter> next{};

  // The book ids and the neighbours' indexes only: a new snapshot's book
  // object or a retitled chapter leaves an unchanged navigation equal.
  bool operator==(const ChapterNav& o) const;
};
std::size_t qHash(const ChapterNav& nav, std::size_t seed = 0);

// The navigation for the book in the player and its playing chapter index,
// over that book's chapter list; empty while the list is loading, failed or
// empty, and when the playing index is not in it.
ChapterNav chapterNavFor(const std::optional<repositories::Book>& book, std::optional<int> playingIndex,
                         const ChapterList& chapters);
ChapterNav chapterNavFor(const repositories::PlaybackSnapshot& snapshot, const ChapterList& chapters);

QString previousChapterLabel(const ChapterNav& nav);
QString nextChapterLabel(const ChapterNav& nav);

// The navigation of the playing book, recomputed from the playback snapshot
// and that book's chapter list.
extern const services::Provider<ChapterNav> chapterNavProvider;

// Loads the nav's book at `chapter` and plays it; nothing without a book or
// a chapter. Does not wait for the load.
void goToChapter(repositories::NowPlayingController& controller, const ChapterNav& nav,
                 const std::optional<repositories::Chapter>& chapter);
// The same through the registry's playback controller.
void goToChapter(services::Registry& registry, const ChapterNav& nav, const std::optional<repositories::Chapter>& chapter);

// (position of the playing chapter counted from 1, number of chapters) when
// `bookId` is the book in the player and its chapter is in the list.
std::optional<std::pair<int, int>> playingChapterPosition(const repositories::PlaybackSnapshot& snapshot,
                                                          const QString& bookId, const ChapterList& chapters);

}  // namespace vn::playback
