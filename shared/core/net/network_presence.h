// Whether this machine has a network beyond loopback at all, so a request to
// another host can fail at once instead of waiting for its tries.
#pragma once

#include <QUrl>

#include <functional>

namespace vn::net {

// An interface that is up and running, not loopback, with an IPv4 address or
// a routable IPv6 one.
bool hasNetwork();

// The host names this machine itself: localhost or a loopback address.
bool isLoopbackHost(const QUrl& url);

// True when `url` cannot be reached because there is no network: its host is
// not this machine and `present` says there is none.
bool unreachableWithoutNetwork(const QUrl& url, const std::function<bool()>& present = hasNetwork);

}  // namespace vn::net
