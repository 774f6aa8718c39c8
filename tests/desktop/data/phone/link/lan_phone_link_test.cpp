// The real phone link with a real loopback server, the in-memory secret
// store, stated addresses and a clock moved by hand: when it listens, the
// published state, the announcements a paired phone gets, bind retries and
// a replaced identity.
#include "desktop/data/phone/link/lan_phone_link.h"
#include "desktop/data/phone/link/mock_phone_link.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "shared/core/sync/link/base64url.h"
#include "shared/core/sync/link/pairing_link.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/phone/phone_tls_client.h"
#include "tests/support/await_task.h"
#include "tests/support/next_turn.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vn::phonelink {
namespace {

using namespace std::chrono_literals;

struct FakeAdvertiser : DnsSdAdvertiser {
  QCoro::Task<void> advertise(QString name, int port, QMap<QString, QString> txt) override {
    ads.push_back({name, port, txt});
    co_return;
  }
  QCoro::Task<void> stop() override {
    ++stops;
    co_return;
  }
  struct Ad {
    QString name;
    int port;
    QMap<QString, QString> txt;
  };
  std::vector<Ad> ads;
  int stops = 0;
};

struct LinkFixture : ::testing::Test {
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(1'800'000'000'000);
  std::shared_ptr<platform::MemorySecretBackend> backend = std::make_shared<platform::MemorySecretBackend>();
  std::shared_ptr<DeviceSecretStore> secrets = std::make_shared<DeviceSecretStore>(backend);
  std::shared_ptr<FakeAdvertiser> advertiser = std::make_shared<FakeAdvertiser>();
  QStringList hosts{"127.0.0.1"};
  int hostReads = 0;  // each tick that keeps the link listening reads the addresses
  int port = testing::freePort();
  std::unique_ptr<LanPhoneLink> link;
  std::function<QCoro::Task<std::shared_ptr<PhoneJobsService>>()> createJobs;
  // More of the setup, for fixtures built on this one.
  std::function<void(LanPhoneLinkSetup&)> adjust;

  void make() {
    LanPhoneLinkSetup s;
    s.secrets = secrets;
    s.serverFactory = [this](ApiHandler handler) {
      LanServerOptions options;
      options.ports = {port};
      options.targets = {QHostAddress(QHostAddress::LocalHost)};
      return std::make_unique<LanServer>(std::move(handler), nullptr, options);
    };
    // A copy: the task's result is moved out of what co_return names.
    s.pairingHosts = [this]() -> QCoro::Task<QStringList> {
      ++hostReads;
      QStringList copy = hosts;
      co_return copy;
    };
    // No announcer unless a test adjusts the setup: the default one sends to
    // a fixed port, which tests never take.
    s.advertiser = advertiser;
    s.desktopName = "Study PC";
    s.jobs.jobLanguages = [] { return QStringList{"en"}; };
    s.clock = clock;
    s.jobs.create = createJobs;
    if (adjust) adjust(s);
    link = std::make_unique<LanPhoneLink>(std::move(s));
  }
  void TearDown() override {
    if (link) test::await(link->shutdown());
  }
  bool listens() { return test::waitUntil([&] { return link->listening(); }, 5s); }
  bool stopped() { return test::waitUntil([&] { return !link->listening(); }, 5s); }
  // A phone pairs through the link's own controller and says hello.
  void pairPhone(const QString& phoneId = "phone-1", const QString& name = "Ann") {
    auto& c = link->controller();
    c.openWindow();
    sync::PairRequest r;
    r.token = *c.currentToken();
    r.phoneId = phoneId;
    r.name = name;
    r.phonePubKey = QByteArray(32, 'k');
    r.platform = "android";
    r.appVersion = "2.0.0";
    const auto answer = test::await(c.pairWithToken(r, QHostAddress("192.168.1.9")));
    test::await(c.hello(c.authenticate("VN " + answer.pairId + ":" + sync::b64urlEncode(answer.pairSecret)), {}));
  }
};

TEST_F(LinkFixture, ListensOnlyWhilePairingIsOpenAndPublishesTheView) {
  make();
  EXPECT_FALSE(link->current().ready);
  EXPECT_EQ(link->current().view, PairingView::closed);
  test::await(link->start());
  EXPECT_TRUE(link->current().ready);
  EXPECT_FALSE(link->listening());  // nothing paired, nothing to pair

  test::await(link->openPairingView());
  ASSERT_TRUE(link->listening());
  const PhoneLinkState& open = link->current();
  EXPECT_EQ(open.view, PairingView::showingCode);
  EXPECT_EQ(open.port, port);
  EXPECT_EQ(open.host, "127.0.0.1");
  ASSERT_TRUE(open.pairingLink);
  EXPECT_TRUE(open.pairingLink->contains("t=" + *link->controller().currentToken()));
  // The DNS-SD record carries the pin's first 16 hex digits.
  ASSERT_FALSE(advertiser->ads.empty());
  EXPECT_EQ(advertiser->ads.back().name, "Study PC");
  EXPECT_EQ(advertiser->ads.back().txt["v"], "1");
  EXPECT_EQ(advertiser->ads.back().txt["ips"], "127.0.0.1");
  testing::TlsClient phone(port);
  ASSERT_TRUE(test::waitUntil([&] { return phone.socket.isEncrypted(); }));
  const auto pin = sync::SpkiFingerprint::ofCertificateDer(phone.socket.peerCertificate().toDer());
  EXPECT_EQ(advertiser->ads.back().txt["fp"], pin.txtPrefix());

  // No address: the code cannot be offered.
  hosts.clear();
  clock->advance(15s);  // a tick refreshes the addresses
  ASSERT_TRUE(test::waitUntil([&] { return link->current().view == PairingView::noNetwork; }));
  EXPECT_FALSE(link->current().pairingLink);
  EXPECT_FALSE(link->renewLink());

  link->closePairingView();
  EXPECT_TRUE(stopped());
  EXPECT_EQ(link->current().view, PairingView::closed);
}

TEST_F(LinkFixture, ARunKeptToLoopbackShowsTheCodeOfItsListeningServer) {
  // The machine's own addresses, as the app reads them, in a run kept to
  // loopback: its server listens there, so there is a network to offer.
  struct LoopbackOnly {
    const bool wasSet = qEnvironmentVariableIsSet("VN_TEST_LOOPBACK_ONLY");
    const QByteArray before = qgetenv("VN_TEST_LOOPBACK_ONLY");
    LoopbackOnly() { qputenv("VN_TEST_LOOPBACK_ONLY", "1"); }
    ~LoopbackOnly() { wasSet ? void(qputenv("VN_TEST_LOOPBACK_ONLY", before)) : void(qunsetenv("VN_TEST_LOOPBACK_ONLY")); }
  } loopbackOnly;
  adjust = [](LanPhoneLinkSetup& s) { s.pairingHosts = currentPairingHosts; };
  make();
  test::await(link->openPairingView());
  ASSERT_TRUE(link->listening());
  const PhoneLinkState open = link->current();
  EXPECT_EQ(open.view, PairingView::showingCode) << "not \"isn't on a network\" while the server listens";
  EXPECT_EQ(open.host, "127.0.0.1");
  ASSERT_TRUE(open.pairingLink);
  EXPECT_TRUE(open.pairingLink->contains("127.0.0.1"));
}

TEST_F(LinkFixture, APairedPhoneKeepsItListeningAndAForgottenOneForThirtyDays) {
  make();
  test::await(link->openPairingView());
  ASSERT_TRUE(listens());
  pairPhone();
  ASSERT_TRUE(link->current().paired);
  EXPECT_EQ(link->current().paired->name, "Ann");
  EXPECT_TRUE(link->current().undoUntil);
  EXPECT_FALSE(link->controller().windowOpen());  // the hello closed the window
  int reads = hostReads;
  clock->advance(15s);
  EXPECT_GT(hostReads, reads) << "the tick kept the link on";
  ASSERT_TRUE(test::nextTurn());
  EXPECT_TRUE(link->listening());  // paired: still listening with the view closed

  test::await(link->forgetPhone());
  EXPECT_FALSE(link->current().paired);
  // The 29 days pass as a sleep, then a tick and the next: walking them tick
  // by tick would fire 167,000 ticks for the same decision.
  clock->sleep(29 * 24h);
  reads = hostReads;
  clock->advance(15s);
  EXPECT_GT(hostReads, reads) << "the tick kept the link on";
  ASSERT_TRUE(test::nextTurn());
  EXPECT_TRUE(link->listening());
  clock->advance(24h);  // the 30 days are over: the next tick stops it
  EXPECT_TRUE(stopped());
}

// A start whose restore of the stored pairing fails gives its caller no
// error, is logged by type under "phone.start", and leaves the link not
// ready and not listening though a phone is paired; the pairing view opened
// meanwhile tries again and, failing too, shows the server error; the next
// start tries once more and brings the paired phone back, listening.
TEST_F(LinkFixture, AFailedRestoreFailsTheStartAndTheNextOneTriesAgain) {
  make();
  test::await(link->openPairingView());
  ASSERT_TRUE(listens());
  pairPhone();
  ASSERT_TRUE(link->current().paired);
  test::await(link->shutdown());
  link.reset();

  QTemporaryDir logs;
  std::optional<test::ScopedAppLog> log;
  log.emplace(logs.path());
  const auto startEntries = [&] {
    diagnostics::AppLog::waitForWrites();
    QStringList errors;
    for (const auto& line : test::appLogLines(logs.path())) {
      if (line.is_object() && line.value("feature", "") == "phone.start") errors << QString::fromStdString(line.dump());
    }
    return errors;
  };
  int restores = 0;
  adjust = [&restores](LanPhoneLinkSetup& s) {
    s.beforeRestore = [&restores]() -> QCoro::Task<void> {
      if (++restores <= 2) throw std::runtime_error("the secret service went away");
      co_return;
    };
  };
  port = testing::freePort();
  make();
  test::await(link->start());
  EXPECT_EQ(restores, 1);
  EXPECT_FALSE(link->current().ready);
  EXPECT_FALSE(link->current().paired);
  ASSERT_TRUE(test::nextTurn());
  EXPECT_FALSE(link->listening()) << "nothing restored, nothing to listen for";
  const QStringList logged = startEntries();
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged[0].contains("PhoneLinkFailure(std::runtime_error)")) << logged[0].toStdString();
  EXPECT_FALSE(logged[0].contains("secret service")) << "the error's own text stays out of the log";

