// The page index of a chapter set as a book: which spread is shown, where a
// word lies, and whether the spread follows the narrator. Listeners hear of
// every change of the shown spread or of following, and of every relayout.
#pragma once

#include "desktop/features/reading/typeset/typesetter.h"

#include <functional>
#include <optional>
#include <vector>

namespace vn::reader {

// What the pager answers when the narrator's word moves.
enum class FollowAction { none, turn, jump };

class ReaderPager {
 public:
  ReaderPager(std::vector<TsPage> pages, int perView);

  const std::vector<TsPage>& pages() const { return pages_; }
  int perView() const { return perView_; }
  int view() const { return view_; }
  bool following() const { return following_; }
  // ceil(pages / per view), at least 1.
  int views() const;
  int lastView() const { return std::max(views() - 1, 0); }
  bool atLast() const { return view_ == lastView(); }

  void setListener(std::function<void()> listener) { listener_ = std::move(listener); }

  void relayout(std::vector<TsPage> pages, int perView, int anchorWord);
  // Per view entries of the spread; none past the last page.
  std::vector<std::optional<TsPage>> pagesOf(int view) const;
  int viewOfWord(int word) const;
  // A user's turn follows the narrator again only when it lands on the
  // narrator's word; any other turn follows.
  void goTo(int view, bool byUser, int narratorWord = -1);
  FollowAction narratorAt(int word) const;
  int firstWordInView() const;
  void returnToNow(int word) { goTo(viewOfWord(word), false); }

 private:
  bool onView(int word, int view) const;
  void notify() const;

  std::vector<TsPage> pages_;
  int perView_;
  int view_ = 0;
  bool following_ = true;
  std::function<void()> listener_;
};

}  // namespace vn::reader
