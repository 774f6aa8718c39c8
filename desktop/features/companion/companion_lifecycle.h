// Whether the user is at the window: the application's lifecycle, window
// focus and minimising. While the window is in the background the blink
// clock rests, and a return after at least 30 minutes makes the companion
// pick a fresh moment.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "shared/core/services/registry.h"
#include "shared/core/lifecycle/app_lifecycle.h"

namespace vn::desktopcompanion {

// Wraps the shell's content and shows it unchanged.
class CompanionLifecycle final : public QWidget {
 public:
  CompanionLifecycle(services::Registry& registry, QWidget* child, QWidget* parent = nullptr);

  QWidget* child() const { return child_; }
  bool blurred() const { return blurred_; }
  bool minimized() const { return minimized_; }
  std::optional<lifecycle::AppLifecycleState> lifecycle() const { return lifecycle_; }
  std::optional<QDateTime> awaySince() const { return awaySince_; }
  // Neither blurred nor minimised, and the lifecycle unknown or resumed.
  bool attended() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void listenTo(QWidget* window);
  void onWindow(std::optional<bool> blurred, std::optional<bool> minimized);
  void onLifecycle(lifecycle::AppLifecycleState state);
  void track();
  QDateTime now() const;

  services::Registry& registry_;
  QWidget* child_;
  std::shared_ptr<lifecycle::AppLifecycle> appLifecycle_;
  QPointer<QWidget> window_;
  std::optional<lifecycle::AppLifecycleState> lifecycle_;
  bool blurred_ = false;
  bool minimized_ = false;
  std::optional<QDateTime> awaySince_;
};

}  // namespace vn::desktopcompanion
