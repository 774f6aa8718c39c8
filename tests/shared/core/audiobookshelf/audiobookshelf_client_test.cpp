// The Audiobookshelf address rules and the client's two calls against a real
// HTTP server on loopback.
#include "shared/core/audiobookshelf/audiobookshelf_client.h"

#include "tests/support/await_task.h"
#include "tests/support/loopback_http_server.h"

#include <gtest/gtest.h>

#include <functional>

namespace vn::audiobookshelf {
namespace {

using test::ReceivedRequest;
using test::ScriptedAnswer;

// Checks how server addresses are parsed and classified, how progress records are read, and what
// the client sends and accepts over HTTP. Address and record tests call the parsers directly.
// Client tests set a scripted answer, make a call against a loopback server, and then inspect both
// the result and the request received. Failures come in two kinds: an API exception with a status,
// which is 0 when no HTTP answer counts, and a format error for a body that cannot be used.
const QList<QPair<QByteArray, QByteArray>> kJson{{"Content-Type", "application/json"}};

TEST(AudiobookshelfServerAddress, KeepsAUsableAddressWithItsPathTidied) {
  struct Case {
    const char* text;
    const char* base;
  };
  // Outer spaces and trailing slashes go, scheme and host become lower case, while the port and
  // the case of the path text are kept.
  const Case cases[] = {
      {"  https://books.example.org/  ", "https://books.example.org"},
      {"https://books.example.org/abs//", "https://books.example.org/abs"},
      {"http://192.168.1.20:13378", "http://192.168.1.20:13378"},
      {"HTTPS://Books.Example.org:8443/a/b/", "https://books.example.org:8443/a/b"},
  };
  for (const Case& c : cases) {
    const auto address = AudiobookshelfServerAddress::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(address.baseUri().toString(QUrl::FullyEncoded), QString::fromUtf8(c.base)) << c.text;
  }
}

TEST(AudiobookshelfServerAddress, RefusesEveryOtherFormWithOneMessage) {
  // Besides wrong schemes, credentials, queries and fragments, the list tries the ports just
  // outside the valid range of 1 to 65535.
  for (const char* text : {"ftp://books.example.org", "https://user:pw@books.example.org", "https://books.example.org/?a=1",
                           "https://books.example.org/#top", "https://", "books.example.org", "https://books.example.org:0",
                           "https://books.example.org:65536", "", "not a url at all"}) {
    try {
      (void)AudiobookshelfServerAddress::parse(QString::fromUtf8(text));
      // Reached just when parse returns without throwing; without it an accepted address would
      // pass unnoticed.
      ADD_FAILURE() << "accepted " << text;
    } catch (const AudiobookshelfFormatError& e) {
      EXPECT_EQ(e.message(), kInvalidServerUrl) << text;
    }
  }
}

TEST(AudiobookshelfServerAddress, EndpointsFollowTheBasePath) {
  // The base path stays in front of the endpoint, and exactly one slash joins them whether or not
  // either side brings its own.
  EXPECT_EQ(AudiobookshelfServerAddress::parse("https://h.example/abs").endpoint("/api/me").path(), "/abs/api/me");
  EXPECT_EQ(AudiobookshelfServerAddress::parse("https://h.example/").endpoint("/api/me").path(), "/api/me");
  EXPECT_EQ(AudiobookshelfServerAddress::parse("https://h.example").endpoint("api/me").path(), "/api/me");
}

TEST(AudiobookshelfServerAddress, PlainHttpIsForThisComputerAndTheLocalNetworkOnly) {
  struct Case {
    const char* text;
    bool clear;
  };
  const Case cases[] = {
      {"http://books.example.org", true},     {"http://8.8.8.8", true},        {"https://books.example.org", false},
      {"http://127.0.0.1:8080", false},       {"http://localhost", false},     {"http://[::1]", false},
      {"http://192.168.1.20", false},         {"http://10.1.2.3", false},      {"http://172.20.0.5", false},
      {"http://172.32.0.5", true},            {"http://nas.local", false},     {"http://169.254.3.4", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AudiobookshelfServerAddress::parse(QString::fromUtf8(c.text)).sendsTokensInTheClear(), c.clear) << c.text;
  }
}

TEST(AudiobookshelfMediaProgress, ReadsNumbersAndTimesInTheirSeveralForms) {
  // The position is a number sent as text, and the time is in milliseconds since the epoch.
  const auto fromText = AudiobookshelfMediaProgress::fromJson(R"({"currentTime":"12.5","updatedAt":1714557600000})");
  EXPECT_DOUBLE_EQ(fromText.currentTime, 12.5);
  ASSERT_TRUE(fromText.updatedAt);
  EXPECT_EQ(*fromText.updatedAt, QDateTime::fromMSecsSinceEpoch(1714557600000, Qt::UTC));
  EXPECT_EQ(fromText.updatedAt->timeSpec(), Qt::UTC);

  const auto iso = AudiobookshelfMediaProgress::fromJson(R"({"currentTime":3,"updatedAt":"2024-05-01T12:00:00+02:00"})");
  ASSERT_TRUE(iso.updatedAt);
  // The offset is applied, not dropped: 12:00 at +02:00 becomes 10:00 UTC.
  EXPECT_EQ(iso.updatedAt->toString(Qt::ISODate), "2024-05-01T10:00:00Z");

  // Values of an unusable type are not errors: the position falls back to 0 and the time stays
  // unset.
  const auto odd = AudiobookshelfMediaProgress::fromJson(R"({"currentTime":true,"updatedAt":"yesterday"})");
  EXPECT_EQ(odd.currentTime, 0);
  EXPECT_FALSE(odd.updatedAt);
  EXPECT_FALSE(AudiobookshelfMediaProgress::fromJson(R"({})").updatedAt);
}

class AudiobookshelfClientTest : public ::testing::Test {
 protected:
  // The address goes through parse, so these tests also pass the address rules. Plain HTTP works
  // here because loopback does not count as sending in the clear.
  AudiobookshelfApiClient clientFor(const QUrl& base, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return AudiobookshelfApiClient(AudiobookshelfServerAddress::parse(base.toString()),
                                   std::make_unique<net::HttpClient>(), timeout);
  }
  // Declared before the server, so it is destroyed after it and the server's handler does not
  // outlive the function it calls.
  std::function<ScriptedAnswer(const ReceivedRequest&)> answer = [](const ReceivedRequest&) { return ScriptedAnswer{}; };
  // The handler looks up the current answer at each request, so a test can assign a new one
  // without restarting the server.
  test::LoopbackHttpServer server{[this](const ReceivedRequest& r) { return answer(r); }};
};

TEST_F(AudiobookshelfClientTest, ReadsAnItemsProgressWithTheTokenAndTheItemAsOneSegment) {
  answer = [](const ReceivedRequest&) {
    return ScriptedAnswer(200, kJson, R"({"id":"x","userMediaProgress":{"currentTime":"12.5","duration":60,
                                          "isFinished":false,"updatedAt":"2024-05-01T10:00:00Z"}})");
  };
  auto client = clientFor(server.url("/abs/"));
  // The id holds a slash and a space on purpose. They must arrive as %2F and %20, or the slash
  // would split the id into two path segments.
  const auto progress = test::await(client.mediaProgress("lib/item 1", "secret-token"));
  ASSERT_TRUE(progress);
  EXPECT_DOUBLE_EQ(progress->currentTime, 12.5);
  ASSERT_EQ(server.requests().size(), 1u);
  const ReceivedRequest& sent = server.requests()[0];
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.target, "/abs/api/items/lib%2Fitem%201?expanded=1&include=progress");
  EXPECT_EQ(sent.header("authorization"), "Bearer secret-token");
  EXPECT_EQ(sent.header("accept"), "application/json");

  // An item without progress, missing or null, is a normal outcome: the result is empty and
  // nothing is thrown.
  for (const char* body : {R"({"id":"x"})", R"({"id":"x","userMediaProgress":null})"}) {
    answer = [body](const ReceivedRequest&) { return ScriptedAnswer(200, kJson, body); };
    EXPECT_FALSE(test::await(client.mediaProgress("x", "t"))) << body;
  }
}

