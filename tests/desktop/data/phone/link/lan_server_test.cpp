// The phone server on loopback with real TLS: port choice and memory, the
// protocol header, failure answers, body caps, keep-alive, the connection
// limit and the time limits (shortened where a test injects them).
#include "desktop/data/phone/link/desktop_identity.h"
#include "desktop/data/phone/link/lan_server.h"
#include "desktop/data/phone/link/phone_link_names.h"
#include "tests/support/await_task.h"
#include "tests/support/phone/phone_tls_client.h"
#include "tests/support/wait_until.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace vn::phonelink {
namespace {

using namespace std::chrono_literals;
using testing::freePort;

const DesktopIdentity& identity();

// A client that expects this file's desktop.
struct Client : testing::TlsClient {
  using TlsClient::TlsClient;
  bool secured() { return TlsClient::secured(identity().fingerprint()); }
};

const DesktopIdentity& identity() {
  static const DesktopIdentity made = generateDesktopIdentity("0f8fad5b-d9cb-469f-a165-70867728950e");
  return made;
}

struct MemoryPort : PortMemory {
  std::optional<int> read() override { return kept; }
  void write(int port) override { kept = port; ++writes; }
  std::optional<int> kept;
  int writes = 0;
};

QByteArray request(const char* method, const char* path, const QByteArray& body = {}, const QByteArray& extra = {}) {
  QByteArray out = QByteArray(method) + ' ' + path + " HTTP/1.1\r\nHost: desk\r\nVN-Proto: 1\r\n" + extra;
  if (!body.isNull()) out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  return out + "\r\n" + body;
}

// Echoes what the server read, as JSON.
QCoro::Task<ApiResponse> echo(ApiRequest r) {
  nlohmann::ordered_json json{{"path", r.path.toStdString()},
                              {"query", r.query.toStdString()},
                              {"bodyBytes", r.body ? r.body->size() : -1},
                              {"tooLarge", r.tooLarge},
                              {"vnProto", r.header("vn-proto").value_or("").toStdString()}};
  if (r.path == "/throw") throw std::runtime_error("handler failed");
  if (r.path == "/slow") {
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(5'000);
    co_await qCoro(&wait, &QTimer::timeout);
  }
  co_return ApiResponse::ofJson(r.path == "/missing" ? 404 : 200, json);
}

struct ServerFixture : ::testing::Test {
  std::shared_ptr<MemoryPort> memory = std::make_shared<MemoryPort>();
  LanServerOptions options = [] {
    LanServerOptions o;
    o.ports = {freePort()};
    o.targets = {QHostAddress(QHostAddress::LocalHost)};
    return o;
  }();
  std::unique_ptr<LanServer> server;

  int start() {
    server = std::make_unique<LanServer>(echo, memory, options);
    return test::await(server->start(identity().securityContext()));
  }
  void TearDown() override {
    if (server) test::await(server->stop());
  }
};

TEST_F(ServerFixture, AnswersWithTheProtocolHeaderAndKeepsTheConnection) {
  Client client(start());
  ASSERT_TRUE(client.secured());
  client.send(request("GET", "/missing?a=%41&b") + request("POST", "/v1/hello", R"({"x":1})"));
  const auto first = client.answer();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->startsWith("HTTP/1.1 404 Not Found\r\n")) << first->toStdString();
  EXPECT_TRUE(first->contains("\r\nVN-Proto: 1\r\n"));
  EXPECT_TRUE(first->contains("\r\nContent-Type: application/json\r\n"));
  EXPECT_TRUE(first->endsWith(R"({"path":"/missing","query":"a=%41&b","bodyBytes":-1,"tooLarge":false,"vnProto":"1"})"));
  const auto second = client.answer();  // the same connection serves the next request
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->contains(R"("bodyBytes":7)"));
  EXPECT_FALSE(second->contains("Connection: close"));
}

