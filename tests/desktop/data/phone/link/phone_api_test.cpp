// The phone API: its gate and routing called directly, and pairing as a
// phone does it, over real TLS on loopback with distinct peer addresses.
#include "desktop/data/phone/link/desktop_identity.h"
#include "desktop/data/phone/link/lan_server.h"
#include "desktop/data/phone/link/pairing_controller.h"
#include "desktop/data/phone/link/phone_api.h"
#include "desktop/data/phone/link/phone_routes.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/link/base64url.h"
#include "tests/support/phone/phone_tls_client.h"
#include "tests/support/await_task.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace vn::phonelink {
namespace {

using namespace std::chrono_literals;

// The static is built on the first call and shared by the tests that follow, so the identity bound
// to a controller, the server's TLS context and the fingerprint a client checks all come from the
// same object.
const DesktopIdentity& identity() {
  static const DesktopIdentity made = generateDesktopIdentity("7c0f8fad-d9cb-469f-a165-70867728950e");
  return made;
}

// Each test starts with its own controller, report list and API. The API refers to the controller
// and its callback writes into the reports, so both are declared before it: they are built first
// and destroyed last.
struct ApiFixture : ::testing::Test {
  std::unique_ptr<PairingController> controller = std::make_unique<PairingController>(PairingSetup{});
  std::vector<QString> reports;
  // An exception_ptr gives no access to its text, so the callback rethrows it and catches it again
  // to record what().
  std::unique_ptr<PhoneApi> api = std::make_unique<PhoneApi>(*controller, [this](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      reports.push_back(QString::fromUtf8(x.what()));
    }
  });

  // Kept out of the fixture's set-up so that a test can also run against a controller that has no
  // identity yet.
  void bind() {
    controller->bindIdentity(sync::DesktopDescriptor::ofThisDesktop(identity().id(), "Desk"), identity().fingerprint());
  }
  // Hands a request straight to the API with no socket or TLS. The defaults, a loopback source and
  // protocol 1, pass the gate, so a test spells out only what it varies. An absent body stays
  // distinct from an empty one.
  ApiResponse call(const QString& method, const QString& path, std::optional<QByteArray> body = std::nullopt,
                   std::optional<QString> proto = QStringLiteral("1"), const QString& from = "127.0.0.1") {
    ApiRequest r;
    r.method = method;
    r.path = path;
    r.remote = QHostAddress(from);
    // No value leaves the header out altogether, which is a different case from a header with
    // unusable text.
    if (proto) r.headers["vn-proto"] = *proto;
    r.body = std::move(body);
    return test::await(api->handle(std::move(r)));
  }
  // An answer without JSON, such as a 204, gives an empty string instead of dereferencing an empty
  // optional.
  static std::string text(const ApiResponse& r) { return r.json ? sync::compactJson(*r.json) : std::string(); }
};

// A well-formed start of a compare session: the commitment is the SHA-256 of sixteen 'n' bytes,
// and the key is 32 bytes, both in base64url.
QByteArray startBody() {
  const QString key = sync::b64urlEncode(QByteArray(32, 'k'));
  const QString commit = sync::b64urlEncode(QCryptographicHash::hash(QByteArray(16, 'n'), QCryptographicHash::Sha256));
  return QStringLiteral(R"({"phoneId":"p1","name":"Pat","phonePubKey":"%1","commitP":"%2","platform":"ios","appVersion":"2.0.0"})")
      .arg(key, commit)
      .toUtf8();
}

