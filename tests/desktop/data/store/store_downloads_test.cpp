// The download queue over the demo catalogue and the simulated downloader on
// a hand-driven clock, with a real database: starting, the two-at-a-time
// queue, pause, resume, cancel, completion, failures, progress thinning and
// the journal across a restart.
#include "desktop/data/store/store_downloads.h"

#include "desktop/data/store/simulated_downloader.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/store/mock_catalog_source.h"
#include "tests/support/store/store_fixtures.h"
#include "tests/support/wait_until.h"

namespace vn::desktopstore {
namespace {

using namespace std::chrono_literals;
using store::StoreFailureKind;
using store::StoreItemRef;
using store::test::await;

// Members are built in declaration order and destroyed in reverse. The controller comes last
// because make() reads the catalogue, downloader and journal above it, and because its callbacks
// capture this fixture and use those members.
class StoreDownloadsTest : public store::test::ArchiveFixture {
 protected:
  // One mock source under the key librivox, driven by the fixture's clock. The seed prefix has to
  // agree with the ids that ref() builds, such as lv-gen-0, or the lookups find nothing.
  std::shared_ptr<StoreCatalog> catalog = std::make_shared<StoreCatalog>(std::make_shared<store::StoreRepository>(
      database,
      std::vector<std::shared_ptr<catalog::OpenLibraryProvider>>{std::make_shared<store::MockOpenLibraryProvider>(
          "librivox", store::mockcatalogs::build("librivox", store::mockcatalogs::mockSeeds("lv-")), clock)},
      std::make_shared<catalog::ProviderHealthTracker>(), clock));
  std::shared_ptr<SimulatedStoreDownloader> downloader = std::make_shared<SimulatedStoreDownloader>(database, clock);
  std::shared_ptr<store::MemoryStoreDownloadJournal> journal = std::make_shared<store::MemoryStoreDownloadJournal>();
  // Read through a callback at the moment the controller asks, so a test can change or reset it
  // after the controller exists.
  std::optional<QString> folder = QString("/downloads");
  std::vector<std::pair<QString, QString>> narrators;
  QStringList hooked;
  std::unique_ptr<StoreDownloadsController> controller = make();

