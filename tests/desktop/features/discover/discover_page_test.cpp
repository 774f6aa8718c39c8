// The Discover page offscreen over a real library database: the demo
// catalogue listed and searched, a book opened, downloaded after the folder
// question and added to the library; the catalogue sources down on a
// loopback server; the problem pages of a book; and the texts the screens
// share.
#include "desktop/features/discover/discover_page.h"

#include "desktop/data/store/simulated_downloader.h"
#include "desktop/data/store/store_environment.h"
#include "desktop/data/store/store_front_page.h"
#include "desktop/features/discover/discover_book_page.h"
#include "desktop/features/discover/discover_card.h"
#include "desktop/features/discover/discover_copy.h"
#include "desktop/features/discover/discover_downloads.h"
#include "desktop/ui/kit/vn_text_scale.h"
#include "desktop/state/navigation.h"
#include "desktop/state/search_focus.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/store/mock_catalog_source.h"
#include <gtest/gtest.h>

#include "tests/desktop/features/library/screen_rig.h"
#include "tests/support/store/store_fixtures.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace vn::discover {
namespace {

using desktopstore::StoreEnvironment;
using namespace std::chrono_literals;
using store::test::ReceivedRequest;
using store::test::ScriptedAnswer;
using vn::test::waitUntil;

class DiscoverPageTest : public store::test::ArchiveFixture {
 protected:
  vn::test::ScreenRig rig;
  std::shared_ptr<desktopstore::SimulatedStoreDownloader> downloader =
      std::make_shared<desktopstore::SimulatedStoreDownloader>(database, clock);
  QString pickedFolder;
  int picks = 0;

  // The demo catalogues, or the real sources on the loopback server.
  std::shared_ptr<StoreEnvironment> environment(bool archive) {
    auto env = std::make_shared<StoreEnvironment>();
    env->database = database;
    std::vector<std::shared_ptr<catalog::OpenLibraryProvider>> sources;
    if (archive) {
      auto a = access();
      sources = {std::make_shared<catalog::LibriVoxProvider>(a), std::make_shared<catalog::InternetArchiveProvider>(a)};
    } else {
      sources = {std::make_shared<store::MockOpenLibraryProvider>(
          "librivox", store::mockcatalogs::build("librivox", store::mockcatalogs::mockSeeds("lv-")), clock::systemClock())};
    }
    env->catalog = std::make_shared<desktopstore::StoreCatalog>(std::make_shared<store::StoreRepository>(
        database, sources, std::make_shared<catalog::ProviderHealthTracker>(), clock::systemClock()));
    env->downloader = downloader;
    env->journal = std::make_shared<store::MemoryStoreDownloadJournal>();
    env->settings = std::make_shared<desktopstore::MemoryStoreSettings>();
    return env;
  }
  DiscoverPage* build(bool archive = false) {
    auto env = environment(archive);
    // Two rows of the front page (the month's and the popular one) keep the page small.
    const std::vector<desktopstore::StoreRowSpec> rows = desktopstore::StoreCuration::frontPage(QDate(2026, 12, 1));
    const desktopstore::StoreFrontPage front{{rows[0], rows[1]}, rows[0]};
    rig.build({desktopstore::storeEnvironmentProvider.overrideWithValue(env),
               desktopstore::storeFrontPageProvider.overrideWithValue(front),
               desktopstore::storeControllerConfigProvider.overrideWithValue({0ms}),
               discoverCoverImagesProvider.overrideWithValue(false),
               discoverFolderPickerProvider.overrideWithValue([this]() -> QCoro::Task<std::optional<QString>> {
                 ++picks;
                 co_return pickedFolder.isEmpty() ? std::nullopt : std::optional<QString>(pickedFolder);
               })},
              {1280, 900});
    return rig.show(new DiscoverPage(*rig.registry));
  }
  QWidget* waitFor(const QString& key) {
    QWidget* found = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (found = rig.shown(key)) != nullptr; }, 15s)) << key.toStdString();
    return found;
  }
  // A catalogue card on screen.
  QWidget* card() const {
    for (QWidget* w : rig.window->findChildren<QWidget*>(QRegularExpression("^discover-card-librivox/"))) {
      if (w->isVisibleTo(rig.window.get())) return w;
    }
    return nullptr;
  }
  static void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  // Lets the simulated downloader run on the hand-driven clock.
  bool runDownloads(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      clock->advance(100ms);
      QCoreApplication::processEvents();
    }
    return waitUntil(done, 2s);
  }
};