// The first row breaks both rules at once, a public address and no protocol, and its 403 shows
// that the source is judged first. A 404 means the gate let the request through: an IPv4-mapped
// private address and a link-local one count as local, and " 1 " and "+1" both read as 1, while
// "1.0" is no number. Protocol 0 tells the phone to upgrade, protocol 2 the desktop.
TEST_F(ApiFixture, TheGateChecksTheSourceFirstThenTheProtocol) {
  const struct {
    const char* from;
    std::optional<QString> proto;
    int status;
    const char* json;
  } cases[] = {
      {"8.8.8.8", std::nullopt, 403, R"({"error":{"code":"SOURCE_NOT_LOCAL"}})"},
      {"::ffff:192.168.1.7", QString(" 1 "), 404, R"({"error":{"code":"NOT_FOUND"}})"},
      {"fe80::1", QString("+1"), 404, R"({"error":{"code":"NOT_FOUND"}})"},
      {"10.0.0.2", QString("1.0"), 400, R"({"error":{"code":"BAD_REQUEST","message":"VN-Proto missing or not a number"}})"},
      {"10.0.0.2", std::nullopt, 400, R"({"error":{"code":"BAD_REQUEST","message":"VN-Proto missing or not a number"}})"},
      {"10.0.0.2", QString("0"), 426, R"({"error":{"code":"UPGRADE_REQUIRED","who":"phone","minVersion":1}})"},
      {"10.0.0.2", QString("2"), 426, R"({"error":{"code":"UPGRADE_REQUIRED","who":"desktop","minVersion":2}})"},
  };
  for (const auto& c : cases) {
    // The path matches no route, so a request that passes the gate still ends in a known answer,
    // the 404.
    const auto r = call("GET", "/v1/nothing", std::nullopt, c.proto, c.from);
    EXPECT_EQ(r.status, c.status) << c.from;
    EXPECT_EQ(text(r), c.json) << c.from;
    EXPECT_TRUE(r.close) << c.from;  // no content route authenticated: every refusal closes
  }
}

TEST_F(ApiFixture, PairingBodiesAndWindows) {
  bind();
  // The body lacks every field, yet the answer is about the window: a closed window is reported
  // before the body is judged.
  EXPECT_EQ(text(call("POST", "/v1/pair", "{}")), R"({"error":{"code":"PAIR_WINDOW_CLOSED","message":"pairing is closed"}})");
  EXPECT_EQ(text(call("POST", "/v1/pair/sas", startBody())),
            R"({"error":{"code":"PAIR_WINDOW_CLOSED","message":"pairing is closed"}})");
  controller->openWindow();
  // With the window open the body itself is judged. No value means the body was missing or over
  // the limit, an array is valid JSON but not an object, and the last body carries a token as well
  // as a session id and nonce, where exactly one of the two ways is accepted.
  const struct {
    std::optional<QByteArray> body;
    const char* message;
  } cases[] = {
      {std::nullopt, "body missing or too large"},
      {QByteArray("[1,2]"), "body is not a JSON object"},
      {QByteArray("{\"token\":"), "body is not a JSON object"},
      {QByteArray(R"({"token":"t","sasSessionId":"s","nonceP":"AAAAAAAAAAAAAAAAAAAAAA","phoneId":"p","name":"n","phonePubKey":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","platform":"ios","appVersion":"2.0.0","formats":[],"features":[]})"),
       "Need either token, or sasSessionId and nonceP"},
  };
  for (const auto& c : cases) {
    const auto r = call("POST", "/v1/pair", c.body);
    EXPECT_EQ(r.status, 400) << c.message;
    EXPECT_EQ(r.json->at("error").value("message", ""), c.message);
  }
}

TEST_F(ApiFixture, CompareStepsByPathId) {
  bind();
  controller->openWindow();
  // The later steps need the session id from this answer, so a failure here ends the test at once.
  const auto started = call("POST", "/v1/pair/sas", startBody());
  ASSERT_EQ(started.status, 200) << text(started);
  const QString id = QString::fromStdString(started.json->at("sasSessionId").get<std::string>());
  // The id's first letter percent-encoded still names the session.
  const QString encoded = "%" + QString::number(id.at(0).unicode(), 16).toUpper() + id.mid(1);
  // An id starting with "A" is sent as "%41" plus the rest, so this passes only if the segment is
  // decoded before the session is looked up.
  const auto extended = call("POST", "/v1/pair/sas/" + encoded + "/extend");
  EXPECT_EQ(extended.status, 200) << text(extended);
  EXPECT_EQ(text(extended), R"({"expiresInMs":120000})");
  // An overlong id, an escape with no hex digits and an escape cut short are all treated as
  // unknown sessions, not as malformed requests. Abort still answers 204 for them, so its status
  // does not reveal whether a session existed.
  for (const QString& bad : {QString(65, u'a'), QString("%zz"), QString("%4")}) {
    EXPECT_EQ(text(call("POST", "/v1/pair/sas/" + bad + "/extend")),
              R"({"error":{"code":"SAS_SESSION_UNKNOWN","message":"no such session"}})")
        << bad.toStdString();
    EXPECT_EQ(call("POST", "/v1/pair/sas/" + bad + "/abort").status, 204);
  }
  // The 204 alone proves little, since unknown ids get it too; the extend that follows shows that
  // the session has ended.
  EXPECT_EQ(call("POST", "/v1/pair/sas/" + id + "/abort").status, 204);
  EXPECT_EQ(call("POST", "/v1/pair/sas/" + id + "/extend").status, 404);  // aborted: gone
}

