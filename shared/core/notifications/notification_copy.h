// NotificationCopy: the string catalogue bound to the application's language,
// for texts made outside any window (notifications, background jobs, errors
// of background work).
#pragma once

#include "shared/l10n/app_localizations.h"

#include <QString>

#include <memory>
#include <optional>

namespace vn::prefs {
class PreferenceStore;
}

namespace vn::notifications {

// A notification's two lines.
struct CopyText {
  QString title;
  QString body;
  bool operator==(const CopyText&) const = default;
};

struct NotificationCopy {
  l10n::Locale locale;
  std::shared_ptr<const l10n::AppLocalizations> localizations;

  // The locale kept under "app_locale" when it is set and supported, else the
  // platform's locale resolved to a supported one. Without a store, the
  // platform's locale.
  static NotificationCopy fromPrefs(const prefs::PreferenceStore* preferences);
  static NotificationCopy english();

  // The copy's language tag: "en", or language and country joined by "-" ("pt-BR").
  QString localeTag() const;

  // The texts of each kind of notification, in the copy's language.
  CopyText engagement(const QString& body) const;
  // The year's finished books, with the goal when one is set (target ≥ 1).
  CopyText yearly(int thisYear, int target) const;
  CopyText goal(int done, int target) const;
  CopyText unplayed(const QString& title) const;
  CopyText completed(const QString& title) const;
  // The streak, perfect-week and engagement milestones; none for other codes.
  std::optional<CopyText> milestone(const QString& code) const;
};

}  // namespace vn::notifications
