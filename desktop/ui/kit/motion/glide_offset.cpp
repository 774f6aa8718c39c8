// Runs a strip's offset glide.
#include "desktop/ui/kit/motion/glide_offset.h"

#include <QEasingCurve>
#include <QVariantAnimation>

#include <utility>

namespace vn::kit {

// Runs an offset through a QVariantAnimation whose integer ends make every step a whole number, or
// sets it once when there is no duration. The animation deletes itself on stopping, so a caller
// that keeps the pointer needs to notice that, as with a QPointer.
QVariantAnimation* glideOffset(QObject* owner, int from, int to, std::chrono::milliseconds duration,
                               std::function<void(int)> set) {
  if (duration.count() == 0) {
    set(to);
    return nullptr;
  }
  auto* animation = new QVariantAnimation(owner);
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->setDuration(int(duration.count()));
  animation->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                   [set = std::move(set)](const QVariant& v) { set(v.toInt()); });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return animation;
}

}  // namespace vn::kit
