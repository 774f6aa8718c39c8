// Choosing the catalogue of the application's language.
#include "shared/core/notifications/notification_copy.h"

#include "shared/core/prefs/app_locale.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/prefs_keys.h"

namespace vn::notifications {

NotificationCopy NotificationCopy::fromPrefs(const prefs::PreferenceStore* preferences) {
  std::optional<QString> stored;
  if (preferences) stored = preferences->getString(QString::fromLatin1(prefs::keys::kAppLocale));
  const prefs::AppLocale chosen =
      prefs::AppLocale::parse(stored).value_or(prefs::AppLocale::resolve(prefs::AppLocale::platform()));
  const l10n::Locale locale(chosen.languageCode, chosen.countryCode);
  try {
    return NotificationCopy{locale, l10n::lookupAppLocalizations(locale)};
  } catch (const l10n::UnsupportedLocaleError&) {
    return english();
  }
}

NotificationCopy NotificationCopy::english() {
  const l10n::Locale locale(QStringLiteral("en"));
  return NotificationCopy{locale, l10n::lookupAppLocalizations(locale)};
}

}  // namespace vn::notifications
