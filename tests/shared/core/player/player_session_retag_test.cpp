// Media tags that follow the library while a book is loaded: what retags,
// what does not, the place kept, the newest queued retag winning and a
// failing engine.
#include "tests/support/player/player_fixture.h"

#include "shared/core/db/book_providers.h"
#include "shared/core/storage/async_queue.h"

namespace vn::player::test {
namespace {

using PlayerRetagTest = PlayerFixture;

// Counts exact name matches in the fake engine's call log. Loading a book adds calls of its own,
// so the tests take a count after load() and compare against that baseline, not against a fixed
// total.
int count(const std::vector<std::string>& calls, const char* name) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

TEST_F(PlayerRetagTest, ARenameRetagsEverySourceAndKeepsThePlace) {
  // The stored place is 60000 + 20000 ms, and three separate files share 180000 ms, so the book
  // opens in item 1 at 20000 ms. Items are numbered from 0.
  addBook("b", 180000, 60000 + 20000, separate(3));
  load("b");
  player_->seeks.clear();
  const auto before = player_->sources;
  // Set on the engine without publish(), so no event carries 25000 ms. The session can keep this
  // place only by asking the engine when it retags.
  player_->positionNow = 25000ms;
  const int plays = count(player_->calls, "play");
  vn::test::await(session_->applyLibraryMetadata("b", "Renamed", QStringLiteral("Ann"), std::nullopt));
  ASSERT_EQ(player_->sources.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // Each source gets a new id and keeps its uri: the same audio under a new tag.
    EXPECT_NE(player_->sources[i].id, before[i].id);
    EXPECT_EQ(player_->sources[i].uri, before[i].uri);
    EXPECT_EQ(player_->sources[i].tag->album, "Renamed");
  }
  EXPECT_EQ(player_->indexNow, 1);
  EXPECT_EQ(player_->positionNow, 25000ms) << "where the engine was, not where the last event said";
  EXPECT_TRUE(player_->seeks.empty()) << "no re-seek when the engine stayed put";
  EXPECT_EQ(count(player_->calls, "play"), plays + 1) << "it was playing, so it plays on";
  EXPECT_EQ(state().title, "Renamed");
  EXPECT_EQ(registry_->read(nowPlayingProvider)->title, "Renamed");
}

TEST_F(PlayerRetagTest, AnEngineThatLandsFarAwayIsSoughtBack) {
  addBook("b", 180000, 60000 + 20000, separate(3));
  load("b");
  player_->seeks.clear();
  player_->positionNow = 25000ms;
  // The hook runs while the engine takes the new sources and drops it back to 0 ms. That is 25 s
  // away from the place, so the session must seek to 25000 ms in item 1.
  player_->whileSettingSources = [](vn::test::FakeAudioPlayer& p) -> QCoro::Task<void> {
    p.positionNow = 0ms;
    co_return;
  };
  vn::test::await(session_->applyLibraryMetadata("b", "Renamed", QStringLiteral("Ann"), std::nullopt));
  ASSERT_TRUE(waitFor([&] { return !player_->seeks.empty(); }));
  EXPECT_EQ(player_->seeks[0], std::make_pair(25000ms, std::optional<int>(1)));
}

TEST_F(PlayerRetagTest, OnlyTitleAuthorAndCoverRetag) {
  // Stored without an author, so the call below with an empty one compares "none" with "".
  addBook("b", 120000, 0, separate(2), "The Book", std::nullopt);
  load("b");
  const int sets = count(player_->calls, "setAudioSources");
  vn::test::await(dao_->updateGenre("b", QStringLiteral("Mystery")));
  // Lets the library's row change reach the session before the calls are counted; otherwise the
  // genre case could pass without having been seen at all.
  settle();
  vn::test::await(session_->applyLibraryMetadata("b", "The Book", QStringLiteral(""), std::nullopt));
  EXPECT_EQ(count(player_->calls, "setAudioSources"), sets) << "genre, and no author to an empty one, change nothing";
  vn::test::await(session_->applyLibraryMetadata("b", "The Book", QStringLiteral("Ann"), std::nullopt));
  EXPECT_EQ(count(player_->calls, "setAudioSources"), sets + 1);
}

TEST_F(PlayerRetagTest, ANewCoverInTheLibraryReachesTheTags) {
  addBook("b", 120000, 0, separate(2));
  load("b");
  // This change goes through the library row and not through applyLibraryMetadata(), so the tags
  // follow only when the session's watch on the row delivers it. Hence the wait below.
  db::BookMetadataUpdate update;
  update.coverPath = QStringLiteral("b_cover_1.jpg");
  vn::test::await(dao_->updateMetadata("b", update));
  ASSERT_TRUE(waitFor([&] { return player_->sources.front().tag->artUri.has_value(); }));
  EXPECT_EQ(player_->sources.front().tag->artUri, QUrl::fromLocalFile("b_cover_1.jpg"));
  EXPECT_EQ(registry_->read(nowPlayingProvider)->coverPath, "b_cover_1.jpg");
}

TEST_F(PlayerRetagTest, TheNewestQueuedRetagWins) {
  addBook("b", 120000, 0, separate(2));
  load("b");
  // The session's watch on the book's row must have had its first row, or
  // that row could arrive mid-test as one more retag.
  using Row = services::AsyncValue<std::optional<db::Book>>;
  ASSERT_TRUE(waitFor([&] { return registry_->read(db::bookByIdStreamProvider("b")).kind == Row::Kind::data; }));
  settle();
  // The closed latch holds the first retag inside the engine call, which forces the next two to
  // queue behind it.
  auto gate = std::make_shared<storage::Latch>();
  player_->whileSettingSources = [gate](vn::test::FakeAudioPlayer&) -> QCoro::Task<void> { co_await gate->wait(); };
  const int sets = count(player_->calls, "setAudioSources");
  // The tasks are started and not awaited. The first reaches the engine at once, which the count
  // below relies on; awaiting it here would wait for a gate that nobody has opened yet.
  auto first = session_->applyLibraryMetadata("b", "One", QStringLiteral("Ann"), std::nullopt);
  auto second = session_->applyLibraryMetadata("b", "Two", QStringLiteral("Ann"), std::nullopt);
  auto third = session_->applyLibraryMetadata("b", "Three", QStringLiteral("Ann"), std::nullopt);
  EXPECT_EQ(count(player_->calls, "setAudioSources"), sets + 1) << "the first is running";
  player_->whileSettingSources = nullptr;
  gate->open();
  vn::test::await(std::move(first));
  // The replaced retag "Two" must still finish its task, or its caller would wait for good.
  vn::test::await(std::move(second));
  vn::test::await(std::move(third));
  EXPECT_EQ(count(player_->calls, "setAudioSources"), sets + 2) << "of the two queued, only the newest ran";
  EXPECT_EQ(player_->sources.front().tag->album, "Three");
}

TEST_F(PlayerRetagTest, AFailedRetagKeepsTheState) {
  addBook("b", 120000, 0, separate(2));
  load("b");
  player_->whileSettingSources = [](vn::test::FakeAudioPlayer&) -> QCoro::Task<void> {
    throw std::runtime_error("engine refused");
    // Never reached, but it makes the lambda a coroutine: the exception then travels inside the
    // returned task and does not leave the call itself.
    co_return;
  };
  // The await returns normally. The engine's refusal ends up in the log and is neither thrown to
  // the caller nor put into the session's state.
  vn::test::await(session_->applyLibraryMetadata("b", "Renamed", QStringLiteral("Ann"), std::nullopt));
  EXPECT_TRUE(logged("player-retag", "engine refused"));
  EXPECT_TRUE(state().ready);
  EXPECT_FALSE(state().error);
  player_->whileSettingSources = nullptr;
  vn::test::await(session_->applyLibraryMetadata("b", "Again", QStringLiteral("Ann"), std::nullopt));
  EXPECT_EQ(player_->sources.front().tag->album, "Again") << "a failed retag does not block the next";
}

}  // namespace
}  // namespace vn::player::test
