// The card in the window's top right corner that keeps a background add
// visible: progress while a batch runs, then its outcome and the
// transcription question, until dismissed or, after a clean success, for a
// few seconds.
#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "desktop/services/add/add_controller.h"

class QLabel;
class QTimer;
class QHBoxLayout;

namespace vn::kit {
class VnProgressBar;
}

namespace vn::add {

struct FlyoutContent;

class AddProgressFlyout final : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kLinger{8000};
  static constexpr int kTop = 56;
  static constexpr int kRight = 32;
  static constexpr int kMinWidth = 320;
  static constexpr int kMaxWidth = 440;

  // Shows the flyout in the window that holds `context`, unless the
  // registry's one is already shown or `context` is a window of its own.
  static void show(QWidget* context, services::Registry& registry);
  // The registry's flyout now shown, if any.
  static AddProgressFlyout* current(services::Registry& registry);

  AddProgressFlyout(services::Registry& registry, std::function<void()> dismiss, QWidget* overlay);
  ~AddProgressFlyout() override;

  // Whether the card is drawn (the add dialog is closed and there is something to show).
  bool visibleCard() const;
  bool lingering() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  void place();
  // Tells the badge card, which shares the corner, how far down this card reaches.
  void reportCorner();
  void syncLinger(const AddState& state, bool visible);
  bool dialogOpen() const;
  void transcribeNow();

  services::Registry& registry_;
  std::function<void()> dismiss_;
  // Where show() keeps it, held so the slot is cleared even once the
  // registry is gone.
  std::shared_ptr<QPointer<AddProgressFlyout>> slot_;
  QWidget* card_;
  QLabel* headline_;
  QLabel* detail_;
  QWidget* icon_;
  QHBoxLayout* firstRow_;
  QWidget* actions_;
  kit::VnProgressBar* bar_;
  QTimer* linger_;
  AddState lingeringState_;
  bool leaving_ = false;
};

}  // namespace vn::add
