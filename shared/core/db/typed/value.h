// The unit of a partial row: a column value that is either absent (not
// written) or present (written, possibly as NULL for a nullable column).
#pragma once

#include <concepts>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vn::db {

template <class T>
class Value {
 public:
  Value() = default;
  // Any value the column type can be made from becomes present: a text, a
  // number, or std::nullopt for a present NULL.
  template <class U>
    requires(!std::same_as<std::remove_cvref_t<U>, Value> && std::constructible_from<T, U &&>)
  Value(U&& v) : value_(std::in_place, std::forward<U>(v)) {}

  static Value absent() { return Value(); }

  bool present() const { return value_.has_value(); }
  const T& value() const {
    if (!value_) throw std::logic_error("Value is absent");
    return *value_;
  }
  // The present value, or `fallback` when absent.
  T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }

  bool operator==(const Value& other) const = default;

 private:
  std::optional<T> value_;
};

}  // namespace vn::db
