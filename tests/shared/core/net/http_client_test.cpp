// The HTTP client against a scripted HTTP/1.1 server on 127.0.0.1: answers,
// the user agent, caps, timeouts, drops, redirects, cancellation and progress.
#include "shared/core/net/http_client.h"

#include "shared/core/platform/version.h"
#include "tests/support/await_task.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/test_tls.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace vn::net {
namespace {

using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::ScriptedAnswer;
using namespace std::chrono_literals;

// Joins a real client to a loopback server, so each case goes through actual sockets. A test sets
// script, sends a request through fetch and then looks at both ends: the result the client gives
// and the requests the server recorded. Each test gets a new server, so its request list starts
// out empty.
class HttpClientTest : public ::testing::Test {
 protected:
  // Answers with whatever `script` says at the time of the request.
  std::function<ScriptedAnswer(const ReceivedRequest&)> script = [](const ReceivedRequest&) {
    return ScriptedAnswer{200, {}, "hello"};
  };
  // Looks script up anew for each request instead of copying it, which lets a test swap the answer
  // between two requests. It captures this, so the fixture must not be moved.
  LoopbackHttpServer server{[this](const ReceivedRequest& r) { return script(r); }};
  HttpClient client;

  void SetUp() override { ASSERT_TRUE(server.isListening()); }
  HttpRequest request(const QString& path) {
    HttpRequest r;
    r.url = server.url(path);
    return r;
  }
  // Waits for the answer, so the cases can be written as plain sequences.
  HttpResult<HttpResponse> fetch(HttpRequest r) { return test::await(client.fetch(std::move(r))); }
};

TEST_F(HttpClientTest, FetchesTheBodyWithTheAppsUserAgent) {
  const auto result = fetch(request("/hello?x=1"));
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  EXPECT_EQ(result.value().status, 200);
  EXPECT_EQ(result.value().body, "hello");
  // Asked for in lower case here and in mixed case elsewhere: header names are looked up without
  // regard to case.
  EXPECT_EQ(result.value().header("content-length"), "5");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/hello?x=1");
  EXPECT_EQ(server.requests()[0].header("User-Agent"), QByteArray("Varnolet/") + platform::kVersionText);
  EXPECT_EQ(HttpClient::userAgent(), server.requests()[0].header("User-Agent"));

  // A User-Agent set by the caller replaces the app's own instead of being added to it.
  HttpRequest own = request("/own");
  own.headers = {{"User-Agent", "Varnolet/1.0 (support@example.org)"}};
  own.method = "POST";
  own.body = R"({"a":1})";
  ASSERT_TRUE(fetch(own).ok());
  // Index 1, since the first request of this test is still in the list.
  EXPECT_EQ(server.requests()[1].header("user-agent"), "Varnolet/1.0 (support@example.org)");
  EXPECT_EQ(server.requests()[1].method, "POST");
  EXPECT_EQ(server.requests()[1].body, R"({"a":1})");
}

// An answer with an error status is a failed result, but its body is kept in the error, so that a
// caller can still read the server's explanation.
TEST_F(HttpClientTest, StatusesOutsideSuccessAreHttpStatusErrorsWithTheirBody) {
  for (int status : {404, 500, 503}) {
    script = [status](const ReceivedRequest&) { return ScriptedAnswer{status, {}, R"({"error":"no"})"}; };
    const auto result = fetch(request("/missing"));
    ASSERT_FALSE(result.ok()) << status;
    EXPECT_EQ(result.error().kind, HttpErrorKind::httpStatus);
    EXPECT_EQ(result.error().status, status);
    EXPECT_EQ(result.error().body, R"({"error":"no"})");
    EXPECT_TRUE(result.error().message.contains(QString::number(status)));
  }
}

TEST_F(HttpClientTest, BodiesOverTheCapAreRefusedAndNotKept) {
  // The first answer announces 5000 bytes, so its header alone shows that it is too big. The
  // second, with false as the last value, gives no length, and the limit can only be noticed by
  // counting bytes as they arrive.
  const struct {
    const char* what;
    ScriptedAnswer answer;
  } cases[] = {
      {"declared", ScriptedAnswer{200, {}, QByteArray(5000, 'x')}},
      {"streamed without a length", ScriptedAnswer{200, {}, QByteArray(5000, 'x'), false}},
  };
  for (const auto& c : cases) {
    script = [&](const ReceivedRequest&) { return c.answer; };
    HttpRequest r = request("/big");
    r.maxBodyBytes = 1000;
    const auto result = fetch(r);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error().kind, HttpErrorKind::tooLarge) << c.what << ": " << result.error().message.toStdString();
    EXPECT_TRUE(result.error().message.contains("limit of 1000 bytes")) << c.what;
    // What had arrived before the limit was hit is not handed on either.
    EXPECT_TRUE(result.error().body.isEmpty()) << c.what;
  }
}

