// The library controller's reload over a real browser: publishing only on
// change, dropping pages beyond a shrunken total, the newest reload winning,
// and failures that keep the old data.
#include "desktop/data/library/library_bulk_actions.h"
#include "desktop/data/library/library_controller.h"
#include "desktop/data/library/library_seeder.h"
#include "shared/core/util/async/promise.h"
#include "tests/desktop/data/library/library_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace vn::desktoplibrary {
namespace {

using namespace std::chrono_literals;
using test::await;

using Gates = std::vector<async::Promise<std::monostate>>;

// When `hold` is set: clears it and waits until the gate it adds is completed.
QCoro::Task<void> holdIf(bool& hold, Gates& gates) {
  // With the flag off this ends without suspending, so callers can await it unconditionally and
  // pay nothing when no hold was asked for.
  if (!hold) co_return;
  // Cleared before the wait, so one request is held and the next one through the same flag passes.
  // That is how a newer reload can overtake an older one.
  hold = false;
  const async::Promise<std::monostate> gate;
  // The vector gets a copy of the promise that shares its state, so a test completing the copy
  // wakes the coroutine waiting on the local one.
  gates.push_back(gate);
  co_await gate.wait();
}

// Passes to the real browser; can hold the next counts request until
// released, and can fail every request.
class GatedBrowser : public LibraryBrowser {
 public:
  explicit GatedBrowser(std::shared_ptr<SqlLibraryBrowser> inner) : inner_(std::move(inner)) {
    // Relays the real browser's signal, so a controller that listens to this wrapper still hears
    // database changes. A test can also emit the signal on the wrapper itself.
    connect(inner_.get(), &LibraryBrowser::changes, this, &LibraryBrowser::changes);
  }
  QCoro::Task<LibraryPage> page(LibraryQuery query, int limit, int offset) override {
    // Recorded before the failure check and the hold, so the list shows each page request that was
    // made, including those that throw or are still waiting.
    offsets.push_back(offset);
    failIfAsked();
    // The task starts running as soon as it is created, so its gate is already in heldPages when
    // this call first suspends. Tests rely on that when they check the number of gates right after
    // starting a load, without waiting.
    QCoro::Task<void> waiting = holdIf(holdNextPage, heldPages);
    co_await std::move(waiting);
    co_return co_await inner_->page(query, limit, offset);
  }
  QCoro::Task<LibrarySections> sections(LibraryQuery query) override {
    failIfAsked();
    co_return co_await inner_->sections(query);
  }
  QCoro::Task<LibraryCounts> counts(LibraryQuery query) override {
    // Failure is decided before the hold: setting fail while a request is held does not make that
    // request throw once it is released.
    failIfAsked();
    QCoro::Task<void> waiting = holdIf(holdNext, held);
    co_await std::move(waiting);
    co_return co_await inner_->counts(query);
  }
  // Counts each snapshot that came back, so a test can tell when the reload
  // that asked for it has seen its answer.
  QCoro::Task<LibrarySnapshot> snapshot(LibraryQuery query, int limit) override {
    // Uses the base class's snapshot instead of inner_->snapshot, so the reads it makes can pass
    // through the overrides here and meet their holds, failures and records.
    QCoro::Task<LibrarySnapshot> taking = LibraryBrowser::snapshot(std::move(query), limit);
    LibrarySnapshot taken = co_await std::move(taking);
    // Reached only when the snapshot succeeded; one that throws leaves the count as it was.
    ++snapshotsTaken;
    co_return taken;
  }
  QCoro::Task<int> missingCount() override { co_return co_await inner_->missingCount(); }
  QCoro::Task<void> refreshFileHealth() override {
    ++healthScans;
    if (!fail) co_await inner_->refreshFileHealth();
    // Counted before the throw below, so a scan told to fail still counts as ended. waitReady
    // waits for this number and would time out in the failure test otherwise.
    ++healthScansDone;
    failIfAsked();
  }
  QCoro::Task<QStringList> ids(LibraryQuery query) override {
    failIfAsked();
    // Shares the held list with counts(), so a test that holds both kinds of request must tell the
    // gates apart by the order in which they were added.
    QCoro::Task<void> waiting = holdIf(holdNextIds, held);
    co_await std::move(waiting);
    co_return co_await inner_->ids(query);
  }

