// Encoder and bounds-checked decoder of the standard method encoding.
#include "host/embedding/method_codec.h"

#include <QtEndian>
#include <cstring>

namespace vn::embedding {

namespace {

// Turns channel values, method calls and answers into tagged bytes and reads them back. Encoding
// recurses through put(), which appends to one shared buffer; decoding recurses through
// Reader::value(), which moves one position forward, so successive reads must follow the order in
// which the fields were written. The public decode functions accept input only when the reader is
// still ok and stands exactly at the end, so trailing bytes are refused just like missing ones.
// Both directions use the same tag numbers, so changing one changes the wire form.
enum Tag : char {
  kNull = 0,
  kFalse = 1,
  kTrue = 2,
  kInt32 = 3,
  kInt64 = 4,
  kDouble = 5,
  kText = 6,
  kList = 7,
  kMap = 8,
};

constexpr char kAnswerSuccess = 0;
constexpr char kAnswerError = 1;

template <typename T>
void putLittleEndian(QByteArray& out, T value) {
  // The width of T alone decides how many bytes go out, so callers cast to the exact wire type
  // first: a quint32 of 258 is written as 02 01 00 00.
  char bytes[sizeof(T)];
  qToLittleEndian(value, bytes);
  out.append(bytes, sizeof(T));
}

void putCount(QByteArray& out, qsizetype count) { putLittleEndian(out, static_cast<quint32>(count)); }

void put(QByteArray& out, const ChannelValue& value);

void putText(QByteArray& out, const QString& text) {
  // Converted before the count is written because the count is in UTF-8 bytes, not QString units:
  // "é" has size 1 but goes out with count 2.
  const QByteArray utf8 = text.toUtf8();
  out.append(kText);
  putCount(out, utf8.size());
  out.append(utf8);
}

void put(QByteArray& out, const ChannelValue& value) {
  // std::visit picks the overload for the type held. The buffer is held by reference, so nested
  // put() calls append in place and a container's items follow directly after its count.
  struct Visitor {
    QByteArray& out;
    void operator()(std::monostate) const { out.append(kNull); }
    void operator()(bool v) const { out.append(v ? kTrue : kFalse); }
    void operator()(std::int32_t v) const {
      out.append(kInt32);
      putLittleEndian(out, v);
    }
    void operator()(std::int64_t v) const {
      out.append(kInt64);
      putLittleEndian(out, v);
    }
    void operator()(double v) const {
      quint64 bits;
      // The bit pattern moves through an integer so that the byte-order conversion applies to it:
      // 1.0 becomes 0x3FF0000000000000 and ends in the bytes F0 3F. The decoder reverses this with
      // the same copy.
      std::memcpy(&bits, &v, sizeof bits);
      out.append(kDouble);
      putLittleEndian(out, bits);
    }
    void operator()(const QString& v) const { putText(out, v); }
    void operator()(const ChannelList& v) const {
      out.append(kList);
      putCount(out, static_cast<qsizetype>(v.size()));
      for (const ChannelValue& item : v) put(out, item);
    }
    void operator()(const ChannelMap& v) const {
      out.append(kMap);
      putCount(out, static_cast<qsizetype>(v.size()));
      for (const auto& [key, item] : v) {
        putText(out, key);
        put(out, item);
      }
    }
  };
  std::visit(Visitor{out}, value.storage());
}

// Reads values from a byte view; every read checks the bytes left, and any
// failure sticks, so callers check ok() once at the end.
class Reader {
 public:
  // Only a view is kept, so the caller's bytes must outlive the reader.
  explicit Reader(QByteArrayView bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  bool atEnd() const { return pos_ == bytes_.size(); }

  std::optional<char> byte() {
    if (!need(1)) return std::nullopt;
    return bytes_[pos_++];
  }

  template <typename T>
  std::optional<T> fixed() {
    if (!need(sizeof(T))) return std::nullopt;
    const T value = qFromLittleEndian<T>(bytes_.data() + pos_);
    pos_ += static_cast<qsizetype>(sizeof(T));
    return value;
  }

  // Expects the text tag to be consumed already. A length of 0 gives an empty string, and invalid
  // UTF-8 does not fail: QString::fromUtf8 puts replacement characters in its place.
  std::optional<QString> textBody() {
    const std::optional<quint32> size = fixed<quint32>();
    if (!size || !need(*size)) return std::nullopt;
    const QByteArrayView utf8 = bytes_.sliced(pos_, *size);
    pos_ += *size;
    return QString::fromUtf8(utf8);
  }

  // A count of items that each take at least one byte can never exceed the
  // bytes left; refusing larger counts keeps a bad length from allocating.
  std::optional<quint32> count() {
    const std::optional<quint32> n = fixed<quint32>();
    // With 10 bytes left, a count of 11 is refused here, before the list branch reserves room for
    // it.
    if (!n || *n > static_cast<quint64>(bytes_.size() - pos_)) return fail<quint32>();
    return n;
  }

  // Reads one whole value, recursing for list items and map values. The outermost value has depth
  // 0 and depth 64 is still accepted, so 64 lists nested around a null decode while a 65th is
  // refused; this bounds the stack that input can use up.
  std::optional<ChannelValue> value(int depth = 0) {
    if (depth > kMaxValueDepth) return fail<ChannelValue>();
    const std::optional<char> tag = byte();
    if (!tag) return std::nullopt;
    switch (*tag) {
      case kNull: return ChannelValue();
      case kFalse: return ChannelValue(false);
      case kTrue: return ChannelValue(true);
      case kInt32: return wrap(fixed<std::int32_t>());
      case kInt64: return wrap(fixed<std::int64_t>());
      case kDouble: {
        const std::optional<quint64> bits = fixed<quint64>();
        if (!bits) return std::nullopt;
        double v;
        std::memcpy(&v, &*bits, sizeof v);
        return ChannelValue(v);
      }
      case kText: return wrap(textBody());
      case kList: {
        const std::optional<quint32> n = count();
        if (!n) return std::nullopt;
        ChannelList items;
        items.reserve(*n);
        for (quint32 i = 0; i < *n; ++i) {
          std::optional<ChannelValue> item = value(depth + 1);
          if (!item) return std::nullopt;
          items.push_back(std::move(*item));
        }
        return ChannelValue(std::move(items));
      }
      case kMap: {
        const std::optional<quint32> n = count();
        if (!n) return std::nullopt;
        ChannelMap entries;
        for (quint32 i = 0; i < *n; ++i) {
          const std::optional<char> keyTag = byte();
          // Keys carry their own text tag, as putText() writes it. A key of another type is a
          // format error that need() cannot notice, so fail() has to record it.
          if (!keyTag || *keyTag != kText) return fail<ChannelValue>();
          std::optional<QString> key = textBody();
          if (!key) return std::nullopt;
          std::optional<ChannelValue> item = value(depth + 1);
          if (!item) return std::nullopt;
          // A repeated key is not an error; the last entry read replaces the earlier one.
          entries.insert_or_assign(std::move(*key), std::move(*item));
        }
        return ChannelValue(std::move(entries));
      }
      default: return fail<ChannelValue>();
    }
  }

 private:
  // Checks without advancing; the caller moves pos_ only after success, so pos_ never passes the
  // end and the subtraction cannot go negative. After one failure even need(0) returns false.
  bool need(quint64 n) {
    if (!ok_ || n > static_cast<quint64>(bytes_.size() - pos_)) ok_ = false;
    return ok_;
  }

  template <typename T>
  std::optional<T> fail() {
    ok_ = false;
    return std::nullopt;
  }

  // Leaves ok_ alone, because the read that produced an empty optional has already cleared it.
  template <typename T>
  static std::optional<ChannelValue> wrap(std::optional<T> v) {
    if (!v) return std::nullopt;
    return ChannelValue(std::move(*v));
  }

  QByteArrayView bytes_;
  qsizetype pos_ = 0;
  bool ok_ = true;
};

}  // namespace

MethodResponse MethodResponse::success(ChannelValue value) {
  MethodResponse r;
  r.kind = Kind::success;
  r.value = std::move(value);
  return r;
}

MethodResponse MethodResponse::error(QString code, QString message, ChannelValue details) {
  MethodResponse r;
  r.kind = Kind::error;
  r.errorCode = std::move(code);
  r.errorMessage = std::move(message);
  r.errorDetails = std::move(details);
  return r;
}

// A default-constructed response already has this kind.
MethodResponse MethodResponse::notImplemented() { return MethodResponse(); }

QByteArray encodeValue(const ChannelValue& value) {
  QByteArray out;
  put(out, value);
  return out;
}

std::optional<ChannelValue> decodeValue(QByteArrayView bytes) {
  Reader reader(bytes);
  std::optional<ChannelValue> value = reader.value();
  if (!value || !reader.ok() || !reader.atEnd()) return std::nullopt;
  return value;
}

QByteArray encodeMethodCall(const MethodCall& call) {
  QByteArray out;
  putText(out, call.method);
  put(out, call.argument);
  return out;
}

std::optional<MethodCall> decodeMethodCall(QByteArrayView bytes) {
  Reader reader(bytes);
  std::optional<ChannelValue> method = reader.value();
  // Runs even if the method name failed to decode: the reader's failure sticks, so this read then
  // returns nothing and the check below catches both.
  std::optional<ChannelValue> argument = reader.value();
  if (!method || !method->isText() || !argument || !reader.ok() || !reader.atEnd()) return std::nullopt;
  return MethodCall{*method->text(), std::move(*argument)};
}

QByteArray encodeResponse(const MethodResponse& response) {
  QByteArray out;
  switch (response.kind) {
    case MethodResponse::Kind::notImplemented: break;
    case MethodResponse::Kind::success:
      out.append(kAnswerSuccess);
      put(out, response.value);
      break;
    case MethodResponse::Kind::error:
      out.append(kAnswerError);
      putText(out, response.errorCode);
      // An empty message goes out as null, and decodeResponse() turns null back into an empty
      // string, so the response compares equal after a round trip.
      if (response.errorMessage.isEmpty()) {
        put(out, ChannelValue());
      } else {
        putText(out, response.errorMessage);
      }
      put(out, response.errorDetails);
      break;
  }
  return out;
}

MethodResponse decodeResponse(QByteArrayView bytes) {
  if (bytes.isEmpty()) return MethodResponse::notImplemented();
  const MethodResponse malformed = MethodResponse::error(QString::fromLatin1(kErrorMalformedAnswer));
  Reader reader(bytes);
  const std::optional<char> kind = reader.byte();
  // A lone 0 byte is malformed, since a success without a result still carries a null value: 00
  // 00. First bytes other than 0 and 1 fall through to the malformed answer at the end.
  if (kind == kAnswerSuccess) {
    std::optional<ChannelValue> value = reader.value();
    if (!value || !reader.ok() || !reader.atEnd()) return malformed;
    return MethodResponse::success(std::move(*value));
  }
  if (kind == kAnswerError) {
    std::optional<ChannelValue> code = reader.value();
    std::optional<ChannelValue> message = reader.value();
    std::optional<ChannelValue> details = reader.value();
    // All three parts must be present even when they hold nothing: the shortest error answer is 8
    // bytes, made of the kind byte, 5 bytes for an empty code, a null message and null details.
    if (!code || !code->isText() || !message || !(message->isText() || message->isNull()) || !details ||
        !reader.ok() || !reader.atEnd()) {
      return malformed;
    }
    return MethodResponse::error(*code->text(), message->isText() ? *message->text() : QString(),
                                 std::move(*details));
  }
  return malformed;
}

}  // namespace vn::embedding