TEST_F(ApiFixture, ContentRoutesWithoutTheirServiceAreNotFoundAndFailuresAreInternal) {
  // The fixture's API is built without content routes. The answer is 404 and not 401, so an absent
  // service is noticed before credentials matter.
  for (const char* path : {"/v1/jobs/abc", "/v1/library", "/v1/blobs/abc"}) {
    const auto r = call("GET", path);  // no Authorization at all
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(text(r), R"({"error":{"code":"NOT_FOUND"}})");
  }
  // No identity bound: a plain 500 with no text, and the failure reported.
  controller->openWindow();
  // Dereferencing the token relies on the window having been opened just above.
  const QString token = *controller->currentToken();
  const QString key = sync::b64urlEncode(QByteArray(32, 'k'));
  // Complete and carrying the current token, so that the unbound identity is what makes the
  // request fail.
  const QByteArray pair =
      QStringLiteral(R"({"token":"%1","phoneId":"p","name":"n","phonePubKey":"%2","platform":"ios","appVersion":"2.0.0","formats":[],"features":[]})")
          .arg(token, key)
          .toUtf8();
  const auto r = call("POST", "/v1/pair", pair);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(text(r), R"({"error":{"code":"INTERNAL"}})");
  // Must hold before reports[0] is read. The exception's text reaches the callback, while the
  // caller gets only the INTERNAL code.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].contains("identity not bound"));
  // A report callback that fails changes nothing.
  PhoneApi throwing(*controller, [](std::exception_ptr) { throw std::runtime_error("log full"); });
  // Filled in by hand because call() goes to the fixture's own API, not to the one with the
  // throwing callback.
  ApiRequest again;
  again.method = "POST";
  again.path = "/v1/pair";
  again.remote = QHostAddress::LocalHost;
  again.headers["vn-proto"] = "1";
  again.body = pair;
  EXPECT_EQ(test::await(throwing.handle(again)).status, 500);
}

// Content routes that serve the services a test names and answer with the
// route they were handed.
struct RecordingContent : ContentRoutes {
  // Read on each call to serves(), so a test can change the set through its shared pointer while
  // the API keeps using the same object.
  std::set<RouteService> served;
  // Mutable because handle() is const in the interface but has to record the route.
  mutable std::vector<PhoneRoute> reached;
  bool serves(RouteService service) const override { return served.count(service) > 0; }
  QCoro::Task<ApiResponse> handle(RouteHit hit, const ApiRequest&, ApiGate&) const override {
    reached.push_back(hit.route);
    co_return ApiResponse::ofJson(200, sync::WireJson{{"route", int(hit.route)}});
  }
};

// A path a row's pattern takes: each group becomes its first alternative, or
// one segment.
QString samplePath(const PhoneRouteRow& row) {
  // For example "^/a/(x|y)/([^/]+)$" becomes "/a/x/seg". A row without a leading "^" is a literal
  // path and is returned unchanged.
  QString path = QString::fromLatin1(row.path);
  if (!path.startsWith(u'^')) return path;
  // A group ends at the first closing parenthesis, so a nested group in a row's pattern would
  // yield a wrong sample.
  static const QRegularExpression group(QStringLiteral("\\(([^)]*)\\)"));
  QString out;
  // Starts at 1 to skip the "^". After each group it moves to the group's end, so the literal text
  // between groups is copied as it stands.
  qsizetype at = 1;
  for (auto it = group.globalMatch(path); it.hasNext();) {
    const auto found = it.next();
    out += path.mid(at, found.capturedStart() - at);
    const QString inner = found.captured(1);
    out += inner.contains(u'|') ? inner.section(u'|', 0, 0) : QStringLiteral("seg");
    at = found.capturedEnd();
  }
  out += path.mid(at);
  out.chop(1);  // the closing "$"
  return out;
}