  // The three hold flags work once each, since the request that meets one clears it. The fail flag
  // stays in force until the test resets it.
  bool holdNext = false;
  bool holdNextPage = false;
  bool holdNextIds = false;
  bool fail = false;
  // Gates stay in the list after they are completed, so front() is the first request held in the
  // test, not the oldest one still waiting.
  Gates held;
  Gates heldPages;
  std::vector<int> offsets;
  int healthScans = 0;
  int healthScansDone = 0;
  int snapshotsTaken = 0;

 private:
  // The callers are coroutines, so the exception is kept in their task and comes out where that
  // task is awaited, not at the call.
  void failIfAsked() const {
    if (fail) throw std::runtime_error("disk I/O error");
  }
  std::shared_ptr<SqlLibraryBrowser> inner_;
};

// Answers every book done except those listed as skipped; can hold the next
// call until released, and can fail every call.
class FakeBulkActions : public LibraryBulkActions {
 public:
  // Records its ids like the real actions but ignores holdNext, fail and skipped, so a preview
  // always answers at once.
  QCoro::Task<DeletePreview> previewDelete(QStringList ids) override {
    calls.push_back(ids);
    co_return DeletePreview{.books = static_cast<int>(ids.size())};
  }
  // Not a coroutine itself: it hands back the task of answer(), which has already run up to its
  // first wait. The flag argument is dropped, so tests cannot see which value was passed.
  QCoro::Task<BulkResult> deleteBooks(QStringList ids, bool) override { return answer(BulkAction::delete_, ids); }
  QCoro::Task<BulkResult> transcribe(QStringList ids) override { return answer(BulkAction::transcribe, ids); }
  QCoro::Task<BulkResult> retranscribe(QStringList ids) override { return answer(BulkAction::retranscribe, ids); }
  QCoro::Task<BulkResult> markFinished(QStringList ids) override { return answer(BulkAction::markFinished, ids); }
  QCoro::Task<BulkResult> markUnfinished(QStringList ids) override { return answer(BulkAction::markUnfinished, ids); }

  QStringList skipped;
  bool holdNext = false;
  bool fail = false;
  Gates held;
  std::vector<QStringList> calls;

