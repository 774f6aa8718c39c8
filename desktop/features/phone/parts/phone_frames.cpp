// After-frame work through the app's frame scheduler, guarded by the view
// that asked for it.
#include "desktop/features/phone/parts/phone_frames.h"

#include "desktop/state/frame_scheduler.h"
#include "shared/core/services/registry.h"

#include <QPointer>

namespace vn::phone {

void afterFrame(services::Registry& registry, QObject* view, std::function<void()> work) {
  registry.read(state::frameSchedulerProvider)->afterNextFrame([guard = QPointer<QObject>(view), work = std::move(work)] {
    if (guard) work();
  });
}

}  // namespace vn::phone
