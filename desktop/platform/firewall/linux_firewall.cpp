// The Linux firewall readers and the service that asks them in turn.
#include "desktop/platform/firewall/linux_firewall.h"

#include "desktop/platform/firewall/process_output.h"
#include "desktop/platform/firewall/windows_firewall.h"
#include "desktop/platform/firewall/windows_system.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QNetworkInterface>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <array>

namespace vn::firewall {
namespace {

constexpr int kPortCount = kPhoneLastPort - kPhoneFirstPort + 1;

// What has been decided for each phone port: open, closed or not yet.
using PortVerdicts = std::array<std::optional<bool>, kPortCount>;

bool allOpen(const PortVerdicts& ports, bool otherwise) {
  for (const auto& port : ports) {
    if (!port.value_or(otherwise)) return false;
  }
  return true;
}

// Decides the ports not yet decided that `covers` names.
template <typename Covers>
void decide(PortVerdicts& ports, Covers covers, bool open) {
  for (int i = 0; i < kPortCount; ++i) {
    if (!ports[static_cast<size_t>(i)] && covers(kPhoneFirstPort + i)) ports[static_cast<size_t>(i)] = open;
  }
}

// "53917", "53917-53927" (firewalld) or "53917:53927" (ufw).
std::optional<std::pair<int, int>> portRange(const QString& text) {
  static const QRegularExpression range(QStringLiteral("^(\\d+)(?:[-:](\\d+))?$"));
  const auto m = range.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const int first = m.captured(1).toInt();
  const int last = m.captured(2).isEmpty() ? first : m.captured(2).toInt();
  return std::pair{first, last};
}

// ---- ufw

// The ports a rule's "To" names: every port for "Anywhere" or an address
// alone, none for a UDP rule or an application profile.
std::optional<std::vector<std::pair<int, int>>> ufwTarget(QString to) {
  to.remove(QStringLiteral("(v6)"));
  const QStringList words = to.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  static const QRegularExpression portSpec(QStringLiteral("^[\\d,:]+(?:/(tcp|udp))?$"));
  for (const QString& word : words) {
    const auto m = portSpec.match(word);
    if (!m.hasMatch()) continue;
    if (m.captured(1) == QLatin1String("udp")) return std::nullopt;
    std::vector<std::pair<int, int>> ranges;
    for (const QString& item : word.section(QLatin1Char('/'), 0, 0).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      if (const auto r = portRange(item)) ranges.push_back(*r);
    }
    return ranges;
  }
  static const QRegularExpression address(QStringLiteral("^(Anywhere|[0-9a-fA-F.:/]+)$"));
  if (words.size() == 1 && address.match(words.front()).hasMatch()) {
    return std::vector<std::pair<int, int>>{{0, 65535}};
  }
  return std::nullopt;
}

// ---- nftables

using nlohmann::json;

bool valueHolds(const json& right, int port);

bool itemHolds(const json& item, int port) {
  if (item.is_number_integer()) return item.get<int>() == port;
  if (item.is_object() && item.contains("range")) {
    const json& r = item["range"];
    return r.is_array() && r.size() == 2 && r[0].is_number_integer() && r[1].is_number_integer() &&
           r[0].get<int>() <= port && port <= r[1].get<int>();
  }
  return false;
}

bool valueHolds(const json& right, int port) {
  if (right.is_object() && right.contains("set") && right["set"].is_array()) {
    for (const json& item : right["set"]) {
      if (itemHolds(item, port)) return true;
    }
    return false;
  }
  return itemHolds(right, port);
}

bool namesWord(const json& right, const char* word) {
  if (right.is_string()) return right.get<std::string>() == word;
  if (right.is_array()) {
    for (const json& item : right) {
      if (namesWord(item, word)) return true;
    }
  }
  if (right.is_object() && right.contains("set")) return namesWord(right["set"], word);
  return false;
}

// Whether a match holds for a new TCP connection to `port`; none when it
// tests something this reader cannot judge, and the rule is passed over.
std::optional<bool> matchHolds(const json& match, int port) {
  const json& left = match.value("left", json());
  const json& right = match.value("right", json());
  const std::string op = match.value("op", std::string("=="));
  std::optional<bool> holds;
  if (left.contains("payload") && left["payload"].value("protocol", "") == "tcp" &&
      left["payload"].value("field", "") == "dport") {
    holds = valueHolds(right, port);
  } else if (left.contains("meta") && left["meta"].value("key", "") == "l4proto") {
    holds = namesWord(right, "tcp");
  } else if (left.contains("ct") && left["ct"].value("key", "") == "state") {
    holds = namesWord(right, "new");
  } else if (left.contains("meta") && (left["meta"].value("key", "") == "iif" ||
                                       left["meta"].value("key", "") == "iifname")) {
    // Phones never come in on loopback; any other interface cannot be told.
    if (!namesWord(right, "lo")) return std::nullopt;
    holds = false;
  } else {
    return std::nullopt;
  }
  return op == "!=" ? !*holds : *holds;
}

// The verdict of one rule for `port`: open, closed, or none when it does not
// decide.
std::optional<bool> ruleVerdict(const json& expressions, int port) {
  if (!expressions.is_array()) return std::nullopt;
  for (const json& e : expressions) {
    if (!e.is_object()) continue;
    if (e.contains("match")) {
      const auto holds = matchHolds(e["match"], port);
      if (!holds || !*holds) return std::nullopt;
    } else if (e.contains("accept")) {
      return true;
    } else if (e.contains("drop") || e.contains("reject")) {
      return false;
    } else if (e.contains("jump") || e.contains("goto") || e.contains("return")) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

struct InputChain {
  bool policyAccepts = true;
  std::vector<json> rules;
};

}  // namespace

bool firewalldPortsOpen(const QString& listedPorts) {
  PortVerdicts ports;
  for (const QString& entry : listedPorts.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    if (!entry.endsWith(QLatin1String("/tcp"))) continue;
    const auto r = portRange(entry.chopped(4));
    if (r) decide(ports, [&](int port) { return r->first <= port && port <= r->second; }, true);
  }
  return allOpen(ports, false);
}

PortsOpen ufwPortsOpen(const QString& status) {
  const QStringList lines = status.split(QLatin1Char('\n'));
  bool active = false;
  bool defaultAllows = false;
  bool inRules = false;
  PortVerdicts ports;
  static const QRegularExpression incoming(QStringLiteral("(\\w+) \\(incoming\\)"));
  static const QRegularExpression columns(QStringLiteral("\\s{2,}"));
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1String("Status:"))) active = line.endsWith(QLatin1String(" active"));
    if (line.startsWith(QLatin1String("Default:"))) {
      defaultAllows = incoming.match(line).captured(1) == QLatin1String("allow");
    }
    if (line.startsWith(QLatin1String("--"))) {
      inRules = true;
      continue;
    }
    if (!inRules || line.isEmpty()) continue;
    const QStringList cols = line.split(columns, Qt::SkipEmptyParts);
    if (cols.size() < 2 || cols[1].endsWith(QLatin1String("OUT")) || cols[1].endsWith(QLatin1String("FWD"))) continue;
    const auto target = ufwTarget(cols[0]);
    if (!target) continue;
    const bool open = cols[1].startsWith(QLatin1String("ALLOW")) || cols[1].startsWith(QLatin1String("LIMIT"));
    decide(ports, [&](int port) {
      for (const auto& [first, last] : *target) {
        if (first <= port && port <= last) return true;
      }
      return false;
    }, open);
  }
  if (!active) return std::nullopt;
  return allOpen(ports, defaultAllows);
}

