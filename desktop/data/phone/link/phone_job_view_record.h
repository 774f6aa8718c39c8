// One phone job as the screens show it: the record the job side publishes
// and the link relays.
#pragma once

#include "shared/core/sync/job_records.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vn::phonelink {

// One phone job as the screens show it.
struct PhoneJobView {
  QString jobId;
  QString title;
  sync::WireJobState state = sync::WireJobState::queued;
  int pct = 0;
  std::optional<QString> stage;
  std::optional<qint64> etaSec;
  bool acked = false;
  std::optional<QDateTime> terminalAt;
  std::optional<sync::WireJobErrorCode> error;
  std::optional<QString> desktopBookId;
  bool operator==(const PhoneJobView&) const = default;
};

}  // namespace vn::phonelink
