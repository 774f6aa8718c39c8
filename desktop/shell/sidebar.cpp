// The sidebar's entries, its two layouts, the account entry with its menu and
// the add button.
#include "desktop/shell/sidebar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "desktop/data/settings/app_settings.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "desktop/features/companion/unread_dot.h"
#include "desktop/services/notifications/notification_log_repository.h"
#include "desktop/shell/shell_icons.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/features/companion/profile_avatar.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/access/vn_semantics.h"

namespace vn::shell {

using desktoptheme::VnContext;
using desktoptheme::VnMotion;
using desktoptheme::VnStates;
using desktoptheme::VnTypeContext;
using platform::VnPlatform;
using state::Destination;

namespace {

// Builds both layouts of the sidebar once and keeps them alive together; the panel's width decides
// which one is visible. A width change, animated or immediate, ends in applyWidth, whose resize
// event lays out both bodies and shows one. Presses do not mark an entry themselves: they write to
// the navigation or modal notifier, and the watches set up by Sidebar bring the new state back
// through select to the buttons of both bodies. The account entry works apart from this, following
// the user profile and building its menu afresh for each opening.
constexpr auto kPanelAnimation = std::chrono::milliseconds(200);
constexpr int kBodyInsetX = 12;
constexpr int kBodyTop = 16;
constexpr int kBodyBottom = 12;
constexpr int kRailInsetY = 16;
constexpr int kHeaderGap = 12;
constexpr int kLogoSize = 32;
constexpr qreal kWordmarkHeight = 18;
constexpr int kAfterHeader = 32;
constexpr int kEntryGap = 8;
constexpr int kRowInset = 12;
constexpr qreal kIconLabelGap = 12;
constexpr qreal kToggleSize = 48;
constexpr qreal kAddSize = 40;
constexpr qreal kAddIcon = 22;
constexpr qreal kAddPressedScale = 0.97;
constexpr qreal kAvatarSize = 40;
constexpr qreal kTriggerHeight = 56;
constexpr qreal kTriggerInset = 8;
constexpr qreal kChevronSize = 14;
constexpr kit::VnIcon kSidebarGlyph{0x25E7};

// Menu glyphs: gear, a face in a circle, a circled star, a letter, a
// fisheye, a telephone and a question mark.
constexpr kit::VnIcon kMenuSettings{0x2699};
constexpr kit::VnIcon kMenuProfile{0x2687};
constexpr kit::VnIcon kMenuBadges{0x272A};
constexpr kit::VnIcon kMenuNotifications{0x2709};
constexpr kit::VnIcon kMenuReading{0x25C9};
constexpr kit::VnIcon kMenuPhone{0x2706};
constexpr kit::VnIcon kMenuHelp{0x003F};

// Both bodies exist at the same time, so the prefix keeps their object names apart: the settings
// entry, which has no destination, becomes "rail-settings" in one and "sidebar-settings" in the
// other.
QString entryKey(const NavEntry& entry, bool rail) {
  const QString prefix = rail ? QStringLiteral("rail-") : QStringLiteral("sidebar-");
  return prefix + (entry.destination ? state::destinationName(*entry.destination) : QStringLiteral("settings"));
}

// The rail's top button: the logo, or the sidebar icon while hovered or focused.
class RailToggle final : public kit::VnPressable {
 public:
  // The logo widget stays hidden and serves only as a source for its image, which paintContent
  // draws itself so that it can fade. swap_ runs from 0 (logo) to 1 (sidebar icon).
  explicit RailToggle(QWidget* parent) : VnPressable(parent), logo_(new kit::VnLogoMark(kLogoSize, this)), swap_(this, 0) {
    setObjectName(QStringLiteral("sidebar-toggle"));
    setFocusRingOutside(false);
    setSemanticLabel(QStringLiteral("Expand sidebar"));
    setToolTip(QStringLiteral("Expand sidebar"));
    logo_->hide();
  }
  qreal iconShown() const { return swap_.value(); }

