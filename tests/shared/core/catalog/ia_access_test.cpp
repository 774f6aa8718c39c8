// The Archive GET against a scripted loopback server: the one identification
// header, which answers are retried and after which waits (on a hand-driven
// clock), the answer or error that ends the tries, and the real back-off:
// its waits, and one run of shorter ones on the system clock.
#include "shared/core/catalog/ia_access.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/net/network_presence.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wait_until.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace vn::catalog {
namespace {

using namespace std::chrono_literals;
using test::ReceivedRequest;
using test::ScriptedAnswer;

// A test waits for done and then reads either answer or error, so done has to be set after both.
struct Outcome {
  std::optional<net::HttpResponse> answer;
  std::exception_ptr error;
  bool done = false;
};

// Both parameters are taken by value, so the coroutine frame owns the task and shares the outcome
// for as long as it runs. Errors are stored instead of leaving the coroutine, where no test could
// inspect them.
QCoro::Task<void> runInto(QCoro::Task<net::HttpResponse> task, std::shared_ptr<Outcome> out) {
  try {
    out->answer = co_await std::move(task);
  } catch (...) {
    // Keeps the exception with its type, so a test can rethrow it and catch a CatalogNetworkError.
    out->error = std::current_exception();
  }
  out->done = true;
}

class IaAccessTest : public ::testing::Test {
 protected:
  std::vector<ScriptedAnswer> answers;  // one per request, the last repeated
  QElapsedTimer watch;                  // when a test starts it: the time of each request
  std::vector<qint64> requestedAt;
  // The handler reads the members above it when a request arrives, so tests can fill them after
  // the fixture is built. Being declared earlier, they also outlive the server.
  test::LoopbackHttpServer server{[this](const ReceivedRequest&) {
    if (watch.isValid()) requestedAt.push_back(watch.elapsed());
    // The current request is already in the list, hence the minus one. With two answers, requests
    // one, two and three pick indexes 0, 1 and 1. The list must hold at least one answer before
    // the first request.
    const size_t at = std::min(server.requests().size(), answers.size()) - 1;
    return answers[at];
  }};
  net::HttpClient client;
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(1'000'000);
  // Tests change these before calling access(), which hands them to the object it builds.
  CatalogTimings timings;

  // Points the archive at the loopback server and uses the manual clock unless a test passes
  // another one.
  ArchiveAccess access(std::shared_ptr<clock::Clock> use = nullptr) {
    ArchiveSettings settings;
    settings.host = server.url("/");
    settings.supportEmail = "help@example.org";
    return ArchiveAccess(settings, timings, use ? use : clock, std::make_shared<PlainCatalogHttp>(client));
  }

  // Keeps the started tasks for the length of the test. Declared last, it is destroyed first,
  // before the client, clock and server that the tasks use.
  std::vector<QCoro::Task<void>> running;

  // Returns at once with an outcome that fills in later. The archive is taken by reference, so the
  // caller keeps it in a named local until the outcome is done.
  std::shared_ptr<Outcome> start(const ArchiveAccess& archive) {
    auto out = std::make_shared<Outcome>();
    auto get = archive.iaGet(server.url("/metadata/x"));
    running.push_back(runInto(std::move(get), out));
    return out;
  }

