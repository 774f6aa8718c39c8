// A path source whose folders all live under one test folder, so tests never
// touch the user's own support, documents or temporary folders, and the
// registry binding that hands a test's registries the same folders.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/path_source.h"

#include <QDir>

namespace vn::test {

class FixedPaths : public storage::PathSource {
 public:
  // `support` is answered as is; the other folders are siblings named after it.
  explicit FixedPaths(QString support) : support_(std::move(support)) {}
  QString applicationSupport() const override { return support_; }
  QString temporary() const override { return support_ + QStringLiteral("-tmp"); }
  QString documents() const override { return support_ + QStringLiteral("-docs"); }
  QString downloads() const override { return support_ + QStringLiteral("-downloads"); }

 private:
  QString support_;
};

// The paths of a data folder of the test's own, to hand to the code under
// test and to its registries.
inline std::shared_ptr<storage::AppPaths> pathsIn(const QString& support) {
  return std::make_shared<storage::AppPaths>(std::make_shared<FixedPaths>(support));
}

// Paths whose books folder was never resolved, for code that only re-roots
// stored paths: those stay as they are, and no folder is made.
inline std::shared_ptr<storage::AppPaths> unrootedPaths() { return pathsIn(QDir::temp().filePath("vn-unrooted")); }

// Binds a registry's paths to a test's own.
inline services::Override pathsOverride(std::shared_ptr<storage::AppPaths> paths) {
  return storage::appPathsProvider.overrideWithValue(std::move(paths));
}


}  // namespace vn::test
