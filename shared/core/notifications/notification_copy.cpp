// Choosing the catalogue of the application's language.
#include "shared/core/notifications/notification_copy.h"

#include "shared/core/prefs/app_locale.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/prefs_keys.h"

namespace vn::notifications {

// Binds a locale to its string catalogue and builds notification texts from the pair. fromPrefs
// tries the stored locale, then the platform's, and falls back to English if the catalogue lookup
// rejects the result; a null store simply counts as no stored locale. The text methods only read
// the bound catalogue, so a copy keeps its language when the preference changes later, and a new
// one must be made to pick up the change.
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

QString NotificationCopy::localeTag() const {
  return locale.countryCode().isEmpty() ? locale.languageCode() : locale.languageCode() + u'-' + locale.countryCode();
}

// Supplies the title that yearly and completed share, so those two differ only in their body.
CopyText NotificationCopy::engagement(const QString& body) const {
  return {localizations->notificationEngagementTitle(), body};
}

// A target of 0 or less means no goal: (12, 0) takes the plain body, while (12, 24) takes the one
// that names the goal.
CopyText NotificationCopy::yearly(int thisYear, int target) const {
  const QString body = target < 1 ? localizations->analyticsRecapYearlyNotifBody(thisYear)
                                  : localizations->analyticsRecapYearlyNotifBodyGoal(thisYear, QString::number(target));
  return engagement(body);
}

CopyText NotificationCopy::goal(int done, int target) const {
  return {localizations->notificationGoalTitle(), localizations->notificationGoalBody(done, target)};
}

CopyText NotificationCopy::unplayed(const QString& title) const {
  return {localizations->notificationUnplayedTitle(), localizations->notificationUnplayedBody(title)};
}

CopyText NotificationCopy::completed(const QString& title) const {
  return engagement(localizations->notificationCompletedBody(title));
}

// Matches the code exactly, including case. An unknown code is an ordinary result, so the caller
// must handle nullopt.
std::optional<CopyText> NotificationCopy::milestone(const QString& code) const {
  using Message = QString (l10n::AppLocalizations::*)() const;
  struct Texts {
    const char* code;
    Message title;
    Message body;
  };
  using L = l10n::AppLocalizations;
  // Each row ties a code to the catalogue methods for its texts. They are called only after a
  // match, so the table itself holds no language and can be constant.
  static constexpr Texts kTexts[] = {
      {"streak_3", &L::milestoneNotifStreak3Title, &L::milestoneNotifStreak3Body},
      {"streak_7", &L::milestoneNotifStreak7Title, &L::milestoneNotifStreak7Body},
      {"streak_14", &L::milestoneNotifStreak14Title, &L::milestoneNotifStreak14Body},
      {"streak_30", &L::milestoneNotifStreak30Title, &L::milestoneNotifStreak30Body},
      {"streak_100", &L::milestoneNotifStreak100Title, &L::milestoneNotifStreak100Body},
      {"streak_365", &L::milestoneNotifStreak365Title, &L::milestoneNotifStreak365Body},
      {"first_perfect_week", &L::milestoneNotifPerfectWeekTitle, &L::milestoneNotifPerfectWeekBody},
      {"neuron_50", &L::milestoneNotifNeuron50Title, &L::milestoneNotifNeuron50Body},
      {"neuron_80", &L::milestoneNotifNeuron80Title, &L::milestoneNotifNeuron80Body},
  };
  for (const Texts& texts : kTexts) {
    if (code == QLatin1String(texts.code)) {
      // The raw pointer is needed because shared_ptr has no `->*` operator. The catalogue must not
      // be null here.
      return CopyText{(localizations.get()->*texts.title)(), (localizations.get()->*texts.body)()};
    }
  }
  return std::nullopt;
}

// Also the last resort of fromPrefs. Nothing is caught here, so a failed lookup for "en" reaches
// the caller.
NotificationCopy NotificationCopy::english() {
  const l10n::Locale locale(QStringLiteral("en"));
  return NotificationCopy{locale, l10n::lookupAppLocalizations(locale)};
}

}  // namespace vn::notifications
