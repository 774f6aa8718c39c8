// The modal layer: at most one modal above the main window, chosen by the
// kind of the open request. A new request of the kind already open keeps the
// modal; another kind replaces it with an exit and an entrance.
#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>

#include "desktop/state/navigation.h"
#include "shared/core/reviews/review_prompt_route_counter.h"
#include "shared/core/services/registry.h"

namespace vn::shell {

class ModalLayer final : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kOpen{180};
  static constexpr std::chrono::milliseconds kClose{120};

  explicit ModalLayer(services::Registry& registry, QWidget* parent = nullptr);
  // The open modal, or nullptr.
  QWidget* modal() const { return modal_; }
  // The empty child shown while no modal is open (keyed "no-modal").
  QWidget* empty() const { return empty_; }
  // How many modals were built (a request of the open kind builds none).
  int built() const { return built_; }
  // A modal still running its exit.
  QWidget* leaving() const { return leaving_; }
  // Where keyboard focus goes when the focused modal closes.
  void setFocusHome(QWidget* home) { focusHome_ = home; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow(const state::ModalState& request);
  QWidget* build(const state::ModalRequest& request, QWidget* slot);
  void leave(QWidget* slot);
  void updateInput();

  services::Registry& registry_;
  // Each modal counts as a pop-up route while it is open.
  reviews::ReviewPromptNavigatorObserver routes_;
  QWidget* empty_;
  QPointer<QWidget> slot_;
  QPointer<QWidget> modal_;
  QPointer<QWidget> leaving_;
  QPointer<QWidget> focusHome_;
  int kind_ = -1;
  int built_ = 0;
};

}  // namespace vn::shell