 private:
  // Takes the ids by value because the coroutine reads them again after it may have been
  // suspended, when a caller's list could be gone.
  QCoro::Task<BulkResult> answer(BulkAction action, QStringList ids) {
    // Recorded before the hold, so a test can read which ids a run started with while that run is
    // still waiting.
    calls.push_back(ids);
    QCoro::Task<void> waiting = holdIf(holdNext, held);
    co_await std::move(waiting);
    // Checked after the hold, unlike in GatedBrowser, so a test may also decide on the failure
    // while the call is held.
    if (fail) throw std::runtime_error("database is locked");
    BulkResult result{action, {}};
    for (const QString& id : ids) {
      // The outcome is left at its default, which counts as done; only skipped ids get another
      // outcome and a reason. An empty id list gives a result with no items.
      BulkItem item{.bookId = id};
      if (skipped.contains(id)) {
        item.outcome = BulkOutcome::skipped;
        item.skip = BulkSkip::notFound;
      }
      result.items.push_back(item);
    }
    co_return result;
  }
};

// Lets a test start from loaded pages.
class OpenController : public LibraryController {
 public:
  using LibraryController::LibraryController;
  using LibraryController::setState;
};

// Its members are destroyed in reverse order and before those of the base fixture, so the
// controller goes before the browser member and before the database it reads from.
class LibraryControllerTest : public LibraryFixture {
 protected:
  void start(int books, std::chrono::milliseconds reloadDelay = 10ms,
             std::chrono::milliseconds reloadAtMost = LibraryController::kReloadAtMost) {
    std::vector<SeedBook> seeds;
    for (int i = 0; i < books; ++i) {
      // Index 7 becomes id "b007" with title "Book 7". The padding makes ids compare as text in
      // number order up to 999, which the deletion of everything from "b250" on relies on. Titles
      // are not padded, so searches use "Book 1", not "Book 001".
      seeds.push_back(book(QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Book %1").arg(i)));
    }
    seed(seeds);
    browser = std::make_shared<GatedBrowser>(makeBrowser());
    // Creating the controller begins the first load, so the books must be seeded and the browser
    // set up before this point.
    controller = std::make_unique<OpenController>(browser, reloadDelay, 30ms, reloadAtMost);
  }
  // The first load and the file-health scan after it have ended, and the
  // list shows what the scan found.
  void waitReady() {
    // An error also ends the loading state, so this works for a failed first load too. A failed
    // assertion here leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().load != LibraryLoad::loading && !controller->state().refreshing; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->healthScansDone == 1; }, 5000));
    // Skipped while the browser fails, so the failure test sees the state left by the first load
    // and not by a second attempt.
    if (!browser->fail) await(controller->reload());
  }
  static QStringList keysOf(const LibraryPages& pages) {
    QStringList keys;
    for (const auto& [number, entries] : pages) keys << QString::number(number);
    return keys;
  }

  void withBulkActions() {
    actions = std::make_shared<FakeBulkActions>();
    // Looks the member up whenever it is called, so a test that replaces the fake afterwards has
    // the new one used.
    controller->setBulkActions([this] { return actions; });
  }

  // Gives an empty string when the row's page is not loaded, so a test that compares ids must
  // first make sure the pages are there.
  QString idAt(int index) const {
    const LibraryEntry* entry = controller->state().entryAt(index);
    return entry ? entry->book.id : QString();
  }

  std::shared_ptr<GatedBrowser> browser;
  std::unique_ptr<OpenController> controller;
  std::shared_ptr<FakeBulkActions> actions;
};

// An import adds its book while the list reloads. Every state the list
// publishes has the book in the header's total, the sections' counts and
// the list alike, or in none of them.
TEST_F(LibraryControllerTest, ABookAddedWhileTheListReloadsCountsTheSameEverywhere) {
  // The library on its own worker, as the program opens it, so the reload's
  // reads and the import's write take turns.
  await(database->close());
  database = vn::test::openNewLibraryOnWorker(dir.filePath("library.sqlite"));
  seed({book("a", "A"), book("b", "B")});
  // The reload the import's change asks for comes a second later, so the
  // first reload's answer is published, not replaced.
  OpenController ctl(makeBrowser(), 1000ms, 30ms, 1000ms);
  // Holds copies of the settled states only; states still loading or refreshing are left out
  // because their parts need not agree yet.
  std::vector<LibraryListState> published;
  QObject::connect(&ctl, &services::NotifierBase::changed, [&] {
    if (ctl.state().load == LibraryLoad::ready && !ctl.state().refreshing) published.push_back(ctl.state());
  });
  SeedBook adding = book("c", "C");
  adding.audioImportState = QStringLiteral("importing");
  adding.audioImportProgress = 10;
  // Not awaited: it lands while the first reload reads.
  QCoro::Task<void> importing = LibrarySeeder::insert(*database, {adding}, &narrators);
  // The book may be in the first answer or arrive with the reload a second later. The wait is long
  // enough for either, and both orders must pass the checks below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !published.empty() && published.back().counts.libraryTotal == 3; }, 5000));
  await(std::move(importing));
  for (const LibraryListState& state : published) {
    // Each state must read 2, 2 and 2 before the import or 3, 3 and 3 after it. A header of 3
    // beside sections that add up to 2 would mean the reads straddled the write.
    int inSections = 0;
    for (const LibrarySection& section : state.sections.sections) inSections += section.count;
    EXPECT_EQ(state.counts.libraryTotal, inSections);
    EXPECT_EQ(state.total, inSections);
  }
  // Ends the reloads while the published list still exists: it is declared after the controller,
  // so it is destroyed first, and the connected lambda writes to it.
  ctl.dispose();
}

TEST_F(LibraryControllerTest, TheFirstReloadPublishesCountsSectionsAndPageZero) {
  start(70);
  waitReady();
  const LibraryListState& s = controller->state();
  EXPECT_EQ(s.load, LibraryLoad::ready);
  EXPECT_EQ(s.total, 70);
  EXPECT_EQ(keysOf(s.pages), QStringList{"0"});
  // A page holds 60 entries, so the other 10 of the 70 books belong to page 1, which nobody has
  // asked for yet.
  EXPECT_EQ(s.pages.at(0).size(), 60u);
  EXPECT_EQ(s.counts.libraryTotal, 70);
  EXPECT_EQ(s.sections.sort, LibrarySort::recentActivity);
  EXPECT_FALSE(s.error);
  EXPECT_EQ(browser->healthScans, 1) << "one full scan after the first load";
}

TEST_F(LibraryControllerTest, AReloadWithNothingVisibleChangedPublishesNothing) {
  start(5);
  waitReady();
  // Attached after waitReady, so the changes published by the first load are not counted.
  QSignalSpy published(controller.get(), &services::NotifierBase::changed);
  db::BooksCompanion invisible;
  invisible.synopsis = std::optional<QString>(QStringLiteral("A new synopsis"));
  await(database->update(database->books(), invisible, db::Where{QStringLiteral("id = ?"), db::sqlArgs(QStringLiteral("b001"))}));
  await(controller->reload());
  EXPECT_EQ(published.count(), 0);

  db::BooksCompanion visible;
  visible.title = QStringLiteral("Renamed");
  await(database->update(database->books(), visible, db::Where{QStringLiteral("id = ?"), db::sqlArgs(QStringLiteral("b001"))}));
  await(controller->reload());
  // Exactly one: announcing the start of the reload as a separate change would make it two.
  EXPECT_EQ(published.count(), 1);
}

TEST_F(LibraryControllerTest, PagesBeyondAShrunkenTotalAreDropped) {
  start(500);
  waitReady();
  LibraryListState loaded = controller->state();
  // Empty pages stand for ones loaded by scrolling; only their numbers matter, since the reload
  // reads the pages the state holds again. Page 3 starts at row 180 and page 7 at row 420.
  loaded.pages[3] = {};
  loaded.pages[7] = {};
  controller->setState(loaded);
  await(database->customUpdate(QStringLiteral("UPDATE books SET deleted_at = 1 WHERE id >= ?"),
                               db::sqlArgs(QStringLiteral("b250")), {{QStringLiteral("books"), db::UpdateKind::update}}));
  browser->offsets.clear();
  await(controller->reload());
  EXPECT_EQ(controller->state().total, 250);
  EXPECT_EQ(keysOf(controller->state().pages), (QStringList{"0", "3"}));
  // The page was put in empty, so 60 entries show it was read again and not merely kept.
  EXPECT_EQ(controller->state().pages.at(3).size(), 60u);
  // With 250 books left, row 180 still exists and row 420 does not, so page 7 is dropped without a
  // query at offset 420.
  EXPECT_EQ(browser->offsets, (std::vector<int>{0, 180}));
}

TEST_F(LibraryControllerTest, OnlyTheNewestOfTwoQuickQueryChangesPublishes) {
  start(10);
  waitReady();
  browser->holdNext = true;
  controller->applyQuery(LibraryQuery{.search = "Book 1"});
  // No wait is needed: applyQuery runs up to the gate in the counts request before it returns.
  ASSERT_EQ(browser->held.size(), 1u);
  controller->applyQuery(LibraryQuery{.search = "Book 2"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->state().refreshing; }, 5000));
  // Ten books run from "Book 0" to "Book 9", so the second search matches b002 alone and cannot be
  // mistaken for the first one's result.
  EXPECT_EQ(controller->state().total, 1);
  EXPECT_EQ(controller->state().pages.at(0).front().book.id, "b002");

  QSignalSpy published(controller.get(), &services::NotifierBase::changed);
  // Read before the gate is opened, so the held reload's snapshot is the one that raises the
  // number.
  const int taken = browser->snapshotsTaken;
  browser->held.front().complete({});
  // The superseded reload goes on straight from its answer to publishing or
  // not, so once its snapshot is back it has decided.
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser->snapshotsTaken == taken + 1; }, 5000));
  EXPECT_EQ(published.count(), 0) << "the superseded reload drops its result";
  EXPECT_EQ(controller->state().pages.at(0).front().book.id, "b002");
}

