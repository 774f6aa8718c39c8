// Numbers in a locale's own style, through the platform's number formatting (ICU).
#pragma once

#include <QString>

namespace vn::localization {

struct LocalizedFormatters {
  // `value` as a fraction (0.42 is forty-two per cent) in the standard percent
  // pattern of `locale` ("de", "pt_BR"); an unknown locale falls back to ICU's root style.
  static QString percentForLocale(const QString& locale, double value);
};

}  // namespace vn::localization
