// The open-file dialog over QFileDialog.
#include "desktop/platform/audio_file_dialog.h"

#include <QApplication>
#include <QFileDialog>

namespace vn::desktopplatform {

QCoro::Task<std::optional<QStringList>> pickAudioFiles(bool allowMultiple, QString filter) {
  const QString caption = QStringLiteral("Choose audio files");
  QWidget* parent = QApplication::activeWindow();
  QStringList chosen;
  if (allowMultiple) {
    chosen = QFileDialog::getOpenFileNames(parent, caption, QString(), filter);
  } else if (const QString one = QFileDialog::getOpenFileName(parent, caption, QString(), filter); !one.isEmpty()) {
    chosen << one;
  }
  if (chosen.isEmpty()) co_return std::nullopt;
  co_return chosen;
}

}  // namespace vn::desktopplatform