TEST_F(HttpClientTest, IdleAndTotalTimeouts) {
  script = [](const ReceivedRequest&) {
    // Announces 100 bytes, sends 10 and then keeps the connection open in silence. Without the
    // stall the server would close, which is a network error and not a timeout.
    ScriptedAnswer a{200, {}, QByteArray(100, 'x')};
    a.stopAfter = 10;
    a.stall = true;
    return a;
  };
  HttpRequest idle = request("/stall");
  idle.idleTimeout = 200ms;
  const auto silent = fetch(idle);
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error().kind, HttpErrorKind::timeout);
  EXPECT_TRUE(silent.error().message.contains("sent nothing")) << silent.error().message.toStdString();

  // The opposite case: one byte every 20 ms, so 200 bytes need about 4 s. Data keeps coming, and
  // only the limit on the whole request can end it.
  script = [](const ReceivedRequest&) {
    ScriptedAnswer a{200, {}, QByteArray(200, 'x')};
    a.pieceBytes = 1;
    a.pieceDelayMs = 20;
    return a;
  };
  HttpRequest slow = request("/slow");
  slow.totalTimeout = 300ms;
  // Far above the 20 ms gaps, so that the idle limit cannot be the one that fires.
  slow.idleTimeout = 5s;
  const auto dribble = fetch(slow);
  ASSERT_FALSE(dribble.ok());
  EXPECT_EQ(dribble.error().kind, HttpErrorKind::timeout);
  // Both limits give the same kind of error; only the message tells them apart.
  EXPECT_TRUE(dribble.error().message.contains("took longer")) << dribble.error().message.toStdString();
}

TEST_F(HttpClientTest, AServerClosingMidBodyIsANetworkError) {
  script = [](const ReceivedRequest&) {
    // 1000 bytes are announced and the connection closes after 400. A short body must not pass for
    // a complete answer.
    ScriptedAnswer a{200, {}, QByteArray(1000, 'x')};
    a.stopAfter = 400;
    return a;
  };
  const auto result = fetch(request("/drop"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, HttpErrorKind::network) << result.error().message.toStdString();
}

TEST_F(HttpClientTest, RedirectsOnlyToWebAddressesAndOnlySoMany) {
  script = [this](const ReceivedRequest& r) {
    const QByteArray path = r.target;
    if (path == "/to-ftp") return ScriptedAnswer::redirect(302, "ftp://127.0.0.1/file");
    if (path == "/to-file") return ScriptedAnswer::redirect(301, "file:///etc/passwd");
    if (path.startsWith("/hop/")) {
      // The number after the five characters of "/hop/" counts down: /hop/2 leads to /hop/1, then
      // to /hop/0, which answers with a body.
      const int left = path.mid(5).toInt();
      if (left == 0) return ScriptedAnswer{200, {}, "arrived"};
      return ScriptedAnswer::redirect(307, "/hop/" + QByteArray::number(left - 1));
    }
    // An absolute address that leads back to itself, where the hops use relative ones. Both forms
    // have to be followed.
    if (path == "/loop") return ScriptedAnswer::redirect(302, server.url("/loop").toEncoded());
    return ScriptedAnswer{404, {}, {}};
  };
  HttpRequest two = request("/hop/2");
  // Just enough: /hop/2 needs exactly two redirects, so the limit itself is still allowed.
  two.maxRedirects = 2;
  const auto arrived = fetch(two);
  ASSERT_TRUE(arrived.ok()) << arrived.error().message.toStdString();
  EXPECT_EQ(arrived.value().body, "arrived");
  // The address that gave the answer, not the one first asked for.
  EXPECT_EQ(arrived.value().finalUrl.path(), "/hop/0");

  // One redirect more than allowed, and the whole request fails instead of returning the last
  // redirect as its answer.
  HttpRequest three = request("/hop/3");
  three.maxRedirects = 2;
  const auto tooMany = fetch(three);
  ASSERT_FALSE(tooMany.ok());
  EXPECT_EQ(tooMany.error().kind, HttpErrorKind::redirect);
  EXPECT_TRUE(tooMany.error().message.contains("more than 2")) << tooMany.error().message.toStdString();

  // Earlier requests are in the list too, so only the difference counts: the first request plus
  // one for each redirect that was followed.
  const std::size_t before = server.requests().size();
  const auto loop = fetch(request("/loop"));
  ASSERT_FALSE(loop.ok());
  EXPECT_EQ(loop.error().kind, HttpErrorKind::redirect);
  EXPECT_EQ(server.requests().size() - before, std::size_t(HttpRequest::kDefaultMaxRedirects) + 1) << "never loops";

  // The server decides where a redirect points, so the scheme has to be checked again at each hop.
  // The kind is redirect here, whereas the same schemes asked for directly give unsupportedUrl.
  for (const char* path : {"/to-ftp", "/to-file"}) {
    const auto refused = fetch(request(path));
    ASSERT_FALSE(refused.ok()) << path;
    EXPECT_EQ(refused.error().kind, HttpErrorKind::redirect) << path;
    EXPECT_TRUE(refused.error().message.contains(QStringLiteral("Refused a redirect"))) << path;
  }
}

TEST_F(HttpClientTest, RedirectedRequestsKeepTheirHeadersButNotCredentialsForAnotherServer) {
  // Also on the loopback address, with only the port different. That is enough to count as another
  // server.
  LoopbackHttpServer other([](const ReceivedRequest&) { return ScriptedAnswer{200, {}, "elsewhere"}; });
  script = [&](const ReceivedRequest& r) {
    if (r.target == "/away") return ScriptedAnswer::redirect(302, other.url("/landing").toEncoded());
    if (r.target == "/see-other") return ScriptedAnswer::redirect(303, "/result");
    if (r.target == "/near") return ScriptedAnswer::redirect(307, "/result");
    return ScriptedAnswer{200, {}, "result"};
  };
  HttpRequest away = request("/away");
  away.headers = {{"Authorization", "Bearer secret"}, {"Range", "bytes=5-"}};
  ASSERT_TRUE(fetch(away).ok());
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(other.requests()[0].header("authorization"), "") << "not sent to another server";
  // Only the credentials are held back; a range has to survive, or a resumed download would get
  // the wrong bytes after a redirect.
  EXPECT_EQ(other.requests()[0].header("range"), "bytes=5-");

  HttpRequest near = request("/near");
  near.headers = {{"Authorization", "Bearer secret"}};
  ASSERT_TRUE(fetch(near).ok());
  EXPECT_EQ(server.requests().back().header("authorization"), "Bearer secret") << "the same server keeps it";

  // After a 303 the result is fetched with GET and without the form, though the request began as a
  // POST.
  HttpRequest post = request("/see-other");
  post.method = "POST";
  post.body = "form";
  const auto result = fetch(post);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().body, "result");
  EXPECT_EQ(server.requests().back().method, "GET");
  EXPECT_EQ(server.requests().back().body, "");
}