TEST_F(AudiobookshelfClientTest, WritesProgressAsTheServerExpectsAndReadsEitherAnswerShape) {
  answer = [](const ReceivedRequest&) {
    // Here the record is wrapped in mediaProgress; the second answer below is the bare record.
    return ScriptedAnswer(200, kJson, R"({"mediaProgress":{"currentTime":62.001,"updatedAt":1714557600000}})");
  };
  auto client = clientFor(server.url("/"));
  const auto written = test::await(client.updateMediaProgress("item-1", "tok", 62.001, 3600, false));
  EXPECT_DOUBLE_EQ(written.currentTime, 62.001);
  const ReceivedRequest& sent = server.requests().at(0);
  EXPECT_EQ(sent.method, "PATCH");
  EXPECT_EQ(sent.target, "/api/me/progress/item-1");
  EXPECT_EQ(sent.header("content-type"), "application/json");
  EXPECT_EQ(sent.header("authorization"), "Bearer tok");
  // The body is compared as exact text, so key order and number form matter: a duration of 3600 is
  // sent as 3600.0.
  EXPECT_EQ(sent.body, R"({"currentTime":62.001,"duration":3600.0,"isFinished":false})");

  answer = [](const ReceivedRequest&) { return ScriptedAnswer(200, kJson, R"({"currentTime":7})"); };
  EXPECT_DOUBLE_EQ(test::await(client.updateMediaProgress("item-1", "tok", 7, 60, true)).currentTime, 7);
}

