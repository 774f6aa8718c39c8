// The add flow's review state: the review set under review, where it came
// from, its headline, the focused and selected books and the analysis
// progress; and the changes the review step asks for (edit, focus, focus
// moves, leaving a book out, merging the selection), each giving the next
// state to publish.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/services/add/review/review_set.h"

namespace vn::importscanner {
struct ScanResult;
}

namespace vn::review {

struct AddReview {
  std::shared_ptr<ReviewSet> reviewSet;  // changed in place; every copy holds the same set
  std::shared_ptr<const importscanner::ScanResult> scan;  // none for a rescan or an "add again" review
  QString headline;
  std::optional<QString> note;
  std::optional<QString> focusId;
  QStringList selection;  // in the order the ids were chosen
  std::optional<int> analyzed;
  std::optional<int> analysisTotal;

  struct Changes {
    std::optional<QString> focusId;
    std::optional<QStringList> selection;
    std::optional<int> analyzed;
    std::optional<int> analysisTotal;
    bool clearAnalysis = false;
  };
  // A given value replaces the old one; `clearAnalysis` clears both counters
  // whatever else is given.
  AddReview copyWith(Changes changes) const;

  std::shared_ptr<ReviewItem> focused() const;
  bool analyzing() const;
  // Needs a decision, then ready, then can't add yet.
  std::vector<std::shared_ptr<ReviewItem>> listAsShown() const;
};

using ReviewChange = std::function<void(ReviewSet&)>;

// Applies the change, then keeps the focus on an item that still exists (the
// first item as shown otherwise).
AddReview editReview(const AddReview& review, const ReviewChange& change);
// Plain focus clears the selection; additive focus toggles the id in it.
AddReview focusReview(const AddReview& review, const QString& id, bool additive);
AddReview focusMoveReview(const AddReview& review, int step);
AddReview toggleFocusedIncluded(const AddReview& review);
// Merges two or more selected books and empties the selection.
AddReview mergeSelection(const AddReview& review);

}  // namespace vn::review
