// The main window's content: the title bar, the sidebar and the page area
// with the now-playing dock, the modal layer, the reader and the overlays of
// other screens; files dropped on the window; the window's keys; and the
// application's lifecycle passed on.
#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

#include "desktop/shell/shell_keys.h"
#include "shared/core/services/registry.h"

namespace vn::desktopcompanion {
class CompanionLifecycle;
}

namespace vn::playback {
class NowPlayingDock;
}

namespace vn::shell {

class DropOverlay;
class ModalLayer;
class PageHost;
class Sidebar;
class VnTitleBar;

class AppShell final : public QWidget, public ShellOperations {
 public:
  static constexpr int kTitleBarHeight = 40;
  static constexpr int kSidebarMargin = 8;
  static constexpr int kDockHeight = 116;
  static constexpr int kDockHeightWithLip = 152;
  static constexpr int kDockBottom = 16;
  static constexpr int kDockGap = 8;
  static constexpr int kDockMaxWidth = 1040;
  static constexpr int kPlaceChipSpace = 48;
  static constexpr int kEdgeFade = 16;
  static constexpr double kDockInset = 16;

  explicit AppShell(services::Registry& registry, QWidget* parent = nullptr);
  ~AppShell() override;

  // The shell's operations, as the keys and the sidebar use them.
  void back() override;
  void search() override;
  void openAdd() override;
  double lastWidth() const override { return lastWidth_; }

  bool dragging() const { return dragging_; }
  desktopcompanion::CompanionLifecycle* lifecycle() const { return lifecycle_; }
  VnTitleBar* titleBar() const { return titleBar_; }
  Sidebar* sidebar() const { return sidebar_; }
  PageHost* pageHost() const { return pageHost_; }
  // The page area's fade wrapper (keyed "page-host").
  QWidget* pageFrame() const { return pageFrame_; }
  QWidget* pageArea() const;
  QWidget* mainColumn() const { return mainColumn_; }
  QWidget* readerHost() const { return readerHost_; }
  QWidget* dock() const;
  QWidget* placeChipHost() const { return placeChip_; }
  QWidget* edgeFade() const { return edgeFade_; }
  ModalLayer* modalLayer() const { return modalLayer_; }
  DropOverlay* dropOverlay() const { return dropOverlay_; }
  const MuteToggle& muteToggle() const { return mute_; }
  // The space below the page host: the dock's clearance and the place chip's share.
  int pageBottomInset() const;
  // The place chip's share of it now (0 … 48, animated).
  double placeChipSpace() const { return chipSpace_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent* event) override;

 private:
  class Stack;
  class PageArea;

  // The shell's controls in reading order, then those of the toasts over it.
  std::vector<QWidget*> tabOrder() const;
  bool tabTo(bool next);

  void layOutStack();
  void layOutPageArea();
  void updateSidebar();
  void updateDock();
  void followReader(const std::optional<QString>& bookId);
  void onLifecycle(int state);
  void setDragging(bool dragging);
  bool handleDrag(QEvent* event);
  // Hands Escape to the dialog over the window when the focus is not in it.
  static void forwardToDialog(QWidget* dialog, const QKeyEvent& event);

  services::Registry& registry_;
  MuteToggle mute_;
  double lastWidth_ = 1440;
  bool dragging_ = false;
  bool dockVisible_ = false;
  bool lipVisible_ = false;
  bool chipVisible_ = false;
  bool storedExpanded_ = true;
  double chipSpace_ = 0;
  std::optional<QString> readerBook_;

  desktopcompanion::CompanionLifecycle* lifecycle_ = nullptr;
  Stack* stack_ = nullptr;
  QWidget* mainColumn_ = nullptr;
  VnTitleBar* titleBar_ = nullptr;
  Sidebar* sidebar_ = nullptr;
  PageArea* pageArea_ = nullptr;
  QWidget* pageFrame_ = nullptr;
  PageHost* pageHost_ = nullptr;
  QWidget* edgeFade_ = nullptr;
  playback::NowPlayingDock* dock_ = nullptr;
  QWidget* placeChip_ = nullptr;
  QWidget* readerHost_ = nullptr;
  DropOverlay* dropOverlay_ = nullptr;
  ModalLayer* modalLayer_ = nullptr;
  std::vector<QWidget*> overlays_;
  QVariantAnimation* chipAnimation_ = nullptr;
  bool focusedOnce_ = false;
  // The focus arrived from the keyboard (Tab, or a key a page moved it with):
  // the focused control then keeps the keys it binds itself.
  bool keyboardFocus_ = false;
  QPointer<QWidget> focusLeft_;  // the widget that last lost the focus
  bool keyInFlight_ = false;
};

}  // namespace vn::shell
