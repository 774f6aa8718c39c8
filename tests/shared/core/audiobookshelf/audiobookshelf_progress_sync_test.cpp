// The progress sync over a real library file, a real HTTP server on loopback
// standing in for the user's Audiobookshelf server, and a hand-driven clock.
#include "shared/core/audiobookshelf/audiobookshelf_progress_sync.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/audiobookshelf_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/player/player_session_hooks.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/features/library/book_completion_service.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wait_until.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace vn::audiobookshelf {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::ReceivedRequest;
using test::ScriptedAnswer;

// Two table tests check the pure decision functions; the rest drive the sync coordinator end to
// end through one fixture. Each fixture test starts with book b1 linked to item-1, its place and
// the link's base both at 120 s, so neither side has moved yet. A test sets what the loopback
// server will answer, calls the coordinator, then reads the outcome from the link row, the book
// row and the requests the server recorded. Upload delays run on the hand-driven clock while HTTP
// replies arrive in real time, so tests mix clock->advance with waitUntil.
constexpr qint64 kHour = 3'600'000;
const QList<QPair<QByteArray, QByteArray>> kJson{{"Content-Type", "application/json"}};

// A side has moved when it is more than 2 s from the base, the last place both sides agreed on.
// When both have moved, a gap of 20 s still merges to the further place, while 40 s is a conflict.
TEST(AbsProgressReconciler, TheSideThatMovedWinsAndNearbyMovesMerge) {
  struct Case {
    qint64 base, duration, local, remote;
    AbsProgressChoice choice;
    // Empty for a conflict, since neither place may be chosen for the listener.
    std::optional<qint64> position;
  };
  using C = AbsProgressChoice;
  // Columns are base, duration, local, remote, choice, position. For example 62,001 - 60,000 =
  // 2,001 ms counts as a local move, while 1,500 ms is drift and the answer falls back to 60,000.
  // A place may overrun the duration by up to 5,000 ms; one more millisecond in base, local or
  // remote gives a conflict, as do a zero duration and a negative place.
  const Case cases[] = {
      {60'000, kHour, 61'500, 60'000, C::unchanged, 60'000},
      {60'000, kHour, 62'000, 60'000, C::unchanged, 60'000},  // exactly 2 s is no move
      {60'000, kHour, 62'001, 60'000, C::local, 62'001},
      {60'000, kHour, 60'000, 300'000, C::remote, 300'000},
      {60'000, kHour, 300'000, 320'000, C::remote, 320'000},
      {60'000, kHour, 300'000, 340'000, C::conflict, std::nullopt},
      {60'000, kHour, 300'000, 300'000, C::local, 300'000},
      {60'000, kHour, 320'000, 300'000, C::local, 320'000},
      {60'000, kHour, kHour + 5000, 60'000, C::local, kHour + 5000},
      {60'000, kHour, kHour + 5001, 60'000, C::conflict, std::nullopt},
      {60'000, kHour, 60'000, kHour + 5001, C::conflict, std::nullopt},
      {kHour + 5001, kHour, 60'000, 60'000, C::conflict, std::nullopt},
      {0, 0, 0, 0, C::conflict, std::nullopt},
      {60'000, kHour, -1, 60'000, C::conflict, std::nullopt},
      {60'000, kHour, 60'000, -1, C::conflict, std::nullopt},
  };
  const AbsProgressReconciler reconciler;
  for (const Case& c : cases) {
    const auto decision = reconciler.reconcile(c.base, c.duration, c.local, c.remote);
    EXPECT_EQ(decision, (AbsProgressDecision{c.choice, c.position}))
        << c.base << " " << c.duration << " " << c.local << " " << c.remote;
  }
}

// When the two positions passed in are equal, the row goes idle with nothing pending. When they
// differ, the first is kept and the row stays pending, even if the first is empty. Server seconds
// become milliseconds, and a missing, infinite or NaN value becomes 0 instead of an unusable
// number.
TEST(AbsProgressReconciler, CommitsAndServerSecondsFollowTheirRules) {
  EXPECT_EQ(absPendingAfterRemoteResult(5000, 5000), (AbsPendingCommit{std::nullopt, "idle"}));
  EXPECT_EQ(absPendingAfterRemoteResult(std::nullopt, std::nullopt), (AbsPendingCommit{std::nullopt, "idle"}));
  EXPECT_EQ(absPendingAfterRemoteResult(7000, 5000), (AbsPendingCommit{7000, "pending"}));
  EXPECT_EQ(absPendingAfterRemoteResult(std::nullopt, 5000), (AbsPendingCommit{std::nullopt, "pending"}));
  EXPECT_EQ(absRemotePositionMs(12.5), 12'500);
  EXPECT_EQ(absRemotePositionMs(0.0005), 1) << "halves away from zero";
  EXPECT_EQ(absRemotePositionMs(std::nullopt), 0);
  EXPECT_EQ(absRemotePositionMs(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(absRemotePositionMs(std::numeric_limits<double>::quiet_NaN()), 0);
}

// An in-memory token store. The map is public so that a test can blank or drop a token between
// uploads.
class MapTokens final : public AudiobookshelfTokenStore {
 public:
  // The id is taken by value, so the coroutine frame owns it and a suspended call cannot be left
  // with a dangling reference.
  QCoro::Task<std::optional<QString>> token(QString serverId) override {
    const auto found = tokens.find(serverId);
    if (found == tokens.end()) co_return std::nullopt;
    const std::optional<QString> token = found->second;  // a copy: the map keeps its own
    co_return token;
  }
  std::map<QString, QString> tokens;
};

class ProgressSyncTest : public ::testing::Test {
 protected:
  // The server and the book go in before the link that names them. Base and book position are both
  // 120,000 ms, so a reconcile that finds the server at 120 s sees no move on either side.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
    tokens->tokens["s1"] = "tok-1";
    addServer("s1", server.url("/").toString());
    addBook("b1", 120'000);
    addLink("b1", "s1", "item-1", 120'000);
  }

  // Each call builds a new object over the same database, tokens and preferences, so only what was
  // stored carries over from one to the next. The timeout is captured by value because the factory
  // lambda is called after this function has returned.
  std::shared_ptr<AudiobookshelfConnections> connections(std::chrono::milliseconds timeout = 10s) {
    return std::make_shared<AudiobookshelfConnections>(db, tokens, prefs, [timeout](const AudiobookshelfServerAddress& a) {
      return std::make_unique<AudiobookshelfApiClient>(a, std::make_unique<net::HttpClient>(), timeout);
    });
  }
  std::shared_ptr<AbsProgressSyncCoordinator> coordinator(std::chrono::milliseconds timeout = 10s) {
    return std::make_shared<AbsProgressSyncCoordinator>(connections(timeout), clock);
  }

  void addServer(const QString& id, const QString& baseUrl) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1714557600, Qt::UTC);
    await(db->insert(db->audiobookshelfServers(), db::AudiobookshelfServer{id, "Home", baseUrl, "me", "u1", at, at}));
  }
  // The position is not among the insert helper's arguments, so it is set on the companion before
  // the row is written.
  void addBook(const QString& id, qint64 positionMs, qint64 durationMs = kHour) {
    db::BooksCompanion row = db::BooksCompanion::insert(id, "Title " + id, id + ".mp3", durationMs,
                                                        QDateTime::fromSecsSinceEpoch(1714557600));
    row.lastPositionMs = positionMs;
    await(db->insert(db->books(), row));
  }
  // Status, pending position and the link's own switch are left unset, so the table's defaults
  // apply. Tests rely on a new link being idle, enabled and without a pending place.
  void addLink(const QString& bookId, const QString& serverId, const QString& itemId, qint64 baseMs) {
    db::AudiobookshelfProgressSyncCompanion row;
    row.bookId = bookId;
    row.serverId = serverId;
    row.itemId = itemId;
    row.basePositionMs = baseMs;
    await(db->insert(db->audiobookshelfProgressSync(), row));
  }
  // Reads the row afresh on each call, so it can be polled. The result is dereferenced unchecked:
  // the link must exist.
  db::AudiobookshelfProgressSyncData link(const QString& bookId = "b1") {
    db::AudiobookshelfDao dao(*db);
    return *await(dao.findLink(bookId));
  }
  qint64 bookPosition(const QString& id = "b1") { return await(db->bookDao().findById(id))->lastPositionMs; }
  // Waits for the row to leave "pending" (an upload started in the background).
  bool settled(const QString& bookId = "b1") {
    // Leaving "pending" does not mean success: "offline" or "needs_sign_in" end the wait too, so
    // callers check the status afterwards. Call it after queueUpload has been awaited, because a
    // row that was never pending passes at once.
    return test::waitUntil([&] { return link(bookId).status != "pending"; });
  }
  // Reconciling also sends requests that read the server's record, so upload counts must look at
  // PATCH alone. The order of arrival is kept.
  std::vector<ReceivedRequest> patches() const {
    std::vector<ReceivedRequest> out;
    for (const auto& r : server.requests()) {
      if (r.method == "PATCH") out.push_back(r);
    }
    return out;
  }

  // Declared before the database so that it is destroyed after it: the folder is removed once the
  // fixture has let go of the library file.
  QTemporaryDir dir;
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<MapTokens> tokens = std::make_shared<MapTokens>();
  std::shared_ptr<prefs::PreferenceStore> prefs = prefs::PreferenceStore::inMemory();
  // Starts at the same instant as the timestamps written by addServer and addBook, there in
  // seconds and here in milliseconds.
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(1'714'557'600'000);
  // The default server agrees with whatever it is sent: a PATCH is echoed back with its own
  // currentTime, so the new base equals the uploaded place. Several tests answer with a bare
  // currentTime instead of the mediaProgress wrapper, and both shapes must be understood.
  std::function<ScriptedAnswer(const ReceivedRequest&)> answer = [](const ReceivedRequest& r) {
    if (r.method == "PATCH") {
      const auto body = QJsonDocument::fromJson(r.body).object();
      return ScriptedAnswer(200, kJson, QStringLiteral(R"({"mediaProgress":{"currentTime":%1,"updatedAt":1714557700000}})")
                                            .arg(body.value("currentTime").toDouble())
                                            .toUtf8());
    }
    // A null record is how the server says it has no progress for this item.
    return ScriptedAnswer(200, kJson, R"({"userMediaProgress":null})");
  };
  // Looks up the answer member on each request, so a test can change the server's behaviour by
  // assignment while the server runs. It is declared after that member, which therefore still
  // exists while the server shuts down.
  test::LoopbackHttpServer server{[this](const ReceivedRequest& r) { return answer(r); }};
};

// The last two arguments of queueUpload are the finished flag, which reaches the body as
// isFinished, and the request to send at once.
TEST_F(ProgressSyncTest, SavesWhilePlayingUploadOnce10sAfterTheLastAndAPauseUploadsAtOnce) {
  auto sync = coordinator();
  await(sync->queueUpload("b1", 130'000, kHour, false, false));
  EXPECT_EQ(link().status, "pending");
  EXPECT_EQ(link().pendingPositionMs, 130'000);
  clock->advance(4s);
  await(sync->queueUpload("b1", 134'000, kHour, false, false));
  // Now 13.9 s after the first save and 9.9 s after the second. Had the first timer survived, it
  // would have fired at 10 s with the outdated 130 s.
  clock->advance(9900ms);
  QCoreApplication::processEvents();
  EXPECT_TRUE(patches().empty()) << "the first save's timer was replaced";
  clock->advance(100ms);
  ASSERT_TRUE(settled());
  ASSERT_EQ(patches().size(), 1u);
  EXPECT_EQ(patches()[0].target, "/api/me/progress/item-1");
  EXPECT_EQ(patches()[0].header("authorization"), "Bearer tok-1");
  // Compared byte for byte: milliseconds go out as seconds and whole numbers keep their ".0".
  EXPECT_EQ(patches()[0].body, R"({"currentTime":134.0,"duration":3600.0,"isFinished":false})");
  const auto row = link();
  EXPECT_EQ(row.status, "idle");
  EXPECT_EQ(row.basePositionMs, 134'000);
  EXPECT_FALSE(row.pendingPositionMs);
  EXPECT_EQ(row.remoteUpdatedAt, QDateTime::fromMSecsSinceEpoch(1714557700000, Qt::UTC));
  // The sync time comes from the injected clock, here 14 s after its start, and not from the
  // system.
  EXPECT_EQ(row.lastSyncedAt, QDateTime::fromMSecsSinceEpoch(clock->nowMs(), Qt::UTC));

  await(sync->queueUpload("b1", 140'000, kHour, false, false));
  // Arrives while the 10 s timer of the 140 s save is still waiting. It must both send 141 s and
  // cancel that timer, or the older place would follow and overwrite the newer one.
  await(sync->queueUpload("b1", 141'000, kHour, true, true));
  ASSERT_TRUE(settled());
  ASSERT_EQ(patches().size(), 2u) << "a pause sends at once";
  EXPECT_EQ(patches()[1].body, R"({"currentTime":141.0,"duration":3600.0,"isFinished":true})");
  clock->advance(20s);
  QCoreApplication::processEvents();
  EXPECT_EQ(patches().size(), 2u) << "and its earlier timer is gone";
}

// The result of an upload may clear the pending place only if nothing newer was saved while it was
// on its way. Otherwise the 150 s place would be lost without ever being sent.
TEST_F(ProgressSyncTest, APlaceSavedDuringAnUploadStaysPending) {
  answer = [](const ReceivedRequest&) {
    ScriptedAnswer slow(200, kJson, R"({"currentTime":130})");
    // Trickling the reply out in small delayed pieces holds the first upload open long enough for
    // the second save to land inside it.
    slow.pieceBytes = 4;
    slow.pieceDelayMs = 60;
    return slow;
  };
  auto sync = coordinator();
  await(sync->queueUpload("b1", 130'000, kHour, false, true));
  // Waiting until the server holds the request proves that the first upload has left before the
  // next save is made.
  ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
  await(sync->queueUpload("b1", 150'000, kHour, false, false));
  // settled() would not work here, since the row is meant to stay pending. The base reaching
  // 130,000 shows that the reply was processed.
  ASSERT_TRUE(test::waitUntil([&] { return link().basePositionMs == 130'000; }));
  const auto row = link();
  EXPECT_EQ(row.status, "pending");
  EXPECT_EQ(row.pendingPositionMs, 150'000);
  EXPECT_TRUE(row.lastSyncedAt);
}

// Each failed upload must leave a status that tells the listener's next step apart: sign in again,
// the item is gone, or try later.
TEST_F(ProgressSyncTest, ServerAnswersBecomeTheLinksStatus) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* status;
  };
  // The "no server row" case has to stay last, because the loop restores the answer and the token
  // but not the deleted row. It turns foreign keys off first, as enforcement could refuse the
  // delete or take the link along with it.
  const Case cases[] = {
      {"401", [this] { answer = [](const ReceivedRequest&) { return ScriptedAnswer(401, kJson, R"({"error":"x"})"); }; },
       "needs_sign_in"},
      {"404", [this] { answer = [](const ReceivedRequest&) { return ScriptedAnswer(404); }; }, "remote_missing"},
      {"503", [this] { answer = [](const ReceivedRequest&) { return ScriptedAnswer(503); }; }, "offline"},
      {"not an object", [this] { answer = [](const ReceivedRequest&) { return ScriptedAnswer(200, kJson, "[]"); }; },
       "offline"},
      {"no token", [this] { tokens->tokens.clear(); }, "needs_sign_in"},
      {"empty token", [this] { tokens->tokens["s1"] = ""; }, "needs_sign_in"},
      {"no server row", [this] { await(db->customStatement("PRAGMA foreign_keys = OFF")); await(db->customStatement("DELETE FROM audiobookshelf_servers")); }, "needs_sign_in"},
  };
  for (const Case& c : cases) {
    // Reset before arrange(), so that one case's change does not reach the next. The default reply
    // of 1 s differs from the base, so an upload that wrongly got through without a token would
    // show up as a base of 1,000.
    answer = [](const ReceivedRequest&) { return ScriptedAnswer(200, kJson, R"({"currentTime":1})"); };
    tokens->tokens["s1"] = "tok-1";
    c.arrange();
    // A new coordinator per case keeps anything held in memory from an earlier case out of this
    // one.
    auto sync = coordinator();
    await(sync->uploadNow("b1", 125'000, kHour, false));
    EXPECT_EQ(link().status, c.status) << c.name;
    // Only a confirmed upload may move the base. If a failure moved it, the next reconcile would
    // no longer see that the book had moved.
    EXPECT_EQ(link().basePositionMs, 120'000) << c.name << ": the base stays";
  }
}

// The timeout belongs to the HTTP client and passes in real time, so it is set to 300 ms here
// instead of advancing the clock.
TEST_F(ProgressSyncTest, ATimeOutIsOfflineAndAServerPositionBeyondTheEndIsTheEnd) {
  answer = [](const ReceivedRequest&) {
    ScriptedAnswer silent(200, kJson, "{}");
    silent.stopAfter = 0;
    silent.stall = true;
    return silent;
  };
  await(coordinator(300ms)->uploadNow("b1", 125'000, kHour, false));
  EXPECT_EQ(link().status, "offline");

  // 99,999 s is 99,999,000 ms, far past the 3,600,000 ms book. A reply to an upload is cut to the
  // duration, whereas the reconciler treats such a place as a conflict.
  answer = [](const ReceivedRequest&) { return ScriptedAnswer(200, kJson, R"({"currentTime":99999})"); };
  await(coordinator()->queueUpload("b1", 125'000, kHour, false, true));
  ASSERT_TRUE(settled());
  EXPECT_EQ(link().basePositionMs, kHour);
  EXPECT_EQ(link().status, "idle");
}

// Two switches are checked in turn: the preference for the whole sync, then the enabled column of
// a single link. With either off, even an upload asked for at once must leave no pending place
// behind.
TEST_F(ProgressSyncTest, TheSwitchOffStopsEverythingAndAbsentMeansOn) {
  auto sync = coordinator();
  EXPECT_TRUE(sync->enabled());
  await(prefs->setBool(kProgressSyncEnabledKey, false));
  EXPECT_FALSE(sync->enabled());
  await(sync->queueUpload("b1", 130'000, kHour, false, true));
  await(sync->reconcileEligibleGradually());
  QCoreApplication::processEvents();
  EXPECT_EQ(link().status, "idle");
  EXPECT_FALSE(link().pendingPositionMs);
  EXPECT_TRUE(server.requests().empty());

  // Removing the key, instead of setting it to true, returns to the state where absence means on,
  // so what stops the next upload is the link's own switch.
  await(prefs->remove(kProgressSyncEnabledKey));
  db::AudiobookshelfProgressSyncCompanion off;
  // Only this column is set on the companion, so the update leaves the rest of the row alone.
  off.enabled = false;
  await(db->update(db->audiobookshelfProgressSync(), off, db::Where{"\"book_id\" = ?", db::sqlArgs(QString("b1"))}));
  await(sync->queueUpload("b1", 130'000, kHour, false, true));
  QCoreApplication::processEvents();
  EXPECT_FALSE(link().pendingPositionMs) << "a disabled link is left alone";
}

// The three steps build on each other, as each starts from the base and book position the one
// before left behind.
TEST_F(ProgressSyncTest, OpeningABookTakesTheSideThatMoved) {
  auto sync = coordinator();
  // The server moved on: its place is written into the book.
  answer = [](const ReceivedRequest&) {
    return ScriptedAnswer(200, kJson, R"({"userMediaProgress":{"currentTime":300,"updatedAt":"2024-05-01T10:00:00Z"}})");
  };
  auto applied = await(sync->reconcileOnOpen("b1"));
  // The result holds the place taken from the server, the conflict flag, the book's place before
  // the call, and the server's place, which is filled for a conflict.
  EXPECT_EQ(applied, (AbsOpenProgressResult{300'000, false, 120'000, std::nullopt}));
  EXPECT_EQ(bookPosition(), 300'000);
  EXPECT_EQ(link().basePositionMs, 300'000);
  EXPECT_EQ(link().status, "idle");
  EXPECT_TRUE(patches().empty());

  // Both moved far apart: a conflict, nothing written.
  await(db->bookDao().updatePosition("b1", std::chrono::milliseconds(600'000)));
  answer = [](const ReceivedRequest&) { return ScriptedAnswer(200, kJson, R"({"userMediaProgress":{"currentTime":900}})"); };
  EXPECT_EQ(await(sync->reconcileOnOpen("b1")), (AbsOpenProgressResult{std::nullopt, true, 600'000, 900'000}));
  EXPECT_EQ(link().status, "conflict");
  EXPECT_EQ(bookPosition(), 600'000);

  // Only the book moved: its place is sent.
  answer = [](const ReceivedRequest& r) {
    if (r.method == "PATCH") return ScriptedAnswer(200, kJson, R"({"currentTime":600})");
    // 300.5 s is 500 ms from the base and so counts as no move, which leaves the book's 600 s as
    // the one change. The conflict from the step before is not final: opening the book again
    // decides afresh.
    return ScriptedAnswer(200, kJson, R"({"userMediaProgress":{"currentTime":300.5}})");
  };
  // The result is empty because the player is already at the right place and has nothing to jump
  // to.
  EXPECT_EQ(await(sync->reconcileOnOpen("b1")), AbsOpenProgressResult{});
  ASSERT_EQ(patches().size(), 1u);
  EXPECT_EQ(patches()[0].body, R"({"currentTime":600.0,"duration":3600.0,"isFinished":false})");
  EXPECT_EQ(link().basePositionMs, 600'000);
  EXPECT_FALSE(link().pendingPositionMs);
}

// A missing record must not be run through the plain rules as position 0. With base and book at
// 500 s and the server at 0, the server would count as the side that moved, and the book would be
// sent back to its start.
TEST_F(ProgressSyncTest, AServerWithoutARecordKeepsTheBooksPlaceAndReceivesIt) {
  addBook("b2", 500'000);
  addLink("b2", "s1", "item-2", 500'000);
  auto sync = coordinator();
  EXPECT_EQ(await(sync->reconcileOnOpen("b2")), AbsOpenProgressResult{});
  EXPECT_EQ(bookPosition("b2"), 500'000) << "the listener's place is not reset to the start";
  ASSERT_EQ(patches().size(), 1u);
  EXPECT_EQ(patches()[0].target, "/api/me/progress/item-2");
  EXPECT_EQ(patches()[0].body, R"({"currentTime":500.0,"duration":3600.0,"isFinished":false})");
  EXPECT_EQ(link("b2").basePositionMs, 500'000);
  EXPECT_TRUE(link("b2").lastSyncedAt);
}

TEST_F(ProgressSyncTest, ThePassVisitsLinksApartAndSkipsAServerWithAnUnusableAddress) {
  addServer("bad", "ftp://nowhere.example");
  tokens->tokens["bad"] = "tok-bad";
  addBook("b2", 10'000);
  addLink("b2", "bad", "item-2", 10'000);
  addBook("b3", 20'000);
  addLink("b3", "s1", "item-3", 20'000);
  // The same record answers for b1 and b3, so each book reaching 200 s marks the moment its link
  // was visited.
  answer = [](const ReceivedRequest&) { return ScriptedAnswer(200, kJson, R"({"userMediaProgress":{"currentTime":200}})"); };
  auto sync = coordinator();
  bool done = false;
  // The closure needs a name that outlives the coroutine, because its captures live in the closure
  // and not in the coroutine frame. Calling a temporary lambda here would leave them dangling
  // after the first suspension.
  auto pass = [&]() -> QCoro::Task<void> {
    co_await sync->reconcileEligibleGradually();
    done = true;
  };
  auto running = pass();
  ASSERT_TRUE(test::waitUntil([&] { return bookPosition("b1") == 200'000; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(server.requests().size(), 1u) << "the next link waits its turn";
  // One wait of 750 ms is enough to get from b1 to b3, so the skipped link between them costs no
  // turn of its own.
  clock->advance(750ms);
  ASSERT_TRUE(test::waitUntil([&] { return bookPosition("b3") == 200'000; }));
  clock->advance(750ms);
  ASSERT_TRUE(test::waitUntil([&] { return done; }));
  EXPECT_EQ(bookPosition("b2"), 10'000);
  EXPECT_EQ(link("b2").status, "idle") << "the unusable server's link is left as it was";
  EXPECT_EQ(server.requests().size(), 2u);
  // Awaiting the finished task at the end also brings out an exception the pass may have ended
  // with.
  await(std::move(running));
}

TEST_F(ProgressSyncTest, ThePlayersSavedPlaceReachesTheSync) {
  // Only the stores, the clock and the hook factory are supplied; the sync itself is built by the
  // registry, so this also checks the wiring between the player's hook and the coordinator. The
  // token store is cast because the provider holds the interface type.
  services::Registry registry({
      db::databaseProvider.overrideWithValue(db),
      prefs::sharedPrefsProvider.overrideWithValue(prefs),
      audiobookshelfTokenStoreProvider.overrideWithValue(std::static_pointer_cast<AudiobookshelfTokenStore>(tokens)),
      absProgressSyncSetupProvider.overrideWithValue(AbsProgressSyncSetup{clock, {}}),
      player::playerSessionHooksProvider.overrideWith(library::playerCompletionHooks),
  });
  // The record stays at 120 s, the link's starting base, so to the reconcile pass the book is the
  // side that moved.
  answer = [](const ReceivedRequest& r) {
    if (r.method == "PATCH") return ScriptedAnswer(200, kJson, R"({"currentTime":140})");
    return ScriptedAnswer(200, kJson, R"({"userMediaProgress":{"currentTime":120}})");
  };
  const player::PlayerSessionHooks hooks = registry.read(player::playerSessionHooksProvider);
  ASSERT_TRUE(hooks.queueUpload);
  // As the player does: the book's place is saved, then handed on.
  await(db->bookDao().updatePosition("b1", std::chrono::milliseconds(140'000)));
  await(hooks.queueUpload(player::ProgressUpload{"b1", 140'000, kHour, false, true}));
  // The first use also starts the reconcile pass; whichever runs first, the
  // server ends with the new place.
  ASSERT_TRUE(test::waitUntil([&] { return link().basePositionMs == 140'000 && link().status == "idle"; }));
  ASSERT_FALSE(patches().empty());
  // The pass and the hook may each send an upload, so the number is left open and every body is
  // checked instead.
  for (const auto& patch : patches()) {
    EXPECT_EQ(patch.body, R"({"currentTime":140.0,"duration":3600.0,"isFinished":false})");
  }
}

}  // namespace
}  // namespace vn::audiobookshelf
