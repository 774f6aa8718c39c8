// The content routes through the phone API, as a paired phone calls them:
// the real engine behind the job routes, fakes behind the library and
// place-exchange routes, and a real blob file for ranges. The framing and
// keep-alive checks that need a socket run over loopback TLS.
#include "desktop/data/phone/jobs/phone_content_routes.h"

#include "desktop/data/phone/jobs/phone_library.h"
#include "desktop/data/phone/jobs/pull_errors.h"
#include "desktop/data/phone/jobs/phone_progress.h"

#include "desktop/data/phone/link/desktop_identity.h"
#include "desktop/data/phone/link/lan_server.h"
#include "desktop/data/phone/link/phone_api.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/sync/link/base64url.h"
#include "shared/core/sync/link/place_rules.h"
#include "tests/desktop/data/phone/jobs/job_engine_fixture.h"
#include "tests/support/phone/phone_tls_client.h"

#include <QProcess>

namespace vn::phoneengine {
namespace {

using namespace testing;
using phonelink::ApiRequest;
using phonelink::ApiResponse;

// Drives the phone routes from request to answer, mostly by calling the API object directly and,
// in the last tests, through a TLS server on loopback. The fixture binds one desktop identity,
// made once per process, to a pairing controller and builds the routes over the job engine and
// fake services. A test first calls pair, which leaves the credentials that call and stream then
// send. Unexpected errors are collected as text, so a test can tell a plain refusal from an
// internal failure. Waiting inside the routes follows the manual clock, so such requests must be
// started without being awaited.
const phonelink::DesktopIdentity& identity() {
  static const phonelink::DesktopIdentity made = phonelink::generateDesktopIdentity("7c0f8fad-d9cb-469f-a165-70867728950e");
  return made;
}

// Answers from fields that a test sets and records what it was asked. An empty served or
// coverAnswer means the library has nothing to give, and known alone decides which hashes count as
// indexed, so a blob can be indexed and still not be served.
struct FakeLibrary : PhoneLibraryService {
  std::vector<std::pair<std::optional<QString>, int>> pages;
  std::optional<BlobHandle> served;
  std::set<QString> known;
  std::optional<LibraryCover> coverAnswer;
  QStringList acks;
  QCoro::Task<sync::LibraryPage> page(QString, std::optional<QString> cursor, int limit) override {
    pages.emplace_back(cursor, limit);
    co_return sync::LibraryPage{{}, std::nullopt, true};
  }
  QCoro::Task<std::optional<LibraryCover>> cover(QString) override {
    auto copy = coverAnswer;
    co_return copy;
  }
  QCoro::Task<QByteArray> manifest(phonelink::PairedPhoneRecord, QString) override { co_return QByteArray("{\"m\":1}"); }
  QCoro::Task<std::optional<BlobHandle>> blob(QString) override {
    auto copy = served;
    co_return copy;
  }
  bool indexed(const QString& sha) const override { return known.count(sha) > 0; }
  QCoro::Task<void> ack(QString phoneId) override {
    acks << phoneId;
    co_return;
  }
};

// Answers each record with nothing but its book id, and counts the calls so that a test can show a
// refused request never got here.
struct FakeProgress : PhoneProgressService {
  int calls = 0;
  QCoro::Task<sync::SyncExchangeResponse> exchange(phonelink::PairedPhoneRecord, sync::SyncExchangeRequest request, QString,
                                                   std::function<bool()> stillPaired) override {
    ++calls;
    // The routes must hand over a working check; for a phone that is paired during the call it has
    // to say yes.
    EXPECT_TRUE(stillPaired());
    sync::SyncExchangeResponse answer;
    for (const auto& r : request.records) {
      sync::ProgressAnswer one;
      one.desktopBookId = r.desktopBookId;
      answer.records.push_back(one);
    }
    co_return answer;
  }
};

class ContentRoutesTest : public JobEngineFixture {
 protected:
  void SetUp() override {
    JobEngineFixture::SetUp();
    // The identity is bound before a test opens a pairing window, so pairing already knows which
    // desktop the phone is joining.
    controller->bindIdentity(sync::DesktopDescriptor::ofThisDesktop(identity().id(), "Desk"), identity().fingerprint());
    attach(engine);
  }
  // `places` none: the fake place exchange.
  void attach(std::shared_ptr<PhoneJobEngine> jobs, std::shared_ptr<PhoneProgressService> places = nullptr) {
    // Builds new routes and a new API in place of the old ones. The controller is kept, so a phone
    // paired before the exchange stays paired, and tests use this to swap the engine in the
    // middle.
    ContentServices services{std::move(jobs), library, places ? std::move(places) : progress};
    routes = std::make_shared<PhoneContentRoutes>(*controller, services, [this](std::exception_ptr e) {
      // Rethrows to reach the message. What lands in reports is the list of errors the routes
      // passed on, not of refusals they answered themselves.
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        reports << QString::fromUtf8(x.what());
      }
    }, clock);
    api = std::make_unique<phonelink::PhoneApi>(*controller, nullptr, routes);
  }
  // Pairs "phone-a" by token; `activate` says hello so it becomes active.
  // The API behind a real LAN TLS server on loopback, on a free port.
  struct Loopback {
    std::unique_ptr<phonelink::LanServer> server;
    int port = 0;
  };
  // Ports and targets in the given options are overwritten; the other settings are kept. The
  // handler looks up api for each request and holds this, so the server has to be stopped while
  // the fixture is still alive.
  Loopback serveOnLoopback(phonelink::LanServerOptions options = phonelink::LanServerOptions()) {
    options.ports = {phonelink::testing::freePort()};
    options.targets = {QHostAddress(QHostAddress::LocalHost)};
    auto server = std::make_unique<phonelink::LanServer>([this](ApiRequest r) { return api->handle(std::move(r)); },
                                                         nullptr, options);
    const int port = await(server->start(identity().securityContext()));
    return Loopback{std::move(server), port};
  }
  void pair(bool activate = true) {
    // The window has to be open first, since the token sent in the body comes from it.
    controller->openWindow();
    const QString key = sync::b64urlEncode(QByteArray(32, 'k'));
    const QByteArray body =
        QStringLiteral(R"({"token":"%1","phoneId":"phone-a","name":"Pat","phonePubKey":"%2","platform":"ios","appVersion":"2.0.0","formats":[],"features":[]})")
            .arg(*controller->currentToken(), key)
            .toUtf8();
    // Sent without credentials, as none exist yet. The answer's pair id and secret become the
    // authorization value for later calls.
    const ApiResponse paired = call("POST", "/v1/pair", body, {}, false);
    ASSERT_EQ(paired.status, 200);
    auth = "VN " + QString::fromStdString(paired.json->at("pairId").get<std::string>()) + ":" +
           QString::fromStdString(paired.json->at("pairSecret").get<std::string>());
    // Without the hello the phone stays pending: known to the controller, but refused by the
    // content routes.
    if (activate) {
      ASSERT_EQ(call("GET", "/v1/hello").status, 200);
    }
  }
  // Runs a request in-process and turns the event loop until it is answered. Credentials are added
  // last and replace an authorization header passed in; they are left out while auth is empty. A
  // request that waits on the manual clock must not go through here, because nothing would move
  // the clock meanwhile.
  ApiResponse call(const QString& method, const QString& path, std::optional<QByteArray> body = std::nullopt,
                   QMap<QString, QString> headers = {}, bool withAuth = true, const QString& query = {}) {
    ApiRequest r;
    r.method = method;
    r.path = path;
    r.query = query;
    r.remote = QHostAddress::LocalHost;
    r.headers = headers;
    r.headers["vn-proto"] = "1";
    if (withAuth && !auth.isEmpty()) r.headers["authorization"] = auth;
    r.body = std::move(body);
    return await(api->handle(std::move(r)));
  }
  ApiResponse stream(const QString& path, QByteArray bytes, QMap<QString, QString> headers,
                     std::optional<qint64> length = std::nullopt, bool chunked = false) {
    ApiRequest r;
    r.method = "PUT";
    r.path = path;
    r.remote = QHostAddress::LocalHost;
    r.headers = headers;
    r.headers["vn-proto"] = "1";
    r.headers["authorization"] = auth;
    // The declared length can differ from the bytes sent. That lets a test claim 33554433 bytes
    // while sending one, and -1 stands for a request without a length.
    r.contentLength = length ? length : std::optional<qint64>(bytes.size());
    r.chunked = chunked;
    r.chunks = bodyOf(std::move(bytes));
    return await(api->handle(std::move(r)));
  }
  static std::string text(const ApiResponse& r) {
    if (r.json) return sync::compactJson(*r.json);
    return r.bytes ? r.bytes->toStdString() : std::string();
  }
  // Compares names exactly, including case, and gives the first match.
  static std::optional<QString> header(const ApiResponse& r, const QString& name) {
    for (const auto& [k, v] : r.headers) {
      if (k == name) return v;
    }
    return std::nullopt;
  }
  // Reads blocks until the stream ends, so it works once per answer and only for one that has a
  // stream.
  static QByteArray drain(const ApiResponse& r) {
    QByteArray all;
    while (const auto block = await(r.stream->read())) all += *block;
    return all;
  }