  test::await(link->openPairingView());
  EXPECT_EQ(restores, 2);
  EXPECT_EQ(link->current().view, PairingView::serverError);
  EXPECT_FALSE(link->current().ready);
  EXPECT_FALSE(link->listening());
  link->closePairingView();

  test::await(link->start());
  EXPECT_EQ(restores, 3);
  EXPECT_TRUE(link->current().ready);
  ASSERT_TRUE(link->current().paired);
  EXPECT_EQ(link->current().paired->name, "Ann");
  EXPECT_TRUE(listens()) << "the paired phone keeps it listening";
  test::await(link->start());
  EXPECT_EQ(restores, 3) << "a start that went well is not run again";
  EXPECT_EQ(startEntries().size(), 2);
}

TEST_F(LinkFixture, AForgetTimeFarAheadIsDeletedAtStart) {
  // An identity already stored: a first one would void the forget time anyway.
  IdentityStore identities(*secrets, {});
  test::await(identities.loadOrCreate());
  PairedPhoneStore store(*secrets);
  test::await(store.saveLastForgetAtMs(clock->nowMs() - 29LL * 86'400'000));
  make();
  test::await(link->start());
  EXPECT_TRUE(listens());
  test::await(link->shutdown());
  link.reset();

  // Two days ahead of the clock: deleted, and nothing listens.
  test::await(store.saveLastForgetAtMs(clock->nowMs() + 2LL * 86'400'000));
  port = testing::freePort();
  make();
  // The start ends once it has chosen whether to listen; what it posted on
  // the way is handled by the next turn.
  test::await(link->start());
  ASSERT_TRUE(test::nextTurn());
  EXPECT_FALSE(link->listening());
  EXPECT_FALSE(backend->values.contains(kLastForgetKey));
}

