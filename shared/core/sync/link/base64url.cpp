// base64url without padding, strict on the way in.
#include "shared/core/sync/link/base64url.h"

#include <algorithm>

namespace vn::sync {

namespace {

// Turns byte strings into unpadded base64url text and back. The decoder strips trailing "=", then
// checks the alphabet and the length itself, so each kind of bad text gets its own FormatError
// before Qt decodes.
bool isAlphabet(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
}

}  // namespace

QString b64urlEncode(QByteArrayView bytes) {
  return QString::fromLatin1(
      bytes.toByteArray().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray b64urlDecode(QStringView text) {
  qsizetype body = text.size();
  while (body > 0 && text[body - 1] == u'=') --body;
  const bool shaped = text.size() - body <= 2 && std::all_of(text.begin(), text.begin() + body, isAlphabet);
  if (!shaped) throw FormatError(QStringLiteral("Not base64url"), text.toString());
  // A single left-over character holds 6 bits, too few for a byte: 22 characters leave 2 and give
  // 16 bytes, while 21 leave 1 and are refused.
  if (body % 4 == 1) throw FormatError(QStringLiteral("Invalid base64url length"), text.toString());
  // Every character is checked above, so the strict decoder cannot refuse.
  const auto decoded = QByteArray::fromBase64Encoding(text.first(body).toLatin1(),
                                                      QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  return decoded.decoded;
}

}  // namespace vn::sync
