// Percentages in a locale's own pattern.
#include <gtest/gtest.h>

#include "shared/core/localization/localized_formatters.h"

namespace vn::localization {
namespace {

// Formats fractions, so 0.42 becomes 42, and compares the exact text, where the locale decides the
// sign's side and any no-break space.
TEST(PercentForLocaleTest, UsesTheLocalePercentPattern) {
  struct {
    const char* locale;
    double value;
    QString text;
  } rows[] = {
      {"en", 0.42, "42%"},
      {"de", 0.42, QStringLiteral("42\u00A0%")},
      {"fr", 0.42, QStringLiteral("42\u00A0%")},
      {"tr", 0.42, "%42"},
      {"pt_BR", 1.0, "100%"},
      {"en", 0.0, "0%"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(LocalizedFormatters::percentForLocale(r.locale, r.value), r.text) << r.locale;
  // An unknown locale must still give some text; which pattern it uses is left open.
  EXPECT_FALSE(LocalizedFormatters::percentForLocale("xx_unknown", 0.5).isEmpty());
}

}  // namespace
}  // namespace vn::localization
