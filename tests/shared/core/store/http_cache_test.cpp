// The caching HTTP client against a scripted loopback server and a real
// SQLite file: the stored row, the fresh window on a hand-driven clock,
// revalidation, Cache-Control, size limits, what passes through, and what
// happens to copies on errors.
#include "shared/core/store/http_cache.h"

#include "tests/support/store/store_fixtures.h"

namespace vn::store {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::ReceivedRequest;
using test::ScriptedAnswer;

// Puts the caching client in front of the base fixture's loopback client and its SQLite file. A
// test sets the next reply with answer(), moves `clock` by hand, and compares requests() before
// and after a call to tell a served copy from a network round trip.
class HttpCacheTest : public test::ArchiveFixture {
 protected:
  // Must stay above `cache`: members are built in declaration order and `cache` takes this
  // pointer.
  std::shared_ptr<SqlHttpCacheStore> store = std::make_shared<SqlHttpCacheStore>(*database);
  EtagHttpClient cache{http, store, clock};

  net::HttpRequest get(const QString& path) {
    net::HttpRequest r;
    r.url = server.url(path);
    return r;
  }
  // Throws when the exchange itself fails, so a test that expects a transport error has to await
  // cache.send() directly. A 404 or 500 is still a result here and comes back as a normal
  // response.
  net::HttpResponse send(net::HttpRequest request) {
    auto result = await(cache.send(std::move(request)));
    if (!result.ok()) throw std::runtime_error(result.error().message.toStdString());
    return result.value();
  }
  net::HttpResponse send(const QString& path) { return send(get(path)); }
  // The reply holds for any path and any number of requests until the next call replaces it.
  void answer(ScriptedAnswer a) {
    script = [a](const ReceivedRequest&) { return a; };
  }
  size_t requests() const { return server.requests().size(); }
};

TEST_F(HttpCacheTest, StoresAnAnswerAndServesItFreshThenRevalidates) {
  answer({200, {{"ETag", "\"v1\""}, {"Last-Modified", "Wed, 01 Jan 2025 00:00:00 GMT"},
                {"Content-Type", "application/json"}}, R"({"a":1})"});
  EXPECT_EQ(send("/metadata/tales_1").body, R"({"a":1})");
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].providerId, "http");
  EXPECT_EQ(stored[0].kind, "etag");
  // The key is the full address, not the path.
  EXPECT_EQ(stored[0].cacheKey, server.url("/metadata/tales_1").toString());
  EXPECT_EQ(stored[0].page, 0);
  EXPECT_EQ(stored[0].etag, "\"v1\"");
  EXPECT_EQ(stored[0].fetchedAt, clock->nowMs());
  // The body sits inside the payload as an escaped JSON string, next to its encoding,
  // Last-Modified and Content-Type. The ETag has a column of its own and is not repeated here.
  EXPECT_EQ(stored[0].payloadJson.toStdString(),
            R"({"body":"{\"a\":1}","enc":"utf8","lm":"Wed, 01 Jan 2025 00:00:00 GMT","ct":"application/json"})");

  // The reply carried no Cache-Control, so the default window applies: at 119 s the copy is
  // served, and one second later, at 120 s, the server is asked again.
  clock->advance(119s);
  const net::HttpResponse fresh = send("/metadata/tales_1");
  EXPECT_EQ(requests(), 1u);
  EXPECT_EQ(fresh.header("x-varnolet-cache"), "fresh");
  EXPECT_EQ(fresh.header("etag"), "\"v1\"");
  EXPECT_EQ(fresh.body, R"({"a":1})");

  clock->advance(1s);
  // A 304 has no body, so the client has to answer with status 200 and the stored body.
  answer({304, {}, {}});
  const net::HttpResponse revalidated = send("/metadata/tales_1");
  ASSERT_EQ(requests(), 2u);
  EXPECT_EQ(server.requests()[1].header("if-none-match"), "\"v1\"");
  EXPECT_EQ(server.requests()[1].header("if-modified-since"), "Wed, 01 Jan 2025 00:00:00 GMT");
  EXPECT_EQ(revalidated.status, 200);
  EXPECT_EQ(revalidated.header("x-varnolet-cache"), "revalidated");
  EXPECT_EQ(revalidated.body, R"({"a":1})");
  // 180 s after the first fetch, but only 60 s after the 304.
  clock->advance(60s);  // the 304 restarted the window
  EXPECT_EQ(send("/metadata/tales_1").header("x-varnolet-cache"), "fresh");
  EXPECT_EQ(requests(), 2u);
  // Four sends: the 200 and the 304 used the network, two were fresh. Stored stays at 1, since a
  // 304 renews the row without counting as a new copy.
  EXPECT_EQ(cache.stats().toString(),
            "EtagCacheStats(cacheable: 4, network: 2, freshHits: 2, revalidated: 1, stored: 1, bypassed: 0)");
}

