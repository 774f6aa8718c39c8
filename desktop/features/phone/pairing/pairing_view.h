// The pairing view of the phone pane while the pairing window is open: the
// steps to follow on the phone beside a slot that holds the QR code with its
// buttons, the number comparison, the picture shown while pairing finishes,
// or the notice that this computer has no usable network. Above them the
// firewall and replacement bands; below them, while the code shows, the
// other ways to pair. Rebuilt from the link's state and the firewall state;
// every action goes back to the pane.
#pragma once

#include "desktop/data/phone/link/phone_link.h"
#include "desktop/platform/firewall/firewall_status.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

class QGridLayout;

namespace vn::services {
class Registry;
}

namespace vn::phone {

class ComparePanel;
class FocusNode;
class PairingQr;
class PhoneHelp;
class Section;

// The port phones reach when the link names none.
inline constexpr int kDefaultPhonePort = 53917;

// A numbered row of the other ways to pair ("phone-way-" + number): icon and
// title, then its body, closed by a divider (transparent when last).
QWidget* makeWayRow(int number, const QString& title, std::vector<QWidget*> body, bool last, QWidget* parent);

// The host and port to type on the phone, with the network's chip and a
// copy button; only the title and the hint without a host.
QWidget* makeNetworkAddressRow(const std::optional<QString>& host, int port,
                               const std::optional<firewall::NetworkCategory>& category,
                               std::function<void(QString)> onCopy, bool showHint, bool last, QWidget* parent);

// "phone-ways": the address row and the compare-numbers row.
QWidget* makeOtherWaysRows(const std::optional<QString>& host, int port,
                           const std::optional<firewall::NetworkCategory>& category,
                           std::function<void(QString)> onCopyAddress, QWidget* parent);

// The 262 by 262 dashed box with the no-network text.
class NoNetworkSlot final : public QWidget {
 public:
  static constexpr int kSide = 262;
  explicit NoNetworkSlot(const QString& text, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

struct PairingActions {
  std::function<void()> allowFirewall;
  std::function<void()> cancel;
  std::function<void()> newQrCode;
  std::function<void()> showLarger;
  std::function<void()> copyLink;
  std::function<void(QString)> copyAddress;
  std::function<void()> match;
  std::function<void()> differ;
  std::function<void()> moreTime;
};

class PairingViewBody final : public QWidget {
 public:
  // From this width on, the steps and the slot stand side by side.
  static constexpr int kSideBySide = 640;

  PairingViewBody(services::Registry& registry, const phonelink::PhoneLinkState& state,
                  const firewall::FirewallState& firewall, FocusNode& copyLinkFocus, FocusNode& helpFocus,
                  PairingActions actions, QWidget* parent = nullptr);
  void setInputs(const phonelink::PhoneLinkState& state, const firewall::FirewallState& firewall);
  bool sideBySide() const { return sideBySide_; }
  QWidget* slot() const;
  QWidget* stepsColumn() const;
  ComparePanel* comparePanel() const { return compare_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class StepsKind { steps, comparing, noNetwork };
  void rebuildBands();
  void rebuildSteps();
  void rebuildSlot();
  void arrange(int width);

  services::Registry& registry_;
  phonelink::PhoneLinkState state_;
  firewall::FirewallState firewall_;
  FocusNode& copyLinkFocus_;
  FocusNode& helpFocus_;
  PairingActions actions_;
  Section* firewallBand_ = nullptr;
  Section* localBand_ = nullptr;
  Section* replaceBand_ = nullptr;
  QWidget* middle_ = nullptr;
  QGridLayout* grid_ = nullptr;
  Section* steps_ = nullptr;
  Section* slot_ = nullptr;
  Section* ways_ = nullptr;
  std::optional<StepsKind> stepsKind_;
  std::optional<phonelink::PairingView> slotView_;
  ComparePanel* compare_ = nullptr;
  QPointer<PhoneHelp> help_;
  PairingQr* qr_ = nullptr;
  bool sideBySide_ = false;
  // What the sections were last built from.
  std::optional<std::pair<bool, bool>> firewallShown_;
  std::optional<bool> localShown_;
  std::optional<std::optional<QString>> replaceName_;
  std::optional<std::optional<QString>> finishingName_;
  std::optional<std::tuple<std::optional<QString>, int, std::optional<firewall::NetworkCategory>, bool>> waysShown_;
};

}  // namespace vn::phone
