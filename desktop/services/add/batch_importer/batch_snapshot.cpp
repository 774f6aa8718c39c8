// The derived counts of a batch snapshot.
#include "desktop/services/add/batch_importer/batch_snapshot.h"

#include <algorithm>

namespace vn::batchimporter {

namespace {

// Implements the copy-on-write item list and the figures derived from it. Copied lists share their
// items, and edit() separates a shared one before it is changed. Counts and fraction are computed
// from the item states at each call, with isFinal deciding what is finished.
template <class Pred>
int countOf(const BatchItems& items, Pred pred) {
  return int(std::count_if(items.begin(), items.end(), pred));
}

}  // namespace

BatchItems::BatchItems(std::vector<BatchItem> items) {
  items_.reserve(items.size());
  for (BatchItem& item : items) items_.push_back(std::make_shared<BatchItem>(std::move(item)));
}

BatchItems::BatchItems(std::initializer_list<BatchItem> items) {
  items_.reserve(items.size());
  for (const BatchItem& item : items) items_.push_back(std::make_shared<BatchItem>(item));
}

BatchItem& BatchItems::edit(std::size_t i) {
  std::shared_ptr<BatchItem>& item = items_.at(i);
  // Another list, such as a snapshot already sent, still holds this item, so this list gets its
  // own clone.
  if (item.use_count() > 1) item = std::make_shared<BatchItem>(*item);
  return *item;
}

void BatchItems::push_back(BatchItem item) { items_.push_back(std::make_shared<BatchItem>(std::move(item))); }

bool BatchItems::operator==(const BatchItems& other) const {
  if (items_.size() != other.items_.size()) return false;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Equal pointers skip the comparison by value, so a copied list with one edited item compares
    // just that item in depth.
    if (items_[i] != other.items_[i] && !(*items_[i] == *other.items_[i])) return false;
  }
  return true;
}

bool isFinal(BatchItemState state) {
  switch (state) {
    case BatchItemState::done:
    case BatchItemState::failed:
    case BatchItemState::skipped:
    case BatchItemState::cancelled:
      return true;
    default:
      return false;
  }
}

int BatchSnapshot::added() const {
  return countOf(items, [](const BatchItem& i) { return i.state == BatchItemState::done; });
}

int BatchSnapshot::failed() const {
  return countOf(items, [](const BatchItem& i) { return i.state == BatchItemState::failed; });
}

int BatchSnapshot::needAttention() const {
  // A book is either failed or done, so none counts twice; a skipped book's note does not count.
  return failed() + countOf(items, [](const BatchItem& i) {
           return i.state == BatchItemState::done && (!i.issues.empty() || i.duplicateOf.has_value() || i.note.has_value());
         });
}

int BatchSnapshot::finishedCount() const {
  return countOf(items, [](const BatchItem& i) { return isFinal(i.state); });
}

double BatchSnapshot::fraction() const {
  if (items.empty()) return 1;
  double sum = 0;
  // The 0.99 cap keeps an unfinished book below a finished one: one failed, one at 0.5 and one at
  // 0 give 1.5 / 3 = 0.5.
  for (const BatchItem& item : items) sum += isFinal(item.state) ? 1.0 : std::clamp(item.progress, 0.0, 0.99);
  return sum / double(items.size());
}

}  // namespace vn::batchimporter