  // Hands the controller whatever catalog, downloader and journal point to now. A test that
  // replaces one of them has to call make() again, since the existing controller keeps the
  // pointers it was given.
  std::unique_ptr<StoreDownloadsController> make() {
    StoreDownloadsController::Services s;
    s.catalog = catalog;
    s.downloader = downloader;
    s.journal = journal;
    // The arguments are taken by value so that they live in the coroutine frame. There is nothing
    // to wait for, so the entry is recorded during the call itself.
    s.putNarrators = [this](QString id, QString text) -> QCoro::Task<void> {
      narrators.emplace_back(id, text);
      co_return;
    };
    s.afterDownload = [this](QString id, store::StoreDetail) -> QCoro::Task<void> {
      hooked << id;
      co_return;
    };
    s.downloadFolder = [this] { return folder; };
    s.nowMs = [this] { return clock->nowMs(); };
    return std::make_unique<StoreDownloadsController>(std::move(s));
  }
  static StoreItemRef ref(int n) { return {"librivox", QString("lv-gen-%1").arg(n)}; }
  store::StoreItem item(int n) {
    store::StoreItem i;
    i.ref = ref(n);
    i.title = QString("Book %1").arg(n);
    return i;
  }
  // Starts the item and lets the catalogue answer.
  StoreStartResult startItem(int n) {
    std::optional<StoreStartResult> result;
    // The controller and the result slot are passed by reference, so both must outlive the
    // coroutine. Here they do, because the function waits for the result before it returns.
    auto run = [](StoreDownloadsController& c, store::StoreItem i, std::optional<StoreStartResult>& out) -> QCoro::Task<void> {
      auto starting = c.startItem(std::move(i));
      out = co_await std::move(starting);
    };
    auto task = run(*controller, item(n), result);
    settle([&] { return result.has_value(); });
    return *result;
  }
  // Moves the clock on in small steps until `done` holds.
  void settle(const std::function<bool()>& done, int steps = 400) {
    // With the default of 400 steps of 50 ms this covers up to 20 s of simulated time and stops as
    // soon as done holds. Events are processed after each step so that work released by the clock
    // can run before the next check.
    for (int i = 0; i < steps && !done(); ++i) {
      clock->advance(50ms);
      QCoreApplication::processEvents();
    }
    // Waits up to 5 s of real time, with the clock standing still, for work that does not depend
    // on the clock. A failure here leaves only this function, so the calling test still runs on.
    ASSERT_TRUE(vn::test::waitUntil(done, 5s));
  }
  std::optional<StoreDownload> of(int n) const { return controller->state().of(ref(n)); }
  // Only for an item that is in the state, as it dereferences the optional. Use of(n) where the
  // entry may be gone.
  StoreDownloadStatus statusOf(int n) const { return of(n)->status; }
};

TEST_F(StoreDownloadsTest, TwoRunAtOnceTheRestWaitInOrderAndEachEndsAsALibraryBook) {
  EXPECT_EQ(startItem(0), StoreStartResult::started);
  EXPECT_EQ(startItem(1), StoreStartResult::started);
  EXPECT_EQ(startItem(2), StoreStartResult::started);
  EXPECT_EQ(statusOf(0), StoreDownloadStatus::downloading);
  EXPECT_EQ(statusOf(1), StoreDownloadStatus::downloading);
  EXPECT_EQ(statusOf(2), StoreDownloadStatus::queued);
  // A second start of an active item adds no entry, so the active count stays at 3: two
  // downloading and one queued.
  EXPECT_EQ(startItem(0), StoreStartResult::alreadyActive);
  EXPECT_EQ(controller->state().activeCount(), 3);
  EXPECT_EQ(controller->state().lead()->ref, ref(0));
  // Queued downloads are journalled as well as running ones, so a restart would not lose item 2.
  EXPECT_EQ(journal->load().size(), 3u);

  // Item 2 can only get a slot after item 0 or 1 gives one up. The loop below then checks that all
  // three ended, and that each book id in the state is the one the database finds by source id.
  settle([&] { return statusOf(2) == StoreDownloadStatus::done; });
  for (int n = 0; n < 3; ++n) {
    const StoreDownload d = *of(n);
    EXPECT_EQ(d.status, StoreDownloadStatus::done);
    ASSERT_TRUE(d.bookId);
    const auto book = await(db::BookDao(*database).imports().findLiveBySource("librivox", ref(n).sourceId));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->id, *d.bookId);
  }
  // The order of the keys proves that the queue is served first come, first served. A key is the
  // provider, a slash and the source id.
  EXPECT_EQ(downloader->startedKeys, (QStringList{"librivox/lv-gen-0", "librivox/lv-gen-1", "librivox/lv-gen-2"}));
  EXPECT_EQ(narrators.size(), 3u);
  EXPECT_EQ(hooked.size(), 3);
  // Finished downloads leave the journal at once but stay in the state until clearFinished()
  // removes them.
  EXPECT_TRUE(journal->load().empty());
  EXPECT_EQ(controller->state().finished().size(), 3u);
  controller->clearFinished();
  EXPECT_TRUE(controller->state().downloads.empty());

