// The controller's provider.
#include "shared/core/background/background_progress_providers.h"

#include "shared/l10n/app_localizations.h"

#include <QLocale>

namespace vn::background {
namespace {

// The app title as the notification texts give it: the catalogue of the
// platform's locale, English when no catalogue serves that locale. It reads
// the same in every locale.
QString notificationAppTitle() {
  try {
    return l10n::lookupAppLocalizations(l10n::Locale::fromQLocale(QLocale::system()))->appTitle();
  } catch (const l10n::UnsupportedLocaleError&) {
    return l10n::lookupAppLocalizations(l10n::Locale(QStringLiteral("en")))->appTitle();
  }
}

}  // namespace

const services::Provider<std::shared_ptr<BackgroundProgressController>>
    backgroundProgressControllerProvider{
        "backgroundProgressControllerProvider", [](services::Ref&) {
          return std::make_shared<BackgroundProgressController>(
              util::systemClock(), desktopBackgroundProgressDisplay(), notificationAppTitle);
        }};

}  // namespace vn::background