  std::unique_ptr<phonelink::PairingController> controller =
      std::make_unique<phonelink::PairingController>(phonelink::PairingSetup{});
  std::shared_ptr<FakeLibrary> library = std::make_shared<FakeLibrary>();
  std::shared_ptr<FakeProgress> progress = std::make_shared<FakeProgress>();
  std::shared_ptr<PhoneContentRoutes> routes;
  std::unique_ptr<phonelink::PhoneApi> api;
  // Empty until pair fills it; a test may set it by hand to play an unknown caller.
  QString auth;
  QStringList reports;
};

TEST_F(ContentRoutesTest, CallersAreAuthenticatedAndRefusalsAfterThatKeepTheConnection) {
  // Well-formed credentials for a pair that does not exist, so the refusal is about the caller and
  // not about the header's form.
  auth = "VN nobody:" + sync::b64urlEncode(QByteArray(32, 'x'));
  const ApiResponse unknown = call("GET", "/v1/jobs/abc");
  EXPECT_EQ(unknown.status, 401);
  EXPECT_TRUE(unknown.close);
  // Replaces the made-up credentials with real ones that are still pending. The same path is then
  // asked in three states: unknown and pending callers lose the connection, while an active phone
  // gets an ordinary 404 and keeps it.
  pair(false);
  const ApiResponse pending = call("GET", "/v1/jobs/abc");
  EXPECT_EQ(text(pending), R"({"error":{"code":"PAIR_NOT_ACTIVE"}})");
  EXPECT_TRUE(pending.close);
  ASSERT_EQ(call("GET", "/v1/hello").status, 200);
  const ApiResponse missing = call("GET", "/v1/jobs/abc");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(text(missing), R"({"error":{"code":"JOB_UNKNOWN"}})");
  EXPECT_FALSE(missing.close);
}

TEST_F(ContentRoutesTest, PathsQueriesHeadersAndBodiesAreCheckedFirst) {
  pair();
  const QString sha(64, 'a');
  // Each row is one request with its expected status; an empty json means the body is not
  // compared. Some rows sit on both sides of a limit: chunk index 2047 gets through to the engine
  // and 2048 does not. The row with 33554433 bytes, one over 32 MiB, also has a bad index, and its
  // 413 shows that the size is judged first.
  const struct {
    const char* name;
    std::function<ApiResponse()> send;
    int status;
    std::string json;
  } cases[] = {
      {"cancel of a non-wire id", [&] { return call("DELETE", "/v1/jobs/a.b"); }, 204, ""},
      {"ack of a non-wire id", [&] { return call("POST", "/v1/jobs/a.b/ack", R"({"phoneBookId":"p","got":"transcript"})"); },
       204, ""},
      {"ack without a body", [&] { return call("POST", "/v1/jobs/a.b/ack"); }, 400,
       R"({"error":{"code":"BAD_REQUEST","message":"body missing"}})"},
      {"chunk index 00", [&] { return stream("/v1/transfers/t1/chunks/00", "x", {{"vn-chunk-sha256", sha}}); }, 400,
       R"({"error":{"code":"BAD_REQUEST","message":"chunk index"}})"},
      {"chunk index -1", [&] { return stream("/v1/transfers/t1/chunks/-1", "x", {{"vn-chunk-sha256", sha}}); }, 400,
       R"({"error":{"code":"BAD_REQUEST","message":"chunk index"}})"},
      {"chunk index 2047 reaches the engine",
       [&] { return stream("/v1/transfers/t1/chunks/2047", "x", {{"vn-chunk-sha256", sha}}); }, 404,
       R"({"error":{"code":"TRANSFER_UNKNOWN"}})"},
      {"chunk index 2048", [&] { return stream("/v1/transfers/t1/chunks/2048", "x", {{"vn-chunk-sha256", sha}}); }, 416,
       R"({"error":{"code":"CHUNK_OUT_OF_RANGE"}})"},
      {"chunked", [&] { return stream("/v1/transfers/t1/chunks/0", "x", {{"vn-chunk-sha256", sha}}, 1, true); }, 411,
       R"({"error":{"code":"BAD_REQUEST","message":"chunked transfer encoding"}})"},
      {"no length", [&] { return stream("/v1/transfers/t1/chunks/0", "x", {{"vn-chunk-sha256", sha}}, -1); }, 400,
       R"({"error":{"code":"BAD_REQUEST","message":"Content-Length missing"}})"},
      {"too large before the index",
       [&] { return stream("/v1/transfers/t1/chunks/99999", "x", {{"vn-chunk-sha256", sha}}, 33'554'433); }, 413,
       R"({"error":{"code":"CHUNK_TOO_LARGE"}})"},
      {"upper-case hash", [&] { return stream("/v1/transfers/t1/chunks/0", "x", {{"vn-chunk-sha256", sha.toUpper()}}); },
       400, R"({"error":{"code":"BAD_REQUEST","message":"VN-Chunk-SHA256 missing or not 64 lowercase hex"}})"},
      {"a gif cover", [&] { return stream("/v1/jobs/j1/cover", "GIF89a", {{"content-type", "image/gif"}}); }, 400,
       R"({"error":{"code":"BAD_REQUEST","details":{"limit":"mime"}}})"},
      {"a cover of 10 MiB and a byte",
       [&] { return stream("/v1/jobs/j1/cover", "x", {{"content-type", "image/png"}}, 10'485'761); }, 413,
       R"({"error":{"code":"PAYLOAD_TOO_LARGE"}})"},
      {"Image/PNG; x=y is a png cover of an unknown job",
       [&] { return stream("/v1/jobs/j1/cover", "x", {{"content-type", "Image/PNG; x=y"}}); }, 404,
       R"({"error":{"code":"JOB_UNKNOWN"}})"},
      {"waitMs of 10 digits", [&] { return call("GET", "/v1/jobs/j1", {}, {}, true, "waitMs=1234567890"); }, 400,
       R"({"error":{"code":"BAD_REQUEST","message":"waitMs"}})"},
      {"since not digits", [&] { return call("GET", "/v1/jobs/j1", {}, {}, true, "since=-4"); }, 400,
       R"({"error":{"code":"BAD_REQUEST","message":"since"}})"},
      {"a broken query", [&] { return call("GET", "/v1/jobs/j1", {}, {}, true, "since=%zz"); }, 400,
       R"({"error":{"code":"BAD_REQUEST","message":"query"}})"},
      {"library limit 0", [&] { return call("GET", "/v1/library", {}, {}, true, "limit=0"); }, 400,
       R"({"error":{"code":"BAD_REQUEST","message":"limit"}})"},
      {"library limit 201", [&] { return call("GET", "/v1/library", {}, {}, true, "limit=201"); }, 400,
       R"({"error":{"code":"BAD_REQUEST","message":"limit"}})"},
      {"a blob id in upper case", [&] { return call("GET", "/v1/blobs/" + sha.toUpper()); }, 404,
       R"({"error":{"code":"BLOB_UNKNOWN"}})"},
  };
  for (const auto& c : cases) {
    const ApiResponse r = c.send();
    EXPECT_EQ(r.status, c.status) << c.name << ": " << text(r);
    if (!c.json.empty()) {
      EXPECT_EQ(text(r), c.json) << c.name;
    }
    // Refusing an authenticated phone must not cost it the connection, whichever check failed.
    EXPECT_FALSE(r.close) << c.name;
  }
  // These refusals are normal answers, so none of them may show up as an error report.
  EXPECT_TRUE(reports.isEmpty()) << reports.join("; ").toStdString();
  // Without a limit the library is asked for 50.
  EXPECT_EQ(call("GET", "/v1/library").status, 200);
  ASSERT_FALSE(library->pages.empty());
  EXPECT_EQ(library->pages.back().second, 50);
}

TEST_F(ContentRoutesTest, JobsThroughTheRoutes) {
  pair();
  const QByteArray create = QByteArray::fromStdString(sync::compactJson(requestFor("c1").toJson()));
  const ApiResponse made = call("POST", "/v1/jobs", create);
  ASSERT_EQ(made.status, 201) << text(made);
  // Sending the same request again is harmless: it gives 200 instead of 201, so a phone that lost
  // the first answer can simply ask once more.
  EXPECT_EQ(call("POST", "/v1/jobs", create).status, 200);  // the same client id again
  const QString jobId = QString::fromStdString(made.json->at("jobId").get<std::string>());
  const QString tid = QString::fromStdString(made.json->at("uploads")[0].at("transferId").get<std::string>());
  EXPECT_EQ(call("GET", "/v1/transfers/" + tid).status, 200);
  // A chunk with the wrong hash, then the right one; then the commit.
  EXPECT_EQ(text(stream("/v1/transfers/" + tid + "/chunks/0", kAudio, {{"vn-chunk-sha256", QString(64, 'b')}})),
            R"({"error":{"code":"CHUNK_HASH_MISMATCH"}})");
  // The chunk refused for its hash does not spoil the transfer; the same index is accepted when
  // sent again with the right one.
  EXPECT_EQ(stream("/v1/transfers/" + tid + "/chunks/0", kAudio, {{"vn-chunk-sha256", storage::sha256Hex(kAudio)}}).status,
            204);
  // The commit names the hash of the whole file. As the audio fits into one chunk, it equals the
  // chunk's hash here.
  const QByteArray commit = QStringLiteral(R"({"sha256":"%1"})").arg(storage::sha256Hex(kAudio)).toUtf8();
  const ApiResponse committed = call("POST", "/v1/transfers/" + tid + "/commit", commit);
  EXPECT_EQ(text(committed), R"({"state":"committed"})");
  const ApiResponse status = call("GET", "/v1/jobs/" + jobId, {}, {}, true, "waitMs=0");
  // With its only upload committed the job moves on to the queue, but has no result yet, so the
  // next request is told it is not ready.
  EXPECT_EQ(status.json->at("state"), "queued");
  EXPECT_EQ(text(call("GET", "/v1/jobs/" + jobId + "/result")), R"({"error":{"code":"JOB_NOT_READY"}})");
  // A match of nothing known answers each item as not found.
  const QByteArray match = R"({"formats":{"timingVersion":3},"items":[{"localId":"l1","canonical":[],"topology":"singleFile","chapters":[],"durationMs":1}]})";
  const ApiResponse matched = call("POST", "/v1/match", match);
  EXPECT_EQ(matched.status, 200) << text(matched);
  EXPECT_NE(text(matched).find(R"("found":false)"), std::string::npos);
  EXPECT_EQ(call("DELETE", "/v1/jobs/" + jobId).status, 204);
  // The 204 alone would not prove anything, since an unknown job id gets it too; the store shows
  // that the job was really cancelled.
  EXPECT_EQ(store->job(jobId)->state, PhoneJobState::cancelled);
}

TEST_F(ContentRoutesTest, ALongerWaitThanTheLongestPollIsCutTo25Seconds) {
  pair();
  const JobCreated made = create(requestFor("c1"));
  const QString jobId = made.response.jobId;
  ApiRequest r;
  r.method = "GET";
  r.path = "/v1/jobs/" + jobId;
  // Passing the job's current update time as since means there is nothing newer to report, so the
  // request has to wait instead of answering at once.
  r.query = QStringLiteral("since=%1&waitMs=60000").arg(store->job(jobId)->updatedAtMs);
  r.remote = QHostAddress::LocalHost;
  r.headers["vn-proto"] = "1";
  r.headers["authorization"] = auth;
  auto answered = std::make_shared<std::optional<ApiResponse>>();
  // Started without awaiting, because the answer comes only after the test moves the clock. The
  // lambda is a temporary that is gone after this statement, so what the coroutine needs is passed
  // as parameters, which live in its own frame, and not captured.
  [](phonelink::PhoneApi* on, ApiRequest request, std::shared_ptr<std::optional<ApiResponse>> out) -> QCoro::Task<void> {
    *out = co_await on->handle(std::move(request));
  }(api.get(), r, answered);
  // Lets the request run up to its wait before the clock moves, so that the wait is counted from
  // the starting time.
  QCoreApplication::processEvents();
  // One millisecond short of the limit nothing is answered. The next step makes it 25000 ms, well
  // before the 60000 asked for, and the answer is a normal 200 with the unchanged state.
  clock->advance(24'999ms);
  QCoreApplication::processEvents();
  EXPECT_FALSE(answered->has_value());
  clock->advance(1ms);
  ASSERT_TRUE(test::waitUntil([&] { return answered->has_value(); }));
  EXPECT_EQ((*answered)->status, 200);
  EXPECT_EQ((*answered)->json->at("state"), "waiting_upload");
}

TEST_F(ContentRoutesTest, BlobsAreServedWholeOrFromAnOpenRangeWithAMatchingIfRange) {
  pair();
  const QByteArray bytes(1000, 'q');
  const QString path = write(dir.filePath("blob.bin"), bytes);
  const QString sha = storage::sha256Hex(bytes);
  library->served = BlobHandle{path, 1000, "audio/mpeg"};
  // The ETag is the blob's hash in quotes, and If-Range has to carry it in that same form.
  const QString etag = '"' + sha + '"';
  // Of 1000 bytes the first 100 are skipped, which leaves 900, with 999 as the last position.
  const ApiResponse part = call("GET", "/v1/blobs/" + sha, {}, {{"range", "bytes=100-"}, {"if-range", etag}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(header(part, "Content-Range"), "bytes 100-999/1000");
  EXPECT_EQ(header(part, "ETag"), etag);
  EXPECT_EQ(part.length, 900);
  EXPECT_EQ(drain(part), bytes.mid(100));
  // Without If-Range the phone has not said which content its first part came from, so the range
  // is ignored and the whole blob is sent.
  const ApiResponse whole = call("GET", "/v1/blobs/" + sha, {}, {{"range", "bytes=100-"}});
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.length, 1000);
  // The last valid start is 999. A start equal to the size has no bytes left and gives 416, with
  // the full size in the header.
  const ApiResponse past = call("GET", "/v1/blobs/" + sha, {}, {{"range", "bytes=1000-"}, {"if-range", etag}});
  EXPECT_EQ(past.status, 416);
  EXPECT_EQ(past.headers, (std::vector<std::pair<QString, QString>>{{"Content-Range", "bytes */1000"}}));
  // The file grew since it was indexed: unknown.
  write(path, bytes + "more");
  // The file now has 1004 bytes against the 1000 in the handle, so serving it would send content
  // that no longer fits the hash in the path.
  EXPECT_EQ(text(call("GET", "/v1/blobs/" + sha)), R"({"error":{"code":"BLOB_UNKNOWN"}})");

  // An engine that never starts: job routes fail after 10 s and are
  // reported; the library still serves its blobs.
  write(path, bytes);
  auto idle = makeEngine();
  // The phone paired above stays valid, because only the routes and the API are replaced.
  attach(idle);
  auto asking = [](phonelink::PhoneApi* api, ApiRequest r, std::shared_ptr<std::optional<ApiResponse>> out) -> QCoro::Task<void> {
    *out = co_await api->handle(std::move(r));
  };
  ApiRequest r;
  r.method = "GET";
  r.path = "/v1/jobs/j1";
  r.remote = QHostAddress::LocalHost;
  r.headers = {{"vn-proto", "1"}, {"authorization", auth}};
  auto out = std::make_shared<std::optional<ApiResponse>>();
  asking(api.get(), r, out);
  // Asked while the job request is still waiting, and answered without any clock step: blobs held
  // by the library do not depend on the engine.
  EXPECT_EQ(call("GET", "/v1/blobs/" + sha).status, 200);
  // Moves the clock by exactly the time a request waits for the engine, which ends the job request
  // with an internal error. The connection stays open even then.
  clock->advance(std::chrono::milliseconds(PhoneContentRoutes::kEngineWaitMs));
  ASSERT_TRUE(test::waitUntil([&] { return out->has_value(); }));
  EXPECT_EQ(text(**out), R"({"error":{"code":"INTERNAL"}})");
  EXPECT_FALSE((*out)->close);
  EXPECT_EQ(reports.size(), 1);
  // A blob the library indexed but cannot serve is unknown, not internal.
  library->served.reset();
  // The hash is now known to the library, but served is empty, the state of a file that vanished
  // after it was indexed.
  library->known.insert(sha);
  auto blobOut = std::make_shared<std::optional<ApiResponse>>();
  r.path = "/v1/blobs/" + sha;
  asking(api.get(), r, blobOut);
  clock->advance(std::chrono::milliseconds(PhoneContentRoutes::kEngineWaitMs));
  ASSERT_TRUE(test::waitUntil([&] { return blobOut->has_value(); }));
  // The same unstarted engine gives INTERNAL on a job route. Here the phone must learn that the
  // blob is gone, since a retry would not bring it back.
  EXPECT_EQ(text(**blobOut), R"({"error":{"code":"BLOB_UNKNOWN"}})");
}

TEST_F(ContentRoutesTest, AnEngineThatIsNotReadyIsReportedOnceHoweverManyRequestsMeetIt) {
  pair();
  auto idle = makeEngine();
  attach(idle);
  const auto ask = [this](const QString& path) {
    auto out = std::make_shared<std::optional<ApiResponse>>();
    ApiRequest r;
    r.method = "GET";
    r.path = path;
    r.remote = QHostAddress::LocalHost;
    r.headers = {{"vn-proto", "1"}, {"authorization", auth}};
    // Detached, so that ask returns while the request is still waiting and the caller can move the
    // clock. The shared result outlives whichever of the two ends first.
    diagnostics::runDetached([](phonelink::PhoneApi* api, ApiRequest r,
                                std::shared_ptr<std::optional<ApiResponse>> out) -> QCoro::Task<void> {
      auto handling = api->handle(std::move(r));
      *out = co_await std::move(handling);
    }(api.get(), std::move(r), out));
    return out;
  };
  // Not started yet: each request waits its 10 s and fails.
  for (const char* path : {"/v1/jobs/j1", "/v1/jobs/j2", "/v1/jobs/j1"}) {
    const auto out = ask(path);
    // Each request has its own wait that begins when it is asked, so the clock is moved once per
    // round.
    clock->advance(std::chrono::milliseconds(PhoneContentRoutes::kEngineWaitMs));
    ASSERT_TRUE(test::waitUntil([&] { return out->has_value(); })) << path;
    EXPECT_EQ(text(**out), R"({"error":{"code":"INTERNAL"}})") << path;
  }
  // Three requests failed, two of them for the same job, and there is still one report: repeats of
  // the same failure are not reported again.
  EXPECT_EQ(reports, QStringList{"phone job engine not started in 10 s"});

  // A start that ended without the engine ready (here it was disposed
  // first): requests fail at once, and that too is reported once.
  await(idle->dispose());
  for (const char* path : {"/v1/jobs/j1", "/v1/jobs/j3/result"}) {
    // These go through call without a clock step, which works only because a failed start is known
    // at once. A route that still waited would never answer here.
    EXPECT_EQ(text(call("GET", path)), R"({"error":{"code":"INTERNAL"}})") << path;
  }
  // The second failure has another cause, so it gets a report of its own next to the first.
  EXPECT_EQ(reports, (QStringList{"phone job engine not started in 10 s", "phone job engine start failed"}));
}

TEST_F(ContentRoutesTest, ThePlaceExchangeIsCheckedBeforeItRuns) {
  pair();
  // Builds a request with the given number of records on books b0, b1 and so on; with oneBookTwice
  // each record names b0.
  const auto body = [](const QString& device, int records, bool oneBookTwice = false) {
    sync::SyncExchangeRequest r;
    r.deviceId = device;
    r.nowMs = 1;
    for (int i = 0; i < records; ++i) {
      const QString book = "b" + QString::number(oneBookTwice ? 0 : i);
      r.records.push_back({book, "0123456789abcdef", {"c1", 0, 1}, std::nullopt, std::nullopt, {}});
    }
    return QByteArray::fromStdString(sync::compactJson(r.toJson()));
  };
  EXPECT_EQ(text(call("POST", "/v1/sync/exchange", body("phone-b", 1))),
            R"({"error":{"code":"BAD_REQUEST","message":"deviceId is not the caller"}})");
  // 201 records are refused with the name of the limit in the details, so the phone can tell that
  // it has to send fewer at a time.
  EXPECT_EQ(text(call("POST", "/v1/sync/exchange", body("phone-a", 201))),
            R"({"error":{"code":"BAD_REQUEST","details":{"limit":"records"}}})");
  EXPECT_EQ(text(call("POST", "/v1/sync/exchange", body("phone-a", 0))),
            R"({"error":{"code":"BAD_REQUEST","message":"no records"}})");
  EXPECT_EQ(text(call("POST", "/v1/sync/exchange", body("phone-a", 2, true))),
            R"({"error":{"code":"BAD_REQUEST","message":"desktopBookId listed twice"}})");
  // All four requests above were turned away before the exchange ran, so a refused request cannot
  // have moved any place.
  EXPECT_EQ(progress->calls, 0);
  const ApiResponse answered = call("POST", "/v1/sync/exchange", body("phone-a", 2));
  EXPECT_EQ(answered.status, 200);
  EXPECT_EQ(header(answered, "Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(progress->calls, 1);
}

// Framing and keep-alive as a phone's HTTP client sees them.
TEST_F(ContentRoutesTest, OverLoopbackTls) {
  pair();
  const Loopback served = serveOnLoopback();
  const int port = served.port;
  phonelink::testing::TlsClient phone(port, QHostAddress::LocalHost);
  ASSERT_TRUE(phone.secured(identity().fingerprint()));
  const QByteArray authLine = "Authorization: " + auth.toLatin1() + "\r\n";
  // Written out by hand, so the test sees the status line and framing as they go over the
  // connection. The empty line ends the headers.
  phone.send("GET /v1/jobs/nobody HTTP/1.1\r\nVN-Proto: 1\r\n" + authLine + "\r\n");
  const auto unknown = phone.answer();
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->startsWith("HTTP/1.1 404 ")) << unknown->toStdString();
  EXPECT_TRUE(unknown->contains("JOB_UNKNOWN"));
  // The same connection carries the next request: a chunked chunk is 411.
  phone.send("PUT /v1/transfers/t1/chunks/0 HTTP/1.1\r\nVN-Proto: 1\r\n" + authLine +
             "VN-Chunk-SHA256: " + QByteArray(64, 'a') + "\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n");
  // An answer on the same client shows that the 404 before it left the connection usable.
  const auto chunked = phone.answer();
  ASSERT_TRUE(chunked);
  EXPECT_TRUE(chunked->startsWith("HTTP/1.1 411 ")) << chunked->toStdString();
  // Without authentication: 401, and the connection closes.
  phonelink::testing::TlsClient stranger(port, QHostAddress::LocalHost);
  // A second connection is needed, because being refused as a caller ends the connection it
  // happens on.
  ASSERT_TRUE(stranger.secured(identity().fingerprint()));
  stranger.send("GET /v1/jobs/nobody HTTP/1.1\r\nVN-Proto: 1\r\n\r\n");
  const auto refused = stranger.answer();
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->startsWith("HTTP/1.1 401 "));
  EXPECT_TRUE(stranger.closedWithin(std::chrono::seconds(5)));
  await(served.server->stop());
}

// A paired phone's place exchange reaches the real exchange, the library
// and the place store.
TEST_F(ContentRoutesTest, APlaceExchangeOverLoopbackTlsMovesTheDesktopsPlace) {
  // Two files share the 60000 ms, which the desktop lays out as c0 and c1 of 30000 each. The
  // digest in the request below has to match this layout.
  addBook("b1", 60'000, {{"b1-a.mp3", "a"}, {"b1-b.mp3", "b"}}, 1'000);
  sync::HybridClock stamps{[c = clock] { return c->nowMs(); }};
  auto places = std::make_shared<PlaceStore>(dir.filePath("phone/progress.json"), stamps, clock);
  await(places->load());
  PhoneProgressParts parts;
  parts.database = db;
  // The exchange gets the fixture's own database and paths, so the place it stores can be read
  // back through the dao.
  parts.paths = paths;
  parts.store = places;
  // Passed by address and not owned, so the stamps must stay alive for as long as requests can
  // reach the exchange.
  parts.stamps = &stamps;
  parts.clock = clock;
  attach(engine, std::make_shared<PhoneProgress>(std::move(parts)));
  pair();
  const Loopback served = serveOnLoopback();
  const int port = served.port;
  phonelink::testing::TlsClient phone(port, QHostAddress::LocalHost);
  ASSERT_TRUE(phone.secured(identity().fingerprint()));

  // One second in the past, so the phone's stamp is not ahead of the desktop's clock.
  const qint64 stampMs = clock->nowMs() - 1'000;
  sync::SyncExchangeRequest request;
  request.deviceId = "phone-a";
  request.nowMs = clock->nowMs();
  // The first record places the phone 5000 ms into c1, which is 30000 + 5000 = 35000 on the book's
  // timeline. The second names a book the desktop does not have.
  request.records = {{"b1", sync::pcLayoutDigest({{"c0", 30'000}, {"c1", 30'000}}), {"c1", 5'000, stampMs}, std::nullopt,
                      std::nullopt, {}},
                     {"nobody", "0123456789abcdef", {"c0", 0, 1}, std::nullopt, std::nullopt, {}}};
  const QByteArray body = QByteArray::fromStdString(sync::compactJson(request.toJson()));
  phone.send("POST /v1/sync/exchange HTTP/1.1\r\nVN-Proto: 1\r\nAuthorization: " + auth.toLatin1() +
             "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
             body);
  const auto answer = phone.answer();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->startsWith("HTTP/1.1 200 ")) << answer->toStdString();
  // The body starts after the empty line; 4 is the length of that separator.
  const sync::WireJson json = testing::parse(answer->mid(answer->indexOf("\r\n\r\n") + 4));
  ASSERT_EQ(json["records"].size(), 2u);
  EXPECT_EQ(json["records"][0]["desktopBookId"], "b1");
  EXPECT_EQ(json["records"][0]["status"], "accepted");
  // An unknown book is answered in its own record and does not stop the valid one beside it from
  // being accepted.
  EXPECT_EQ(json["records"][1]["status"], "unknown");
  // The accepted place has to arrive in three spots: the book's row, the place store in memory and
  // the store's file on disk. The store also keeps the phone's stamp unchanged.
  EXPECT_EQ(await(dao->findById("b1"))->lastPositionMs, 35'000);
  EXPECT_EQ(places->place("b1"), (PlaceRecord{stampMs, 35'000}));
  EXPECT_EQ(testing::parse(testing::readAll(dir.filePath("phone/progress.json")))["places"]["b1"]["positionMs"], 35'000);
  await(served.server->stop());
}

// curl as a phone's HTTP client: a kept connection after an authenticated
// refusal, a closed one after a refused caller, a chunked upload, an open
// range, and a rate-limited reader that gets the whole file.
TEST_F(ContentRoutesTest, CurlOverLoopback) {
  pair();
  const QByteArray bytes(600'000, 'z');
  const QString path = write(dir.filePath("big.bin"), bytes);
  const QString sha = storage::sha256Hex(bytes);
  library->served = BlobHandle{path, bytes.size(), "application/octet-stream"};
  phonelink::LanServerOptions options;
  // A file answer is limited only while the phone takes none of it.
  options.connection.answerDeadlineMs = 1'000;
  const Loopback served = serveOnLoopback(options);
  const int port = served.port;
  const QString base = QStringLiteral("https://127.0.0.1:%1").arg(port);
  struct Run {
    int exit = -1;
    QByteArray out;
    QByteArray err;
  };
  // The server lives on this thread's event loop: curl runs beside it.
  const auto curl = [&](QStringList args) {
    QProcess process;
    process.start("curl", QStringList{"-sk", "-v", "-H", "VN-Proto: 1"} + args);
    // Waits by turning the event loop. A blocking wait for the process would stop this thread, and
    // with it the server that curl is waiting for.
    EXPECT_TRUE(test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30s));
    // Bodies arrive on standard output; the connection trace and headers that -v prints arrive on
    // standard error.
    return Run{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
  };
  const QString authHeader = "Authorization: " + auth;
  // Both addresses go to a single curl run, because only within one run can curl use a connection
  // again.
  const Run kept = curl({"-H", authHeader, base + "/v1/jobs/nobody", base + "/v1/jobs/nobody2"});
  EXPECT_EQ(kept.out.count("JOB_UNKNOWN"), 2) << kept.out.toStdString();
  // Relies on the wording of curl's verbose trace, so a curl that phrases this message differently
  // fails here although the server kept the connection.
  EXPECT_TRUE(kept.err.contains("Re-using existing connection")) << kept.err.toStdString();
  const Run closed = curl({base + "/v1/jobs/nobody", base + "/v1/jobs/nobody2"});
  EXPECT_TRUE(closed.err.contains("< HTTP/1.1 401")) << closed.err.toStdString();
  // The same two requests without credentials: each 401 closes its connection, so the second has
  // to open a new one.
  EXPECT_FALSE(closed.err.contains("Re-using existing connection"));
  const QString chunk = write(dir.filePath("chunk.bin"), "abc");
  const Run chunked = curl({"-H", authHeader, "-H", "Transfer-Encoding: chunked", "-H", "VN-Chunk-SHA256: " + QString(64, 'a'),
                            "-X", "PUT", "--data-binary", "@" + chunk, base + "/v1/transfers/t1/chunks/0"});
  EXPECT_TRUE(chunked.err.contains("< HTTP/1.1 411")) << chunked.err.toStdString();
  const Run range = curl({"-H", authHeader, "-r", "100-", "-H", "If-Range: \"" + sha + "\"", base + "/v1/blobs/" + sha});
  EXPECT_TRUE(range.err.contains("< HTTP/1.1 206")) << range.err.toStdString();
  // The blob has 600000 bytes, so the last position is 599999 and the answer carries all but the
  // first 100.
  EXPECT_TRUE(range.err.contains("< Content-Range: bytes 100-599999/600000"));
  EXPECT_EQ(range.out, bytes.mid(100));
  const Run slow = curl({"-H", authHeader, "--limit-rate", "10k", base + "/v1/blobs/" + sha});
  EXPECT_EQ(slow.exit, 0) << slow.err.toStdString();
  EXPECT_EQ(slow.out, bytes);
  await(served.server->stop());
}

// A paired phone pulls a desktop book from the real library pull through the
// LAN server: the page lists it, the manifest names its files, each file
// comes by its SHA-256, the cover carries its quoted hash as the ETag, and a
// pull that cannot be planned now is an internal error the phone may retry.
TEST_F(ContentRoutesTest, ARealLibraryPullOverLoopbackTls) {
  const QByteArray audio(5000, 'p');
  // Adds one audio file of 5000 bytes and a cover of 11 bytes. Both sizes come back in the listed
  // total.
  addBook(kBook, 60'000, {{"pulled.mp3", audio}}, 1000, [&](db::BooksCompanion& row) {
    row.coverPath = std::optional<QString>(write(QDir(books).filePath("pulled.png"), "a png cover"));
  });
  // The plan function holds this by reference, so flipping it later changes how the running
  // library behaves.
  bool exporting = true;
  auto catalog = [this]() -> QCoro::Task<std::vector<PcCatalogBook>> {
    std::vector<PcCatalogBook> offered;
    for (const db::Book& book : co_await dao->listLiveBooks()) {
      // A book for which no catalog entry can be made is left out of the list; it does not fail
      // the whole listing.
      if (auto entry = pcCatalogBookOf(*paths, book, {storage::resolvedAudioPath(*paths, book)})) offered.push_back(*entry);
    }
    co_return offered;
  };
  auto plan = [this, &exporting](QString, QString bundleId) -> QCoro::Task<sync::BundleWritePlan> {
    // Stands for a moment when no export is possible. The exception leaves the coroutine when it
    // is awaited, inside the library's manifest request.
    if (!exporting) throw PullRetryable("no_exporter");
    sync::BundleWritePlan planned;
    planned.manifest.bundleId = bundleId;
    planned.manifest.book.title = "Pulled";
    planned.manifest.book.category = "audiobook";
    // The part names the file on disk, so its hash in the manifest has to come from reading that
    // file.
    sync::BundlePart part = sync::BundlePart::onDisk("audio/1.mp3", "audio", QDir(books).filePath("pulled.mp3"));
    part.mime = QStringLiteral("audio/mpeg");
    planned.parts.push_back(part);
    co_return planned;
  };
  PhoneLibrary::Options options;
  options.clock = clock;
  const QString folder = dir.filePath("pull-phone");
  auto pull = PhoneLibrary::create(catalog, LibraryHashes::create(folder, clock), plan,
                                   std::make_shared<PullRoster>(QDir(folder).filePath("pull-roster.json"), clock), options);
  // Built here and not through attach, which would put the fake library in. The place exchange is
  // null, so this test must not call that route.
  ContentServices services{engine, pull, nullptr};
  routes = std::make_shared<PhoneContentRoutes>(*controller, services, [this](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      reports << QString::fromUtf8(x.what());
    }
  }, clock);
  api = std::make_unique<phonelink::PhoneApi>(*controller, nullptr, routes);
  pair();

  const Loopback served = serveOnLoopback();
  const int port = served.port;
  phonelink::testing::TlsClient phone(port, QHostAddress::LocalHost);
  ASSERT_TRUE(phone.secured(identity().fingerprint()));
  const QByteArray authLine = "Authorization: " + auth.toLatin1() + "\r\n";
  // Sends on the one shared connection and waits for the answer before returning. A missing answer
  // becomes an empty array, which then fails the status check instead of being dereferenced.
  const auto get = [&](const QString& path) {
    phone.send("GET " + path.toLatin1() + " HTTP/1.1\r\nVN-Proto: 1\r\n" + authLine + "\r\n");
    return phone.answer().value_or(QByteArray());
  };
  const auto bodyOf = [](const QByteArray& answer) { return answer.mid(answer.indexOf("\r\n\r\n") + 4); };

  const QByteArray listed = get("/v1/library");
  ASSERT_TRUE(listed.startsWith("HTTP/1.1 200 ")) << listed.toStdString();
  const sync::WireJson pageJson = parse(bodyOf(listed));
  ASSERT_EQ(pageJson.at("items").size(), 1u);
  EXPECT_EQ(pageJson.at("items").at(0).at("desktopBookId"), kBook.toStdString());
  // The audio and the cover together: 5000 + 11 = 5011 bytes.
  EXPECT_EQ(pageJson.at("items").at(0).at("sizeBytes"), 5000 + 11);
  EXPECT_EQ(pageJson.at("pullAllowed"), true);

  const QByteArray manifest = get("/v1/library/" + kBook + "/manifest");
  ASSERT_TRUE(manifest.startsWith("HTTP/1.1 200 ")) << manifest.toStdString();
  const sync::WireJson manifestJson = parse(bodyOf(manifest));
  const QString sha = QString::fromStdString(manifestJson.at("files").at(0).at("sha256").get<std::string>());
  // The hash in the manifest is the address of the blob, so the phone can fetch the file and
  // verify it with the same value.
  EXPECT_EQ(sha, storage::sha256Hex(audio));
  EXPECT_EQ(bodyOf(get("/v1/library/" + kBook + "/manifest")), bodyOf(manifest)) << "asked again: the same bytes";

  const QByteArray blob = get("/v1/blobs/" + sha);
  ASSERT_TRUE(blob.startsWith("HTTP/1.1 200 ")) << blob.left(200).toStdString();
  EXPECT_EQ(bodyOf(blob), audio);
  const QByteArray cover = get("/v1/library/" + kBook + "/cover");
  ASSERT_TRUE(cover.startsWith("HTTP/1.1 200 ")) << cover.toStdString();
  // Header names may come in any case, so the answer is lowered before the search. The hash is
  // lower-case hex already and is not changed by it.
  EXPECT_TRUE(cover.toLower().contains("etag: \"" + storage::sha256Hex("a png cover").toLatin1() + "\""));
  EXPECT_TRUE(cover.toLower().contains("content-type: image/png"));
  EXPECT_EQ(bodyOf(cover), "a png cover");

  // From here on the plan throws. The manifest was answered twice before, but this request still
  // ends in a 500, so the plan is asked again for each one.
  exporting = false;
  const QByteArray later = get("/v1/library/" + kBook + "/manifest");
  EXPECT_TRUE(later.startsWith("HTTP/1.1 500 ")) << later.toStdString();
  // The phone sees only an internal error; the reason is kept on the desktop's side, in the
  // report.
  EXPECT_TRUE(reports.contains("PullRetryable: no_exporter")) << reports.join("; ").toStdString();
  // The library is disposed first, then its background work is awaited, and the server is stopped
  // last. The plan refers to a local of this test, so no work may still be running when the body
  // ends.
  pull->dispose();
  await(pull->backgroundIdle());
  await(served.server->stop());
}

}  // namespace
}  // namespace vn::phoneengine
