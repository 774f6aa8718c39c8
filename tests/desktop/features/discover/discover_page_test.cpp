// The Discover page offscreen over a real library database: the demo
// catalogue listed and searched, a book opened, downloaded after the folder
// question and added to the library; the catalogue sources down on a
// loopback server; rows, the featured book and result pages that fail, and
// their ways to try again; the problem pages of a book; and the texts the
// screens share.
#include "desktop/features/discover/discover_page.h"

#include "desktop/data/store/simulated_downloader.h"
#include "desktop/data/store/store_environment.h"
#include "desktop/data/store/store_front_page.h"
#include "desktop/features/discover/discover_book_page.h"
#include "desktop/features/discover/discover_book_tabs.h"
#include "desktop/features/discover/discover_card.h"
#include "desktop/features/discover/discover_copy.h"
#include "desktop/features/discover/discover_controls.h"
#include "desktop/features/discover/discover_downloads.h"
#include "shared/core/store/store_download_journal.h"
#include "desktop/features/discover/discover_front.h"
#include "desktop/features/discover/discover_results_grid.h"
#include "desktop/state/navigation.h"
#include "desktop/state/search_focus.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/text/vn_text_scale.h"
#include "desktop/ui/kit/text/vn_clamped_text.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/store/mock_catalog_source.h"
#include <gtest/gtest.h>

#include "tests/desktop/data/store/store_catalog_fixture.h"
#include "tests/desktop/features/library/screen_rig.h"
#include "tests/support/next_turn.h"
#include "tests/support/store/store_fixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QRegularExpression>

namespace vn::discover {
namespace {

using desktopstore::StoreEnvironment;
using namespace std::chrono_literals;
using store::test::ReceivedRequest;
using store::test::ScriptedAnswer;
using vn::test::waitUntil;

// Joins the screen rig to a whole store: environment() makes the catalogue, downloader, journal
// and settings, and build() hands them to the page as provider overrides. The journal, frontPage
// and catalogueFails fields are read while building and must be set before build(). The server's
// script, pickedFolder and the failing catalogue's flags can be changed afterwards.
class DiscoverPageTest : public store::test::ArchiveFixture {
 protected:
  vn::test::ScreenRig rig;
  // Runs on the fixture's hand-driven clock, so a download moves on when a test advances that
  // clock and stands still otherwise. That lets a test look at a download that has just started.
  std::shared_ptr<desktopstore::SimulatedStoreDownloader> downloader =
      std::make_shared<desktopstore::SimulatedStoreDownloader>(database, clock);
  // Empty stands for a folder picker closed without a choice.
  QString pickedFolder;
  // Counts how often the picker was opened, which tells a question declined in the dialog from one
  // that got as far as the picker.
  int picks = 0;
  // What the last run left unfinished.
  std::vector<store::StoreDownloadJournalEntry> journal;
  // The facade of the last environment made; it fails whole pages when told.
  std::shared_ptr<desktopstore::test::FailingCatalog> failing;
  bool catalogueFails = false;  // from the first page the page asks for
  // The rows the front page shows; by default the month's and the popular one.
  std::optional<desktopstore::StoreFrontPage> frontPage;

  // The demo catalogues, or the real sources on the loopback server.
  std::shared_ptr<StoreEnvironment> environment(bool archive) {
    auto env = std::make_shared<StoreEnvironment>();
    env->database = database;
    std::vector<std::shared_ptr<catalog::OpenLibraryProvider>> sources;
    if (archive) {
      // Both sources share one access object to the loopback server, so a single script answers
      // for the two of them and has to tell their requests apart itself.
      auto a = access();
      sources = {std::make_shared<catalog::LibriVoxProvider>(a), std::make_shared<catalog::InternetArchiveProvider>(a)};
    } else {
      // The demo catalogue has LibriVox alone, which is why the card lookups below can count on
      // that provider in the key.
      sources = {std::make_shared<store::MockOpenLibraryProvider>(
          "librivox", store::mockcatalogs::build("librivox", store::mockcatalogs::mockSeeds("lv-")), clock::systemClock())};
    }
    // The wrapper stands around the real repository, so a test can make whole catalogue calls
    // throw without touching the server, and can switch that on or off while the page is open.
    failing = std::make_shared<desktopstore::test::FailingCatalog>(std::make_shared<store::StoreRepository>(
        database, sources, std::make_shared<catalog::ProviderHealthTracker>(), clock::systemClock()));
    // Set before the page exists, so even its first request can fail.
    failing->fail = catalogueFails;
    env->catalog = failing;
    env->downloader = downloader;
    env->journal = std::make_shared<store::MemoryStoreDownloadJournal>(journal);
    env->settings = std::make_shared<desktopstore::MemoryStoreSettings>();
    return env;
  }
  DiscoverPage* build(bool archive = false, std::vector<services::Override> extra = {}) {
    auto env = environment(archive);
    // Two rows of the front page (the month's and the popular one) keep the page small.
    const std::vector<desktopstore::StoreRowSpec> rows = desktopstore::StoreCuration::frontPage(QDate(2026, 12, 1));
    // The date passed to the curation is fixed, so the month's row is the same whatever day the
    // tests run. The first row is given twice: as a row of the list and as the seasonal one that
    // the featured book belongs to.
    const desktopstore::StoreFrontPage front = frontPage.value_or(desktopstore::StoreFrontPage{{rows[0], rows[1]}, rows[0]});
    std::vector<services::Override> overrides{
        desktopstore::storeEnvironmentProvider.overrideWithValue(env),
        desktopstore::storeFrontPageProvider.overrideWithValue(front),
        desktopstore::storeControllerConfigProvider.overrideWithValue({0ms}),
        discoverCoverImagesProvider.overrideWithValue(false),
        discoverFolderPickerProvider.overrideWithValue([this]() -> QCoro::Task<std::optional<QString>> {
          // Runs each time the page asks for a folder and reads pickedFolder at that moment, so
          // one test can first decline and later choose.
          ++picks;
          co_return pickedFolder.isEmpty() ? std::nullopt : std::optional<QString>(pickedFolder);
        })};
    overrides.insert(overrides.end(), extra.begin(), extra.end());
    rig.build(std::move(overrides), {1280, 900});
    return rig.show(new DiscoverPage(*rig.registry));
  }
  // Returns a value, so it can record a failure but not end the test: after 15 s without the
  // widget it gives null, with the missing key in the message.
  QWidget* waitFor(const QString& key) {
    QWidget* found = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (found = rig.shown(key)) != nullptr; }, 15s)) << key.toStdString();
    return found;
  }
  // A catalogue card on screen.
  QWidget* card() const {
    for (QWidget* w : rig.window->findChildren<QWidget*>(QRegularExpression("^discover-card-librivox/"))) {
      // Cards of a list that waits behind an open book are still children of the window, so being
      // found is not enough.
      if (w->isVisibleTo(rig.window.get())) return w;
    }
    return nullptr;
  }
  // A shown widget of that key in any window (flyouts are windows of their own).
  static QWidget* shownAnywhere(const QString& key) {
    for (QWidget* w : QApplication::allWidgets()) {
      // Asks isVisible and not isVisibleTo, as these widgets share no parent window to ask about.
      if (w->objectName() == key && w->isVisible()) return w;
    }
    return nullptr;
  }
  static void click(QWidget* w) {
    // Ends this helper and not the calling test, which goes on with the failure recorded. That
    // makes it fine to pass the result of waitFor() or shown() straight in.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  // A catalogue book already in the library, its length unknown.
  QString addDownloadedBook() {
    const QString id = QStringLiteral("book-emma");
    vn::test::await(database->insert(database->books(),
                                     db::BooksCompanion::insert(id, "Emma", "emma.mp3", 0, QDateTime::currentDateTimeUtc())));
    // The provider and source id together make the key librivox/emma_lv, under which the
    // downloaded row shows its card. The insert above does not set them, nor the ready state. The
    // table is named beside the SQL for whatever follows changes to books.
    vn::test::await(database->customUpdate(
        "UPDATE books SET source_provider = 'librivox', source_id = 'emma_lv', audio_import_state = 'ready' WHERE id = ?",
        db::sqlArgs(id), {{QStringLiteral("books"), db::UpdateKind::update}}));
    return id;
  }
  // Answers with one book, under a different id for each source, so the two catalogues do not
  // return the same item.
  static ScriptedAnswer tales(const ReceivedRequest& r) {
    return ScriptedAnswer{200, {}, store::test::searchAnswer(nlohmann::json::array({store::test::archiveDoc(
                                                                 store::test::isLibriVoxSearch(r) ? "lv_1" : "ia_1", "Tales")}),
                                                             1)};
  }
  // Lets the simulated downloader run on the hand-driven clock.
  bool runDownloads(const std::function<bool()>& done) {
    // Up to 200 steps of 100 ms, so at most 20 s pass on the fixture's clock while hardly any real
    // time does. Events run between the steps so that each advance can have its effect before the
    // next.
    for (int i = 0; i < 200 && !done(); ++i) {
      clock->advance(100ms);
      QCoreApplication::processEvents();
    }
    // Work that does not follow that clock gets up to 2 s of real time to finish.
    return waitUntil(done, 2s);
  }
};

// The page's cases in a few groups of about the same length, each a CTest test of its own: one
// process for all of them runs for a quarter of a minute, and one a case starts the page's
// program twenty times.
class DiscoverFrontTest : public DiscoverPageTest {};
class DiscoverResultsTest : public DiscoverPageTest {};
class DiscoverDownloadTest : public DiscoverPageTest {};
class DiscoverBookPageTest : public DiscoverPageTest {};

