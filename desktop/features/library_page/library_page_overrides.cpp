// The library page's real binding.
#include "desktop/features/library_page/library_page_overrides.h"

#include "desktop/services/add/add_controller.h"
#include "desktop/features/library_page/wall/library_wall.h"
#include "shared/core/diagnostics/error_hooks.h"

namespace vn::libraryscreen {
namespace {

using services::Registry;

// Binds the library header's Rescan to the folders the add flow remembers. realOverrides hands out
// one provider override, whose access object holds two functions over the same registry pointer,
// so the registry has to outlive both. One lists the remembered paths; the other reads the roots
// afresh and rescans the first whose path equals the given string exactly, doing nothing when none
// does.
QCoro::Task<void> rescanRemembered(Registry* registry, QString folder) {
  auto add = registry->notifier(add::addControllerProvider);
  QCoro::Task<std::vector<importindex::LibraryRoot>> reading = add->libraryFolders();
  const std::vector<importindex::LibraryRoot> roots = co_await std::move(reading);
  for (const importindex::LibraryRoot& root : roots) {
    if (root.path != folder) continue;
    QCoro::Task<void> rescanning = add->rescan(root);
    co_await std::move(rescanning);
    co_return;
  }
}

QCoro::Task<QStringList> rememberedFolders(Registry* registry) {
  auto add = registry->notifier(add::addControllerProvider);
  QCoro::Task<std::vector<importindex::LibraryRoot>> reading = add->libraryFolders();
  const std::vector<importindex::LibraryRoot> roots = co_await std::move(reading);
  QStringList paths;
  for (const importindex::LibraryRoot& root : roots) paths << root.path;
  co_return paths;
}

// The library header's Rescan over the add flow's remembered folders.
LibraryFolderAccess addFlowFolders(services::Ref& ref) {
  // The lambdas keep this pointer rather than the ref, which is only borrowed for the call.
  Registry* registry = &ref.registry();
  LibraryFolderAccess access;
  access.folders = [registry] { return rememberedFolders(registry); };
  // The folder is copied into the coroutine by value, so the caller's string may go away while the
  // roots are still being read.
  access.rescan = [registry](const QString& folder) {
    diagnostics::runDetached(rescanRemembered(registry, folder));
  };
  return access;
}

}  // namespace

std::vector<services::Override> realOverrides() {
  return {libraryFolderAccessProvider.overrideWith(addFlowFolders)};
}

}  // namespace vn::libraryscreen
