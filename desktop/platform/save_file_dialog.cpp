// The save dialog over QFileDialog.
#include "desktop/platform/save_file_dialog.h"

#include <QApplication>
#include <QFileDialog>

namespace vn::desktopplatform {

// Shows a modal save dialog whose nested event loop runs inside `exec` until the user is done, so
// this coroutine never suspends, and answers none for a cancel or an empty choice.
QCoro::Task<std::optional<QString>> pickSaveFile(QString title, QString suggestedName,
                                                 std::optional<QString> initialFolder, QString typeLabel,
                                                 QString extension) {
  QFileDialog dialog(QApplication::activeWindow(), title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(typeLabel, extension));
  // With the extension `csv`, the typed name `report` comes back as `report.csv`, which matches
  // the filter `*.csv`.
  dialog.setDefaultSuffix(extension);
  if (initialFolder) dialog.setDirectory(*initialFolder);
  dialog.selectFile(suggestedName);
  if (dialog.exec() != QDialog::Accepted) co_return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) co_return std::nullopt;
  co_return chosen.front();
}

}  // namespace vn::desktopplatform
