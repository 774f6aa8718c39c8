// ReminderScheduler: the desktop's two daily reminders. The reading reminder
// comes at the hour the user usually starts listening (or the hour they
// chose) and invites them back to their current book; the rhythm reminder
// comes at 17:06 on weekdays and 15:00 at weekends. Every 30 s the scheduler
// checks whether one is due; it sends none while the user listens or already
// listened today, in the quiet hours, within 90 minutes of the other, or
// while the window has the focus. A reminder is settled once a day, fired or
// not, and that survives restarts. A gap of more than 180 s between two
// checks, or a clock that went back, is told to the app as AppResumed.
#pragma once

#include "shared/core/events/app_event.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vn::db {
class AppDatabase;
}
namespace vn::prefs {
class PreferenceStore;
}

namespace vn::notifications {

class DesktopNotifier;
class NotificationLogRepository;

enum class ReminderKind { reading, rhythm };
// "reading" or "rhythm": the kind's key word in keys and log rows.
QString keyWord(ReminderKind kind);

inline constexpr char kReadingDayKey[] = "desktop_reading_day";
inline constexpr char kReadingFiredKey[] = "desktop_reading_fired";
inline constexpr char kRhythmDayKey[] = "desktop_rhythm_day";
inline constexpr char kRhythmFiredKey[] = "desktop_rhythm_fired";

// What the scheduler reads and sends through.
class DbReminderEnv {
 public:
  struct Parts {
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<DesktopNotifier> notifier;
    std::shared_ptr<NotificationLogRepository> log;
    std::function<bool()> windowInFront;
  };
  explicit DbReminderEnv(Parts parts) : parts_(std::move(parts)) {}

  // The streak's last active date is the local date of `now`.
  QCoro::Task<bool> listenedToday(QDateTime now);
  // The featured book (the newest started live book, else the newest live
  // book) as (id, title); none for an empty library.
  QCoro::Task<std::optional<std::pair<QString, QString>>> currentBook();
  QCoro::Task<std::vector<QDateTime>> recentSessionStarts(QDateTime since);
  // Shows the reminder; one shown is logged (channel "reading_reminder", rule
  // code the kind's key word), a failing log write costing nothing more.
  QCoro::Task<bool> deliver(ReminderKind kind, QString title, QString body, std::optional<QString> payload);
  // A failing query counts as not focused.
  bool windowFocused() const;

 private:
  Parts parts_;
};

class ReminderScheduler {
 public:
  static constexpr std::chrono::seconds kTick{30};
  static constexpr std::chrono::minutes kDueWindow{90};
  static constexpr std::chrono::minutes kMinGap{90};
  static constexpr std::chrono::seconds kResumeGap{180};
  static constexpr int kStartsDays = 90;

  // `onResume` is told of a pause (the provider posts AppResumed).
  ReminderScheduler(std::shared_ptr<prefs::PreferenceStore> preferences, std::shared_ptr<DbReminderEnv> env,
                    std::shared_ptr<clock::Clock> clock, std::function<void()> onResume);
  ~ReminderScheduler();

  // Evaluates now and then every 30 s; a second call only evaluates.
  void start();
  // The kinds shown by this evaluation. One that arrives while another runs
  // is dropped (it answers nothing); an error ends the evaluation.
  QCoro::Task<std::vector<ReminderKind>> evaluate();
  // SessionStarted holds reminders back; SessionEnded and AppResumed evaluate.
  void onEvent(const events::AppEvent& event);
  void dispose();

  // When the kind is due on the day of `now`, if at all.
  QCoro::Task<std::optional<QDateTime>> dueToday(ReminderKind kind, QDateTime now);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

extern const services::Provider<std::shared_ptr<ReminderScheduler>> reminderSchedulerProvider;

}  // namespace vn::notifications