PortsOpen nftPortsOpen(const QString& rulesetJson) {
  const json root = cappedjson::readCappedJson(rulesetJson.trimmed().toUtf8()).value;
  if (!root.is_object() || !root.contains("nftables") || !root["nftables"].is_array()) return std::nullopt;
  std::map<std::string, InputChain> chains;
  auto keyOf = [](const json& o, const char* nameKey) {
    return o.value("family", std::string()) + '\n' + o.value("table", std::string()) + '\n' +
           o.value(nameKey, std::string());
  };
  for (const json& item : root["nftables"]) {
    if (!item.is_object()) continue;
    if (item.contains("chain") && item["chain"].is_object()) {
      const json& c = item["chain"];
      const std::string family = c.value("family", std::string());
      if (c.value("hook", std::string()) != "input" || !(family == "ip" || family == "ip6" || family == "inet")) {
        continue;
      }
      chains[keyOf(c, "name")].policyAccepts = c.value("policy", std::string("accept")) == "accept";
    } else if (item.contains("rule") && item["rule"].is_object()) {
      const json& r = item["rule"];
      const auto chain = chains.find(keyOf(r, "chain"));
      if (chain != chains.end()) chain->second.rules.push_back(r.value("expr", json()));
    }
  }
  for (const auto& [key, chain] : chains) {
    for (int port = kPhoneFirstPort; port <= kPhoneLastPort; ++port) {
      std::optional<bool> verdict;
      for (const json& rule : chain.rules) {
        if ((verdict = ruleVerdict(rule, port))) break;
      }
      if (!verdict.value_or(chain.policyAccepts)) return false;
    }
  }
  return true;
}

