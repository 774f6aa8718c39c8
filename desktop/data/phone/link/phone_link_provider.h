// The registry cell of the phone link: the demo link unless the real service
// set puts the LAN link in its place; either is disposed with its cell.
#pragma once

#include "desktop/data/phone/link/phone_link.h"
#include "shared/core/services/registry.h"

#include <memory>

namespace vn::phonelink {

extern const services::Provider<std::shared_ptr<PhoneLink>> phoneLinkProvider;

// Starts the link once, after the next drawn frame: it loads the paired
// phones and listens when a phone or a pairing needs it; nothing starts when
// this cell was disposed first. The runtime hooks keep it.
extern const services::Provider<std::shared_ptr<void>> phoneLinkBootProvider;

}  // namespace vn::phonelink
