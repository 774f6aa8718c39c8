// The phone side's parts that bundle work and chapter edits wait for: the
// phone link completes the completer once, when its job store is built, and
// opens `ready` once the store has loaded.
#pragma once

#include "desktop/features/phone/engine/phone_job_store.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/async/promise.h"

#include <memory>
#include <variant>

namespace vn::bundle {

struct PhoneJobParts {
  std::shared_ptr<phoneengine::PhoneJobStore> store;
  async::Promise<std::monostate> ready;
};

using PhoneJobPartsCompleter = async::Promise<PhoneJobParts>;

// Made here and never completed here.
extern const services::Provider<PhoneJobPartsCompleter> phoneJobPartsProvider;

}  // namespace vn::bundle
