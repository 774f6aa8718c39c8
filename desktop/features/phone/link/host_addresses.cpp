// Unmapping IPv4 peers of the dual-stack socket.
#include "desktop/features/phone/link/host_addresses.h"

namespace vn::phonelink {

QHostAddress unmapIpv4(const QHostAddress& address) {
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return address;
  const Q_IPV6ADDR bytes = address.toIPv6Address();
  for (int i = 0; i < 10; ++i) {
    if (bytes[i] != 0) return address;
  }
  if (bytes[10] != 0xff || bytes[11] != 0xff) return address;
  return QHostAddress((quint32(bytes[12]) << 24) | (quint32(bytes[13]) << 16) | (quint32(bytes[14]) << 8) | bytes[15]);
}

QString rateLimitKey(const QHostAddress& address) { return unmapIpv4(address).toString(); }

}  // namespace vn::phonelink
