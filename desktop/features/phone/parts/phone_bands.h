// Small views the phone pane, the pairing view and the paired-phone card
// share: the band that carries a message with an optional icon and actions,
// the firewall and local-network bands built on it, the view shown when
// pairing cannot start and the one shown while it starts. They take what
// they show and what they call; colours and type come from the theme.
#pragma once

#include "desktop/ui/kit/paint/vn_icon.h"

#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;

namespace vn::services {
class Registry;
}
namespace vn::kit {
class VnPrimaryButton;
}

namespace vn::phone {

class FocusNode;

// A tinted strip of one row: the icon (18 px, when given), the content
// filling the width, then the trailing widgets. One container for screen
// readers, and a live region when asked.
class PhoneBand final : public QWidget {
 public:
  static constexpr qreal kIcon = 18;
  static constexpr qreal kRadius = 10;

  PhoneBand(QWidget* content, kit::VnIcon icon, bool liveRegion, std::vector<QWidget*> trailing, QWidget* parent = nullptr);
  QWidget* content() const { return content_; }
  kit::VnIcon icon() const { return icon_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* content_;
  kit::VnIcon icon_;
};

// A box with a one-pixel divider along its top or bottom edge, in the
// palette's divider colour (none when hidden).
class DividedBox final : public QWidget {
 public:
  enum class Edge { top, bottom };
  DividedBox(Edge edge, QWidget* parent = nullptr);
  void setDividerShown(bool shown);
  bool dividerShown() const { return shown_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Edge edge_;
  bool shown_ = true;
};

// "phone-firewall": on Windows "Windows Firewall is blocking phones." with
// "Allow", busy and not pressable while an allow runs. Elsewhere no allow
// runs from here: the band names the ports, with "Open firewall settings"
// when this desktop has a firewall settings program, and no button when not.
QWidget* makeFirewallBand(services::Registry& registry, bool allowing, std::function<void()> allow, QWidget* parent);

// "phone-keyring": pairings last only until the app closes, for a run whose
// secrets live in memory.
QWidget* makeKeyringBand(QWidget* parent);

// "phone-local-network" on macOS while the local network is denied; on every
// other platform, or in any other state, nothing (none).
QWidget* makeLocalNetworkBand(services::Registry& registry, QWidget* parent);

// The message in "phone-problem" with "Try again" (focused when it first
// shows) and "Cancel".
QWidget* makePairingProblemView(services::Registry& registry, const QString& message, FocusNode& retryFocus,
                                std::function<void()> cancel, std::function<void()> retry, QWidget* parent);

// A small (24 px) progress ring at the start of the line.
QWidget* makePairingBusy(QWidget* parent);

}  // namespace vn::phone
