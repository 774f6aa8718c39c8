// The scenes of the pairing illustration, in their order.
#pragma once

#include <QString>

namespace vn::phonescreen {

enum class PairingScene { hero, connecting, success };

// "PairingScene.hero", "PairingScene.connecting", "PairingScene.success".
inline QString toString(PairingScene scene) {
  switch (scene) {
    case PairingScene::hero: return QStringLiteral("PairingScene.hero");
    case PairingScene::connecting: return QStringLiteral("PairingScene.connecting");
    case PairingScene::success: return QStringLiteral("PairingScene.success");
  }
  return {};
}

}  // namespace vn::phonescreen
