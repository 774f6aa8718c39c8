// The quit prompt: its state (open, and whether a quit is under way), the
// lines of running work it lists, the action its Quit button runs, and the
// host that shows it over the shell. The tray opens it; once quitting, it
// neither opens nor closes again.
#pragma once

#include "desktop/features/quit/quit_items.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QVariantAnimation;

namespace vn::quit {

struct QuitPromptState {
  bool open = false;
  bool quitting = false;
  bool operator==(const QuitPromptState&) const = default;
};

class QuitPromptNotifier final : public services::Notifier<QuitPromptState> {
 public:
  QuitPromptNotifier() : Notifier(QuitPromptState{}) {}
  // Shows the prompt unless a quit is under way.
  void open();
  // Hides the prompt unless a quit is under way.
  void cancel();
  // The prompt's Quit button: open and quitting from now on, whatever comes.
  QuitPromptState quitting();
};

extern const services::NotifierProvider<QuitPromptNotifier> quitPromptProvider;

// What Quit runs; the default does nothing (the demo set keeps it), the real
// set runs the window close coordinator.
using QuitAction = std::function<QCoro::Task<void>()>;
extern const services::Provider<QuitAction> quitActionProvider;
// The lines of running work; "Nothing is running." until the service sets
// feed it the run status.
extern const services::Provider<std::vector<QuitItem>> quitItemsProvider;

// 208 + 62 per line after the first, within 208..600.
int quitPromptHeight(int lines);

// Covers the shell below its 40-pixel title bar; shows the prompt
// ("quit-prompt") while the state is open, else nothing ("no-quit-prompt").
class QuitPromptHost final : public QWidget {
 public:
  static constexpr int kTop = 40;
  explicit QuitPromptHost(services::Registry& registry, QWidget* parent = nullptr);
  QWidget* prompt() const { return prompt_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow(bool open);

  services::Registry& registry_;
  QWidget* empty_;
  QPointer<QWidget> slot_;
  QPointer<QWidget> prompt_;
  bool open_ = false;
};

}  // namespace vn::quit
