// The export flow.
#include "desktop/features/bundle/export_bundle_flow.h"

#include "desktop/features/bundle/bundle_progress_dialog.h"
#include "desktop/services/bundle/bundle_busy_gate.h"
#include "desktop/services/bundle/bundle_file_providers.h"
#include "desktop/services/bundle/desktop_bundle_exporter.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/services/registry.h"
#include "shared/core/sync/bundle/bundle_paths.h"
#include "shared/core/util/uuid/uuid_v4.h"

#include <QFileInfo>

namespace vn::bundlescreen {

namespace {

using bundle::exportcopy::kBusy;

// Takes one book from the export request to the closing toast. exportBundleFlow enters the busy
// gate, turns away books it cannot export, asks for a destination and then runs the exporter
// behind the progress dialog. Preferences only supply and keep the last folder, so an export goes
// on without them. The widget may vanish during a wait, hence the QPointer and the checks after
// waiting.
void infoToast(const QPointer<QWidget>& context, const QString& text) {
  if (!context) return;
  kit::VnToastOptions options;
  options.tone = kit::VnToastTone::info;
  kit::showVnToast(context, text, options);
}

std::shared_ptr<prefs::PreferenceStore> prefsOf(services::Registry& registry) {
  try {
    return registry.read(prefs::sharedPrefsProvider);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::optional<QString> initialFolder(services::Registry& registry) {
  if (const auto store = prefsOf(registry)) {
    const auto last = store->getString(kBundleLastExportFolderKey);
    // A remembered folder that no longer exists is passed over in favour of the downloads folder.
    if (last && !last->isEmpty() && QFileInfo(*last).isDir()) return last;
  }
  try {
    const auto downloads = registry.read(bundle::bundleDownloadsDirProvider);
    return downloads ? downloads() : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void rememberFolder(services::Registry& registry, const QString& destination) {
  const auto store = prefsOf(registry);
  if (!store) return;
  // The write runs detached, so the closing toast does not wait for it; store and folder are
  // parameters so that they live in the coroutine's own frame.
  diagnostics::runDetached([](std::shared_ptr<prefs::PreferenceStore> store, QString folder) -> QCoro::Task<void> {
    try {
      QCoro::Task<void> writing = store->setString(kBundleLastExportFolderKey, folder);
      co_await std::move(writing);
    } catch (...) {
      // The next export simply starts in the downloads folder again.
      diagnostics::ignoreFailure("bundle.lastExportFolder");
    }
  }(store, QFileInfo(destination).absolutePath()));
}

// The file to write, from the save dialog. A name that gets ".varnolet"
// appended was not the one the dialog's overwrite question was about: when
// that adjusted name is taken, the dialog is shown again for it, so the file
// there is replaced only once the user said so there. None when the user
// cancels or `context` went.
QCoro::Task<std::optional<QString>> askDestination(QPointer<QWidget> context, bundle::BundleSaveFilePicker picker,
                                                   QString suggested, std::optional<QString> folder) {
  for (;;) {
    QCoro::Task<std::optional<QString>> picking = picker(bundle::exportcopy::kDialogTitle, suggested, folder);
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!chosen || chosen->isEmpty() || !context) co_return std::nullopt;
    const QString destination = bundleDestinationFor(*chosen);
    const QFileInfo adjusted(destination);
    // Choosing "book" gives "book.varnolet"; if that is taken, the dialog opens again with this
    // name, and accepting it returns at once because nothing is appended any more. isSymLink is
    // asked as well because exists follows links and is false for a dangling one.
    if (destination == *chosen || !(adjusted.exists() || adjusted.isSymLink())) co_return destination;
    suggested = adjusted.fileName();
    folder = adjusted.absolutePath();
  }
}

}  // namespace

QString bundleDestinationFor(const QString& chosen) {
  // Case does not matter: "Book.VARNOLET" stays as it is, while "book.zip" becomes
  // "book.zip.varnolet".
  if (chosen.toLower().endsWith(QLatin1String(".varnolet"))) return chosen;
  return chosen + QStringLiteral(".varnolet");
}

QCoro::Task<void> exportBundleFlow(QPointer<QWidget> context, services::Registry& registry, repositories::Book book) {
  // The hold is a local of the coroutine, so it lasts through the save dialog and the export and
  // is released on every way out.
  auto hold = bundle::BundleGateHold::enter(registry.read(bundle::bundleBusyGateProvider));
  if (!hold) {
    infoToast(context, kBusy);
    co_return;
  }
  const auto exporter = registry.read(bundle::desktopBundleExporterProvider);
  if (!exporter) {
    infoToast(context, bundle::exportcopy::kDemo);
    co_return;
  }
  // A book whose import ended in an error passes this check even if its progress is still set.
  if (book.importProgress && !book.importError) {
    infoToast(context, bundle::exportcopy::kStillAdding);
    co_return;
  }
  // The same id goes into the suggested file name and to the exporter.
  const QString bundleId = uuid::uuidV4();
  const QString suggested = sync::exportFileName(book.title, bundleId);
  const auto folder = initialFolder(registry);
  auto asking = askDestination(context, registry.read(bundle::bundleSaveFilePickerProvider), suggested, folder);
  const std::optional<QString> chosen = co_await std::move(asking);
  if (!chosen) co_return;
  const QString destination = *chosen;

  auto progress = std::make_shared<bundle::BundleProgress>();
  bundle::CancelSignal cancel;
  async::Promise<std::monostate> done;
  const bundle::ExportProgress onProgress = [progress](qint64 written, qint64 total) {
    // 25 of 200 bytes gives 0.125. A total of 0 counts as complete, which also avoids dividing by
    // zero.
    progress->set(total > 0 ? double(written) / double(total) : 1.0);
  };
  showBundleProgressDialog(context, [cancel] { cancel.complete(std::monostate{}); }, progress,
                           bundle::exportcopy::exporting(book.title), done);
  bundle::DesktopExportOutcome outcome;
  try {
    QCoro::Task<bundle::DesktopExportOutcome> exporting =
        exporter->exportBook(book.id, bundleId, cancel, onProgress, destination);
    outcome = co_await std::move(exporting);
  } catch (...) {
    // The dialog ignores Escape and clicks, so without this a throwing export would leave it
    // covering the window.
    done.complete(std::monostate{});
    throw;
  }
  done.complete(std::monostate{});
  // Comes before the context check, so the folder is kept even when the widget is gone; a
  // cancelled or failed export leaves the old one.
  if (outcome.saved) rememberFolder(registry, destination);
  if (!outcome.message || !context) co_return;
  kit::VnToastOptions options;
  options.error = outcome.error;
  options.tone = outcome.error ? kit::VnToastTone::error : kit::VnToastTone::success;
  if (outcome.fileName) options.fileName = *outcome.fileName;
  if (outcome.saved) {
    options.actionLabel = bundle::exportcopy::kShowInFolder;
    const auto reveal = registry.read(bundle::bundleRevealFileProvider);
    // The toast's action can be pressed after this coroutine has ended, so it holds its own copies
    // of the function and the path.
    options.onAction = [reveal, destination] {
      if (reveal) reveal(destination);
    };
  }
  kit::showVnToast(context, *outcome.message, options);
}

}  // namespace vn::bundlescreen
