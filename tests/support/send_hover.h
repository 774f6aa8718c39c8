// The pointer entering or leaving a widget, sent without running the event
// loop, so an animation the change starts has not moved yet.
#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QWidget>

namespace vn::test {

inline void sendHover(QWidget* w, bool on, QPointF at = QPointF(5, 5)) {
  if (on) {
    QEnterEvent enter(at, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
  }
}

}  // namespace vn::test
