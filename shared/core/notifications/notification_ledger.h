// NotificationLedger: what the notification rules remember between ticks, kept
// in the preference store. Which rule fired for which occasion
// ("notif_ledger.fired.<rule>.<key>", Unix ms), how many counted
// notifications went out on each local day ("notif_ledger.count.<day>") and
// the last three variants picked from each copy pool
// ("notif_ledger.copy.<pool>", indexes as decimal texts, most recent first).
// Errors of the store pass through to the caller.
#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vn::prefs {
class PreferenceStore;
}

namespace vn::notifications {

class NotificationLedger {
 public:
  static constexpr int kCopyMemory = 3;
  static constexpr int kKeepDays = 45;

  explicit NotificationLedger(std::shared_ptr<prefs::PreferenceStore> preferences);

  // The local date of `time` as "YYYY-MM-DD".
  static QString dayKey(const QDateTime& time);

  // Records that `rule` fired for `key` at `now` (default: the current local
  // time) and, when it counts, one more on that day's count. The two writes
  // are separate; a failing second one leaves the first.
  QCoro::Task<void> markFired(QString rule, QString key, std::optional<QDateTime> now = std::nullopt,
                              bool countsTowardCap = true);
  bool hasFired(const QString& rule, const QString& key) const;
  // The latest fire of `rule` over all its keys.
  std::optional<QDateTime> lastFired(const QString& rule) const;
  // Counted fires on the local date of `time`.
  int firedCountOn(const QDateTime& time) const;

  std::vector<int> recentCopy(const QString& pool) const;
  QCoro::Task<void> rememberCopy(QString pool, int index);

  // Removes fired and count entries older than 45 days (calendar days, local);
  // the copy memory is kept whatever its age.
  QCoro::Task<void> prune(QDateTime now);

 private:
  std::shared_ptr<prefs::PreferenceStore> preferences_;
};

}  // namespace vn::notifications
