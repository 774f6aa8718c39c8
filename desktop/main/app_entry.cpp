// The app module's entry point: the host calls it once with its window.
#include <QWidget>

#include "desktop/main/startup.h"
#include "host/embedding/engine_api.h"
#include "shared/core/diagnostics/error_hooks.h"

extern "C" Q_DECL_EXPORT int vn_app_main(int abiVersion, vn::embedding::EngineHost* host) {
  if (abiVersion != vn::embedding::kAbiVersion || host == nullptr) return 2;
  // The root view stays hidden (the window stays cloaked) until the start-up
  // has put the application or its error view into it.
  auto* root = new QWidget(host->contentParent());
  root->setObjectName(QStringLiteral("root-container"));
  root->hide();
  host->setRootView(root);
  vn::diagnostics::runDetached(vn::startup::runMain(*host, root));
  return 0;
}
