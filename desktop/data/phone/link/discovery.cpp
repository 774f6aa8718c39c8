// Addresses offered to phones, the DNS-SD record and the UDP announcements.
#include "desktop/data/phone/link/discovery.h"

#include "desktop/data/phone/link/phone_link_names.h"
#include "desktop/platform/dnssd/dnssd_registration.h"
#include "desktop/platform/firewall/network_interfaces.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/core/util/async/shared_task.h"
#include "shared/core/util/async/wait_any.h"
#include "shared/core/diagnostics/app_log.h"

#include <QNetworkInterface>
#include <QUdpSocket>

#include <sys/socket.h>
#include <netinet/in.h>

#include <exception>

namespace vn::phonelink {

// Finds the addresses at which phones can reach this desktop and makes the desktop known over
// DNS-SD and UDP broadcast. currentPairingHosts joins the interface list with the cached set of
// connected interfaces, and selectPairingHosts ranks the result and keeps at most four addresses.
// UdpAnnouncer sends a packet from each IPv4 host it is given and tolerates partial failure.
// RegistrationAdvertiser holds one registration at a time: advertise and stop take turns in a
// queue, a generation counter lets a later call overrule waiting ones, and a liveness token is
// checked after waits because the object may be gone.
QHostAddress unmapIpv4(const QHostAddress& address) {
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return address;
  const Q_IPV6ADDR bytes = address.toIPv6Address();
  for (int i = 0; i < 10; ++i) {
    if (bytes[i] != 0) return address;
  }
  if (bytes[10] != 0xff || bytes[11] != 0xff) return address;
  return QHostAddress((quint32(bytes[12]) << 24) | (quint32(bytes[13]) << 16) | (quint32(bytes[14]) << 8) | bytes[15]);
}

// Rebuilding the address from its raw bytes drops an IPv6 scope, so fe80::1%eth0 and fe80::1%eth1
// share one key, as do an IPv4 address and its mapped IPv6 form.
QString rateLimitKey(const QHostAddress& address) {
  const QHostAddress plain = unmapIpv4(address);
  if (plain.protocol() == QAbstractSocket::IPv4Protocol) return QHostAddress(plain.toIPv4Address()).toString();
  return QHostAddress(plain.toIPv6Address()).toString();
}

namespace {

bool containsAny(const QString& lowerName, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (lowerName.contains(QLatin1String(word))) return true;
  }
  return false;
}

bool linkLocal(const QHostAddress& address) {
  if (address.isLinkLocal()) return true;
  // Wider than isLinkLocal(): any IPv6 address whose first byte is fe counts, so fec0:: addresses
  // are left out as well.
  return address.protocol() == QAbstractSocket::IPv6Protocol && address.toIPv6Address()[0] == 0xfe;
}

}  // namespace

QStringList selectPairingHosts(const QList<NetworkInterfaceInfo>& interfaces, const std::optional<std::set<int>>& connected) {
  QStringList lists[4];  // preferred IPv4, other IPv4, preferred IPv6, other IPv6
  for (const NetworkInterfaceInfo& nic : interfaces) {
    const QString name = nic.name.toLower();
    // Must come before the preferred test: "vEthernet (WSL)" contains "ethernet" too and would
    // otherwise rank among the best. The words are matched anywhere in the lower-cased name, so
    // they must be lower case themselves.
    if (containsAny(name, {"vethernet", "hyper-v", "wsl", "virtualbox", "vmware", "docker", "loopback", "bluetooth",
                           "tailscale", "zerotier", "npcap", "tap", "tun", "vpn", "pseudo"})) {
      continue;
    }
    // Without a set, no interface is filtered here; an empty set filters out every one.
    if (connected && !connected->contains(nic.index)) continue;
    const bool preferred = containsAny(name, {"wi-fi", "wifi", "wlan", "wireless", "ethernet"});
    for (const QHostAddress& raw : nic.addresses) {
      const QHostAddress address = unmapIpv4(raw);
      if (!sync::isLocalSource(address) || address.isLoopback() || linkLocal(address)) continue;
      const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
      // The index is the rank: IPv4 on Wi-Fi is 0 + 0, IPv4 on an unrecognised interface 0 + 1,
      // IPv6 on Wi-Fi 2 + 0.
      lists[(v4 ? 0 : 2) + (preferred ? 0 : 1)] << QHostAddress(address).toString();
    }
  }
  QStringList hosts;
  for (const QStringList& list : lists) {
    for (const QString& host : list) {
      if (!hosts.contains(host)) hosts << host;
    }
  }
  // With three IPv4 and two IPv6 addresses, the three IPv4 and the better-ranked IPv6 one remain.
  return hosts.mid(0, 4);
}

