// One listening place for everyone who follows the player: a real player
// session over the scripted engine opens a book, plays, seeks, pauses and
// moves to another book, and the saved place, the progress upload and the
// phone place stamper all see the place the session published. The real
// dock runs beside them, as in the program.
#include "desktop/data/phone/jobs/place_store.h"
#include "desktop/data/real/real_now_playing_controller.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/repositories/map_book.h"
#include "desktop/services/phone/place_sync.h"
#include "shared/core/player/listening_place.h"
#include "shared/core/storage/app_paths_provider.h"
#include "tests/support/player/player_fixture.h"

#include <functional>
#include <ostream>

namespace vn::phoneengine {

// Failures show the place, not its bytes.
void PrintTo(const PlaceRecord& record, std::ostream* out) {
  *out << "{stamp " << record.stampMs << ", at " << record.positionMs << " ms}";
}

}  // namespace vn::phoneengine

namespace vn::phone {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;
using phoneengine::PlaceRecord;
using phoneengine::PlaceStore;
using player::ListeningPlace;
using player::ProgressUpload;

constexpr qint64 kOldStamp = 100;

// Reads 0 once stopped, as the real engine does when it holds nothing.
class ForgettingEngine : public vn::test::FakeAudioPlayer {
 public:
  QCoro::Task<void> stop() override {
    positionNow = Ms(0);
    co_await FakeAudioPlayer::stop();
  }
};

class ListeningPlaceTest : public player::test::PlayerFixture {
 protected:
  QString storeFile() const { return dir_.filePath(QStringLiteral("phone/progress.json")); }

  void prepare() override {
    player_ = std::make_shared<ForgettingEngine>();
    player_->stateNow = audio::ProcessingState::idle;
    player_->indexNow.reset();
    engine_ = player_;
    stamps_ = std::make_unique<sync::HybridClock>([c = clock_] { return c->nowMs(); });
    store_ = std::make_shared<PlaceStore>(storeFile(), *stamps_, clock_);
    vn::test::await(store_->load());
  }
  std::vector<services::Override> moreOverrides() override {
    auto store = store_;
    return {placeStoreProvider.overrideWith([store](services::Ref&) {
              return std::make_shared<PlaceStoreNotifier>(
                  services::AsyncValue<std::shared_ptr<PlaceStore>>::data(store));
            }),
            repositories::nowPlayingControllerProvider.overrideWith(
                [](services::Ref& ref) -> std::shared_ptr<repositories::NowPlayingController> {
                  auto dock = std::make_shared<repositories::RealNowPlayingController>(ref.registry());
                  ref.onDispose([dock] { dock->dispose(); });
                  return dock;
                })};
  }
  // The uploads as recorded, each with the place the cell held when it was
  // handed over.
  services::Override hooksOverride(player::PlayerSessionHooks recording) override {
    auto record = recording.queueUpload;
    recording.queueUpload = [this, record](ProgressUpload upload) -> QCoro::Task<void> {
      placesAtUpload_.push_back(registry_->read(player::listeningPlaceProvider));
      co_await record(std::move(upload));
    };
    return player::playerSessionHooksProvider.overrideWithValue(std::move(recording));
  }

  void SetUp() override {
    PlayerFixture::SetUp();
    // The dock, made as the window makes it.
    registry_->read(repositories::playbackProvider);
    stamper_ = registry_->read(placeStamperProvider);
  }
  void TearDown() override {
    stamper_.reset();
    PlayerFixture::TearDown();
    store_->dispose();
  }

  ListeningPlace place() const { return registry_->read(player::listeningPlaceProvider); }
  // The engine plays on to `local` inside item `index` and says so.
  void engineAt(int index, Ms local) {
    player_->indexNow = index;
    player_->positionNow = local;
    player_->publish();
    settle();
  }

