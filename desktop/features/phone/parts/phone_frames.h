// Work the phone screens defer until the frame being built has been drawn:
// announcements, focus moves, the firewall check and the large QR page.
// Nothing runs once the view that asked is gone.
#pragma once

#include <QObject>

#include <functional>

namespace vn::services {
class Registry;
}

namespace vn::phone {

void afterFrame(services::Registry& registry, QObject* view, std::function<void()> work);

}  // namespace vn::phone
