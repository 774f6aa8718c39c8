// The phone help section and its rows.
#include "desktop/features/phone/help/phone_help.h"

#include "desktop/data/phone/link/phone_link_names.h"
#include "desktop/features/phone/parts/open_windows_settings.h"
#include "desktop/features/phone/parts/phone_bands.h"
#include "desktop/features/phone/parts/phone_copy.h"
#include "desktop/features/phone/parts/phone_focus.h"
#include "desktop/features/updates/about_version_row.h"
#include "desktop/platform/firewall/windows_firewall_controller.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/services/registry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace vn::phone {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using phonescreen::PhoneCopy;
using platform::VnPlatform;

namespace {

// Shows a foldable list of connection questions, each opening to an answer and, where the system
// can open one, a button to a settings page. Presses and changes of the watched platform, firewall
// and local network states all lead to rebuild(), which makes the lines anew from open_ and
// expanded_. rowsFor picks the platform's fixed table, and shownRows drops the question that the
// system's state already answers. A row is known by its index in the full table: in expanded_, in
// object names and for the first action's focus.
constexpr qreal kChevron = 16;
constexpr qreal kLinePadY = 12;
constexpr qreal kLinePadX = 8;
constexpr qreal kChevronGap = 12;
constexpr int kRowIndent = 16;
constexpr int kAnswerGap = 8;
constexpr int kAnswerBottom = 14;

const QString kWifi = QStringLiteral("ms-settings:network-wifi");
// shownRows also finds its row by this address, and on macOS by the Local Network one, so changing
// the address in the row alone would stop that row from being hidden.
const QString kDefender = QStringLiteral("ms-settings:windowsdefender");
const QString kVpn = QStringLiteral("ms-settings:network-vpn");
const QString kMacWifi = QStringLiteral("x-apple.systempreferences:com.apple.wifi-settings-extension");
const QString kMacLocalNetwork =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_LocalNetwork");
const QString kMacNetwork = QStringLiteral("x-apple.systempreferences:com.apple.Network-Settings.extension");

// A pressable line with its text and a chevron, highlighted under the
// pointer; screen readers see a button with its expanded state.
class HelpLine final : public kit::VnPressable {
 public:
  // Text and expanded state are fixed for the life of a line; rebuild() makes a new one to change
  // them.
  HelpLine(const QString& text, const theme::VnTextStyle& style, bool chevron, bool expanded, QWidget* parent)
      : VnPressable(parent), text_(text), style_(style), chevron_(chevron), expanded_(expanded) {
    kit::setSemanticRole(this, QAccessible::Button);
    kit::setSemanticExpanded(this, expanded);
    setAccessibleName(text);
    setFocusRingOutside(false);
    setBorderRadius(6);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets the layout ask heightForWidth, so a long question wraps onto more lines in a narrow
    // window.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    return static_cast<int>(std::ceil(textHeight(width - chevronRoom() - 2 * kLinePadX) + 2 * kLinePadY));
  }

 protected:
  QSizeF contentSizeHint() const override {
    // The width of the text on one unwrapped line; heightForWidth covers the case of less room.
    return {QFontMetricsF(style_.font()).horizontalAdvance(text_) + chevronRoom() + 2 * kLinePadX,
            style_.lineHeightPixels() + 2 * kLinePadY};
  }
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& states) override {
    const auto& palette = VnContext::vn(this);
    if (states.hovered || states.pressed) kit::drawBox(p, content, borderRadius(), palette.hoverFill);
    // These insets must match the ones in heightForWidth, or the text would wrap differently from
    // what was measured.
    const QRectF text = content.adjusted(kLinePadX, kLinePadY, -kLinePadX - chevronRoom(), -kLinePadY);
    p.setFont(style_.font());
    p.setPen(style_.color);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text_);
    if (chevron_) {
      // With the content's right edge at 300 the chevron spans 276 to 292 and the text ends at
      // 264, which leaves the gap of 12.
      const QRectF box(content.right() - kLinePadX - kChevron, content.center().y() - kChevron / 2, kChevron, kChevron);
      kit::paintIcon(p, expanded_ ? kit::icons::chevronUp : kit::icons::chevronDown, box, kChevron, palette.textMuted);
    }
  }

 private:
  qreal chevronRoom() const { return chevron_ ? kChevron + kChevronGap : 0; }
  qreal textHeight(qreal width) const {
    // The width is kept at 1 or more because a very narrow line would make it negative, and the
    // 10000 is only room to wrap into. The result is never below one line height.
    const QRectF r = QFontMetricsF(style_.font())
                         .boundingRect(QRectF(0, 0, std::max<qreal>(1, width), 10000), Qt::TextWordWrap, text_);
    return std::max(r.height(), style_.lineHeightPixels());
  }
  QString text_;
  theme::VnTextStyle style_;
  bool chevron_;
  bool expanded_;
};

}  // namespace

