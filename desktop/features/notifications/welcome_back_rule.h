// The welcome-back rule of a tick: 2, 7 and 21 days after the last listening
// session ended, one note each for that absence, unless a broken streak is
// still to be told about first.
#pragma once

#include "shared/core/notifications/rule_env.h"

#include <memory>
#include <optional>

namespace vn::notifications {

class WelcomeBackRule {
 public:
  explicit WelcomeBackRule(std::shared_ptr<const RuleEnv> env) : env_(std::move(env)) {}
  QCoro::Task<bool> checkAndFire(std::optional<QDateTime> lastSessionEnd, std::optional<QString> lastPlayedTitle);

  // The absence's key: the local date of the session end, "2025-3-7".
  static QString absenceKey(const QDateTime& lastSessionEnd);

 private:
  std::shared_ptr<const RuleEnv> env_;
};

}  // namespace vn::notifications