QList<NetworkInterfaceInfo> listInterfaces() {
  QList<NetworkInterfaceInfo> out;
  for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
    const QString name = nic.name();
    if (nic.type() == QNetworkInterface::Loopback || nic.type() == QNetworkInterface::Virtual) continue;
    // Bridges and virtual pairs carry containers and machines, not phones.
    if (name.startsWith("br-") || name.startsWith("virbr") || name.startsWith("veth") || name.startsWith("docker")) continue;
    // Linux names such as wlp3s0 or eno1 contain none of the words selectPairingHosts prefers, so
    // the type is appended: "eno1 ethernet" is then recognised.
    QString kind;
    switch (nic.type()) {
      case QNetworkInterface::Wifi: kind = QStringLiteral(" wi-fi"); break;
      case QNetworkInterface::Ethernet: kind = QStringLiteral(" ethernet"); break;
      default: break;
    }
    NetworkInterfaceInfo info{nic.humanReadableName() + kind, nic.index(), {}};
    for (const QNetworkAddressEntry& entry : nic.addressEntries()) info.addresses << entry.ip();
    out << info;
  }
  return out;
}

ConnectedIndexCache::ConnectedIndexCache(Source source, std::shared_ptr<clock::Clock> clock)
    : source_(std::move(source)), clock_(std::move(clock)) {}

QCoro::Task<std::optional<std::set<int>>> ConnectedIndexCache::get() {
  const qint64 now = clock_->nowMs();
  // The check for a clock set back matters: the age would be negative, hence below kKeepMs, and
  // the old answer would stay until the clock caught up. A stored nullopt counts as an answer too,
  // since askedAtMs_ tells whether there is one.
  if (askedAtMs_ && now >= *askedAtMs_ && now - *askedAtMs_ < kKeepMs) co_return answer_;
  auto asking = source_();
  std::optional<std::set<int>> answer = co_await std::move(asking);
  answer_ = answer;
  // The age counts from the answer's arrival, so a slow query does not use up its own keeping
  // time. If the source throws, neither field changes and the next call asks again.
  askedAtMs_ = clock_->nowMs();
  co_return answer;
}

QCoro::Task<QStringList> currentPairingHosts() {
  // A run kept to loopback pairs its phones there: the loopback address is
  // its network, and it offers no real network's address.
  if (qEnvironmentVariableIsSet("VN_TEST_LOOPBACK_ONLY")) co_return QStringList{QHostAddress(QHostAddress::LocalHost).toString()};
  // Static, so that all calls share one cached answer; a cache made per call would never be
  // reused.
  static ConnectedIndexCache cache([] { return firewall::connectedInterfaceIndexes(); }, clock::systemClock());
  const QList<NetworkInterfaceInfo> interfaces = listInterfaces();
  auto asking = cache.get();
  const std::optional<std::set<int>> connected = co_await std::move(asking);
  co_return selectPairingHosts(interfaces, connected);
}

QMap<QString, QString> bonjourTxt(const QString& desktopId, const sync::SpkiFingerprint& fingerprint,
                                  const QStringList& hosts) {
  return {{"id", desktopId}, {"v", "1"}, {"fp", fingerprint.txtPrefix()}, {"ips", hosts.join(u',')}};
}

