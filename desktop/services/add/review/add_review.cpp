// The add flow's review state and the changes the review step asks for.
#include "desktop/services/add/review/add_review.h"

#include <algorithm>

#include "desktop/services/add/import_scanner/scan_result.h"

namespace vn::review {

namespace {

// Computes the next review state for each user action and returns it as a new value, leaving
// publishing to the caller. Focus, selection and progress belong to each state, but the review set
// is shared by all copies, so an edit shows in earlier states too. Edits go through editReview,
// which repairs the focus afterwards, and the other changes go through copyWith. Focus moves
// follow the order of listAsShown, so keyboard steps and the displayed list agree.
AddReview::Changes focusAndSelection(const QString& id, QStringList selection) {
  AddReview::Changes changes;
  changes.focusId = id;
  changes.selection = std::move(selection);
  return changes;
}

}  // namespace

// An unset field means "keep", so this can move the focus but not remove it; the selection is
// emptied by passing an empty list.
AddReview AddReview::copyWith(Changes changes) const {
  AddReview next = *this;
  if (changes.focusId) next.focusId = std::move(changes.focusId);
  if (changes.selection) next.selection = std::move(*changes.selection);
  if (changes.analyzed) next.analyzed = changes.analyzed;
  if (changes.analysisTotal) next.analysisTotal = changes.analysisTotal;
  if (changes.clearAnalysis) {
    next.analyzed.reset();
    next.analysisTotal.reset();
  }
  return next;
}

std::shared_ptr<ReviewItem> AddReview::focused() const {
  if (!focusId || !reviewSet) return nullptr;
  return reviewSet->byId(*focusId);
}

// True at 3 of 10, false at 10 of 10 and while either counter is unset.
bool AddReview::analyzing() const { return analyzed && analysisTotal && *analyzed < *analysisTotal; }

std::vector<std::shared_ptr<ReviewItem>> AddReview::listAsShown() const {
  std::vector<std::shared_ptr<ReviewItem>> shown;
  if (!reviewSet) return shown;
  for (const auto group : {ReviewGroup::needsDecision, ReviewGroup::ready, ReviewGroup::cantAdd}) {
    const auto items = reviewSet->inGroup(group);
    shown.insert(shown.end(), items.begin(), items.end());
  }
  return shown;
}

AddReview editReview(const AddReview& review, const ReviewChange& change) {
  // Edits the shared set in place, so the review must have one; unlike listAsShown, this does not
  // check for null.
  change(*review.reviewSet);
  AddReview::Changes changes;
  if (!review.reviewSet->byId(review.focusId.value_or(QString()))) {
    const auto shown = review.listAsShown();
    // When the change leaves no items, the old focus id stays, although nothing answers to it any
    // more.
    if (!shown.empty()) changes.focusId = shown.front()->id();
  }
  return review.copyWith(std::move(changes));
}

AddReview focusReview(const AddReview& review, const QString& id, bool additive) {
  if (!additive) return review.copyWith(focusAndSelection(id, {}));
  QStringList selection = review.selection;
  // The first additive pick takes the focused book along: with A focused and nothing selected,
  // adding B selects A and B. Picking A again then leaves only B selected, yet the focus still
  // goes to A.
  if (selection.isEmpty() && review.focusId) selection.append(*review.focusId);
  if (selection.contains(id)) {
    selection.removeAll(id);
  } else {
    selection.append(id);
  }
  return review.copyWith(focusAndSelection(id, selection));
}

AddReview focusMoveReview(const AddReview& review, int step) {
  const auto shown = review.listAsShown();
  if (shown.empty()) return review;
  const auto at = std::find_if(shown.begin(), shown.end(),
                               [&](const auto& item) { return review.focusId && item->id() == *review.focusId; });
  const int last = static_cast<int>(shown.size()) - 1;
  // Without a focused item in the list the move lands on the first one, whatever the step.
  // Otherwise it stops at the ends: in a list of 5, index 3 plus a step of 3 is held at 4.
  const int index = at == shown.end() ? 0 : std::clamp(static_cast<int>(at - shown.begin()) + step, 0, last);
  return review.copyWith(focusAndSelection(shown[static_cast<std::size_t>(index)]->id(), {}));
}

AddReview toggleFocusedIncluded(const AddReview& review) {
  const auto item = review.focused();
  if (!item) return review;
  return editReview(review, [item](ReviewSet& set) { set.toggleIncluded(*item); });
}

AddReview mergeSelection(const AddReview& review) {
  if (review.selection.size() < 2) return review;
  const QStringList ids = review.selection;
  const AddReview edited = editReview(review, [ids](ReviewSet& set) { set.mergeIds(ids); });
  AddReview::Changes changes;
  // An empty list, not an unset one, so that copyWith really clears the selection. The focus is
  // left unset here and stays as editReview chose it after the merge.
  changes.selection = QStringList();
  return edited.copyWith(std::move(changes));
}

}  // namespace vn::review
