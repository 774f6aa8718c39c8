// The per-book lock table.
#include "shared/core/storage/book_lifecycle_lock.h"

namespace vn::storage {

BookLifecycleLock::Tails& BookLifecycleLock::tails() {
  static Tails table;
  return table;
}

std::shared_ptr<detail::LockGate> BookLifecycleLock::tailOf(const QString& bookId) {
  auto it = tails().find(bookId);
  return it == tails().end() ? nullptr : it->second;
}

void BookLifecycleLock::release(const QString& bookId,
                                const std::shared_ptr<detail::LockGate>& gate) {
  auto it = tails().find(bookId);
  if (it != tails().end() && it->second == gate) tails().erase(it);
  gate->open();
}

}  // namespace vn::storage