// Each table is built on first use and lives until the program ends, so the reference stays valid.
// Windows and Mac rows carry an address; Linux rows leave it empty and name a SettingsPage, and
// hasButton, shownRows and openPage branch on that page.
const std::vector<HelpRow>& PhoneHelp::rowsFor(VnPlatform platform) {
  static const std::vector<HelpRow> windows{
      {QStringLiteral("Are your phone and this PC on the same Wi-Fi?"),
       QStringLiteral("Connect your phone to the same Wi-Fi as this PC."), QStringLiteral("Open Wi-Fi settings"), kWifi},
      {QStringLiteral("Is this PC's network set to Public?"),
       QStringLiteral("Windows 11 marks new Wi-Fi networks as Public, which can block Varnolet. In Wi-Fi settings, open "
                      "your network's properties and choose Private network."),
       QStringLiteral("Open Wi-Fi settings"), kWifi},
      {QStringLiteral("Did you choose Cancel when Windows asked about Varnolet?"),
       QStringLiteral("In Windows Security, open Firewall & network protection and choose Allow an app through "
                      "firewall. Allow Varnolet on private networks."),
       QStringLiteral("Open Windows Security"), kDefender},
      {QStringLiteral("Is this a guest Wi-Fi?"), QStringLiteral("Guest networks often keep devices apart. Use your home Wi-Fi."),
       QStringLiteral("Open Wi-Fi settings"), kWifi},
      {QStringLiteral("Is a VPN on?"),
       QStringLiteral("A VPN on your phone or this PC can block the connection. Turn it off and try again on your phone."),
       QStringLiteral("Open VPN settings"), kVpn},
  };
  static const std::vector<HelpRow> mac{
      {QStringLiteral("Are your phone and this Mac on the same Wi-Fi?"),
       QStringLiteral("Connect your phone to the same Wi-Fi as this Mac."), QStringLiteral("Open Wi-Fi settings"), kMacWifi},
      {QStringLiteral("Is Local Network on for Varnolet?"),
       QStringLiteral("In System Settings > Privacy & Security > Local Network, turn on Varnolet."),
       QStringLiteral("Open System Settings"), kMacLocalNetwork},
      {QStringLiteral("Did you choose Deny when your Mac asked about Varnolet?"),
       QStringLiteral("In System Settings > Network > Firewall > Options, set Varnolet to allow incoming connections."),
       QStringLiteral("Open Network settings"), kMacNetwork},
      {QStringLiteral("Is this a guest Wi-Fi?"), QStringLiteral("Guest networks often keep devices apart. Use your home Wi-Fi."),
       QStringLiteral("Open Wi-Fi settings"), kMacWifi},
      {QStringLiteral("Is a VPN on?"),
       QStringLiteral("A VPN on your phone or this Mac can block the connection. Turn it off and try again on your phone."),
       QStringLiteral("Open Network settings"), kMacNetwork},
  };
  using desktopplatform::SettingsPage;
  static const std::vector<HelpRow> linuxRows{
      {QStringLiteral("Are your phone and this PC on the same Wi-Fi?"),
       QStringLiteral("Connect your phone to the same Wi-Fi as this PC."), QStringLiteral("Open network settings"),
       {}, SettingsPage::network},
      {QStringLiteral("Does a firewall on this PC block Varnolet?"),
       QStringLiteral("If a firewall such as firewalld or ufw runs here, allow incoming connections to Varnolet on "
                      "your home network: TCP ports 53917 to 53927."),
       PhoneCopy::openFirewallSettings, {}, SettingsPage::firewall},
      {QStringLiteral("Is this a guest Wi-Fi?"), QStringLiteral("Guest networks often keep devices apart. Use your home Wi-Fi."),
       QStringLiteral("Open network settings"), {}, SettingsPage::network},
      {QStringLiteral("Is a VPN on?"),
       QStringLiteral("A VPN on your phone or this PC can block the connection. Turn it off and try again on your "
                      "phone."),
       QStringLiteral("Open VPN settings"), {}, SettingsPage::vpn},
  };
  switch (platform) {
    case VnPlatform::macos: return mac;
    case VnPlatform::windows: return windows;
    case VnPlatform::linuxDesktop: break;
  }
  return linuxRows;
}