// One long walk in which each part starts from where the last one ended: a search, a row's full
// list, a book, a declined and then an accepted folder question, the finished download and the
// list of downloads.
TEST_F(DiscoverPageTest, ABookFoundInTheListIsDownloadedAfterTheFolderQuestionAndOpensInTheLibrary) {
  DiscoverPage* page = build();
  waitFor("discover-front");
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }, 15s)) << "the front page's rows show catalogue books";
  // The app's search key goes to whatever is registered here, so the page has to register its own
  // field.
  EXPECT_EQ(rig.registry->read(state::searchFocusProvider)->target(), page->searchEdit());

  // Searching: the field drives the query, Esc clears it.
  QTest::keyClicks(page->searchEdit(), "zqx");
  waitFor("results-empty");
  EXPECT_EQ(rig.shown("results-back"), nullptr) << "a typed search has no way back but Esc";
  EXPECT_EQ(rig.shown("results-clear-filters"), nullptr) << "search text alone offers no Clear filters";
  // The filter is set on the controller, so this part does not depend on the menus. It is the
  // filter, and not the text, that must bring up the clear button.
  auto browse = rig.registry->notifier(desktopstore::storeBrowseControllerProvider);
  browse->setLanguage(catalog::LibraryLanguage::german);
  click(waitFor("results-clear-filters"));
  // Clearing takes out the language and, as checked next, leaves the typed text alone.
  ASSERT_TRUE(waitUntil([&] {
    return !rig.registry->read(desktopstore::storeBrowseControllerProvider).query.filters().language.has_value();
  }));
  EXPECT_EQ(rig.registry->read(desktopstore::storeBrowseControllerProvider).query.search(), "zqx") << "the text stays";
  ASSERT_TRUE(waitUntil([&] { return rig.shown("results-empty") && !rig.shown("results-clear-filters"); }));
  // Emptying the field is also the way out of the results: with no text and no filter the front
  // page returns.
  QTest::keyClick(page->searchEdit(), Qt::Key_Escape);
  EXPECT_TRUE(page->searchEdit()->text().isEmpty());
  waitFor("discover-front");

  // "See all" of a row shows its books as results, with the way back.
  click(waitFor("row-see-all-popular"));
  // The row's first page, shown as a grid whose cards are built as they come into view.
  desktopstore::StoreBrowseState browsed;
  const auto settledGrid = [&]() -> ResultsGridView* {
    // Kept outside the lambda, so the count checked further down belongs to the same state that
    // the grid was found settled with.
    browsed = rig.registry->read(desktopstore::storeBrowseControllerProvider);
    auto* grid = static_cast<ResultsGridView*>(rig.shown("results-grid"));
    // Four conditions, since each can hold while another does not: the state may be ready while a
    // refresh runs, and the grid may lag behind the state or have no cards built yet. A null grid
    // is caught before its methods are called.
    const bool settled = browsed.load == desktopstore::StoreLoad::ready && !browsed.refreshing && grid &&
                         grid->count() == int(browsed.items.size()) && grid->builtCount() > 0;
    return settled ? grid : nullptr;
  };
  ASSERT_TRUE(waitUntil([&] { return settledGrid() != nullptr; }, 15s));
  EXPECT_LE(settledGrid()->builtCount(), settledGrid()->count());
  EXPECT_EQ(waitFor("results-back")->toolTip(), "Back to Discover (Esc)");
  EXPECT_TRUE(waitUntil([&] {
    auto* title = static_cast<kit::VnClampedText*>(rig.shown("results-title"));
    return title && title->text() == "Popular on LibriVox";
  })) << "the row's own title";
  // The count is compared where the catalogue gave an exact total; an estimate has other wording.
  if (browsed.total && !browsed.totalApproximate) {
    auto* count = static_cast<QLabel*>(rig.shown("results-count"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), DiscoverCopy::count(*browsed.total));
  }
  click(waitFor("results-back"));
  waitFor("discover-front");
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }, 15s));

  // Open a book, press Download: the folder question comes first.
  click(card());
  waitFor("discover-book-header");
  EXPECT_FALSE(rig.shown("discover-page")) << "the list waits offstage";
  // No folder is stored yet, so the press leads to the question and not to a download.
  click(waitFor("download-tile"));
  waitFor("discover-folder-dialog");
  click(rig.shown("discover-folder-cancel"));
  ASSERT_TRUE(waitUntil([&] { return !rig.shown("discover-folder-dialog"); }));
  // The picker opens after "Choose" in the dialog, so cancelling the dialog must leave it
  // uncalled.
  EXPECT_EQ(picks, 0);
  EXPECT_TRUE(rig.registry->read(desktopstore::storeDownloadsProvider).downloads.empty()) << "declined: nothing starts";

  // Declining stored nothing, so the second press asks the same question again; this time the
  // picker has an answer.
  pickedFolder = dir.path();
  click(waitFor("download-tile"));
  click(waitFor("discover-folder-choose"));
  waitFor("download-tile-progress");
  // The title's button waits with the list under the open book.
  auto* downloads = static_cast<DownloadsButton*>(rig.find("discover-downloads"));
  ASSERT_NE(downloads, nullptr);
  ASSERT_TRUE(downloads->ringPercent().has_value()) << "a running download shows the ring";
  const double overall = rig.registry->read(desktopstore::storeDownloadsProvider).overallFraction();
  EXPECT_LT(overall, 0.05) << "just started";
  // The ring has a floor of 1 percent. At an overall 0.002 it would be 0.2 and is drawn as 1,
  // while 0.04 gives 4. The spoken label below uses the true fraction.
  EXPECT_DOUBLE_EQ(*downloads->ringPercent(), std::max(1.0, overall * 100)) << "near 0 % a sliver still shows";
  EXPECT_EQ(downloads->accessibleName(), "Downloads, " + DiscoverCopy::percent(overall));
  EXPECT_EQ(downloads->toolTip(), downloads->accessibleName());
  // The button itself is 40 pixels high; the rest is the room that kRingExtent takes above and
  // below it.
  EXPECT_EQ(downloads->sizeHint().height(), 40 + 2 * int(kit::VnPressable::kRingExtent));
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(rig.registry->read(desktopstore::storeDownloadFolderProvider), pickedFolder);
  EXPECT_EQ(downloader->folders.size(), 1u) << "the one press started the download once the folder was chosen";

  // The Open button appears once the book is in the library, so waiting for it covers the whole
  // download and the import after it.
  ASSERT_TRUE(runDownloads([&] { return rig.shown("download-tile-library") != nullptr; }));
  const auto books = vn::test::await(db::BookDao(*database).listLiveBooks());
  // Asserted before front() is used below, and proof that the download made one book and not two.
  ASSERT_EQ(books.size(), 1u);
  click(rig.shown("download-tile-library"));
  const state::AppRoute top = rig.registry->read(state::navigationProvider).back();
  ASSERT_TRUE(std::holds_alternative<state::BookRoute>(top));
  EXPECT_EQ(std::get<state::BookRoute>(top).bookId, books.front().id);

  // Escape closes the book; the list is back where it was.
  QTest::keyClick(rig.shown("discover-book"), Qt::Key_Escape);
  waitFor("discover-page");
  EXPECT_FALSE(rig.registry->read(discoverOpenProvider).has_value());
  EXPECT_EQ(waitFor("discover-downloads")->accessibleName(), "Downloads") << "one finished download";
  // This is the pointer taken while the book was open: the button was kept, not rebuilt, and has
  // dropped its ring.
  EXPECT_FALSE(downloads->ringPercent().has_value());
  EXPECT_FALSE(downloads->warns());

  // The list: the finished download, "Clear finished", and Open closing the list first.
  click(waitFor("discover-downloads"));
  QWidget* flyout = nullptr;
  // The flyout is a window of its own, so a search inside the rig's window would miss it.
  ASSERT_TRUE(waitUntil([&] { return (flyout = shownAnywhere("discover-downloads-flyout")) != nullptr; }));
  EXPECT_EQ(flyout->width(), 380);
  EXPECT_NE(flyout->findChild<QWidget*>("downloads-clear-finished"), nullptr);
  const QList<QWidget*> rows = flyout->findChildren<QWidget*>(QRegularExpression("^download-row-librivox/"));
  // Guards rows.front() as well as saying that the finished download is listed once.
  ASSERT_EQ(rows.size(), 1);
  QWidget* row = rows.front();
  EXPECT_EQ(row->findChild<QWidget*>("download-row-line")->accessibleName(), "In your library");
  // The flyout floats above the page, so it has to close before the library's book page can be
  // seen.
  click(row->findChild<QWidget*>("download-open"));
  EXPECT_TRUE(waitUntil([&] { return shownAnywhere("discover-downloads-flyout") == nullptr; })) << "the list closed";
  const state::AppRoute opened = rig.registry->read(state::navigationProvider).back();
  ASSERT_TRUE(std::holds_alternative<state::BookRoute>(opened));
  EXPECT_EQ(std::get<state::BookRoute>(opened).bookId, books.front().id);
}

TEST_F(DiscoverFrontTest, WithBothSourcesDownTheOfflineBlockShowsAndTheFiltersAreDimmed) {
  // The one script answers both sources, and the database holds no earlier answers to fall back
  // on, so the whole front page has nothing to show.
  script = [](const ReceivedRequest&) { return ScriptedAnswer{503, {}, "down"}; };
  DiscoverPage* page = build(true);
  waitFor("discover-offline");
  EXPECT_FALSE(page->searchEdit()->isEnabled());
  ASSERT_NE(rig.shown("discover-retry"), nullptr);

  // Changes the answers to later requests alone. The page stays as it is until the retry asks
  // again.
  script = tales;
  click(rig.shown("discover-retry"));
  waitFor("discover-front");
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }, 15s)) << "every row loaded again";
  EXPECT_TRUE(page->searchEdit()->isEnabled());
}

TEST_F(DiscoverFrontTest, TheOfflineBlockSaysTheInternetIsMissingOnlyWhenNoCatalogueWasReached) {
  // A port nothing listens on: no catalogue can be reached at all.
  {
    // Listening without a port number takes a free one from the system. The server goes at the end
    // of this block, so the address is one that refuses connections instead of a guess that some
    // other program might be using.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    host = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
  }
  build(true);
  waitFor("discover-offline");
  EXPECT_EQ(rig.texts("discover-panel-title"), QStringList{"Discover needs the internet"});
}

TEST_F(DiscoverFrontTest, CataloguesThatAnsweredBadlyAreSaidNotToRespondNotToBeOffline) {
  // An error status, an answer too large to read and one that stops coming
  // past the time allowed: the server was reached each time.
  const QByteArray huge(11 * 1024 * 1024, 'x');
  const auto silent = [](const ReceivedRequest&) {
    ScriptedAnswer answer{200, {}, QByteArray(64, 'x')};
    // The body stays unfinished and the connection stays open, so it is the client's own time
    // limit that ends this request.
    answer.stopAfter = 0;
    answer.stall = true;
    return answer;
  };
  // Each case has to end in the same words. What they share is that a server was reached, so none
  // of them may blame the internet connection.
  const std::pair<const char*, std::function<ScriptedAnswer(const ReceivedRequest&)>> cases[] = {
      {"a server error", [](const ReceivedRequest&) { return ScriptedAnswer{500, {}, "broken"}; }},
      {"an 11 MB answer", [huge](const ReceivedRequest&) { return ScriptedAnswer{200, {}, huge}; }},
      {"an answer too slow", silent},
  };
  for (const auto& [what, answer] : cases) {
    SCOPED_TRACE(what);
    script = answer;
    build(true);
    waitFor("discover-offline");
    EXPECT_TRUE(waitUntil([&] {
      return rig.texts("discover-panel-title") == QStringList{"LibriVox and Internet Archive didn't respond"};
    })) << rig.texts("discover-panel-title").join('|').toStdString();
    // The window goes before the registry, because the page holds a reference to the registry. The
    // next pass builds both again.
    rig.window.reset();
    rig.registry.reset();
  }
}

TEST_F(DiscoverFrontTest, RowsFromTheSavedCopySayTheAppIsOfflineAboveTheDownloadedBooks) {
  // The first answers have to succeed: they are what the saved copy is later made of.
  script = tales;
  build(true);
  waitFor("discover-front");
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }, 15s)) << "the rows answered live";
  EXPECT_EQ(rig.shown("discover-saved-copy"), nullptr);
  EXPECT_EQ(rig.shown("discover-downloaded-row"), nullptr) << "live rows have no downloaded row above them";
  // Added after the live rows were checked, so that the downloaded row comes with the loss of the
  // sources.
  const QString bookId = addDownloadedBook();

  // Both sources go down: the rows come back from the copy the first answers left.
  script = [](const ReceivedRequest&) { return ScriptedAnswer{503, {}, "down"}; };
  // Asks for the front page's rows again, now that both sources answer with errors.
  retryFront(*rig.registry);
  waitFor("discover-saved-copy");
  EXPECT_NE(rig.shown("saved-copy-retry"), nullptr);
  QWidget* downloaded = waitFor("discover-downloaded-row");
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; })) << "the saved rows still list their books";
  QWidget* book = nullptr;
  // The row may stand before its cards do, so the card is waited for on its own.
  ASSERT_TRUE(waitUntil([&] { return (book = downloaded->findChild<QWidget*>("discover-card-librivox/emma_lv")) != nullptr; }));
  auto* status = book->findChild<QLabel*>("downloaded-status");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), "In your library") << "no known length";
  click(book);
  const state::AppRoute top = rig.registry->read(state::navigationProvider).back();
  ASSERT_TRUE(std::holds_alternative<state::BookRoute>(top));
  EXPECT_EQ(std::get<state::BookRoute>(top).bookId, bookId);
  EXPECT_EQ(std::get<state::BookRoute>(top).tab, state::BookTab::chapters);
}

