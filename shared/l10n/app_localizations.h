// The string catalogue: choosing a catalogue for a locale, installing it in the
// UI tree, and reading it back from a UI context.
#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

#include "shared/l10n/app_localizations_catalogues.h"

class QLocale;
class QObject;

namespace vn::l10n {

// A UI locale: language and optional country, with deprecated codes already
// replaced by their current forms ("in" reads as "id", "BU" as "MM").
class Locale {
 public:
  explicit Locale(const QString& languageCode, const QString& countryCode = {});
  // "de_AT", "pt-BR", "en" or a QLocale's name.
  static Locale parse(const QString& name);
  static Locale fromQLocale(const QLocale& locale);

  const QString& languageCode() const { return language_; }
  const QString& countryCode() const { return country_; }
  // The codes joined by "_" ("es_MX", "zh").
  QString toString() const;
  bool operator==(const Locale&) const = default;

 private:
  QString language_;
  QString country_;
};

// The error of a lookup for a locale no catalogue serves.
class UnsupportedLocaleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A new catalogue for `locale`: the regional class for es_ES, pt_BR and pt_PT,
// else the language's class. Throws UnsupportedLocaleError for any other language.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const Locale& locale);

// What the UI tree installs: the catalogue for the locale the window settles on.
struct AppLocalizationsDelegate {
  // True for the 19 language codes; the country plays no part.
  bool isSupported(const Locale& locale) const;
  // Completes at once: nothing is read from disk or network.
  std::unique_ptr<AppLocalizations> load(const Locale& locale) const { return lookupAppLocalizations(locale); }
  bool shouldReload(const AppLocalizationsDelegate&) const { return false; }
};

inline constexpr AppLocalizationsDelegate kAppLocalizationsDelegate{};

// Puts `catalogue` on `scope` for every widget below it.
void installAppLocalizations(QObject* scope, std::shared_ptr<const AppLocalizations> catalogue);

// The catalogue installed above `context`; throws std::logic_error when none is.
const AppLocalizations& appLocalizationsOf(const QObject* context);

// The installed catalogue, or the English one when none is installed; never fails.
std::shared_ptr<const AppLocalizations> l10n(const QObject* context);

}  // namespace vn::l10n
