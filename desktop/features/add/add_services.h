// What the add flow calls on other parts of the app once books are in: the
// notifications of finished imports and the opener of bundle files. Both are
// inert until those services exist; the real set overrides them.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace vn::add {

// The notifications of finished imports; by default they show nothing.
// Neither operation fails towards the caller.
class DesktopNotifications {
 public:
  virtual ~DesktopNotifications() = default;
  virtual void importFinished(const repositories::Book& book) { (void)book; }
  virtual void importBatchFinished(int added, int needAttention) {
    (void)added;
    (void)needAttention;
  }
};
extern const services::Provider<std::shared_ptr<DesktopNotifications>> desktopNotificationsProvider;

// Opens one bundle file with its own one-at-a-time gate, progress and
// outcome; never fails towards the caller. None until bundles can be opened,
// and always with the demo library.
class DesktopBundleImporter {
 public:
  virtual ~DesktopBundleImporter() = default;
  virtual QCoro::Task<void> run(QString path) = 0;
};
extern const services::Provider<std::shared_ptr<DesktopBundleImporter>> desktopBundleImportProvider;

}  // namespace vn::add
