// The demo library environment: an in-memory database seeded with the demo
// catalogue or a synthetic library, memory indexes, and a deletion service
// whose books folder is a fresh private temporary folder.
#pragma once

#include "desktop/data/library/library_environment.h"
#include "desktop/data/library/library_seeder.h"
#include "desktop/data/repositories/mock_library.h"

#include <memory>
#include <optional>

namespace vn::storage {
class BookLifecycleLock;
}  // namespace vn::storage

namespace vn::desktoplibrary {

// VN_LIBRARY_BOOKS as a whole number of at least 1; none when it is unset,
// empty, not a number or below 1.
std::optional<int> libraryBooksFromEnvironment();

// The seeds of a scenario: none for empty, the catalogue without a book
// count (or one below 1), otherwise that many synthetic books.
std::vector<SeedBook> demoSeeds(std::optional<int> bookCount, repositories::MockScenario scenario);

// Seeding starts at once; `ready` completes when it is done. `dispose`
// closes the new-books index and the database and removes the books folder
// when one was made.
std::shared_ptr<LibraryEnvironment> mockLibraryEnvironment(std::optional<int> bookCount,
                                                           repositories::MockScenario scenario,
                                                           std::shared_ptr<storage::BookLifecycleLock> locks);

}  // namespace vn::desktoplibrary
