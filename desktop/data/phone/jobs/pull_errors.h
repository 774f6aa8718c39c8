// Why the phone link's library pull cannot hand out a book: for good
// (PullUnavailable) or for now (PullRetryable).
#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace vn::phoneengine {

// "PullUnavailable: <reason>".
class PullUnavailable : public std::runtime_error {
 public:
  explicit PullUnavailable(QString reason);
  const QString& reason() const { return reason_; }

 private:
  QString reason_;
};

// "PullRetryable: <reason>", with " (<cause type>)" when a cause is known.
class PullRetryable : public std::runtime_error {
 public:
  explicit PullRetryable(QString reason, std::optional<QString> causeType = std::nullopt);
  const QString& reason() const { return reason_; }
  const std::optional<QString>& causeType() const { return causeType_; }

 private:
  QString reason_;
  std::optional<QString> causeType_;
};

}  // namespace vn::phoneengine
