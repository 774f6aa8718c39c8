// The pager.
#include "desktop/features/reader/views/reader_pager.h"

#include <algorithm>

namespace vn::reader {

// Keeps the spread shown for a list of pages and decides how it moves with the narrator. Words are
// mapped to spreads by viewOfWord, which relayout, onView and narratorAt all build on. A user's
// turn can end the following, and then narratorAt answers none until a turn brings it back.
ReaderPager::ReaderPager(std::vector<TsPage> pages, int perView) : pages_(std::move(pages)), perView_(std::max(perView, 1)) {}

int ReaderPager::views() const {
  const int n = int(pages_.size());
  // Rounds up: 5 pages at 2 per view give (5 + 1) / 2 = 3 spreads.
  return std::max((n + perView_ - 1) / perView_, 1);
}

void ReaderPager::notify() const {
  if (listener_) listener_();
}

void ReaderPager::relayout(std::vector<TsPage> pages, int perView, int anchorWord) {
  pages_ = std::move(pages);
  perView_ = std::max(perView, 1);
  // The new pages and perView_ must be in place first, as viewOfWord and lastView read them.
  view_ = std::clamp(viewOfWord(anchorWord), 0, lastView());
  notify();
}

std::vector<std::optional<TsPage>> ReaderPager::pagesOf(int view) const {
  std::vector<std::optional<TsPage>> out;
  for (int i = 0; i < perView_; ++i) {
    const int index = view * perView_ + i;
    if (index >= 0 && index < int(pages_.size())) {
      out.emplace_back(pages_[size_t(index)]);
    } else {
      out.emplace_back(std::nullopt);
    }
  }
  return out;
}

int ReaderPager::viewOfWord(int word) const {
  if (word < 0 || pages_.empty()) return 0;
  for (size_t i = 0; i < pages_.size(); ++i) {
    // A page without words, or ending in a heading word (-1), is skipped.
    const int last = pages_[i].lastWord();
    // The first page ending at or after the word holds it, which needs pages in word order.
    if (last >= 0 && last >= word) return int(i) / perView_;
  }
  return lastView();
}

bool ReaderPager::onView(int word, int view) const { return word >= 0 && viewOfWord(word) == view; }

void ReaderPager::goTo(int view, bool byUser, int narratorWord) {
  const int target = std::clamp(view, 0, lastView());
  const bool moved = target != view_;
  view_ = target;
  const bool follow = byUser ? onView(narratorWord, target) : true;
  if (follow != following_) {
    following_ = follow;
    notify();
  } else if (moved) {
    // At most one notice goes out per call, even when both following and the spread change.
    notify();
  }
}

FollowAction ReaderPager::narratorAt(int word) const {
  if (!following_ || word < 0) return FollowAction::none;
  const int v = viewOfWord(word);
  if (v == view_) return FollowAction::none;
  return v == view_ + 1 ? FollowAction::turn : FollowAction::jump;
}

int ReaderPager::firstWordInView() const {
  for (const std::optional<TsPage>& page : pagesOf(view_)) {
    if (!page) continue;
    for (const TsLine& line : page->lines) {
      if (line.words.empty()) continue;
      if (line.firstWord() >= 0) return line.firstWord();
      break;
    }
  }
  return -1;
}

}  // namespace vn::reader