TEST_F(AudiobookshelfClientTest, FailuresCarryTheStatusAndTheServersWordsOrAPlainText) {
  struct Case {
    ScriptedAnswer reply;
    int status;
    const char* message;
  };
  const std::vector<Case> cases = {
      {ScriptedAnswer(401, kJson, R"({"error":"Token expired"})"), 401, "Token expired"},
      {ScriptedAnswer(400, kJson, R"({"message":"   ","error":"ignored"})"), 400, "Audiobookshelf request failed."},
      {ScriptedAnswer(403, kJson, R"({"message":null,"error":"No access"})"), 403, "No access"},
      {ScriptedAnswer(500, {{"Content-Type", "text/html"}}, "<html><body>Oops</body></html>"), 500,
       "Audiobookshelf request failed."},
      {ScriptedAnswer(404, {}, ""), 404, "Audiobookshelf request failed."},
  };
  auto client = clientFor(server.url("/"));
  for (const Case& c : cases) {
    // Capturing by reference works because c outlives the call awaited in this pass of the loop.
    answer = [&c](const ReceivedRequest&) { return c.reply; };
    try {
      (void)test::await(client.mediaProgress("x", "t"));
      ADD_FAILURE() << "no failure for " << c.status;
    } catch (const AudiobookshelfApiException& e) {
      EXPECT_EQ(e.statusCode(), c.status);
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("AudiobookshelfApiException(%1, %2)").arg(c.status).arg(c.message));
    }
  }
  // With status 200 the body must be a JSON object: an array is valid JSON but is refused with the
  // same message as broken text.
  for (const char* body : {"[]", "not json"}) {
    answer = [body](const ReceivedRequest&) { return ScriptedAnswer(200, kJson, body); };
    try {
      (void)test::await(client.mediaProgress("x", "t"));
      ADD_FAILURE() << "accepted " << body;
    } catch (const AudiobookshelfFormatError& e) {
      EXPECT_EQ(e.message(), "Audiobookshelf returned invalid JSON.");
    }
  }
  // One request for each call: five failure cases and two bad bodies make seven, so no failure was
  // retried.
  EXPECT_EQ(server.requests().size(), cases.size() + 2) << "the token never changed a request's count";
}

