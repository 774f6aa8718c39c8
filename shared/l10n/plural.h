// Plural form selection for the catalogue's plural messages, by CLDR rules.
#pragma once

#include <QString>

namespace vn::l10n {

enum class PluralForm { zero, one, two, few, many, other };

// A set of forms that one catalogue's message carries.
namespace PluralForms {
constexpr unsigned zero = 1u << 0;
constexpr unsigned one = 1u << 1;
constexpr unsigned two = 1u << 2;
constexpr unsigned few = 1u << 3;
constexpr unsigned many = 1u << 4;
constexpr unsigned other = 1u << 5;
}  // namespace PluralForms

// The CLDR plural category of `count` in `localeName` ("ru", "pt_BR").
PluralForm pluralCategory(const QString& localeName, long long count);

// The form a message with `present` forms uses: exactly 0, 1 or 2 take the zero,
// one or two form when present; otherwise the locale's category, and "other"
// where the message lacks that category.
PluralForm selectPluralForm(const QString& localeName, long long count, unsigned present);

}  // namespace vn::l10n
