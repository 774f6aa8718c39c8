// The small DER writer and reader that build and check the desktop's
// certificate and key, and the PEM armour around them.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <vector>

namespace vn::phonelink::der {

// Writers. Big integers are their big-endian bytes; negative numbers are
// never encoded.
QByteArray tlv(quint8 tag, QByteArrayView content);
QByteArray seq(std::initializer_list<QByteArray> elements);
QByteArray set(std::initializer_list<QByteArray> elements);  // in the order given, not sorted
QByteArray oid(const QString& dotted);
// The bytes without leading zeros (one byte kept), padded to `minLength`.
QByteArray unsignedBytes(QByteArrayView bigEndian, int minLength = 0);
QByteArray integer(QByteArrayView bigEndian);
QByteArray smallInt(quint32 value);
QByteArray bitString(QByteArrayView bytes);
QByteArray octetString(QByteArrayView bytes);
QByteArray utf8String(const QString& text);
// UTCTime before 2050, GeneralizedTime from 2050, in UTC to the second.
QByteArray time(const QDateTime& at);

// The PEM armour: Base64 in lines of 64, every line ending with a line feed.
QString pem(const QString& label, QByteArrayView der);
// The DER of the first PEM block of a text. Throws vn::sync::FormatError("no
// PEM body") when there is no BEGIN line or nothing after it, and "PEM: bad
// Base64" for a body that does not decode.
QByteArray pemBody(const QString& text);

struct Element {
  qsizetype end = 0;
  quint8 tag = 0;
  QByteArrayView value;  // a view into the bytes read
};

// One element at `offset`. Throws vn::sync::FormatError "DER: truncated",
// "DER: long tag" or "DER: bad length" (length bytes other than 1 to 3, so
// the indefinite form fails too).
Element read(QByteArrayView bytes, qsizetype offset = 0);
// The elements one after another until the end of the bytes.
std::vector<Element> children(QByteArrayView bytes);

}  // namespace vn::phonelink::der
