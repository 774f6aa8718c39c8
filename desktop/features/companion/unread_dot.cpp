// The unread count slot and the dot on the avatar.
#include "desktop/features/companion/unread_dot.h"

#include <QPainter>

#include <cmath>

#include "desktop/services/notifications/notification_log_repository.h"
#include "desktop/theme/vn_context.h"

namespace vn::desktopcompanion {

namespace {

class Dot final : public QWidget {
 public:
  explicit Dot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("avatar-unread-dot"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int side = static_cast<int>(UnreadDot::kDiameter);
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = desktoptheme::VnContext::vn(this);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.surface);
    p.drawEllipse(rect());
    p.setBrush(palette.accent);
    const qreal r = UnreadDot::kRing;
    p.drawEllipse(QRectF(rect()).adjusted(r, r, -r, -r));
  }
};

}  // namespace

int unreadCountOf(const services::AsyncValue<qint64>& value) { return static_cast<int>(value.value.value_or(0)); }

QString unreadSpoken(int count) {
  if (count == 1) return QStringLiteral("1 unread notification");
  return QString::number(count) + QStringLiteral(" unread notifications");
}

UnreadDot::UnreadDot(services::Registry& registry, QWidget* child, QRectF avatarRect, QWidget* parent)
    : QWidget(parent), child_(child), avatarRect_(avatarRect) {
  child_->setParent(this);
  child_->adjustSize();
  // Room for the part of the dot that stands out of the child.
  const QRectF dot(avatarRect.right() + kOutside - kDiameter, avatarRect.top() - kOutside, kDiameter, kDiameter);
  const int top = static_cast<int>(std::ceil(std::max<qreal>(0, -dot.top())));
  const int right = static_cast<int>(std::ceil(std::max<qreal>(0, dot.right() - child_->width())));
  child_->move(0, top);
  setFixedSize(child_->width() + right, child_->height() + top);
  dot_ = new Dot(this);
  dot_->hide();
  registry.watch(notifications::unreadNotificationCountProvider, this,
                 [this](const services::AsyncValue<qint64>& v) { setCount(unreadCountOf(v)); });
  setCount(unreadCountOf(registry.read(notifications::unreadNotificationCountProvider)));
}

void UnreadDot::setCount(int count) {
  count_ = count;
  dot_->setVisible(count != 0);
  dot_->setAccessibleName(count != 0 ? unreadSpoken(count) : QString());
  placeDot();
  dot_->raise();
}

void UnreadDot::placeDot() {
  const QPointF topRight = child_->pos() + QPointF(avatarRect_.right() + kOutside, avatarRect_.top() - kOutside);
  dot_->move(QPoint(static_cast<int>(std::lround(topRight.x() - kDiameter)), static_cast<int>(std::lround(topRight.y()))));
}

}  // namespace vn::desktopcompanion
