// The phone area's real bindings: the LAN link with its job side, library
// pull and place exchange, the place store over the phone folder, and the
// catalogue check of the phone's books.
#pragma once

#include "desktop/services/phone/phone_jobs_setup.h"
#include "shared/core/services/registry.h"

#include <vector>

namespace vn::phone {

// The real set adds these after the store's; `uploadActivity` keeps the
// computer awake while phones upload.
std::vector<services::Override> realOverrides(UploadActivity uploadActivity);

}  // namespace vn::phone
