// CLDR plural categories through ICU, with one rule set kept per locale.
#include "shared/l10n/plural.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vn::l10n {
namespace {

// Picks the plural form for a count in two stages: an exact 0, 1 or 2 is matched first against the
// forms the message carries, then ICU's rules for the locale decide. Rule sets are built on first
// use and shared by all callers behind a mutex. The bit masks rely on `PluralForm` and the
// `PluralForms` constants keeping the same order, so few, the fourth enumerator, is 1 << 3.
unsigned bit(PluralForm f) { return 1u << static_cast<unsigned>(f); }

const icu::PluralRules* rulesFor(const QString& localeName) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<icu::PluralRules>> cache;
  const std::string key = localeName.toStdString();
  std::lock_guard lock(mutex);
  auto it = cache.find(key);
  if (it == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(key.c_str()), status));
    // A failed load is cached as null too, so that locale isn't tried again and its callers keep
    // getting the fallback.
    if (U_FAILURE(status)) rules.reset();
    it = cache.emplace(key, std::move(rules)).first;
  }
  // Usable after the lock is released: entries are never erased or replaced.
  return it->second.get();
}

PluralForm fromKeyword(const icu::UnicodeString& k) {
  if (k == UNICODE_STRING_SIMPLE("zero")) return PluralForm::zero;
  if (k == UNICODE_STRING_SIMPLE("one")) return PluralForm::one;
  if (k == UNICODE_STRING_SIMPLE("two")) return PluralForm::two;
  if (k == UNICODE_STRING_SIMPLE("few")) return PluralForm::few;
  if (k == UNICODE_STRING_SIMPLE("many")) return PluralForm::many;
  return PluralForm::other;
}

}  // namespace

PluralForm pluralCategory(const QString& localeName, long long count) {
  const icu::PluralRules* rules = rulesFor(localeName);
  if (rules == nullptr) return count == 1 ? PluralForm::one : PluralForm::other;
  return fromKeyword(rules->select(static_cast<double>(count)));
}

PluralForm selectPluralForm(const QString& localeName, long long count, unsigned present) {
  if (count == 0 && (present & bit(PluralForm::zero))) return PluralForm::zero;
  if (count == 1 && (present & bit(PluralForm::one))) return PluralForm::one;
  if (count == 2 && (present & bit(PluralForm::two))) return PluralForm::two;
  // With one, few, many and other present, "ru" gives few for 2 and one for 21; without few, 2
  // falls to other.
  const PluralForm category = pluralCategory(localeName, count);
  return (present & bit(category)) ? category : PluralForm::other;
}

}  // namespace vn::l10n