// A DNS label holds at most 63 bytes, so the length is counted in UTF-8 and cut between
// characters. Forty "é" take 80 bytes; the 32nd would make 64, so 31 of them remain.
QString bonjourInstanceName(const QString& name) {
  int bytes = 0;
  for (qsizetype i = 0; i < name.size();) {
    // Both halves of a surrogate pair are taken together; a cut between them would leave half a
    // character, and each half alone would be measured wrongly.
    const qsizetype step = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
    bytes += int(name.mid(i, step).toUtf8().size());
    if (bytes > 63) {
      QString cut = name.first(i);
      while (!cut.isEmpty() && cut.back().isSpace()) cut.chop(1);
      return cut;
    }
    i += step;
  }
  return name;
}

QString pcDisplayName(const QString& hostName) { return cleanDisplayName(hostName, QStringLiteral("Linux PC")); }

QStringList ipv4Only(const QStringList& hosts) {
  QStringList out;
  for (const QString& host : hosts) {
    // Text that is not an address parses to a null QHostAddress, which has no IPv4 protocol, so it
    // is dropped as well.
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv4Protocol) out << host;
  }
  return out;
}

QList<QHostAddress> announceTargets(const QString& host) {
  const QHostAddress source(host);
  if (source.protocol() != QAbstractSocket::IPv4Protocol) return {};
  QHostAddress directed((source.toIPv4Address() & 0xffffff00u) | 0xffu);
  // The interface's real broadcast where it knows one: on a /16 the /24 rule
  // would hit an ordinary host, on a /25 it is off the network.
  for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
    for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
      if (entry.ip() == source && !entry.broadcast().isNull()) directed = entry.broadcast();
    }
  }
  return {QHostAddress(QHostAddress::Broadcast), directed};
}

UdpAnnouncer::UdpAnnouncer(Targets targets, int port) : targets_(std::move(targets)), port_(port) {}

