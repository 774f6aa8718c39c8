// The batch importer as the app reaches it: the one importer (none until the
// import engine gives it) and the state of its current batch, which the
// tray's run status reads.
#pragma once

#include <memory>
#include <optional>

#include "desktop/services/add/batch_importer/batch_snapshot.h"
#include "shared/core/services/registry.h"

namespace vn::batchimporter {

class BatchImporter;

// The importer of the import engine; none without one (the demo data set).
extern const services::Provider<std::shared_ptr<BatchImporter>> batchImporterProvider;

// Follows an importer: its latest snapshot, none before its first.
class ImportBatchNotifier : public services::Notifier<std::optional<BatchSnapshot>> {
 public:
  explicit ImportBatchNotifier(std::shared_ptr<BatchImporter> importer);

 private:
  std::shared_ptr<BatchImporter> importer_;
};
extern const services::NotifierProvider<ImportBatchNotifier> importBatchStateProvider;

// The current batch while there is one: its items, whether it runs and how
// many have finished.
extern const services::Provider<std::optional<BatchSnapshot>> importBatchProvider;

}  // namespace vn::batchimporter
