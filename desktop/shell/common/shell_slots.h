// What the shell and its keys ask of the library, playback and analytics
// screens: the playing book's chapter neighbours, the day-bound refresh,
// the place chip's visibility, and whether the user is typing.
#pragma once

#include <functional>
#include <optional>

#include "desktop/data/repositories/library_models.h"
#include "shared/core/services/registry.h"

namespace vn::shellcommon {

// The playing book with its previous and next chapter; all none when there is
// no book, no chapter index, no chapters, or the chapter is not in the list.
struct ChapterNav {
  std::optional<repositories::Book> book;
  std::optional<repositories::Chapter> previous;
  std::optional<repositories::Chapter> next;
  bool operator==(const ChapterNav&) const = default;
};

ChapterNav chapterNavFor(const repositories::PlaybackSnapshot& snapshot, const std::vector<repositories::Chapter>& chapters);
extern const services::Provider<ChapterNav> chapterNavProvider;
// Loads the book at `chapter` through the now-playing controller when both
// are present; otherwise nothing.
void goToChapter(services::Registry& registry, const ChapterNav& nav, const std::optional<repositories::Chapter>& chapter);

// Refreshes the day-bound figures when the local date changed since the last
// report: the listening figures' day-rollover check (nothing to refresh
// until the app has those figures).
using NewDayRefresh = std::function<void(services::Registry&)>;
extern const services::Provider<NewDayRefresh> refreshIfNewDayProvider;

// A held phone listening place is loaded and offered for the place chip.
extern const services::Provider<bool> placeChipVisibleProvider;

// The widget with keyboard focus is an editable text, or lies inside one.
bool textFieldHasFocus();

}  // namespace vn::shellcommon
