// Settings > Phone: pairing a phone and following the pairing to its end,
// comparing numbers, undoing or forgetting a pairing, the paired phone's
// status and the work it sent, and network problems. The pane holds no
// pairing logic: it shows a view chosen by the phone link's pairing view and
// calls the link's operations. What only a screen can do it adds itself:
// spoken announcements, keyboard focus that follows the state, a 30 second
// refresh of the time texts, the firewall check and the automatic large QR
// page. While it is shown the phone toasts stay silent.
#pragma once

#include "desktop/data/phone/link/phone_link.h"
#include "desktop/features/phone/pairing/large_qr_page.h"
#include "desktop/features/phone/parts/phone_focus.h"
#include "desktop/platform/firewall/firewall_status.h"
#include "shared/core/services/registry.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace vn::phonescreen {
class PhoneSpeech;
}

namespace vn::phone {

class PairedPhoneView;
class PairingViewBody;

// One spoken message of a build.
struct PaneAnnouncement {
  QString id;
  QString text;
  bool operator==(const PaneAnnouncement&) const = default;
};

class SettingsPhonePane final : public QWidget {
 public:
  static constexpr int kRefreshMs = 30'000;

  explicit SettingsPhonePane(services::Registry& registry, QWidget* parent = nullptr);
  ~SettingsPhonePane() override;

  // The ` "[" + address + "]:" + port ` form for IPv6 hosts; the bare
  // address on the first port of the range.
  static QString addressText(const QString& address, int port);

  // For tests and the large page: what the pane is built from now.
  const std::optional<phonelink::PairingView>& lastView() const { return lastView_; }
  bool refreshing() const { return refresh_.isActive(); }
  LargeQrPage* largePage() const { return large_; }
  FocusNode& copyLinkFocus() { return copyLinkFocus_; }
  FocusNode& retryFocus() { return retryFocus_; }
  FocusNode& wifiFocus() { return wifiFocus_; }
  FocusNode& pairFocus() { return pairFocus_; }
  FocusNode& pairPairedFocus() { return pairPairedFocus_; }
  FocusNode& undoFocus() { return undoFocus_; }
  // The Stop node of a job's line, made when missing.
  FocusNode& stopFocusFor(const QString& jobId);
  const std::map<QString, std::unique_ptr<FocusNode>>& stopFocusNodes() const { return stopNodes_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  enum class BodyKind { paired, unpaired, busy, pairing, problem };

  void build();
  void onViewChanged(std::optional<phonelink::PairingView> last, phonelink::PairingView next, bool undoVisible,
                     bool paired);
  void focusLater(FocusNode& node);
  void maybeAutoLarge(const phonelink::PhoneLinkState& state);
  void stopsChanged(const std::vector<QString>& ids, FocusNode& fallback, bool closed);
  void speakNew(const std::vector<PaneAnnouncement>& announcements);
  void announceEvent(const phonelink::PhoneLinkEvent& event);
  void buildWidgets(const phonelink::PhoneLinkState& state, const firewall::FirewallState& firewall, const QDateTime& now,
                    bool undoVisible, const std::optional<QString>& notice);

  void open();
  void cancel();
  void copyAddress(const QString& address, int port);
  void copyLink();
  void larger();
  void undo();
  void forget(const QString& phoneName);
  void allowFirewall();
  void checkFirewall(const std::optional<QString>& address);

  services::Registry& registry_;
  std::shared_ptr<phonelink::PhoneLink> link_;
  std::shared_ptr<phonescreen::PhoneSpeech> speech_;
  QMetaObject::Connection events_;
  FocusNode copyLinkFocus_{QStringLiteral("Copy pairing link")};
  FocusNode retryFocus_{QStringLiteral("Try again")};
  FocusNode wifiFocus_{QStringLiteral("Open Wi-Fi settings")};
  FocusNode pairFocus_{QStringLiteral("Pair a phone")};
  FocusNode pairPairedFocus_{QStringLiteral("Pair a phone (paired)")};
  FocusNode undoFocus_{QStringLiteral("Undo")};
  std::optional<phonelink::PairingView> lastView_;
  bool autoLargeDone_ = false;
  bool undoWasVisible_ = false;
  bool wasOffline_ = false;
  QTimer refresh_;
  QSet<QString> lastSpokenIds_;
  std::map<QString, std::unique_ptr<FocusNode>> stopNodes_;
  std::vector<QString> lastStoppableIds_;
  std::shared_ptr<bool> mounted_ = std::make_shared<bool>(true);

  QLabel* title_ = nullptr;
  Section* notice_ = nullptr;
  std::optional<QString> noticeShown_;
  Section* keyring_ = nullptr;
  Section* body_ = nullptr;
  std::optional<BodyKind> bodyKind_;
  PairedPhoneView* paired_ = nullptr;
  PairingViewBody* pairing_ = nullptr;
  QPointer<LargeQrPage> large_;
};

}  // namespace vn::phone