TEST_F(LibraryControllerTest, FailuresGiveErrorFirstAndKeepReadyDataLater) {
  // Sets things up by hand instead of through start(), because the browser has to be failing
  // before the controller's constructor begins the first load.
  seed({book("a", "A")});
  browser = std::make_shared<GatedBrowser>(makeBrowser());
  browser->fail = true;
  controller = std::make_unique<OpenController>(browser, 10ms);
  waitReady();
  EXPECT_EQ(controller->state().load, LibraryLoad::error);
  EXPECT_TRUE(controller->state().error);
  EXPECT_EQ(browser->healthScans, 1) << "a failing scan is ignored";

  browser->fail = false;
  await(controller->reload());
  ASSERT_EQ(controller->state().load, LibraryLoad::ready);
  EXPECT_FALSE(controller->state().error);
  browser->fail = true;
  await(controller->reload());
  // Once data has been shown, a failure only sets the error beside it: the load state stays ready
  // and the one book stays listed.
  EXPECT_EQ(controller->state().load, LibraryLoad::ready);
  EXPECT_TRUE(controller->state().error);
  EXPECT_EQ(controller->state().total, 1);
  EXPECT_EQ(controller->state().pages.at(0).size(), 1u);
}

TEST_F(LibraryControllerTest, AChangeReloadsAfterTheDelayAndDisposalSilencesIt) {
  start(3);
  waitReady();
  seed({book("late", "Late")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().total == 4; }, 5000));
  // A second controller over the same browser hears the same change after
  // the same delay: once it has reloaded, the disposed one would have too.
  OpenController witness(browser, 10ms, 30ms, LibraryController::kReloadAtMost);
  ASSERT_TRUE(QTest::qWaitFor([&] { return witness.state().total == 4 && !witness.state().refreshing; }, 5000));
  controller->dispose();
  seed({book("later", "Later")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return witness.state().total == 5; }, 5000));
  EXPECT_EQ(controller->state().total, 4);
  witness.dispose();
}

