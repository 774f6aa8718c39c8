// The providers of the library data side: the environment (the demo library
// by default; real mode installs the real one), the narrator index, the
// file-health index and the browser. Each follows the environment, so a new
// environment rebuilds them all.
#pragma once

#include "desktop/data/library/library_environment.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"

#include <memory>
#include <vector>

namespace vn::desktoplibrary {

class LibraryController;

// mockLibraryEnvironment with VN_LIBRARY_BOOKS and VN_SCENARIO; disposed with the provider.
extern const services::Provider<std::shared_ptr<LibraryEnvironment>> libraryEnvironmentProvider;
extern const services::Provider<std::shared_ptr<NarratorIndex>> narratorIndexProvider;
// Over the environment's database, existence test and path resolution;
// its change stream closes with the provider.
extern const services::Provider<std::shared_ptr<FileHealthIndex>> fileHealthProvider;
// An SqlLibraryBrowser over the environment, on the clock provider's clock.
extern const services::Provider<std::shared_ptr<LibraryBrowser>> libraryBrowserProvider;

// The environment's "new" badges.
extern const services::Provider<std::shared_ptr<NewBooksIndex>> libraryNewBooksProvider;
// The number of live books with missing files, as the browser's
// watchMissingCount serves it.
extern const services::NotifierProvider<services::StreamNotifier<int>> libraryMissingCountProvider;

// The library screen's controller over the browser; it reads the bulk
// actions and the file relinker of the time of each call. Lives for the
// process, so the query, selection and loaded pages survive leaving the page.
extern const services::NotifierProvider<LibraryController> libraryControllerProvider;

// Marks a book as opened in the "new" badges when it starts playing or its
// book page comes on top (and at once for one already playing or open). The
// runtime hooks keep it from start-up; a new badge index makes new hooks.
extern const services::Provider<std::shared_ptr<QObject>> libraryHooksProvider;

// The real library: the application database, the narrator and "new" badge
// indexes kept in the preference store (the badges on the clock provider's
// clock), existence checks on the disk, deletion through the deletion
// function of the time of the call, stored paths re-rooted onto the books
// folder, and the now-playing book unloaded when it is the one asked for.
std::shared_ptr<LibraryEnvironment> realLibraryEnvironment(services::Ref& ref);

}  // namespace vn::desktoplibrary
