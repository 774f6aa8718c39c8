// The reminder settings over the preference store.
#include "desktop/features/notifications/reminder_prefs.h"

#include "shared/core/prefs/shared_prefs_provider.h"

namespace vn::notifications {

namespace {
QString key(const char* name) { return QString::fromLatin1(name); }
}  // namespace

ReminderPrefs ReminderPrefsNotifier::read(const prefs::PreferenceStore& store) {
  ReminderPrefs p;
  // A missing key becomes -1 and fails the range test like any other bad value. The test runs on
  // the 64-bit number, so a huge one cannot wrap into a valid hour.
  const qint64 hour = store.getInt(key(kReminderHourKey)).value_or(-1);
  p.hour = hour >= 0 && hour <= 23 ? static_cast<int>(hour) : -1;
  p.dayMask = static_cast<int>(store.getInt(key(kDayMaskKey)).value_or(127) & 0x7F);
  p.rhythm = store.getBool(key(kRhythmKey)).value_or(true);
  return p;
}

// The base is initialised before store_, so the store is read before it is moved from. It must not
// be null.
ReminderPrefsNotifier::ReminderPrefsNotifier(std::shared_ptr<prefs::PreferenceStore> store)
    : Notifier(read(*store)), store_(std::move(store)) {}

QCoro::Task<void> ReminderPrefsNotifier::setHour(int hour) {
  ReminderPrefs next = state();
  next.hour = hour;
  setState(next);
  // The copy lives in the coroutine frame and keeps the store alive while the write is suspended.
  auto store = store_;
  co_await store->setInt(key(kReminderHourKey), hour);
}

QCoro::Task<void> ReminderPrefsNotifier::toggleDay(int weekday) {
  // Wednesday is 3, so its bit is 1 << 2 = 4. With a mask of 4 the call ends here and writes
  // nothing.
  const int bit = 1 << (weekday - 1);
  if (state().dayMask == bit) co_return;
  ReminderPrefs next = state();
  next.dayMask ^= bit;
  setState(next);
  auto store = store_;
  co_await store->setInt(key(kDayMaskKey), next.dayMask);
}

QCoro::Task<void> ReminderPrefsNotifier::setRhythm(bool on) {
  ReminderPrefs next = state();
  next.rhythm = on;
  setState(next);
  auto store = store_;
  co_await store->setBool(key(kRhythmKey), on);
}

const services::NotifierProvider<ReminderPrefsNotifier> reminderPrefsProvider{
    "reminderPrefsProvider",
    [](services::Ref& ref) { return std::make_shared<ReminderPrefsNotifier>(ref.watch(prefs::sharedPrefsProvider)); }};

}  // namespace vn::notifications