TEST_F(HttpCacheTest, CacheControlSetsTheWindow) {
  struct Case {
    QByteArray cacheControl;
    std::chrono::seconds stillFresh;  // 0: never fresh
  };
  // Directive names match in any case and with spaces around the equals sign. "max-age=0" and
  // "no-cache" both leave no window at all.
  const std::vector<Case> cases{{"max-age=600", 600s}, {"public, MAX-AGE = 30", 30s}, {"max-age=0", 0s},
                                {"no-cache", 0s}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cacheControl.toStdString());
    // A path per case keeps one case's copy from answering for the next.
    const QString path = QStringLiteral("/cc/%1").arg(n++);
    answer({200, {{"Cache-Control", c.cacheControl}}, "body"});
    send(path);
    const size_t before = requests();
    if (c.stillFresh > 0s) {
      // Tests both sides of the limit: for 600 s the copy is served at 599 s and no longer at
      // exactly 600 s.
      clock->advance(c.stillFresh - 1s);
      EXPECT_EQ(send(path).header("x-varnolet-cache"), "fresh");
      EXPECT_EQ(requests(), before);
      clock->advance(1s);
    }
    send(path);
    EXPECT_EQ(requests(), before + 1) << "the copy was still served after its window";
  }
  // A copy from the future is not fresh.
  answer({200, {}, "later"});
  send("/future");
  clock->advanceTo(clock->nowMs());
  auto copy = await(store->read(server.url("/future").toString()));
  ASSERT_TRUE(copy);
  // Stamped five seconds ahead, the copy has an age of -5000 ms. That is below any window, so a
  // check of the upper limit alone would call it fresh.
  await(store->write(server.url("/future").toString(), copy->touched(clock->nowMs() + 5000)));
  const size_t before = requests();
  send("/future");
  EXPECT_EQ(requests(), before + 1);
}

TEST_F(HttpCacheTest, NoStoreRemovesTheCopyAndLargeBodiesAreNotStored) {
  answer({200, {}, "first"});
  send("/n");
  // Past the default window, so the next call reaches the server and sees the no-store reply.
  clock->advance(200s);
  answer({200, {{"Cache-Control", "no-store"}}, "second"});
  EXPECT_EQ(send("/n").body, "second");
  // No-store deletes the row that was already there; it does more than skip the write.
  EXPECT_TRUE(rows().empty());

  // The limit is inclusive: a body of exactly kMaxBodyBytes is stored, while one byte more reaches
  // the caller whole but leaves no row.
  const QByteArray exact(EtagHttpClient::kMaxBodyBytes, 'x');
  answer({200, {}, exact});
  send("/exact");
  const QByteArray over(EtagHttpClient::kMaxBodyBytes + 1, 'x');
  answer({200, {}, over});
  EXPECT_EQ(send("/over").body.size(), over.size());
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored[0].cacheKey.endsWith("/exact"));
}

TEST_F(HttpCacheTest, RequestsOfTheCallersOwnPassThrough) {
  answer({200, {}, "x"});
  std::vector<net::HttpRequest> own;
  // Each of these headers ties the reply to this caller: a part of the body, an identity, or a
  // validator whose 304 the caller wants to see itself.
  for (const auto& [name, value] : std::vector<std::pair<QByteArray, QByteArray>>{
           {"Range", "bytes=0-"}, {"Authorization", "Bearer t"}, {"Cookie", "a=b"}, {"If-None-Match", "\"v\""}}) {
    net::HttpRequest r = get("/own");
    r.headers.append({name, value});
    own.push_back(r);
  }
  // Method names are compared with case, so "get" does not count as GET and passes through.
  net::HttpRequest lower = get("/own");
  lower.method = "get";
  own.push_back(lower);
  net::HttpRequest post = get("/own");
  post.method = "POST";
  own.push_back(post);
  for (net::HttpRequest& r : own) send(std::move(r));
  // Four headers and two methods make six. Bypassed requests are not counted as cacheable as well.
  EXPECT_EQ(cache.stats().bypassed, 6);
  EXPECT_EQ(cache.stats().cacheable, 0);
  EXPECT_TRUE(rows().empty());
}

TEST_F(HttpCacheTest, ErrorsAndOtherStatusesLeaveTheCopyAlone) {
  answer({200, {{"ETag", "\"v1\""}}, "kept"});
  send("/e");
  // Past the 120 s window, so the copy cannot hide the replies below.
  clock->advance(121s);
  // The clock stands still between the two statuses, so the 500 also shows that the 404 did not
  // restart the window.
  for (int status : {404, 500}) {
    answer({status, {}, "bad"});
    const net::HttpResponse r = send("/e");
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body, "bad");
    EXPECT_TRUE(r.header("x-varnolet-cache").isEmpty());
  }
  // The reply breaks off after 10 of its 1000 bytes. The caller gets the error, not the expired
  // copy.
  ScriptedAnswer cut{200, {}, QByteArray(1000, 'z')};
  cut.stopAfter = 10;
  answer(cut);
  const auto failed = await(cache.send(get("/e")));
  EXPECT_FALSE(failed.ok());
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_NE(rows()[0].payloadJson.indexOf("kept"), -1);

  // Without a copy there is no body to put in place of the 304, so it is handed on as it came.
  answer({304, {}, {}});
  EXPECT_EQ(send("/never-stored").status, 304);
}