// An import writes book after book, and copy progress after that, closer
// together than the quiet time: the list still shows the books as they come.
TEST_F(LibraryControllerTest, ChangesThatNeverPauseStillReloadTheList) {
  // Changes every 20 ms never leave the 300 ms of quiet that a normal reload waits for, so only
  // the 100 ms limit can bring one about. The limit must stay below the delay, and the stream's
  // interval well below both.
  start(0, 300ms, 100ms);
  waitReady();
  ASSERT_EQ(controller->state().total, 0);
  QTimer stream;
  stream.setInterval(20);
  QObject::connect(&stream, &QTimer::timeout, browser.get(), [this] { emit browser->changes(); });
  stream.start();
  seed({book("first", "First")});
  EXPECT_TRUE(QTest::qWaitFor([&] { return controller->state().total == 1; }, 3000))
      << "the changes kept coming and the list waited for them to stop";
  // A second book shows that the limit starts afresh after each forced reload; a limit that worked
  // once would pass the first check only.
  seed({book("second", "Second")});
  EXPECT_TRUE(QTest::qWaitFor([&] { return controller->state().total == 2; }, 3000))
      << "a later book of the same stream";
  stream.stop();
}

TEST_F(LibraryControllerTest, EnsureLoadedLoadsOnlyTheMissingPageInRangeOnce) {
  start(130);
  waitReady();
  browser->offsets.clear();
  await(controller->ensureLoaded(-1));
  // 130 books have indexes 0 to 129, so this is the first index past the end.
  await(controller->ensureLoaded(130));
  await(controller->ensureLoaded(5));
  EXPECT_TRUE(browser->offsets.empty()) << "out of range, or already loaded";

  // Index 129 divided by 60 gives page 2, which starts at row 120 and holds the last 10 books.
  await(controller->ensureLoaded(129));
  EXPECT_EQ(browser->offsets, std::vector<int>{120});
  EXPECT_EQ(controller->state().pages.at(2).size(), 10u);
  // entries() stops at the first gap, so page 2 adds nothing to it until page 1 arrives, although
  // isLoaded already answers true for index 125.
  EXPECT_EQ(controller->state().entries().size(), 60u) << "page 1 is still missing";
  EXPECT_TRUE(controller->state().isLoaded(125));

  browser->offsets.clear();
  // Both calls start before either is awaited. Indexes 61 and 119 lie on page 1, so the second
  // must join the load in progress instead of asking again.
  auto first = controller->ensureLoaded(61);
  auto second = controller->ensureLoaded(119);
  await(std::move(second));
  await(std::move(first));
  EXPECT_EQ(browser->offsets, std::vector<int>{60}) << "one query for two indexes of one loading page";
  EXPECT_EQ(controller->state().entries().size(), 130u);
}

