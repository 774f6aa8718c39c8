// The pairing link text and the announce datagram.
#include "shared/core/sync/link/pairing_link.h"

#include "shared/core/sync/canonical_json.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vn::sync {

namespace {

// Unreserved characters stay; a space is "+"; everything else %XX of UTF-8.
QString queryComponent(const QString& text) {
  // A plus sign in the text is already "%2B" when this replacement runs, and a literal "%20" is
  // already "%2520", so each "+" in the result stands for a space.
  return QString::fromLatin1(QUrl::toPercentEncoding(text).replace("%20", "+"));
}

bool isLowerHex16(const QString& text) {
  return text.size() == 16 && std::all_of(text.begin(), text.end(), [](QChar c) {
           return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
         });
}

// Four decimal numbers of at most 255 separated by points, nothing else
// (no shortened or hexadecimal forms).
bool isDottedIpv4(const QString& text) {
  // Empty parts are kept by split, so "1..2.3" yields four parts and is refused by the isEmpty
  // test below, not by the count.
  const QStringList parts = text.split(u'.');
  return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](const QString& part) {
           bool ok = false;
           // The digit test has to come before toInt, which would also take a sign or surrounding
           // spaces. Three digits still allow 999, hence the comparison with 255.
           const bool digits = !part.isEmpty() && part.size() <= 3 &&
                               std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
           return digits && part.toInt(&ok) <= 255 && ok;
         });
}

}  // namespace

// id and t are inserted unencoded, so they must hold only characters that need no escaping in a
// query.
QString PairingLink::toUriString() const {
  // Joined, not arg()-filled: an encoded "%2C" would read as a placeholder.
  return QStringLiteral("varnolet://pair?v=") + QString::number(v) + QStringLiteral("&n=") + queryComponent(n) +
         QStringLiteral("&id=") + id + QStringLiteral("&ips=") + queryComponent(ips.join(u',')) +
         QStringLiteral("&p=") + QString::number(p) + QStringLiteral("&fp=") + fp.base64Url() + QStringLiteral("&t=") + t;
}

QByteArray AnnouncePacket::encode() const {
  const bool valid = !id.isEmpty() && isLowerHex16(fp) && p >= kLanPortFirst && p <= kLanPortLast && !ips.isEmpty() &&
                     ips.size() <= 4 && std::all_of(ips.begin(), ips.end(), isDottedIpv4);
  if (!valid) throw WireArgumentError(QStringLiteral("packet"), QStringLiteral("Packet breaks a UA1 rule: ") + toString());
  // The ordered type keeps keys as inserted, so the datagram's bytes follow the sequence written
  // here.
  nlohmann::ordered_json addresses = nlohmann::ordered_json::array();
  for (const QString& ip : ips) addresses.push_back(ip.toStdString());
  const nlohmann::ordered_json json{{"vn", "announce"}, {"v", 1},  {"id", id.toStdString()},
                                    {"fp", fp.toStdString()}, {"p", p}, {"ips", addresses}};
  const std::string bytes = compactJson(json);
  // The size is known only after serialising: id has no upper length above, and the limit counts
  // UTF-8 bytes with JSON escapes, not characters.
  if (bytes.size() > kAnnounceMaxBytes) {
    throw WireArgumentError(QStringLiteral("packet"), QStringLiteral("Packet is %1 bytes").arg(bytes.size()));
  }
  return QByteArray::fromStdString(bytes);
}

QString AnnouncePacket::toString() const {
  return QStringLiteral("AnnouncePacket(") + id + QStringLiteral(", ") + fp + QStringLiteral(", ") + QString::number(p) +
         QStringLiteral(", ") + ips.join(u',') + u')';
}

}  // namespace vn::sync
