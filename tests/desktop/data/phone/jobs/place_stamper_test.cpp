// The place stamper over a real place store: which moves get a fresh stamp,
// which keep the stored one, and the write a pause makes at once.
#include "desktop/data/phone/jobs/place_stamper.h"

#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::phoneengine {
namespace {

constexpr qint64 kStartMs = 1'700'000'000'000;

// The store and its stamps read the same hand-driven clock, so a debounced write comes due only
// when a test advances it. SetUp loads the store before any stamper sees it.
class PlaceStamperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_shared<PlaceStore>(file(), stamps, clock);
    test::await(store->load());
  }
  QString file() const { return dir.filePath(QStringLiteral("progress.json")); }
  static StamperSnapshot at(qint64 positionMs, bool playing = true, QString book = QStringLiteral("b1")) {
    return StamperSnapshot{book, positionMs, playing, true, book};
  }

  QTemporaryDir dir;
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(kStartMs);
  // Declared after the clock it copies and before the store that uses it, since members are built
  // in this order and destroyed in reverse.
  sync::HybridClock stamps{[c = clock] { return c->nowMs(); }};
  std::shared_ptr<PlaceStore> store;
};

TEST_F(PlaceStamperTest, AStoredPlaceNearTheStartKeepsItsStampAndAFarOneGetsAFreshOne) {
  struct Case {
    qint64 storedMs;
    bool keepsStamp;
  };
  // Against the snapshot at 60'000, the stored places lie 15'000 ahead, 21'000 behind, 21'001
  // ahead and 25'000 ahead. The first two keep stamp 100.
  const Case cases[] = {{60'000 + 15'000, true}, {60'000 - 21'000, true}, {60'000 + 21'001, false},
                        {60'000 + 25'000, false}};
  for (const Case& c : cases) {
    store->setPlace("b1", PlaceRecord{100, c.storedMs});
    // A new stamper each round makes this snapshot the first one of the book again.
    PlaceStamper stamper(store);
    stamper.onSnapshot(at(60'000));
    const PlaceRecord now = *store->place("b1");
    EXPECT_EQ(now.positionMs, 60'000) << c.storedMs;
    EXPECT_EQ(now.stampMs == 100, c.keepsStamp) << c.storedMs;
  }
}

TEST_F(PlaceStamperTest, MovesOverASecondRestampWhileSmallerOnesDoNot) {
  PlaceStamper stamper(store);
  stamper.onSnapshot(at(10'000));
  EXPECT_EQ(store->place("b1"), std::nullopt) << "a first snapshot without a stored place is only noted";
  // Both are measured from the noted 10'000, so 500 and exactly 1'000 write nothing. 12'000 is
  // 2'000 away and stamps, though it is only 1'000 past the previous snapshot.
  stamper.onSnapshot(at(10'500));
  stamper.onSnapshot(at(11'000));
  EXPECT_EQ(store->place("b1"), std::nullopt);
  stamper.onSnapshot(at(12'000));
  const PlaceRecord first = *store->place("b1");
  EXPECT_EQ(first.positionMs, 12'000);
  // Measured from the stored place now.
  stamper.onSnapshot(at(12'900));
  EXPECT_EQ(store->place("b1"), first);
  clock->advance(std::chrono::milliseconds(10));
  stamper.onSnapshot(at(14'000));
  EXPECT_GT(store->place("b1")->stampMs, first.stampMs);
}

TEST_F(PlaceStamperTest, ASnapshotThePlayerDoesNotHoldEndsTheFollowing) {
  store->setPlace("b1", PlaceRecord{100, 60'000});
  PlaceStamper stamper(store);
  stamper.onSnapshot(at(60'000));
  // The player unloads: not followed any more, so the next snapshot of the
  // book is a first one again and keeps the stamp of a place close by.
  stamper.onSnapshot(StamperSnapshot{QStringLiteral("b1"), 70'000, false, false, std::nullopt});
  EXPECT_EQ(store->place("b1"), (PlaceRecord{100, 60'000}));
  stamper.onSnapshot(StamperSnapshot{QStringLiteral("b1"), 70'000, true, true, QStringLiteral("other")});
  EXPECT_EQ(store->place("b1"), (PlaceRecord{100, 60'000}));
  // 10'000 from the stored place would restamp a followed book. As a first snapshot it moves the
  // position and keeps stamp 100.
  stamper.onSnapshot(at(70'000));
  EXPECT_EQ(store->place("b1"), (PlaceRecord{100, 70'000}));
}

TEST_F(PlaceStamperTest, APauseWritesTheStoreAtOnce) {
  PlaceStamper stamper(store);
  stamper.onSnapshot(at(1'000));
  stamper.onSnapshot(at(9'000));
  EXPECT_FALSE(QFileInfo::exists(file()));
  // The position is unchanged and the clock stands still, so only the pause can bring the file
  // about. The stamper returns nothing to await here, hence the polling.
  stamper.onSnapshot(at(9'000, false));
  EXPECT_TRUE(test::waitUntil([&] { return QFileInfo::exists(file()); }));
  EXPECT_EQ(clock->activeTimers(), 0);
}

}  // namespace
}  // namespace vn::phoneengine