TEST_F(LibraryControllerTest, APageAnswerAfterAQueryChangeIsDroppedAndAFailedPageCanBeRetried) {
  start(130);
  waitReady();
  browser->holdNextPage = true;
  // Index 70 lies on page 1, whose request is now held. The reload caused by the sort change below
  // finds the flag cleared and is not held up.
  auto stale = controller->ensureLoaded(70);
  ASSERT_EQ(browser->heldPages.size(), 1u);
  controller->setSort(LibrarySort::dateAdded, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->state().refreshing; }, 5000));
  browser->heldPages.front().complete({});
  await(std::move(stale));
  EXPECT_FALSE(controller->state().pages.contains(1)) << "the answer belongs to the old order";

  browser->fail = true;
  // The await returns normally: a page that fails to load is reported through the state's error,
  // not thrown to the caller.
  await(controller->ensureLoaded(70));
  EXPECT_TRUE(controller->state().error);
  EXPECT_FALSE(controller->state().pages.contains(1));
  EXPECT_EQ(controller->state().load, LibraryLoad::ready);
  browser->fail = false;
  await(controller->ensureLoaded(70));
  EXPECT_TRUE(controller->state().pages.contains(1)) << "the failed page was freed for another try";
}

TEST_F(LibraryControllerTest, SortChangesFlipOrStartInTheDefaultDirectionAndKeepTheSelection) {
  start(3);
  waitReady();
  controller->select({"b001", "b002"});
  struct Step {
    LibrarySort sort;
    std::optional<bool> descending;
    LibrarySort expectedSort;
    bool expectedDescending;
  };
  // The steps run in order and build on each other. Repeating title flips its direction each time,
  // a new sort starts in its own default (length descending, author ascending), and an explicit
  // direction overrides that default.
  const Step steps[] = {{LibrarySort::title, std::nullopt, LibrarySort::title, false},
                        {LibrarySort::title, std::nullopt, LibrarySort::title, true},
                        {LibrarySort::title, std::nullopt, LibrarySort::title, false},
                        {LibrarySort::length, std::nullopt, LibrarySort::length, true},
                        {LibrarySort::author, std::nullopt, LibrarySort::author, false},
                        {LibrarySort::dateAdded, false, LibrarySort::dateAdded, false}};
  for (const Step& step : steps) {
    // The query changes before setSort returns, so the checks need not wait for the reload.
    controller->setSort(step.sort, step.descending);
    EXPECT_EQ(controller->state().query.sort, step.expectedSort);
    EXPECT_EQ(controller->state().query.effectiveDescending(), step.expectedDescending) << sortName(step.sort).toStdString();
  }
  EXPECT_EQ(controller->state().selection, (QStringList{"b001", "b002"}));
  controller->setFilter(LibraryFilter::finished);
  EXPECT_TRUE(controller->state().selection.isEmpty());
}

