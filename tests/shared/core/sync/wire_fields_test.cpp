// The shared field readers: one table of values through every reader, with
// the records' own messages and with an error factory of a caller's own.
#include "shared/core/sync/wire_fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace vn::sync {
namespace {

// A caller's own error kind, as the stored files and other programs' output use.
class OwnError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const auto ownErrors = [](const FieldRefusal& refusal) { return OwnError(std::string("own: ") + refusal.key); };

// What a read gave: its value as text, "none", or the error's message.
std::string outcome(const std::function<std::string()>& read) {
  try {
    return read();
  } catch (const FormatError& e) {
    return "FormatError: " + e.message().toStdString();
  } catch (const OwnError& e) {
    return std::string("OwnError: ") + e.what();
  }
}

template <class T>
std::string shown(const std::optional<T>& value) {
  if (!value) return "none";
  if constexpr (std::is_same_v<T, QString>) {
    return value->toStdString();
  } else {
    return std::to_string(*value);
  }
}

// {"k": <value>}, or {} for an absent key.
WireJson holding(const char* value) {
  if (!value) return WireJson::object();
  return WireJson::parse(std::string(R"({"k":)") + value + "}");
}

TEST(WireFields, IntegerReadersShareOneRuleAndEachCallerWordsItsRefusal) {
  // `read` is what a present integer gives, "none" for a key that reads as
  // absent, and null for a value every integer reader refuses.
  const struct {
    const char* value;  // null for an absent key
    const char* read;
  } cases[] = {
      {nullptr, "none"},
      {"null", "none"},
      {"5", "5"},
      {"-5", "-5"},
      {"\"5\"", nullptr},
      {"true", nullptr},
      // A whole number written with a fraction or exponent is not an integer on the wire.
      {"5.0", nullptr},
      {"5.5", nullptr},
      {"5e2", nullptr},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      // Past 64 signed bits: refused, never wrapped to a negative number.
      {"9223372036854775808", nullptr},
      {"18446744073709551615", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "absent");
    const WireJson object = holding(c.value);
    const bool given = c.read && std::string(c.read) != "none";
    const std::string read = c.read ? c.read : "";
    EXPECT_EQ(outcome([&] { return std::to_string(requiredInteger(object, "k")); }),
              given ? read : "FormatError: Missing or non-integer \"k\"");
    EXPECT_EQ(outcome([&] { return std::to_string(requiredInteger(object, "k", ownErrors)); }),
              given ? read : "OwnError: own: k");
    EXPECT_EQ(outcome([&] { return shown(optionalInteger(object, "k", wireFieldErrors())); }),
              c.read ? read : "FormatError: Non-integer \"k\"");
    EXPECT_EQ(outcome([&] { return shown(optionalInteger(object, "k", ownErrors)); }),
              c.read ? read : "OwnError: own: k");
    EXPECT_EQ(outcome([&] { return shown(integerIn(object, "k")); }), c.read ? read : "none");
  }
}

TEST(WireFields, TextAndObjectReadersShareTheirChecks) {
  const struct {
    const char* value;
    const char* required;
    const char* requiredOwn;
    const char* optional;
    const char* optionalOwn;
    const char* lookup;
    const char* object;
  } cases[] = {
      {nullptr, "FormatError: Missing or non-string \"k\"", "OwnError: own: k", "none", "none", "none",
       "FormatError: Missing or non-object \"k\""},
      {"null", "FormatError: Missing or non-string \"k\"", "OwnError: own: k", "none", "none", "none",
       "FormatError: Missing or non-object \"k\""},
      {"\"\"", "", "", "", "", "", "FormatError: Missing or non-object \"k\""},
      {"\"caf\\u00e9\"", "café", "café", "café", "café", "café", "FormatError: Missing or non-object \"k\""},
      {"5", "FormatError: Missing or non-string \"k\"", "OwnError: own: k", "FormatError: Non-string \"k\"",
       "OwnError: own: k", "none", "FormatError: Missing or non-object \"k\""},
      {"[\"a\"]", "FormatError: Missing or non-string \"k\"", "OwnError: own: k", "FormatError: Non-string \"k\"",
       "OwnError: own: k", "none", "FormatError: Missing or non-object \"k\""},
      {"{}", "FormatError: Missing or non-string \"k\"", "OwnError: own: k", "FormatError: Non-string \"k\"",
       "OwnError: own: k", "none", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "absent");
    const WireJson object = holding(c.value);
    EXPECT_EQ(outcome([&] { return requiredText(object, "k").toStdString(); }), c.required);
    EXPECT_EQ(outcome([&] { return requiredText(object, "k", ownErrors).toStdString(); }), c.requiredOwn);
    EXPECT_EQ(outcome([&] { return shown(optionalText(object, "k")); }), c.optional);
    EXPECT_EQ(outcome([&] { return shown(optionalText(object, "k", ownErrors)); }), c.optionalOwn);
    EXPECT_EQ(outcome([&] { return shown(textIn(object, "k")); }), c.lookup);
    EXPECT_EQ(outcome([&] { return requiredObject(object, "k").dump(); }), c.object);
  }
  EXPECT_EQ(outcome([&] { return requiredObject(holding("5"), "k", ownErrors).dump(); }), "OwnError: own: k");
}

TEST(WireFields, WordTimesAlsoTakeWholeNumbersWrittenWithAFraction) {
  const struct {
    const char* value;
    std::optional<qint64> wordTime;
    bool recordInteger;
  } cases[] = {
      {"5", 5, true},
      {"5.0", 5, false},
      {"-0.0", 0, false},
      {"5e3", 5000, false},
      {"5.5", std::nullopt, false},
      {"\"5\"", std::nullopt, false},
      {"null", std::nullopt, false},
      {"9223372036854775807", INT64_MAX, true},
      {"9223372036854775808", std::nullopt, false},
      // 2^63 as a double is the first value past the range.
      {"9.223372036854775808e18", std::nullopt, false},
      {"-9.223372036854775808e18", INT64_MIN, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const WireJson value = WireJson::parse(c.value);
    EXPECT_EQ(integralJsonNumber(value), c.wordTime);
    EXPECT_EQ(isJsonInteger(value), c.recordInteger);
  }
}

}  // namespace
}  // namespace vn::sync
