// The sidebar: the left column that moves between the four pages, opens the
// settings, holds the account entry with its menu and the add button. It is
// expanded (240 px, icons with labels) or a rail (72 px, icons only).
#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/state/navigation.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/services/registry.h"

namespace vn::shell {

enum class ShellIcon;

// One of the four pages, or the settings entry (no destination).
struct NavEntry {
  std::optional<state::Destination> destination;
  QString label;
  ShellIcon icon;
};
const std::vector<NavEntry>& navEntries();
const NavEntry& settingsEntry();

// An entry as a row (expanded) or an icon (rail).
class NavButton final : public kit::VnPressable {
 public:
  static constexpr qreal kRowHeight = 40;
  static constexpr qreal kRailWidth = 56;
  static constexpr qreal kIconSize = 20;
  static constexpr qreal kHoverOpacity = 0.6;

  NavButton(NavEntry entry, bool rail, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  const NavEntry& entry() const { return entry_; }
  // The background now: hoverFill when selected, at 60 % while hovered.
  QColor background() const;
  QColor foreground() const;

 protected:
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& states) override;
  void statesChanged() override;
  QSizeF contentSizeHint() const override;

 private:
  qreal targetFill() const;
  NavEntry entry_;
  bool rail_;
  bool selected_ = false;
  kit::AnimatedValue fill_;
};

// The account entry with its menu: what the trigger shows, where the menu
// opens, and the seven items.
class AccountButton final : public QWidget {
 public:
  enum class Placement { topLeft, rightBottom };
  static constexpr int kMenuWidth = 248;

  AccountButton(services::Registry& registry, Placement placement, bool rail, QWidget* parent = nullptr);
  bool open() const { return open_; }
  kit::VnFlyout* menu() const { return menu_; }
  QWidget* trigger() const { return trigger_; }
  void showMenu();

 private:
  class ExpandedTrigger;
  void rebuild();
  QWidget* buildMenu(QWidget* parent);

  services::Registry& registry_;
  Placement placement_;
  bool rail_;
  QWidget* trigger_ = nullptr;
  QPointer<kit::VnFlyout> menu_;
  bool open_ = false;
};

class Sidebar final : public QWidget {
 public:
  static constexpr int kExpandedWidth = 240;
  static constexpr int kRailWidth = 72;
  static constexpr int kExpandedFrom = 220;
  static constexpr qreal kRadius = 12;

  Sidebar(services::Registry& registry, bool expanded, std::function<void()> onToggle, std::function<void()> onAdd,
          QWidget* parent = nullptr);
  void setExpanded(bool expanded);
  bool expanded() const { return expanded_; }
  // Whether the content shows the expanded layout (it follows the width).
  bool showsExpandedLayout() const;
  QVariantAnimation* widthAnimation() const { return width_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* buildExpanded();
  QWidget* buildRail();
  NavButton* addEntry(const NavEntry& entry, bool rail, QWidget* body);
  void select();
  void applyWidth(int width);

  services::Registry& registry_;
  bool expanded_;
  std::function<void()> onToggle_;
  std::function<void()> onAdd_;
  QVariantAnimation* width_;
  QWidget* expandedBody_ = nullptr;
  QWidget* railBody_ = nullptr;
  std::vector<NavButton*> entries_;
};

// Flips the sidebar in the current mode: an override in the narrow and detail
// layouts, the stored setting (through the settings notifier) in the wide one.
void toggleSidebar(services::Registry& registry, double width);

}  // namespace vn::shell
