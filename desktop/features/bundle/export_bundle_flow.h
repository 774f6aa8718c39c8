// The export of one book to a .varnolet file, as the book page starts it:
// the checks, the save dialog, the progress dialog and the closing toast.
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "desktop/data/repositories/library_models.h"

namespace vn::services {
class Registry;
}

namespace vn::bundlescreen {

// The folder of the last successful export.
inline const QString kBundleLastExportFolderKey = QStringLiteral("bundle_last_export_folder");

// Toasts are shown only while `context` lives.
QCoro::Task<void> exportBundleFlow(QPointer<QWidget> context, services::Registry& registry, repositories::Book book);

// The destination for a chosen path: ".varnolet" is appended unless the
// path already ends in it (any letter case).
QString bundleDestinationFor(const QString& chosen);

}  // namespace vn::bundlescreen
