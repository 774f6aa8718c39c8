// The inbox: the Notifications section of the profile lists the logged
// notifications by day, newest first, opens the place each one names, removes
// one with undo, marks all as read and clears the log after a confirmation.
#pragma once

#include <QPointer>
#include <QWidget>

#include "desktop/services/notifications/notification_log_repository.h"
#include "shared/core/services/registry.h"

namespace vn::notifications {

// "Unread", the plain title and body, the clock time and what opening it
// does, joined by ". ".
QString notificationRowLabel(const NotificationLogEntry& entry);

class NotificationLogPane final : public QWidget {
 public:
  static constexpr int kUndoSeconds = 6;

  explicit NotificationLogPane(services::Registry& registry, QWidget* parent = nullptr);
  bool confirmingClear() const { return confirmingClear_; }
  // The view shown now: keyed by its state.
  QWidget* view() const { return view_; }

  // What the rows and buttons do, also for tests.
  void open(const NotificationLogEntry& entry);
  void remove(const NotificationLogEntry& entry);
  void setConfirmingClear(bool confirming);
  void clearAll();
  void retry();

 private:
  void rebuild();
  QWidget* listView(const LogEntries& entries);
  QWidget* loadingView();
  QWidget* errorView();
  QWidget* emptyView();

  services::Registry& registry_;
  QPointer<QWidget> view_;
  bool confirmingClear_ = false;
  // The entry whose row had the keyboard focus, given it back after a rebuild.
  std::optional<qint64> focusedId_;
};

}  // namespace vn::notifications