// Every row of the route table is reached by its method and path: the pairing
// rows by the pairing side, the others by the content side with their own
// route; a route of an absent service, another method or an unknown path is
// not found.
TEST_F(ApiFixture, EveryRouteOfTheTableIsReachedAndAnUnknownOneIsNotFound) {
  bind();
  auto content = std::make_shared<RecordingContent>();
  // The non-pairing rows need their service listed here; a row whose service is left out would
  // answer 404 and fail the loop below.
  content->served = {RouteService::jobs, RouteService::library, RouteService::jobsOrLibrary, RouteService::progress};
  // Replaces the fixture's API but keeps the same bound controller. The test holds on to the
  // content object to read what was reached.
  api = std::make_unique<PhoneApi>(*controller, [](std::exception_ptr) {}, content);
  std::set<PhoneRoute> seen;
  for (const PhoneRouteRow& row : phoneRoutes()) {
    const QString path = samplePath(row);
    // insert() reports false for a route already in the set, which catches two rows naming the
    // same route.
    EXPECT_TRUE(seen.insert(row.route).second) << path.toStdString() << " names a route twice";
    // Checks the sample path itself first, so a pattern that samplePath() cannot handle is not
    // mistaken for a routing error.
    ASSERT_TRUE(routePattern(row.route).match(path).hasMatch()) << path.toStdString();
    // Emptied for each row, so the comparison below sees this request alone.
    content->reached.clear();
    const auto r = call(QString::fromLatin1(row.method), path, QByteArray("{}"));
    const std::string where = std::string(row.method) + " " + path.toStdString() + ": " + text(r);
    // No window is open and the body is "{}", so a pairing row may well be refused. Its status is
    // therefore left open, and the checks only rule out the content side, an internal error and an
    // unknown route.
    if (row.service == RouteService::pairing) {
      EXPECT_TRUE(content->reached.empty()) << where;
      EXPECT_NE(r.status, 500) << where;
      EXPECT_FALSE(r.json && r.json->dump().find("NOT_FOUND") != std::string::npos) << where;
    } else {
      EXPECT_EQ(content->reached, std::vector<PhoneRoute>{row.route}) << where;
      EXPECT_EQ(r.status, 200) << where;
    }
  }
  // Counts the routes by the last enumerator, which holds while the values run from 0 without gaps
  // and syncExchange stays last. A route added after it has to replace it here.
  EXPECT_EQ(seen.size(), std::size_t(PhoneRoute::syncExchange) + 1) << "every route has its row";

  content->reached.clear();
  // Near misses: a known path with another method, one segment too many, and a method in lower
  // case, since methods are matched with their case.
  const struct {
    const char* method;
    const char* path;
  } unknown[] = {{"GET", "/v1/nothing"}, {"PATCH", "/v1/jobs"}, {"POST", "/v1/jobs/a/b"}, {"get", "/v1/hello"},
                 {"GET", "/v1/blobs/a/b"}, {"POST", "/v1/pair/sas/a/b"}};
  for (const auto& c : unknown) {
    const auto r = call(c.method, c.path, QByteArray("{}"));
    EXPECT_EQ(r.status, 404) << c.method << " " << c.path;
    EXPECT_EQ(text(r), R"({"error":{"code":"NOT_FOUND"}})") << c.method << " " << c.path;
  }
  // The same object now serves the library alone, so the jobs route, reached before, turns into a
  // 404.
  content->served = {RouteService::library};
  EXPECT_EQ(call("POST", "/v1/jobs", QByteArray("{}")).status, 404);
  EXPECT_EQ(call("GET", "/v1/library").status, 200);
  // The list was last cleared before the unknown requests, so a single entry also proves that none
  // of them, nor the jobs request, got to the content side.
  EXPECT_EQ(content->reached, std::vector<PhoneRoute>{PhoneRoute::libraryPage});
}

