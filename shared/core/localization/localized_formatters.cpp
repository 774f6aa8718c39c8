// Locale percent patterns from ICU.
#include "shared/core/localization/localized_formatters.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace vn::localization {

// Formats a fraction with ICU's percent pattern for the locale, or by hand when ICU cannot supply
// a formatter.
QString LocalizedFormatters::percentForLocale(const QString& locale, double value) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale loc(locale.toUtf8().constData());
  std::unique_ptr<icu::NumberFormat> fmt(icu::NumberFormat::createPercentInstance(loc, status));
  // The fallback ignores the locale: 0.42 becomes "42%".
  if (U_FAILURE(status) || !fmt) return QString::number(value * 100, 'f', 0) + QLatin1Char('%');
  icu::UnicodeString out;
  fmt->format(value, out);
  // The explicit length matters, as ICU's buffer need not be null-terminated.
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

}  // namespace vn::localization