TEST_F(HttpCacheTest, BinaryBodiesRoundTripAndUnreadableRowsAreDropped) {
  // The length is given because the data holds a zero byte, where a plain C string would end.
  QByteArray png("\x89PNG\r\n\x1a\n\xff\xfe\x00\x01", 12);
  answer({200, {{"Content-Type", "image/png"}}, png});
  send("/services/img/x");
  ASSERT_EQ(rows().size(), 1u);
  // These bytes are not valid UTF-8 and would not survive as JSON text, hence base64.
  EXPECT_NE(rows()[0].payloadJson.indexOf("\"enc\":\"base64\""), -1);
  EXPECT_EQ(send("/services/img/x").body, png);

  // Written straight to the table under the key the client will look up. The row is recent enough
  // to be fresh, so only its payload can rule it out.
  db::StoreCacheEntriesCompanion broken;
  broken.providerId = QStringLiteral("http");
  broken.kind = QStringLiteral("etag");
  broken.cacheKey = server.url("/broken").toString();
  broken.page = qint64{0};
  broken.payloadJson = QStringLiteral("{not json");
  broken.fetchedAt = clock->nowMs();
  broken.etag = std::optional<QString>("\"old\"");
  await(db::StoreCacheDao(*database).upsert(broken));
  answer({200, {}, "new"});
  EXPECT_EQ(send("/broken").body, "new");
  // The ETag column was readable, but sending it could bring a 304 with no stored body to answer
  // from.
  EXPECT_TRUE(server.requests().back().header("if-none-match").isEmpty());
}

TEST_F(HttpCacheTest, AFailedCopyWriteFailsTheRequest) {
  // The server's reply is good; only the insert of its copy is refused. The failure arrives as an
  // exception, not as an error result.
  await(database->customStatement(QStringLiteral(
      "CREATE TRIGGER refuse BEFORE INSERT ON store_cache_entries BEGIN SELECT RAISE(ABORT, 'disk is full'); END")));
  answer({200, {}, "x"});
  EXPECT_THROW(await(cache.send(get("/w"))), std::exception);
}

TEST_F(HttpCacheTest, PruneKeepsTheNewestHttpRowsOnly) {
  db::StoreCacheDao dao(*database);
  // Fetch times run from 1000 to 1449. Pruning leaves the newest 400, so 1050 is the oldest that
  // stays.
  for (int i = 0; i < 450; ++i) {
    db::StoreCacheEntriesCompanion row;
    row.providerId = QStringLiteral("http");
    row.kind = QStringLiteral("etag");
    row.cacheKey = QStringLiteral("https://h/%1").arg(i);
    row.page = qint64{0};
    row.payloadJson = QStringLiteral(R"({"body":"","enc":"utf8"})");
    row.fetchedAt = qint64{1000 + i};
    await(dao.upsert(row));
  }
  // Older than every HTTP row, yet it must survive because pruning looks at the HTTP rows alone.
  db::StoreCacheEntriesCompanion other;
  other.providerId = QStringLiteral("librivox");
  other.kind = QStringLiteral("browse");
  other.cacheKey = QStringLiteral("v4|sort:popular");
  other.page = qint64{1};
  other.payloadJson = QStringLiteral("{}");
  other.fetchedAt = qint64{1};
  await(dao.upsert(other));
  await(store->prune());
  const auto left = rows();
  // 400 HTTP rows and the one catalogue row.
  EXPECT_EQ(left.size(), 401u);
  qint64 oldestHttp = std::numeric_limits<qint64>::max();
  for (const auto& row : left) {
    // The catalogue row's time of 1 would otherwise win the minimum.
    if (row.providerId == QLatin1String("http")) oldestHttp = std::min(oldestHttp, row.fetchedAt);
  }
  EXPECT_EQ(oldestHttp, 1050);
}

TEST_F(HttpCacheTest, ClosingASharedClientLeavesTheCachingClientOpen) {
  auto shared = std::make_shared<EtagHttpClient>(http, store, clock);
  // Closing this wrapper does not reach the client behind it, which other holders may still be
  // using. Even the wrapper goes on sending, and the stored count shows the call went through the
  // shared client.
  SharedHttpClient perSource(shared);
  answer({200, {}, "ok"});
  perSource.close();
  auto result = await(perSource.send(get("/after-close")));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(shared->stats().stored, 1);
}

}  // namespace
}  // namespace vn::store
