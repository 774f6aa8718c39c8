// The phone pane: pairing and the paired phone.
#include "desktop/features/phone/settings_phone_pane.h"

#include "desktop/features/phone/link/phone_link_provider.h"
#include "desktop/features/phone/phone_link_state.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/vn_buttons.h"
#include "desktop/ui/kit/vn_panes.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vn::phone {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using phonelink::PairingView;

namespace {

QString statusText(const phonelink::PhoneLinkState& s, const QString& pc) {
  switch (s.view) {
    case PairingView::starting: return QStringLiteral("Getting ready to pair…");
    case PairingView::serverError:
      return QStringLiteral("Couldn't get ") + pc + QStringLiteral(" ready to pair. Close this and try again.");
    case PairingView::noNetwork:
      return pc.at(0).toUpper() + pc.mid(1) + QStringLiteral(" isn't on a network your phone can reach. Connect to Wi-Fi or Ethernet.");
    case PairingView::showingCode:
      return QStringLiteral("In Varnolet on your phone, choose Pair with a computer and open this link:");
    case PairingView::comparing:
      return QStringLiteral("Does ") + s.compareName.value_or(QStringLiteral("your phone")) +
             QStringLiteral(" show these numbers?  ") + s.compareDigits.value_or(QString());
    case PairingView::finishing:
      return QStringLiteral("Finishing on ") + s.pendingName.value_or(QStringLiteral("your phone")) + QStringLiteral("…");
    case PairingView::closed: break;
  }
  if (s.notice == phonelink::PairingNotice::idleClosed) return QStringLiteral("Pairing stopped after 10 minutes. Pair again when you're ready.");
  if (s.notice) return QStringLiteral("Pairing stopped. Try again.");
  return {};
}

}  // namespace

SettingsPhonePane::SettingsPhonePane(services::Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("phone-pane"));
  const VnType type(VnContext::vn(parent));
  const bool mac = registry.read(platform::vnPlatformProvider) == platform::VnPlatform::macos;
  const QString pc = mac ? QStringLiteral("this Mac") : QStringLiteral("this PC");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new kit::PaneHeader(QStringLiteral("Phone"), {}, this));
  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("phone-unpaired"));
  card->setAutoFillBackground(true);
  QPalette tint = card->palette();
  tint.setColor(QPalette::Window, type.palette().accentTint);
  card->setPalette(tint);
  auto* inside = new QVBoxLayout(card);
  inside->setContentsMargins(20, 20, 20, 20);
  inside->setSpacing(10);
  title_ = kit::makeStyledLabel(QStringLiteral("Pair your phone"), type.bodyLargeStrong(), card);
  inside->addWidget(title_);
  inside->addWidget(kit::makeStyledLabel(QStringLiteral("Your phone and ") + pc +
                                             QStringLiteral(" can share books and transcripts. Books go over your home network."),
                                         type.body(), card, true));
  status_ = kit::makeStyledLabel({}, type.body(), card, true);
  status_->setObjectName(QStringLiteral("phone-pair-status"));
  inside->addWidget(status_);
  // One line the user can select and copy whole: the link has no place to
  // wrap, and a cut-off token would be useless.
  link_ = new QLineEdit(card);
  link_->setObjectName(QStringLiteral("phone-pair-link"));
  link_->setReadOnly(true);
  link_->setFont(type.caption().font());
  inside->addWidget(link_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  pair_ = new kit::VnPrimaryButton(QStringLiteral("Pair a phone"), card);
  pair_->setObjectName(QStringLiteral("phone-pair"));
  match_ = new kit::VnPrimaryButton(QStringLiteral("Numbers match"), card);
  match_->setObjectName(QStringLiteral("phone-pair-match"));
  differ_ = new kit::VnSecondaryButton(QStringLiteral("Don't match"), card);
  differ_->setObjectName(QStringLiteral("phone-pair-differ"));
  forget_ = new kit::VnSecondaryButton(QStringLiteral("Forget this phone"), card);
  forget_->setObjectName(QStringLiteral("phone-forget"));
  for (QWidget* b : {static_cast<QWidget*>(pair_), static_cast<QWidget*>(match_), static_cast<QWidget*>(differ_),
                     static_cast<QWidget*>(forget_)}) {
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  inside->addLayout(buttons);
  inside->addWidget(kit::makeStyledLabel(
      QStringLiteral("Don't have the app? Get Varnolet for iPhone or Android at varnolet.app."),
      type.caption().withColor(type.palette().textSecondary), card, true));
  column->addWidget(card);
  column->addStretch(1);

  services::Registry* r = &registry_;
  pair_->setOnPressed([this, r] {
    viewOpened_ = true;
    diagnostics::runDetached(r->read(phonelink::phoneLinkProvider)->openPairingView());
  });
  match_->setOnPressed([r] { diagnostics::runDetached(r->read(phonelink::phoneLinkProvider)->confirmCodes()); });
  differ_->setOnPressed([r] { r->read(phonelink::phoneLinkProvider)->rejectCodes(); });
  forget_->setOnPressed([r] { diagnostics::runDetached(r->read(phonelink::phoneLinkProvider)->forgetPhone()); });
  registry_.watch(phonescreen::phoneLinkStateProvider, this,
                  [this](const phonelink::PhoneLinkState& state) { show(state); });
  show(registry_.read(phonescreen::phoneLinkStateProvider));
}

SettingsPhonePane::~SettingsPhonePane() {
  // Leaving the pane leaves the pairing view; a copied link keeps pairing open.
  if (viewOpened_) registry_.read(phonelink::phoneLinkProvider)->leavePairingView();
}

void SettingsPhonePane::show(const phonelink::PhoneLinkState& s) {
  const bool mac = registry_.read(platform::vnPlatformProvider) == platform::VnPlatform::macos;
  const bool pairing = s.view != PairingView::closed;
  title_->setText(s.paired && !pairing ? QStringLiteral("Paired with ") + s.paired->name : QStringLiteral("Pair your phone"));
  status_->setText(statusText(s, mac ? QStringLiteral("this Mac") : QStringLiteral("this PC")));
  status_->setVisible(!status_->text().isEmpty());
  link_->setText(s.pairingLink.value_or(QString()));
  link_->setVisible(s.pairingLink.has_value());
  pair_->setVisible(!pairing || s.view == PairingView::serverError);
  match_->setVisible(s.view == PairingView::comparing);
  differ_->setVisible(s.view == PairingView::comparing);
  forget_->setVisible(s.paired.has_value() && !pairing);
}

}  // namespace vn::phone