TEST_F(DiscoverPageTest, ABookFoundInTheListIsDownloadedAfterTheFolderQuestionAndOpensInTheLibrary) {
  DiscoverPage* page = build();
  waitFor("discover-front");
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }, 15s)) << "the front page's rows show catalogue books";
  EXPECT_EQ(rig.registry->read(state::searchFocusProvider)->target(), page->searchEdit());

  // Searching: the field drives the query, Esc clears it.
  QTest::keyClicks(page->searchEdit(), "zqx");
  waitFor("results-empty");
  EXPECT_EQ(rig.shown("results-back"), nullptr) << "a typed search has no way back but Esc";
  QTest::keyClick(page->searchEdit(), Qt::Key_Escape);
  EXPECT_TRUE(page->searchEdit()->text().isEmpty());
  waitFor("discover-front");

  // "See all" of a row shows its books as results, with the way back.
  click(waitFor("row-see-all-popular"));
  waitFor("results-grid");
  click(waitFor("results-back"));
  waitFor("discover-front");
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }, 15s));

  // Open a book, press Download: the folder question comes first.
  click(card());
  waitFor("discover-book-header");
  EXPECT_FALSE(rig.shown("discover-page")) << "the list waits offstage";
  click(waitFor("download-tile"));
  waitFor("discover-folder-dialog");
  click(rig.shown("discover-folder-cancel"));
  ASSERT_TRUE(waitUntil([&] { return !rig.shown("discover-folder-dialog"); }));
  EXPECT_EQ(picks, 0);
  EXPECT_TRUE(rig.registry->read(desktopstore::storeDownloadsProvider).downloads.empty()) << "declined: nothing starts";

  pickedFolder = dir.path();
  click(waitFor("download-tile"));
  click(waitFor("discover-folder-choose"));
  waitFor("download-tile-progress");
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(rig.registry->read(desktopstore::storeDownloadFolderProvider), pickedFolder);
  EXPECT_EQ(downloader->folders.size(), 1u) << "the one press started the download once the folder was chosen";

  ASSERT_TRUE(runDownloads([&] { return rig.shown("download-tile-library") != nullptr; }));
  const auto books = vn::test::await(db::BookDao(*database).listLiveBooks());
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
}

TEST_F(DiscoverPageTest, WithBothSourcesDownTheOfflineBlockShowsAndTheFiltersAreDimmed) {
  script = [](const ReceivedRequest&) { return ScriptedAnswer{503, {}, "down"}; };
  DiscoverPage* page = build(true);
  waitFor("discover-offline");
  EXPECT_FALSE(page->searchEdit()->isEnabled());
  ASSERT_NE(rig.shown("discover-retry"), nullptr);

  script = [](const ReceivedRequest& r) {
    return ScriptedAnswer{200, {}, store::test::searchAnswer(nlohmann::json::array({store::test::archiveDoc(
                                                                 store::test::isLibriVoxSearch(r) ? "lv_1" : "ia_1", "Tales")}),
                                                             1)};
  };
  click(rig.shown("discover-retry"));
  waitFor("discover-front");
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }, 15s)) << "every row loaded again";
  EXPECT_TRUE(page->searchEdit()->isEnabled());
}

TEST_F(DiscoverPageTest, ABookTheCatalogueCannotShowGetsItsProblemPage) {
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
    EXPECT_EQ(rig.shown("discover-book-retry") != nullptr, c.retry) << c.page.toStdString();
    click(rig.shown("discover-book-problem-back"));
    waitFor("discover-page");
  }
  // A malformed reference only navigates.
  openDiscoverBook(*rig.registry, "librivox/");
  EXPECT_FALSE(rig.registry->read(discoverOpenProvider).has_value());
  EXPECT_EQ(std::get<state::TabRoute>(rig.registry->read(state::navigationProvider).back()).destination,
            state::Destination::discover);
}

