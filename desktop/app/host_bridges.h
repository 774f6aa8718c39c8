// The services that talk to the host over its channels: the system media
// controls. (The single-instance hand-over is in host_hand_over.)
#pragma once

#include "desktop/app/media_controls/media_controls_bridge.h"
#include "shared/core/services/registry.h"

#include <memory>

namespace vn::app {

// Follows the now-playing controller in the system media controls.
extern const services::Provider<std::shared_ptr<mediacontrols::MediaControlsBridge>> mediaControlsProvider;

}  // namespace vn::app
