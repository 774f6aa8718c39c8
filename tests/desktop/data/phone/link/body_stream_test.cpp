// Streamed request bodies and file answers on a real TLS loopback server:
// a reader pulls an upload block by block, what it leaves is drained or left,
// a phone that stops sending is cut, and a file answer moves only as fast as
// the phone reads it.
#include "desktop/data/phone/link/desktop_identity.h"
#include "desktop/data/phone/link/lan_server.h"
#include "shared/core/util/async/timeout_exception.h"
#include "tests/support/await_task.h"
#include "tests/support/phone/phone_tls_client.h"
#include "tests/support/wait_until.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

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
  static const DesktopIdentity made = generateDesktopIdentity("3d0f8fad-d9cb-469f-a165-70867728950e");
  return made;
}

QCoro::Task<void> pause(int ms) {
  QTimer wait;
  wait.setSingleShot(true);
  wait.start(ms);
  co_await qCoro(&wait, &QTimer::timeout);
}

// Counts what it hands out: `size` bytes of 'f' in 64 KiB blocks.
struct CountingSource : ByteSource {
  explicit CountingSource(qint64 size) : size(size) {}
  QCoro::Task<std::optional<QByteArray>> read() override {
    if (given >= size) co_return std::nullopt;
    const qint64 n = std::min<qint64>(65'536, size - given);
    given += n;
    co_return QByteArray(qsizetype(n), 'f');
  }
  qint64 size;
  qint64 given = 0;
};

struct Seen {
  QString error;
  qint64 bytes = -1;
  std::shared_ptr<CountingSource> source;
};

QByteArray put(const char* path, const QByteArray& body, const QByteArray& framing = {}) {
  return QByteArray("PUT ") + path + " HTTP/1.1\r\nVN-Proto: 1\r\n" +
         (framing.isEmpty() ? "Content-Length: " + QByteArray::number(body.size()) + "\r\n" : framing) + "\r\n" + body;
}

// Reads an upload by the behaviour its chunk name asks for; serves a file of
// the size the path names.
QCoro::Task<ApiResponse> handle(ApiRequest r, Seen* seen) {
  const QString last = r.path.section('/', -1);
  if (r.path.startsWith("/file/")) {
    seen->source = std::make_shared<CountingSource>(last.toLongLong());
    ApiResponse response;
    response.stream = seen->source;
    response.length = seen->source->size;
    response.headers = {{"Content-Type", "application/octet-stream"}};
    co_return response;
  }
  if (!r.chunks) co_return ApiResponse::ofJson(200, {{"chunks", false}});
  qint64 total = 0;
  try {
    if (last == "ignore") co_return ApiResponse::ofJson(200, {{"read", 0}});
    bool first = true;
    while (true) {
      auto next = r.chunks->next();
      const auto block = co_await std::move(next);
      if (!block) break;
      total += block->size();
      if (last == "hold" && first) {
        // Longer than the stall limit: holding a block back is not a stall.
        auto wait = pause(450);
        co_await std::move(wait);
      }
      if (last == "half" && total >= 100'000) {
        r.chunks->cancel();
        auto again = r.chunks->next();
        EXPECT_FALSE(co_await std::move(again));  // nothing more after a cancel
        break;
      }
      first = false;
    }
  } catch (const async::TimeoutException& e) {
    seen->error = QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    seen->error = "other: " + QString::fromUtf8(e.what());
  }
  seen->bytes = total;
  co_return ApiResponse::ofJson(200, {{"read", total}});
}

struct StreamFixture : ::testing::Test {
  Seen seen;
  LanServerOptions options = [] {
    LanServerOptions o;
    o.ports = {freePort()};
    o.targets = {QHostAddress(QHostAddress::LocalHost)};
    o.connection.stallMs = 300;
    return o;
  }();
  std::unique_ptr<LanServer> server;

