// The platform services the export flow uses, behind providers so tests and
// other platforms can replace them: the save dialog, the downloads folder,
// and showing a saved file in its folder.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vn::bundle {

// (dialog title, suggested file name, initial folder) → the chosen path, or
// none when the user cancelled. Filters on the one "varnolet" extension.
using BundleSaveFilePicker =
    std::function<QCoro::Task<std::optional<QString>>(QString title, QString fileName, std::optional<QString> folder)>;
// The user's downloads folder, or none.
using BundleDownloadsDir = std::function<std::optional<QString>()>;
// Shows the file selected in its folder; every failure is ignored.
using BundleRevealFile = std::function<void(QString path)>;

extern const services::Provider<BundleSaveFilePicker> bundleSaveFilePickerProvider;
extern const services::Provider<BundleDownloadsDir> bundleDownloadsDirProvider;
extern const services::Provider<BundleRevealFile> bundleRevealFileProvider;

}  // namespace vn::bundle