// An HTTP/1.0 request, or one that asks for it, has its connection closed
// after the answer; HTTP/1.1 keeps it unless asked.
TEST_F(ServerFixture, TheConnectionClosesAfterTheAnswerWhenTheClientExpectsIt) {
  const int port = start();
  const struct {
    QByteArray request;
    bool closes;
  } cases[] = {
      {"GET /x HTTP/1.0\r\nVN-Proto: 1\r\n\r\n", true},
      {"GET /x HTTP/1.0\r\nVN-Proto: 1\r\nConnection: keep-alive\r\n\r\n", true},
      {request("GET", "/x", {}, "Connection: close\r\n"), true},
      {request("GET", "/x"), false},
  };
  for (const auto& c : cases) {
    Client client(port);
    ASSERT_TRUE(client.secured());
    client.send(c.request);
    const auto answer = client.answer();
    ASSERT_TRUE(answer) << c.request.toStdString();
    EXPECT_TRUE(answer->startsWith("HTTP/1.1 200 OK\r\n")) << answer->toStdString();
    EXPECT_EQ(answer->contains("\r\nConnection: close\r\n"), c.closes) << c.request.toStdString();
    if (c.closes) {
      EXPECT_TRUE(client.closedWithin(5s)) << c.request.toStdString();
    } else {
      client.send(request("GET", "/x"));  // the kept connection serves the next one
      EXPECT_TRUE(client.answer()) << c.request.toStdString();
    }
  }
}

TEST_F(ServerFixture, AThrowingHandlerGetsAnInternalErrorAndTheConnectionCloses) {
  Client client(start());
  ASSERT_TRUE(client.secured());
  client.send(request("GET", "/throw"));
  const auto answer = client.answer();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->startsWith("HTTP/1.1 500 "));
  EXPECT_TRUE(answer->contains("VN-Proto: 1"));
  EXPECT_TRUE(answer->endsWith(R"({"error":{"code":"INTERNAL"}})"));
  EXPECT_TRUE(client.closedWithin(5s));
}

