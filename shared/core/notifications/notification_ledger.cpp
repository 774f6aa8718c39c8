// The ledger's keys over the preference store.
#include "shared/core/notifications/notification_ledger.h"

#include "shared/core/prefs/preference_store.h"

namespace vn::notifications {

namespace {

// Keeps what was sent in the preference store under three key prefixes: the time a rule fired for
// a key, a counter per local day, and the recent variant indexes per pool. The object holds no
// state besides the store, so reads go to the store each time. Changing a prefix or key format
// orphans the stored entries, and prune recognises what it may delete by these prefixes.
const QString kFiredPrefix = QStringLiteral("notif_ledger.fired.");
const QString kCountPrefix = QStringLiteral("notif_ledger.count.");
const QString kCopyPrefix = QStringLiteral("notif_ledger.copy.");

QString firedKey(const QString& rule, const QString& key) { return kFiredPrefix + rule + u'.' + key; }
QString countKey(const QDateTime& time) { return kCountPrefix + NotificationLedger::dayKey(time); }

}  // namespace

NotificationLedger::NotificationLedger(std::shared_ptr<prefs::PreferenceStore> preferences)
    : preferences_(std::move(preferences)) {}

// The day is the local one: 23:30 UTC on 7 March falls on 8 March at UTC+2. prune parses this
// format back as an ISO date, so both must change together.
QString NotificationLedger::dayKey(const QDateTime& time) {
  return time.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QCoro::Task<void> NotificationLedger::markFired(QString rule, QString key, std::optional<QDateTime> now,
                                                bool countsTowardCap) {
  const QDateTime at = now.value_or(QDateTime::currentDateTime());
  // Arguments of awaited calls are named locals: GCC 12 mishandles some
  // temporaries there.
  auto store = preferences_;
  const QString fired = firedKey(rule, key);
  auto firing = store->setInt(fired, at.toMSecsSinceEpoch());
  co_await std::move(firing);
  // The firing is recorded before this point, so a notification outside the cap is still found by
  // hasFired and lastFired but leaves the day's counter alone.
  if (!countsTowardCap) co_return;
  const QString count = countKey(at);
  auto counting = store->setInt(count, store->getInt(count).value_or(0) + 1);
  co_await std::move(counting);
}

bool NotificationLedger::hasFired(const QString& rule, const QString& key) const {
  return preferences_->containsKey(firedKey(rule, key));
}

std::optional<QDateTime> NotificationLedger::lastFired(const QString& rule) const {
  // The closing dot stops rule "streak" from also matching the keys of "streak_lost".
  const QString prefix = kFiredPrefix + rule + u'.';
  std::optional<qint64> latest;
  for (const QString& key : preferences_->keys()) {
    if (!key.startsWith(prefix)) continue;
    const std::optional<qint64> at = preferences_->getInt(key);
    // Key order says nothing about time, so all of the rule's entries are compared; one without a
    // readable integer is skipped.
    if (at && (!latest || *at > *latest)) latest = at;
  }
  if (!latest) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*latest);
}

int NotificationLedger::firedCountOn(const QDateTime& time) const {
  return static_cast<int>(preferences_->getInt(countKey(time)).value_or(0));
}

std::vector<int> NotificationLedger::recentCopy(const QString& pool) const {
  std::vector<int> indexes;
  for (const QString& text : preferences_->getStringList(kCopyPrefix + pool).value_or(QStringList{})) {
    bool ok = false;
    const int index = text.toInt(&ok);
    // Entries that are not integers are dropped, so a damaged list only shortens the memory.
    if (ok) indexes.push_back(index);
  }
  return indexes;
}

QCoro::Task<void> NotificationLedger::rememberCopy(QString pool, int index) {
  // The newest index goes first, so the cap drops the oldest. With room for three, stored 4, 1, 6
  // and a new 2 become 2, 4, 1.
  QStringList kept{QString::number(index)};
  for (int earlier : recentCopy(pool)) {
    if (kept.size() == kCopyMemory) break;
    kept << QString::number(earlier);
  }
  auto store = preferences_;
  const QString key = kCopyPrefix + pool;
  auto remembering = store->setStringList(key, kept);
  co_await std::move(remembering);
}

QCoro::Task<void> NotificationLedger::prune(QDateTime now) {
  // The cutoff keeps the time of day. Firings are compared by their exact moment, counters by the
  // start of their day, so at noon the counter of the cutoff day itself already goes.
  const QDateTime cutoff = now.toLocalTime().addDays(-kKeepDays);
  auto store = preferences_;
  for (const QString& key : store->keys()) {
    bool old = false;
    // Only these two prefixes are considered: copy memory and other preferences in the same store
    // stay. So do firings without a readable time and counters whose date does not parse.
    if (key.startsWith(kFiredPrefix)) {
      const std::optional<qint64> at = store->getInt(key);
      old = at && QDateTime::fromMSecsSinceEpoch(*at) < cutoff;
    } else if (key.startsWith(kCountPrefix)) {
      const QDate day = QDate::fromString(key.mid(kCountPrefix.size()), Qt::ISODate);
      old = day.isValid() && day.startOfDay() < cutoff;
    }
    if (old) co_await store->remove(key);
  }
}

}  // namespace vn::notifications
