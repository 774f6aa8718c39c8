// What the add flow calls on another part of the app once books are in: the
// opener of bundle files. Inert until bundles can be opened; the real set
// overrides it.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace vn::add {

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
