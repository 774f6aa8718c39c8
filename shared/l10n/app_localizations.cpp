// Catalogue lookup by locale, and the catalogue carried through the UI tree.
#include "shared/l10n/app_localizations.h"

#include <QLocale>

#include <array>
#include <utility>

#include "shared/core/services/ambient.h"

namespace vn::l10n {
namespace {

using Factory = std::unique_ptr<AppLocalizations> (*)();

// Picks the string catalogue for a locale and hands it to the views. A Locale replaces outdated
// codes when it is built, so the lookup compares current codes alone; it tries the country
// variants first, then the language table, and throws when neither fits. installAppLocalizations
// stores a shared catalogue on a scope, where appLocalizationsOf and l10n find it from below. They
// differ when none is installed: the first throws, the second falls back to English.
template <class T>
std::unique_ptr<AppLocalizations> make() {
  return std::make_unique<T>();
}

struct Entry {
  const char* code;
  Factory factory;
};

// Holds one general catalogue per language, and both isSupported and the lookup read it. A country
// variant is chosen in lookupAppLocalizations instead.
constexpr std::array kLanguages = {
    Entry{"ar", make<AppLocalizationsAr>}, Entry{"da", make<AppLocalizationsDa>},
    Entry{"de", make<AppLocalizationsDe>}, Entry{"en", make<AppLocalizationsEn>},
    Entry{"es", make<AppLocalizationsEs>}, Entry{"fr", make<AppLocalizationsFr>},
    Entry{"id", make<AppLocalizationsId>}, Entry{"it", make<AppLocalizationsIt>},
    Entry{"ja", make<AppLocalizationsJa>}, Entry{"ko", make<AppLocalizationsKo>},
    Entry{"nl", make<AppLocalizationsNl>}, Entry{"pl", make<AppLocalizationsPl>},
    Entry{"pt", make<AppLocalizationsPt>}, Entry{"ru", make<AppLocalizationsRu>},
    Entry{"sv", make<AppLocalizationsSv>}, Entry{"th", make<AppLocalizationsTh>},
    Entry{"tr", make<AppLocalizationsTr>}, Entry{"uk", make<AppLocalizationsUk>},
    Entry{"vi", make<AppLocalizationsVi>},
};

const Entry* languageEntry(const QString& language) {
  for (const Entry& e : kLanguages)
    if (language == QLatin1String(e.code)) return &e;
  return nullptr;
}

// Exact match with a single replacement: "iw" becomes "he", and a code not in the table passes
// through unchanged.
QString replaced(const QString& code, std::initializer_list<std::pair<const char*, const char*>> table) {
  for (const auto& [old, now] : table)
    if (code == QLatin1String(old)) return QString::fromLatin1(now);
  return code;
}

// The catalogue held in the UI tree, shared by every widget below its scope.
struct InstalledCatalogue {
  std::shared_ptr<const AppLocalizations> catalogue;
};

}  // namespace

Locale::Locale(const QString& languageCode, const QString& countryCode)
    : language_(replaced(languageCode, {{"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}})),
      country_(replaced(countryCode,
                        {{"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}})) {}

Locale Locale::parse(const QString& name) {
  QString n = name.trimmed();
  // With one separator left, "pt-BR" and "pt_BR" both split into "pt" and "BR"; "de" alone gets an
  // empty country.
  n.replace(u'-', u'_');
  const QStringList parts = n.split(u'_');
  return Locale(parts.value(0), parts.size() > 1 ? parts.value(1) : QString());
}

Locale Locale::fromQLocale(const QLocale& locale) { return parse(locale.name()); }

QString Locale::toString() const { return country_.isEmpty() ? language_ : language_ + u'_' + country_; }

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const Locale& locale) {
  const QString& lang = locale.languageCode();
  const QString& country = locale.countryCode();
  // The country variants must be tried before the table, which knows the language alone and would
  // give es_ES the general Spanish texts. Other countries, such as es_MX, do get those.
  if (lang == u"es" && country == u"ES") return std::make_unique<AppLocalizationsEsEs>();
  if (lang == u"pt" && country == u"BR") return std::make_unique<AppLocalizationsPtBr>();
  if (lang == u"pt" && country == u"PT") return std::make_unique<AppLocalizationsPtPt>();
  if (const Entry* e = languageEntry(lang)) return e->factory();
  throw UnsupportedLocaleError(
      QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                     "The string catalogue was generated without this locale, so its generation is at fault.")
          .arg(locale.toString())
          .toStdString());
}

bool AppLocalizationsDelegate::isSupported(const Locale& locale) const {
  // The country plays no part, which agrees with the lookup: the languages with variants are in
  // the table too, so a supported locale does not make it throw.
  return languageEntry(locale.languageCode()) != nullptr;
}

void installAppLocalizations(QObject* scope, std::shared_ptr<const AppLocalizations> catalogue) {
  // A null catalogue is accepted here, but both readers treat it as if none were installed.
  services::provideAmbient(scope, InstalledCatalogue{std::move(catalogue)});
}

const AppLocalizations& appLocalizationsOf(const QObject* context) {
  const InstalledCatalogue* installed = services::lookupAmbient<InstalledCatalogue>(context);
  if (installed == nullptr || !installed->catalogue)
    throw std::logic_error("No AppLocalizations is installed above this view");
  // The reference does not keep the catalogue alive; a caller that holds on to it should take the
  // shared pointer from l10n instead.
  return *installed->catalogue;
}

std::shared_ptr<const AppLocalizations> l10n(const QObject* context) {
  const InstalledCatalogue* installed = services::lookupAmbient<InstalledCatalogue>(context);
  if (installed != nullptr && installed->catalogue) return installed->catalogue;
  // Builds a new English catalogue on each such call, owned by the caller; "en" is in the table,
  // so the lookup finds it.
  return lookupAppLocalizations(Locale(QStringLiteral("en")));
}

}  // namespace vn::l10n
