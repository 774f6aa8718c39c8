// A test's own data folder with a fresh application log in it; the log
// starts over when it goes.
#pragma once

#include "shared/core/diagnostics/app_log.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <memory>
#include <optional>  // fixtures hold it in an optional from SetUp to TearDown

namespace vn::test {

class ScopedAppLog {
 public:
  // With `open`, the log file is opened at once; otherwise the code under
  // test opens it (or only breadcrumbs are kept).
  explicit ScopedAppLog(const QString& folder, bool open = true) : paths_(pathsIn(folder)) {
    diagnostics::AppLog::resetForTests();
    if (open) await(diagnostics::AppLog::init(*paths_));
  }
  ~ScopedAppLog() { diagnostics::AppLog::resetForTests(); }
  // The paths of the test's data folder, for the code under test and its
  // registries.
  const std::shared_ptr<storage::AppPaths>& paths() const { return paths_; }
  services::Override pathsOverride() const { return test::pathsOverride(paths_); }
  ScopedAppLog(const ScopedAppLog&) = delete;
  ScopedAppLog& operator=(const ScopedAppLog&) = delete;

 private:
  std::shared_ptr<storage::AppPaths> paths_;
};

}  // namespace vn::test
