// The main window's view of bundle imports: it follows whichever importer
// the registry holds and turns its events into the "Opening the file…"
// progress dialog and a closing toast. It draws nothing itself and lets the
// pointer through.
#pragma once

#include "desktop/services/bundle/desktop_bundle_importer.h"
#include "shared/core/services/registry.h"

#include <QWidget>

#include <memory>

namespace vn::bundle {

class BundleImportHost final : public QWidget {
 public:
  explicit BundleImportHost(services::Registry& registry, QWidget* parent = nullptr);

 private:
  void follow(const std::shared_ptr<DesktopBundleImporter>& importer);
  void onEvent(const BundleImportEvent& event);

  services::Registry& registry_;
  services::Subscription importerWatch_;
  std::shared_ptr<void> events_;
};

}  // namespace vn::bundle
