// Where a catalogue book stands: the rules over the queue's record and the
// owned map, the grace of a finished download through a real registry on a
// hand-driven clock, and the request gate's three slots.
#include "desktop/data/store/store_item_status.h"

#include "desktop/data/store/store_environment.h"
#include "desktop/data/store/store_recordings.h"
#include "shared/core/storage/async_queue.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace vn::desktopstore {
namespace {

using namespace std::chrono_literals;
using S = StoreDownloadStatus;
using St = StoreItemState;

// Pins how a book's state is worked out, first as a pure function over a table, then through a
// registry where time moves only when the test advances the clock. Both take this instant as now
// and give a finished download's age as an offset from it. The last tests cover what surrounds the
// store's lookups: a gate that lets three tasks run and queues the rest, and the text keys that
// decide whether two listings are the same work.
constexpr qint64 kNow = 1'700'000'000'000;

// Only a finished download gets a book id. It is "new-book", while the table's owned books are
// "old-book", so a result shows whether its id came from the queue or from the library.
StoreDownload download(S status, double fraction = 0.4, std::optional<qint64> finishedAt = std::nullopt) {
  StoreDownload d;
  d.ref = {"librivox", "tales"};
  d.status = status;
  d.fraction = fraction;
  d.bookId = status == S::done ? std::optional<QString>("new-book") : std::nullopt;
  d.finishedAtMs = finishedAt;
  return d;
}

// Calls the function with a grace of 5000 ms and compares state, book id and the delay until the
// next check.
TEST(StoreItemStatusTest, TheQueueDecidesFirstThenTheLibraryThenTheFinishedDownloadsGrace) {
  struct Case {
    const char* name;
    std::optional<StoreDownload> download;
    std::optional<QString> owned;
    bool mapKnown;
    St state;
    std::optional<QString> bookId;
    std::optional<std::chrono::milliseconds> recheck;
  };
  // A download under way wins over an owned copy, but a failed one does not hide it. Done 2 s ago
  // leaves 3000 ms of grace, and the check is asked for 50 ms after that, at 3050 ms; done 6 s ago
  // is past the grace. While the map has not loaded, a missing entry proves nothing, so even a
  // minute-old download counts as in the library and needs no recheck.
  const Case cases[] = {
      {"nothing", std::nullopt, std::nullopt, true, St::available, std::nullopt, std::nullopt},
      {"preparing", download(S::preparing), std::nullopt, true, St::downloading, std::nullopt, std::nullopt},
      {"queued", download(S::queued), std::nullopt, true, St::queued, std::nullopt, std::nullopt},
      {"adding", download(S::processing), "old-book", true, St::processing, std::nullopt, std::nullopt},
      {"owned, re-download failed", download(S::failed), "old-book", true, St::inLibrary, "old-book", std::nullopt},
      {"paused", download(S::paused), std::nullopt, true, St::paused, std::nullopt, std::nullopt},
      {"interrupted", download(S::interrupted), std::nullopt, true, St::interrupted, std::nullopt, std::nullopt},
      {"done 2 s ago, not listed yet", download(S::done, 1, kNow - 2000), std::nullopt, true, St::inLibrary, "new-book", 3050ms},
      {"done 6 s ago, not listed", download(S::done, 1, kNow - 6000), std::nullopt, true, St::available, std::nullopt, std::nullopt},
      {"done, map not loaded", download(S::done, 1, kNow - 60000), std::nullopt, false, St::inLibrary, "new-book", std::nullopt},
  };
  for (const Case& c : cases) {
    const StoreItemVerdict v = itemStatusOf(c.download, c.owned, c.mapKnown, kNow, 5000ms);
    EXPECT_EQ(v.status.state, c.state) << c.name;
    EXPECT_EQ(v.status.bookId, c.bookId) << c.name;
    EXPECT_EQ(v.recheckIn, c.recheck) << c.name;
    // Compares the whole status, so an available book cannot carry anything over from its old
    // download.
    if (c.state == St::available) {
      EXPECT_EQ(v.status, StoreItemStatus::available()) << c.name;
    }
  }
}

TEST(StoreItemStatusTest, AFinishedDownloadTheMapDoesNotListIsWorkedOutAgainWhenItsGraceEnds) {
  auto clock = std::make_shared<clock::ManualClock>(kNow);
  auto owned = std::make_shared<services::ValueStream<StoreOwnedBooks>>();
  // An empty map is a loaded one. Without this the book would stay in the library as long as the
  // map is unknown, and the grace would never be tested.
  owned->add({});
  const store::StoreItemRef ref{"librivox", "tales"};
  services::Registry registry({
      storeClockProvider.overrideWithValue(clock),
      storeOwnedBooksProvider.overrideWith(
          [owned](services::Ref&) { return std::make_shared<services::StreamNotifier<StoreOwnedBooks>>(owned); }),
      storeDownloadProvider.overrideWith([](services::Ref&, const store::StoreItemRef&) {
        // Finished 2000 ms before the clock's start, so the grace runs out 3000 ms into the test
        // and the recheck is due at 3050 ms.
        return std::optional<StoreDownload>(download(S::done, 1, kNow - 2000));
      }),
  });
  std::vector<StoreItemState> seen;
  QObject watcher;
  registry.watch(storeItemStatusProvider(ref), &watcher, [&](const StoreItemStatus& s) { seen.push_back(s.state); });
  EXPECT_EQ(registry.read(storeItemStatusProvider(ref)).state, St::inLibrary);
  clock->advance(3000ms);
  // Lets queued work run, so that a recheck fired too early would show in the next line.
  QCoreApplication::processEvents();
  EXPECT_EQ(registry.read(storeItemStatusProvider(ref)).state, St::inLibrary) << "the grace has 50 ms to go";
  clock->advance(60ms);
  // The clock now stands at 3060 ms. Waiting on the recorded states, not on a read, shows that the
  // change reaches a watcher by itself.
  ASSERT_TRUE(vn::test::waitUntil([&] { return !seen.empty() && seen.back() == St::available; }));

  // Once the map lists the book, it is in the library for good.
  owned->add({{ref.key(), "new-book"}});
  ASSERT_TRUE(vn::test::waitUntil([&] { return seen.back() == St::inLibrary; }));
  EXPECT_EQ(registry.read(storeItemStatusProvider(ref)).bookId, QString("new-book"));
}

// Notes its start before it first suspends, so the list shows exactly when the gate called for it.
// The failure comes after the latch, while the task holds a slot. The latch is kept alive by the
// coroutine's own copy, but the list has to outlive the task.
QCoro::Task<int> heldTask(std::shared_ptr<storage::Latch> latch, int value, bool fail, QStringList* started) {
  *started << QString::number(value);
  auto waiting = latch->wait();
  co_await std::move(waiting);
  if (fail) throw std::runtime_error("lookup failed");
  co_return value;
}

TEST(StoreRequestGateTest, AFourthTaskWaitsAndAFailingTaskHandsOnItsSlot) {
  StoreRequestGate gate;
  QStringList started;
  std::vector<std::shared_ptr<storage::Latch>> latches;
  std::vector<QCoro::Task<int>> runs;
  for (int i = 0; i < 4; ++i) {
    latches.push_back(std::make_shared<storage::Latch>());
    auto latch = latches.back();
    // The gate is given a function that makes the task, not the task itself. A QCoro task starts
    // running as soon as it is created, so a ready-made one would have started whether or not a
    // slot was free.
    runs.push_back(gate.run<int>([latch, i, &started] { return heldTask(latch, i, i == 0, &started); }));
  }
  EXPECT_EQ(started, (QStringList{"0", "1", "2"}));
  EXPECT_EQ(gate.running(), 3);
  EXPECT_EQ(gate.waiting(), 1);
  latches[0]->open();
  // Task 0 is the one that fails, and its exception has to pass through the gate to whoever awaits
  // the run.
  EXPECT_THROW(vn::test::await(std::move(runs[0])), std::runtime_error);
  ASSERT_TRUE(vn::test::waitUntil([&] { return started.size() == 4; })) << "the failed task's slot went to the waiter";
  // Tasks 1, 2 and 3 now hold the slots, so the count is back at the limit and not above it.
  EXPECT_EQ(gate.running(), 3);
  for (int i = 1; i < 4; ++i) latches[size_t(i)]->open();
  for (int i = 1; i < 4; ++i) EXPECT_EQ(vn::test::await(std::move(runs[size_t(i)])), i);
  EXPECT_EQ(gate.running(), 0);
}

// A title key drops a leading article, case, punctuation and doubled spaces but keeps accents. An
// article written at the end is not recognised, so that title has another key. An author key is
// the surname, written first or last, and is empty for an unknown author.
TEST(StoreRecordingsTest, TitleAndAuthorKeysDecideTheSameWork) {
  EXPECT_EQ(workTitleKey("The Time Machine"), "time machine");
  EXPECT_EQ(workTitleKey("the time  machine!"), "time machine");
  EXPECT_NE(workTitleKey("Time Machine, The"), workTitleKey("The Time Machine"));
  EXPECT_EQ(workTitleKey("Les Misérables"), "les misérables");
  EXPECT_EQ(workAuthorKey("Author, Sample"), "author");
  EXPECT_EQ(workAuthorKey("Sample Author"), "author");
  EXPECT_EQ(workAuthorKey(" UNKNOWN "), "");
  struct Case {
    const char* openAuthor;
    const char* author;
    const char* title;
    bool same;
  };
  // An author who is missing or unknown does not rule a match out, while a different surname does.
  // The last case compares "!!!" with itself: a title with no letters matches nothing, not even
  // the same title.
  for (const Case& c : {Case{"Wells, H. G.", "H. G. Wells", "Time Machine", true},
                        Case{"Wells, H. G.", "Unknown", "The Time Machine", true},
                        Case{"Wells, H. G.", "", "The Time Machine", true},
                        Case{"Wells, H. G.", "Jules Verne", "The Time Machine", false},
                        Case{"Wells, H. G.", "H. G. Wells", "The War of the Worlds", false},
                        Case{"", "", "!!!", false}}) {
    EXPECT_EQ(sameWork(c.openAuthor, c.author, c.title, c.title == QString("!!!") ? "!!!" : "The Time Machine"), c.same)
        << c.author << " / " << c.title;
  }
}

}  // namespace
}  // namespace vn::desktopstore
