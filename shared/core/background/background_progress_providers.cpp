// The controller's provider.
#include "shared/core/background/background_progress_providers.h"

#include "shared/core/prefs/app_locale.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/l10n/app_localizations.h"

namespace vn::background {
namespace {

// The app title of the texts produced outside the UI: the catalogue of the
// locale kept under "app_locale", else of the platform's locale resolved to a
// supported one. It reads the same in every locale.
QString notificationAppTitle(services::Registry& registry) {
  std::optional<QString> stored;
  try {
    if (auto store = registry.read(prefs::sharedPrefsProvider)) {
      stored = store->getString(QString::fromLatin1(prefs::keys::kAppLocale));
    }
  } catch (...) {
    stored.reset();  // no store: the platform's locale decides
  }
  const prefs::AppLocale locale = prefs::AppLocale::parse(stored).value_or(
      prefs::AppLocale::resolve(prefs::AppLocale::platform()));
  try {
    return l10n::lookupAppLocalizations(l10n::Locale(locale.languageCode, locale.countryCode))
        ->appTitle();
  } catch (const l10n::UnsupportedLocaleError&) {
    return l10n::lookupAppLocalizations(l10n::Locale(QStringLiteral("en")))->appTitle();
  }
}

}  // namespace

const services::Provider<std::shared_ptr<BackgroundProgressController>>
    backgroundProgressControllerProvider{
        "backgroundProgressControllerProvider", [](services::Ref& ref) {
          services::Registry* registry = &ref.registry();
          return std::make_shared<BackgroundProgressController>(
              util::systemClock(), desktopBackgroundProgressDisplay(),
              [registry] { return notificationAppTitle(*registry); });
        }};

}  // namespace vn::background
