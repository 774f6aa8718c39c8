// The providers of the library data side: the environment (the demo library
// by default; real mode installs the real one), the narrator index, the
// file-health index and the browser. Each follows the environment, so a new
// environment rebuilds them all.
#pragma once

#include "desktop/data/library/library_environment.h"
#include "shared/core/services/registry.h"

#include <memory>

namespace vn::desktoplibrary {

// mockLibraryEnvironment with VN_LIBRARY_BOOKS and VN_SCENARIO; disposed with the provider.
extern const services::Provider<std::shared_ptr<LibraryEnvironment>> libraryEnvironmentProvider;
extern const services::Provider<std::shared_ptr<NarratorIndex>> narratorIndexProvider;
// Over the environment's database, existence test and path resolution;
// its change stream closes with the provider.
extern const services::Provider<std::shared_ptr<FileHealthIndex>> fileHealthProvider;
// An SqlLibraryBrowser over the environment, on the clock provider's clock.
extern const services::Provider<std::shared_ptr<LibraryBrowser>> libraryBrowserProvider;

// The real library: the application database, memory narrator and new-book
// indexes on the clock provider's clock, deletion through the book deletion
// service, stored paths re-rooted onto the books folder.
std::shared_ptr<LibraryEnvironment> realLibraryEnvironment(services::Ref& ref);

}  // namespace vn::desktoplibrary