TEST_F(HttpClientTest, AddressesThatAreNotWebOrNotReachable) {
  HttpRequest ftp;
  ftp.url = QUrl("ftp://127.0.0.1/file");
  EXPECT_EQ(fetch(ftp).error().kind, HttpErrorKind::unsupportedUrl);
  HttpRequest file;
  file.url = QUrl::fromLocalFile("/etc/hostname");
  EXPECT_EQ(fetch(file).error().kind, HttpErrorKind::unsupportedUrl);
  // Both were refused by their scheme alone, before anything was sent.
  EXPECT_TRUE(server.requests().empty());

  // A port nobody listens on any more.
  QTcpServer gone;
  // Port 0 lets the system pick a free port. It is noted before close(), after which serverPort()
  // would give 0, and a connection to it then finds no listener.
  ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
  const quint16 port = gone.serverPort();
  gone.close();
  HttpRequest closed;
  closed.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
  const auto result = fetch(closed);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, HttpErrorKind::offline) << result.error().message.toStdString();
}

// A name under .invalid is never looked up: it cannot resolve, and a resolver
// without a server to ask would hold the request for seconds first.
TEST_F(HttpClientTest, ANameUnderInvalidIsNotFoundAtOnceAlsoAfterARedirect) {
  // The upper-case ending checks that the name is compared without regard to case; the message
  // shows the host in lower case.
  script = [](const ReceivedRequest&) { return ScriptedAnswer::redirect(302, "https://covers.demo.INVALID/b.jpg"); };
  const auto to = [](const char* url) {
    HttpRequest r;
    r.url = QUrl(QString::fromLatin1(url));
    return r;
  };
  // A name directly under .invalid, the bare top-level name, and one that is met only after a
  // redirect, so the check must run on each hop and not just on the first address.
  const struct {
    const char* what;
    HttpRequest request;
    const char* host;
  } cases[] = {
      {"asked for", to("https://demo-catalog.invalid/a.jpg"), "demo-catalog.invalid"},
      {"the bare name", to("http://invalid/"), "invalid"},
      {"redirected to", request("/elsewhere"), "covers.demo.invalid"},
  };
  for (const auto& c : cases) {
    QElapsedTimer clock;
    clock.start();
    const auto result = fetch(c.request);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error().kind, HttpErrorKind::offline) << c.what;
    const QString host = QString::fromLatin1(c.host);
    EXPECT_EQ(result.error().message,
              QStringLiteral("Cannot reach %1. Check the internet connection. (Host %1 not found)").arg(host))
        << c.what;
    // Waiting for a resolver would show here as a delay of seconds.
    EXPECT_LT(clock.elapsed(), 1000) << c.what;
  }
  EXPECT_EQ(server.requests().size(), 1u) << "only the redirecting request reached a server";
}