bool PhoneHelp::hasButton(const HelpRow& row) const {
  // An address row always gets its button; a page row gets one only if the opener reports the page
  // as available.
  if (!row.page) return true;
  return registry_.read(phonescreen::systemSettingsOpenerProvider).available(*row.page);
}

PhoneHelp::PhoneHelp(services::Registry& registry, bool initiallyOpen, FocusNode* firstActionFocus, QWidget* parent)
    : QWidget(parent), registry_(registry), firstActionFocus_(firstActionFocus), open_(initiallyOpen) {
  setObjectName(QStringLiteral("phone-help-section"));
  setMaximumWidth(kMaxWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* top = new DividedBox(DividedBox::Edge::top, this);
  top->setFixedHeight(1);
  column->addWidget(top);
  head_ = new Section(this);
  column->addWidget(head_);
  rows_ = new Section(this);
  column->addWidget(rows_);
  // The firewall and local network states are both watched on every platform, although shownRows
  // reads just one of them, so a platform change needs no new watches.
  registry_.watch(platform::vnPlatformProvider, this, [this](VnPlatform) { rebuild(); });
  registry_.watch(firewall::windowsFirewallStateProvider, this, [this](const firewall::FirewallState&) { rebuild(); });
  registry_.watch(phonelink::localNetworkStateProvider, this, [this](phonelink::LocalNetworkState) { rebuild(); });
  rebuild();
}

void PhoneHelp::setFirstActionFocus(FocusNode* node) {
  // The same node again is no change and costs no rebuild; for a new one rebuild() finds the
  // button to attach.
  if (node == firstActionFocus_) return;
  firstActionFocus_ = node;
  rebuild();
}

std::vector<int> PhoneHelp::shownRows() const {
  const VnPlatform platform = registry_.read(platform::vnPlatformProvider);
  const bool mac = platform == VnPlatform::macos;
  // Any verdict other than unknown settles the question, whether it is good or bad. On Windows row
  // 2 then drops out and the result is 0, 1, 3, 4; on macOS and Linux it is row 1 that goes.
  const bool settled = mac ? registry_.read(phonelink::localNetworkStateProvider) != phonelink::LocalNetworkState::unknown
                           : registry_.read(firewall::windowsFirewallStateProvider).status.verdict !=
                                 firewall::FirewallVerdict::unknown;
  auto answersItself = [mac](const HelpRow& row) {
    // The page is tested first because Linux rows have an empty address.
    if (row.page) return *row.page == desktopplatform::SettingsPage::firewall;
    return row.uri == (mac ? kMacLocalNetwork : kDefender);
  };
  std::vector<int> shown;
  const auto& rows = rowsFor(platform);
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    // Indexes are not renumbered, so expanded_ still means the same question after a row is
    // hidden.
    if (!(settled && answersItself(rows[static_cast<size_t>(i)]))) shown.push_back(i);
  }
  return shown;
}

