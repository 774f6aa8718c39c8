// The application's lifecycle (in the foreground or not), as the blink clock and
// other foreground-only work observe it.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "shared/core/services/registry.h"

namespace vn::lifecycle {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

class AppLifecycle : public QObject {
  Q_OBJECT
 public:
  // None while the platform has not reported a state yet.
  virtual std::optional<AppLifecycleState> current() const = 0;

 signals:
  void stateChanged(vn::lifecycle::AppLifecycleState state);
};

// The Qt application's state: active is resumed, inactive is inactive, hidden
// and suspended map to hidden and paused.
std::shared_ptr<AppLifecycle> makeQtAppLifecycle();

// A lifecycle whose state its owner sets (demo environments, screenshots).
class ManualAppLifecycle final : public AppLifecycle {
  Q_OBJECT
 public:
  std::optional<AppLifecycleState> current() const override { return state_; }
  void set(AppLifecycleState state) {
    state_ = state;
    emit stateChanged(state);
  }

 private:
  std::optional<AppLifecycleState> state_;
};

extern const services::Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider;

}  // namespace vn::lifecycle