 protected:
  QSizeF contentSizeHint() const override { return {kToggleSize, kToggleSize}; }
  void statesChanged() override {
    const VnStates s = states();
    // Keyboard focus counts like hover, so the icon also appears for someone who reaches the
    // button without a pointer.
    swap_.animateTo(s.hovered || s.focused ? 1 : 0, VnMotion::of(this, VnMotion::kControl));
  }
  void paintContent(QPainter& p, const QRectF& content, const VnStates&) override {
    const auto& palette = VnContext::vn(this);
    // One value drives the whole cross-fade: at 0.25 the logo is drawn at opacity 0.75, the icon
    // at 0.25 and the hover fill at a quarter of its strength. The fill is drawn before the
    // painter's opacity changes, so it is faded once only.
    const qreal t = swap_.value();
    kit::drawBox(p, content, borderRadius(), kit::faded(palette.hoverFill, t));
    p.save();
    p.setOpacity(1 - t);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF logo(content.center() - QPointF(kLogoSize / 2.0, kLogoSize / 2.0), QSizeF(kLogoSize, kLogoSize));
    p.drawImage(logo, logo_->shownImage());
    p.setOpacity(t);
    paintShellIcon(p, ShellIcon::sidebar, content, NavButton::kIconSize, palette.textPrimary);
    p.restore();
  }

 private:
  kit::VnLogoMark* logo_;
  kit::AnimatedValue swap_;
};

// The accent square that adds an audiobook.
class AddSquareButton final : public kit::VnPressable {
 public:
  AddSquareButton(VnPlatform platform, QWidget* parent) : VnPressable(parent), scale_(this, 1) {
    setObjectName(QStringLiteral("add-audiobook"));
    setFocusRingOutside(false);
    setSemanticLabel(QStringLiteral("Add audiobook"));
    setToolTip(platform == VnPlatform::macos ? QStringLiteral("Add audiobook (⌘O)")
                                             : QStringLiteral("Add audiobook (Ctrl+O)"));
  }
  qreal scale() const { return scale_.value(); }

 protected:
  QSizeF contentSizeHint() const override { return {kAddSize, kAddSize}; }
  void statesChanged() override {
    // Only the pressed state changes the size; hover is shown by the colour in paintContent.
    scale_.animateTo(states().pressed ? kAddPressedScale : 1, VnMotion::of(this, VnMotion::kControl));
  }
  void paintContent(QPainter& p, const QRectF& content, const VnStates& s) override {
    const auto& palette = VnContext::vn(this);
    p.save();
    // Moves the origin to the centre before scaling and back afterwards, so the square shrinks
    // evenly. At 0.97 an edge 20 px from the centre is drawn at 19.4 px; without the two moves the
    // square would drift towards the painter's origin.
    p.translate(content.center());
    p.scale(scale_.value(), scale_.value());
    p.translate(-content.center());
    kit::drawBox(p, content, borderRadius(), s.hovered || s.pressed ? palette.accentPressed : palette.accent);
    paintShellIcon(p, ShellIcon::plus, content, kAddIcon, palette.onAccent);
    p.restore();
  }

