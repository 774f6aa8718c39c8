// Where Discover downloads go, and the notifier that reads it.
#include "desktop/data/store/store_settings.h"

#include "shared/core/prefs/preference_store.h"

namespace vn::desktopstore {

// Keeps the download folder as one preference, where a missing or empty value means that no folder
// was chosen. The memory version holds the folder in a field and finishes at once.
std::optional<QString> PrefsStoreSettings::downloadFolder() const {
  const std::optional<QString> stored = prefs_->getString(QString::fromLatin1(kKey));
  if (!stored || stored->isEmpty()) return std::nullopt;
  return stored;
}

QCoro::Task<void> PrefsStoreSettings::setDownloadFolder(QString folder) {
  const QString key = QString::fromLatin1(kKey);
  // Removes the key instead of storing a blank, so the next downloadFolder() gives nullopt.
  if (folder.isEmpty()) {
    auto removing = prefs_->remove(key);
    co_await std::move(removing);
    co_return;
  }
  auto writing = prefs_->setString(key, folder);
  co_await std::move(writing);
}

QCoro::Task<void> MemoryStoreSettings::setDownloadFolder(QString folder) {
  folder_ = std::move(folder);
  co_return;
}

}  // namespace vn::desktopstore
