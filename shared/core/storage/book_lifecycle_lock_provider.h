// The registry's per-book lock table: every service built by one registry
// orders a book's actions through the same table.
#pragma once

#include "shared/core/services/registry.h"

#include <memory>

namespace vn::storage {

class BookLifecycleLock;

extern const services::Provider<std::shared_ptr<BookLifecycleLock>> bookLifecycleLockProvider;

}  // namespace vn::storage