TEST(DiscoverCopyTest, NumbersSizesHeadingsAndFailureWords) {
  EXPECT_EQ(DiscoverCopy::percent(0.999), "99%");
  EXPECT_EQ(DiscoverCopy::percent(1.2), "100%");
  EXPECT_EQ(DiscoverCopy::percent(-0.1), "0%");
  EXPECT_EQ(DiscoverCopy::percent(0.005), "0%");
  EXPECT_EQ(DiscoverCopy::count(1234567), "1,234,567");
  EXPECT_EQ(DiscoverCopy::count(-1234), "-1,234");
  EXPECT_EQ(DiscoverCopy::count(999), "999");
  EXPECT_EQ(DiscoverCopy::size(300000), "1 MB");
  EXPECT_EQ(DiscoverCopy::size(1572864), "2 MB");
  EXPECT_EQ(DiscoverCopy::size(1073741824), "1.0 GB");
  EXPECT_EQ(DiscoverCopy::size(0), std::nullopt);
  EXPECT_EQ(DiscoverCopy::join({"X", "Y", "Z"}), "X, Y and Z");
  EXPECT_EQ(DiscoverCopy::resultsHeading(true, std::nullopt, "", 5, 1200), "About 1,200 results");
  EXPECT_EQ(DiscoverCopy::resultsHeading(false, std::nullopt, "tales", 1, 1), "1 result for \"tales\"");
  EXPECT_EQ(DiscoverCopy::resultsHeading(false, std::nullopt, "tales", 3, std::nullopt), "Results for \"tales\"");
  EXPECT_EQ(DiscoverCopy::resultsHeading(false, std::nullopt, "", 0, std::nullopt), "0 results");
  EXPECT_EQ(DiscoverCopy::resultsHeading(false, QString("Popular on LibriVox"), "", 3, 10), "Popular on LibriVox");
  EXPECT_EQ(DiscoverCopy::sectionReader(QString(" Unknown "), "Ann Author"), "Reader not listed");
  EXPECT_EQ(DiscoverCopy::sectionReader(QString("Author, Ann"), "Ann Author"), "Reader not listed");
  EXPECT_EQ(DiscoverCopy::sectionReader(QString("Bob Reader"), "Ann Author"), "Bob Reader");
  const store::StoreQuery narrowed("", store::StoreProviderFilter::librivox,
                                   catalog::CatalogFilters{catalog::LibraryLanguage::german,
                                                           catalog::LibraryGenre::scienceFiction, std::nullopt,
                                                           catalog::CatalogSort::popular},
                                   store::StoreLength::any);
  EXPECT_EQ(DiscoverCopy::noResultsBody(narrowed.withText("x")),
            "Try another spelling, or loosen a filter (language is German, genre is Science fiction).");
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

TEST(DiscoverGridTest, ColumnsGapAndCaption) {
  struct Case {
    qreal available, width;
    int columns, gap;
    qreal card;
  };
  for (const Case& c : {Case{1036, 1100, 5, 24, 188}, Case{752, 800, 4, 16, 176}, Case{252, 300, 2, 16, 118}}) {
    const ResultsGrid g = resultsGrid(c.available, c.width);
    EXPECT_EQ(g.columns, c.columns) << c.width;
    EXPECT_EQ(g.gap, c.gap) << c.width;
    EXPECT_DOUBLE_EQ(g.cardWidth(c.available), c.card) << c.width;
  }
  EXPECT_EQ(discoverCaption(1.0).height, 77);
  EXPECT_EQ(discoverCaption(1.5).height, 104);
  {
    const kit::ScopedTextScale larger(1.5);
    EXPECT_EQ(discoverCaption().height, 104) << "the window's text size";
  }
  EXPECT_EQ(discoverCaption().height, 77) << "put back after the scope";
}

}  // namespace
}  // namespace vn::discover
