// Brings one .varnolet file into the library: opens it in the bundle worker,
// keeps a journal beside a work folder from the first byte written, extracts
// the transcripts and e-book first, plans against the local book the bundle
// matches, extracts the audio only once the plan and the free space allow it,
// and hands the rest to the commit. The user follows it through the events
// (a progress dialog, then a toast); every error ends as an outcome.
#pragma once

#include "desktop/services/bundle/bundle_busy_gate.h"
#include "desktop/services/bundle/bundle_import_commit.h"
#include "desktop/services/bundle/bundle_journal.h"
#include "desktop/services/bundle/bundle_phone_side.h"
#include "desktop/services/bundle/bundle_progress.h"
#include "desktop/services/bundle/desktop_import_outcome.h"
#include "shared/core/services/registry.h"
#include "shared/core/sync/bundle/bundle_reader.h"
#include "shared/core/util/async/promise.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vn::bundle {

struct BundleImportStarted {
  std::shared_ptr<BundleProgress> progress;  // none until the second extraction reports
  async::Promise<std::monostate> done;
  std::shared_ptr<BundleCancellable> cancellable;
  std::function<void()> cancel;
};
struct BundleImportFinished {
  DesktopImportOutcome outcome;
};
using BundleImportEvent = std::variant<BundleImportStarted, BundleImportFinished>;

using BundleExtractProgress = std::function<void(qint64 done, qint64 total)>;

struct DesktopBundleImporterServices {
  BundleCommitServices commit;
  std::shared_ptr<BundleBusyGate> gate;
  std::function<QCoro::Task<BundlePhoneSide>()> phoneSide;
  // The two board checks over the desktop transcription service.
  BookCheck boardActive;
  BookCheck boardLive;
  // None: the bundle worker.
  std::function<QCoro::Task<sync::OpenedBundle>(QString path)> open;
  std::function<QCoro::Task<void>(sync::OpenedBundle bundle, std::vector<sync::BundleFile> files, QString workFolder,
                                  bool verifyRest, BundleExtractProgress onProgress, async::Promise<std::monostate> cancel)>
      extract;
  std::function<QString()> importRoot;                                  // none: desktopBundleImportRoot(*commit.paths)
  std::function<std::optional<qint64>(const QString& folder)> freeBytes;  // none: statvfs of the folder
  std::function<QString()> uuid;                                        // none: version-4 UUIDs
};

class DesktopBundleImporter {
 public:
  using Listener = std::function<void(const BundleImportEvent&)>;

  explicit DesktopBundleImporter(DesktopBundleImporterServices services);

  // Never fails: every way out is an outcome. Emits Started at most once and
  // Finished once, with the outcome it returns.
  QCoro::Task<DesktopImportOutcome> run(QString path);
  // Finishes the import of a "committing" journal at start-up.
  QCoro::Task<DesktopImportOutcome> commitFromJournal(DesktopBundleJournal journal);

  // Shows an outcome of start-up recovery as a finished import is shown;
  // told before anyone listens, it waits for the first listener.
  void tell(const DesktopImportOutcome& outcome);

  // Events reach the listener while the handle is kept.
  [[nodiscard]] std::shared_ptr<void> listen(Listener listener);
  // No event is emitted after this.
  void dispose();

 private:
  struct Cancel;
  struct Run;
  QCoro::Task<DesktopImportOutcome> importRun(QString path, std::shared_ptr<Run> run);
  QCoro::Task<DesktopImportOutcome> checkAndCommit(std::shared_ptr<Run> run, sync::OpenedBundle bundle, QString root,
                                                   DesktopBundleJournal journal);
  struct Check;
  QCoro::Task<std::optional<DesktopImportOutcome>> checkBundle(Check& check);
  QCoro::Task<void> startWork(const Check& check);
  QCoro::Task<void> matchLocalBook(Check& check);
  bool committingElsewhere(const Check& check) const;
  QCoro::Task<DesktopImportOutcome> commitChecked(Check& check);
  QCoro::Task<std::optional<DesktopImportOutcome>> extractInto(const sync::OpenedBundle& bundle,
                                                              std::vector<sync::BundleFile> files, QString workFolder,
                                                              bool verifyRest, std::shared_ptr<Run> run);
  QCoro::Task<DesktopImportOutcome> upToDate(QString bookId, sync::BundleManifest manifest, BundlePhoneSide phone,
                                             QString title);
  void publish(const BundleImportEvent& event);

  DesktopBundleImporterServices services_;
  std::vector<std::weak_ptr<Listener>> listeners_;
  std::vector<DesktopImportOutcome> untold_;
  bool disposed_ = false;
};

// Opens the file in the bundle worker as the desktop reader of this version.
QCoro::Task<sync::OpenedBundle> openBundleInWorker(QString path, QString ownVersion);
// Extracts each file to its place under "<work folder>/x/" in the bundle
// worker, verifying every other file too with `verifyRest`.
QCoro::Task<void> extractVerifiedInWorker(sync::OpenedBundle bundle, std::vector<sync::BundleFile> files, QString workFolder,
                                          bool verifyRest, BundleExtractProgress onProgress,
                                          async::Promise<std::monostate> cancel);

// The importer, or none (the demo library has none); the real set builds one.
extern const services::Provider<std::shared_ptr<DesktopBundleImporter>> desktopBundleImportProvider;

}  // namespace vn::bundle
