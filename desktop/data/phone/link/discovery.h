// How phones find the desktop: the addresses offered to them (in the pairing
// link, the DNS-SD record and the announcements), the DNS-SD record's
// contents, the UDP announcements, and how a caller's address is read (an
// IPv4 peer on the dual-stack socket arrives as an IPv4-mapped address).
#pragma once

#include "shared/core/sync/link/pairing_link.h"
#include "shared/core/sync/link/pairing_proofs.h"
#include "shared/core/util/async/liveness.h"
#include "shared/core/util/async/serial_chain.h"
#include "shared/core/util/clock/clock.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vn::dnssd {
class DnsSdRegistration;
}

namespace vn::async {
class AsyncGate;
}

namespace vn::phonelink {

inline constexpr int kAnnouncePort = 53917;

// True once `gate` is open; false when `limit` passed on `clock` first.
QCoro::Task<bool> gateOpenedWithin(std::shared_ptr<async::AsyncGate> gate, std::shared_ptr<clock::Clock> clock,
                                   std::chrono::milliseconds limit);
inline constexpr char kServiceType[] = "_varnolet._tcp";

// "::ffff:10.0.0.7" → 10.0.0.7; every other address as it is ("::10.0.0.7" stays).
QHostAddress unmapIpv4(const QHostAddress& address);
// The limiters' key: the unmapped address as canonical text, without scope.
QString rateLimitKey(const QHostAddress& address);

struct NetworkInterfaceInfo {
  QString name;
  int index = 0;
  QList<QHostAddress> addresses;
};

// At most 4 addresses phones can reach: private, not loopback, not link-local,
// from interfaces that are not virtual or tunnels (and, given a connected
// set, only its interfaces); preferred (Wi-Fi, Ethernet) IPv4 first, then
// other IPv4, preferred IPv6, other IPv6, without repeats.
QStringList selectPairingHosts(const QList<NetworkInterfaceInfo>& interfaces, const std::optional<std::set<int>>& connected);

// This machine's interfaces as the selection reads them: loopback and
// virtual interfaces and bridges left out, and the kind added to the name
// ("eth0 ethernet", "wlp2s0 wi-fi") so that the preference holds.
QList<NetworkInterfaceInfo> listInterfaces();
// The connected networks' indexes, asked at most once every 30 s: an answer
// (a failure, none, too) less than 30 s old is given again.
class ConnectedIndexCache {
 public:
  using Source = std::function<QCoro::Task<std::optional<std::set<int>>>()>;
  static constexpr qint64 kKeepMs = 30'000;
  ConnectedIndexCache(Source source, std::shared_ptr<clock::Clock> clock);
  QCoro::Task<std::optional<std::set<int>>> get();

 private:
  Source source_;
  std::shared_ptr<clock::Clock> clock_;
  std::optional<qint64> askedAtMs_;
  std::optional<std::set<int>> answer_;
};

// The selection over this machine's interfaces and connected networks, the
// latter from one cache the whole process shares.
QCoro::Task<QStringList> currentPairingHosts();

// The DNS-SD TXT record: id, v "1", fp (16 hex digits), ips.
QMap<QString, QString> bonjourTxt(const QString& desktopId, const sync::SpkiFingerprint& fingerprint,
                                  const QStringList& hosts);
// At most 63 UTF-8 bytes, cut before a whole character, trailing space trimmed.
QString bonjourInstanceName(const QString& name);
// The host name cleaned, "Linux PC" when nothing readable is left.
QString pcDisplayName(const QString& hostName);

QStringList ipv4Only(const QStringList& hosts);
// 255.255.255.255, then the source's network broadcast: the one its
// interface reports, else the /24 one (a.b.c.255). None for IPv6.
QList<QHostAddress> announceTargets(const QString& host);

// Sends one announcement from each IPv4 host to its broadcast targets.
class UdpAnnouncer {
 public:
  using Targets = std::function<QList<QHostAddress>(const QString& host)>;
  // Tests give targets on loopback; the real targets are refused while
  // VN_TEST_LOOPBACK_ONLY is set, so no test can broadcast on a real network.
  explicit UdpAnnouncer(Targets targets = announceTargets, int port = kAnnouncePort);
  // Throws std::runtime_error("No IPv4 address to announce from") without an
  // IPv4 host, or the first failure when nothing at all went out; a partial
  // failure is logged once per announcer and succeeds.
  QCoro::Task<void> send(sync::AnnouncePacket packet, QStringList hosts);
  void close() { *closed_ = true; }

 private:
  Targets targets_;
  int port_;
  std::shared_ptr<bool> closed_ = std::make_shared<bool>(false);
  bool warned_ = false;
};

// The DNS-SD advertisement: at most one registration, each advertise
// replacing the last in call order.
class DnsSdAdvertiser {
 public:
  virtual ~DnsSdAdvertiser() = default;
  // Completes once this registration started; throws its start error, or a
  // time-out after 5 s. Completes doing nothing when a later call superseded it.
  virtual QCoro::Task<void> advertise(QString instanceName, int port, QMap<QString, QString> txt) = 0;
  // Completes when the registration is withdrawn, or after 2 s.
  virtual QCoro::Task<void> stop() = 0;
};

// What an advertiser tells of its advertisements.
struct AdvertiserCallbacks {
  // An advertisement has started.
  std::function<void()> started;
  // A running advertisement failed; the error's type.
  std::function<void(QString type)> failed;
  // The system refused an advertisement by its local-network policy (once
  // per advertisement); such a refusal is no failure.
  std::function<void()> policyDenied;
};

// The advertiser over registrations a factory makes (the avahi daemon's in
// the app). A start that fails is thrown from advertise, unless it is a
// local-network policy refusal (which this platform's daemon never gives).
class RegistrationAdvertiser : public DnsSdAdvertiser {
 public:
  using Factory = std::function<std::unique_ptr<dnssd::DnsSdRegistration>(QString name, QString type, int port,
                                                                          QMap<QString, QString> txt)>;
  static constexpr std::chrono::milliseconds kStartLimit{5'000};
  static constexpr std::chrono::milliseconds kStopLimit{2'000};
  RegistrationAdvertiser(Factory factory, AdvertiserCallbacks callbacks,
                         std::shared_ptr<clock::Clock> clock = clock::systemClock());
  ~RegistrationAdvertiser() override;
  QCoro::Task<void> advertise(QString instanceName, int port, QMap<QString, QString> txt) override;
  QCoro::Task<void> stop() override;

 private:
  void stopCurrent();

  Factory factory_;
  AdvertiserCallbacks callbacks_;
  std::shared_ptr<clock::Clock> clock_;
  std::shared_ptr<dnssd::DnsSdRegistration> current_;
  // The registration being started: its failures count as the current one's.
  dnssd::DnsSdRegistration* starting_ = nullptr;
  async::SerialChain queue_;
  quint64 generation_ = 0;
  async::Liveness liveness_;
};

// The registrations of the avahi daemon.
RegistrationAdvertiser::Factory avahiRegistrations();

}  // namespace vn::phonelink
