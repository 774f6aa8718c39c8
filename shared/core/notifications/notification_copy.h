// NotificationCopy: the string catalogue bound to the application's language,
// for texts made outside any window (notifications, background jobs, errors
// of background work).
#pragma once

#include "shared/l10n/app_localizations.h"

#include <QString>

#include <memory>

namespace vn::prefs {
class PreferenceStore;
}

namespace vn::notifications {

struct NotificationCopy {
  l10n::Locale locale;
  std::shared_ptr<const l10n::AppLocalizations> localizations;

  // The locale kept under "app_locale" when it is set and supported, else the
  // platform's locale resolved to a supported one. Without a store, the
  // platform's locale.
  static NotificationCopy fromPrefs(const prefs::PreferenceStore* preferences);
  static NotificationCopy english();

  // The copy's language tag ("en", "pt_BR").
  QString localeTag() const { return locale.toString(); }
};

}  // namespace vn::notifications
