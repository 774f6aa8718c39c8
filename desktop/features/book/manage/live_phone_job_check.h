// Whether a paired phone's job still works on a book, which holds back
// chapter edits and added chapters until it ends.
#pragma once

#include "desktop/services/bundle/phone_job_parts.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

namespace vn::bookmanage {

using PhoneJobLive = std::function<QCoro::Task<bool>(QString bookId)>;

// With the phone side's parts completed, their store once it is ready
// (waited on for at most `readyLimit`); otherwise, or when that fails, the
// stored jobs file of `phoneFolder`. A store error leaves the breadcrumb
// "chapter edit lock: stored jobs read (<type>)"; a missing or unreadable
// file counts as no live job.
PhoneJobLive livePhoneJobCheck(bundle::PhoneJobPartsCompleter parts, std::function<QString()> phoneFolder,
                               std::chrono::milliseconds readyLimit = std::chrono::seconds(5));
// The check of a registry: its phone parts, read once now, and the phone folder.
PhoneJobLive livePhoneJobCheck(services::Registry& registry);

}  // namespace vn::bookmanage