TEST_F(DiscoverFrontTest, TheOfflineBlockKeepsTheDownloadedBooksUnderIt) {
  script = [](const ReceivedRequest&) { return ScriptedAnswer{503, {}, "down"}; };
  // In the database before the page is built. No saved answers exist here, so unlike the test
  // before, the rows cannot come back and the downloaded row stands under the offline block.
  addDownloadedBook();
  build(true);
  waitFor("discover-offline");
  QWidget* downloaded = waitFor("discover-downloaded-row");
  EXPECT_TRUE(waitUntil([&] { return downloaded->findChild<QWidget*>("discover-card-librivox/emma_lv") != nullptr; }));
}

TEST_F(DiscoverFrontTest, TheFeaturedBookStandsAboveItsRowAndNotAgainInIt) {
  build();
  waitFor("discover-hero");
  const auto featured = rig.registry->read(desktopstore::storeFeaturedProvider);
  // Two layers: the outer value is there once loading is done, and the inner one if a book was
  // found to feature. Both are needed before the item can be read.
  ASSERT_TRUE(featured.value && *featured.value);
  // The strip is built again as its row and the featured book arrive: look it up each time.
  const auto strip = [&] { return rig.shown("discover-featured"); };
  ASSERT_TRUE(waitUntil([&] {
    return strip() && !strip()->findChildren<QWidget*>(QRegularExpression("^discover-card-")).isEmpty();
  }));
  // The hero already shows this book, so the strip below must leave it out; the wait above made
  // sure that the strip has other cards.
  EXPECT_EQ(strip()->findChild<QWidget*>("discover-card-" + (*featured.value)->item.key()), nullptr);
  EXPECT_EQ(rig.shown("hero-details"), nullptr) << "the wide hero has its description instead";
  // One pixel below 1000, where the hero gives up its description and offers a details button
  // instead.
  rig.window->resize(999, 900);
  waitFor("hero-details");
}

TEST_F(DiscoverPageTest, TheFiltersMoveUnderTheFieldWhenItWouldKeepLessThan280Pixels) {
  DiscoverPage* page = build();
  waitFor("discover-front");
  qreal menus = 0;
  // The texts the three menus show when the page opens, as each menu is as wide as its own text.
  for (const QString& label : {QStringLiteral("LibriVox"), QStringLiteral("Any language"), QStringLiteral("Any length")}) {
    menus += discoverMenuWidth(label);
  }
  const int gutter = int(kit::ShellMetrics::of(page).gutter());
  // The narrowest window that should still keep one row, added up from measured menu widths and
  // the page's own gutter, so it holds whatever font the machine uses. The 280 is the room the
  // search field must keep.
  const int fits = int(std::ceil(menus)) + 24 + 280 + 2 * gutter + 4;
  rig.window->resize(fits, 900);
  waitFor("discover-filters-one-row");
  auto controller = rig.registry->notifier(desktopstore::storeBrowseControllerProvider);
  // "Internet Archive" is a longer text than "LibriVox", so the source menu grows and the field
  // would fall under its 280 pixels at the same window width. Going back to LibriVox must undo the
  // move.
  controller->setProvider(store::StoreProviderFilter::internetArchive);
  waitFor("discover-filters-two-rows");
  controller->setProvider(store::StoreProviderFilter::librivox);
  waitFor("discover-filters-one-row");
  // Larger text widens the menus too. The scale applies until the end of the test.
  const kit::ScopedTextScale larger(1.5);
  // One pixel wider than before, since resizing a window to the size it already has causes no
  // resize event, and the page would not lay itself out again.
  rig.window->resize(fits + 1, 900);
  waitFor("discover-filters-two-rows");
}

TEST_F(DiscoverResultsTest, TheHeadShortensItsTextsBelowOneThousandPixelsAndTypingNeverMovesIt) {
  DiscoverPage* page = build();
  waitFor("discover-front");
  // Both widgets are looked up once and read in later steps, so the page must keep them while its
  // width and its texts change.
  auto* subtitle = rig.find<QLabel>("discover-subtitle");
  QWidget* field = rig.find("discover-search");
  struct Case {
    int width;
    const char* subtitle;
    const char* placeholder;
    bool hint;
  };
  // The two widths stand on either side of the limit: 999 is still narrow and 1000 is already
  // wide.
  for (const Case& c : {Case{999, "Free audiobooks from LibriVox and Internet Archive.", "Search", false},
                        Case{1000, "Free public-domain audiobooks from LibriVox and Internet Archive.",
                             "Search LibriVox and Internet Archive", true}}) {
    rig.window->resize(c.width, 900);
    // The page receives its new width from the layout after the window has changed, so the texts
    // are read once it has arrived.
    ASSERT_TRUE(waitUntil([&] { return page->width() == c.width; }));
    EXPECT_EQ(subtitle->text(), c.subtitle) << c.width;
    EXPECT_EQ(page->searchEdit()->placeholderText(), c.placeholder) << c.width;
    EXPECT_EQ(rig.shown("discover-search-hint") != nullptr, c.hint) << c.width;
  }
  // Taken at the wide size while the field is empty, as the measure for the state after typing.
  const int height = field->height();
  // Measured against the window and not the parent, so a move of anything above the filters would
  // be seen as well.
  const int filters = rig.find("filter-source")->mapTo(rig.window.get(), QPoint(0, 0)).y();
  QTest::keyClicks(page->searchEdit(), "tales");
  ASSERT_TRUE(waitUntil([&] { return rig.shown("discover-search-clear") != nullptr; }));
  // The clear button is there now; a layout pass that it caused has to run before the heights are
  // compared.
  QApplication::processEvents();
  EXPECT_EQ(field->height(), height) << "the clear button fits the field";
  EXPECT_EQ(rig.find("filter-source")->mapTo(rig.window.get(), QPoint(0, 0)).y(), filters);
}

TEST_F(DiscoverPageTest, AChosenTabOrMenuKeepsTheFocusAndTheResultsStartAtTheTop) {
  build();
  waitFor("discover-front");
  // A QPointer turns null when its widget is deleted. That is how the test tells a tab updated in
  // place from one that was replaced by a new tab with the same look.
  QPointer<QWidget> fiction = waitFor("genre-fiction");
  QPointer<QWidget> source = waitFor("filter-source");
  fiction->setFocus(Qt::TabFocusReason);
  // The keyboard chooses the tab, so the focus is on it beforehand and has to be there afterwards.
  QTest::keyClick(fiction, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return rig.shown("results-title") != nullptr; }));
  ASSERT_FALSE(fiction.isNull()) << "the tab was updated in place";
  EXPECT_TRUE(static_cast<CategoryTab*>(fiction.data())->selected());
  EXPECT_FALSE(static_cast<CategoryTab*>(waitFor("genre-all"))->selected());
  EXPECT_EQ(QApplication::focusWidget(), fiction.data());
  // The results take the place of the front page in the same scroll area and must not take over a
  // scroll position.
  EXPECT_EQ(static_cast<QScrollArea*>(waitFor("discover-page"))->verticalScrollBar()->value(), 0);

  rig.registry->notifier(desktopstore::storeBrowseControllerProvider)->setProvider(store::StoreProviderFilter::all);
  // Read through the pointer found before the change: the menu button itself has to take on the
  // new value.
  ASSERT_TRUE(waitUntil([&] { return static_cast<DiscoverMenuButton*>(source.data())->value() == "Both sources"; }));
  EXPECT_EQ(source->accessibleName(), "Source: Both sources");
}

TEST_F(DiscoverDownloadTest, TheHerosInlineControlDownloadsAndNamesItsSizeAsTheLookAsks) {
  build();
  waitFor("discover-hero");
  const auto featured = rig.registry->read(desktopstore::storeFeaturedProvider);
  // The detail is needed as well as the item, because the size on the button is worked out from
  // it.
  ASSERT_TRUE(featured.value && *featured.value && (*featured.value)->detail);
  const store::StoreItem item = (*featured.value)->item;
  const store::StoreDetail detail = *(*featured.value)->detail;
  const std::optional<QString> size = DiscoverCopy::size(detail.estimatedBytes());
  ASSERT_TRUE(size.has_value());
  auto labelOf = [](QWidget* w) { return w ? w->accessibleName() : QString(); };
  struct Case {
    DownloadInline::Look look;
    std::optional<store::StoreDetail> detail;
    QString label;
  };
  // The same item in three ways: the full look puts "Download" before the size, the compact look
  // shows the size alone, and without a detail there is no size to show, so the compact look falls
  // back to "Download".
  for (const Case& c : {Case{{true, false, false, 72}, detail, "Download, " + *size}, Case{{false, true, true, 44}, detail, *size},
                        Case{{false, true, true, 44}, std::nullopt, "Download"}}) {
    // Made on the stack without a parent, so it is gone at the end of each pass and does not get
    // mixed up with the hero's own control.
    DownloadInline control(*rig.registry, item, c.detail, c.look);
    EXPECT_EQ(labelOf(control.findChild<QWidget*>("download-" + item.key())), c.label);
  }

  // The hero's own control: the bar while it runs, then the next unowned book is featured.
  vn::test::await(rig.registry->notifier(desktopstore::storeDownloadFolderProvider)->set(dir.path()));
  // The folder was stored just above, so the press starts the download with no folder question in
  // between.
  QWidget* hero = waitFor("discover-hero");
  click(hero->findChild<QWidget*>("download-" + item.key()));
  ASSERT_TRUE(waitUntil([&] { return rig.shown("download-inline-progress") != nullptr; }));
  // The pressed button went with the rebuild; the focus stayed in the control, on its new buttons.
  ASSERT_TRUE(waitUntil([&] {
    QWidget* focused = QApplication::focusWidget();
    // Looked up again on each try: the hero is rebuilt when the download starts, and an earlier
    // pointer could be to a deleted widget.
    QWidget* now = rig.shown("discover-hero");
    QWidget* control = now ? now->findChild<QWidget*>("download-inline-" + item.key()) : nullptr;
    // The focus may be on any of the control's new buttons. What matters is that it did not leave
    // the control along with the button that was pressed.
    return focused && control && control->isAncestorOf(focused);
  })) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
  ASSERT_TRUE(runDownloads([&] {
    // The end is seen in the featured book and not in the download: once the book is in the
    // library, another one has to take its place.
    const auto now = rig.registry->read(desktopstore::storeFeaturedProvider);
    return now.value && *now.value && (*now.value)->item.key() != item.key();
  })) << "an owned book is no longer the featured one";
  EXPECT_EQ(vn::test::await(db::BookDao(*database).listLiveBooks()).size(), 1u);
}

TEST_F(DiscoverBookPageTest, AnOpenBookTakesTheSidebarsRoomAndGivesItBackUnlessTheUserChoseMeanwhile) {
  build();
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }, 15s));
  // The object name is a fixed prefix and the item's key. Cutting the prefix leaves the
  // provider/id form that openDiscoverBook() takes.
  const QString key = card()->objectName().mid(QStringLiteral("discover-card-").size());
  auto sidebar = [&] { return rig.registry->read(state::sidebarOverrideProvider); };
  openDiscoverBook(*rig.registry, key);
  // A null pointer means that no override is in force and the sidebar follows its usual rule.
  ASSERT_TRUE(waitUntil([&] { return sidebar() != nullptr; }));
  EXPECT_FALSE(sidebar()->expanded);
  EXPECT_TRUE(sidebar()->mode.isEmpty()) << "the wide window's sidebar";
  rig.registry->notifier(discoverOpenProvider)->close();
  ASSERT_TRUE(waitUntil([&] { return sidebar() == nullptr; })) << "closing gives the sidebar back";

  openDiscoverBook(*rig.registry, key);
  ASSERT_TRUE(waitUntil([&] { return sidebar() != nullptr; }));
  const auto chosen = std::make_shared<const state::SidebarOverride>(state::SidebarOverride{QString(), true});
  // Replaces the page's override while the book is open, as the user does by unfolding the
  // sidebar. Closing the book must notice that the override is no longer its own.
  rig.registry->notifier(state::sidebarOverrideProvider)->set(chosen);
  rig.registry->notifier(discoverOpenProvider)->close();
  waitFor("discover-page");
  // Nothing should happen here, so there is no condition to wait for. The loop gives a wrong
  // restore the turns in which it would show.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();  // the restore runs on the next turn
  // Compares pointers, so another override with the same contents would fail as well.
  EXPECT_EQ(sidebar(), chosen) << "the user's own choice stays";
}

