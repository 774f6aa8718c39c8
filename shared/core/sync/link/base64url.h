// Byte strings as the phone link writes them: base64url (RFC 4648 section 5)
// without "=" padding.
#pragma once

#include "shared/core/sync/wire_errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vn::sync {

// 16 bytes give 22 characters, 32 give 43.
QString b64urlEncode(QByteArrayView bytes);

// Accepts the text with or without up to two trailing "=". Throws
// FormatError("Not base64url", the text) for any other character or a third
// "=", and FormatError("Invalid base64url length", the text) when the length
// without padding leaves 1 modulo 4. The empty text gives no bytes.
QByteArray b64urlDecode(QStringView text);

}  // namespace vn::sync
