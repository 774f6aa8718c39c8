// Presence tracking around the shell: window focus, minimising, lifecycle.
#include "desktop/features/companion/companion_lifecycle.h"

#include <QEvent>
#include <QVBoxLayout>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/companion/companion_moment.h"
#include "shared/core/lifecycle/blink_clock.h"

namespace vn::desktopcompanion {

using lifecycle::AppLifecycleState;

CompanionLifecycle::CompanionLifecycle(services::Registry& registry, QWidget* child, QWidget* parent)
    : QWidget(parent), registry_(registry), child_(child) {
  setObjectName(QStringLiteral("companion-lifecycle"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout makes this widget the parent of the child, which is then destroyed with it.
  layout->addWidget(child_);
  // Watching keeps the blink clock alive for as long as the shell exists.
  registry_.watch(lifecycle::blinkClockProvider, this, [](int) {});
  appLifecycle_ = registry_.read(lifecycle::appLifecycleProvider);
  lifecycle_ = appLifecycle_->current();
  connect(appLifecycle_.get(), &lifecycle::AppLifecycle::stateChanged, this,
          [this](AppLifecycleState state) { onLifecycle(state); });
}

bool CompanionLifecycle::attended() const {
  return !blurred_ && !minimized_ && (!lifecycle_ || *lifecycle_ == AppLifecycleState::resumed);
}

// Before the widget is placed in its window, window() gives some other widget or this one, so the
// lookup waits for the show. Later shows of the same window end early in listenTo().
void CompanionLifecycle::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  listenTo(window());
}

void CompanionLifecycle::listenTo(QWidget* window) {
  if (window == window_) return;
  // Without this, focus changes of a window the shell has left would still count as presence.
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (window_) window_->installEventFilter(this);
}

bool CompanionLifecycle::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::WindowActivate: onWindow(false, std::nullopt); break;
      case QEvent::WindowDeactivate: onWindow(true, std::nullopt); break;
      case QEvent::WindowStateChange: {
        const bool nowMinimized = window_->isMinimized();
        // This event also comes for maximising and full screen, which leave minimized_ as it is
        // and need no tracking.
        if (nowMinimized != minimized_) onWindow(std::nullopt, nowMinimized);
        break;
      }
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// An empty argument leaves its flag unchanged. The clock resumes only when both flags are clear,
// so a window that is restored without getting the focus keeps it paused. The application
// lifecycle affects attended() but not the clock.
void CompanionLifecycle::onWindow(std::optional<bool> blurred, std::optional<bool> minimized) {
  if (blurred) blurred_ = *blurred;
  if (minimized) minimized_ = *minimized;
  auto clock = registry_.notifier(lifecycle::blinkClockProvider);
  if (blurred_ || minimized_) {
    clock->pause();
  } else {
    clock->resume();
  }
  track();
}

void CompanionLifecycle::onLifecycle(AppLifecycleState state) {
  lifecycle_ = state;
  track();
}

QDateTime CompanionLifecycle::now() const {
  // A clock that cannot be read (a malformed fixed time) leaves the wall clock.
  try {
    return registry_.read(repositories::clockProvider)();
  } catch (...) {
    return QDateTime::currentDateTime();
  }
}

// Only the first sign of absence sets the time: blurred at 10:00, minimised at 10:05 and back at
// 10:31 counts as 31 minutes and refreshes. The exchange clears the time, so one absence is judged
// once.
void CompanionLifecycle::track() {
  if (attended()) {
    const std::optional<QDateTime> since = std::exchange(awaySince_, std::nullopt);
    if (since && shouldRefreshMoment(*since, now())) {
      registry_.invalidate(companionMomentProvider);
      // While the flag stays true markCompanionMomentSeen() writes nothing, so the fresh moment
      // would leave the old seen time in the store.
      registry_.notifier(companionMomentSeenProvider)->set(false);
    }
    return;
  }
  if (!awaySince_) awaySince_ = now();
}

}  // namespace vn::desktopcompanion