TEST_F(DiscoverBookPageTest, AnotherRecordingInTheOpenPageStartsAtItsFirstTabAndTopWhileThePageKeepsItsFocus) {
  build();
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }, 15s));
  QStringList keys;
  for (QWidget* w : rig.window->findChildren<QWidget*>(QRegularExpression("^discover-card-librivox/"))) {
    const QString key = w->objectName().mid(QStringLiteral("discover-card-").size());
    // The same book can stand in two rows of the front page, and the test needs two different
    // recordings.
    if (!keys.contains(key)) keys << key;
  }
  ASSERT_GE(keys.size(), 2);
  // A low window makes the book page taller than its view, so there is something to scroll.
  rig.window->resize(1280, 520);
  openDiscoverBook(*rig.registry, keys[0]);
  waitFor(QStringLiteral("discover-book-") + keys[0]);
  ASSERT_TRUE(waitUntil([&] { return rig.shown("discover-book-tabs") && rig.registry->read(state::sidebarOverrideProvider); }));
  // Kept to compare by pointer later: opening a second recording must not put a new override in
  // place of this one.
  const auto override = rig.registry->read(state::sidebarOverrideProvider);
  // The pointer would turn null if the page were rebuilt for the second recording, and the
  // comparison below would fail.
  QPointer<DiscoverBookPage> page = dynamic_cast<DiscoverBookPage*>(rig.shown("discover-book"));
  ASSERT_TRUE(page);
  auto* tabs = dynamic_cast<DiscoverBookTabs*>(rig.shown("discover-book-tabs"));
  tabs->select(DiscoverBookTab::about);
  // The focus is put on a tab of the first recording, a widget that will not survive the change of
  // content.
  rig.shown("discover-tab-about")->setFocus(Qt::TabFocusReason);
  // The loaded content is the scrolling page itself.
  const auto scrollOf = [&](const QString& key) { return dynamic_cast<kit::VnScrollPage*>(rig.shown("discover-book-" + key)); };
  auto* scroll = scrollOf(keys[0]);
  ASSERT_NE(scroll, nullptr);
  // The scroll range is zero until the content has been laid out. Setting a position before that
  // would do nothing, and the check for the top at the end would prove nothing.
  ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());

  // Opened while the first is still open, without closing it in between.
  openDiscoverBook(*rig.registry, keys[1]);
  waitFor(QStringLiteral("discover-book-") + keys[1]);
  ASSERT_TRUE(waitUntil([&] { return rig.shown("discover-book-tabs") != nullptr; }));
  EXPECT_EQ(page.data(), rig.shown("discover-book")) << "the same page shows the other recording";
  // The tab that had the focus belonged to the old content. The focus has to land on the page, so
  // that keys such as Esc still reach it.
  EXPECT_EQ(QApplication::focusWidget(), page.data()) << "the focus stays with the page";
  EXPECT_EQ(rig.registry->read(state::sidebarOverrideProvider), override) << "no new sidebar override";
  // The first recording was left on its About tab; the choice must not carry over.
  EXPECT_EQ(dynamic_cast<DiscoverBookTabs*>(rig.shown("discover-book-tabs"))->current(), DiscoverBookTab::sections);
  auto* fresh = scrollOf(keys[1]);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->verticalScrollBar()->value(), 0) << "the other recording starts at the top";
}

TEST_F(DiscoverBookPageTest, ABookTheCatalogueCannotShowGetsItsProblemPage) {
  build();
  struct Case {
    QString key;
    QString page;
    bool retry;
  };
  for (const Case& c : {Case{"librivox/lv-no-such-book", "discover-book-notFound", false}}) {
    openDiscoverBook(*rig.registry, c.key);
    QWidget* problem = waitFor(c.page);
    ASSERT_NE(problem, nullptr);
    // A book that does not exist will not appear on a second try, so this page offers the way back
    // and no retry.
    EXPECT_EQ(rig.shown("discover-book-retry") != nullptr, c.retry) << c.page.toStdString();
    click(rig.shown("discover-book-problem-back"));
    waitFor("discover-page");
  }
  // A malformed reference only navigates.
  openDiscoverBook(*rig.registry, "librivox/");
  // The key has a provider but no id after the slash. Nothing is opened, yet the app still goes to
  // the Discover tab.
  EXPECT_FALSE(rig.registry->read(discoverOpenProvider).has_value());
  EXPECT_EQ(std::get<state::TabRoute>(rig.registry->read(state::navigationProvider).back()).destination,
            state::Destination::discover);
}

TEST_F(DiscoverDownloadTest, ADownloadTheLastRunLeftResumesShortlyAfterLaunchUnlessTheHookWentFirst) {
  const store::StoreItemRef ref{"librivox", "lv-gen-3"};
  // Has to be filled before build(), which hands it to the journal that the downloads are restored
  // from.
  journal = {{ref, "The Book", "Anon", "", 1, std::nullopt}};
  // The delay is long enough to look at the interrupted download, and to throw one hook away,
  // before the download would resume.
  build(false, {discoverResumeDelayProvider.overrideWithValue(std::chrono::milliseconds(300))});
  vn::test::await(rig.registry->notifier(desktopstore::storeDownloadFolderProvider)->set(dir.path()));
  const auto status = [&] {
    // A book without a download gives an empty status instead of being dereferenced.
    const auto d = rig.registry->read(desktopstore::storeDownloadsProvider).of(ref);
    return d ? std::optional(d->status) : std::nullopt;
  };
  ASSERT_EQ(status(), desktopstore::StoreDownloadStatus::interrupted) << "restored from the journal";
  // A hook disposed before its delay resumes nothing: the timer it holds goes with it.
  QPointer<QTimer> disposed(static_cast<QTimer*>(rig.registry->read(discoverLaunchHookProvider).get()));
  // Reading the provider made the hook, and its value is the timer. The QPointer does not keep the
  // timer alive, so it shows when the registry has let it go.
  ASSERT_FALSE(disposed.isNull());
  rig.registry->invalidate(discoverLaunchHookProvider);
  // One turn of the event loop, so that the release of the old hook has taken place before it is
  // checked.
  ASSERT_TRUE(vn::test::nextTurn());
  EXPECT_TRUE(disposed.isNull()) << "a disposed hook keeps no timer running";
  EXPECT_EQ(status(), desktopstore::StoreDownloadStatus::interrupted);
  // One kept alive resumes the download once the delay has passed, and not before.
  QElapsedTimer since;
  // Started before the hook is made, so the time measured cannot come out shorter than the timer's
  // own.
  since.start();
  // Holding the value keeps the hook in use; the disposed one above showed what happens without
  // it.
  const auto hook = rig.registry->read(discoverLaunchHookProvider);
  ASSERT_TRUE(waitUntil([&] { return status() != desktopstore::StoreDownloadStatus::interrupted; }, 5s));
  // A coarse timer may come due up to a twentieth early.
  EXPECT_GE(since.elapsed(), 285) << "not before the delay";
  // Past its detail (the catalogue call that resuming makes), so nothing is in flight when the test ends.
  EXPECT_TRUE(waitUntil([&] {
    return status() == desktopstore::StoreDownloadStatus::queued || status() == desktopstore::StoreDownloadStatus::downloading;
  }, 5s));
}

TEST_F(DiscoverBookPageTest, TheBookPagesProblemsOfferTryAgainOnlyWhereItCanHelp) {
  int status = 503;
  QByteArray body = "down";
  // The lambda holds status and body by reference, so each case changes the answer just by
  // assigning them. Searches still get their normal answer; the book's own page is what fails.
  script = [&](const ReceivedRequest& r) {
    if (r.target.startsWith("/metadata/")) return ScriptedAnswer{status, {}, body};
    return tales(r);
  };
  build(true);
  struct Case {
    int status;
    QByteArray body;
    QString page, title, text;
    bool retry;
  };
  // Three kinds of problem: a 503 without a saved copy reads as offline and may pass, an answer
  // that is not JSON may be better next time, and a 404 says that the book is gone, so asking
  // again is not offered.
  for (const Case& c :
       {Case{503, "down", "discover-book-offline", "This page needs the internet",
             "Varnolet can't reach LibriVox right now and has no saved copy of this book's page.", true},
        Case{200, "{not json", "discover-book-failed", "This page didn't load",
             "The catalogue sent an answer Varnolet could not read. Try again in a moment.", true},
        Case{404, "no", "discover-book-notFound", "This recording is no longer listed",
             "The catalogue does not have it any more. It may have been moved or withdrawn.", false}}) {
    status = c.status;
    body = c.body;
    // All three cases open the same book. Without this the result of the case before could be
    // shown again and the new answer would not be asked for.
    rig.registry->invalidate(desktopstore::storeDetailProvider(store::StoreItemRef{"librivox", "lv_1"}));
    openDiscoverBook(*rig.registry, "librivox/lv_1");
    QWidget* problem = waitFor(c.page);
    ASSERT_NE(problem, nullptr) << c.page.toStdString();
    QStringList texts;
    for (QLabel* l : problem->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(c.title)) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(c.text)) << texts.join(" | ").toStdString();
    EXPECT_EQ(rig.shown("discover-book-retry") != nullptr, c.retry) << c.page.toStdString();
    // The mouse's back button anywhere on the page closes it.
    QTest::mouseClick(rig.shown("discover-book"), Qt::BackButton);
    // The book has to be closed here for the next case to open it afresh.
    EXPECT_TRUE(waitUntil([&] { return !rig.registry->read(discoverOpenProvider).has_value(); })) << c.page.toStdString();
  }
}

// The texts of the toasts shown in the window.
QStringList toastTexts(QWidget* window) {
  QStringList out;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    auto* toast = dynamic_cast<kit::VnToastEntry*>(w);
    // A toast that has been dismissed can remain a child of the window for a while, so it is
    // skipped by its own flag.
    if (!toast || toast->removed()) continue;
    for (QLabel* l : toast->findChildren<QLabel*>()) out << l->text();
  }
  return out;
}