void PhoneHelp::rebuild() {
  const auto& palette = VnContext::vn(this);
  const VnType type(palette);
  const VnPlatform platform = registry_.read(platform::vnPlatformProvider);

  auto* head = new HelpLine(PhoneCopy::helpTitle(platform), type.bodyStrong(), true, open_, head_);
  head->setObjectName(QStringLiteral("phone-help"));
  head->setOnPressed([this] {
    open_ = !open_;
    rebuild();
  });
  head_->set(head);

  // The focus node lets go before the list with its button is removed. expanded_ is kept, so
  // opening the section again shows the same answer.
  if (!open_) {
    if (firstActionFocus_) firstActionFocus_->detach();
    rows_->set(nullptr);
    return;
  }
  auto* list = new QWidget(rows_);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(kRowIndent, 0, 0, 0);
  column->setSpacing(0);
  const auto& rows = rowsFor(platform);
  bool firstBound = false;
  for (const int i : shownRows()) {
    const HelpRow& row = rows[static_cast<size_t>(i)];
    auto* block = new DividedBox(DividedBox::Edge::bottom, list);
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 1);
    blockColumn->setSpacing(0);
    // An empty expanded_ equals no index, so no answer is shown then.
    const bool expanded = expanded_ == i;
    auto* line = new HelpLine(row.question, type.body().withColor(palette.textPrimary), true, expanded, block);
    line->setObjectName(QStringLiteral("phone-help-row-") + QString::number(i));
    line->setOnPressed([this, i] { press(i); });
    blockColumn->addWidget(line);
    if (expanded) {
      auto* answer = new QWidget(block);
      auto* answerColumn = new QVBoxLayout(answer);
      answerColumn->setContentsMargins(static_cast<int>(kLinePadX), 0, 0, kAnswerBottom);
      answerColumn->setSpacing(kAnswerGap);
      answerColumn->addWidget(kit::makeStyledLabel(row.body, type.body(), answer, true));
      if (hasButton(row)) {
        auto* action = new kit::VnSecondaryButton(row.action, answer);
        action->setObjectName(QStringLiteral("phone-help-action-") + QString::number(i));
        action->setAction([this, row] { openPage(row); });
        answerColumn->addWidget(action, 0, Qt::AlignLeft);
        // Row 0 is never one that shownRows hides, so the first action is there whenever row 0 is
        // expanded and has a button.
        if (i == 0 && firstActionFocus_) {
          firstActionFocus_->attach(action);
          firstBound = true;
        }
      }
      blockColumn->addWidget(answer);
    }
    column->addWidget(block);
  }
  // Without a button for row 0 in the new list, the node must not stay on one from the old list,
  // which the next line replaces.
  if (!firstBound && firstActionFocus_) firstActionFocus_->detach();
  rows_->set(list);
}

void PhoneHelp::press(int row) {
  // At most one answer is open: with row 2 open, a press on 2 closes it and a press on 3 moves to
  // 3.
  expanded_ = expanded_ == row ? std::nullopt : std::optional<int>(row);
  rebuild();
}

void PhoneHelp::openPage(const HelpRow& row) {
  // What the system answers is not looked at: nothing shows when it fails.
  if (row.page) {
    registry_.read(phonescreen::systemSettingsOpenerProvider).open(*row.page);
    return;
  }
  const QString& uri = row.uri;
  if (registry_.read(platform::vnPlatformProvider) == VnPlatform::macos) {
    // Opener and address are parameters, not captures: a coroutine keeps its parameters in its own
    // frame, while captures would die with the temporary lambda at the end of this statement,
    // possibly before the opener has finished.
    diagnostics::runDetached([](updates::UrlOpener opener, QUrl url) -> QCoro::Task<void> {
      co_await opener(std::move(url));
    }(registry_.read(updates::urlOpenerProvider), QUrl(uri)));
    return;
  }
  diagnostics::runDetached(registry_.read(phonescreen::openWindowsSettingsProvider)(uri));
}

}  // namespace vn::phone