  // The pending wait is exactly `wait`: still pending a millisecond before it.
  void expectWait(std::chrono::milliseconds wait, size_t requestsSoFar) {
    // The answer travels over a real socket, so real time has to pass before the try ends and its
    // wait shows up as a timer on the manual clock.
    ASSERT_TRUE(test::waitUntil([&] { return clock->activeTimers() == 1; })) << "no wait after try " << requestsSoFar;
    EXPECT_EQ(server.requests().size(), requestsSoFar);
    // A wait of zero has no millisecond before it to check, so the clock is advanced by nothing,
    // which lets a timer that is already due fire.
    if (wait > 0ms) {
      // Two steps bound the wait from both sides: for 500 ms the timer must still be pending at
      // 499 and gone at 500.
      clock->advance(wait - 1ms);
      EXPECT_EQ(clock->activeTimers(), 1) << "waited less than " << wait.count() << " ms";
      clock->advance(1ms);
    } else {
      clock->advance(0ms);
    }
    EXPECT_EQ(clock->activeTimers(), 0) << "waited more than " << wait.count() << " ms";
  }
  // Half a second, two seconds and five seconds between the four tries.
  void expectTheWaitsBetweenFourTries() {
    // There are three waits for four tries, because the fourth result ends the call without
    // another wait.
    expectWait(500ms, 1);
    expectWait(2000ms, 2);
    expectWait(5000ms, 3);
  }
};

TEST_F(IaAccessTest, SlowDownAnswersSetTheWait) {
  // The header is read as seconds after trimming: 7 gives 7000 ms, 120 is capped at 30000 ms, and
  // -5 is raised to 0. The date form is not read as a number, so the first back-off step of 500 ms
  // applies.
  const std::vector<std::pair<QByteArray, std::chrono::milliseconds>> cases{
      {" 7 ", 7000ms}, {"120", 30000ms}, {"-5", 0ms}, {"Wed, 21 Oct 2026 07:28:00 GMT", 500ms}};
  for (const auto& [retryAfter, wait] : cases) {
    SCOPED_TRACE(retryAfter.toStdString());
    const size_t before = server.requests().size();
    // The server's request list grows from case to case, and answers are picked by position. Blank
    // entries fill the places already used: in the second case before is 2, so the 429 sits at
    // index 2 and the 200 at index 3.
    answers = std::vector<ScriptedAnswer>(before, ScriptedAnswer{});
    answers.push_back(ScriptedAnswer{429, {{"Retry-After", retryAfter}}, "slow down"});
    answers.push_back(ScriptedAnswer{200, {}, "ok"});
    const ArchiveAccess archive = access();
    auto out = start(archive);
    expectWait(wait, before + 1);
    ASSERT_TRUE(test::waitUntil([&] { return out->done; }));
    ASSERT_TRUE(out->answer) << "no answer";
    EXPECT_EQ(out->answer->status, 200);
    EXPECT_EQ(server.requests().size(), before + 2);
  }
  // Covers first tries and retries alike, since each request is in the list.
  for (const ReceivedRequest& request : server.requests()) {
    EXPECT_EQ(request.header("user-agent"), "Varnolet/1.0 (help@example.org)");
  }
}

TEST_F(IaAccessTest, ServerErrorsAreTriedFourTimesAndTheLastAnswerReturned) {
  answers = {ScriptedAnswer{503, {}, "busy"}};
  const ArchiveAccess archive = access();
  auto out = start(archive);
  expectTheWaitsBetweenFourTries();
  ASSERT_TRUE(test::waitUntil([&] { return out->done; }));
  ASSERT_TRUE(out->answer);
  // An HTTP error status is not raised: when the tries run out, the last answer comes back with
  // its status and body.
  EXPECT_EQ(out->answer->status, 503);
  EXPECT_EQ(out->answer->body, "busy");
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(IaAccessTest, ARefusalIsAnsweredAfterOneTry) {
  answers = {ScriptedAnswer{404, {}, "no"}};
  const ArchiveAccess archive = access();
  auto out = start(archive);
  ASSERT_TRUE(test::waitUntil([&] { return out->done; }));
  ASSERT_TRUE(out->answer);
  EXPECT_EQ(out->answer->status, 404);
  EXPECT_EQ(server.requests().size(), 1u);
  // No pending timer means that no second try is scheduled, which the request count alone could
  // not show.
  EXPECT_EQ(clock->activeTimers(), 0);
}

TEST_F(IaAccessTest, ASilentServerTimesOutEachTryAndTheLastTimeOutIsRaised) {
  // The time-out runs in real time, as nothing advances the manual clock during a try; a short one
  // keeps four of them quick.
  timings.requestTimeout = 150ms;
  ScriptedAnswer silent{200, {}, "never"};
  silent.stopAfter = 0;
  silent.stall = true;
  // Each try still reaches the server and is counted, but ends in the time-out instead of this
  // 200.
  answers = {silent};
  const ArchiveAccess archive = access();
  auto out = start(archive);
  expectTheWaitsBetweenFourTries();
  ASSERT_TRUE(test::waitUntil([&] { return out->done; }));
  // Must come before the rethrow, because rethrowing a null exception pointer is undefined
  // behaviour.
  ASSERT_TRUE(out->error);
  try {
    std::rethrow_exception(out->error);
  } catch (const CatalogNetworkError& e) {
    EXPECT_EQ(e.error().kind, net::HttpErrorKind::timeout);
  }
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(IaAccessTest, WithoutANetworkAnotherHostFailsAtOnceAsOfflineAndThisMachineIsStillAsked) {
  answers = {ScriptedAnswer{200, {}, "here"}};
  int asked = 0;
  // Counts the calls, so the test can tell a single check from one repeated for each try.
  timings.networkPresent = [&asked] {
    ++asked;
    return false;
  };
  ArchiveSettings settings;
  settings.host = QUrl("https://archive.example.org/");
  const ArchiveAccess away(settings, timings, clock, std::make_shared<PlainCatalogHttp>(client));
  auto out = std::make_shared<Outcome>();
  running.push_back(runInto(away.iaGet(away.metadataUrl("x")), out));
  ASSERT_TRUE(test::waitUntil([&] { return out->done; }));
  ASSERT_TRUE(out->error);
  try {
    std::rethrow_exception(out->error);
  } catch (const CatalogNetworkError& e) {
    EXPECT_EQ(e.error().kind, net::HttpErrorKind::offline);
  }
  EXPECT_EQ(clock->activeTimers(), 0) << "no tries are waited for";
  EXPECT_EQ(asked, 1);

  // Built from the same timings, so the network is still reported as absent; the loopback address
  // alone makes this request go through.
  const ArchiveAccess local = access();
  auto here = start(local);
  ASSERT_TRUE(test::waitUntil([&] { return here->done; }));
  ASSERT_TRUE(here->answer) << "a loopback host needs no network";
  EXPECT_EQ(here->answer->body, "here");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(NetworkPresenceTest, OnlyAHostOtherThanThisMachineNeedsANetwork) {
  const auto none = [] { return false; };
  const auto some = [] { return true; };
  for (const char* url : {"http://localhost:8080/x", "http://127.0.0.1/", "http://[::1]:9/", "http://LOCALHOST/"}) {
    EXPECT_TRUE(net::isLoopbackHost(QUrl(url))) << url;
    EXPECT_FALSE(net::unreachableWithoutNetwork(QUrl(url), none)) << url;
  }
  // Addresses on a private network count as other hosts too: reaching them takes a network, unlike
  // reaching this machine.
  for (const char* url : {"https://archive.org/", "http://192.168.1.4/", "http://10.0.0.1/"}) {
    EXPECT_FALSE(net::isLoopbackHost(QUrl(url))) << url;
    EXPECT_TRUE(net::unreachableWithoutNetwork(QUrl(url), none)) << url;
    EXPECT_FALSE(net::unreachableWithoutNetwork(QUrl(url), some)) << url;
  }
}

// The real waits, and the same mechanism on the system clock's own timers at
// a tenth of them: each try comes no sooner than its wait after the one before.
TEST_F(IaAccessTest, TheRealBackOffSpacesTheTries) {
  // Default-built on purpose: the fixture's timings are shortened below, so the real values have
  // to be checked on a separate object.
  const CatalogTimings real;
  EXPECT_EQ(real.backoff, (std::array{500ms, 2000ms, 5000ms}));
  EXPECT_EQ(real.tries, 4);

  timings.backoff = {50ms, 200ms, 500ms};
  // Three 503 answers use up the three waits, and the fourth try succeeds.
  answers = {ScriptedAnswer{503}, ScriptedAnswer{503}, ScriptedAnswer{503}, ScriptedAnswer{200, {}, "late"}};
  const ArchiveAccess archive = access(clock::systemClock());
  // Must start before the first request, because the handler records a time only while the watch
  // is running.
  watch.start();
  auto out = start(archive);
  ASSERT_TRUE(test::waitUntil([&] { return out->done; }, 20s));
  ASSERT_TRUE(out->answer);
  EXPECT_EQ(out->answer->body, "late");
  // Stops the test before the loop below could index past the end.
  ASSERT_EQ(requestedAt.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    // Just a lower bound is checked, since real timers may fire late on a busy machine.
    EXPECT_GE(requestedAt[i + 1] - requestedAt[i], timings.backoff[i].count()) << "before try " << i + 2;
  }
}

TEST(ArchiveAddressTest, FormsAndIdentifiers) {
  ArchiveSettings settings;
  settings.host = QUrl("https://archive.test/");
  // No HTTP object is needed, because the calls below build addresses and send nothing.
  const ArchiveAccess access(settings, {}, clock::systemClock(), nullptr);
  // Slashes in the file name stay as path separators, while the space and the # are escaped; a
  // bare # would start the fragment and cut the path short.
  EXPECT_EQ(access.downloadUrl("tales_1", "disc 1/track#2.mp3").toEncoded(),
            "https://archive.test/download/tales_1/disc%201/track%232.mp3");
  EXPECT_EQ(access.coverUrl("tales_1"), "https://archive.test/services/img/tales_1");
  EXPECT_EQ(access.detailsUrl("tales_1"), "https://archive.test/details/tales_1");
  // Brackets, !, *, ' and ~ stay as they are, and é becomes its two UTF-8 bytes.
  EXPECT_EQ(encodeUriComponent("a b:\"c\"(d)!*'~é"), "a%20b%3A%22c%22(d)!*'~%C3%A9");
  for (const char* good : {"tales_1", "A-b.c"}) EXPECT_TRUE(isUsableIdentifier(good)) << good;
  // An identifier fills one path segment in the addresses above, so anything that could end or
  // change that segment is refused, an escaped slash included.
  for (const char* bad : {"", ".", "..", "a/b", "a?b", "a#b", "a b", "x%2F"}) EXPECT_FALSE(isUsableIdentifier(bad)) << bad;
}

}  // namespace
}  // namespace vn::catalog
