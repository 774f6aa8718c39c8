// The real save dialog, downloads folder and reveal.
#include "desktop/services/bundle/bundle_file_providers.h"

#include "desktop/platform/save_file_dialog.h"
#include "desktop/platform/url_opener.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace vn::bundle {

// The providers in this group hand out functions rather than results, so the dialog, the folder
// lookup and the reveal happen when the export flow calls them, not when the provider is read.
const services::Provider<BundleSaveFilePicker> bundleSaveFilePickerProvider{
    "bundleSaveFilePickerProvider", [](services::Ref&) -> BundleSaveFilePicker {
      return [](QString title, QString fileName, std::optional<QString> folder) {
        return desktopplatform::pickSaveFile(std::move(title), std::move(fileName), std::move(folder),
                                             QStringLiteral("Varnolet file"), QStringLiteral("varnolet"));
      };
    }};

const services::Provider<BundleDownloadsDir> bundleDownloadsDirProvider{
    "bundleDownloadsDirProvider", [](services::Ref&) -> BundleDownloadsDir {
      // The folder is looked up at each call, so one that is created or removed while the
      // application runs is noticed.
      return []() -> std::optional<QString> {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // The standard place is named even where it was never made.
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) return std::nullopt;
        return folder;
      };
    }};

const services::Provider<BundleRevealFile> bundleRevealFileProvider{
    "bundleRevealFileProvider", [](services::Ref&) -> BundleRevealFile {
      return [](QString path) {
        // The caller gets no task to await, so the work runs detached. The path is a parameter and
        // not a capture: a coroutine keeps its parameters in its own frame, while captures would
        // be gone with the temporary lambda once it suspends.
        diagnostics::runDetached([](QString path) -> QCoro::Task<void> {
          try {
            QCoro::Task<bool> revealing = desktopplatform::revealInFolder(path);
            (void)co_await std::move(revealing);
          } catch (...) {
            // Showing the folder is a courtesy; the file is saved either way.
            diagnostics::ignoreFailure("bundle.revealFolder");
          }
        }(std::move(path)));
      };
    }};

}  // namespace vn::bundle