  // A book already in the library completes at once, without readers or hook.
  narrators.clear();
  // This is started rather than alreadyActive because clearFinished() dropped the earlier entry.
  EXPECT_EQ(startItem(0), StoreStartResult::started);
  settle([&] { return statusOf(0) == StoreDownloadStatus::done; });
  EXPECT_TRUE(of(0)->alreadyInLibrary);
  EXPECT_TRUE(narrators.empty());
}

TEST_F(StoreDownloadsTest, WithoutAFolderNothingChanges) {
  folder.reset();
  EXPECT_EQ(startItem(0), StoreStartResult::needsFolder);
  EXPECT_TRUE(controller->state().downloads.empty());
}

TEST_F(StoreDownloadsTest, PauseResumeAndCancel) {
  startItem(0);
  startItem(1);
  startItem(2);
  // A queued item has no running transfer to stop, so it is paused at once. The running item 0
  // first shows pausing and becomes paused only after the clock has moved on.
  controller->pause(ref(2));
  EXPECT_EQ(statusOf(2), StoreDownloadStatus::paused);
  controller->pause(ref(0));
  EXPECT_TRUE(of(0)->pausing);
  settle([&] { return statusOf(0) == StoreDownloadStatus::paused; });
  controller->cancel(ref(1));
  EXPECT_TRUE(of(1)->cancelling);
  // A cancelled download has no final status: its entry disappears. Calling statusOf(1) after this
  // would dereference an empty optional.
  settle([&] { return !of(1).has_value(); });
  // Only the cancelled item is discarded. Pausing items 0 and 2 must not throw their data away.
  EXPECT_EQ(downloader->discardedKeys, QStringList{"librivox/lv-gen-1"});

  std::optional<StoreStartResult> resumed;
  auto run = [&]() -> QCoro::Task<void> {
    auto r = controller->resume(ref(2));
    resumed = co_await std::move(r);
  };
  // The task starts running when it is called and the clock is not moved before the check, so the
  // result is there only if resume() never had to wait for the catalogue.
  auto task = run();
  ASSERT_TRUE(resumed.has_value()) << "a remembered detail needs no catalogue";
  EXPECT_EQ(*resumed, StoreStartResult::started);
  settle([&] { return statusOf(2) == StoreDownloadStatus::done; });
  // Item 0 stays paused although slots are free: only an explicit resume brings a paused download
  // back.
  EXPECT_EQ(statusOf(0), StoreDownloadStatus::paused);

  // Cancelling while the catalogue is asked removes it once it answers.
  std::optional<StoreStartResult> late;
  auto starting = [&]() -> QCoro::Task<void> {
    auto r = controller->startItem(item(5));
    late = co_await std::move(r);
  };
  // The entry for item 5 exists as soon as the call returns, while the catalogue's answer still
  // waits for the clock. That gap is what the cancel below needs.
  auto lateTask = starting();
  controller->cancel(ref(5));
  EXPECT_TRUE(of(5)->cancelling);
  settle([&] { return late.has_value(); });
  EXPECT_EQ(*late, StoreStartResult::refused);
  EXPECT_FALSE(of(5).has_value());
}

TEST_F(StoreDownloadsTest, FailuresAreClassifiedAndOnlyResumableOnesResume) {
  // The mock catalogue has no item 999. The start is refused, yet the entry stays as failed so
  // that the reason can be shown, unlike a start cancelled midway, which leaves nothing.
  EXPECT_EQ(startItem(999), StoreStartResult::refused);
  EXPECT_EQ(statusOf(999), StoreDownloadStatus::failed);
  EXPECT_EQ(of(999)->failure->kind, StoreFailureKind::unavailable);
  EXPECT_FALSE(of(999)->canResume());

  // Has to be set before the start, under the same provider and id key that the downloader
  // records.
  downloader->failOnce.insert("librivox/lv-gen-3");
  startItem(3);
  settle([&] { return statusOf(3) == StoreDownloadStatus::failed; });
  EXPECT_EQ(of(3)->failure->kind, StoreFailureKind::network);
  EXPECT_TRUE(of(3)->canResume());
  // The journal keeps the failure kind, which lets a restart bring the entry back as failed.
  EXPECT_EQ(journal->load().back().failure, StoreFailureKind::network);
}

TEST_F(StoreDownloadsTest, ProgressIsThinnedButPhaseChangesAndTheEndAlwaysShow) {
  std::vector<StoreDownload> seen;
  // Keeps a copy of item 4 at each change signal, so the list holds what a listener would see and
  // not every report the downloader makes.
  QObject::connect(controller.get(), &services::NotifierBase::changed, [&] {
    if (auto d = controller->state().of(ref(4))) seen.push_back(*d);
  });
  startItem(4);
  // The whole simulated run inside one moment of real time.
  clock->advance(5s);
  ASSERT_TRUE(vn::test::waitUntil([&] { return statusOf(4) == StoreDownloadStatus::done; }));
  int chapterReports = 0;
  for (const auto& d : seen) chapterReports += d.phase == StoreDownloadPhase::chapterDownloading ? 1 : 0;
  EXPECT_LE(chapterReports, 2) << "reports within 120 ms of one another are dropped";
  // Thinning must let the last report through, or a listener would be left with a fraction below
  // 1.
  EXPECT_EQ(seen.back().fraction, 1.0);
}

TEST_F(StoreDownloadsTest, ARestartBringsUnfinishedDownloadsBackAsInterrupted) {
  startItem(0);
  startItem(1);
  startItem(2);
  controller->pause(ref(2));
  // What the journal holds while downloads run: every unfinished one, none failed.
  const auto running = journal->load();
  ASSERT_EQ(running.size(), 3u);
  for (const auto& entry : running) EXPECT_FALSE(entry.failure.has_value());

  // Written by hand to cover both cases: an entry without a failure comes back as interrupted, one
  // with a failure as failed.
  journal = std::make_shared<store::MemoryStoreDownloadJournal>(std::vector<store::StoreDownloadJournalEntry>{
      {ref(2), "Book 2", "", "", 1, std::nullopt},
      {ref(1), "Book 1", "", "", 2, StoreFailureKind::network},
      {ref(6), "Book 6", "", "", 3, std::nullopt}});
  downloader = std::make_shared<SimulatedStoreDownloader>(database, clock);
  // The new controller is built before the assignment destroys the old one. The old one still
  // holds the former journal and downloader, so it cannot touch the new ones.
  controller = make();
  ASSERT_EQ(controller->state().downloads.size(), 3u);
  EXPECT_EQ(statusOf(2), StoreDownloadStatus::interrupted);
  EXPECT_EQ(statusOf(1), StoreDownloadStatus::failed);
  // The journal stores only the kind, so the message is rebuilt from it on loading.
  EXPECT_EQ(of(1)->failure->message, store::StoreDownloadFailure::ofKind(StoreFailureKind::network).message);
  EXPECT_EQ(statusOf(6), StoreDownloadStatus::interrupted);

  bool resumed = false;
  auto run = [&]() -> QCoro::Task<void> {
    auto r = controller->resumeInterrupted();
    co_await std::move(r);
    resumed = true;
  };
  auto task = run();
  // The call returning and the downloads finishing are separate events, so all three conditions
  // are awaited.
  settle([&] { return resumed && statusOf(2) == StoreDownloadStatus::done && statusOf(6) == StoreDownloadStatus::done; });
  EXPECT_EQ(statusOf(1), StoreDownloadStatus::failed) << "failed downloads wait for the user";
}

TEST(StoreDownloadsStateTest, DerivedValues) {
  StoreDownloadsState state;
  EXPECT_FALSE(state.lead());
  EXPECT_EQ(state.activeCount(), 0);
  // With no downloads the fraction is a plain 0, with no division by the count.
  EXPECT_EQ(state.overallFraction(), 0);
  StoreDownload a;
  a.ref = {"librivox", "a"};
  a.status = StoreDownloadStatus::queued;
  StoreDownload b = a;
  b.ref = {"librivox", "b"};
  b.status = StoreDownloadStatus::downloading;
  b.fraction = 0.5;
  StoreDownload c = a;
  c.ref = {"librivox", "c"};
  c.status = StoreDownloadStatus::paused;
  c.fraction = 0.9;
  state.downloads = {a, b, c};
  // The running download leads even though the queued one stands before it in the list.
  EXPECT_EQ(state.lead()->ref, b.ref);
  // The mean of the queued 0 and the running 0.5 is 0.25. The paused 0.9 is left out; with it the
  // result would be about 0.47.
  EXPECT_DOUBLE_EQ(state.overallFraction(), 0.25);
  EXPECT_FALSE(state.of({"internet_archive", "a"}));
  EXPECT_TRUE(state.of({"librivox", "a"}));
  StoreDownload renamed = a;
  renamed.title = "Other";
  // Equality ignores the title, so a comparison cannot be used to notice that only the title
  // changed.
  EXPECT_EQ(renamed, a);
}

}  // namespace
}  // namespace vn::desktopstore