 private:
  kit::AnimatedValue scale_;
};

// The 1-px line above the account row.
QWidget* divider(QWidget* parent) {
  // The border colour is looked up inside the paint callback rather than stored here, so a repaint
  // uses the palette in force at that time.
  auto* line = new kit::PaintLayer(
      QStringLiteral("sidebar-divider"),
      [parent](QPainter& p, const QRectF& r) { p.fillRect(r, VnContext::vn(parent).border); }, parent);
  line->setFixedHeight(1);
  return line;
}

}  // namespace

// The list is built on the first call and shared by reference after that. Home has to stay first:
// both builders leave out the gap above an entry by testing for home, not by testing for the first
// position.
const std::vector<NavEntry>& navEntries() {
  static const std::vector<NavEntry> entries = {
      {Destination::home, QStringLiteral("Home"), ShellIcon::home},
      {Destination::library, QStringLiteral("Library"), ShellIcon::library},
      {Destination::discover, QStringLiteral("Discover"), ShellIcon::discover},
      {Destination::insights, QStringLiteral("Insights"), ShellIcon::insights},
  };
  return entries;
}

// The empty destination is what marks this entry as settings: entryKey, addEntry and select all
// branch on it.
const NavEntry& settingsEntry() {
  static const NavEntry entry{std::nullopt, QStringLiteral("Settings"), ShellIcon::settings};
  return entry;
}

// ---- entries

NavButton::NavButton(NavEntry entry, bool rail, QWidget* parent)
    : VnPressable(parent), entry_(std::move(entry)), rail_(rail), fill_(this, 0) {
  setObjectName(entryKey(entry_, rail_));
  setFocusRingOutside(false);
  setSemanticLabel(entry_.label);
  // States the initial value explicitly, because setSelected returns early when nothing changes
  // and so would not report it for an entry that starts unselected.
  kit::setSemanticSelected(this, selected_);
  // The rail draws no label, so the tooltip is where a pointer user can read the name.
  if (rail_) setToolTip(entry_.label);
  if (!rail_) setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// selected_ must be stored before statesChanged runs, because targetFill reads it. The separate
// update is for the text and icon colour, which switches at once while the fill is still
// animating.
void NavButton::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  kit::setSemanticSelected(this, selected);
  statesChanged();
  update();
}

// Selection wins over hover: a selected entry aims for 1 whether or not the pointer is on it, an
// unselected one for 0.6 under the pointer and 0 otherwise.
qreal NavButton::targetFill() const {
  if (selected_) return 1;
  return states().hovered ? kHoverOpacity : 0;
}

void NavButton::statesChanged() { fill_.animateTo(targetFill(), VnMotion::of(this, VnMotion::kControl)); }

// Uses the animated value, not the target, so the colour returned during a transition lies between
// the two states.
QColor NavButton::background() const { return kit::faded(VnContext::vn(this).hoverFill, fill_.value()); }

QColor NavButton::foreground() const {
  const auto& palette = VnContext::vn(this);
  return selected_ ? palette.textPrimary : palette.textTertiary;
}

QSizeF NavButton::contentSizeHint() const {
  if (rail_) return {kRailWidth, kRowHeight};
  return {160, kRowHeight};
}

void NavButton::paintContent(QPainter& p, const QRectF& content, const VnStates&) {
  kit::drawBox(p, content, borderRadius(), background());
  const QColor color = foreground();
  if (rail_) {
    paintShellIcon(p, entry_.icon, content, kIconSize, color, selected_);
    return;
  }
  // Worked through for a content rect that starts at 0 and is 214 wide and 40 high: inner runs
  // from 12 to 202, the icon from 12 to 32 with its top at 10, and the label from 44 to 202.
  const QRectF inner = content.adjusted(kRowInset, 0, -kRowInset, 0);
  const QRectF icon(inner.left(), inner.center().y() - kIconSize / 2, kIconSize, kIconSize);
  paintShellIcon(p, entry_.icon, icon, kIconSize, color, selected_);
  const QRectF label = inner.adjusted(kIconSize + kIconLabelGap, 0, 0, 0);
  p.save();
  // While the panel is changing width the row can be narrower than its text; the clip cuts the
  // label at the row's inset instead of letting it run on.
  p.setClipRect(label);
  kit::drawText(p, label, Qt::AlignLeft | Qt::AlignVCenter, entry_.label, VnTypeContext::type(this).nav().withColor(color),
               false);
  p.restore();
}

// ---- account

// The expanded trigger: avatar with its dot, name over streak, chevrons.
class AccountButton::ExpandedTrigger final : public kit::VnPressable {
 public:
  ExpandedTrigger(AccountButton* owner, QWidget* parent) : VnPressable(parent), owner_(owner) {
    setObjectName(QStringLiteral("account-row"));
    setFocusRingOutside(false);
    setSemanticLabel(QStringLiteral("Account menu"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // Replaces the avatar on each profile change. profile_ is stored first because streakText reads
  // it for the accessible description. On the first call avatar_ is null, which delete accepts.
  void setProfile(services::Registry& registry, const settings::UserProfile& profile) {
    profile_ = profile;
    setAccessibleDescription(profile.name + QStringLiteral(", ") + streakText());
    delete avatar_;
    auto* picture = new desktopcompanion::ProfileAvatar(registry, profile, kAvatarSize);
    avatar_ = new desktopcompanion::UnreadDot(registry, picture, QRectF(0, 0, kAvatarSize, kAvatarSize), this);
    // Lets presses on the picture fall through to the trigger, so the whole row opens the menu.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child added to a parent that is already visible stays hidden until shown. It also needs
    // placing by hand, since a new profile causes no resize of the trigger.
    avatar_->show();
    place();
    update();
  }
  QWidget* avatar() const { return avatar_; }
  QString streakText() const { return QString::number(profile_.streakDays) + QStringLiteral("-day streak"); }

 protected:
  QSizeF contentSizeHint() const override { return {160, kTriggerHeight}; }
  void resizeEvent(QResizeEvent* e) override {
    VnPressable::resizeEvent(e);
    place();
  }
  void paintContent(QPainter& p, const QRectF& content, const VnStates& s) override {
    const auto& palette = VnContext::vn(this);
    const auto type = VnTypeContext::type(this);
    // The fill stays on while the menu is open even when the pointer has left the row, which is
    // why showMenu and the closed handler both ask the trigger to repaint.
    kit::drawBox(p, content, borderRadius(), owner_->open() || s.hovered ? palette.hoverFill : QColor(Qt::transparent));
    const qreal left = kTriggerInset + kAvatarSize + kIconLabelGap;
    // Keeps the text clear of the chevrons: 8 of inset, 14 of icon and 8 of gap leave it ending 30
    // px before the right edge.
    const qreal right = content.right() - kTriggerInset - kChevronSize - kEntryGap;
    const auto name = type.bodyStrong().withColor(palette.textPrimary);
    const auto streak = type.meta().withColor(palette.textMuted);
    const qreal nameHeight = name.lineHeightPixels();
    const qreal streakHeight = streak.lineHeightPixels();
    // Centres the two lines as one block. With line heights of 20 and 16 in a 56 px row starting
    // at 0, the block is 36 high, the name starts at 10 and the streak at 30.
    const qreal top = content.center().y() - (nameHeight + streakHeight) / 2;
    kit::drawText(p, QRectF(left, top, right - left, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, profile_.name, name);
    kit::drawText(p, QRectF(left, top + nameHeight, right - left, streakHeight), Qt::AlignLeft | Qt::AlignVCenter,
                 streakText(), streak);
    const QRectF chevron(content.right() - kTriggerInset - kChevronSize, content.center().y() - kChevronSize / 2,
                         kChevronSize, kChevronSize);
    paintShellIcon(p, ShellIcon::chevronsUpDown, chevron, kChevronSize, palette.textMuted);
  }

 private:
  void place() {
    // A resize can arrive before the first setProfile has created an avatar.
    if (!avatar_) return;
    const QRectF c = contentRect();
    avatar_->move(static_cast<int>(c.left() + kTriggerInset),
                  static_cast<int>(std::lround(c.center().y() - avatar_->height() / 2.0)));
  }
  AccountButton* owner_;
  settings::UserProfile profile_;
  QWidget* avatar_ = nullptr;
};

AccountButton::AccountButton(services::Registry& registry, Placement placement, bool rail, QWidget* parent)
    : QWidget(parent), registry_(registry), placement_(placement), rail_(rail) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Only the expanded trigger is made here; it lives as long as this widget. The rail's trigger is
  // made in rebuild.
  if (!rail_) {
    auto* trigger = new ExpandedTrigger(this, this);
    trigger->setOnPressed([this] { showMenu(); });
    trigger_ = trigger;
    layout->addWidget(trigger_);
  }
  registry_.watch(settings::userProfileProvider, this, [this](const settings::UserProfile&) { rebuild(); });
  // Fills the entry with the current profile now, so that the first display does not depend on a
  // later change reaching the watch.
  rebuild();
}

// The expanded form keeps its trigger and swaps what is inside, while the rail form deletes the
// trigger and makes a new one. A pointer taken from trigger() in the rail is therefore no longer
// valid after a profile change.
void AccountButton::rebuild() {
  const settings::UserProfile profile = registry_.read(settings::userProfileProvider);
  if (!rail_) {
    // The cast holds because the constructor is the only place that sets trigger_ when rail_ is
    // false, and it sets an ExpandedTrigger.
    static_cast<ExpandedTrigger*>(trigger_)->setProfile(registry_, profile);
    return;
  }
  // Deleting a widget also takes it out of its layout, so the new trigger is not placed beside an
  // old slot.
  delete trigger_;
  auto* avatar = new desktopcompanion::ProfileAvatar(registry_, profile, kAvatarSize, [this] { showMenu(); },
                                       QStringLiteral("Account menu"));
  avatar->setObjectName(QStringLiteral("account-avatar"));
  trigger_ = new desktopcompanion::UnreadDot(registry_, avatar, avatar->avatarRect(), this);
  layout()->addWidget(trigger_);
}

// Runs once per opening, so the unread count and the platform are read at that moment; a count
// that changes while the menu is open does not alter the item already built.
QWidget* AccountButton::buildMenu(QWidget* parent) {
  const int unread = desktopcompanion::unreadCountOf(registry_.read(notifications::unreadNotificationCountProvider));
  const VnPlatform platform = registry_.read(platform::vnPlatformProvider);
  auto* menu = new QWidget(parent);
  menu->setObjectName(QStringLiteral("account-menu"));
  auto* column = new QVBoxLayout(menu);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The lambda captures the local menu and column by reference, which works because it is only
  // called before buildMenu returns. The press handler inside it runs later, so it holds its own
  // copy of the request.
  const auto add = [&](kit::VnIcon icon, const char* label, const QString& trailing, state::ModalRequest request) {
    auto* item = new kit::VnMenuItem(icon, QString::fromUtf8(label), menu);
    item->setObjectName(QStringLiteral("account-menu-item"));
    if (!trailing.isEmpty()) {
      item->setShortcut(trailing);
      item->setAccessibleDescription(trailing);
    }
    item->setOnPressed([this, request] {
      // Closes the menu before the modal opens, so the two are not up together. menu_ is a
      // QPointer and reads as null once the flyout has been destroyed.
      if (menu_) menu_->close();
      registry_.notifier(state::modalProvider)->open(request);
    });
    column->addWidget(item);
  };
  using state::ProfileModalRequest;
  using state::ProfileSection;
  using state::SettingsModalRequest;
  using state::SettingsSection;
  // This item and "Reading profile" below send the same request: settings open at the reading
  // profile section.
  add(kMenuSettings, "Settings", platform == VnPlatform::macos ? QStringLiteral("⌘,") : QStringLiteral("Ctrl+,"),
      SettingsModalRequest{SettingsSection::readingProfile});
  add(kMenuProfile, "Profile", {}, ProfileModalRequest{ProfileSection::account});
  add(kMenuBadges, "Badges", {}, ProfileModalRequest{ProfileSection::badges});
  // With no unread notifications the trailing text is empty and the helper skips it; with three it
  // reads "3 unread", which is also the item's accessible description.
  add(kMenuNotifications, "Notifications", unread >= 1 ? QString::number(unread) + QStringLiteral(" unread") : QString(),
      ProfileModalRequest{ProfileSection::notifications});
  add(kMenuReading, "Reading profile", {}, SettingsModalRequest{SettingsSection::readingProfile});
  add(kMenuPhone, "Pair phone", {}, SettingsModalRequest{SettingsSection::phone});
  add(kMenuHelp, "Help", {}, SettingsModalRequest{SettingsSection::about});
  return menu;
}

// Does nothing while a flyout still exists, so repeated presses cannot stack menus. open_ is a
// separate flag for painting: it is set before the trigger is asked to repaint and cleared when
// the flyout reports that it has closed.
void AccountButton::showMenu() {
  if (menu_) return;
  open_ = true;
  trigger_->update();
  QWidget* target = trigger_;
  menu_ = kit::openVnFlyout(target, [this](QWidget* parent) { return buildMenu(parent); },
                           kit::FlyoutPlacement::belowLeft, kMenuWidth);
  // The kit places below; this menu opens above the row, or beside the avatar.
  const QRect anchor(target->mapToGlobal(QPoint(0, 0)), target->size());
  const QSize size = menu_->size();
  // Above the row, the menu's left edge meets the trigger's and its bottom sits one kOffset higher
  // than the trigger's top. For a trigger top at 700 and a menu 300 high, its top is 400 less the
  // offset.
  if (placement_ == Placement::topLeft) {
    menu_->move(anchor.left(), anchor.top() - kit::VnFlyout::kOffset - size.height());
  } else {
    // QRect's right and bottom are the last pixels inside, hence the + 1. A trigger from 720 that
    // is 40 high has bottom() 759, so a 300 px menu starts at 460 and both end at 760.
    menu_->move(anchor.right() + 1 + kit::VnFlyout::kOffset, anchor.bottom() + 1 - size.height());
  }
  connect(menu_, &kit::VnFlyout::closed, this, [this] {
    open_ = false;
    if (trigger_) trigger_->update();
  });
}

// ---- the panel

Sidebar::Sidebar(services::Registry& registry, bool expanded, std::function<void()> onToggle,
                 std::function<void()> onAdd, QWidget* parent)
    : QWidget(parent),
      registry_(registry),
      expanded_(expanded),
      onToggle_(std::move(onToggle)),
      onAdd_(std::move(onAdd)),
      width_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("sidebar"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  width_->setEasingCurve(QEasingCurve::OutCubic);
  connect(width_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyWidth(v.toInt()); });
  // Both bodies have to exist before the first applyWidth, because resizeEvent uses them without a
  // null check, and before select, because building them is what fills entries_.
  expandedBody_ = buildExpanded();
  railBody_ = buildRail();
  // Page entries depend on navigation and the settings entry on the modal, so a change in either
  // recomputes the selection; the direct call below sets the starting state.
  registry_.watch(state::navigationProvider, this, [this](const state::RouteStack&) { select(); });
  registry_.watch(state::modalProvider, this, [this](const state::ModalState&) { select(); });
  select();
  applyWidth(expanded_ ? kExpandedWidth : kRailWidth);
}

// The width hint follows the current, possibly mid-animation, width. The 600 is only a preference,
// as the vertical policy lets the layout stretch the panel.
QSize Sidebar::sizeHint() const { return {width(), 600}; }

QWidget* Sidebar::buildExpanded() {
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("sidebar-expanded"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(kBodyInsetX, kBodyTop, kBodyInsetX, kBodyBottom);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setSpacing(0);
  header->addWidget(new kit::VnLogoMark(kLogoSize, body));
  header->addSpacing(kHeaderGap);
  header->addWidget(new kit::VnWordmark(kWordmarkHeight, body), 0, Qt::AlignLeft | Qt::AlignVCenter);
  header->addStretch(1);
  auto* collapse = new kit::VnIconButton(kSidebarGlyph, QStringLiteral("Collapse sidebar"), body);
  collapse->setObjectName(QStringLiteral("sidebar-toggle"));
  collapse->setButtonSize(36);
  collapse->setIconSize(20);
  collapse->setOnPressed([this] {
    // Calling an empty std::function throws, so a sidebar built without a callback simply ignores
    // the press.
    if (onToggle_) onToggle_();
  });
  header->addWidget(collapse);
  column->addLayout(header);
  column->addSpacing(kAfterHeader);

  const auto entry = [this, body](const NavEntry& e) { return addEntry(e, false, body); };
  for (const NavEntry& e : navEntries()) {
    // Puts a gap before each entry but the first, so four entries get three gaps and the list adds
    // none at its ends.
    if (e.destination != Destination::home) column->addSpacing(kEntryGap);
    column->addWidget(entry(e));
  }
  // Takes up the spare height, which holds settings, the divider and the account row at the
  // bottom.
  column->addStretch(1);
  column->addWidget(entry(settingsEntry()));
  column->addSpacing(kEntryGap);
  column->addWidget(divider(body));
  column->addSpacing(12);

  auto* account = new QHBoxLayout;
  account->setSpacing(kEntryGap);
  // The stretch factor gives the account row what the add button leaves. At 240 wide, 2 px of
  // border and 24 of margins leave 214; less the 8 px gap and the 40 px button, the row gets 166.
  account->addWidget(new AccountButton(registry_, AccountButton::Placement::topLeft, false, body), 1);
  auto* add = new AddSquareButton(registry_.read(platform::vnPlatformProvider), body);
  add->setOnPressed([this] {
    if (onAdd_) onAdd_();
  });
  account->addWidget(add, 0, Qt::AlignVCenter);
  column->addLayout(account);
  return body;
}

// Has no side margins and centres its items instead: inside the border the rail is 70 wide, so a
// 56 px entry has 7 px on either side. This layout has no add button.
QWidget* Sidebar::buildRail() {
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("sidebar-rail"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, kRailInsetY, 0, kRailInsetY);
  column->setSpacing(0);
  auto* toggle = new RailToggle(body);
  toggle->setOnPressed([this] {
    if (onToggle_) onToggle_();
  });
  column->addWidget(toggle, 0, Qt::AlignHCenter);
  column->addSpacing(kAfterHeader);
  const auto entry = [this, body](const NavEntry& e) { return addEntry(e, true, body); };
  for (const NavEntry& e : navEntries()) {
    if (e.destination != Destination::home) column->addSpacing(kEntryGap);
    column->addWidget(entry(e), 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
  column->addWidget(entry(settingsEntry()), 0, Qt::AlignHCenter);
  column->addSpacing(kEntryGap);
  column->addWidget(new AccountButton(registry_, AccountButton::Placement::rightBottom, true, body), 0,
                    Qt::AlignHCenter);
  return body;
}

// Used by both builders, so entries_ ends up with ten buttons: four pages and settings, once for
// each body. The body owns the buttons; the vector only refers to them.
NavButton* Sidebar::addEntry(const NavEntry& entry, bool rail, QWidget* body) {
  auto* button = new NavButton(entry, rail, body);
  if (entry.destination) {
    // Goes to the page, dropping the book pages above; an open modal stays.
    const Destination go = *entry.destination;
    button->setOnPressed([this, go] { registry_.notifier(state::navigationProvider)->go(go); });
  } else {
    button->setOnPressed([this] {
      registry_.notifier(state::modalProvider)->open(state::SettingsModalRequest{state::SettingsSection::readingProfile});
    });
  }
  entries_.push_back(button);
  return button;
}

// Recomputes the selection from scratch for the visible and the hidden body alike, so switching
// layouts needs no update. The route stack must not be empty, because its last element is read
// directly.
void Sidebar::select() {
  const state::RouteStack stack = registry_.read(state::navigationProvider);
  const state::ModalState modal = registry_.read(state::modalProvider);
  // Null when the top route is not a tab, for example a book page; then no page entry is selected.
  // The pointer refers into the local copy of the stack.
  const auto* tab = std::get_if<state::TabRoute>(&stack.back());
  const bool settingsOpen = modal && std::holds_alternative<state::SettingsModalRequest>(*modal);
  for (NavButton* button : entries_) {
    const auto& destination = button->entry().destination;
    // A page and settings can be selected together: with Library on top and the settings modal
    // open, both are marked.
    button->setSelected(destination ? tab && tab->destination == *destination : settingsOpen);
  }
}

void Sidebar::setExpanded(bool expanded) {
  // An unchanged value is ignored only when the panel is at rest; during an animation it goes on
  // and restarts towards its target from the present width.
  if (expanded == expanded_ && width_->state() != QAbstractAnimation::Running) return;
  expanded_ = expanded;
  const int target = expanded ? kExpandedWidth : kRailWidth;
  width_->stop();
  const auto duration = VnMotion::of(this, kPanelAnimation);
  // A zero duration or a width already at the target needs no animation, so the width is set
  // directly.
  if (duration.count() == 0 || width() == target) {
    applyWidth(target);
    return;
  }
  // Starts from the width at this moment, so reversing half-way, say at 150 on the way to 240,
  // runs back from 150 to 72 without a jump.
  width_->setStartValue(width());
  width_->setEndValue(target);
  width_->setDuration(static_cast<int>(duration.count()));
  width_->start();
}

// Takes off the 1 px border on each side before comparing: at 222 the content is 220 wide and the
// labels show, at 221 it is 219 and the rail shows.
bool Sidebar::showsExpandedLayout() const { return width() - 2 >= kExpandedFrom; }

void Sidebar::applyWidth(int width) { setFixedWidth(width); }

void Sidebar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The content changes part-way through the width animation.
  const bool wide = showsExpandedLayout();
  // The 1 px inset leaves uncovered the border that paintEvent draws on this widget.
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  expandedBody_->setGeometry(inner);
  railBody_->setGeometry(inner);
  expandedBody_->setVisible(wide);
  railBody_->setVisible(!wide);
}

void Sidebar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = VnContext::vn(this);
  kit::drawBox(p, rect(), kRadius, palette.surface, palette.border);
}

void toggleSidebar(services::Registry& registry, double width) {
  const QString mode = state::sidebarModeFor(registry.notifier(state::navigationProvider)->top(), width);
  auto overrides = registry.notifier(state::sidebarOverrideProvider);
  auto settingsNotifier = registry.notifier(settings::settingsProvider);
  // Works out what the user sees now, from the override, the stored setting and the mode, before
  // either is written; the new value is its opposite.
  const bool expanded =
      state::resolveSidebarExpanded(overrides->state().get(), settingsNotifier->state().sidebarExpanded, mode);
  // A named mode gets an override tagged with that mode, and the stored setting is left as it was.
  if (!mode.isEmpty()) {
    overrides->set(std::make_shared<const state::SidebarOverride>(state::SidebarOverride{mode, !expanded}));
    return;
  }
  // Clears any override first, so the stored setting decides in this mode. The update is not
  // waited for, so its callback holds a copy of the old value.
  overrides->set(nullptr);
  diagnostics::runDetached(settingsNotifier->update(
      [expanded](settings::AppSettings s) { return s.copyWith({.sidebarExpanded = !expanded}); }));
}

}  // namespace vn::shell
