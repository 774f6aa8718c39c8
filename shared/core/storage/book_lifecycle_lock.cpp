// The per-book lock table.
#include "shared/core/storage/book_lifecycle_lock.h"

namespace vn::storage {

std::map<QString, AsyncQueue>& BookLifecycleLock::queues() {
  static std::map<QString, AsyncQueue> table;
  return table;
}

void BookLifecycleLock::forgetIfIdle(const QString& bookId) {
  auto it = queues().find(bookId);
  if (it != queues().end() && it->second.idle()) queues().erase(it);
}

}  // namespace vn::storage