TEST_F(HttpClientTest, CancellingBeforeOrDuringARequest) {
  // Cancelled before the request exists. The token has to be looked at when a request starts, not
  // only when it changes.
  auto early = std::make_shared<HttpCancelToken>();
  early->cancel();
  HttpRequest before = request("/hello");
  before.cancel = early;
  EXPECT_EQ(fetch(before).error().kind, HttpErrorKind::cancelled);
  EXPECT_TRUE(server.requests().empty()) << "nothing was sent";

  // Ten pieces of 10 bytes, 30 ms apart, so the cancel at 20 bytes falls well before the end of
  // the body.
  script = [](const ReceivedRequest&) {
    ScriptedAnswer a{200, {}, QByteArray(100, 'x')};
    a.pieceBytes = 10;
    a.pieceDelayMs = 30;
    return a;
  };
  auto token = std::make_shared<HttpCancelToken>();
  HttpRequest during = request("/slow");
  during.cancel = token;
  // Cancels from inside the client's own progress callback, which must therefore cope with its
  // request being ended during the call.
  during.onProgress = [&](const HttpProgress& p) {
    if (p.received >= 20) token->cancel();
  };
  const auto result = fetch(during);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, HttpErrorKind::cancelled);
}

TEST_F(HttpClientTest, ProgressAgainstTheTotalOrIndeterminate) {
  for (bool known : {true, false}) {
    script = [known](const ReceivedRequest&) {
      // The last value decides whether the length is announced; the 300 bytes sent are the same
      // both ways.
      ScriptedAnswer a{200, {}, QByteArray(300, 'x'), known};
      a.pieceBytes = 100;
      a.pieceDelayMs = 10;
      return a;
    };
    std::vector<HttpProgress> seen;
    HttpRequest r = request("/progress");
    r.onProgress = [&](const HttpProgress& p) { seen.push_back(p); };
    ASSERT_TRUE(fetch(r).ok());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().received, 300);
    // Holds for each report, the first one included: the total is either known throughout or
    // never.
    for (const HttpProgress& p : seen) {
      EXPECT_EQ(p.indeterminate(), !known);
      if (known) {
        EXPECT_EQ(p.total, 300);
      } else {
        // Without a total there is nothing to divide by, so the fraction stays at zero even when
        // all 300 bytes are in.
        EXPECT_EQ(p.fraction(), 0.0);
      }
    }
    if (known) {
      EXPECT_EQ(seen.back().fraction(), 1.0);
    }
  }
}

TEST(HttpsOnLoopback, ATrustedCertificateIsAcceptedAndAnUntrustedOneRefused) {
  const test::PemPair pem = test::makeSelfSigned(QStringLiteral("127.0.0.1"), true);
  ASSERT_FALSE(pem.cert.isEmpty());
  LoopbackHttpServer server([](const ReceivedRequest&) { return ScriptedAnswer{200, {}, "secret"}; },
                            test::serverConfiguration(pem));
  ASSERT_TRUE(server.isListening());
  EXPECT_EQ(server.url("/x").scheme(), "https");
  HttpClient client;
  HttpRequest request;
  request.url = server.url("/x");

  // This must come before the trust is added below, as it shows that the certificate is refused by
  // default.
  const auto refused = test::await(client.fetch(request));
  ASSERT_FALSE(refused.ok()) << "a certificate nobody vouches for";
  {
    // The certificate is trusted only inside this block.
    test::ScopedTrust trust(pem.cert);
    HttpClient trusting;  // a client keeps the verdict of its earlier connections
    const auto fetched = test::await(trusting.fetch(request));
    ASSERT_TRUE(fetched.ok()) << fetched.error().message.toStdString();
    EXPECT_EQ(fetched.value().body, "secret");
  }
}

}  // namespace
}  // namespace vn::net
