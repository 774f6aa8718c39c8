// The one-path add over the import engine.
#include "desktop/services/add/import_engine/one_path_engine.h"

#include "desktop/services/add/import_engine/import_engine.h"
#include "shared/core/storage/path_name.h"

namespace vn::importengine {

namespace {

using repositories::OnePathBatchItem;
using repositories::OnePathCandidate;
using repositories::OnePathScan;

// Translates between the repository's small one-path types and the import engine's own. `scan`
// gives a short summary of each candidate and keeps the full scan result behind `out.result`;
// `importSelected` casts that result back, runs its selected candidates and turns the final
// snapshot into plain items. The two calls therefore belong together, and the scan passed to the
// second must come from the first.
class EngineOnePath final : public repositories::OnePathImportEngine {
 public:
  explicit EngineOnePath(std::shared_ptr<ImportEngine> engine) : engine_(std::move(engine)) {}

  QCoro::Task<OnePathScan> scan(QString path) override {
    auto engine = engine_;
    QCoro::Task<importscanner::ScanResult> scanning = engine->scan(QStringList{path});
    auto result = std::make_shared<importscanner::ScanResult>(co_await std::move(scanning));
    OnePathScan out;
    for (const importscanner::ScanCandidate& c : result->candidates) {
      OnePathCandidate candidate;
      candidate.selected = c.selected;
      candidate.hasAudio = c.importable();
      if (!c.drm.empty()) candidate.drmFileName = storage::lastPathComponent(c.drm.front().path);
      out.candidates.push_back(candidate);
    }
    // The summaries carry no audio paths, so the full result travels along. The selection is later
    // read from it, and changing `selected` in a summary has no effect.
    out.result = result;
    co_return out;
  }

  QCoro::Task<std::vector<OnePathBatchItem>> importSelected(OnePathScan scan) override {
    auto engine = engine_;
    // The stored pointer has lost its type and the cast is unchecked. A null result gives an empty
    // selection, which is still run as a batch.
    const auto* result = static_cast<const importscanner::ScanResult*>(scan.result.get());
    std::vector<importscanner::ScanCandidate> selected = result ? result->selected() : std::vector<importscanner::ScanCandidate>{};
    QCoro::Task<batchimporter::BatchSnapshot> running = engine->run(std::move(selected));
    const batchimporter::BatchSnapshot snapshot = co_await std::move(running);
    std::vector<OnePathBatchItem> items;
    for (const batchimporter::BatchItem& item : snapshot.items) {
      OnePathBatchItem out;
      out.done = item.state == batchimporter::BatchItemState::done;
      out.bookId = item.bookId;
      // Wraps a copy of the item's error so that the caller can rethrow it; without an error the
      // pointer stays null.
      if (item.error) out.error = std::make_exception_ptr(*item.error);
      out.message = item.note;
      items.push_back(std::move(out));
    }
    co_return items;
  }

 private:
  std::shared_ptr<ImportEngine> engine_;
};

}  // namespace

std::shared_ptr<repositories::OnePathImportEngine> onePathEngineOver(std::shared_ptr<ImportEngine> engine) {
  if (!engine) return nullptr;
  return std::make_shared<EngineOnePath>(std::move(engine));
}

}  // namespace vn::importengine
