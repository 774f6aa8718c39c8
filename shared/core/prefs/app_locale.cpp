// Parsing and resolving locale tags against the supported list.
#include "shared/core/prefs/app_locale.h"

#include <QLocale>

namespace vn::prefs {

namespace {

// The platform's canonical form of a language code.
QString canonicalLanguage(const QString& code) {
  // Maps obsolete codes to their current ones; any other code, an empty one included, passes
  // through unchanged.
  if (code == QLatin1String("in")) return QStringLiteral("id");
  if (code == QLatin1String("iw")) return QStringLiteral("he");
  if (code == QLatin1String("ji")) return QStringLiteral("yi");
  if (code == QLatin1String("jw")) return QStringLiteral("jv");
  if (code == QLatin1String("mo")) return QStringLiteral("ro");
  return code;
}

// The country must match exactly, so "es" is not the same locale as "es_ES", while "in" and "id"
// are.
bool sameLocale(const AppLocale& a, const AppLocale& b) {
  return canonicalLanguage(a.languageCode) == canonicalLanguage(b.languageCode) &&
         a.countryCode == b.countryCode;
}

}  // namespace

QString AppLocale::tag() const {
  return countryCode.isEmpty() ? languageCode : languageCode + u'_' + countryCode;
}

const std::array<AppLocale, 20>& AppLocale::supported() {
  // The order matters to resolve: the first entry of a language wins, so "pt" without a country
  // becomes pt_BR, and the very first entry is the last resort.
  static const std::array<AppLocale, 20> list{{
      {"en", ""}, {"de", ""}, {"fr", ""}, {"es", "ES"}, {"pt", "BR"},
      {"pt", "PT"}, {"it", ""}, {"ja", ""}, {"ko", ""}, {"nl", ""},
      {"pl", ""}, {"tr", ""}, {"ru", ""}, {"uk", ""}, {"ar", ""},
      {"id", ""}, {"th", ""}, {"vi", ""}, {"sv", ""}, {"da", ""},
  }};
  return list;
}

std::optional<AppLocale> AppLocale::parse(const std::optional<QString>& tag) {
  if (!tag || tag->isEmpty()) return std::nullopt;
  // "pt-BR" and "pt_BR" split alike, and parts after the second are ignored.
  const QStringList parts = QString(*tag).replace(u'-', u'_').split(u'_');
  AppLocale wanted{parts.value(0), parts.size() >= 2 ? parts.value(1) : QString()};
  for (const AppLocale& locale : supported()) {
    // Returns the list's own entry, so "in" comes back as "id".
    if (sameLocale(locale, wanted)) return locale;
  }
  return std::nullopt;
}

AppLocale AppLocale::resolve(const AppLocale& locale) {
  // The exact pass runs first so that pt_PT is not taken by pt_BR, which stands before it.
  for (const AppLocale& s : supported()) {
    if (sameLocale(s, locale)) return s;
  }
  const QString language = canonicalLanguage(locale.languageCode);
  // Ignores the country: de_AT gives de, and es_MX gives es_ES.
  for (const AppLocale& s : supported()) {
    if (s.languageCode == language) return s;
  }
  return supported()[0];
}

AppLocale AppLocale::platform() {
  const QStringList parts = QLocale::system().name().split(u'_');
  // value(1) is empty when the name has no country part, as with "C", which resolve then turns
  // into English.
  return {parts.value(0), parts.value(1)};
}

}  // namespace vn::prefs