TEST_F(DiscoverDownloadTest, ARefusedStartSaysWhyAndKeepsTheFailedDownloadAndAGoneViewShowsNothing) {
  build();
  waitFor("discover-front");
  store::StoreItem missing;
  missing.ref = {"librivox", "lv-no-such-book"};
  missing.title = "Nowhere";

  // A folder of blanks is no folder: nothing is stored and nothing starts.
  pickedFolder = "   ";
  // Stands for the view in which Download was pressed; the toast appears in its window as long as
  // this view exists.
  QWidget view(rig.window.get());
  view.show();
  // Started but not awaited yet. The task waits for the folder dialog, which the next line
  // answers; awaiting it here would wait for a click that could not come.
  auto asking = startDiscoverDownload(&view, *rig.registry, DownloadStart{std::nullopt, std::nullopt, missing});
  click(waitFor("discover-folder-choose"));
  EXPECT_EQ(vn::test::await(std::move(asking)), desktopstore::StoreStartResult::needsFolder);
  // The picker did open and returned an answer, so it is the blanks that were turned down and not
  // the question.
  EXPECT_EQ(picks, 1);
  EXPECT_FALSE(rig.registry->read(desktopstore::storeDownloadFolderProvider).has_value());
  EXPECT_TRUE(rig.registry->read(desktopstore::storeDownloadsProvider).downloads.empty());
  EXPECT_TRUE(toastTexts(rig.window.get()).isEmpty()) << "a declined folder question says nothing";

  // The catalogue no longer lists the book: the toast says so, the download stays as failed.
  vn::test::await(rig.registry->notifier(desktopstore::storeDownloadFolderProvider)->set(dir.path()));
  // With a real folder stored there is no dialog, so this one can be awaited at once.
  EXPECT_EQ(vn::test::await(startDiscoverDownload(&view, *rig.registry, DownloadStart{std::nullopt, std::nullopt, missing})),
            desktopstore::StoreStartResult::refused);
  const auto failed = rig.registry->read(desktopstore::storeDownloadsProvider).of(missing.ref);
  // Both the download and its failure are checked before they are read; the failure's message is
  // needed for the toast below.
  ASSERT_TRUE(failed && failed->failure);
  EXPECT_EQ(failed->status, desktopstore::StoreDownloadStatus::failed);
  const QStringList texts = toastTexts(rig.window.get());
  EXPECT_TRUE(texts.contains("This recording can't be downloaded")) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains(failed->failure->message)) << texts.join(" | ").toStdString();

  // A view that goes while the catalogue is asked shows no toast.
  std::vector<QPointer<QWidget>> toasts;
  // The toasts are collected first and deleted afterwards. Deleting one inside this loop could
  // take other widgets of the list with it and leave dangling pointers behind.
  for (QWidget* w : rig.window->findChildren<QWidget*>()) {
    if (dynamic_cast<kit::VnToastEntry*>(w)) toasts.emplace_back(w);
  }
  // An entry that went along with another has become null, and deleting null does nothing. The
  // window is then free of old toasts, so any found below would be new.
  for (const QPointer<QWidget>& toast : toasts) delete toast.data();
  auto* gone = new QWidget(rig.window.get());
  store::StoreItem other = missing;
  // A book that has no failed download yet, so this start goes through the catalogue like the
  // first.
  other.ref = {"librivox", "lv-no-such-book-either"};
  auto starting = startDiscoverDownload(gone, *rig.registry, DownloadStart{std::nullopt, std::nullopt, other});
  // The view is deleted between the start of the task and its end. The start must still come to
  // its result, with the toast left out.
  delete gone;
  EXPECT_EQ(vn::test::await(std::move(starting)), desktopstore::StoreStartResult::refused);
  EXPECT_TRUE(toastTexts(rig.window.get()).isEmpty());
}

TEST_F(DiscoverResultsTest, TheNextPageLoadsOnlyOnceLessThan800PixelsRemainBelowTheView) {
  // Counts the requests for any page but the first, and so tells when the view has asked for more.
  int laterPages = 0;
  // Full pages of 24 (a shorter one would be the last), each book its own.
  script = [&](const ReceivedRequest& r) {
    if (!r.target.startsWith("/advancedsearch.php")) return ScriptedAnswer{404, {}, "no"};
    // The ampersands on both sides keep page=10 or page=12 from being taken for page 1.
    const bool first = r.target.contains("&page=1&");
    if (!first) ++laterPages;
    auto docs = nlohmann::json::array();
    for (int i = 0; i < 24; ++i) {
      // The ids carry the page, as in ia_1_0 and ia_2_0. If the second page repeated the first
      // one's ids, the list could not be relied on to grow to 48 books.
      docs.push_back(store::test::archiveDoc(QStringLiteral("ia_%1_%2").arg(first ? 1 : 2).arg(i), "Tales"));
    }
    // A total of 500 is far more than one page, so there is more to load after the first 24.
    return ScriptedAnswer{200, {}, store::test::searchAnswer(docs, 500)};
  };
  build(true);
  // Three columns: eight rows of cards, far taller than the view.
  rig.window->resize(600, 500);
  waitFor("discover-front");
  rig.registry->notifier(desktopstore::storeBrowseControllerProvider)->setProvider(store::StoreProviderFilter::internetArchive);
  // The first page has to be complete and the grid on screen before the scroll bar's range means
  // anything.
  ASSERT_TRUE(waitUntil([&] {
    const auto state = rig.registry->read(desktopstore::storeBrowseControllerProvider);
    return state.load == desktopstore::StoreLoad::ready && !state.refreshing && state.items.size() == 24 && state.hasMore &&
           rig.shown("results-grid");
  }, 15s));
  QScrollBar* bar = static_cast<QScrollArea*>(waitFor("discover-page"))->verticalScrollBar();
  // The page's parts can still change their heights a few turns of the event
  // loop after the page arrives (a busy machine stretches those turns out in
  // time): the page has settled once its range stays put over many turns.
  const auto settle = [&] {
    int seen = -1;
    int still = 0;
    return waitUntil([&] {
      // Counts how many looks in a row found the same range, and a change sets it back to zero.
      // The first look differs from -1, so at least eleven are needed to get to ten.
      still = bar->maximum() == seen ? still + 1 : 0;
      seen = bar->maximum();
      return still >= 10;
    });
  };
  ASSERT_TRUE(settle());
  // With 800 or less below the view, opening the page would already ask for more and the border
  // could not be tested.
  ASSERT_GT(bar->maximum(), 800) << "the first page is taller than the view by more than 800";
  EXPECT_EQ(laterPages, 0);
  // First 900 pixels remain below, then exactly 800, then 799; the request may come at the last of
  // these and not earlier.
  bar->setValue(bar->maximum() - 900);
  ASSERT_TRUE(settle());
  bar->setValue(bar->maximum() - 800);
  ASSERT_TRUE(settle());
  // The position was worked out from the range as it was then. If the range had changed meanwhile,
  // the distance would not be 800 and the next check would not be about the border.
  ASSERT_EQ(bar->maximum() - bar->value(), 800) << "asked for " << laterPages << " more; max " << bar->maximum();
  EXPECT_EQ(laterPages, 0) << "exactly 800 below the view asks for nothing";
  bar->setValue(bar->maximum() - 799);
  EXPECT_TRUE(waitUntil([&] { return rig.registry->read(desktopstore::storeBrowseControllerProvider).items.size() == 48; }, 15s));
  // One step over the border loads one page: the longer list puts the view far from its end again.
  EXPECT_EQ(laterPages, 1);
  EXPECT_GT(bar->value(), 0) << "more of the same results keep the place";
}

TEST_F(DiscoverResultsTest, ANewSearchOverOlderResultsDimsThemUnderASearchingHeadingUntilItsPageArrives) {
  // A search answers 1.5 s late; the plain listing at once.
  script = [&](const ReceivedRequest& r) {
    if (!r.target.startsWith("/advancedsearch.php")) return ScriptedAnswer{404, {}, "no"};
    // The search is recognised by its word in the request; the plain listing comes without it.
    const bool search = r.target.contains("tales");
    ScriptedAnswer answer{200, {}, store::test::searchAnswer(nlohmann::json::array({store::test::archiveDoc(
                                                                search ? "ia_tales" : "ia_plain", search ? "Tales" : "Plain")}),
                                                            1)};
    if (search) {
      // The whole body is one piece, so the delay applies once and the answer is 1.5 s late as a
      // whole. That leaves time to look at the page while it searches.
      answer.pieceBytes = int(answer.body.size());
      answer.pieceDelayMs = 1500;
    }
    return answer;
  };
  DiscoverPage* page = build(true);
  waitFor("discover-front");
  rig.registry->notifier(desktopstore::storeBrowseControllerProvider)->setProvider(store::StoreProviderFilter::internetArchive);
  // Empty while no heading is shown, so the waits below can call it at any moment.
  const auto heading = [&] {
    auto* title = static_cast<kit::VnClampedText*>(rig.shown("results-title"));
    return title ? title->text() : QString();
  };
  ASSERT_TRUE(waitUntil([&] { return heading() == "1 result"; }, 15s));
  EXPECT_EQ(rig.shown("results-spinner"), nullptr);
  // The dimming sits on the grid's parent. Without it there must be no effect at all, rather than
  // one at full opacity.
  EXPECT_EQ(rig.shown("results-grid")->parentWidget()->graphicsEffect(), nullptr);

  QTest::keyClicks(page->searchEdit(), "tales");
  ASSERT_TRUE(waitUntil([&] { return heading() == "Searching for \"tales\""; }, 5s)) << heading().toStdString();
  QWidget* grid = rig.shown("results-grid");
  // Checked before its parent is used: the older results have to stay until the new ones arrive.
  ASSERT_NE(grid, nullptr) << "the older results stay on screen";
  // The cast gives null for no effect and for an effect of another kind, and the next line catches
  // both.
  auto* dim = qobject_cast<QGraphicsOpacityEffect*>(grid->parentWidget()->graphicsEffect());
  ASSERT_NE(dim, nullptr);
  EXPECT_DOUBLE_EQ(dim->opacity(), 0.5);
  QWidget* spinner = rig.shown("results-spinner");
  ASSERT_NE(spinner, nullptr);
  EXPECT_EQ(spinner->size(), QSize(16, 16));

  ASSERT_TRUE(waitUntil([&] { return heading() == "1 result for \"tales\""; }, 15s)) << heading().toStdString();
  EXPECT_EQ(rig.shown("results-spinner"), nullptr);
  EXPECT_EQ(rig.shown("results-grid")->parentWidget()->graphicsEffect(), nullptr);
}

TEST_F(DiscoverFrontTest, OneSourceDownShowsThePartialNoticeWhoseRetryAsksAgain) {
  bool lvDown = true;
  script = [&](const ReceivedRequest& r) {
    // Read on each request, so clearing the flag later brings LibriVox back without a new script.
    if (store::test::isLibriVoxSearch(r) && lvDown) return ScriptedAnswer{503, {}, "down"};
    return tales(r);
  };
  build(true);
  waitFor("discover-front");
  // The notice is about a mixed list, so both sources have to be asked; with one source there
  // would be no results left to show.
  rig.registry->notifier(desktopstore::storeBrowseControllerProvider)->setProvider(store::StoreProviderFilter::all);
  QWidget* partial = waitFor("results-partial");
  ASSERT_NE(partial, nullptr);
  QStringList texts;
  for (QLabel* l : partial->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("LibriVox didn't respond.")) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains("These are Internet Archive results only. LibriVox results appear when it answers again."))
      << texts.join(" | ").toStdString();
  EXPECT_NE(rig.shown("results-grid"), nullptr) << "the Archive's results show under the notice";
  // The source is up again, but the notice stays until its button asks.
  lvDown = false;
  click(rig.shown("results-partial-retry"));
  // Waits for both at once: the notice may go while the list is still being replaced.
  EXPECT_TRUE(waitUntil([&] { return !rig.shown("results-partial") && rig.shown("results-grid"); }, 15s));
}

TEST_F(DiscoverPageTest, TheSearchKeyClosesAnOpenBookAndPutsTheCaretInTheField) {
  DiscoverPage* page = build();
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }, 15s));
  click(card());
  waitFor("discover-book-header");
  // What the app's search key calls. With a book open the field is offstage and cannot take the
  // caret, so the page has to close the book first.
  rig.registry->read(state::searchFocusProvider)->requestFocus();
  EXPECT_TRUE(waitUntil([&] { return !rig.registry->read(discoverOpenProvider).has_value(); }));
  EXPECT_TRUE(waitUntil([&] { return page->searchEdit()->hasFocus(); }));
  EXPECT_NE(rig.shown("discover-page"), nullptr);
}