  std::unique_ptr<sync::HybridClock> stamps_;
  std::shared_ptr<PlaceStore> store_;
  std::shared_ptr<void> stamper_;
  std::vector<ListeningPlace> placesAtUpload_;
};

TEST_F(ListeningPlaceTest, TheSaveTheUploadAndTheStamperFollowOnePlace) {
  // Three chapters of 60 s, left at 30 s; a phone place 10 s on, of old.
  std::vector<player::test::ChapterRow> rows = separate(3);
  rows[0].lastPositionMs = 30'000;
  addBook("a", 180'000, 30'000, rows, "First");
  addBook("b", 120'000, 0, separate(2), "Second");
  store_->setPlace("a", PlaceRecord{kOldStamp, 40'000});

  struct Step {
    const char* what;
    std::function<void()> act;
    QString book;
    qint64 positionMs;
    bool playing;
    // The place saved and uploaded last; none while nothing was.
    std::optional<qint64> savedMs;
    // The stamper's place for the book; none while it has none.
    std::optional<qint64> stampedMs;
    // The stamp is still the phone's old one.
    bool oldStamp = false;
  };
  const Step steps[] = {
      {"open a", [&] { load("a"); }, "a", 30'000, true, std::nullopt, 30'000, true},
      {"play 5 s",
       [&] {
         engineAt(0, 35'000ms);
         clock_->advance(5000ms);
         ASSERT_TRUE(waitFor([&] { return uploads_.size() == 1; }));
       },
       "a", 35'000, true, 35'000, 35'000},
      {"seek into the second chapter",
       [&] {
         EXPECT_EQ(drive(session_->trySeekGlobal(100'000ms)), player::GlobalSeekLanding::onTarget);
         settle();
       },
       "a", 100'000, true, 100'000, 100'000},
      {"pause",
       [&] {
         engineState(false);
         ASSERT_TRUE(waitFor([&] { return uploads_.back().immediate; }));
       },
       "a", 100'000, false, 100'000, 100'000},
      {"switch to b", [&] { load("b"); }, "b", 0, true, 100'000, std::nullopt},
      {"play b 5 s",
       [&] {
         const size_t before = uploads_.size();
         engineAt(0, 5'000ms);
         clock_->advance(5000ms);
         ASSERT_TRUE(waitFor([&] { return uploads_.size() == before + 1; }));
       },
       "b", 5'000, true, 5'000, 5'000},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    const ListeningPlace now = place();
    EXPECT_EQ(now.bookId, step.book);
    EXPECT_EQ(now.positionMs, step.positionMs);
    EXPECT_EQ(now.playing, step.playing);

    // The save and the upload: the same place, the one the cell held then.
    ASSERT_EQ(uploads_.size(), placesAtUpload_.size());
    if (step.savedMs) {
      ASSERT_FALSE(uploads_.empty());
      const ListeningPlace saved = placesAtUpload_.back();
      const ProgressUpload& upload = uploads_.back();
      EXPECT_EQ(saved.positionMs, *step.savedMs);
      EXPECT_EQ(upload, (ProgressUpload{*saved.bookId, saved.positionMs, saved.durationMs, false, !saved.playing}));
      EXPECT_EQ(bookRow(*saved.bookId).lastPositionMs, *step.savedMs);
    } else {
      EXPECT_TRUE(uploads_.empty());
    }

    // The stamper.
    const std::optional<PlaceRecord> stamped = store_->place(step.book);
    ASSERT_EQ(stamped.has_value(), step.stampedMs.has_value());
    if (!stamped) continue;
    EXPECT_EQ(stamped->positionMs, *step.stampedMs);
    EXPECT_EQ(stamped->stampMs == kOldStamp, step.oldStamp);
  }

  // The timer, the seek, the pause and the move to b each saved a.
  std::vector<qint64> savedOfA;
  for (const ProgressUpload& u : uploads_)
    if (u.bookId == "a") savedOfA.push_back(u.positionMs);
  EXPECT_EQ(savedOfA, (std::vector<qint64>{35'000, 100'000, 100'000, 100'000}));
  EXPECT_EQ(bookRow("a").lastPositionMs, 100'000);
  EXPECT_EQ(store_->place("a")->positionMs, 100'000) << "leaving the book is no move of its place";

  // The pause wrote the phone place file at once.
  sync::HybridClock otherStamps;
  PlaceStore written(storeFile(), otherStamps, clock_);
  vn::test::await(written.load());
  ASSERT_TRUE(written.place("a"));
  EXPECT_EQ(written.place("a")->positionMs, 100'000);
  written.dispose();
}

// The dock lets the book go (the book's files are being changed, or the
// player is closed): that is no move of the listener's place, so the phone
// place keeps its position and its stamp.
TEST_F(ListeningPlaceTest, LettingTheBookGoLeavesItsPhonePlaceAndStamp) {
  std::vector<player::test::ChapterRow> rows = separate(3);
  rows[1].lastPositionMs = 40'000;
  addBook("a", 180'000, 100'000, rows);
  store_->setPlace("a", PlaceRecord{kOldStamp, 100'000});
  const auto dock = std::dynamic_pointer_cast<repositories::RealNowPlayingController>(
      registry_->read(repositories::nowPlayingControllerProvider));
  ASSERT_TRUE(dock);

  drive(dock->open(repositories::mapBook(*registry_->read(storage::appPathsProvider), bookRow("a"), std::nullopt),
                   std::nullopt, true));
  ASSERT_TRUE(waitFor([&] { return dock->current().book.has_value() && place().bookId == "a"; }));
  engineState(false);
  ASSERT_TRUE(waitFor([&] { return !uploads_.empty() && uploads_.back().immediate; }));
  EXPECT_EQ(store_->place("a"), (PlaceRecord{kOldStamp, 100'000})) << "the player opened the book at its place";

  drive(dock->close());
  settle();
  EXPECT_FALSE(dock->current().book.has_value());
  EXPECT_EQ(place(), ListeningPlace{});
  EXPECT_EQ(store_->place("a"), (PlaceRecord{kOldStamp, 100'000}));
  EXPECT_EQ(bookRow("a").lastPositionMs, 100'000);
}

}  // namespace
}  // namespace vn::phone
