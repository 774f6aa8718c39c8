// The network presence check over the machine's interfaces.
#include "shared/core/net/network_presence.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace vn::net {

// Judges reachability from the local interface list and the URL's host alone, without sending any
// traffic. unreachableWithoutNetwork looks at the host first, so for a loopback host the `present`
// callback is not called at all.
bool hasNetwork() {
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
        flags.testFlag(QNetworkInterface::IsLoopBack)) {
      continue;
    }
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
      const QHostAddress ip = entry.ip();
      if (ip.protocol() == QAbstractSocket::IPv4Protocol) return true;
      // A link-local IPv6 address does not count, since an interface can give itself one with no
      // router present.
      if (ip.protocol() == QAbstractSocket::IPv6Protocol && !ip.isLinkLocal()) return true;
    }
  }
  return false;
}

bool isLoopbackHost(const QUrl& url) {
  const QString host = url.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  // Nothing is resolved here: a host name other than localhost leaves the address null and counts
  // as not loopback.
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

bool unreachableWithoutNetwork(const QUrl& url, const std::function<bool()>& present) {
  return !isLoopbackHost(url) && !present();
}

}  // namespace vn::net
