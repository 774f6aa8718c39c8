// The action inbox.
#include "shared/core/background/background_action.h"

namespace vn::background {

// Keeps queued actions in a map keyed by job id, which makes a second put replace the first and
// gives takeWhere its order.
void BackgroundActionInbox::put(const BackgroundAction& action) {
  actions_.insert_or_assign(action.jobId, action);
}

std::optional<BackgroundAction> BackgroundActionInbox::take(const QString& jobId) {
  auto node = actions_.extract(jobId);
  if (node.empty()) return std::nullopt;
  return node.mapped();
}

std::vector<BackgroundAction> BackgroundActionInbox::takeWhere(
    const std::function<bool(const BackgroundAction&)>& test) {
  std::vector<BackgroundAction> taken;
  for (auto it = actions_.begin(); it != actions_.end();) {
    if (test(it->second)) {
      taken.push_back(it->second);
      // erase answers the entry after the removed one, so the loop must not advance again here.
      it = actions_.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

}  // namespace vn::background
