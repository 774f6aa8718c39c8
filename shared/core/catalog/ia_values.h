// Turning the loosely typed JSON values of Archive answers into texts,
// numbers, object lists and lengths.
#pragma once

#include "shared/core/catalog/catalog_records.h"

#include <optional>
#include <vector>

namespace vn::catalog {

// A value's text form: a text as it is, a number in decimal, a boolean as
// "true"/"false", null as the empty text, anything else as compact JSON.
QString jsonTextForm(const Json& value);

// A list: its elements' trimmed texts, blanks dropped, joined with ", ".
std::optional<QString> iaToText(const Json& value);
// iaToText as one line of a record (a title, a name): without controls and
// cut to the length a book keeps; none when nothing is left.
std::optional<QString> iaToLine(const Json& value);
// iaToText as a text of several lines (a description): without controls.
std::optional<QString> iaToParagraphs(const Json& value);
// The first text found, walking nested lists one level deep at a time.
std::optional<QString> iaFirstText(const Json& value);
std::optional<qint64> iaToInt(const Json& value);
std::optional<double> iaToDouble(const Json& value);
// The objects of a list, in order; anything else gives none.
std::vector<Json> iaToMaps(const Json& value);

// A member of an object, null when absent or when `object` is not one.
const Json& iaMember(const Json& object, const char* key);

// The seconds of a time text ("1:02:03", "45:30", "754.6"), limited to
// 0 ... 999,999; none when absent, blank, not a number or not finite.
std::optional<qint64> timeTextLength(const Json& value);

}  // namespace vn::catalog
