// The locales the application's texts come in, and how a tag or the
// platform's locale maps onto them.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vn::prefs {

struct AppLocale {
  QString languageCode;
  QString countryCode;  // empty for the country-less entries

  bool operator==(const AppLocale&) const = default;
  // "en", "es_ES", "pt_BR", ...
  QString tag() const;

  // The twenty supported locales, in order.
  static const std::array<AppLocale, 20>& supported();
  // A tag such as "de", "pt-BR" or "pt_BR" naming a supported locale
  // (case-sensitive; obsolete language codes read canonically), else none.
  static std::optional<AppLocale> parse(const std::optional<QString>& tag);
  // Always a supported locale: the same one, else the first with the same
  // language, else English.
  static AppLocale resolve(const AppLocale& locale);
  // The platform's current locale as an AppLocale (not yet resolved).
  static AppLocale platform();
};

}  // namespace vn::prefs
