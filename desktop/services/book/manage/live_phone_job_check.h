// Whether a paired phone's job still works on a book, which holds back
// chapter edits and added chapters until it ends.
#pragma once

#include "desktop/services/book/manage/phone_job_live.h"
#include "shared/core/services/registry.h"

#include <chrono>
#include <functional>

namespace vn::bookmanage {

// Once a job side has taken up the job store of the registry's cell, that
// store when it has loaded (waited on for at most `readyLimit`); otherwise,
// or when that fails, the stored jobs file of `phoneFolder`. A store error
// leaves the breadcrumb "chapter edit lock: stored jobs read (<type>)"; a
// missing or unreadable file counts as no live job.
PhoneJobLive livePhoneJobCheck(services::Registry& registry, std::function<QString()> phoneFolder,
                               std::chrono::milliseconds readyLimit = std::chrono::seconds(5));
// The check of a registry over its phone folder.
PhoneJobLive livePhoneJobCheck(services::Registry& registry);

}  // namespace vn::bookmanage