// Arrays inside one another `depth` deep, around `inner`.
QByteArray nested(int depth, const QByteArray& inner = "1") {
  // For example, a depth of 2 gives [[1]].
  return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

TEST_F(AudiobookshelfClientTest, AnAnswerNestedTooDeepIsRefusedBeforeAnythingReadsIt) {
  auto client = clientFor(server.url("/"));
  // Deep enough that walking it would run out of stack.
  const QByteArray deep = nested(200'000);
  // The depth sits once in a field the client reads and once in one it has no use for, so the
  // check must cover the whole body and not just the known fields.
  for (const QByteArray& body : {R"({"userMediaProgress":{"currentTime":3,"updatedAt":)" + deep + "}}",
                                 R"({"id":"x","extra":)" + deep + "}"}) {
    answer = [body](const ReceivedRequest&) { return ScriptedAnswer(200, kJson, body); };
    try {
      (void)test::await(client.mediaProgress("x", "t"));
      ADD_FAILURE() << "accepted " << body.left(40).toStdString();
    } catch (const AudiobookshelfFormatError& e) {
      EXPECT_EQ(e.message(), "Audiobookshelf returned invalid JSON.");
    }
    // The write path parses its answer too and must apply the same limit.
    try {
      (void)test::await(client.updateMediaProgress("x", "t", 1, 2, false));
      ADD_FAILURE() << "accepted " << body.left(40).toStdString();
    } catch (const AudiobookshelfFormatError& e) {
      EXPECT_EQ(e.message(), "Audiobookshelf returned invalid JSON.");
    }
  }
  // For an error status the deep body costs just the server's words: the status 401 is kept and
  // the plain text is used.
  answer = [&deep](const ReceivedRequest&) { return ScriptedAnswer(401, kJson, R"({"error":)" + deep + "}"); };
  try {
    (void)test::await(client.mediaProgress("x", "t"));
    ADD_FAILURE() << "no failure";
  } catch (const AudiobookshelfApiException& e) {
    EXPECT_EQ(e.statusCode(), 401);
    EXPECT_EQ(e.message(), "Audiobookshelf request failed.");
  }
  // The record parser can be called without the client, so it refuses such depth by itself.
  EXPECT_THROW(AudiobookshelfMediaProgress::fromJson(R"({"currentTime":1,"updatedAt":)" + deep + "}"),
               AudiobookshelfFormatError);

  // A record nested as deep as the cap allows is still read.
  const QByteArray atTheCap = R"({"userMediaProgress":{"currentTime":4,"x":)" + nested(62) + "}}";
  answer = [&atTheCap](const ReceivedRequest&) { return ScriptedAnswer(200, kJson, atTheCap); };
  const auto progress = test::await(client.mediaProgress("x", "t"));
  ASSERT_TRUE(progress);
  EXPECT_DOUBLE_EQ(progress->currentTime, 4);
}

TEST_F(AudiobookshelfClientTest, ASilentServerTimesOutAndNoServerIsAFailureWithoutStatus) {
  answer = [](const ReceivedRequest&) {
    ScriptedAnswer silent(200, kJson, R"({"currentTime":1})");
    silent.stopAfter = 0;
    silent.stall = true;
    return silent;
  };
  // A short limit keeps the test quick; the default of clientFor is ten seconds.
  auto slow = clientFor(server.url("/"), std::chrono::milliseconds(300));
  try {
    (void)test::await(slow.mediaProgress("x", "t"));
    ADD_FAILURE() << "no time-out";
  } catch (const AudiobookshelfApiException& e) {
    // Status 0 tells callers that the failure did not come from an HTTP status.
    EXPECT_EQ(e.statusCode(), 0);
    EXPECT_EQ(e.message(), "Audiobookshelf request timed out.");
  }

  QUrl closed = server.url("/");
  // Port 1 is used as a port where no server is expected to listen, so the connection itself
  // fails.
  closed.setPort(1);
  auto nowhere = clientFor(closed);
  try {
    (void)test::await(nowhere.mediaProgress("x", "t"));
    ADD_FAILURE() << "no failure";
  } catch (const AudiobookshelfApiException& e) {
    EXPECT_EQ(e.statusCode(), 0);
    // The wording comes from the connection failure and may vary, so the test asks just for some
    // text.
    EXPECT_FALSE(e.message().isEmpty());
  }
}

TEST_F(AudiobookshelfClientTest, TheTokenStaysWithItsServer) {
  // Both servers are on loopback and differ by port alone, which is enough to make them different
  // origins.
  test::LoopbackHttpServer other([](const ReceivedRequest&) { return ScriptedAnswer(200, kJson, R"({"userMediaProgress":{"currentTime":4}})"); });
  answer = [&other](const ReceivedRequest&) {
    // The redirect is followed and its answer used, but the request to the second server must go
    // out without the authorization header.
    return ScriptedAnswer::redirect(307, other.url("/api/items/x").toString().toUtf8() + "?expanded=1&include=progress");
  };
  auto client = clientFor(server.url("/"));
  const auto progress = test::await(client.mediaProgress("x", "secret-token"));
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->currentTime, 4);
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(server.requests().at(0).header("authorization"), "Bearer secret-token");
  EXPECT_TRUE(other.requests()[0].header("authorization").isEmpty()) << "another port is another server";

  // parse accepts this address, since sendsTokensInTheClear just classifies it; the failure comes
  // when a call would carry a token.
  AudiobookshelfApiClient clear(AudiobookshelfServerAddress::parse("http://books.example.org"),
                                std::make_unique<net::HttpClient>());
  try {
    (void)test::await(clear.mediaProgress("x", "secret-token"));
    ADD_FAILURE() << "sent a token over plain HTTP to the internet";
  } catch (const AudiobookshelfApiException& e) {
    EXPECT_EQ(e.statusCode(), 0);
    // The error text may end up in front of users or in logs, so the token must not be part of it.
    EXPECT_FALSE(e.message().contains("secret-token"));
  }

  // After close a call fails with the usual exception type, so callers need no separate handling
  // for a closed client.
  clear.close();
  EXPECT_THROW((void)test::await(clear.mediaProgress("x", "t")), AudiobookshelfApiException);
}

}  // namespace
}  // namespace vn::audiobookshelf
