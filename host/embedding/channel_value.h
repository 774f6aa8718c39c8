// The values that travel on the host channels: null, bool, 32- and 64-bit
// integers, double, UTF-8 text, list and text-keyed map.
#pragma once

#include <QString>
#include <QStringList>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace vn::embedding {

class ChannelValue;

// A list of values, in order.
using ChannelList = std::vector<ChannelValue>;
// A map from text keys to values. Every map the channels carry has text keys,
// so the codec refuses other key kinds instead of carrying them.
using ChannelMap = std::map<QString, ChannelValue>;

// One value of the standard method encoding. Default-constructed it is null.
//
// Integers keep their width: a value built from a type of up to 32 bits is an
// int32, a 64-bit type gives an int64. Readers that accept "an integer" should
// use integer(), which takes either width.
class ChannelValue {
 public:
  using Storage =
      std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, QString, ChannelList, ChannelMap>;

  ChannelValue() = default;
  ChannelValue(std::nullptr_t) {}
  ChannelValue(bool value) : value_(value) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  ChannelValue(T value) {
    if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>)) {
      value_ = static_cast<std::int32_t>(value);
    } else {
      value_ = static_cast<std::int64_t>(value);
    }
  }
  ChannelValue(double value) : value_(value) {}
  ChannelValue(QString value) : value_(std::move(value)) {}
  // UTF-8 text; without this a string literal would silently become a bool.
  ChannelValue(const char* utf8) : value_(QString::fromUtf8(utf8)) {}
  ChannelValue(ChannelList value) : value_(std::move(value)) {}
  ChannelValue(ChannelMap value) : value_(std::move(value)) {}

  // A list of texts.
  static ChannelValue fromTexts(const QStringList& texts);

  bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
  bool isBool() const { return std::holds_alternative<bool>(value_); }
  bool isInt32() const { return std::holds_alternative<std::int32_t>(value_); }
  bool isInt64() const { return std::holds_alternative<std::int64_t>(value_); }
  bool isDouble() const { return std::holds_alternative<double>(value_); }
  bool isText() const { return std::holds_alternative<QString>(value_); }
  bool isList() const { return std::holds_alternative<ChannelList>(value_); }
  bool isMap() const { return std::holds_alternative<ChannelMap>(value_); }

  // Typed access: the value when it has that kind, otherwise nothing.
  std::optional<bool> boolean() const;
  // An int32 or an int64, widened.
  std::optional<std::int64_t> integer() const;
  std::optional<double> real() const;
  const QString* text() const { return std::get_if<QString>(&value_); }
  const ChannelList* list() const { return std::get_if<ChannelList>(&value_); }
  const ChannelMap* map() const { return std::get_if<ChannelMap>(&value_); }

  // The entry under key when this is a map holding it, else null.
  const ChannelValue* find(const QString& key) const;
  // The text items of a list, in order; other items and non-lists give nothing.
  QStringList texts() const;

  const Storage& storage() const { return value_; }

  friend bool operator==(const ChannelValue&, const ChannelValue&) = default;

 private:
  Storage value_;
};

// Debug form, e.g. {"name": "play", "value": 0}; for logs and test output.
QString describe(const ChannelValue& value);

}  // namespace vn::embedding