TEST_F(DiscoverPageTest, SeeAllOpensTheRowsFirstQueryAndShortListensShortestFirst) {
  build();
  waitFor("discover-front");
  int checked = 0;
  // Goes through the full curated list and not just the two rows on screen, as seeAll() takes a
  // row's description and does not need the row to be shown.
  for (const desktopstore::StoreRowSpec& row : desktopstore::StoreCuration::frontPage(QDate(2026, 12, 1))) {
    // A row with one query and no length limit opens as that query, which says nothing about the
    // two rules tested here.
    if (row.queries.size() < 2 && !row.maxDuration) continue;
    SCOPED_TRACE(row.id.toStdString());
    seeAll(*rig.registry, row);
    // The results list follows one query, so a row made of several opens the first of them.
    store::StoreQuery expected = row.queries.front();
    if (row.maxDuration) {
      catalog::CatalogFilters f = expected.filters();
      // A row with a length limit opens sorted by length, shortest first, so that its short books
      // come up before the others.
      f.sort = catalog::CatalogSort::durationAsc;
      expected = expected.withFilters(f);
    }
    // Read straight after the call: the query changes at once, before any answer from the
    // catalogue.
    EXPECT_EQ(rig.registry->read(desktopstore::storeBrowseControllerProvider).query, expected);
    EXPECT_EQ(rig.registry->read(discoverSeeAllProvider), row);
    // Back to the front page before the next row, which must also forget the row that was opened.
    backToFront(*rig.registry);
    EXPECT_FALSE(rig.registry->read(discoverSeeAllProvider).has_value());
    ++checked;
  }
  // Keeps the loop from passing without having tested anything, should the curation change.
  EXPECT_GE(checked, 2) << "the curation has a row of several queries and a row of short listens";
}

TEST_F(DiscoverBookPageTest, TheBookPagesCoverFollowsItsHeightAndWidthAndItsFiguresNameTheSections) {
  build();
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }, 15s));
  click(card());
  waitFor("discover-book-header");
  struct Case {
    QSize window;
    int cover;  // 0: at most 200
  };
  // The same width at two heights gives 232 and 160, so the height decides there. The third window
  // is tall but narrow, and there the width keeps the cover to 200 or less.
  for (const Case& c : {Case{{1280, 600}, 232}, Case{{1280, 400}, 160}, Case{{600, 900}, 0}}) {
    rig.window->resize(c.window);
    QWidget* cover = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      cover = rig.shown("discover-book-cover");
      // An open book fills the window, so equal sizes mean that the new size has arrived at the
      // page.
      return cover && rig.shown("discover-book")->size() == c.window;
    })) << c.window.width() << "x" << c.window.height();
    QApplication::processEvents();
    // Asked for again after the events, in case the page replaced the cover while laying itself
    // out.
    cover = rig.shown("discover-book-cover");
    if (c.cover) {
      EXPECT_EQ(cover->width(), c.cover) << c.window.height();
    } else {
      EXPECT_LE(cover->width(), 200) << "narrow";
    }
  }
  QWidget* sections = rig.shown("discover-book-meta")->findChild<QWidget*>("stat-sections");
  ASSERT_NE(sections, nullptr);
  EXPECT_TRUE(sections->accessibleName().startsWith("Sections, ")) << sections->accessibleName().toStdString();
}

// Every text a widget shows, labels and clamped texts alike.
QStringList textsIn(const QWidget* w) {
  QStringList out;
  // After a waitFor() that found nothing this gives an empty list, so the checks on the texts fail
  // instead of crashing.
  if (!w) return out;
  for (const QLabel* l : w->findChildren<QLabel*>()) out << l->text();
  for (const kit::VnClampedText* t : vn::test::descendants<kit::VnClampedText>(w)) out << t->text();
  return out;
}

TEST_F(DiscoverFrontTest, AFailedRowKeepsItsTitleAndItsTryAgainAsksForThatRowAlone) {
  // The seasonal row and one more ask LibriVox; the third asks the Archive.
  const auto seasonal = desktopstore::StoreCuration::genre(catalog::LibraryGenre::horror);
  const auto poetry = desktopstore::StoreCuration::genre(catalog::LibraryGenre::poetry);
  const auto archive = desktopstore::StoreCuration::frontPage(QDate(2026, 12, 1)).back();
  // The test takes the last curated row to be the Archive's; this stops it with a clear message if
  // the order changes.
  ASSERT_EQ(archive.id, "internet-archive");
  // Set before build(). The horror row is the seasonal one, so its failure also concerns the
  // featured book.
  frontPage = desktopstore::StoreFrontPage{{seasonal, poetry, archive}, seasonal};
  bool horrorDown = true, poetryDown = true;
  int horrorAsks = 0, poetryAsks = 0, archiveAsks = 0;
  script = [&](const ReceivedRequest& r) {
    // The query arrives percent-encoded; decoded, the genre's name can be searched for directly.
    const QString q = QUrl::fromPercentEncoding(r.target);
    if (q.contains("Horror")) {
      // Counted before the failure is sent, so requests that fail count as well.
      ++horrorAsks;
      if (horrorDown) return ScriptedAnswer{503, {}, "down"};
    } else if (q.contains("Poetry")) {
      ++poetryAsks;
      if (poetryDown) return ScriptedAnswer{503, {}, "down"};
    } else if (!store::test::isLibriVoxSearch(r)) {
      ++archiveAsks;
    }
    return tales(r);
  };
  build(true);
  waitFor("discover-front");
  // The failed row keeps its header, loses "See all" and says which source failed.
  QWidget* notice = waitFor("row-unavailable-" + poetry.id);
  EXPECT_TRUE(textsIn(notice).contains("LibriVox didn't respond. These books appear when it answers again."))
      << textsIn(notice).join(" | ").toStdString();
  // The header is a part of its own beside the notice, which is why the title can stay while the
  // books are missing.
  QWidget* header = rig.shown("row-header-" + poetry.id);
  ASSERT_NE(header, nullptr);
  ASSERT_NE(header->findChild<QWidget*>("row-title"), nullptr);
  EXPECT_EQ(header->findChild<QWidget*>("row-title")->accessibleName(), poetry.title);
  EXPECT_EQ(rig.shown("row-see-all-" + poetry.id), nullptr);
  // The failed seasonal row is an ordinary failed row: no hero, no placeholder for one.
  waitFor("row-unavailable-" + seasonal.id);
  // With the seasonal row down there is no book to feature. A placeholder left here would look
  // like loading that does not end.
  EXPECT_EQ(rig.shown("discover-hero"), nullptr);
  EXPECT_EQ(rig.shown("hero-skeleton"), nullptr);
  EXPECT_EQ(rig.shown("discover-featured"), nullptr);
  // The Archive's row is unaffected, and one row up means the front is not offline.
  ASSERT_TRUE(waitUntil([&] {
    QWidget* strip = rig.shown("discover-strip-" + archive.id);
    return strip && !strip->findChildren<QWidget*>(QRegularExpression("^discover-card-")).isEmpty();
  }, 15s));
  EXPECT_EQ(rig.shown("discover-offline"), nullptr);

  // "Try again" on one row asks for that row only, and its books replace the notice.
  const int horrorBefore = horrorAsks, archiveBefore = archiveAsks, poetryBefore = poetryAsks;
  // The counters were copied before this change, so any request after it shows which row made it.
  poetryDown = false;
  click(rig.shown("row-retry-" + poetry.id));
  // First the notice has to go and then the cards have to come: the row may stand empty for a
  // moment in between.
  ASSERT_TRUE(waitUntil([&] { return rig.shown("row-unavailable-" + poetry.id) == nullptr; }, 15s));
  ASSERT_TRUE(waitUntil([&] {
    QWidget* strip = rig.shown("discover-strip-" + poetry.id);
    return strip && !strip->findChildren<QWidget*>(QRegularExpression("^discover-card-")).isEmpty();
  }, 15s));
  // More than before, and not exactly one more, since a row may need several requests. The other
  // two counters must not have moved at all.
  EXPECT_GT(poetryAsks, poetryBefore);
  EXPECT_EQ(horrorAsks, horrorBefore) << "the other failed row was not asked again";
  EXPECT_EQ(archiveAsks, archiveBefore);
  EXPECT_NE(rig.shown("row-unavailable-" + seasonal.id), nullptr);
  EXPECT_NE(rig.shown("row-see-all-" + poetry.id), nullptr);

  // The seasonal row's own "Try again" brings the featured book back above it.
  horrorDown = false;
  click(rig.shown("row-retry-" + seasonal.id));
  // The featured book comes from the seasonal row, so it returns with that row and needs no retry
  // of its own.
  waitFor("discover-hero");
  EXPECT_EQ(rig.shown("row-unavailable-" + seasonal.id), nullptr);
  EXPECT_NE(rig.shown("discover-featured"), nullptr);
}

TEST_F(DiscoverFrontTest, TheFeaturedBookFailingAloneOnlyTakesAwayTheHero) {
  // Starts in the failed state at once, so there is no loading phase, and everything else on the
  // page works as usual.
  build(false, {desktopstore::storeFeaturedProvider.overrideWith([](services::Ref&) {
    return std::make_shared<services::FutureNotifier<std::optional<desktopstore::StoreFeatured>>>(
        services::AsyncValue<std::optional<desktopstore::StoreFeatured>>::failure(
            std::make_exception_ptr(std::runtime_error("no detail"))));
  })});
  waitFor("discover-front");
  // Looked up on each call, because the strip is built again as its contents arrive.
  const auto strip = [&] { return rig.shown("discover-featured"); };
  ASSERT_TRUE(waitUntil([&] {
    return strip() && !strip()->findChildren<QWidget*>(QRegularExpression("^discover-card-")).isEmpty();
  }, 15s)) << "the seasonal row still lists its books";
  EXPECT_EQ(rig.shown("discover-hero"), nullptr);
  EXPECT_EQ(rig.shown("hero-skeleton"), nullptr) << "a failure is no longer loading";
  const auto front = rig.registry->read(desktopstore::storeFrontPageProvider);
  QWidget* header = rig.shown("row-header-" + front.seasonal.id);
  ASSERT_NE(header, nullptr);
  ASSERT_NE(header->findChild<QWidget*>("row-title"), nullptr);
  // With a featured book the strip belongs to the hero; without one the row has to stand on its
  // own and carry its own title.
  EXPECT_EQ(header->findChild<QWidget*>("row-title")->accessibleName(), front.seasonal.title)
      << "the row's own title, with no featured book";
  EXPECT_NE(rig.shown("row-see-all-" + front.seasonal.id), nullptr);
}

TEST_F(DiscoverResultsTest, AFirstLoadThatFailsSaysResultsDidntLoadUntilTryAgainGetsAnAnswer) {
  // The server would answer well. The failure comes from the catalogue wrapper, so what is tested
  // is a call that throws and not a source that is down.
  script = tales;
  catalogueFails = true;
  build(true);
  // Rows that throw are unavailable rows: with every one of them so, the front is offline.
  waitFor("discover-offline");
  auto controller = rig.registry->notifier(desktopstore::storeBrowseControllerProvider);
  // Leaves the front page for a results list whose first load fails as well.
  controller->setProvider(store::StoreProviderFilter::internetArchive);
  QWidget* message = waitFor("results-error");
  const QStringList texts = textsIn(message);
  EXPECT_TRUE(texts.contains("Results didn't load")) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains("Varnolet asked LibriVox and Internet Archive but got no answer. Try again in a moment."));
  EXPECT_EQ(rig.shown("results-grid"), nullptr);
  // The message is already on screen, so it cannot tell whether the button did anything. A growing
  // count of failed calls can.
  const int failures = failing->failures;
  // Pressed while it still fails: asked again, and still the message.
  click(rig.shown("results-retry"));
  ASSERT_TRUE(waitUntil([&] { return failing->failures > failures; }));
  // Waits for the end of the second attempt before the catalogue is mended; otherwise that attempt
  // might succeed and the message would not be seen again.
  ASSERT_TRUE(waitUntil([&] { return !controller->state().refreshing && rig.shown("results-error"); }))
      << "the message again once the load has failed";
  failing->fail = false;
  click(rig.shown("results-retry"));
  waitFor("results-grid");
  EXPECT_EQ(rig.shown("results-error"), nullptr);
  EXPECT_EQ(controller->state().load, desktopstore::StoreLoad::ready);
}

