// Publishing writes to watchers.
#include "shared/core/db/table_watch.h"

#include <vector>

namespace vn::db {

int ChangeHub::subscribe(Listener listener) {
  const int token = nextToken_++;
  listeners_.emplace(token, std::move(listener));
  return token;
}

void ChangeHub::unsubscribe(int token) { listeners_.erase(token); }

void ChangeHub::publish(const TableUpdates& updates) {
  if (updates.empty()) return;
  // Copied first: a listener may subscribe or unsubscribe while it is called.
  std::vector<Listener> current;
  for (const auto& [token, listener] : listeners_) current.push_back(listener);
  for (const Listener& l : current) l(updates);
}

}  // namespace vn::db