LinuxFirewallOps LinuxFirewallOps::real() {
  return {
      [](const QString& name) {
        const QString onPath = QStandardPaths::findExecutable(name);
        if (!onPath.isEmpty()) return onPath;
        return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
      },
      [](QString executable, QStringList arguments, std::chrono::milliseconds limit) {
        return firewall::runForOutput(std::move(executable), std::move(arguments), limit);
      },
      [](const QString& address) {
        for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
          for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().toString() == address) return iface.name();
          }
        }
        return QString();
      },
  };
}

LinuxFirewall::LinuxFirewall(LinuxFirewallOps ops, std::chrono::milliseconds limit)
    : ops_(std::move(ops)), limit_(limit) {}

QCoro::Task<std::optional<QString>> LinuxFirewall::run(const QString& program, QStringList arguments) {
  co_return co_await ops_.runForOutput(program, std::move(arguments), limit_);
}

QCoro::Task<PortsOpen> LinuxFirewall::firewalld(const QString& program, std::optional<QString> address) {
  const auto state = co_await run(program, QStringList(QStringLiteral("--state")));
  if (!state || state->trimmed() != QLatin1String("running")) co_return std::nullopt;
  std::optional<QString> zone;
  const QString iface = address ? ops_.interfaceNameOf(*address) : QString();
  if (!iface.isEmpty()) zone = co_await run(program, QStringList(QStringLiteral("--get-zone-of-interface=") + iface));
  if (!zone) zone = co_await run(program, QStringList(QStringLiteral("--get-default-zone")));
  if (!zone || zone->trimmed().isEmpty()) co_return std::nullopt;
  const QString name = zone->trimmed();
  // The trusted zone lets every connection in.
  if (name == QLatin1String("trusted")) co_return true;
  const auto ports = co_await run(program, QStringList() << QStringLiteral("--zone=") + name << QStringLiteral("--list-ports"));
  if (!ports) co_return std::nullopt;
  co_return firewalldPortsOpen(*ports);
}

QCoro::Task<FirewallStatus> LinuxFirewall::check(std::optional<QString> address) {
  auto verdictOf = [](bool open) {
    return FirewallStatus{open ? FirewallVerdict::allowed : FirewallVerdict::blocked, std::nullopt};
  };
  try {
    PortsOpen open;
    if (const QString fw = ops_.findProgram(QStringLiteral("firewall-cmd")); !fw.isEmpty()) {
      open = co_await firewalld(fw, address);
    }
    if (const QString ufw = ops_.findProgram(QStringLiteral("ufw")); !open && !ufw.isEmpty()) {
      const auto status = co_await run(ufw, QStringList() << QStringLiteral("status") << QStringLiteral("verbose"));
      if (status) open = ufwPortsOpen(*status);
    }
    if (const QString nft = ops_.findProgram(QStringLiteral("nft")); !open && !nft.isEmpty()) {
      const auto ruleset = co_await run(nft, QStringList() << QStringLiteral("-j") << QStringLiteral("list") << QStringLiteral("ruleset"));
      if (ruleset) open = nftPortsOpen(*ruleset);
    }
    co_return open ? verdictOf(*open) : FirewallStatus::unknown();
  } catch (...) {
    co_return FirewallStatus::unknown();
  }
}

QCoro::Task<std::optional<quint32>> LinuxFirewall::allow(NetworkCategory) { co_return std::nullopt; }

std::shared_ptr<FirewallService> realFirewall() {
  if (auto windows = realWindowsFirewall()) return windows;
  return std::make_shared<LinuxFirewall>();
}

}  // namespace vn::firewall