// A results list that neither source could serve, with no saved copy: the
// offline block takes the body's place, under the results heading, and its
// "Try again" asks for the first page again.
TEST_F(DiscoverResultsTest, WithNeitherSourceAnsweringTheResultsShowTheOfflineBlockWhoseTryAgainAsksAgain) {
  script = [](const ReceivedRequest&) { return ScriptedAnswer{503, {}, "down"}; };
  build(true);
  waitFor("discover-offline");
  auto controller = rig.registry->notifier(desktopstore::storeBrowseControllerProvider);
  // The front page's offline block is up already. Choosing a source opens a results list, which
  // has to come to the same conclusion by itself.
  controller->setProvider(store::StoreProviderFilter::internetArchive);
  waitFor("results-heading");
  // The front's block and the one in the results share a key, so waiting for the key could find
  // the old one. The end of the load is what makes the next lookup mean the new block.
  ASSERT_TRUE(waitUntil([&] { return !controller->state().refreshing; }, 15s));
  ASSERT_TRUE(controller->state().offline());
  QWidget* block = waitFor("discover-offline");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(rig.shown("discover-front"), nullptr) << "the block stands in the results, not on the front";
  QWidget* heading = rig.shown("results-heading");
  ASSERT_NE(heading, nullptr);
  // Both positions are measured from the window, so they can be compared although the two widgets
  // may have different parents.
  EXPECT_GT(block->mapTo(rig.window.get(), QPoint()).y(), heading->mapTo(rig.window.get(), QPoint()).y());
  // The offline block stands in for the whole body, so none of the other bodies may show beside
  // it.
  for (const char* other : {"results-error", "results-empty", "results-grid", "results-partial"}) {
    EXPECT_EQ(rig.shown(other), nullptr) << other;
  }
  script = tales;
  click(rig.shown("discover-retry"));
  waitFor("results-grid");
  EXPECT_EQ(rig.shown("discover-offline"), nullptr);
  EXPECT_FALSE(controller->state().offline());
}

// A search neither source could serve says what failed as the front page
// does: the internet is missing only when no catalogue was reached.
TEST_F(DiscoverResultsTest, ASearchThatFailsSaysTheInternetIsMissingOnlyWhenNoCatalogueWasReached) {
  const QByteArray huge(11 * 1024 * 1024, 'x');
  const auto silent = [](const ReceivedRequest&) {
    ScriptedAnswer answer{200, {}, QByteArray(64, 'x')};
    answer.stopAfter = 0;
    answer.stall = true;
    return answer;
  };
  struct Case {
    const char* what;
    // With this set the case has no answer of its own: the requests do not reach a server that
    // could give one.
    bool closedPort;
    std::function<ScriptedAnswer(const ReceivedRequest&)> answer;
    QString title;
  };
  // One case refuses the connection and the other three reach the server, which is the line
  // between the two titles.
  const Case cases[] = {
      {"nothing listens", true, {}, "Discover needs the internet"},
      {"a server error", false, [](const ReceivedRequest&) { return ScriptedAnswer{500, {}, "broken"}; },
       "LibriVox and Internet Archive didn't respond"},
      {"an 11 MB answer", false, [huge](const ReceivedRequest&) { return ScriptedAnswer{200, {}, huge}; },
       "LibriVox and Internet Archive didn't respond"},
      {"an answer too slow", false, silent, "LibriVox and Internet Archive didn't respond"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away the closed port of the first case. Without this the later cases would go on
    // asking an address where nothing listens and would get the wrong title.
    host.reset();
    if (c.closedPort) {
      QTcpServer closed;
      ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
      host = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    } else {
      script = c.answer;
    }
    build(true);
    waitFor("discover-offline");
    auto controller = rig.registry->notifier(desktopstore::storeBrowseControllerProvider);
    controller->setSearch("river");
    ASSERT_TRUE(waitUntil([&] {
      const auto state = controller->state();
      // The query is part of the condition, as an offline state left from the front page's own
      // listing would fit the rest of it.
      return state.query.search() == "river" && !state.refreshing && state.offline() && rig.shown("results-heading");
    }, 60s));
    QWidget* block = waitFor("discover-offline");
    ASSERT_NE(block, nullptr);
    bool inResults = false;
    // Climbs through the parents until the results body is found or the window is passed. The
    // front page's block has the same key, so where it stands tells the two apart.
    for (QWidget* up = block; up && !inResults; up = up->parentWidget()) inResults = up->objectName() == "discover-results";
    EXPECT_TRUE(inResults) << "the block stands in the results";
    QStringList titles;
    // Searched inside the block that was found, so a title elsewhere on the page cannot pass for
    // this one.
    for (auto* l : block->findChildren<QLabel*>("discover-panel-title")) titles << l->text();
    EXPECT_EQ(titles.join('|').toStdString(), c.title.toStdString());
    rig.window.reset();
    rig.registry.reset();
  }
}

TEST_F(DiscoverResultsTest, AFailedNextPageShowsItsNoticeUnderTheGridAndTryAgainLoadsIt) {
  int answered = 0;
  script = [&](const ReceivedRequest& r) {
    if (!r.target.startsWith("/advancedsearch.php")) return ScriptedAnswer{404, {}, "no"};
    // The count goes into the ids, so no two answers contain the same book and each page that
    // loads makes the list longer.
    ++answered;
    auto docs = nlohmann::json::array();
    for (int i = 0; i < 24; ++i) docs.push_back(store::test::archiveDoc(QStringLiteral("ia_%1_%2").arg(answered).arg(i), "Tales"));
    return ScriptedAnswer{200, {}, store::test::searchAnswer(docs, 500)};
  };
  build(true);
  waitFor("discover-front");
  // The first page answers; every later one fails until told otherwise.
  failing->failFrom = 2;
  // Switched on after the front page has loaded, so its rows are not affected. Page 1 of the new
  // list is still let through, as failures begin with page 2.
  failing->fail = true;
  auto controller = rig.registry->notifier(desktopstore::storeBrowseControllerProvider);
  controller->setProvider(store::StoreProviderFilter::internetArchive);
  ASSERT_TRUE(waitUntil([&] { return controller->state().load == desktopstore::StoreLoad::ready && !controller->state().refreshing &&
                                     controller->state().items.size() == 24 && rig.shown("results-grid"); }, 15s));
  // The view may have asked for the second page on its own if little was left below the grid. If
  // it has not, the request is made here, so the notice comes up at any window height.
  if (!controller->state().loadMoreFailed) diagnostics::runDetached(controller->loadMore());
  QWidget* notice = waitFor("results-load-more-failed");
  const QStringList texts = textsIn(notice);
  EXPECT_TRUE(texts.contains("More results didn't load.")) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains("The results above are still good."));
  EXPECT_NE(rig.shown("results-grid"), nullptr) << "the grid stays above the notice";
  EXPECT_EQ(rig.shown("results-error"), nullptr);
  // A failed page must not cost the books that are already there.
  EXPECT_EQ(controller->state().items.size(), 24u);

  failing->fail = false;
  click(rig.shown("results-load-more-retry"));
  // At least 48 and not exactly, since the view may go on to a third page once the second has made
  // it in.
  ASSERT_TRUE(waitUntil([&] { return controller->state().items.size() >= 48; }, 15s));
  EXPECT_TRUE(waitUntil([&] { return rig.shown("results-load-more-failed") == nullptr; }));
  EXPECT_NE(rig.shown("results-grid"), nullptr);
}

TEST(DiscoverCopyTest, NumbersSizesHeadingsAndFailureWords) {
  // Percentages are cut off and not rounded, so 0.999 does not claim to be finished and 0.005
  // stays at 0%. Values outside the range are brought back to 0% and 100%.
  EXPECT_EQ(DiscoverCopy::percent(0.999), "99%");
  EXPECT_EQ(DiscoverCopy::percent(1.2), "100%");
  EXPECT_EQ(DiscoverCopy::percent(-0.1), "0%");
  EXPECT_EQ(DiscoverCopy::percent(0.005), "0%");
  EXPECT_EQ(DiscoverCopy::count(1234567), "1,234,567");
  // The minus sign is not one of the digits being grouped, so the first comma falls after the 1.
  EXPECT_EQ(DiscoverCopy::count(-1234), "-1,234");
  EXPECT_EQ(DiscoverCopy::count(999), "999");
  // About 0.3 MB, which would round to 0; the smallest size shown is 1 MB.
  EXPECT_EQ(DiscoverCopy::size(300000), "1 MB");
  // Exactly one and a half times 1,048,576, so the half rounds up to 2.
  EXPECT_EQ(DiscoverCopy::size(1572864), "2 MB");
  EXPECT_EQ(DiscoverCopy::size(1073741824), "1.0 GB");
  // Zero bytes count as an unknown size, so there is no text, rather than "0 MB".
  EXPECT_EQ(DiscoverCopy::size(0), std::nullopt);
  EXPECT_EQ(DiscoverCopy::join({"X", "Y", "Z"}), "X, Y and Z");
  EXPECT_EQ(DiscoverCopy::resultsHeading(true, std::nullopt, "", 5, 1200), "About 1,200 results");
  EXPECT_EQ(DiscoverCopy::resultsHeading(false, std::nullopt, "tales", 1, 1), "1 result for \"tales\"");
  // Three books are loaded but the total is unknown, so the heading gives no number. With none
  // loaded, as in the next case, "0 results" is certain enough to say.
  EXPECT_EQ(DiscoverCopy::resultsHeading(false, std::nullopt, "tales", 3, std::nullopt), "Results for \"tales\"");
  EXPECT_EQ(DiscoverCopy::resultsHeading(false, std::nullopt, "", 0, std::nullopt), "0 results");
  // A row's own title goes before any count.
  EXPECT_EQ(DiscoverCopy::resultsHeading(false, QString("Popular on LibriVox"), "", 3, 10), "Popular on LibriVox");
  EXPECT_EQ(DiscoverCopy::offlineHeading(std::nullopt, "tales"), "Results for \"tales\"");
  EXPECT_EQ(DiscoverCopy::offlineHeading(std::nullopt, ""), "Results");
  EXPECT_EQ(DiscoverCopy::offlineHeading(QString("Popular on LibriVox"), ""), "Popular on LibriVox");
  // The name is trimmed before it is judged, and "Unknown" counts as no name.
  EXPECT_EQ(DiscoverCopy::sectionReader(QString(" Unknown "), "Ann Author"), "Reader not listed");
  // The author's name turned round is still the author. A catalogue entry that repeats the author
  // says nothing about who reads, so it is treated as not listed.
  EXPECT_EQ(DiscoverCopy::sectionReader(QString("Author, Ann"), "Ann Author"), "Reader not listed");
  EXPECT_EQ(DiscoverCopy::sectionReader(QString("Bob Reader"), "Ann Author"), "Bob Reader");
  const store::StoreQuery narrowed("", store::StoreProviderFilter::librivox,
                                   catalog::CatalogFilters{catalog::LibraryLanguage::german,
                                                           catalog::LibraryGenre::scienceFiction, std::nullopt,
                                                           catalog::CatalogSort::popular},
                                   store::StoreLength::any);
  // The advice names the filters that can be loosened, here language and genre. The chosen source
  // and the sort order are set too but are left out.
  EXPECT_EQ(DiscoverCopy::noResultsBody(narrowed.withText("x")),
            "Try another spelling, or loosen a filter (language is German, genre is Science fiction).");
  // With one source down, the text names the other as the one whose results are shown.
  EXPECT_EQ(DiscoverCopy::providersDownBody({{"librivox", store::StoreFreshness::unavailable, std::nullopt}}),
            "These are Internet Archive results only. LibriVox results appear when it answers again.");
  const std::pair<store::StoreFailureKind, const char*> words[] = {
      {store::StoreFailureKind::offline, "No connection"},       {store::StoreFailureKind::network, "Connection dropped"},
      {store::StoreFailureKind::diskFull, "Not enough disk space"}, {store::StoreFailureKind::folder, "Can't save to the folder"},
      {store::StoreFailureKind::unavailable, "No longer available"}, {store::StoreFailureKind::unknown, "Download stopped"}};
  for (const auto& [kind, text] : words) {
    EXPECT_EQ(DiscoverCopy::failureShort(store::StoreDownloadFailure::ofKind(kind)), text);
  }
}

