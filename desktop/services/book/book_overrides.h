// The book services' real bindings, which the real service set takes in
// whole: the chapter appender and the chapter editor, each held back by the
// phone lock the caller makes for the registry.
#pragma once

#include "desktop/services/book/manage/phone_job_live.h"
#include "shared/core/services/registry.h"

#include <functional>
#include <vector>

namespace vn::bookservice {

using PhoneJobLiveOf = std::function<bookmanage::PhoneJobLive(services::Registry&)>;

std::vector<services::Override> realOverrides(PhoneJobLiveOf phoneJobLive);

}  // namespace vn::bookservice
