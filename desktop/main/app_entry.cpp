// The app module's entry point: the host calls it once with its window.
#include <QLabel>
#include <QWidget>

#include "host/embedding/engine_api.h"

namespace {

QWidget* buildRootView(QWidget* parent) {
  auto* root = new QWidget(parent);
  root->setObjectName(QStringLiteral("root-view"));
  return root;
}

}  // namespace

extern "C" Q_DECL_EXPORT int vn_app_main(int abiVersion, vn::embedding::EngineHost* host) {
  if (abiVersion != vn::embedding::kAbiVersion || host == nullptr) return 2;
  host->setRootView(buildRootView(host->contentParent()));
  return 0;
}
