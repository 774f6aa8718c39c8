// The pairing link the desktop shows as a QR code and as text, and the UDP
// datagram with which it announces itself on the local network.
#pragma once

#include "shared/core/sync/link/pairing_proofs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vn::sync {

struct PairingLink {
  int v = 1;
  QString n;         // the desktop's display name
  QString id;        // the desktop id
  QStringList ips;   // addresses to try, in order of preference
  int p = 0;         // the port
  SpkiFingerprint fp;
  QString t;         // the one-time token, 22 base64url characters

  bool operator==(const PairingLink&) const = default;

  // "varnolet://pair?v=1&n=<n>&id=<id>&ips=<ips joined by ",">&p=<p>&fp=<fp
  // base64url>&t=<t>", with n and ips encoded as query components (a space
  // as "+", other reserved characters as upper-case %XX of their UTF-8).
  QString toUriString() const;
};

inline constexpr int kLanPortFirst = 53917;
inline constexpr int kLanPortLast = 53927;
inline constexpr int kAnnounceMaxBytes = 512;

struct AnnouncePacket {
  QString id;
  QString fp;  // the fingerprint's txtPrefix
  int p = 0;
  QStringList ips;  // 1 to 4 IPv4 addresses

  bool operator==(const AnnouncePacket&) const = default;

  // {"vn":"announce","v":1,"id","fp","p","ips"} as compact UTF-8. Throws
  // WireArgumentError("packet", "Packet breaks a UA1 rule: <text form>") for
  // an empty id, an fp that is not 16 lowercase hex digits, a port outside
  // 53917..53927, or other than 1 to 4 IPv4 addresses; and "Packet is <n>
  // bytes" when the datagram would exceed 512 bytes.
  QByteArray encode() const;
  // "AnnouncePacket(<id>, <fp>, <p>, <ips joined by ",">)".
  QString toString() const;
};

}  // namespace vn::sync
