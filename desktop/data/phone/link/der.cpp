// DER and PEM for the desktop identity.
#include "desktop/data/phone/link/der.h"

#include "shared/core/sync/wire_errors.h"

#include <QStringList>
#include <QTimeZone>

namespace vn::phonelink::der {

namespace {

using sync::FormatError;

// Builds DER elements and reads them back, and converts between DER and PEM text. Each builder
// returns a complete element of tag, length and content, so results nest directly as arguments of
// a sequence or set. Reading goes the other way: one element is parsed at an offset, and its end
// is where the next sibling starts. Malformed input is reported by throwing FormatError.
QByteArray lengthBytes(qsizetype length) {
  if (length < 128) return QByteArray(1, char(length));
  QByteArray bytes;
  for (qsizetype rest = length; rest > 0; rest >>= 8) bytes.prepend(char(rest & 0xFF));
  // The long form starts with 0x80 plus the number of length bytes: 300 becomes 82 01 2C, while
  // 127 still fits the single-byte form above.
  return char(0x80 | bytes.size()) + bytes;
}

QByteArray joined(quint8 tag, std::initializer_list<QByteArray> elements) {
  QByteArray content;
  for (const QByteArray& element : elements) content += element;
  return tlv(tag, content);
}

// Writes seven bits per byte, highest group first, with the top bit set on all but the last: 840
// becomes 86 48.
void appendBase128(QByteArray& out, quint64 value) {
  QByteArray groups(1, char(value & 0x7F));
  for (value >>= 7; value > 0; value >>= 7) groups.prepend(char(0x80 | (value & 0x7F)));
  out += groups;
}

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

QByteArray tlv(quint8 tag, QByteArrayView content) {
  return char(tag) + lengthBytes(content.size()) + content.toByteArray();
}

QByteArray seq(std::initializer_list<QByteArray> elements) { return joined(0x30, elements); }
QByteArray set(std::initializer_list<QByteArray> elements) { return joined(0x31, elements); }

QByteArray oid(const QString& dotted) {
  const QStringList arcs = dotted.split(u'.');
  QByteArray content;
  // The first two arcs share one number, so "1.2" gives 1 * 40 + 2 = 42, the single byte 2A.
  appendBase128(content, arcs.value(0).toULongLong() * 40 + arcs.value(1).toULongLong());
  for (qsizetype i = 2; i < arcs.size(); ++i) appendBase128(content, arcs[i].toULongLong());
  return tlv(0x06, content);
}

// Strips leading zeros but keeps the last byte, then pads on the left up to minLength: 00 00 05
// with a minimum of 2 gives 00 05. A longer value is not cut, and empty input counts as zero.
QByteArray unsignedBytes(QByteArrayView bigEndian, int minLength) {
  qsizetype from = 0;
  while (bigEndian.size() - from > 1 && bigEndian[from] == 0) ++from;
  QByteArray bytes = bigEndian.isEmpty() ? QByteArray(1, 0) : bigEndian.sliced(from).toByteArray();
  if (bytes.size() < minLength) bytes.prepend(QByteArray(minLength - bytes.size(), 0));
  return bytes;
}

QByteArray integer(QByteArrayView bigEndian) {
  QByteArray bytes = unsignedBytes(bigEndian);
  // DER integers are signed, so a set top bit would read as negative: 80 is written as 00 80.
  if (static_cast<quint8>(bytes[0]) & 0x80) bytes.prepend(char(0));
  return tlv(0x02, bytes);
}

// The four fixed bytes are shortened by integer(): 256 starts as 00 00 01 00 and ends as 02 02 01
// 00.
QByteArray smallInt(quint32 value) {
  QByteArray bytes;
  for (int shift = 24; shift >= 0; shift -= 8) bytes += char((value >> shift) & 0xFF);
  return integer(bytes);
}

// The leading zero byte says that no bits of the last byte are unused.
QByteArray bitString(QByteArrayView bytes) { return tlv(0x03, QByteArray(1, 0) + bytes.toByteArray()); }
QByteArray octetString(QByteArrayView bytes) { return tlv(0x04, bytes); }
QByteArray utf8String(const QString& text) { return tlv(0x0C, text.toUtf8()); }

QByteArray time(const QDateTime& at) {
  const QDateTime utc = at.toTimeZone(QTimeZone::utc());
  const QDate date = utc.date();
  const QTime clock = utc.time();
  const QString rest = twoDigits(date.month()) + twoDigits(date.day()) + twoDigits(clock.hour()) +
                       twoDigits(clock.minute()) + twoDigits(clock.second()) + u'Z';
  // From 2050 the year takes four digits under the GeneralizedTime tag; before that UTCTime
  // carries two, so 2049 is written as "49".
  if (date.year() >= 2050) return tlv(0x18, (QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')) + rest).toLatin1());
  return tlv(0x17, (twoDigits(date.year() % 100) + rest).toLatin1());
}

QString pem(const QString& label, QByteArrayView der) {
  const QByteArray base64 = der.toByteArray().toBase64();
  QString text = QStringLiteral("-----BEGIN %1-----\n").arg(label);
  for (qsizetype at = 0; at < base64.size(); at += 64) text += QString::fromLatin1(base64.mid(at, 64)) + u'\n';
  return text + QStringLiteral("-----END %1-----\n").arg(label);
}

// Decodes the first block only; text before its BEGIN line is skipped and the label is not
// checked.
QByteArray pemBody(const QString& text) {
  QByteArray body;
  bool inBlock = false;
  for (const QString& raw : text.split(u'\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    if (!inBlock) {
      inBlock = line.startsWith(QLatin1String("-----BEGIN"));
      continue;
    }
    if (line.startsWith(QLatin1String("-----END"))) break;
    body += line.toLatin1();
  }
  if (body.isEmpty()) throw FormatError(QStringLiteral("no PEM body"));
  // Without the abort option, invalid characters would be skipped and damaged text would decode to
  // different bytes.
  auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw FormatError(QStringLiteral("PEM: bad Base64"));
  return std::move(decoded.decoded);
}

Element read(QByteArrayView bytes, qsizetype offset) {
  if (offset < 0 || bytes.size() - offset < 2) throw FormatError(QStringLiteral("DER: truncated"));
  const quint8 tag = static_cast<quint8>(bytes[offset]);
  // Five set low bits announce a tag number continued in further bytes, which the one-byte tag
  // here cannot hold.
  if ((tag & 0x1F) == 0x1F) throw FormatError(QStringLiteral("DER: long tag"));
  const quint8 first = static_cast<quint8>(bytes[offset + 1]);
  qsizetype at = offset + 2;
  qsizetype length = first;
  if (first & 0x80) {
    const int count = first & 0x7F;
    // A count of 0 is the indefinite length, which DER forbids; three bytes limit the content to
    // 16,777,215 bytes.
    if (count < 1 || count > 3 || bytes.size() - at < count) throw FormatError(QStringLiteral("DER: bad length"));
    length = 0;
    for (int i = 0; i < count; ++i) length = (length << 8) | static_cast<quint8>(bytes[at + i]);
    at += count;
  }
  // Subtracting from the size keeps a declared length from running past the input, so the slice
  // below stays in range.
  if (bytes.size() - at < length) throw FormatError(QStringLiteral("DER: truncated"));
  return {at + length, tag, bytes.sliced(at, length)};
}

std::vector<Element> children(QByteArrayView bytes) {
  std::vector<Element> elements;
  // Each element takes at least two bytes, so the loop advances until the input is used up; a
  // stray trailing byte makes read() throw.
  for (qsizetype at = 0; at < bytes.size();) {
    elements.push_back(read(bytes, at));
    at = elements.back().end;
  }
  return elements;
}

}  // namespace vn::phonelink::der
