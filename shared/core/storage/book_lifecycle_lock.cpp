// The per-book lock table.
#include "shared/core/storage/book_lifecycle_lock.h"

namespace vn::storage {

void BookLifecycleLock::forgetIfIdle(const QString& bookId) {
  auto it = queues_.find(bookId);
  if (it != queues_.end() && it->second.idle()) queues_.erase(it);
}

}  // namespace vn::storage
