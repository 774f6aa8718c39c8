// A path source whose folders all live under one test folder, so tests never
// touch the user's own support, documents or temporary folders.
#pragma once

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

}  // namespace vn::test