TEST_F(LibraryControllerTest, SearchIsAppliedOnceAfterTheLastKeystrokeAndABlankFieldAtOnce) {
  start(12);
  waitReady();
  QStringList applied;
  // Keeps the last query seen, starting from a default one, so changes that leave the query alone,
  // such as new field text or a finished reload, add nothing to the list.
  QObject::connect(controller.get(), &services::NotifierBase::changed, [&, last = LibraryQuery{}]() mutable {
    if (!(controller->state().query == last)) applied << controller->state().query.search;
    last = controller->state().query;
  });
  controller->setSearch(QStringLiteral("B"));
  controller->setSearch(QStringLiteral("Bo"));
  controller->setSearch(QStringLiteral("Book 1"));
  EXPECT_EQ(controller->state().searchText, "Book 1") << "the field shows the text at once";
  EXPECT_EQ(controller->state().query.search, "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().query.search == "Book 1"; }, 5000));
  EXPECT_EQ(applied, QStringList{"Book 1"});

  controller->select({"b001"});
  controller->setSearch(QStringLiteral("book   1"));
  controller->setSearch(QStringLiteral("Book 11"));
  // Also cancels the pending "Book 11", which would otherwise apply after the blank search and
  // show up in the recorded list.
  controller->setSearch(QStringLiteral("  "));
  EXPECT_EQ(controller->state().query.search, "") << "a blank field applies at once";
  EXPECT_TRUE(controller->state().selection.isEmpty()) << "new search terms clear the selection";
  controller->setSearch(QStringLiteral("Book 2"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().query.search == "Book 2"; }, 5000));
  EXPECT_EQ(applied, (QStringList{"Book 1", "", "Book 2"})) << "the cancelled searches never applied";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->state().refreshing; }, 5000));
  EXPECT_EQ(controller->state().total, 1);

  controller->select({"b002"});
  browser->offsets.clear();
  // Differs from the applied "Book 2" only in case and outer spaces, so it must count as the same
  // query and leave the selection alone.
  controller->applyQuery(controller->state().query.copyWith({.search = QStringLiteral("  book 2 ")}));
  EXPECT_TRUE(browser->offsets.empty()) << "a change of case and spacing is no change";
  EXPECT_EQ(controller->state().selection, QStringList{"b002"});
}

TEST_F(LibraryControllerTest, SelectionAppendsTogglesAndRangesOverUnloadedPages) {
  start(130);
  waitReady();
  // Ids keep the order in which they were first selected, and the repeated b005 is ignored.
  controller->select({"b005", "b003", "b005"});
  EXPECT_EQ(controller->state().selection, (QStringList{"b005", "b003"}));
  controller->toggleSelected(QStringLiteral("b003"));
  controller->toggleSelected(QStringLiteral("b100"));
  EXPECT_EQ(controller->state().selection, (QStringList{"b005", "b100"}));
  controller->clearSelection();
  EXPECT_TRUE(controller->state().selection.isEmpty());

  // Index 59 is the last row of page 0 and lies inside the range selected next, so its id must
  // keep its place at the front and not be added twice.
  const QString atSixty = idAt(59);
  controller->select({atSixty});
  // The ends are given backwards on purpose; the rows are still added from 58 up to 125. The range
  // touches pages 0, 1 and 2, so the missing two must be loaded first.
  await(controller->selectRange(125, 58));
  ASSERT_TRUE(controller->state().pages.contains(1) && controller->state().pages.contains(2));
  QStringList expected{atSixty};
  for (int index = 58; index <= 125; ++index) {
    if (!expected.contains(idAt(index))) expected << idAt(index);
  }
  EXPECT_EQ(controller->state().selection, expected);
  // 68 rows, with the one selected beforehand counted once.
  EXPECT_EQ(controller->state().selectedCount(), 125 - 58 + 1);
}

TEST_F(LibraryControllerTest, SelectAllAddsEveryMatchAndDropsAnAnswerOverrunByAQueryChange) {
  start(130);
  waitReady();
  // Selected beforehand so that the 129 other matches are appended behind it, which gives 130 in
  // all without a duplicate.
  controller->select({"b129"});
  await(controller->selectAllMatching());
  EXPECT_EQ(controller->state().selectedCount(), 130);
  EXPECT_EQ(controller->state().selection.front(), "b129");

  controller->clearSelection();
  browser->holdNextIds = true;
  auto stale = controller->selectAllMatching();
  ASSERT_EQ(browser->held.size(), 1u);
  controller->setSort(LibrarySort::title);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->state().refreshing; }, 5000));
  browser->held.front().complete({});
  await(std::move(stale));
  // Sorting does not clear a selection, and this one was already empty, so any id found here would
  // have come from the outdated answer.
  EXPECT_TRUE(controller->state().selection.isEmpty()) << "a reload started while the ids were asked for";
}

TEST_F(LibraryControllerTest, JumpingToASectionLoadsItsFirstPage) {
  start(130);
  waitReady();
  // An unknown key gives an empty result instead of throwing.
  EXPECT_FALSE(await(controller->jumpToSection(QStringLiteral("no such section"))).has_value());
  controller->setSort(LibrarySort::title);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->state().refreshing; }, 5000));
  ASSERT_FALSE(controller->state().sections.sections.empty());
  // Copied, because the jump may load a page and replace the state that a reference would point
  // into.
  const LibrarySection last = controller->state().sections.sections.back();
  const std::optional<int> first = await(controller->jumpToSection(last.key));
  ASSERT_EQ(first, std::optional<int>(last.start));
  EXPECT_TRUE(controller->state().isLoaded(last.start));
}