// Tries every source and target before judging the outcome. One datagram sent makes the call
// succeed; if none got out, the first failure is thrown.
QCoro::Task<void> UdpAnnouncer::send(sync::AnnouncePacket packet, QStringList hosts) {
  if (*closed_) co_return;
  const QByteArray bytes = packet.encode();
  QStringList sources;
  for (const QString& host : ipv4Only(hosts)) {
    if (!sources.contains(host)) sources << host;
  }
  if (sources.isEmpty()) throw std::runtime_error("No IPv4 address to announce from");
  const bool loopbackOnly = qEnvironmentVariableIsSet("VN_TEST_LOOPBACK_ONLY");
  std::exception_ptr failure;
  bool sent = false;
  for (const QString& host : sources) {
    QUdpSocket socket;
    try {
      // Binding to the host's own address makes it the source address that receivers see. Port 0
      // lets the system choose a free port.
      if (!socket.bind(QHostAddress(host), 0, QUdpSocket::ShareAddress)) {
        throw std::runtime_error(("Announce bind failed: " + socket.errorString()).toStdString());
      }
      // A TTL of 1 keeps routers from passing the packet on, and without SO_BROADCAST the system
      // refuses to send to a broadcast address. Both are set after the bind because the socket has
      // no descriptor before it.
      const int ttl = 1;
      const int on = 1;
      const auto fd = socket.socketDescriptor();
      ::setsockopt(int(fd), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
      ::setsockopt(int(fd), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
      for (const QHostAddress& target : targets_(host)) {
        if (loopbackOnly && !target.isLoopback()) {
          if (!failure) failure = std::make_exception_ptr(std::runtime_error("Announce refused: not loopback"));
          continue;
        }
        if (socket.writeDatagram(bytes, target, quint16(port_)) != bytes.size()) {
          if (!failure) failure = std::make_exception_ptr(std::runtime_error("Announce not sent"));
          continue;
        }
        sent = true;
      }
    } catch (...) {
      // Caught inside the loop so that one unusable host does not keep the remaining ones from
      // announcing.
      if (!failure) failure = std::current_exception();
    }
  }
  if (*closed_ || !failure) co_return;
  if (!sent) std::rethrow_exception(failure);
  // With two hosts, of which one fails to bind and the other sends, this writes one log entry and
  // returns normally. Later partial failures of the same announcer are not logged.
  if (!warned_) {
    warned_ = true;
    diagnostics::AppLog::event(QStringLiteral("phone.announce"),
                               "phone.announce: some hosts or targets failed (" +
                                   diagnostics::AppLog::errorTypeName(failure) + ")",
                               diagnostics::AppLogLevel::info);
  }
}

RegistrationAdvertiser::RegistrationAdvertiser(Factory factory, AdvertiserCallbacks callbacks,
                                               std::shared_ptr<clock::Clock> clock)
    : factory_(std::move(factory)), callbacks_(std::move(callbacks)), clock_(std::move(clock)) {}

RegistrationAdvertiser::~RegistrationAdvertiser() {
  // Ended before the stop, so that anything the stop sets off, and any coroutine waking later,
  // sees the end and leaves this object alone.
  liveness_.end();
  stopCurrent();
}

void RegistrationAdvertiser::stopCurrent() {
  if (!current_) return;
  // current_ is emptied before stop() runs, so a failure signalled during the stop no longer comes
  // from the current registration and is ignored.
  std::shared_ptr<dnssd::DnsSdRegistration> old = std::move(current_);
  old->stop();
}

// Waits for the gate or the limit, whichever comes first. The gate is held by value because the
// wait itself uses raw pointers.
QCoro::Task<bool> gateOpenedWithin(std::shared_ptr<async::AsyncGate> gate, std::shared_ptr<clock::Clock> clock,
                                   std::chrono::milliseconds limit) {
  if (gate->isOpen()) co_return true;
  auto timeUp = std::make_shared<async::AsyncGate>();
  std::unique_ptr<clock::ClockTimer> timer = clock->createTimer();
  timer->start(limit, [timeUp] { timeUp->open(); });
  auto waiting = async::waitForAny({gate.get(), timeUp.get()});
  co_await std::move(waiting);
  timer->stop();
  // Asks the gate itself, not which of the two woke the wait, so a gate that opened together with
  // the limit still counts as in time.
  co_return gate->isOpen();
}

QCoro::Task<void> RegistrationAdvertiser::advertise(QString instanceName, int port, QMap<QString, QString> txt) {
  // Numbered at the call, before queueing. If calls 1, 2 and 3 are all waiting, 1 and 2 find
  // generation_ at 3 when their turn comes and give up, and only 3 registers.
  const quint64 generation = ++generation_;
  const auto run = liveness_.run();
  std::unique_ptr<async::SerialChain::Turn> turn = queue_.take();
  auto waited = turn->wait();
  co_await std::move(waited);
  if (run.ended()) co_return;
  // Comes before the generation check, so even an overruled call withdraws the old registration.
  stopCurrent();
  if (generation != generation_) co_return;  // a later advertise or stop took over
  std::shared_ptr<dnssd::DnsSdRegistration> handle =
      factory_(bonjourInstanceName(instanceName), QString::fromLatin1(kServiceType), port, std::move(txt));
  dnssd::DnsSdRegistration* raw = handle.get();
  // Shared between this coroutine and the signal handler, which can outlive it. One denial may
  // arrive both as a signal and as an error from the start, and `denied` lets only the first
  // through.
  auto denied = std::make_shared<bool>(false);
  auto failed = std::make_shared<bool>(false);
  // Refuses the registration at most once.
  auto refuse = [this, run, denied] {
    if (!run.ended() && !std::exchange(*denied, true) && callbacks_.policyDenied) callbacks_.policyDenied();
  };
  // The handler holds the raw pointer, since a shared one stored in the registration's own
  // connection would keep it alive for good. With `raw` as context, the connection ends with the
  // registration.
  QObject::connect(raw, &dnssd::DnsSdRegistration::failed, raw,
                   [this, raw, run, failed, refuse](const dnssd::DnsSdError& e) {
                     if (run.ended() || (current_.get() != raw && starting_ != raw)) return;
                     *failed = true;
                     if (isLocalNetworkPolicyDenied(QVariant(QString::fromUtf8(e.what())))) {
                       refuse();
                     } else if (callbacks_.failed) {
                       callbacks_.failed(e.type());
                     }
                   });
  // Set before the start, because a failure signalled during it comes while current_ is still
  // empty and would otherwise be filtered out.
  starting_ = raw;
  // The registration is passed as a parameter, not captured: parameters are kept in the
  // coroutine's frame, while captures vanish with the temporary lambda at the first suspension.
  async::SharedTask<bool> started([](std::shared_ptr<dnssd::DnsSdRegistration> h) -> QCoro::Task<bool> {
    auto starting = h->start();
    co_await std::move(starting);
    co_return true;
  }(handle));
  auto within = gateOpenedWithin(started.gate(), clock_, kStartLimit);
  const bool inTime = co_await std::move(within);
  if (run.ended()) co_return;
  if (starting_ == raw) starting_ = nullptr;
  if (!inTime) {
    // Should the start still complete, the registration is withdrawn then.
    [](async::SharedTask<bool> late, std::shared_ptr<dnssd::DnsSdRegistration> h) -> QCoro::Task<void> {
      try {
        auto result = late.wait();
        co_await std::move(result);
        h->stop();
      } catch (...) {
        diagnostics::ignoreFailure("phone.bonjour.lateStop");
      }
    }(started, handle);
    // Stops what exists now; the watcher above stops it again should the start complete
    // afterwards.
    handle->stop();
    throw dnssd::DnsSdError(QStringLiteral("DnsSdError.timeout"), QStringLiteral("DNS-SD start took over 5 s"));
  }
  try {
    auto result = started.wait();
    co_await std::move(result);
  } catch (const dnssd::DnsSdError& e) {
    handle->stop();
    // A policy denial is reported through the callback and the call ends normally; every other
    // start error reaches the caller.
    if (!isLocalNetworkPolicyDenied(QVariant(QString::fromUtf8(e.what())))) throw;
    refuse();
    co_return;
  } catch (...) {
    handle->stop();
    throw;
  }
  // Kept even if a failure was signalled during the start, so the next advertise or stop still
  // withdraws it. It is stored before the callback, which may call back into this object.
  current_ = std::move(handle);
  // A registration that reported a failure while it started is not announced.
  if (!*failed && callbacks_.started) callbacks_.started();
}

QCoro::Task<void> RegistrationAdvertiser::stop() {
  ++generation_;  // a queued advertise gives up
  auto done = std::make_shared<async::AsyncGate>();
  // The stop keeps its place in the queue and goes on there; the caller
  // waits for it 2 s at most.
  [](std::unique_ptr<async::SerialChain::Turn> turn, RegistrationAdvertiser* self, async::Liveness::Run run,
     std::shared_ptr<async::AsyncGate> done) -> QCoro::Task<void> {
    // `self` may be gone after this wait, hence the liveness check before it is used. The gate is
    // shared and can be opened either way.
    auto waited = turn->wait();
    co_await std::move(waited);
    if (!run.ended()) self->stopCurrent();
    done->open();
  }(queue_.take(), this, liveness_.run(), done);
  // Running out of time is no error: stop() returns, and the withdrawal still happens when its
  // turn comes.
  auto within = gateOpenedWithin(done, clock_, kStopLimit);
  co_await std::move(within);
}

RegistrationAdvertiser::Factory avahiRegistrations() {
  return [](QString name, QString type, int port, QMap<QString, QString> txt) {
    return dnssd::avahiRegistration(std::move(name), std::move(type), port, std::move(txt));
  };
}

}  // namespace vn::phonelink
