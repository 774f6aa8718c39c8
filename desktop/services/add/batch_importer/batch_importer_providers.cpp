// The batch importer's providers.
#include "desktop/services/add/batch_importer/batch_importer_providers.h"
#include "shared/core/services/inert_defaults.h"

#include "desktop/services/add/batch_importer/batch_importer.h"

namespace vn::batchimporter {

using services::Ref;

// Feeds the importer's progress into the provider registry: the snapshot signal replaces the
// notifier's state, and importBatchProvider passes that state on. The importer provider yields
// null by default, and the notifier then stays at nullopt.
const services::Provider<std::shared_ptr<BatchImporter>> batchImporterProvider{
    "batchImporterProvider", [](Ref&) { return std::shared_ptr<BatchImporter>(); }};
VN_INERT_DEFAULT(batchImporterProvider)

namespace {

std::optional<BatchSnapshot> firstStateOf(const std::shared_ptr<BatchImporter>& importer) {
  if (!importer) return std::nullopt;
  BatchSnapshot now = importer->current();
  // An importer without a batch reads as nullopt, not as an empty snapshot, whose fraction() would
  // be 1.
  if (now.items.empty() && !now.running) return std::nullopt;
  return now;
}

}  // namespace

// The base is initialized before importer_, so firstStateOf reads the parameter before it is moved
// from.
ImportBatchNotifier::ImportBatchNotifier(std::shared_ptr<BatchImporter> importer)
    : Notifier(firstStateOf(importer)), importer_(std::move(importer)) {
  if (!importer_) return;
  QObject::connect(importer_.get(), &BatchImporter::snapshot, this,
                   [this](const BatchSnapshot& snapshot) { setState(snapshot); });
}

const services::NotifierProvider<ImportBatchNotifier> importBatchStateProvider{
    "importBatchStateProvider",
    [](Ref& ref) { return std::make_shared<ImportBatchNotifier>(ref.watch(batchImporterProvider)); }};

const services::Provider<std::optional<BatchSnapshot>> importBatchProvider{
    "importBatchProvider", [](Ref& ref) { return ref.watch(importBatchStateProvider); }};

}  // namespace vn::batchimporter
