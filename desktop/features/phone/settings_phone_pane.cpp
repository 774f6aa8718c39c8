// The phone pane's unpaired card.
#include "desktop/features/phone/settings_phone_pane.h"

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/vn_buttons.h"
#include "desktop/ui/kit/vn_panes.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

#include <QVBoxLayout>

namespace vn::phone {

using desktoptheme::VnContext;
using desktoptheme::VnType;

SettingsPhonePane::SettingsPhonePane(services::Registry& registry, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("phone-pane"));
  const VnType type(VnContext::vn(parent));
  const bool mac = registry.read(platform::vnPlatformProvider) == platform::VnPlatform::macos;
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
  inside->addWidget(kit::makeStyledLabel(QStringLiteral("Pair your phone"), type.bodyLargeStrong(), card));
  inside->addWidget(kit::makeStyledLabel(QStringLiteral("Your phone and ") + (mac ? QStringLiteral("this Mac") : QStringLiteral("this PC")) +
                                             QStringLiteral(" can share books and transcripts. Books go over your home network."),
                                         type.body(), card, true));
  auto* pair = new kit::VnPrimaryButton(QStringLiteral("Pair a phone"), card);
  pair->setObjectName(QStringLiteral("phone-pair"));
  // No action: the phone link that pairs is not part of this build yet.
  pair->setToolTip(QStringLiteral("Pairing needs the phone link, which this build does not run yet."));
  inside->addWidget(pair, 0, Qt::AlignLeft);
  auto* note = kit::makeStyledLabel(QStringLiteral("Pairing needs the phone link, which this build does not run yet."),
                                    type.caption().withColor(type.palette().textSecondary), card, true);
  note->setObjectName(QStringLiteral("phone-pair-unavailable"));
  inside->addWidget(note);
  inside->addWidget(kit::makeStyledLabel(
      QStringLiteral("Don't have the app? Get Varnolet for iPhone or Android at varnolet.app."),
      type.caption().withColor(type.palette().textSecondary), card, true));
  column->addWidget(card);
  column->addStretch(1);
}

}  // namespace vn::phone
