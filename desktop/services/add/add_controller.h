// The add flow: the controller that takes dropped, handed-over and picked
// paths through scanning, the review and the batch import to a done, summary
// or failed state (or, without an import engine, adds audio files one by
// one), with its rescans, retries and transcription question; and the Add
// audiobook dialog's frame and the operation that opens it.
#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "desktop/data/repositories/library_models.h"
#include "desktop/services/add/batch_importer/batch_snapshot.h"
#include "desktop/services/add/import_engine/add_options.h"
#include "desktop/services/add/import_index/import_index.h"
#include "desktop/services/add/rescan/rescan_service.h"
#include "desktop/services/add/review/add_review.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/async/liveness.h"
#include "shared/features/library/import_errors/import_exception.h"

namespace vn::importengine {
class ImportEngine;
}

namespace vn::add {

using review::AddReview;
using review::SkippedBook;

struct AddIdle {};
struct AddPicking {};
struct AddScanning {
  std::optional<importscanner::ScanProgress> progress;
  QString label;
};
struct AddImporting {
  QString title;
  std::optional<batchimporter::BatchSnapshot> snapshot;  // none until the batch first reports
  std::vector<SkippedBook> skipped;
};
struct AddDone {
  repositories::Book book;  // the first added
  std::optional<batchimporter::BatchSnapshot> snapshot;  // none for a plain one-book success
  std::vector<SkippedBook> skipped;
  bool askTranscribe = false;
};
struct AddSummary {
  batchimporter::BatchSnapshot snapshot;
  std::vector<SkippedBook> skipped;
};
struct AddFailed {
  importerrors::ImportException error;
  std::optional<QString> path;  // what "Try again" hands on
  // The review a confirmed add came from, as the user left it: the failed
  // add goes back to it ("Back to the review") with nothing chosen again.
  std::optional<AddReview> review{};
};
struct AddRescanned {
  rescan::RescanResult result;
};

using AddStateValue =
    std::variant<AddIdle, AddPicking, AddScanning, AddReview, AddImporting, AddDone, AddSummary, AddFailed, AddRescanned>;
// Every change publishes a new object; states are compared by identity.
using AddState = std::shared_ptr<const AddStateValue>;

template <class T>
const T* stateAs(const AddState& state) {
  return state ? std::get_if<T>(state.get()) : nullptr;
}

// A path whose last segment ends in ".varnolet" or ".varnolet.zip", in any case.
bool isBundlePath(const QString& path);

class AddController final : public services::Notifier<AddState> {
 public:
  // The one-book transcription confirmation: runs `start` when the user goes
  // ahead and answers whether transcription was started.
  using StartOne = std::function<QCoro::Task<bool>(repositories::Book book, std::function<QCoro::Task<void>()> start)>;

  explicit AddController(services::Registry& registry);
  ~AddController() override;

  // While picking, scanning or importing.
  bool busy() const;
  importengine::AddOptions options() const;

  // Each completes when its step has reached its next state.
  QCoro::Task<void> addDropped(QStringList paths);
  QCoro::Task<void> pickAndAdd();
  QCoro::Task<void> pickFolderAndAdd(bool library = false);
  QCoro::Task<void> chooseSelected();
  // Starts the batch of the review and answers at once whether it did.
  bool confirmAdd();
  void backToChoose();
  // From an add that failed back to the review it came from; nothing otherwise.
  void backToReview();
  void cancelScan();
  void cancelImport();
  void reset();
  QCoro::Task<void> retry();
  QCoro::Task<void> retryBook(QString candidateId);
  QCoro::Task<void> addSkippedAgain(SkippedBook book);
  QCoro::Task<void> answerTranscribe(bool yes, StartOne startOne = {});
  QCoro::Task<void> rescan(importindex::LibraryRoot root);
  QCoro::Task<std::vector<importindex::LibraryRoot>> libraryFolders();
  QCoro::Task<void> forgetFolder(QString path);
  void setCopy(bool copy);
  void setSource(importengine::AddSource source);
  void setTranscribe(importsettings::TranscribeChoice choice);

  // The review step's operations; each acts only while a review is open.
  void edit(const review::ReviewChange& change);
  void focus(const QString& id, bool additive = false);
  void focusMove(int step);
  void toggleFocusedIncluded();
  void mergeSelection();

  // Stops the batch subscription and the analysis; nothing is published afterwards.
  void dispose();

 private:
  std::shared_ptr<importengine::ImportEngine> engine() const;
  void publish(AddStateValue value);
  QCoro::Task<void> handle(QStringList paths, bool direct = false, bool library = false);
  void openBundle(const QStringList& paths, const QString& bundlePath);
  QCoro::Task<void> addOneByOne(QStringList paths);
  importerrors::ImportException nothingToAdd(const importscanner::ScanResult& result, const QStringList& paths) const;
  void openReview(review::ReviewSet set, QString headline, std::optional<QString> note,
                  std::shared_ptr<const importscanner::ScanResult> scan);
  QCoro::Task<void> analyze(std::shared_ptr<review::ReviewSet> set);
  // `from`: the review the candidates were confirmed in, kept by a failure.
  QCoro::Task<void> run(std::vector<importscanner::ScanCandidate> candidates, QString title,
                        std::shared_ptr<const importscanner::ScanResult> scan, std::vector<SkippedBook> skipped,
                        bool remember = false, std::optional<AddReview> from = std::nullopt);
  void followSnapshots(const std::shared_ptr<importengine::ImportEngine>& engine, QString title,
                       std::vector<SkippedBook> skipped);
  // Runs a batch step while following its snapshots; false when the step
  // threw (the failure is then shown) or the controller went away.
  QCoro::Task<bool> following(std::shared_ptr<importengine::ImportEngine> engine, QString title,
                              std::vector<SkippedBook> skipped, std::function<QCoro::Task<void>()> step,
                              std::optional<AddReview> from = std::nullopt);
  void stopFollowing();
  QCoro::Task<void> finish(batchimporter::BatchSnapshot snapshot, std::vector<SkippedBook> skipped,
                           std::optional<AddReview> from = std::nullopt);
  void clearQuestion(const AddState& done);
  void changeReview(const std::function<AddReview(const AddReview&)>& change);

  services::Registry& registry_;
  std::shared_ptr<importscanner::ScanCancelToken> scanToken_;
  std::shared_ptr<importscanner::ScanCancelToken> analysisToken_;
  std::optional<QMetaObject::Connection> batchSub_;
  std::unique_ptr<QObject> batchContext_;
  std::vector<QString> addedIds_;
  bool asking_ = false;
  // Shared with every step under way, which stops silently once it is false.
  async::Liveness liveness_;
};

// Not disposed automatically: one controller serves the whole run.
extern const services::NotifierProvider<AddController> addControllerProvider;


// Opens the Add audiobook dialog without its picker and hands `paths` to the
// flow as if they had been dropped (files another start handed over).
QCoro::Task<void> openHandedOver(services::Registry& registry, QStringList paths);

}  // namespace vn::add