  int start() {
    server = std::make_unique<LanServer>([this](ApiRequest r) { return handle(std::move(r), &seen); }, nullptr,
                                         options);
    return test::await(server->start(identity().securityContext()));
  }
  void TearDown() override {
    if (server) test::await(server->stop());
  }
};

TEST_F(StreamFixture, AReaderGetsTheWholeUploadAndTheConnectionIsKept) {
  Client client(start());
  ASSERT_TRUE(client.secured());
  const QByteArray body(3'000'000, 'u');
  client.send(put("/v1/transfers/t1/chunks/0", body) + put("/v1/transfers/t1/chunks/hold", body));
  for (int i = 0; i < 2; ++i) {
    const auto answer = client.answer(20s);
    ASSERT_TRUE(answer) << i;
    EXPECT_TRUE(answer->endsWith(R"({"read":3000000})")) << answer->right(80).toStdString();
    EXPECT_FALSE(answer->contains("Connection: close"));
  }
  EXPECT_TRUE(seen.error.isEmpty()) << seen.error.toStdString();
}

// What the reader leaves: drained and the connection kept when its length is
// known and modest, else left and the connection closed.
TEST_F(StreamFixture, UnreadRestIsDrainedOrLeft) {
  const int port = start();
  struct Case {
    const char* name;
    QByteArray request;
    bool kept;
  };
  const QByteArray body(1'000'000, 'u');
  const Case cases[] = {
      {"ignored", put("/v1/transfers/t1/chunks/ignore", body), true},
      {"half read", put("/v1/transfers/t1/chunks/half", body), true},
      {"chunked", put("/v1/transfers/t1/chunks/ignore", "10\r\n0123456789abcdef\r\n", "Transfer-Encoding: chunked\r\n"), false},
      {"chunked, read whole", put("/v1/jobs/j1/cover", "10\r\n0123456789abcdef\r\n0\r\n\r\n", "Transfer-Encoding: chunked\r\n"), false},
      {"over 32 MiB", put("/v1/transfers/t1/chunks/ignore", "x", "Content-Length: 33554433\r\n"), false},
  };
  for (const Case& c : cases) {
    Client client(port);
    ASSERT_TRUE(client.secured());
    client.send(c.request);
    const auto answer = client.answer();
    ASSERT_TRUE(answer) << c.name;
    EXPECT_TRUE(answer->startsWith("HTTP/1.1 200 ")) << c.name;
    EXPECT_EQ(answer->contains("Connection: close"), !c.kept) << c.name;
    if (c.kept) {
      // The same connection serves the next request.
      client.send(put("/v1/transfers/t1/chunks/0", "abc"));
      const auto next = client.answer();
      ASSERT_TRUE(next) << c.name;
      EXPECT_TRUE(next->endsWith(R"({"read":3})")) << c.name;
    } else {
      EXPECT_TRUE(client.closedWithin(5s)) << c.name;
    }
  }
}

// A phone that asks to continue sends its body only after "100 Continue":
// that goes out when the handler first reads the body, once; a handler that
// answers without reading it sends none, and the body the phone then holds
// back is not waited for.
TEST_F(StreamFixture, APhoneThatAsksToContinueHearsItWhenItsBodyIsWanted) {
  options.connection.stallMs = 10'000;  // the phone waits for the interim answer first
  const int port = start();
  const QByteArray body(300'000, 'u');
  const QByteArray expect = "Expect: 100-continue\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
  const QByteArray continued = "HTTP/1.1 100 Continue\r\n\r\n";
  const QByteArray json = R"({"x":1})";
  const struct {
    const char* name;
    QByteArray head;
    QByteArray body;
    const char* answer;
  } read[] = {
      {"a chunk", "PUT /v1/transfers/t1/chunks/0", body, R"({"read":300000})"},
      {"a JSON body", "POST /v1/hello", json, R"({"chunks":false})"},
  };
  for (const auto& c : read) {
    Client client(port);
    ASSERT_TRUE(client.secured());
    client.send(c.head + " HTTP/1.1\r\nVN-Proto: 1\r\nExpect: 100-continue\r\nContent-Length: " +
                QByteArray::number(c.body.size()) + "\r\n\r\n");
    EXPECT_EQ(client.answer(5s), continued) << c.name;
    client.send(c.body);
    const auto answer = client.answer(20s);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_TRUE(answer->startsWith("HTTP/1.1 200 ")) << c.name;
    EXPECT_TRUE(answer->endsWith(c.answer)) << c.name << ": " << answer->right(80).toStdString();
    EXPECT_FALSE(answer->contains(continued)) << c.name << ": once";
    // The same connection serves the next request.
    client.send(put("/v1/transfers/t1/chunks/0", "abc"));
    const auto next = client.answer();
    ASSERT_TRUE(next) << c.name;
    EXPECT_TRUE(next->endsWith(R"({"read":3})")) << c.name;
  }

  Client refused(port);
  ASSERT_TRUE(refused.secured());
  refused.send("PUT /v1/transfers/t1/chunks/ignore HTTP/1.1\r\nVN-Proto: 1\r\n" + expect + "\r\n");
  const auto answer = refused.answer(5s);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->startsWith("HTTP/1.1 200 ")) << answer->toStdString();
  EXPECT_TRUE(answer->contains("Connection: close"));
  EXPECT_TRUE(refused.closedWithin(5s));
}

TEST_F(StreamFixture, APhoneThatStopsSendingIsCutWithoutAnAnswer) {
  Client client(start());
  ASSERT_TRUE(client.secured());
  client.send("PUT /v1/transfers/t1/chunks/0 HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + QByteArray(400, 'u'));
  EXPECT_TRUE(client.closedWithin(5s));
  ASSERT_TRUE(test::waitUntil([&] { return seen.bytes >= 0; }));
  EXPECT_TRUE(client.received.isEmpty());
  EXPECT_TRUE(seen.error.contains("chunk body stalled")) << seen.error.toStdString();
  EXPECT_EQ(seen.bytes, 400);
}

TEST_F(StreamFixture, APhoneThatGoesMidBodyFailsTheReader) {
  Client client(start());
  ASSERT_TRUE(client.secured());
  client.send("PUT /v1/transfers/t1/chunks/0 HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + QByteArray(10, 'u'));
  ASSERT_TRUE(test::waitUntil([&] { return server->requestsInFlight() == 1; }));
  client.socket.abort();
  ASSERT_TRUE(test::waitUntil([&] { return seen.bytes >= 0; }));
  EXPECT_TRUE(seen.error.startsWith("other: chunk body failed")) << seen.error.toStdString();
}

TEST_F(StreamFixture, AFileAnswerFollowsTheReader) {
  options.connection.answerDeadlineMs = 500;
  const int port = start();
  {
    // Reads in small bites with pauses shorter than the limit: never cut,
    // though the whole answer takes longer than the limit.
    Client slow(port);
    ASSERT_TRUE(slow.secured());
    slow.socket.setReadBufferSize(1'048'576);
    slow.reading = false;
    QTimer bite;
    QObject::connect(&bite, &QTimer::timeout, [&] { slow.received += slow.socket.readAll(); });
    bite.start(100);
    QElapsedTimer watch;
    watch.start();
    slow.send("GET /file/8388608 HTTP/1.1\r\nVN-Proto: 1\r\n\r\n");
    const auto answer = slow.answer(60s);
    ASSERT_TRUE(answer);
    EXPECT_GT(watch.elapsed(), options.connection.answerDeadlineMs);
    EXPECT_TRUE(answer->startsWith("HTTP/1.1 200 "));
    EXPECT_TRUE(answer->contains("\r\nContent-Length: 8388608\r\n"));
    EXPECT_TRUE(answer->contains("\r\nVN-Proto: 1\r\n"));
    EXPECT_TRUE(answer->endsWith(QByteArray(1'000, 'f')));
  }
  {
    // Stops reading: the server stops taking the file and cuts once the
    // limit passes without progress, having read only what the socket holds.
    Client stuck(port);
    ASSERT_TRUE(stuck.secured());
    stuck.socket.setReadBufferSize(65'536);
    stuck.reading = false;
    stuck.send("GET /file/268435456 HTTP/1.1\r\nVN-Proto: 1\r\n\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return server->requestsInFlight() == 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return server->requestsInFlight() == 0; }, 20s));
    ASSERT_TRUE(seen.source);
    EXPECT_LT(seen.source->given, 64 * 1'048'576);
  }
}

TEST(FileByteSource, ReadsAFileAndNamesOneItCannotOpen) {
  QTemporaryDir dir;
  const QString path = dir.filePath("cover.jpg");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(100'000, 'c'));
  file.close();
  auto source = fileByteSource(path);
  qint64 total = 0;
  while (auto block = test::await(source->read())) total += block->size();
  EXPECT_EQ(total, 100'000);
  try {
    fileByteSource(dir.filePath("gone.jpg"));
    ADD_FAILURE() << "opened a missing file";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("gone.jpg"));
  }
}

}  // namespace
}  // namespace vn::phonelink
