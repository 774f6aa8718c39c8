// The lenient transcript-word codec and the control-token patterns.
#include "shared/core/ebook/word_timing.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

namespace vn::ebook {

namespace {

const QRegularExpression& specialTokenRe() {
  static const QRegularExpression re(QStringLiteral("^\\[_?[A-Z]+(_[A-Z0-9]+)*_?\\]$"));
  return re;
}

const QRegularExpression& embeddedSpecialRe() {
  static const QRegularExpression re(QStringLiteral("\\[_[A-Z]+(?:_[A-Z0-9]+)*_?\\]"));
  return re;
}

// The text form of any JSON value: a string as it is, anything else as JSON.
QString textOf(const nlohmann::json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

// A JSON number as a double; any other value's text parsed as a decimal
// number. None when absent, null, unparsable or not finite.
std::optional<double> lenientNumber(const nlohmann::json* value) {
  if (!value || value->is_null()) return std::nullopt;
  double number = 0;
  if (value->is_number()) {
    number = value->get<double>();
  } else {
    bool ok = false;
    number = textOf(*value).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  }
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

const nlohmann::json* timingMember(const nlohmann::json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

std::chrono::milliseconds lenientMs(const nlohmann::json& map, const char* key) {
  const auto number = lenientNumber(timingMember(map, key));
  return std::chrono::milliseconds(number ? std::llround(*number) : 0);
}

}  // namespace

bool WordTiming::hasValidTiming() const { return start.count() >= 0 && start < end; }

WordTiming WordTiming::fromJson(const nlohmann::json& map) {
  WordTiming timing;
  const nlohmann::json* w = timingMember(map, "w");
  timing.word = clean(w && !w->is_null() ? textOf(*w) : QString());
  timing.start = lenientMs(map, "s");
  timing.end = lenientMs(map, "e");
  timing.confidence = lenientNumber(timingMember(map, "c")).value_or(1.0);
  return timing;
}

nlohmann::ordered_json WordTiming::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["w"] = word.toStdString();
  out["s"] = static_cast<std::int64_t>(start.count());
  out["e"] = static_cast<std::int64_t>(end.count());
  out["c"] = confidence;
  return out;
}

bool isSpecialToken(const QString& word) { return specialTokenRe().match(word).hasMatch(); }

QString clean(const QString& text) {
  QString out = text;
  out.remove(embeddedSpecialRe());
  return out.trimmed();
}

}  // namespace vn::ebook