TEST_F(LibraryControllerTest, ABulkCallWithNothingSelectedOrWhileAnotherRunsChangesNothing) {
  start(3);
  waitReady();
  withBulkActions();
  QSignalSpy published(controller.get(), &services::NotifierBase::changed);
  const BulkResult none = await(controller->markSelectedFinished());
  // A refused call still names its action but has no items, so the caller gets an ordinary result
  // and no exception.
  EXPECT_EQ(none, (BulkResult{BulkAction::markFinished, {}}));
  EXPECT_EQ(published.count(), 0);
  EXPECT_TRUE(actions->calls.empty());

  controller->select({"b000", "b001"});
  actions->holdNext = true;
  auto running = controller->deleteSelected(true);
  EXPECT_EQ(controller->state().busy, std::optional(BulkAction::delete_));
  // The selection may change during a run. A selected book is needed here so that the refusal
  // below is due to the running action and not to an empty selection.
  controller->select({"b002"});
  // Drops the change published by the select call above, leaving only what the refused call might
  // publish.
  published.clear();
  const BulkResult refused = await(controller->transcribeSelected());
  EXPECT_EQ(refused, (BulkResult{BulkAction::transcribe, {}}));
  EXPECT_EQ(published.count(), 0);
  ASSERT_EQ(actions->held.size(), 1u);
  actions->held.front().complete({});
  const BulkResult done = await(std::move(running));
  EXPECT_EQ(actions->calls.front(), (QStringList{"b000", "b001"})) << "the selection as the run started";
  EXPECT_EQ(done.doneIds(), (QStringList{"b000", "b001"}));
}

TEST_F(LibraryControllerTest, DeletedBooksLeaveTheSelectionAndOtherActionsKeepIt) {
  start(4);
  waitReady();
  withBulkActions();
  actions->skipped = {"b001"};
  controller->select({"b000", "b001", "b002"});
  const BulkResult deleted = await(controller->deleteSelected(false));
  // Three books were asked for and b001 was skipped, which leaves two done.
  EXPECT_EQ(deleted.done(), 2);
  EXPECT_EQ(controller->state().selection, QStringList{"b001"}) << "the skipped book stays selected";
  EXPECT_EQ(controller->state().lastBulk, std::optional(deleted));
  EXPECT_FALSE(controller->state().busy);

  controller->select({"b003"});
  const BulkResult finished = await(controller->markSelectedFinished());
  EXPECT_EQ(finished.action, BulkAction::markFinished);
  // select adds to what is there, so b001 from the deletion is still first, and marking as
  // finished removes neither id.
  EXPECT_EQ(controller->state().selection, (QStringList{"b001", "b003"}));
  controller->dismissBulkReport();
  EXPECT_FALSE(controller->state().lastBulk);
  EXPECT_EQ(await(controller->previewDeleteSelected()).books, 2);
  EXPECT_FALSE(controller->state().busy) << "a preview is no bulk action";
}

TEST_F(LibraryControllerTest, AThrowingBulkActionClearsBusyAndReachesTheCaller) {
  start(2);
  waitReady();
  withBulkActions();
  controller->select({"b000"});
  // A run that succeeds comes first to leave a report behind; without it, the missing report after
  // the failure would prove nothing.
  await(controller->markSelectedUnfinished());
  ASSERT_TRUE(controller->state().lastBulk);
  actions->fail = true;
  // The exception travels through the controller's task and comes out at the await, after the busy
  // state has been cleared.
  EXPECT_THROW(await(controller->retranscribeSelected()), std::runtime_error);
  EXPECT_FALSE(controller->state().busy);
  EXPECT_FALSE(controller->state().lastBulk) << "cleared when the run started";
  EXPECT_EQ(controller->state().selection, QStringList{"b000"});
}

}  // namespace
}  // namespace vn::desktoplibrary
