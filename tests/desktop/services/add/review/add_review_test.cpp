// The review state's copy rule, its derived values and the review step's changes.
#include "desktop/services/add/review/add_review.h"

#include <gtest/gtest.h>

namespace vn::review {
namespace {

using importscanner::ScanCandidate;

// Passes a small review state through the functions that copy it, move its focus, choose, merge
// and edit, and checks the state that comes back. Every test begins with a fresh state of four
// items, built from candidates that have one file each. Focus and selection are held as ids, so
// they can outlive the items they name, and several checks are about just that.
ScanCandidate candidate(const QString& id, bool known = false) {
  ScanCandidate c;
  c.id = id;
  c.title = id;
  importscanner::ScanFile file;
  file.path = file.name = id + QStringLiteral(".mp3");
  c.audio.push_back(file);
  if (known) c.flags.insert(importscanner::ScanFlag::alreadyInLibrary);
  return c;
}

// Items a, b, c are ready; d needs a decision, so the list as shown is d, a, b, c.
AddReview review() {
  AddReview r;
  r.reviewSet = std::make_shared<ReviewSet>(
      ReviewSet::fromScan({candidate("a"), candidate("b"), candidate("c"), candidate("d", true)}));
  r.headline = QStringLiteral("4 books in Books");
  // With 0 of 4 books analyzed the state counts as still analyzing; 4 of 4 ends it.
  r.analyzed = 0;
  r.analysisTotal = 4;
  return r;
}

TEST(AddReviewTest, CopyKeepsTheSetAndClearAnalysisWins) {
  const auto r = review();
  EXPECT_TRUE(r.analyzing());
  AddReview::Changes reported;
  reported.analyzed = 4;
  const auto done = r.copyWith(reported);
  EXPECT_FALSE(done.analyzing());
  // Compares the pointers: the copy shares the review set and does not duplicate it.
  EXPECT_EQ(done.reviewSet, r.reviewSet);
  EXPECT_EQ(done.headline, r.headline);
  AddReview::Changes both;
  both.analyzed = 1;
  both.analysisTotal = 9;
  both.clearAnalysis = true;
  // The numbers 1 and 9 given in the same change are dropped, because clearing takes precedence.
  const auto cleared = r.copyWith(both);
  EXPECT_FALSE(cleared.analyzed || cleared.analysisTotal);
  EXPECT_FALSE(cleared.analyzing());
}

TEST(AddReviewTest, FocusMovesThroughTheListAsShownAndClearsTheSelection) {
  struct Case {
    std::optional<QString> from;
    int step;
    QString to;
  };
  // Steps follow the shown order d, a, b, c and stop at its ends: c stays at c going forward, d at
  // d going back. With no focus, or one that names no item, the move lands on the first item, d,
  // even for a step of -1.
  const std::vector<Case> cases{
      {std::nullopt, 1, "d"}, {QStringLiteral("c"), 1, "c"}, {QStringLiteral("d"), -1, "d"},
      {QStringLiteral("d"), 1, "a"}, {QStringLiteral("gone"), -1, "d"},
  };
  for (const auto& c : cases) {
    auto r = review();
    r.focusId = c.from;
    r.selection = {"a", "b"};
    const auto moved = focusMoveReview(r, c.step);
    EXPECT_EQ(moved.focusId, c.to) << c.from.value_or("none").toStdString();
    EXPECT_TRUE(moved.selection.isEmpty());
  }
}

TEST(AddReviewTest, AdditiveFocusTogglesTheChoiceAndMergeSelectionMerges) {
  auto r = focusReview(review(), "a", false);
  r = focusReview(r, "b", true);
  // The plain focus on a selects nothing by itself. The first additive step takes the focused a
  // along and adds b.
  EXPECT_EQ(r.selection, (QStringList{"a", "b"}));
  EXPECT_EQ(r.focusId, QStringLiteral("b"));
  r = focusReview(r, "b", true);
  EXPECT_EQ(r.selection, QStringList{"a"});
  EXPECT_EQ(r.focusId, QStringLiteral("b"));

  EXPECT_FALSE(mergeSelection(r).reviewSet->byId("b")->mergedInto);  // one id: nothing
  r = focusReview(r, "c", true);
  // The selection is a alone before c is added, so the focused b is not taken along with c and
  // needs this step. Had it been, this step would toggle it off and b would not be merged.
  r = focusReview(r, "b", true);
  r = mergeSelection(r);
  EXPECT_TRUE(r.selection.isEmpty());
  EXPECT_EQ(r.reviewSet->byId("b")->mergedInto, QStringLiteral("a"));
  EXPECT_EQ(r.reviewSet->byId("c")->mergedInto, QStringLiteral("a"));
  EXPECT_EQ(focusReview(r, "d", false).selection, QStringList());
}

TEST(AddReviewTest, EditKeepsTheFocusOnAnItemThatStillExists) {
  auto r = focusReview(review(), "b", false);
  r = toggleFocusedIncluded(r);
  EXPECT_FALSE(r.reviewSet->byId("b")->included);
  EXPECT_EQ(r.focusId, QStringLiteral("b"));
  // Items are stored in scan order a, b, c, d, so position 1 is b, although the shown list begins
  // with d. The focus then falls to d, the first one shown.
  r = editReview(r, [](ReviewSet& set) { set.items.erase(set.items.begin() + 1); });  // b goes
  EXPECT_EQ(r.focusId, QStringLiteral("d"));
  EXPECT_EQ(r.focused(), r.reviewSet->byId("d"));

  r = editReview(r, [](ReviewSet& set) { set.items.clear(); });
  EXPECT_EQ(r.focusId, QStringLiteral("d"));  // kept, and names no item
  EXPECT_EQ(r.focused(), nullptr);
  // With no item in focus, toggling must change nothing and must not reach for an item.
  EXPECT_EQ(toggleFocusedIncluded(r).focusId, QStringLiteral("d"));
}

}  // namespace
}  // namespace vn::review
