// Accessors and the debug form of channel values.
#include "host/embedding/channel_value.h"

namespace vn::embedding {

// Reads channel values by their exact kind and renders them as text. A kind that does not match
// gives nullopt, null or an empty list, not an exception, so callers can probe a value without
// checking it first. describe() calls itself for the items of lists and maps.
ChannelValue ChannelValue::fromTexts(const QStringList& texts) {
  ChannelList list;
  list.reserve(static_cast<size_t>(texts.size()));
  for (const QString& text : texts) list.emplace_back(text);
  return ChannelValue(std::move(list));
}

std::optional<bool> ChannelValue::boolean() const {
  if (const bool* v = std::get_if<bool>(&value_)) return *v;
  return std::nullopt;
}

std::optional<std::int64_t> ChannelValue::integer() const {
  // get_if does not convert between alternatives, so each width needs its own test; an int32 would
  // be missed by the int64 one.
  if (const std::int32_t* v = std::get_if<std::int32_t>(&value_)) return *v;
  if (const std::int64_t* v = std::get_if<std::int64_t>(&value_)) return *v;
  return std::nullopt;
}

std::optional<double> ChannelValue::real() const {
  if (const double* v = std::get_if<double>(&value_)) return *v;
  return std::nullopt;
}

// A key stored with a null value still gives a pointer, to a value whose isNull() is true; nullptr
// means no such key or not a map. The pointer refers into this value and must not outlive it.
const ChannelValue* ChannelValue::find(const QString& key) const {
  const ChannelMap* entries = map();
  if (!entries) return nullptr;
  const auto it = entries->find(key);
  return it == entries->end() ? nullptr : &it->second;
}

// Skipped items leave no gap, so positions can shift: ["a", 1, "b"] gives "a", "b".
QStringList ChannelValue::texts() const {
  QStringList out;
  if (const ChannelList* items = list()) {
    for (const ChannelValue& item : *items) {
      if (const QString* t = item.text()) out.append(*t);
    }
  }
  return out;
}

namespace {

QString quoted(const QString& text) {
  QString out = text;
  // Backslashes go first; in the other order, the ones added before quotes would be doubled too.
  out.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
  return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace

QString describe(const ChannelValue& value) {
  struct Visitor {
    QString operator()(std::monostate) const { return QStringLiteral("null"); }
    QString operator()(bool v) const { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    QString operator()(std::int32_t v) const { return QString::number(v); }
    // The suffix keeps kinds apart: 5 is an int32, 5L an int64 and 5d a double.
    QString operator()(std::int64_t v) const { return QString::number(v) + QLatin1Char('L'); }
    // 17 significant digits tell any two different doubles apart, at the price of forms such as
    // 0.10000000000000001d for 0.1.
    QString operator()(double v) const { return QString::number(v, 'g', 17) + QLatin1Char('d'); }
    QString operator()(const QString& v) const { return quoted(v); }
    QString operator()(const ChannelList& v) const {
      QStringList parts;
      for (const ChannelValue& item : v) parts.append(describe(item));
      return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
    }
    QString operator()(const ChannelMap& v) const {
      QStringList parts;
      // std::map iterates in key order, so equal maps print alike whatever the order of insertion.
      for (const auto& [key, item] : v) parts.append(quoted(key) + QLatin1String(": ") + describe(item));
      return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
  };
  return std::visit(Visitor{}, value.storage());
}

}  // namespace vn::embedding
