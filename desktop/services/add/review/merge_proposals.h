// The analyzer's merge proposals: books whose scanned titles differ only by a
// part or volume suffix and that share one author propose each other.
#pragma once

#include <memory>
#include <vector>

namespace vn::review {

struct ReviewItem;

// Fills `mergeWith` of the items that belong together; parts whose tags gave
// them one title get their scanned titles back unless the user edited them.
void suggestMerges(const std::vector<std::shared_ptr<ReviewItem>>& items);

}  // namespace vn::review