TEST(DiscoverCopyTest, ReaderLinesCardLinesDownloadLinesAndSourceNotices) {
  const auto detailOf = [](const char* provider, QStringList readers) {
    store::StoreDetail d;
    d.ref = {provider, "x"};
    d.title = "Tales";
    d.narrators = std::move(readers);
    return d;
  };
  struct Readers {
    store::StoreDetail detail;
    std::optional<QString> readers;
    QString readBy;
  };
  // Up to three readers are named in these cases; five and twelve become a number. The number is
  // worded by source: volunteers for LibriVox, plain readers for the Internet Archive.
  for (const Readers& c : {Readers{detailOf("librivox", {"Ann"}), QString("Ann"), "Read by Ann"},
                           Readers{detailOf("librivox", {"Ann", "Bo"}), QString("Ann and Bo"), "Read by Ann and Bo"},
                           Readers{detailOf("librivox", {"Ann", "Bo", "Cy"}), QString("Ann, Bo and Cy"), "Read by Ann, Bo and Cy"},
                           Readers{detailOf("librivox", QStringList(12, "R")), QString("12 LibriVox volunteers"),
                                   "Read by 12 LibriVox volunteers"},
                           Readers{detailOf("internet_archive", QStringList(5, "R")), QString("5 readers"), "Read by 5 readers"},
                           Readers{detailOf("librivox", {}), std::nullopt, "Reader not listed"}}) {
    EXPECT_EQ(DiscoverCopy::readers(c.detail), c.readers) << c.readBy.toStdString();
    EXPECT_EQ(DiscoverCopy::readBy(c.detail), c.readBy);
  }

  store::StoreItem lv;
  lv.ref = {"librivox", "a"};
  store::StoreItem ia;
  ia.ref = {"internet_archive", "b"};
  struct Recording {
    desktopstore::StoreRecording recording;
    QString who, kind;
  };
  // For a LibriVox book the number of readers gives the kind: one is a solo reading, two is one
  // reader per section, and none leaves the general words. The Archive's item has no detail and is
  // called an upload.
  for (const Recording& c : {Recording{{lv, false, detailOf("librivox", {"Ann"})}, "Ann", "Solo reading"},
                             Recording{{lv, false, detailOf("librivox", {"Ann", "Bo"})}, "Ann and Bo", "One reader per section"},
                             Recording{{ia, false, std::nullopt}, "Reader not listed", "Internet Archive upload"},
                             Recording{{lv, false, detailOf("librivox", {})}, "Reader not listed", "LibriVox recording"}}) {
    EXPECT_EQ(DiscoverCopy::recordingWho(c.recording), c.who);
    EXPECT_EQ(DiscoverCopy::recordingKind(c.recording), c.kind);
  }

  store::StoreItem item;
  item.ref = lv.ref;
  item.author = QString("  Jo March ");
  // Neither a length nor a language is known yet. Once a language other than English is there, as
  // further down, it stands alone and the missing length is not mentioned.
  EXPECT_EQ(DiscoverCopy::cardMeta(item), "Length not listed");
  item.rawLanguage = QString("English");
  item.duration = 3h + 5min;
  EXPECT_EQ(DiscoverCopy::cardMeta(item), "3h 5m") << "English is left out";
  item.rawLanguage = QString("German");
  EXPECT_EQ(DiscoverCopy::cardMeta(item), "3h 5m, German");
  item.duration.reset();
  EXPECT_EQ(DiscoverCopy::cardMeta(item), "German");
  item.rawLanguage = QString("English");
  item.duration = 45min;
  // The author was given with blanks around the name, which are trimmed here.
  EXPECT_EQ(DiscoverCopy::heroMeta(item, std::nullopt), "Jo March. 45m, English.") << "the hero keeps English";
  EXPECT_EQ(DiscoverCopy::heroMeta(item, detailOf("librivox", {"Ann"})), "Jo March. Read by Ann, 45m, English.");
  item.author.reset();
  // Without an author the line starts with the length and has no empty sentence in front.
  EXPECT_EQ(DiscoverCopy::heroMeta(item, std::nullopt), "45m, English.");

  desktopstore::StoreDownload d;
  struct Line {
    desktopstore::StoreDownloadStatus status;
    double fraction;
    std::optional<int> chapter, count;
    QString line;
  };
  using S = desktopstore::StoreDownloadStatus;
  // The section is named when both its number and the count are known and there is more than one:
  // 3 of 12 is shown, while 1 of 1, or 12 without a current section, leaves the percentage alone.
  for (const Line& c : {Line{S::preparing, 0, {}, {}, "Getting ready"}, Line{S::queued, 0, {}, {}, "Waiting to start"},
                        Line{S::downloading, 0.45, 3, 12, "45%, section 3 of 12"},
                        Line{S::downloading, 0.45, 1, 1, "45%"}, Line{S::downloading, 0.45, std::nullopt, 12, "45%"},
                        Line{S::processing, 1, {}, {}, "Adding to your library"}, Line{S::done, 1, {}, {}, "In your library"},
                        Line{S::paused, 0.4, {}, {}, "Paused at 40%"},
                        Line{S::interrupted, 0.4, {}, {}, "Stopped when Varnolet closed, 40%"},
                        Line{S::failed, 0.4, {}, {}, "Download stopped"}}) {
    // One download serves all the cases, so each pass sets all four fields, the empty ones
    // included; a section left from an earlier case would change the line.
    d.status = c.status;
    d.fraction = c.fraction;
    d.chapter = c.chapter;
    d.chapterCount = c.count;
    EXPECT_EQ(DiscoverCopy::downloadLine(d), c.line);
  }

  const store::StoreQuery archiveOnly("", store::StoreProviderFilter::internetArchive, {}, store::StoreLength::any);
  const store::StoreQuery both("", store::StoreProviderFilter::all, {}, store::StoreLength::any);
  EXPECT_EQ(DiscoverCopy::rowUnavailable({archiveOnly}),
            "Internet Archive didn't respond. These books appear when it answers again.");
  // A row without queries gets the Archive's name, the same as a row that asks the Archive alone.
  EXPECT_EQ(DiscoverCopy::rowUnavailable({}), "Internet Archive didn't respond. These books appear when it answers again.");
  // One query that includes LibriVox is enough for the notice to name LibriVox, even though the
  // first query asks the Archive.
  EXPECT_EQ(DiscoverCopy::rowUnavailable({archiveOnly, both}),
            "LibriVox didn't respond. These books appear when it answers again.");
  const store::StoreProviderReport lvDown{"librivox", store::StoreFreshness::unavailable, std::nullopt};
  const store::StoreProviderReport iaDown{"internet_archive", store::StoreFreshness::unavailable, std::nullopt};
  // Two reports of the same source give its name once. Different sources, as in the next check,
  // are named in the order of their reports.
  EXPECT_EQ(DiscoverCopy::providersDown({lvDown, lvDown}), "LibriVox didn't respond.");
  EXPECT_EQ(DiscoverCopy::providersDown({iaDown, lvDown}), "Internet Archive and LibriVox didn't respond.");
  // With both down there are no results left to describe, so the sentence about the other source's
  // results is dropped.
  EXPECT_EQ(DiscoverCopy::providersDownBody({iaDown, lvDown}), "Internet Archive and LibriVox results appear when they answer again.");
  // There is no search text and no filter to name here, so the advice is the short one; the next
  // check has both a text and a length.
  EXPECT_EQ(DiscoverCopy::noResultsBody(both), "Try another filter.");
  EXPECT_EQ(DiscoverCopy::noResultsBody(store::StoreQuery("x", store::StoreProviderFilter::all, {}, store::StoreLength::h1to5)),
            "Try another spelling, or loosen a filter (length is 1 to 5 hours).");
  EXPECT_EQ(DiscoverCopy::count(1000), "1,000");
  EXPECT_EQ(DiscoverCopy::count(100), "100");
  EXPECT_EQ(DiscoverCopy::percent(1), "100%");
  EXPECT_EQ(DiscoverCopy::size(std::nullopt), std::nullopt);
  // Still under 1024 MB in bytes, so the unit stays MB although the number rounds up to 1024.
  EXPECT_EQ(DiscoverCopy::size(qint64(1023.6 * 1048576)), "1024 MB");
  EXPECT_EQ(DiscoverCopy::join({}), "");
  EXPECT_EQ(DiscoverCopy::join({"X", "Y"}), "X and Y");
  // Blanks alone count as no reader, just as a missing name does.
  EXPECT_EQ(DiscoverCopy::sectionReader(QString("   "), "Ann Author"), "Reader not listed");
  EXPECT_EQ(DiscoverCopy::sectionReader(std::nullopt, "Ann Author"), "Reader not listed");
}

TEST(DiscoverGridTest, ColumnsGapAndCaption) {
  struct Case {
    qreal available, width;
    int columns, gap;
    qreal card;
  };
  // The gaps come off the available width and the rest is shared out: 1036 less 4 gaps of 24 is
  // 940, and a fifth of that is 188. With a gap of 16, 752 gives 704 for 4 columns, or 176 each,
  // and 252 gives 236 for 2, or 118 each.
  for (const Case& c : {Case{1036, 1100, 5, 24, 188}, Case{752, 800, 4, 16, 176}, Case{252, 300, 2, 16, 118}}) {
    const ResultsGrid g = resultsGrid(c.available, c.width);
    EXPECT_EQ(g.columns, c.columns) << c.width;
    EXPECT_EQ(g.gap, c.gap) << c.width;
    EXPECT_DOUBLE_EQ(g.cardWidth(c.available), c.card) << c.width;
  }
  EXPECT_EQ(discoverCaption(1.0).height, 77);
  // Less than one and a half times 77, which would be 115.5: a part of the caption's height does
  // not grow with the text.
  EXPECT_EQ(discoverCaption(1.5).height, 104);
  {
    // Called without a scale, the caption follows the text size in force. The scope ends with the
    // block, and the check after it makes sure that the larger size does not leak into later
    // tests.
    const kit::ScopedTextScale larger(1.5);
    EXPECT_EQ(discoverCaption().height, 104) << "the window's text size";
  }
  EXPECT_EQ(discoverCaption().height, 77) << "put back after the scope";
}

}  // namespace
}  // namespace vn::discover
