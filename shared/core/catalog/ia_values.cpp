// The Archive value readers.
#include "shared/core/catalog/ia_values.h"

#include "shared/core/util/text/outside_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace vn::catalog {

namespace {

// Reads JSON values whose type varies from answer to answer, where a number may come as a text or
// inside a list. The readers share one text form and build on each other: lines and paragraphs
// clean the joined text, while numbers are parsed from the first text found. A value that cannot
// be read becomes none rather than an exception, so one bad field need not cost the whole record.
constexpr qint64 kMaxLengthSecs = 999'999;

std::optional<double> readReal(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

qint64 roundHalfAway(double value) { return static_cast<qint64>(std::round(value)); }

}  // namespace

QString jsonTextForm(const Json& value) {
  if (value.is_null()) return {};
  // Taken directly because dump() would add quotes and escapes.
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

// ["Ann", " ", null, "Bo"] gives "Ann, Bo"; a list with nothing but blanks gives none, not an
// empty text.
std::optional<QString> iaToText(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_array()) {
    QStringList parts;
    for (const Json& element : value) {
      const QString text = jsonTextForm(element).trimmed();
      if (!text.isEmpty()) parts << text;
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(", "));
  }
  const QString text = jsonTextForm(value).trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

std::optional<QString> iaToLine(const Json& value) {
  const QString line = text::bookLineText(iaToText(value).value_or(QString()));
  if (line.isEmpty()) return std::nullopt;
  return line;
}

std::optional<QString> iaToParagraphs(const Json& value) {
  const QString paragraphs = text::withoutOutsideControls(iaToText(value).value_or(QString()), true);
  if (paragraphs.isEmpty()) return std::nullopt;
  return paragraphs;
}

// Blank entries and empty lists are passed over: [[], [" "], ["7"]] gives "7". An object counts as
// text in its compact JSON form.
std::optional<QString> iaFirstText(const Json& value) {
  if (!value.is_array()) return iaToText(value);
  for (const Json& element : value) {
    std::optional<QString> text;
    if (element.is_array()) {
      for (const Json& inner : element) {
        text = iaFirstText(inner);
        if (text) break;
      }
    } else {
      text = iaToText(element);
    }
    if (text) return text;
  }
  return std::nullopt;
}

// A JSON number 3.9 is cut to 3, but the text "3.9" gives none, because texts must be whole
// numbers.
std::optional<qint64> iaToInt(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return static_cast<qint64>(std::trunc(d));
  }
  bool ok = false;
  const qint64 number = iaFirstText(value).value_or(QString()).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return number;
}

std::optional<double> iaToDouble(const Json& value) {
  if (value.is_null()) return std::nullopt;
  const std::optional<double> number = readReal(iaFirstText(value).value_or(QString()));
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

std::vector<Json> iaToMaps(const Json& value) {
  std::vector<Json> out;
  if (!value.is_array()) return out;
  for (const Json& element : value) {
    if (element.is_object()) out.push_back(element);
  }
  return out;
}

// Returning a shared null lets calls be nested without checks between them. Otherwise the
// reference points into `object`, which must outlive it.
const Json& iaMember(const Json& object, const char* key) {
  static const Json null;
  if (!object.is_object()) return null;
  const auto it = object.find(key);
  return it == object.end() ? null : *it;
}

// "1:02:03" gives 3600 + 120 + 3 = 3723, "45:30" gives 2730 and "754.6" rounds to 755. With one
// part, or more than three, the whole text must be a number, so "1:2:3:4" gives none.
std::optional<qint64> timeTextLength(const Json& value) {
  if (value.is_null()) return std::nullopt;
  const QString text = jsonTextForm(value).trimmed();
  if (text.isEmpty()) return std::nullopt;
  const QStringList parts = text.split(QLatin1Char(':'));
  // An unreadable part counts as 0, so "x:30" is 30 seconds. The result is a double so that the
  // multiplications cannot overflow an integer.
  auto whole = [](const QString& part) {
    bool ok = false;
    const qint64 n = part.trimmed().toLongLong(&ok);
    return ok ? static_cast<double>(n) : 0.0;
  };
  double seconds = 0;
  if (parts.size() == 3 || parts.size() == 2) {
    const std::optional<double> s = readReal(parts.last());
    if (s && !std::isfinite(*s)) return std::nullopt;
    const double secs = s ? static_cast<double>(roundHalfAway(*s)) : 0.0;
    seconds = parts.size() == 3 ? whole(parts[0]) * 3600 + whole(parts[1]) * 60 + secs : whole(parts[0]) * 60 + secs;
  } else {
    const std::optional<double> s = readReal(text);
    if (!s || !std::isfinite(*s)) return std::nullopt;
    seconds = static_cast<double>(roundHalfAway(*s));
  }
  // "300:00:00" would be 1,080,000 and is cut to 999,999; a negative length becomes 0.
  return static_cast<qint64>(std::clamp(seconds, 0.0, static_cast<double>(kMaxLengthSecs)));
}

}  // namespace vn::catalog
