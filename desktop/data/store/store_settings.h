// Where Discover downloads go: the download folder setting, kept in the
// preference store by the real environment and in memory by the demo one,
// and the notifier the screens and the downloads read it through.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace vn::prefs {
class PreferenceStore;
}

namespace vn::desktopstore {

class StoreSettings {
 public:
  virtual ~StoreSettings() = default;
  virtual std::optional<QString> downloadFolder() const = 0;
  virtual QCoro::Task<void> setDownloadFolder(QString folder) = 0;
};

// Under "desktop_store_download_folder"; an empty text removes the key and
// a stored empty text reads as none.
class PrefsStoreSettings final : public StoreSettings {
 public:
  static constexpr char kKey[] = "desktop_store_download_folder";
  explicit PrefsStoreSettings(std::shared_ptr<prefs::PreferenceStore> prefs) : prefs_(std::move(prefs)) {}
  std::optional<QString> downloadFolder() const override;
  QCoro::Task<void> setDownloadFolder(QString folder) override;

 private:
  std::shared_ptr<prefs::PreferenceStore> prefs_;
};

// Keeps what it is given, the empty text included.
class MemoryStoreSettings final : public StoreSettings {
 public:
  std::optional<QString> downloadFolder() const override { return folder_; }
  QCoro::Task<void> setDownloadFolder(QString folder) override;

 private:
  std::optional<QString> folder_;
};

}  // namespace vn::desktopstore