TEST_F(ServerFixture, SmallBodyCaps) {
  const int port = start();
  {
    Client client(port);
    ASSERT_TRUE(client.secured());
    client.send(request("POST", "/v1/pair", QByteArray(16'384, 'a')));
    const auto answer = client.answer();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains(R"("bodyBytes":16384)"));
    EXPECT_FALSE(answer->contains("Connection: close"));
  }
  {
    Client client(port);
    ASSERT_TRUE(client.secured());
    client.send(request("POST", "/v1/pair", QByteArray(16'385, 'a')));
    const auto answer = client.answer();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains(R"("bodyBytes":-1)"));  // over the cap: no body at all
    EXPECT_TRUE(answer->contains("Connection: close"));
    EXPECT_TRUE(client.closedWithin(5s));
  }
  {
    // A chunked body arrives whole, its framing taken off.
    Client client(port);
    ASSERT_TRUE(client.secured());
    client.send("POST /v1/pair HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\n\r\n");
    const auto answer = client.answer();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains(R"("bodyBytes":7)")) << answer->toStdString();
  }
  {
    Client client(port);
    ASSERT_TRUE(client.secured());
    client.send("POST /v1/pair HTTP/1.1\r\nContent-Length: 81921\r\n\r\n");
    EXPECT_TRUE(client.closedWithin(5s));
    EXPECT_TRUE(client.received.isEmpty());  // dropped unanswered
  }
}

TEST_F(ServerFixture, LargeBodiesOverTheCap) {
  const int port = start();
  {
    Client client(port);
    ASSERT_TRUE(client.secured());
    client.send(request("POST", "/v1/jobs", QByteArray(2 * 1024 * 1024, 'b')));
    const auto answer = client.answer(20s);  // drained, then answered
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains(R"("bodyBytes":-1,"tooLarge":true)"));
    EXPECT_TRUE(client.closedWithin(5s));
  }
  {
    Client client(port);
    ASSERT_TRUE(client.secured());
    client.send("POST /v1/jobs HTTP/1.1\r\nContent-Length: 9437184\r\n\r\n");
    const auto answer = client.answer();  // answered without reading, then closed
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains(R"("tooLarge":true)"));
    EXPECT_TRUE(client.closedWithin(5s));
  }
}

TEST_F(ServerFixture, MalformedAndAmbiguousRequestsAreCut) {
  const int port = start();
  const QByteArray cases[] = {
      "POST /v1/pair HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nabc",
      "POST /v1/pair HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      "GET /x HTTP/1.1\r\nX: " + QByteArray(40'000, 'a') + "\r\n\r\n",
      "NOT HTTP AT ALL\r\n\r\n",
  };
  for (const QByteArray& bytes : cases) {
    Client client(port);
    ASSERT_TRUE(client.secured());
    client.send(bytes);
    EXPECT_TRUE(client.closedWithin(5s)) << bytes.left(40).toStdString();
    EXPECT_TRUE(client.received.isEmpty()) << bytes.left(40).toStdString();
  }
}

TEST_F(ServerFixture, PortFallbackMemoryAndBindFailure) {
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
  const int busy = holder.serverPort();
  const int free = freePort();
  options.ports = {busy, free};
  EXPECT_EQ(start(), free);
  EXPECT_EQ(memory->kept, free);
  EXPECT_EQ(test::await(server->start(identity().securityContext())), free);  // already listening
  test::await(server->stop());
  EXPECT_FALSE(server->port());
  // The remembered port is tried first, and not written again.
  memory->writes = 0;
  EXPECT_EQ(test::await(server->start(identity().securityContext())), free);
  EXPECT_EQ(memory->writes, 0);
  test::await(server->stop());

  options.ports = {busy};
  server = std::make_unique<LanServer>(echo, memory, options);
  try {
    test::await(server->start(identity().securityContext()));
    ADD_FAILURE() << "bound a busy port";
  } catch (const LanBindException& e) {
    EXPECT_EQ(e.toString(), "LanBindException(AddressInUseError)");
  }
}

TEST_F(ServerFixture, TwoStartsShareOneAndStopWithNothingIsImmediate) {
  server = std::make_unique<LanServer>(echo, memory, options);
  QElapsedTimer watch;
  watch.start();
  test::await(server->stop());
  EXPECT_LT(watch.elapsed(), 500);
  auto a = server->start(identity().securityContext());
  auto b = server->start(identity().securityContext());
  EXPECT_EQ(test::await(std::move(a)), test::await(std::move(b)));
  EXPECT_EQ(memory->writes, 1);
}

TEST_F(ServerFixture, StopWaitsForRequestsThenForces) {
  options.stopGraceMs = 300;
  Client client(start());
  ASSERT_TRUE(client.secured());
  client.send(request("GET", "/slow"));
  ASSERT_TRUE(test::waitUntil([&] { return server->requestsInFlight() == 1; }));
  QElapsedTimer watch;
  watch.start();
  test::await(server->stop());
  EXPECT_GE(watch.elapsed(), 250);
  EXPECT_LT(watch.elapsed(), 3'000);
  EXPECT_TRUE(client.closedWithin(2s));
}

TEST_F(ServerFixture, SilentIdleAndSurplusConnectionsAreClosed) {
  options.acceptor.handshakeMs = 300;
  options.connection.idleMs = 300;
  const int port = start();
  // Silent: connects and sends nothing.
  QTcpSocket silent;
  silent.connectToHost("127.0.0.1", quint16(port));
  EXPECT_TRUE(test::waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 3s));
  // Idle after an answer on a kept connection.
  Client kept(port);
  ASSERT_TRUE(kept.secured());
  kept.send(request("GET", "/x"));
  ASSERT_TRUE(kept.answer());
  EXPECT_TRUE(kept.closedWithin(3s));
}

// The real limits: a silent client goes after 10 s, an idle kept connection
// after 30 s.
TEST(RealTimeLimits, SilentAfterTenIdleAfterThirty) {
  const LanServerOptions options;
  EXPECT_EQ(options.acceptor.handshakeMs, 10'000);
  EXPECT_EQ(options.connection.idleMs, 30'000);
}

// Both limits at a tenth of the real ones, measured on one server from one
// start, with the bounds of the real ones scaled alike: Qt's coarse timers
// may fire up to 5% early (and a few milliseconds of rounding more), and a
// loaded machine answers late.
TEST(RealTimeLimits, SilentAndIdleAreMeasuredFromOneStart) {
  LanServerOptions options;
  options.ports = {freePort()};
  options.targets = {QHostAddress(QHostAddress::LocalHost)};
  options.acceptor.handshakeMs = 1'000;
  options.connection.idleMs = 3'000;
  LanServer server(echo, nullptr, options);
  const int port = test::await(server.start(identity().securityContext()));
  QElapsedTimer watch;
  watch.start();
  QTcpSocket silent;
  qint64 silentClosedAt = -1;
  QObject::connect(&silent, &QTcpSocket::disconnected, [&] { silentClosedAt = watch.elapsed(); });
  silent.connectToHost("127.0.0.1", quint16(port));
  Client kept(port);
  ASSERT_TRUE(kept.secured());
  // From before the request, so the idle time cannot have started earlier.
  const qint64 askedAt = watch.elapsed();
  kept.send(request("GET", "/x"));
  ASSERT_TRUE(kept.answer());
  ASSERT_TRUE(kept.closedWithin(10s));
  const qint64 keptClosedAt = watch.elapsed();
  EXPECT_GE(silentClosedAt, 945);
  EXPECT_LE(silentClosedAt, 1'200);
  EXPECT_GE(keptClosedAt - askedAt, 2'845);
  EXPECT_LE(keptClosedAt - askedAt, 3'300);
  test::await(server.stop());
}

// A silent socket from one loopback address, as a stranger holds one.
std::unique_ptr<QTcpSocket> silentFrom(const char* address, quint16 port) {
  auto socket = std::make_unique<QTcpSocket>();
  socket->bind(QHostAddress(QString::fromLatin1(address)));
  socket->connectToHost("127.0.0.1", port);
  return socket;
}

bool closedWithoutAnswer(QTcpSocket& socket) {
  QByteArray got;
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
  const bool closed = test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5s);
  return closed && got.isEmpty();
}

// Sixteen live connections in all, at most eight from one address and six
// of those in their handshake; beyond its share an address's connection is
// closed without a TLS answer, and once all are taken, a newcomer from an
// address within its share takes the place of the oldest one.
TEST(SecureAcceptorLimits, EachAddressHasItsShareAndANewcomerTakesTheOldestPlace) {
  SecureAcceptor acceptor(identity().securityContext());
  acceptor.listen(QHostAddress::LocalHost, 0);
  const quint16 port = acceptor.port();
  int served = 0;
  QObject::connect(&acceptor, &SecureAcceptor::secured, [&](QSslSocket*) { ++served; });
  // A finished handshake on both ends.
  const auto secure = [&](const char* address) {
    const int before = served;
    auto client = std::make_unique<Client>(port, QHostAddress(QString::fromLatin1(address)));
    EXPECT_TRUE(client->secured()) << address;
    EXPECT_TRUE(test::waitUntil([&] { return served == before + 1; })) << address;
    return client;
  };
  // One address: a finished handshake, then six silent sockets; a seventh
  // in its handshake is one too many, though the address holds only seven.
  std::vector<std::unique_ptr<Client>> open;
  open.push_back(secure("127.0.0.1"));
  std::vector<std::unique_ptr<QTcpSocket>> silent;
  for (int i = 0; i < 6; ++i) silent.push_back(silentFrom("127.0.0.1", port));
  ASSERT_TRUE(test::waitUntil([&] { return acceptor.liveConnections() == 7; }));
  auto extra = silentFrom("127.0.0.1", port);
  extra->write("\x16\x03\x01");  // the start of a ClientHello
  EXPECT_TRUE(closedWithoutAnswer(*extra)) << "over the address's share of handshakes";
  EXPECT_EQ(acceptor.liveConnectionsFrom(QHostAddress("::ffff:127.0.0.1")), 7);

  // Another address: two finished handshakes and six silent sockets are its
  // eight; a ninth is one too many.
  for (int i = 0; i < 2; ++i) open.push_back(secure("127.0.0.3"));
  for (int i = 0; i < 6; ++i) silent.push_back(silentFrom("127.0.0.3", port));
  ASSERT_TRUE(test::waitUntil([&] { return acceptor.liveConnectionsFrom(QHostAddress("127.0.0.3")) == 8; }));
  auto ninth = silentFrom("127.0.0.3", port);
  ninth->write("\x16\x03\x01");
  EXPECT_TRUE(closedWithoutAnswer(*ninth)) << "over the address's share of connections";

  // A third address takes the last place; then a newcomer from a fourth
  // takes the oldest one.
  open.push_back(secure("127.0.0.4"));
  ASSERT_EQ(acceptor.liveConnections(), 16);
  Client newcomer(port, QHostAddress("127.0.0.2"));
  EXPECT_TRUE(newcomer.secured()) << "a full acceptor makes room";
  EXPECT_TRUE(open.front()->closedWithin(5s)) << "the oldest connection gave up its place";
  EXPECT_EQ(acceptor.liveConnections(), 16);
  EXPECT_THROW(acceptor.listen(QHostAddress::LocalHost, 0), std::logic_error);
}

// Making room never drops a connection that authenticated, and drops one
// serving a request only when no other is left.
TEST(SecureAcceptorLimits, RoomIsMadeFromUnauthenticatedIdleConnectionsFirst) {
  AcceptorLimits limits;
  limits.maxLiveConnections = 3;
  SecureAcceptor acceptor(identity().securityContext(), limits);
  acceptor.listen(QHostAddress::LocalHost, 0);
  const quint16 port = acceptor.port();
  std::vector<QSslSocket*> served;
  QObject::connect(&acceptor, &SecureAcceptor::secured, [&](QSslSocket* socket) { served.push_back(socket); });
  Client known(port, QHostAddress("127.0.0.1"));
  ASSERT_TRUE(known.secured());
  Client serving(port, QHostAddress("127.0.0.3"));
  ASSERT_TRUE(serving.secured());
  ASSERT_TRUE(test::waitUntil([&] { return served.size() == 2; }));
  acceptor.markAuthenticated(served[0]);
  acceptor.markBusy(served[1], true);
  auto idle = silentFrom("127.0.0.4", port);
  ASSERT_TRUE(test::waitUntil([&] { return acceptor.liveConnections() == 3; }));

  Client second(port, QHostAddress("127.0.0.2"));
  ASSERT_TRUE(second.secured());
  EXPECT_TRUE(test::waitUntil([&] { return idle->state() == QAbstractSocket::UnconnectedState; }));
  ASSERT_TRUE(test::waitUntil([&] { return served.size() == 3; }));
  acceptor.markBusy(served[2], true);

  Client third(port, QHostAddress("127.0.0.5"));
  ASSERT_TRUE(third.secured());
  EXPECT_TRUE(serving.closedWithin(5s)) << "all were busy: the oldest unauthenticated goes";
  EXPECT_EQ(second.socket.state(), QAbstractSocket::ConnectedState);
  EXPECT_EQ(known.socket.state(), QAbstractSocket::ConnectedState) << "an authenticated connection stays";
}

TEST(SecureAcceptorLimits, NotListening) {
  SecureAcceptor acceptor(identity().securityContext());
  EXPECT_THROW(acceptor.port(), std::logic_error);
}

}  // namespace
}  // namespace vn::phonelink