TEST_F(LinkFixture, ABindFailureIsRetriedWhileTheViewIsClosed) {
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
  port = holder.serverPort();
  IdentityStore identities(*secrets, {});
  test::await(identities.loadOrCreate());
  PairedPhoneStore store(*secrets);
  test::await(store.saveLastForgetAtMs(clock->nowMs() - 1'000));
  make();
  // The start ends after its bind failed, with the retry armed on the clock.
  test::await(link->start());
  ASSERT_TRUE(test::nextTurn());
  EXPECT_FALSE(link->listening());
  const int armed = clock->activeTimers();
  clock->advance(5s);  // first retry: still busy
  // The retry's timer fired; it is armed again once that bind has failed too.
  ASSERT_TRUE(test::waitUntil([&] { return clock->activeTimers() == armed; }));
  EXPECT_FALSE(link->listening());
  holder.close();
  clock->advance(14s);  // nothing is due yet: no bind is tried
  EXPECT_EQ(clock->activeTimers(), armed);
  EXPECT_FALSE(link->listening());  // the second retry waits 15 s
  clock->advance(1s);
  EXPECT_TRUE(listens());
}

TEST_F(LinkFixture, ARunOfBindRetriesIsLoggedOnceAndTheNextRunOnceMore) {
  QTemporaryDir logs;
  std::optional<test::ScopedAppLog> log;
  log.emplace(logs.path());
  const auto listenEntries = [&] {
    diagnostics::AppLog::waitForWrites();
    int n = 0;
    for (const auto& line : test::appLogLines(logs.path())) n += line.is_object() && line.value("feature", "") == "phone.listen";
    return n;
  };
  auto holder = std::make_unique<QTcpServer>();
  ASSERT_TRUE(holder->listen(QHostAddress::LocalHost, 0));
  port = holder->serverPort();
  // A phone forgotten a moment ago keeps the link wanting to listen with the view closed.
  IdentityStore identities(*secrets, {});
  test::await(identities.loadOrCreate());
  PairedPhoneStore store(*secrets);
  test::await(store.saveLastForgetAtMs(clock->nowMs() - 1'000));
  make();
  int published = 0;
  QObject::connect(link.get(), &PhoneLink::changed, link.get(), [&published](const PhoneLinkState&) { ++published; });
  test::await(link->start());
  ASSERT_TRUE(test::waitUntil([&] { return link->current().view == PairingView::closed && published > 0; }));
  ASSERT_FALSE(link->listening());
  // Each retry tries again (and publishes), after 5, 15, 60 and 60 s; none of them is logged anew.
  for (const auto wait : {5s, 15s, 60s, 60s}) {
    ASSERT_TRUE(test::nextTurn());
    const int before = published;
    clock->advance(wait);
    ASSERT_TRUE(test::waitUntil([&] { return published > before; })) << "the retry after " << wait.count() << " s ran";
    ASSERT_TRUE(test::nextTurn());
    EXPECT_FALSE(link->listening());
  }
  EXPECT_EQ(listenEntries(), 1) << "one entry for the whole run of retries";
  holder.reset();
  clock->advance(60s);
  ASSERT_TRUE(listens());
  EXPECT_EQ(listenEntries(), 1);

  // The forget window ends and the server stops; a later run that fails is a new run with its own entry.
  clock->sleep(31 * 24h);
  clock->advance(15s);
  ASSERT_TRUE(stopped());
  holder = std::make_unique<QTcpServer>();
  ASSERT_TRUE(holder->listen(QHostAddress::LocalHost, quint16(port)));
  test::await(link->openPairingView());
  EXPECT_EQ(link->current().view, PairingView::serverError);
  EXPECT_EQ(listenEntries(), 2);
  link->closePairingView();
  test::await(link->shutdown());
  link.reset();
  log.reset();
}

TEST_F(LinkFixture, OpeningTheViewWhileTheServerCannotBindShowsTheError) {
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
  port = holder.serverPort();
  make();
  test::await(link->openPairingView());
  EXPECT_EQ(link->current().view, PairingView::serverError);
  EXPECT_FALSE(link->controller().windowOpen());
}

TEST_F(LinkFixture, ClosingTheViewWhileItOpensLeavesItClosed) {
  make();
  auto opening = link->openPairingView();
  EXPECT_EQ(link->current().view, PairingView::starting);
  link->closePairingView();
  test::await(std::move(opening));
  EXPECT_EQ(link->current().view, PairingView::closed);
  EXPECT_FALSE(link->controller().windowOpen());
}

TEST_F(LinkFixture, ANewIdentityVoidsEveryStoredPairing) {
  PairedPhoneStore store(*secrets);
  PairedPhoneRecord old;
  old.phoneId = "old-phone";
  old.name = "Old";
  old.pairId = "pair-old";
  old.secretHashB64 = sync::b64urlEncode(QByteArray(32, 'h'));
  old.phonePubKeyB64 = sync::b64urlEncode(QByteArray(32, 'k'));
  old.state = PhoneRecordState::active;
  old.createdAtMs = clock->nowMs() - 1'000;
  test::await(store.save({old}));
  test::await(store.saveLastForgetAtMs(clock->nowMs() - 5'000));
  make();  // no identity stored: the first listen makes one
  test::await(link->start());
  ASSERT_TRUE(test::waitUntil([&] { return !link->controller().active(); }));
  EXPECT_FALSE(backend->values.contains(kPairedPhoneKey));
  EXPECT_FALSE(backend->values.contains(kLastForgetKey));
  EXPECT_TRUE(backend->values.contains("vn.lan.desktopId"));
  EXPECT_TRUE(stopped());  // nothing left to listen for
}

// A phone's request on a new TLS connection from `from`: the status, or 0
// when the connection was refused, cut or not answered.
int phoneCall(int port, const QHostAddress& from, const QByteArray& method, const QByteArray& path,
              const QByteArray& body = {}, const QByteArray& auth = {}, QByteArray* answerBody = nullptr) {
  testing::TlsClient phone(port, from);
  if (!test::waitUntil([&] { return phone.socket.isEncrypted() || phone.socket.state() == QAbstractSocket::UnconnectedState; })) {
    return 0;
  }
  if (!phone.socket.isEncrypted()) return 0;
  QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: desk\r\nVN-Proto: 1\r\n";
  if (!auth.isEmpty()) request += "Authorization: " + auth + "\r\n";
  if (!body.isEmpty()) request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  phone.send(request + "\r\n" + body);
  const std::optional<QByteArray> whole = phone.answer(5s);
  if (!whole) return 0;
  if (answerBody) *answerBody = whole->mid(whole->indexOf("\r\n\r\n") + 4);
  return whole->mid(9, 3).toInt();
}

// A stranger holding every connection it is let in from one address:
// finished handshakes that say nothing, one after another until one is
// refused, then silent sockets on top.
struct ConnectionHog {
  ConnectionHog(int port, const char* address) {
    const QHostAddress from{QString::fromLatin1(address)};
    for (int i = 0; i < 16; ++i) {
      auto client = std::make_unique<testing::TlsClient>(port, from);
      test::waitUntil([&] {
        return client->socket.isEncrypted() || client->socket.state() == QAbstractSocket::UnconnectedState;
      });
      if (!client->socket.isEncrypted()) break;
      idle.push_back(std::move(client));
    }
    for (int i = 0; i < 16; ++i) {
      silent.push_back(std::make_unique<QTcpSocket>());
      silent.back()->bind(from);
      silent.back()->connectToHost("127.0.0.1", quint16(port));
    }
  }
  std::vector<std::unique_ptr<QTcpSocket>> silent;
  std::vector<std::unique_ptr<testing::TlsClient>> idle;
};

// While a stranger on the network holds all the connections it may, from
// one address or from two, a phone on another address pairs and every one
// of its calls is answered, each on a new connection.
TEST_F(LinkFixture, ConnectionHogsNeverLockThePhoneOut) {
  make();
  test::await(link->openPairingView());
  ASSERT_TRUE(listens());
  const QHostAddress phoneAddress("127.0.0.2");
  auto hog = std::make_unique<ConnectionHog>(port, "127.0.0.1");
  EXPECT_EQ(hog->idle.size(), 8u) << "one address holds at most half of the connections";

  const nlohmann::json pair = {{"token", link->controller().currentToken()->toStdString()},
                               {"phoneId", "phone-under-load"},
                               {"name", "Ann"},
                               {"phonePubKey", sync::b64urlEncode(QByteArray(32, 'k')).toStdString()},
                               {"platform", "android"},
                               {"appVersion", "2.0.0"},
                               {"formats", nlohmann::json::array()},
                               {"features", nlohmann::json::array()}};
  QByteArray answered;
  int failed = 0;
  if (phoneCall(port, phoneAddress, "POST", "/v1/pair", QByteArray::fromStdString(pair.dump()), {}, &answered) != 200) {
    ++failed;
  }
  QByteArray auth;
  if (failed == 0) {
    const auto paired = nlohmann::json::parse(answered.toStdString());
    auth = "VN " + QByteArray::fromStdString(paired["pairId"].get<std::string>()) + ":" +
           QByteArray::fromStdString(paired["pairSecret"].get<std::string>());
  }
  for (int i = 0; i < 15; ++i) failed += phoneCall(port, phoneAddress, "GET", "/v1/hello", {}, auth) == 200 ? 0 : 1;

  // A second address fills every place that is left: the phone's new
  // connections take the oldest places that no known phone holds.
  auto other = std::make_unique<ConnectionHog>(port, "127.0.0.3");
  for (int i = 0; i < 15; ++i) failed += phoneCall(port, phoneAddress, "GET", "/v1/hello", {}, auth) == 200 ? 0 : 1;
  EXPECT_EQ(failed, 0) << "of 31 calls of the phone";
  EXPECT_TRUE(link->current().paired);
}

// Announcements sent to a loopback socket, each tagged with the hand-moved
// clock's time when it arrived (the clock stands still while it is read).
struct AnnouncedLinkFixture : LinkFixture {
  QUdpSocket receiver;
  std::vector<qint64> arrivals;  // relative to `origin`
  std::vector<QStringList> ips;
  qint64 origin = 0;

  void SetUp() override {
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    // A packet names a port of the link's own range; no other test listens there.
    port = 0;
    for (int p = sync::kLanPortFirst; p <= sync::kLanPortLast && !port; ++p) {
      QTcpServer probe;
      if (probe.listen(QHostAddress::LocalHost, quint16(p))) port = p;
    }
    ASSERT_NE(port, 0);
    adjust = [this](LanPhoneLinkSetup& s) {
      s.announcer = std::make_shared<UdpAnnouncer>(
          [](const QString&) { return QList<QHostAddress>{QHostAddress::LocalHost}; }, receiver.localPort());
    };
  }
  void drain() {
    while (receiver.hasPendingDatagrams()) {
      const QByteArray data = receiver.receiveDatagram().data();
      arrivals.push_back(clock->nowMs() - origin);
      const auto json = nlohmann::json::parse(data.toStdString());
      QStringList list;
      for (const auto& ip : json.at("ips")) list << QString::fromStdString(ip.get<std::string>());
      ips.push_back(list);
    }
  }
  // Moves the clock on and collects what it sent, once `count` have come in all told.
  void step(std::chrono::milliseconds by, std::size_t count) {
    clock->advance(by);
    EXPECT_TRUE(test::waitUntil([&] {
      drain();
      return arrivals.size() >= count;
    }, 5s)) << arrivals.size() << " of " << count;
  }
};

TEST_F(AnnouncedLinkFixture, APairedPhoneHearsABurstThenEveryThirtySeconds) {
  make();
  test::await(link->openPairingView());
  ASSERT_TRUE(listens());
  clock->advance(3s);  // the open view without a phone announces nothing
  origin = clock->nowMs();
  pairPhone();
  const std::vector<std::pair<std::chrono::milliseconds, qint64>> schedule{
      {0s, 0}, {2s, 2'000}, {3s, 5'000}, {5s, 10'000}, {10s, 20'000}, {30s, 50'000}, {30s, 80'000}, {30s, 110'000}};
  std::vector<qint64> expected;
  for (const auto& [by, at] : schedule) {
    expected.push_back(at);
    step(by, expected.size());
  }
  EXPECT_EQ(arrivals, expected);
  EXPECT_EQ(ips.back(), QStringList{"127.0.0.1"});
  const std::size_t adsBefore = advertiser->ads.size();
  EXPECT_EQ(adsBefore, 1u) << "ticks with the same addresses and no gap advertise nothing new";

  // The computer slept for more than 45 s: the addresses are advertised again and the burst starts over.
  clock->sleep(50s);
  const qint64 woke = clock->nowMs() - origin;
  step(0s, expected.size() + 1);
  ASSERT_TRUE(test::waitUntil([&] { return advertiser->ads.size() == adsBefore + 1; }, 5s));
  const std::size_t atWake = arrivals.size();
  step(2s, atWake + 1);
  step(3s, atWake + 2);
  EXPECT_EQ(arrivals[atWake], woke + 2'000);
  EXPECT_EQ(arrivals[atWake + 1], woke + 5'000);

  // The same addresses in another order are a change: announced at once, in the new order.
  hosts = {"127.0.0.2", "127.0.0.1"};
  const std::size_t beforeReorder = arrivals.size();
  clock->advance(10s);  // a tick in this stretch reads the new list
  ASSERT_TRUE(test::waitUntil([&] {
    drain();
    return !ips.empty() && ips.back() == hosts;
  }, 5s));
  EXPECT_GT(arrivals.size(), beforeReorder);
  EXPECT_EQ(advertiser->ads.back().txt["ips"], "127.0.0.2,127.0.0.1");

  // Forgotten: the announcements stop, and pairing again starts a new burst.
  test::await(link->forgetPhone());
  drain();
  const std::size_t afterForget = arrivals.size();
  clock->advance(2min);
  origin = clock->nowMs();
  pairPhone("phone-2", "Bo");
  // One packet from each of the two addresses now, and none from the two minutes without a phone.
  step(0s, afterForget + 2);
  EXPECT_EQ(arrivals.size(), afterForget + 2) << "nothing was announced while no phone was paired";
  EXPECT_EQ(arrivals[afterForget], 0);
  EXPECT_EQ(arrivals.back(), 0);
}

struct NeverAnswers : DnsSdAdvertiser {
  QCoro::Task<void> advertise(QString, int, QMap<QString, QString>) override { co_return; }
  QCoro::Task<void> stop() override {
    auto gate = gate_;
    co_await qCoro(gate.get(), &async::AsyncGate::done);
  }
  std::shared_ptr<async::AsyncGate> gate_ = std::make_shared<async::AsyncGate>();
};

TEST_F(LinkFixture, ShutdownEndsWhenTheAdvertiserNeverAnswers) {
  auto silent = std::make_shared<NeverAnswers>();
  adjust = [silent](LanPhoneLinkSetup& s) { s.advertiser = silent; };
  make();
  test::await(link->openPairingView());
  ASSERT_TRUE(listens());
  bool done = false;
  auto ending = [](LanPhoneLink* l, bool* flag) -> QCoro::Task<void> {
    co_await l->shutdown();
    *flag = true;
  }(link.get(), &done);
  // The server stops and the pairing records are written; then the wait for
  // the advertiser begins, on the link's clock.
  ASSERT_TRUE(test::waitUntil([&] { return !link->listening(); }));
  for (int i = 0; i < 5; ++i) test::nextTurn();
  clock->advance(1'999ms);
  test::nextTurn();
  EXPECT_FALSE(done) << "the advertiser is given its time first";
  clock->advance(1ms);
  EXPECT_TRUE(test::waitUntil([&] { return done; })) << "the advertiser's stop is not waited for without end";
  EXPECT_FALSE(link->listening());
  QTcpServer again;
  EXPECT_TRUE(again.listen(QHostAddress::LocalHost, quint16(port))) << "the server let its port go";
  silent->gate_->open();
}

TEST(UdpAnnouncer, SendsFromEachIPv4HostAndNeedsOne) {
  QUdpSocket receiver;
  ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
  UdpAnnouncer announcer([](const QString&) { return QList<QHostAddress>{QHostAddress::LocalHost}; },
                         receiver.localPort());
  const sync::AnnouncePacket packet{"desk-1", "0123456789abcdef", 53917, {"127.0.0.1"}};
  test::await(announcer.send(packet, {"fd00::5", "127.0.0.1", "127.0.0.1"}));
  ASSERT_TRUE(test::waitUntil([&] { return receiver.hasPendingDatagrams(); }));
  EXPECT_EQ(receiver.receiveDatagram().data(), packet.encode());
  EXPECT_FALSE(receiver.hasPendingDatagrams());  // one source, sent once
  try {
    test::await(announcer.send(packet, {"fd00::5"}));
    ADD_FAILURE() << "announced without an IPv4 host";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No IPv4 address to announce from");
  }
  announcer.close();
  test::await(announcer.send(packet, {"127.0.0.1"}));
  // A marker sent after it from another socket: once it is in, anything the
  // closed announcer sent would have come before it.
  QUdpSocket marker;
  ASSERT_EQ(marker.writeDatagram("marker", QHostAddress::LocalHost, receiver.localPort()), 6);
  ASSERT_TRUE(test::waitUntil([&] { return receiver.hasPendingDatagrams(); }));
  EXPECT_EQ(receiver.receiveDatagram().data(), "marker");
  EXPECT_FALSE(receiver.hasPendingDatagrams());
}

TEST(Discovery, AddressesOfferedToPhones) {
  const QList<NetworkInterfaceInfo> nics = {
      {"vEthernet (WSL)", 1, {QHostAddress("172.20.0.1")}},
      {"Ethernet 2", 2, {QHostAddress("169.254.3.4"), QHostAddress("fd00::7"), QHostAddress("192.168.1.7")}},
      {"eno1", 3, {QHostAddress("10.0.0.9"), QHostAddress("8.8.4.4"), QHostAddress("::ffff:10.0.0.10")}},
      {"wlan0 wi-fi", 4, {QHostAddress("192.168.1.7"), QHostAddress("172.16.5.5")}},
  };
  EXPECT_EQ(selectPairingHosts(nics, std::nullopt),
            (QStringList{"192.168.1.7", "172.16.5.5", "10.0.0.9", "10.0.0.10"}));
  EXPECT_EQ(selectPairingHosts(nics, std::set<int>{2}), (QStringList{"192.168.1.7", "fd00::7"}));
  EXPECT_EQ(unmapIpv4(QHostAddress("::ffff:10.0.0.7")), QHostAddress("10.0.0.7"));
  EXPECT_EQ(unmapIpv4(QHostAddress("::10.0.0.7")), QHostAddress("::10.0.0.7"));
  EXPECT_EQ(rateLimitKey(QHostAddress("::ffff:10.0.0.7")), "10.0.0.7");
  EXPECT_EQ(rateLimitKey(QHostAddress("10.0.0.7")), "10.0.0.7");
  EXPECT_EQ(bonjourInstanceName(QString(60, u'a') + "   b"), QString(60, u'a'));
  EXPECT_EQ(bonjourInstanceName(QString(62, u'a') + QChar(0x20AC)), QString(62, u'a'));  // 3 bytes would straddle 63
  EXPECT_EQ(pcDisplayName(QString(QChar(0x202E))), "Linux PC");
  EXPECT_EQ(ipv4Only({"192.168.0.7", "fd00::5"}), QStringList{"192.168.0.7"});
  const auto targets = announceTargets("192.0.2.77");
  ASSERT_EQ(targets.size(), 2);
  EXPECT_EQ(targets[0], QHostAddress(QHostAddress::Broadcast));
  EXPECT_TRUE(announceTargets("fd00::5").isEmpty());
}

TEST(DemoPhoneLink, ScriptAndCallLog) {
  MockPhoneLink link;
  EXPECT_TRUE(link.current().ready);
  EXPECT_FALSE(link.renewLink());
  int published = 0;
  QObject::connect(&link, &PhoneLink::changed, [&](const PhoneLinkState&) { ++published; });
  test::await(link.openPairingView());
  EXPECT_EQ(link.current().view, PairingView::showingCode);
  EXPECT_EQ(link.current().port, 53917);
  EXPECT_EQ(link.renewLink(), MockPhoneLink::renewedDemoLink());
  link.closePairingView();
  link.closePairingView();
  test::await(link.removePullPhone("nobody"));
  // Each change is delivered on a later turn of the loop than the call that made it.
  ASSERT_TRUE(test::nextTurn());
  EXPECT_EQ(published, 2);  // the open and the first close
  EXPECT_EQ(link.calls(), (QStringList{"renew", "open", "renew", "close", "close", "removePullPhone:nobody"}));
}

TEST(PhoneLinkProvider, TheDemoLinkByDefault) {
  services::Registry registry;
  EXPECT_NE(std::dynamic_pointer_cast<MockPhoneLink>(registry.read(phoneLinkProvider)), nullptr);
}

TEST(PhoneCanPull, RosterOrANewerApp) {
  PhoneLinkState s;
  EXPECT_FALSE(s.phoneCanPull());
  s.paired = PairedPhoneSummary{"p", "1.3.4", "Ann", "ios", {}, {}};
  EXPECT_FALSE(s.phoneCanPull());
  for (const char* version : {"1.3.5", "1.4.0"}) {
    s.paired->appVersion = version;
    EXPECT_TRUE(s.phoneCanPull()) << version;
  }
  s.paired->appVersion = "1.3";
  EXPECT_FALSE(s.phoneCanPull());
  s.pullPhones.push_back({"p", "Ann", {}, {}});
  EXPECT_TRUE(s.phoneCanPull());
}

}  // namespace
}  // namespace vn::phonelink

namespace vn::phonelink {
namespace {

struct CountingJobs : PhoneJobsService {
  int starts = 0;
  int disposals = 0;
  bool failStart = false;
  QCoro::Task<void> start() override {
    ++starts;
    if (failStart) throw std::runtime_error("cannot load");
    co_return;
  }
  QCoro::Task<void> dispose() override {
    ++disposals;
    co_return;
  }
};

TEST_F(LinkFixture, TheJobSideIsMadeAndStartedOnceAndFlushedAtShutdown) {
  auto jobs = std::make_shared<CountingJobs>();
  int made = 0;
  createJobs = [&]() -> QCoro::Task<std::shared_ptr<PhoneJobsService>> {
    ++made;
    co_return std::shared_ptr<PhoneJobsService>(jobs);
  };
  make();
  test::await(link->start());
  test::await(link->recoverPhoneJobs());
  EXPECT_EQ(test::await(link->startedJobs()), jobs);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(jobs->starts, 1);
  test::await(link->shutdown());
  EXPECT_EQ(jobs->disposals, 1);
  EXPECT_EQ(test::await(link->startedJobs()), nullptr);
  link.reset();
}

// A job side whose start the test holds, and that notes at its disposal
// whether the pairing controller was already disposed.
struct HeldJobs : PhoneJobsService {
  std::shared_ptr<async::AsyncGate> started = std::make_shared<async::AsyncGate>();
  std::function<bool()> controllerDisposed;
  std::optional<bool> controllerDisposedAtDisposal;
  QCoro::Task<void> start() override {
    auto gate = started;
    if (!gate->isOpen()) co_await qCoro(gate.get(), &async::AsyncGate::done);
  }
  QCoro::Task<void> dispose() override {
    controllerDisposedAtDisposal = controllerDisposed();
    co_return;
  }
};

TEST_F(LinkFixture, ShutdownWaitsTwoSecondsAtMostForTheJobSideAndFlushesItBeforeThePairings) {
  auto jobs = std::make_shared<HeldJobs>();
  createJobs = [&]() -> QCoro::Task<std::shared_ptr<PhoneJobsService>> {
    co_return std::shared_ptr<PhoneJobsService>(jobs);
  };
  make();
  jobs->controllerDisposed = [this] { return link->controller().disposed(); };
  // The start waits for the job side, which the test holds.
  auto starting = link->start();
  link->controller().openWindow();
  ASSERT_TRUE(listens());
  bool done = false;
  [](LanPhoneLink* l, bool* d) -> QCoro::Task<void> {
    co_await l->shutdown();
    *d = true;
  }(link.get(), &done);
  // The server stops first; the wait for the job side's run starts with that.
  ASSERT_TRUE(stopped());
  QCoreApplication::processEvents();
  clock->advance(1'999ms);
  QCoreApplication::processEvents();
  EXPECT_FALSE(done);
  EXPECT_FALSE(jobs->controllerDisposedAtDisposal.has_value());
  clock->advance(1ms);
  ASSERT_TRUE(test::waitUntil([&] { return done; }, 5s));
  ASSERT_TRUE(jobs->controllerDisposedAtDisposal.has_value());
  EXPECT_FALSE(*jobs->controllerDisposedAtDisposal) << "the job side is flushed while the pairings still stand";
  EXPECT_TRUE(link->controller().disposed());
  jobs->started->open();
  link.reset();
}

TEST_F(LinkFixture, AJobSideThatFailsIsNotTriedAgainAndPairingGoesOn) {
  auto jobs = std::make_shared<CountingJobs>();
  jobs->failStart = true;
  createJobs = [&]() -> QCoro::Task<std::shared_ptr<PhoneJobsService>> {
    co_return std::shared_ptr<PhoneJobsService>(jobs);
  };
  make();
  test::await(link->recoverPhoneJobs());
  EXPECT_TRUE(link->current().ready);
  EXPECT_EQ(test::await(link->startedJobs()), nullptr);
  EXPECT_EQ(jobs->starts, 1);
  test::await(link->openPairingView());
  EXPECT_TRUE(link->listening());
}

}  // namespace
}  // namespace vn::phonelink

namespace vn::phonelink {
namespace {

// A started job side that hands the link views and endings and records cancels.
struct RelayingJobs : PhoneJobsService {
  Relay relayed;
  QStringList cancels;
  QCoro::Task<void> start() override { co_return; }
  QCoro::Task<void> dispose() override { co_return; }
  QCoro::Task<void> cancelJob(QString jobId) override {
    cancels << jobId;
    co_return;
  }
  std::shared_ptr<void> relay(Relay r) override {
    relayed = std::move(r);
    return std::make_shared<int>(0);
  }
};

TEST_F(LinkFixture, JobViewsEndingsAndDesktopCancelsGoThroughTheStartedJobSide) {
  auto jobs = std::make_shared<RelayingJobs>();
  createJobs = [&]() -> QCoro::Task<std::shared_ptr<PhoneJobsService>> { co_return std::shared_ptr<PhoneJobsService>(jobs); };
  make();
  test::await(link->start());
  ASSERT_TRUE(jobs->relayed.views);
  std::vector<PhoneLinkEvent> events;
  QObject::connect(link.get(), &PhoneLink::happened, [&](const PhoneLinkEvent& e) { events.push_back(e); });
  PhoneJobView view;
  view.jobId = "j1";
  view.title = "A Book";
  jobs->relayed.views({view}, QSet<QString>{"book-1"});
  EXPECT_EQ(link->current().jobs, std::vector<PhoneJobView>{view});
  EXPECT_EQ(link->current().uploadedBookIds, QSet<QString>{"book-1"});
  jobs->relayed.ended("A Book", false, sync::WireJobErrorCode::storageFull);
  ASSERT_TRUE(test::waitUntil([&] { return !events.empty(); }));
  const auto* failed = std::get_if<PhoneJobFailed>(&events.front());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->phoneName, "Phone");  // none paired
  EXPECT_EQ(failed->bookTitle, "A Book");
  EXPECT_EQ(failed->code, sync::WireJobErrorCode::storageFull);
  test::await(link->cancelPhoneJob("j1"));
  EXPECT_EQ(jobs->cancels, QStringList{"j1"});
}

}  // namespace
}  // namespace vn::phonelink

namespace vn::phonelink {
namespace {

// A job side that records what the link asks of it about books and phones.
struct BookAndPhoneJobs : PhoneJobsService {
  QSet<QString> inserted;
  std::vector<QString> livePhones;
  QStringList deleted;
  QStringList forgotten;
  QCoro::Task<void> start() override { co_return; }
  QCoro::Task<void> dispose() override { co_return; }
  QSet<QString> insertedBookIds() const override { return inserted; }
  std::vector<QString> phonesWithLiveJobs() const override { return livePhones; }
  QCoro::Task<void> bookDeleted(QString bookId) override {
    deleted << bookId;
    co_return;
  }
  QCoro::Task<void> forgetPhone(QString phoneId) override {
    forgotten << phoneId;
    co_return;
  }
};

struct JobsLinkFixture : LinkFixture {
  std::shared_ptr<BookAndPhoneJobs> jobs = std::make_shared<BookAndPhoneJobs>();
  std::function<void(QStringList)> emitIds;
  bool released = false;
  void makeWithJobs() {
    createJobs = [this]() -> QCoro::Task<std::shared_ptr<PhoneJobsService>> {
      co_return std::shared_ptr<PhoneJobsService>(jobs);
    };
    adjust = [this](LanPhoneLinkSetup& s) {
      s.jobs.liveBookIds = [this](std::function<void(QStringList)> ids, std::function<void(std::exception_ptr)>) {
        emitIds = std::move(ids);
        return std::shared_ptr<void>(nullptr, [this](void*) { released = true; });
      };
    };
    make();
  }
};

TEST_F(JobsLinkFixture, BooksGoneFromTheLibraryAreToldToTheJobSide) {
  jobs->inserted = {"book-a", "book-b"};
  makeWithJobs();
  test::await(link->start());
  ASSERT_TRUE(emitIds);
  // The first list already lacks a book deleted while the app was closed.
  emitIds({"book-a", "book-c"});
  ASSERT_TRUE(test::waitUntil([&] { return !jobs->deleted.isEmpty(); }));
  EXPECT_EQ(jobs->deleted, QStringList{"book-b"});
  emitIds({"book-c"});
  ASSERT_TRUE(test::waitUntil([&] { return jobs->deleted.size() == 2; }));
  EXPECT_EQ(jobs->deleted.last(), "book-a");
  emitIds({"book-c", "book-d"});
  emitIds({"book-d"});
  ASSERT_TRUE(test::waitUntil([&] { return jobs->deleted.size() == 3; }));
  EXPECT_EQ(jobs->deleted.last(), "book-c") << "any book the library had is compared, not only inserted ones";
  test::await(link->shutdown());
  EXPECT_TRUE(released) << "the shutdown ends the following";
  // The link hears a list at once (as the deletions above show); after the shutdown it hears none.
  emitIds({});
  ASSERT_TRUE(test::nextTurn());
  EXPECT_EQ(jobs->deleted.size(), 3);
}

TEST_F(JobsLinkFixture, AReplacedPhoneKeepsItsJobsThroughTheUndoWindowOnly) {
  makeWithJobs();
  test::await(link->openPairingView());
  ASSERT_TRUE(listens());
  pairPhone("phone-a", "Ann");
  pairPhone("phone-b", "Bo");  // B replaces A
  ASSERT_EQ(link->current().paired->phoneId, "phone-b");
  // Up to the last moment of the undo window, on the link's clock.
  clock->advance(std::chrono::milliseconds(PairingTimings::kUndoMs - 1));
  ASSERT_TRUE(test::nextTurn());
  EXPECT_TRUE(jobs->forgotten.isEmpty()) << "A's jobs wait for the undo window";
  clock->advance(1s);
  ASSERT_TRUE(test::waitUntil([&] { return !jobs->forgotten.isEmpty(); }));
  EXPECT_EQ(jobs->forgotten, QStringList{"phone-a"});

  // C replaces B, and the pairing is undone: C's jobs go, B keeps its own.
  pairPhone("phone-c", "Cy");
  ASSERT_TRUE(test::await(link->undoPairing()));
  ASSERT_TRUE(test::waitUntil([&] { return jobs->forgotten.size() == 2; }));
  EXPECT_EQ(jobs->forgotten.last(), "phone-c");
  // Past the end of the window that the undo closed: nothing more is forgotten.
  clock->advance(11s);
  ASSERT_TRUE(test::nextTurn());
  EXPECT_EQ(jobs->forgotten.size(), 2);

  // Forgetting the paired phone drops its jobs.
  test::await(link->forgetPhone());
  ASSERT_TRUE(test::waitUntil([&] { return jobs->forgotten.size() == 3; }));
  EXPECT_EQ(jobs->forgotten.last(), "phone-b");
}

TEST_F(JobsLinkFixture, TheStartUpRecoveryForgetsPhonesThatAreNoLongerPaired) {
  jobs->livePhones = {"gone-1", "phone-a", "gone-2"};
  // A new identity voids every pairing: the phones with live jobs are forgotten.
  makeWithJobs();
  test::await(link->openPairingView());
  ASSERT_TRUE(listens());
  ASSERT_TRUE(test::waitUntil([&] { return jobs->forgotten.size() == 3; }));
  pairPhone("phone-a", "Ann");
  test::await(link->shutdown());
  link.reset();

  // The next start keeps the identity: only the phones not paired go.
  jobs->forgotten.clear();
  port = testing::freePort();
  makeWithJobs();
  test::await(link->recoverPhoneJobs());
  EXPECT_EQ(jobs->forgotten, (QStringList{"gone-1", "gone-2"}));
}

// The keyring, with reads that fail as if no Secret Service answered until
// `hiccups` runs out.
struct HiccupKeyring : platform::SecretBackend {
  std::shared_ptr<platform::MemorySecretBackend> kept;
  int hiccups = 1;
  QCoro::Task<std::optional<QString>> read(QString key) override {
    if (hiccups > 0) {
      --hiccups;
      throw platform::SecretStoreError("secure storage read failed (error 7)", true);
    }
    auto reading = kept->read(key);
    co_return co_await std::move(reading);
  }
  QCoro::Task<void> write(QString key, QString value) override {
    auto writing = kept->write(key, value);
    co_await std::move(writing);
  }
  QCoro::Task<void> remove(QString key) override {
    auto removing = kept->remove(key);
    co_await std::move(removing);
  }
};

TEST_F(JobsLinkFixture, AKeyringThatFailsAtStartKeepsThePairedPhonesJobs) {
  makeWithJobs();
  test::await(link->openPairingView());
  ASSERT_TRUE(listens());
  pairPhone("phone-a", "Ann");
  EXPECT_FALSE(link->current().pairingsEndAtClose);
  test::await(link->shutdown());
  link.reset();
  const QHash<QString, QString> stored = backend->values;
  ASSERT_TRUE(stored.contains("vn.lan.pairedPhone"));

  // The next start's first read fails, and the run goes on in memory.
  for (const int hiccups : {1, 2}) {
    SCOPED_TRACE(hiccups);
    jobs->forgotten.clear();
    jobs->livePhones = {"phone-a", "gone-1"};
    auto keyring = std::make_unique<HiccupKeyring>();
    keyring->kept = backend;
    keyring->hiccups = hiccups;
    int notices = 0;
    auto fallback = std::make_shared<platform::FallbackSecretBackend>(std::move(keyring), [&] { ++notices; });
    secrets = std::make_shared<DeviceSecretStore>(fallback);
    port = testing::freePort();
    makeWithJobs();
    test::await(link->recoverPhoneJobs());
    test::await(link->openPairingView());
    // The view opens once the link listens, after the recovery's decisions.
    ASSERT_TRUE(listens());
    ASSERT_TRUE(test::nextTurn());
    EXPECT_TRUE(fallback->memoryOnly());
    EXPECT_TRUE(link->current().pairingsEndAtClose);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(jobs->forgotten.isEmpty()) << jobs->forgotten.join(",").toStdString();
    test::await(link->shutdown());
    link.reset();
    EXPECT_EQ(backend->values, stored) << "the keyring keeps the pairing for the next start";
  }
}

}  // namespace
}  // namespace vn::phonelink

namespace vn::phonelink {
namespace {

struct FakePull : LibraryPullService {
  QStringList removed;
  QSet<QString> refused;
  std::vector<PullPhone> phones;
  std::function<void()> changed;
  int disposals = 0;
  QCoro::Task<void> removePullPhone(QString phoneId) override {
    removed << phoneId;
    co_return;
  }
  QSet<QString> refusedBookIds() const override { return refused; }
  std::vector<PullPhone> pullPhones() const override { return phones; }
  std::shared_ptr<void> followChanges(std::function<void()> onChange) override {
    changed = std::move(onChange);
    return std::make_shared<int>(0);
  }
  void dispose() override { ++disposals; }
};

struct FakePlaces : PlaceExchangeService {
  QStringList forgotten;
  std::vector<std::set<QString>> kept;
  QCoro::Task<void> forgetPhone(QString phoneId) override {
    forgotten << phoneId;
    co_return;
  }
  QCoro::Task<void> forgetPhonesExcept(std::set<QString> keep) override {
    kept.push_back(std::move(keep));
    co_return;
  }
};

struct ServicesLinkFixture : JobsLinkFixture {
  std::shared_ptr<FakePull> pull = std::make_shared<FakePull>();
  std::shared_ptr<FakePlaces> places = std::make_shared<FakePlaces>();
  bool libraryFails = false;
  bool progressFails = false;
  void makeWithServices() {
    createJobs = [this]() -> QCoro::Task<std::shared_ptr<PhoneJobsService>> {
      co_return std::shared_ptr<PhoneJobsService>(jobs);
    };
    adjust = [this](LanPhoneLinkSetup& s) {
      s.library = [this]() -> QCoro::Task<std::shared_ptr<LibraryPullService>> {
        if (libraryFails) throw std::runtime_error("no roster");
        co_return std::shared_ptr<LibraryPullService>(pull);
      };
      s.progress = [this]() -> QCoro::Task<std::shared_ptr<PlaceExchangeService>> {
        if (progressFails) throw std::runtime_error("no places file at /home/ann");
        co_return std::shared_ptr<PlaceExchangeService>(places);
      };
    };
    make();
  }
};

TEST_F(ServicesLinkFixture, TheLibrarysStateIsPublishedAndPairingsKeepTheRosterAndPlacesInStep) {
  pull->refused = {"book-x"};
  makeWithServices();
  test::await(link->start());
  ASSERT_TRUE(test::waitUntil([&] { return link->current().libraryAvailable; }));
  EXPECT_EQ(link->current().refusedBookIds, QSet<QString>{"book-x"});
  ASSERT_TRUE(pull->changed);
  pull->phones = {{"phone-a", "Ann", {}, {}}};
  pull->changed();
  ASSERT_TRUE(test::waitUntil([&] { return link->current().pullPhones.size() == 1; }));

  test::await(link->openPairingView());
  ASSERT_TRUE(listens());
  pairPhone("phone-a", "Ann");
  pairPhone("phone-b", "Bo");
  // The pairing of B is undone: B leaves the roster and its places go.
  ASSERT_TRUE(test::await(link->undoPairing()));
  ASSERT_TRUE(test::waitUntil([&] { return pull->removed.contains("phone-b"); }));
  ASSERT_TRUE(test::waitUntil([&] { return places->forgotten.contains("phone-b"); }));
  EXPECT_FALSE(pull->removed.contains("phone-a"));
  // Forgetting A takes it off the roster and drops its places.
  test::await(link->forgetPhone());
  ASSERT_TRUE(test::waitUntil([&] { return pull->removed.contains("phone-a"); }));
  ASSERT_TRUE(test::waitUntil([&] { return places->forgotten.contains("phone-a"); }));
  test::await(link->removePullPhone("phone-z"));
  EXPECT_EQ(pull->removed.last(), "phone-z");

  test::await(link->shutdown());
  EXPECT_EQ(pull->disposals, 1);
}

TEST_F(ServicesLinkFixture, TheRecoveryKeepsThePairedPhonesPlacesOnly) {
  IdentityStore identities(*secrets, {});
  test::await(identities.loadOrCreate());  // no new identity at the first listen
  makeWithServices();
  test::await(link->openPairingView());
  ASSERT_TRUE(listens());
  pairPhone("phone-a", "Ann");
  test::await(link->recoverPhoneJobs());
  ASSERT_EQ(places->kept.size(), 1u);
  EXPECT_EQ(places->kept[0], std::set<QString>{"phone-a"});
}

TEST_F(ServicesLinkFixture, ALibraryThatCannotBeMadeLeavesTheLinkWithoutIt) {
  libraryFails = true;
  makeWithServices();
  test::await(link->openPairingView());
  ASSERT_TRUE(listens());
  EXPECT_FALSE(link->current().libraryAvailable);
  test::await(link->removePullPhone("phone-a"));
  EXPECT_TRUE(pull->removed.isEmpty());
  pairPhone();
  EXPECT_TRUE(link->current().paired) << "pairing goes on";
}

// A service that cannot be made is logged under its own tag by type alone,
// and the link serves on without it.
TEST_F(ServicesLinkFixture, EachServiceThatCannotBeMadeIsLoggedUnderItsTag) {
  QTemporaryDir logs;
  std::optional<test::ScopedAppLog> log;
  log.emplace(logs.path());
  libraryFails = true;
  progressFails = true;
  makeWithServices();
  test::await(link->openPairingView());
  ASSERT_TRUE(listens());
  pairPhone();
  EXPECT_TRUE(link->current().paired);
  EXPECT_FALSE(link->current().libraryAvailable);
  test::await(link->forgetPhone());
  EXPECT_TRUE(places->forgotten.isEmpty()) << "no place exchange was made";
  diagnostics::AppLog::waitForWrites();
  std::vector<std::pair<std::string, std::string>> failures;
  for (const auto& line : test::appLogLines(logs.path())) {
    if (line.is_object() && line.contains("error")) failures.emplace_back(line.value("feature", ""), line.value("error", ""));
  }
  const std::vector<std::pair<std::string, std::string>> want{
      {"phone.library.create", "PhoneLinkFailure(std::runtime_error)"},
      {"phone.progress.create", "PhoneLinkFailure(std::runtime_error)"}};
  for (const auto& w : want) EXPECT_NE(std::find(failures.begin(), failures.end(), w), failures.end()) << w.first;
  EXPECT_FALSE(test::appLogText(logs.path()).contains("/home/ann")) << "no message reaches the log";
  log.reset();
}

}  // namespace
}  // namespace vn::phonelink
