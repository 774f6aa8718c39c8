// The phone side's parts that bundle work and chapter edits wait for: the
// phone link completes the completer once, when its job store is built, and
// opens `ready` once the store has loaded. A bundle import adds new books
// through its importer and finds local books through its matcher.
#pragma once

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/async/promise.h"

#include <memory>
#include <variant>

namespace vn::bundle {

struct PhoneJobParts {
  std::shared_ptr<phoneengine::PhoneJobStore> store;
  async::Promise<std::monostate> ready;
  std::shared_ptr<phoneengine::UploadedBookImporter> importer;
  std::shared_ptr<phoneengine::BookMatcher> matcher;
};

using PhoneJobPartsCompleter = async::Promise<PhoneJobParts>;

// Made here and never completed here.
extern const services::Provider<PhoneJobPartsCompleter> phoneJobPartsProvider;

}  // namespace vn::bundle
