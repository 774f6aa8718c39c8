// The request and answer records of the phone server.
#include "desktop/data/phone/link/api_exchange.h"

#include <cctype>

namespace vn::phonelink {

// Decodes percent-encoded text strictly, looks up request headers and builds JSON or error
// answers.
std::optional<QString> percentDecoded(const QString& text) {
  QByteArray bytes;
  const QByteArray raw = text.toUtf8();
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      bytes += raw[i];
      continue;
    }
    // Both hex digits must exist: for "a%4" the size is 3 and i is 1, so 1 + 2 >= 3 refuses the
    // text.
    if (i + 2 >= raw.size()) return std::nullopt;
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    if (!isHex(raw[i + 1]) || !isHex(raw[i + 2])) return std::nullopt;
    const int value = raw.mid(i + 1, 2).toInt(nullptr, 16);
    bytes += char(value);
    i += 2;
  }
  QString decoded = QString::fromUtf8(bytes);
  // fromUtf8 replaces malformed bytes instead of failing, so the round trip exposes them: "%FF"
  // comes back as EF BF BD and is refused.
  if (decoded.toUtf8() != bytes) return std::nullopt;
  return decoded;
}

// The lookup is case-sensitive, so a name with capitals does not match the lower-cased keys.
std::optional<QString> ApiRequest::header(const QString& lowerName) const {
  const auto it = headers.constFind(lowerName);
  return it == headers.cend() ? std::nullopt : std::optional<QString>(*it);
}

ApiResponse ApiResponse::ofJson(int status, nlohmann::ordered_json json) {
  ApiResponse response;
  response.status = status;
  response.json = std::move(json);
  return response;
}

ApiResponse ApiResponse::ofError(const sync::ProtocolError& error, bool close) {
  ApiResponse response = ofJson(error.status, error.toJson());
  response.close = close;
  return response;
}

}  // namespace vn::phonelink
