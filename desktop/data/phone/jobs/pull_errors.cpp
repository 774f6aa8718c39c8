// The texts of the pull failures.
#include "desktop/data/phone/jobs/pull_errors.h"

namespace vn::phoneengine {

namespace {

// Builds the what() texts of both pull failures, which also keep their parts for callers that need
// them separately.
std::string retryableText(const QString& reason, const std::optional<QString>& cause) {
  QString text = QStringLiteral("PullRetryable: ") + reason;
  if (cause) text += QStringLiteral(" (") + *cause + QLatin1Char(')');
  return text.toStdString();
}

}  // namespace

// The base is built before reason_, so the text is made from `reason` before the move empties it.
PullUnavailable::PullUnavailable(QString reason)
    : std::runtime_error((QStringLiteral("PullUnavailable: ") + reason).toStdString()), reason_(std::move(reason)) {}

PullRetryable::PullRetryable(QString reason, std::optional<QString> causeType)
    : std::runtime_error(retryableText(reason, causeType)), reason_(std::move(reason)), causeType_(std::move(causeType)) {}

}  // namespace vn::phoneengine
