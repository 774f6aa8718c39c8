// The unread-notifications mark on an avatar, following the notification
// log's unread count.
#pragma once

#include <QWidget>

#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"

namespace vn::desktopcompanion {

// The count of the notification log's unread count cell: its latest value,
// 0 while not known yet (a failed count keeps the last one).
int unreadCountOf(const services::AsyncValue<qint64>& value);

// "1 unread notification", or the count followed by " unread notifications".
QString unreadSpoken(int count);

// Wraps `child`; while the count is not zero a 12-px accent circle with a
// 2-px surface ring sits on the corner of `avatarRect` (in the child's
// coordinates), 1 px outside it.
class UnreadDot final : public QWidget {
 public:
  static constexpr qreal kDiameter = 12;
  static constexpr qreal kRing = 2;
  static constexpr qreal kOutside = 1;

  UnreadDot(services::Registry& registry, QWidget* child, QRectF avatarRect, QWidget* parent = nullptr);
  int count() const { return count_; }
  QWidget* dot() const { return dot_; }

 private:
  void setCount(int count);
  void placeDot();

  QWidget* child_;
  QRectF avatarRect_;
  QWidget* dot_;
  int count_ = 0;
};

}  // namespace vn::desktopcompanion
