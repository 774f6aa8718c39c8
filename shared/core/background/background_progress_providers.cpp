// The controller's provider.
#include "shared/core/background/background_progress_providers.h"

namespace vn::background {

const services::Provider<std::shared_ptr<BackgroundProgressController>>
    backgroundProgressControllerProvider{
        "backgroundProgressControllerProvider", [](services::Ref&) {
          // The catalogue's app title reads "Varnolet" in every locale.
          return std::make_shared<BackgroundProgressController>(
              util::systemClock(), desktopBackgroundProgressDisplay(),
              [] { return QStringLiteral("Varnolet"); });
        }};

}  // namespace vn::background
