// The real library pull setup.
#include "desktop/services/phone/phone_library_setup.h"

#include "desktop/data/phone/jobs/phone_paths.h"
#include "desktop/data/phone/jobs/pull_errors.h"
#include "desktop/services/phone/pc_catalog.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/sync/bundle/bundle_writer.h"

#include <QDir>

namespace vn::phone {

using phoneengine::PhoneLibrary;

// Builds the library pull in two stages. realPhoneLibrarySetup runs with the link's cell, reads
// what it needs from the registry and returns a factory; running that factory calls
// composePhoneLibrary, which prepares the folder, loads the roster and joins it with the
// catalogue, hashes and plan. The plan function shares an alive flag that the cell's disposal
// clears, so a pull that outlives the cell leaves the registry alone.
QCoro::Task<std::shared_ptr<PhoneLibrary>> composePhoneLibrary(PhoneLibrary::Catalog catalog, QString folder,
                                                               PhoneLibrary::PlanPull plan) {
  // mkpath also succeeds for a folder that already exists, so only a real failure throws. This is
  // a coroutine, so the error reaches whoever awaits the task.
  if (!QDir().mkpath(folder)) throw platform::FileSystemError(QStringLiteral("Cannot create folder"), folder);
  auto roster = std::make_shared<phoneengine::PullRoster>(QDir(folder).filePath(QStringLiteral("pull-roster.json")));
  auto loading = roster->load();
  // The roster has to finish loading before the library is made over it; a failed load leaves no
  // library at all.
  co_await std::move(loading);
  std::shared_ptr<phoneengine::LibraryHashes> hashes = phoneengine::LibraryHashes::create(folder);
  co_return PhoneLibrary::create(std::move(catalog), std::move(hashes), std::move(plan), std::move(roster));
}

namespace {

std::optional<bundle::BundlePlan> currentPlan(services::Registry& registry) {
  const bundle::BundlePlanner planner = registry.read(bundle::bundlePlannerProvider);
  if (!planner) return std::nullopt;
  return planner();
}

}  // namespace

bool bundleExporterExists(services::Registry& registry) { return currentPlan(registry).has_value(); }

PhoneLibrary::PlanPull desktopPullPlanFor(services::Registry& registry, std::shared_ptr<const bool> alive) {
  services::Registry* r = &registry;
  return [r, alive](QString bookId, QString bundleId) -> QCoro::Task<sync::BundleWritePlan> {
    std::optional<PhoneLibrary::PlanPull> plan;
    // The flag is tested before the raw registry pointer is used. The planner is looked up anew
    // for each pull, so an exporter that went away after the setup ends in the same retryable
    // error as a disposed cell.
    if (*alive) plan = currentPlan(*r);
    if (!plan) throw phoneengine::PullRetryable(QStringLiteral("no_exporter"));
    auto planning = (*plan)(std::move(bookId), std::move(bundleId));
    co_return co_await std::move(planning);
  };
}

phonelink::LibraryPullSetup realPhoneLibrarySetup(services::Ref& ref) {
  services::Registry& registry = ref.registry();
  if (!bundleExporterExists(registry)) return {};
  auto alive = std::make_shared<bool>(true);
  ref.onDispose([alive] { *alive = false; });
  const std::shared_ptr<db::AppDatabase> database = ref.read(db::databaseProvider);
  const std::shared_ptr<const storage::AppPaths> paths = ref.read(storage::appPathsProvider);
  PhoneLibrary::PlanPull plan = desktopPullPlanFor(registry, alive);
  const QString folder = phoneJobsDir(registry);
  return [database, paths, plan, folder]() -> QCoro::Task<std::shared_ptr<phonelink::LibraryPullService>> {
    PhoneLibrary::Catalog catalog = [database, paths] { return desktopPcCatalog(database, paths, std::nullopt); };
    auto composing = composePhoneLibrary(std::move(catalog), folder, plan);
    co_return std::shared_ptr<phonelink::LibraryPullService>(co_await std::move(composing));
  };
}

}  // namespace vn::phone