// A phone pairing through the real server: distinct loopback peers are
// distinct callers for the limits.
TEST(PhoneApiLoopback, PairHelloAndLimitsOverTls) {
  // The API refers to the controller and the server's handler captures the API by reference, so
  // they are declared in this order and destroyed in reverse.
  PairingController controller(PairingSetup{});
  controller.bindIdentity(sync::DesktopDescriptor::ofThisDesktop(identity().id(), "Desk"), identity().fingerprint());
  PhoneApi api(controller, {});
  LanServerOptions options;
  options.ports = {testing::freePort()};
  options.targets = {QHostAddress(QHostAddress::LocalHost)};
  LanServer server([&api](ApiRequest r) { return api.handle(std::move(r)); }, nullptr, options);
  // The clients need the port that start() returns, so it is awaited before any of them connects.
  const int port = test::await(server.start(identity().securityContext()));
  controller.openWindow();
  const QString key = sync::b64urlEncode(QByteArray(32, 'k'));
  const auto pairBody = [&](const QString& token) {
    return QStringLiteral(R"({"token":"%1","phoneId":"p","name":"Pat","phonePubKey":"%2","platform":"android","appVersion":"2.0.0","formats":[],"features":[]})")
        .arg(token, key)
        .toUtf8();
  };
  // Writes the request as raw bytes. Any extra headers must be whole lines ending in CRLF, because
  // they are placed directly before Content-Length.
  const auto post = [](const QByteArray& body, const QByteArray& extra = {}) {
    return "POST /v1/pair HTTP/1.1\r\nVN-Proto: 1\r\n" + extra + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
  };

  // Connected before the wrong attempts begin and silent until they are over. Its first request is
  // then already limited, which shows that attempts are counted by peer address and not by
  // connection.
  testing::TlsClient two(port, QHostAddress("127.0.0.2"));
  ASSERT_TRUE(two.secured(identity().fingerprint()));
  // Bad tokens from 127.0.0.2: each answer closes its connection, so a new one each time.
  for (int i = 0; i < 5; ++i) {
    testing::TlsClient bad(port, QHostAddress("127.0.0.2"));
    ASSERT_TRUE(bad.secured(identity().fingerprint()));
    bad.send(post(pairBody("nope")));
    const auto answer = bad.answer();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->startsWith("HTTP/1.1 410 ")) << answer->toStdString();
    EXPECT_TRUE(bad.closedWithin(5s));
  }
  two.send(post(pairBody("nope")));
  const auto limited = two.answer();
  ASSERT_TRUE(limited);
  EXPECT_TRUE(limited->startsWith("HTTP/1.1 429 "));
  EXPECT_TRUE(limited->contains(R"("code":"PAIR_RATE_LIMITED","retryAfterMs":)"));

  testing::TlsClient three(port, QHostAddress("127.0.0.3"));
  ASSERT_TRUE(three.secured(identity().fingerprint()));
  three.send(post(pairBody(*controller.currentToken())));
  const auto paired = three.answer();
  ASSERT_TRUE(paired);
  ASSERT_TRUE(paired->startsWith("HTTP/1.1 200 ")) << paired->toStdString();
  // The body starts after the blank line that ends the headers, hence the four bytes skipped.
  const auto json = nlohmann::json::parse(paired->mid(paired->indexOf("\r\n\r\n") + 4).toStdString());
  const QString pairId = QString::fromStdString(json["pairId"]);
  const QString secret = QString::fromStdString(json["pairSecret"]);
  // 32 bytes are 256 bits, which take 43 base64url characters of 6 bits each without padding.
  EXPECT_EQ(secret.size(), 43);
  EXPECT_EQ(json["desktop"]["platform"], "windows");
  EXPECT_EQ(json["desktop"]["proto"], nlohmann::json({{"min", 1}, {"max", 1}}));
  // Only an upper bound, as the time left may already be running down.
  EXPECT_LE(json["activateWithinMs"].get<qint64>(), 120'000);

  const auto hello = [](const QString& auth) {
    return "GET /v1/hello HTTP/1.1\r\nVN-Proto: 1\r\nAuthorization: " + auth.toLatin1() + "\r\n\r\n";
  };
  // Sent on the connection that paired, which a successful pairing leaves open. The first greeting
  // with the new secret already reports the pair as active.
  three.send(hello("vn " + pairId + ":" + secret));  // the scheme in any case
  const auto greeted = three.answer();
  ASSERT_TRUE(greeted);
  EXPECT_TRUE(greeted->startsWith("HTTP/1.1 200 ")) << greeted->toStdString();
  EXPECT_TRUE(greeted->contains(R"("pairState":"active")"));
  EXPECT_TRUE(greeted->contains(R"("formats":["mp3","m4a","m4b","aac","flac","ogg","opus","wav","wma","mka","webm"])"));
  EXPECT_FALSE(greeted->contains("Connection: close"));

  // A secret of the right form but the wrong value. The connection was accepted a moment ago, yet
  // this request is refused and the connection closed, so credentials are checked per request.
  three.send(hello("VN " + pairId + ":" + sync::b64urlEncode(QByteArray(32, 'x'))));
  const auto refused = three.answer();
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->startsWith("HTTP/1.1 401 "));
  EXPECT_TRUE(refused->contains(R"({"error":{"code":"UNAUTHORIZED","message":"not paired"}})"));
  EXPECT_TRUE(three.closedWithin(5s));
  // Awaited while the API and controller still exist, since the server's handler refers to them.
  test::await(server.stop());
}

}  // namespace
}  // namespace vn::phonelink
