// How the phone link reads a caller's address: an IPv4 peer on the
// dual-stack socket arrives as an IPv4-mapped IPv6 address, and every rule
// that keys on the address counts the two forms as one.
#pragma once

#include <QHostAddress>
#include <QString>

namespace vn::phonelink {

// "::ffff:10.0.0.7" → 10.0.0.7; every other address as it is ("::10.0.0.7" stays).
QHostAddress unmapIpv4(const QHostAddress& address);
// The limiters' key: the unmapped address as text.
QString rateLimitKey(const QHostAddress& address);

}  // namespace vn::phonelink
