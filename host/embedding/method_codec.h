// The standard method encoding: channel values, method calls and their
// answers as bytes, so both sides of a channel agree on one wire form.
//
// Value layout (all integers little-endian):
//   tag 0 null | 1 false | 2 true
//   tag 3 int32: 4 bytes | tag 4 int64: 8 bytes | tag 5 double: 8 bytes IEEE 754
//   tag 6 text: u32 byte length, then UTF-8 bytes
//   tag 7 list: u32 count, then each value
//   tag 8 map: u32 count, then for each entry a text value (the key) and a value
// A method call is a text value (the method name) followed by one value (the
// argument). An answer is empty (not implemented), or the byte 0 followed by
// the result value (success), or the byte 1 followed by the error code (text),
// the message (text or null) and the details (any value).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

#include "host/embedding/channel_value.h"

namespace vn::embedding {

// Nesting deeper than this is refused when decoding.
inline constexpr int kMaxValueDepth = 64;

struct MethodCall {
  QString method;
  ChannelValue argument;

  friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

// The answer to one method call.
struct MethodResponse {
  enum class Kind { success, error, notImplemented };

  Kind kind = Kind::notImplemented;
  ChannelValue value;          // success: the result
  QString errorCode;           // error: a short machine-readable code
  QString errorMessage;        // error: a human-readable text, possibly empty
  ChannelValue errorDetails;   // error: anything extra, usually null

  static MethodResponse success(ChannelValue value = {});
  static MethodResponse error(QString code, QString message = {}, ChannelValue details = {});
  static MethodResponse notImplemented();

  bool isSuccess() const { return kind == Kind::success; }
  bool isError() const { return kind == Kind::error; }
  bool isNotImplemented() const { return kind == Kind::notImplemented; }

  friend bool operator==(const MethodResponse&, const MethodResponse&) = default;
};

// Error codes this layer produces itself.
inline constexpr char kErrorMalformedCall[] = "malformed-call";
inline constexpr char kErrorMalformedAnswer[] = "malformed-answer";
inline constexpr char kErrorNoAnswer[] = "no-answer";

QByteArray encodeValue(const ChannelValue& value);
// Nothing when the bytes are not exactly one well-formed value.
std::optional<ChannelValue> decodeValue(QByteArrayView bytes);

QByteArray encodeMethodCall(const MethodCall& call);
std::optional<MethodCall> decodeMethodCall(QByteArrayView bytes);

// Not implemented encodes as no bytes at all.
QByteArray encodeResponse(const MethodResponse& response);
// Empty bytes read as not implemented; malformed bytes as an error answer
// with code kErrorMalformedAnswer.
MethodResponse decodeResponse(QByteArrayView bytes);

}  // namespace vn::embedding
