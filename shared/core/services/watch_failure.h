// Where a registry watch whose callback threw is reported. The failure ends
// at the report: the cell and the watchers after it go on as if the callback
// had returned, as a detached task's failure ends at the log.
#pragma once

#include <exception>
#include <string>

namespace vn::services {

// The provider's name and the error. Set once at start-up (the error hooks
// point it at the log); none set: standard error.
using WatchFailureReport = void (*)(const std::string& provider, std::exception_ptr error);
void setWatchFailureReport(WatchFailureReport report);

}  // namespace vn::services
