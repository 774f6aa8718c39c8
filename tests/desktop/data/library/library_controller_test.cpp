// The library controller's reload over a real browser: publishing only on
// change, dropping pages beyond a shrunken total, the newest reload winning,
// and failures that keep the old data.
#include "desktop/data/library/library_controller.h"
#include "shared/core/util/async/promise.h"
#include "tests/desktop/data/library/library_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace vn::desktoplibrary {
namespace {

using namespace std::chrono_literals;
using test::await;

// Passes to the real browser; can hold the next counts request until
// released, and can fail every request.
class GatedBrowser : public LibraryBrowser {
 public:
  explicit GatedBrowser(std::shared_ptr<SqlLibraryBrowser> inner) : inner_(std::move(inner)) {
    connect(inner_.get(), &LibraryBrowser::changes, this, &LibraryBrowser::changes);
  }
  QCoro::Task<LibraryPage> page(LibraryQuery query, int limit, int offset) override {
    offsets.push_back(offset);
    failIfAsked();
    co_return co_await inner_->page(query, limit, offset);
  }
  QCoro::Task<LibrarySections> sections(LibraryQuery query) override {
    failIfAsked();
    co_return co_await inner_->sections(query);
  }
  QCoro::Task<LibraryCounts> counts(LibraryQuery query) override {
    failIfAsked();
    if (holdNext) {
      holdNext = false;
      const async::Promise<std::monostate> gate;
      held.push_back(gate);
      co_await gate.wait();
    }
    co_return co_await inner_->counts(query);
  }
  QCoro::Task<int> missingCount() override { co_return co_await inner_->missingCount(); }

  bool holdNext = false;
  bool fail = false;
  std::vector<async::Promise<std::monostate>> held;
  std::vector<int> offsets;

 private:
  void failIfAsked() const {
    if (fail) throw std::runtime_error("disk I/O error");
  }
  std::shared_ptr<SqlLibraryBrowser> inner_;
};

// Lets a test start from loaded pages.
class OpenController : public LibraryController {
 public:
  using LibraryController::LibraryController;
  using LibraryController::setState;
};

class LibraryControllerTest : public LibraryFixture {
 protected:
  void start(int books) {
    std::vector<SeedBook> seeds;
    for (int i = 0; i < books; ++i) {
      seeds.push_back(book(QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Book %1").arg(i)));
    }
    seed(seeds);
    browser = std::make_shared<GatedBrowser>(makeBrowser());
    controller = std::make_unique<OpenController>(browser, 10ms);
  }
  void waitReady() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().load != LibraryLoad::loading && !controller->state().refreshing; }, 5000));
  }
  static QStringList keysOf(const LibraryPages& pages) {
    QStringList keys;
    for (const auto& [number, entries] : pages) keys << QString::number(number);
    return keys;
  }

  std::shared_ptr<GatedBrowser> browser;
  std::unique_ptr<OpenController> controller;
};

TEST_F(LibraryControllerTest, TheFirstReloadPublishesCountsSectionsAndPageZero) {
  start(70);
  waitReady();
  const LibraryListState& s = controller->state();
  EXPECT_EQ(s.load, LibraryLoad::ready);
  EXPECT_EQ(s.total, 70);
  EXPECT_EQ(keysOf(s.pages), QStringList{"0"});
  EXPECT_EQ(s.pages.at(0).size(), 60u);
  EXPECT_EQ(s.counts.libraryTotal, 70);
  EXPECT_EQ(s.sections.sort, LibrarySort::recentActivity);
  EXPECT_FALSE(s.error);
}

TEST_F(LibraryControllerTest, AReloadWithNothingVisibleChangedPublishesNothing) {
  start(5);
  waitReady();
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
  EXPECT_EQ(published.count(), 1);
}

TEST_F(LibraryControllerTest, PagesBeyondAShrunkenTotalAreDropped) {
  start(500);
  waitReady();
  LibraryListState loaded = controller->state();
  loaded.pages[3] = {};
  loaded.pages[7] = {};
  controller->setState(loaded);
  await(database->customUpdate(QStringLiteral("UPDATE books SET deleted_at = 1 WHERE id >= ?"),
                               db::sqlArgs(QStringLiteral("b250")), {{QStringLiteral("books"), db::UpdateKind::update}}));
  browser->offsets.clear();
  await(controller->reload());
  EXPECT_EQ(controller->state().total, 250);
  EXPECT_EQ(keysOf(controller->state().pages), (QStringList{"0", "3"}));
  EXPECT_EQ(controller->state().pages.at(3).size(), 60u);
  EXPECT_EQ(browser->offsets, (std::vector<int>{0, 180}));
}

TEST_F(LibraryControllerTest, OnlyTheNewestOfTwoQuickQueryChangesPublishes) {
  start(10);
  waitReady();
  browser->holdNext = true;
  controller->applyQuery(LibraryQuery{.search = "Book 1"});
  ASSERT_EQ(browser->held.size(), 1u);
  controller->applyQuery(LibraryQuery{.search = "Book 2"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->state().refreshing; }, 5000));
  EXPECT_EQ(controller->state().total, 1);
  EXPECT_EQ(controller->state().pages.at(0).front().book.id, "b002");

  QSignalSpy published(controller.get(), &services::NotifierBase::changed);
  browser->held.front().complete({});
  QTest::qWait(50);
  EXPECT_EQ(published.count(), 0) << "the superseded reload drops its result";
  EXPECT_EQ(controller->state().pages.at(0).front().book.id, "b002");
}

TEST_F(LibraryControllerTest, FailuresGiveErrorFirstAndKeepReadyDataLater) {
  seed({book("a", "A")});
  browser = std::make_shared<GatedBrowser>(makeBrowser());
  browser->fail = true;
  controller = std::make_unique<OpenController>(browser, 10ms);
  waitReady();
  EXPECT_EQ(controller->state().load, LibraryLoad::error);
  EXPECT_TRUE(controller->state().error);

  browser->fail = false;
  await(controller->reload());
  ASSERT_EQ(controller->state().load, LibraryLoad::ready);
  EXPECT_FALSE(controller->state().error);
  browser->fail = true;
  await(controller->reload());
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
  controller->dispose();
  seed({book("later", "Later")});
  QTest::qWait(50);
  EXPECT_EQ(controller->state().total, 4);
}

}  // namespace
}  // namespace vn::desktoplibrary
