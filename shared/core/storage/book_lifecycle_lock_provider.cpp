// The registry cell holding one registry's per-book lock table.
#include "shared/core/storage/book_lifecycle_lock_provider.h"

#include "shared/core/storage/book_lifecycle_lock.h"

namespace vn::storage {

const services::Provider<std::shared_ptr<BookLifecycleLock>> bookLifecycleLockProvider{
    "bookLifecycleLockProvider", [](services::Ref&) { return std::make_shared<BookLifecycleLock>(); }};

}  // namespace vn::storage
