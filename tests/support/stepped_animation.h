// Animations stepped by hand: every animation running below a widget is held
// where it is, and the one under test is moved to chosen times, so a grab
// shows exactly that moment whatever the machine's speed.
#pragma once

#include <QApplication>
#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

namespace vn::test {

// Pauses every animation running below `root`.
inline void holdAnimations(const QObject* root) {
  for (QAbstractAnimation* a : root->findChildren<QAbstractAnimation*>()) {
    if (a->state() == QAbstractAnimation::Running) a->pause();
  }
}

// The running animation below `root` that lasts `duration` ms, if there is one.
inline QVariantAnimation* runningAnimation(const QObject* root, int duration) {
  for (QVariantAnimation* a : root->findChildren<QVariantAnimation*>()) {
    if (a->state() != QAbstractAnimation::Stopped && a->duration() == duration) return a;
  }
  return nullptr;
}

// Moves `animation` (held) to `ms` and grabs `area` as it is drawn then.
inline QImage grabAt(QWidget* area, QVariantAnimation* animation, int ms) {
  if (animation->state() == QAbstractAnimation::Running) animation->pause();
  animation->setCurrentTime(ms);
  QApplication::processEvents();
  return area->grab().toImage();
}

// `area` as drawn at the start, halfway and at the end of `animation`.
struct Frames {
  QImage start, middle, end;
};
inline Frames framesOf(QWidget* area, QVariantAnimation* animation) {
  const int duration = animation->duration();
  Frames f;
  f.start = grabAt(area, animation, 0);
  f.middle = grabAt(area, animation, duration / 2);
  f.end = grabAt(area, animation, duration);
  return f;
}

}  // namespace vn::test
