// The home page over the demo library and home feed, a fixed clock through
// VN_NOW and real widgets offscreen.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

#include <sqlite3.h>

#include "desktop/data/library/file_health_index.h"
#include "desktop/data/library/library_environment.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/repositories/mock_library.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/home/home_page.h"
#include "desktop/features/companion/companion_moment.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/db/connection/sqlite_session.h"

#include "desktop/data/store/store_home_row.h"
#include "desktop/state/discover_open.h"
#include "desktop/features/library/cover_pieces.h"
#include "desktop/state/navigation.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/motion/cross_fade_switcher.h"
#include "desktop/ui/kit/motion/fade_toggle.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "tests/desktop/app/hand_fed_jobs.h"
#include "tests/desktop/features/library/screen_rig.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stepped_animation.h"

namespace vn::home {
namespace {

using libraryscreen::BookCarousel;
using libraryscreen::carouselCardWidth;
using libraryscreen::CoverCard;
using libraryscreen::MetaCaption;
using repositories::Book;
using repositories::HomeFeed;
using repositories::MockLibraryRepository;
using repositories::MockScenario;

// The expected widths fit (available + 24) / (n + 0.4) - 24, where 24 is the gap between cards and
// the 0.4 leaves part of the next card in view. For 1000 that is 1024 / 3.4 - 24 = 277.18, for
// 1200 it is 1224 / 4.4 - 24 = 254.18, and for 2000 it is 2024 / 7.4 - 24 = 249.51.
TEST(CarouselCardWidth, Examples) {
  EXPECT_NEAR(carouselCardWidth(1000), 277.18, 0.01);
  // At the narrow end the result is held between bounds: 500 ends at 280, and no room at all still
  // gives 240 instead of zero or a negative width.
  EXPECT_EQ(carouselCardWidth(500), 280);
  EXPECT_NEAR(carouselCardWidth(1200), 254.1818, 0.01);
  EXPECT_NEAR(carouselCardWidth(2000), 249.51, 0.01);
  EXPECT_EQ(carouselCardWidth(0), 240);
}

TEST(HomeGreeting, ByTheHour) {
  // The times sit on the edges of the day's parts: 11:59 is still morning and 12:00 is afternoon,
  // 4:59 is still night and 5:00 is morning. Moving a boundary by one minute fails a case.
  struct Case {
    int h, m;
    const char* greeting;
    const char* line;
  } cases[] = {
      {11, 59, "Good morning", "Ease into the day."},
      {12, 0, "Good afternoon", "A chapter between things."},
      {4, 59, "Good night", "One more chapter before sleep?"},
      {5, 0, "Good morning", "Ease into the day."},
      {17, 0, "Good evening", "Time to unwind."},
      {22, 0, "Good night", "One more chapter before sleep?"},
  };
  for (const auto& c : cases) {
    const QDateTime at(QDate(2026, 3, 2), QTime(c.h, c.m));
    // The double space in the name is deliberate: the greeting takes the text before the first
    // gap, and the extra space must not leak into it.
    EXPECT_EQ(HomeGreeting::title(at, "Ada  Lovelace"), QString(c.greeting) + ", Ada");
    EXPECT_EQ(HomeGreeting::line(at), c.line);
  }
  // An empty name still gives something to greet, so the title never ends in a bare comma.
  EXPECT_EQ(HomeGreeting::firstName(""), "Reader");
}

using test::HandFedLibrary;

// Fixture for the home page tests. The rig brings the window, the registry and the preferences;
// this adds the clock variable, the store's row and open(), which puts them together around a
// given library. Tests that need other providers overridden call build() and show() themselves.
struct HomeTest : ::testing::Test, test::ScreenRig {
  test::ScopedEnv env;
  HomePage* page = nullptr;
  // The store's free books; none unless a test gives some.
  desktopstore::FreeAudiobooksRow storeRow;
  // Fill storeRow before calling this: the store provider copies it when it is first built, so
  // books added later would not reach the page.
  void open(std::shared_ptr<repositories::LibraryRepository> library, const char* now = "2026-03-02T11:59:00") {
    // The clock goes in before anything is built, because the page's greeting depends on the hour
    // it finds there.
    env.set("VN_NOW", now);
    build({repositories::libraryRepositoryProvider.overrideWithValue(std::move(library)),
           desktopstore::homeFreeAudiobooksProvider.overrideWith([this](services::Ref&) {
             // The notifier starts with its data already present, so the store's row has no
             // loading phase of its own in these tests.
             return std::make_shared<services::FutureNotifier<desktopstore::FreeAudiobooksRow>>(
                 services::AsyncValue<desktopstore::FreeAudiobooksRow>::data(storeRow));
           })});
    page = show(new HomePage(*registry));
  }
  // Ten hours of Emma, `position` into it.
  static Book emma(std::chrono::milliseconds position) {
    Book book;
    // Tests that feed a transcription job use this same id as its bookId; that match is what ties
    // the job to Emma's card.
    book.id = "c1";
    book.title = "Emma";
    book.author = "Jane Austen";
    // Ten hours make the percentages easy to read: a position of three hours is 30%.
    book.duration = std::chrono::hours(10);
    book.position = position;
    return book;
  }
  // The line the greeting's second-line switcher shows now.
  QString greetingLine() const {
    // The cast is unchecked, so the switcher's current child has to stay a QLabel for this helper
    // to work.
    return static_cast<QLabel*>(find<kit::CrossFadeSwitcher>("home-greeting-line")->current())->text();
  }
};

TEST_F(HomeTest, DemoFeedShowsTheThreeRows) {
  open(std::make_shared<MockLibraryRepository>(MockScenario::normal, std::chrono::milliseconds(0)));
  // The feed reaches the page asynchronously, so the row is waited for; the checks after it rely
  // on the page having left its loading state.
  ASSERT_TRUE(test::waitUntil([&] { return shown("carousel-continue") != nullptr; }));
  EXPECT_EQ(page->objectName(), "home-page");
  EXPECT_TRUE(shown("carousel-recent"));
  EXPECT_TRUE(shown("carousel-free"));
  EXPECT_FALSE(shown("home-empty"));
  EXPECT_EQ(greetingLine(), "Ease into the day.");
  const auto profile = registry->read(settings::userProfileProvider);
  // The expected name is worked out from the profile in the registry, so changing the demo
  // profile's name does not break the test.
  EXPECT_EQ(find<QLabel>("home-greeting-title")->text(), "Good morning, " + HomeGreeting::firstName(profile.name));
  // The continue row's cards carry the cover play button.
  auto* row = static_cast<BookCarousel*>(find("carousel-continue"));
  EXPECT_FALSE(row->findChildren<QWidget*>("cover-play").isEmpty());
  // The free row's books are not offered for direct play, so its cards must carry no button,
  // unlike those in the continue row.
  EXPECT_TRUE(find("carousel-free")->findChildren<QWidget*>("cover-play").isEmpty());
  // Opening a card pushes the book page.
  auto* card = static_cast<kit::VnPressable*>(row->findChild<QWidget*>("cover-card"));
  // Without this stop a row with no cards would crash on the next line instead of failing with a
  // message.
  ASSERT_NE(card, nullptr);
  card->activate();
  const auto& top = registry->notifier(state::navigationProvider)->top();
  ASSERT_TRUE(std::holds_alternative<state::BookRoute>(top));
  // A card opens its book on the chapters tab, so the route has to carry the tab as well as the
  // book.
  EXPECT_EQ(std::get<state::BookRoute>(top).tab, state::BookTab::chapters);
}

TEST_F(HomeTest, TheRowsAreDrawnOverThePageBehindThem) {
  // A row that claimed to be opaque without painting left the page unpainted
  // under it: the skeleton and the earlier rows stayed on screen.
  open(std::make_shared<MockLibraryRepository>(MockScenario::normal, std::chrono::milliseconds(0)));
  ASSERT_TRUE(test::waitUntil([&] { return shown("carousel-continue") != nullptr; }));
  // Both rows are checked, since a fault in how one shelf paints would otherwise show up only
  // where it overlaps what was drawn earlier.
  for (const char* key : {"carousel-continue", "carousel-recent"}) {
    EXPECT_EQ(unpaintedPixels(find(key)), 0) << key;
  }
}

TEST_F(HomeTest, TheGreetingTakesTheColoursOfAThemeThatComesLater) {
  open(std::make_shared<MockLibraryRepository>(MockScenario::empty, std::chrono::milliseconds(0)));
  auto* title = find<QLabel>("home-greeting-title");
  auto* line = find<QLabel>("home-greeting-line-text");
  const desktoptheme::VnType light(desktoptheme::VnPalette::light());
  const desktoptheme::VnType dark(desktoptheme::VnPalette::dark());
  // If both themes used the same heading colour, the checks after the switch would pass without
  // any change, so the difference is asserted first.
  ASSERT_NE(light.display().color, dark.display().color);
  EXPECT_EQ(title->palette().color(QPalette::WindowText), light.display().color);

  // The theme is swapped on the window while the page stays alive. The label pointers taken above
  // are used again below, so the existing labels must recolour themselves.
  desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(desktoptheme::VnPalette::dark()));
  EXPECT_EQ(title->palette().color(QPalette::WindowText), dark.display().color);
  EXPECT_EQ(line->palette().color(QPalette::WindowText), dark.bodyLarge().color);
  // Drawn, the heading stands out from the dark page behind it.
  const QImage shot = title->grab().toImage();
  // This local is a colour and hides the fixture's page pointer for the rest of the test.
  const QColor page = desktoptheme::VnPalette::dark().canvas;
  int bright = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      // A pixel counts as part of a letter when it is more than 100 grey levels lighter than the
      // canvas, which leaves out the background and the faintest edges of the glyphs.
      if (qGray(shot.pixel(x, y)) > qGray(page.rgb()) + 100) ++bright;
    }
  }
  // The palette checks above can pass while the label still paints with an old colour, so the
  // drawn pixels are counted too.
  EXPECT_GT(bright, 50) << "the letters are light on the dark page";
}

// The invitation's panel and its texts take a theme chosen while it is shown,
// both ways.
TEST_F(HomeTest, TheEmptyPanelFollowsASwitchOfTheme) {
  open(std::make_shared<MockLibraryRepository>(MockScenario::empty, std::chrono::milliseconds(0)));
  ASSERT_TRUE(test::waitUntil([&] { return shown("home-empty") != nullptr; }));
  // Dark comes first because the window starts light; that way both rounds are real changes of
  // theme.
  for (const desktoptheme::VnPalette* palette : {&desktoptheme::VnPalette::dark(), &desktoptheme::VnPalette::light()}) {
    SCOPED_TRACE(palette == &desktoptheme::VnPalette::dark() ? "dark" : "light");
    desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(*palette));
    QApplication::processEvents();
    // The panel is looked up again in each round, so the test holds whether the switch recolours
    // the panel or builds a new one.
    QWidget* panel = shown("home-empty");
    const QImage shot = panel->grab().toImage();
    // The sample is taken 24 pixels in from the left at half height, a spot that has to stay free
    // of text and controls for the comparison with the surface colour to mean anything.
    EXPECT_EQ(QColor(shot.pixel(24, shot.height() / 2)), palette->surface) << "the panel's own colour";
    const desktoptheme::VnType type(*palette);
    for (QLabel* label : panel->findChildren<QLabel*>()) {
      // A label without text draws no letters, so its colour says nothing about the theme.
      if (label->text().isEmpty()) continue;
      // Labels may use different text styles, so their exact colours are not compared. It is
      // enough that each falls on the same side of 128, the middle of the lightness range, as the
      // theme's body text.
      EXPECT_EQ(label->palette().color(QPalette::WindowText).lightness() > 128,
                type.body().color.lightness() > 128)
          << label->text().toStdString() << " is drawn in the theme's text colour";
    }
  }
}

TEST_F(HomeTest, EmptyFeedShowsThePanelAndTheAddButtonOpensThePicker) {
  open(std::make_shared<MockLibraryRepository>(MockScenario::empty, std::chrono::milliseconds(0)), "2026-03-02T12:00:00");
  ASSERT_TRUE(test::waitUntil([&] { return shown("home-empty") != nullptr; }));
  EXPECT_FALSE(shown("carousel-continue"));
  EXPECT_FALSE(shown("carousel-recent"));
  EXPECT_EQ(greetingLine(), "A chapter between things.");
  auto* body = find<QLabel>("home-empty-body");
  // heightForWidth gives the height the wrapped sentence needs at the width the label really got;
  // anything less would cut lines off.
  EXPECT_GE(body->height(), body->heightForWidth(body->width())) << "the sentence is not cut after its first line";
  EXPECT_TRUE(body->text().endsWith("word by word."));
  auto* add = static_cast<kit::VnPressable*>(shown("empty-add"));
  ASSERT_NE(add, nullptr);
  // activate() triggers the control directly, with no mouse or key event. The result is read from
  // the modal provider, so the dialog itself does not have to be on screen.
  add->activate();
  const auto modal = registry->read(state::modalProvider);
  ASSERT_TRUE(modal && std::holds_alternative<state::AddAudiobookModalRequest>(*modal));
  // The pick flag is what separates this request from plainly opening the dialog: the file picker
  // should come up at once.
  EXPECT_TRUE(std::get<state::AddAudiobookModalRequest>(*modal).pick);
}

// Walks one page through its states in order: skeleton, rows, error, then the empty panel after a
// retry. Every step also checks that the state before it is gone, since two of them must not show
// together.
TEST_F(HomeTest, LoadingThenRowsThenErrorWithoutEarlierRows) {
  auto library = std::make_shared<HandFedLibrary>();
  open(library, "2026-03-02T04:59:00");
  EXPECT_EQ(greetingLine(), "One more chapter before sleep?");
  // Nothing has been fed yet, so the page is still waiting for its first value.
  EXPECT_TRUE(shown("home-skeleton"));
  Book recent;
  recent.id = "r1";
  recent.title = "Persuasion";
  recent.author = "Jane Austen";
  // Only one list is filled and storeRow is empty, so the other two rows have nothing to show and
  // must stay hidden, and one filled row is enough to keep the empty panel away.
  library->feed->add(HomeFeed{.recentlyAdded = {recent}});
  ASSERT_TRUE(test::waitUntil([&] { return shown("carousel-recent") != nullptr; }));
  EXPECT_FALSE(shown("home-skeleton"));
  EXPECT_FALSE(shown("carousel-continue"));
  EXPECT_FALSE(shown("home-empty"));
  EXPECT_FALSE(shown("carousel-free"));
  library->feed->addError(std::make_exception_ptr(std::runtime_error("disk")));
  ASSERT_TRUE(test::waitUntil([&] { return shown("home-error") != nullptr; }));
  // The rows already on screen give way to the error; they are not kept beneath it.
  EXPECT_FALSE(shown("carousel-recent"));
  // "Try again" reads the feed again.
  library->feed = std::make_shared<services::ValueStream<HomeFeed>>();
  // The fresh stream gets its value before the button is pressed, so the retry finds an answer
  // waiting. Because it is a new stream object, the page can only reach it by asking the library
  // again.
  library->feed->add(HomeFeed{});
  auto buttons = test::descendants<kit::VnButtonBase>(find("home-error"));
  // Exactly one button is expected, which lets the lines below use front() without searching.
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons.front()->accessibleName(), "Try again");
  buttons.front()->activate();
  ASSERT_TRUE(test::waitUntil([&] { return shown("home-empty") != nullptr; }));
  EXPECT_FALSE(shown("home-error"));
}

TEST_F(HomeTest, AFeedWithoutFreeBooksShowsTheStoresAndACardOpensItInDiscover) {
  store::StoreItem item;
  // The two parts are joined by a slash in the key, so this item is looked for below as
  // "librivox/emma_1".
  item.ref = {"librivox", "emma_1"};
  item.title = "Emma";
  item.author = "Jane Austen";
  // This has to come before open(), which hands the row to the store provider.
  storeRow.items = {item};
  auto library = std::make_shared<HandFedLibrary>();
  open(library);
  Book recent;
  recent.id = "r1";
  recent.title = "Persuasion";
  recent.author = "Jane Austen";
  // The library owns a different book from the one in the store's row, and the feed names no free
  // books, so the shelf has to be filled by the store's item.
  library->feed->add(HomeFeed{.recentlyAdded = {recent}});
  ASSERT_TRUE(test::waitUntil([&] { return shown("carousel-free") != nullptr; }));
  // The card has no meta-object of its own: find it by its type.
  std::vector<CoverCard*> cards;
  for (QWidget* w : find("carousel-free")->findChildren<QWidget*>()) {
    // Hidden cards are left out, so the count below is of what a user would see.
    if (auto* c = dynamic_cast<CoverCard*>(w); c && c->isVisibleTo(window.get())) cards.push_back(c);
  }
  ASSERT_EQ(cards.size(), 1u) << "the one unowned book of the store's row";
  cards.front()->activate();
  // Opening a store book switches to the Discover tab instead of pushing a book page; the item to
  // open travels separately, in discoverOpenProvider.
  EXPECT_EQ(std::get<state::TabRoute>(registry->read(state::navigationProvider).back()).destination,
            state::Destination::discover);
  // This local hides the fixture's open() from here to the end of the test.
  const auto open = registry->read(state::discoverOpenProvider);
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->ref.key(), "librivox/emma_1");
}

TEST_F(HomeTest, CompanionOnlyWithItsPreference) {
  // The demo profile has a companion; without "profile_companion" it stays hidden.
  open(std::make_shared<HandFedLibrary>());
  EXPECT_EQ(find("home-companion"), nullptr);
  // The window goes first because the page in it was built with a reference to the registry, which
  // must outlive it.
  window.reset();
  registry.reset();
  // The preferences are replaced between tearing down and building, so the new page starts with
  // the companion already chosen.
  prefs = prefs::PreferenceStore::inMemory({{QStringLiteral("profile_companion"), QStringLiteral("otter")}});
  // The companion's moment reads the library file: an empty one in a temp folder.
  QTemporaryDir dir;
  auto database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
  // The clock variable set by the earlier open() is still in force, which is why the second page
  // shows the morning line too.
  build({repositories::libraryRepositoryProvider.overrideWithValue(std::make_shared<HandFedLibrary>()),
         db::databaseProvider.overrideWithValue(database)});
  show(new HomePage(*registry));
  EXPECT_NE(find("home-companion"), nullptr);
  EXPECT_EQ(greetingLine(), "Ease into the day.");
  // Nothing happened lately: the moment is none and the hour's line stays.
  ASSERT_TRUE(test::waitUntil([&] { return !registry->read(desktopcompanion::companionMomentProvider).isLoading(); }));
  EXPECT_EQ(greetingLine(), "Ease into the day.");
}

TEST_F(HomeTest, TheCompanionsMomentBecomesTheGreetingsSecondLine) {
  // open() is not used here, because the database has to be overridden as well, so the clock is
  // set by hand.
  env.set("VN_NOW", "2026-03-02T11:59:00");
  prefs = prefs::PreferenceStore::inMemory({{QStringLiteral("profile_companion"), QStringLiteral("otter")}});
  QTemporaryDir dir;
  auto database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
  // The finish is at 9:30 on the clock's own day, two hours and 29 minutes before "now", which is
  // recent enough to count as a moment.
  const QDateTime finished(QDate(2026, 3, 2), QTime(9, 30));
  db::BooksCompanion::InsertOptions o;
  o.finishedAt = std::optional<QDateTime>(finished);
  // The insert is awaited before the page exists, so the first read of the moment already finds
  // the finished book.
  test::await(database->insert(database->books(), db::BooksCompanion::insert("b1", "Emma", "b1.mp3", 60000, finished, o)));
  build({repositories::libraryRepositoryProvider.overrideWithValue(std::make_shared<HandFedLibrary>()),
         db::databaseProvider.overrideWithValue(database)});
  show(new HomePage(*registry));
  // The hour's line until the moment is known, then the companion's note.
  ASSERT_TRUE(test::waitUntil([&] { return greetingLine() == "Emma, finished."; }));
}

TEST_F(HomeTest, ContinueRowShowsTheActiveJobGlyph) {
  auto library = std::make_shared<HandFedLibrary>();
  auto jobs = std::make_shared<app::HandFedJobs>();
  env.set("VN_NOW", "2026-03-02T18:00:00");
  // The job service is replaced by one the test feeds, so a glyph appears when the test says so
  // and at no other time.
  build({repositories::libraryRepositoryProvider.overrideWithValue(library), repositories::transcriptionServiceProvider.overrideWithValue(jobs)});
  page = show(new HomePage(*registry));
  EXPECT_EQ(greetingLine(), "Time to unwind.");
  Book started = emma(std::chrono::hours(1));
  library->feed->add(HomeFeed{.continueListening = {started}});
  ASSERT_TRUE(test::waitUntil([&] { return shown("carousel-continue") != nullptr; }));
  // Checked before any job is fed, so that the glyph found later must come from the job.
  EXPECT_TRUE(find("carousel-continue")->findChildren<QWidget*>("glyph-running").isEmpty());
  // The job finds its card through the book id "c1" given by emma(). The feed is not sent again,
  // so the shelf has to react to the job alone.
  jobs->active->add(repositories::TranscriptionJob{.bookId = "c1", .progress = 0.5});
  ASSERT_TRUE(test::waitUntil([&] { return !find("carousel-continue")->findChildren<QWidget*>("glyph-running").isEmpty(); }));
  auto* play = find("carousel-continue")->findChild<QWidget*>("cover-play");
  ASSERT_NE(play, nullptr);
  // The book is an hour in, so the button offers to resume it.
  EXPECT_EQ(play->toolTip(), "Resume Emma");
}

// While a book plays its place is saved every few seconds and its card is
// drawn again; a flyout opened meanwhile (the dock's sleep timer) stays open
// through that, whatever the transcription glyph on the card shows.
TEST_F(HomeTest, ACardDrawnAgainLeavesAnOpenFlyoutOpen) {
  // The same page, library and job feed serve all three cases, so each case starts from what the
  // one before it left behind.
  auto library = std::make_shared<HandFedLibrary>();
  auto jobs = std::make_shared<app::HandFedJobs>();
  build({repositories::libraryRepositoryProvider.overrideWithValue(library),
         repositories::transcriptionServiceProvider.overrideWithValue(jobs)});
  page = show(new HomePage(*registry));
  Book started = emma(std::chrono::hours(1));
  const repositories::TranscriptionJob paused{.bookId = "c1", .progress = 0.3,
                                              .status = repositories::TranscriptStatus::paused};
  // The status is left at its default, which the test counts as running: the expected glyph below
  // is "glyph-running".
  const repositories::TranscriptionJob running{.bookId = "c1", .progress = 0.3};
  const std::pair<const char*, std::optional<repositories::TranscriptionJob>> cases[] = {
      {"paused", paused}, {"running", running}, {"no job", std::nullopt}};
  for (const auto& [what, job] : cases) {
    SCOPED_TRACE(what);
    // For the last case this sends an empty optional, which takes away the job left by the case
    // before.
    jobs->active->add(job);
    library->feed->add(HomeFeed{.continueListening = {started}});
    ASSERT_TRUE(test::waitUntil([&] { return shown("carousel-continue") != nullptr; }));
    // A QPointer turns null when its widget is deleted, so the checks after the loop can tell a
    // destroyed flyout from one that is merely hidden without touching freed memory.
    QPointer<kit::VnFlyout> flyout = kit::openVnFlyout(
        page, [](QWidget* parent) { return new QLabel(QStringLiteral("Off"), parent); }, kit::FlyoutPlacement::aboveRight,
        240);
    ASSERT_TRUE(flyout && flyout->isVisible());
    for (int save = 1; save <= 3; ++save) {
      // Each save moves the place on by five seconds, so every feed differs from the one before
      // and the card has a reason to be drawn again.
      started.position += std::chrono::seconds(5);
      library->feed->add(HomeFeed{.continueListening = {started}});
      QApplication::processEvents();
      // processEvents() does not deliver deferred deletions when called from plain code like this.
      // Sending them by hand makes the replaced cards really go, and their destruction is one of
      // the things that might close the flyout.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One caption for one book shows that the earlier drawings of the card were removed and did
    // not pile up.
    EXPECT_EQ(shown("carousel-continue")->findChildren<QWidget*>("progress-caption").size(), 1);
    if (job) {
      // The glyph is placed on its card and shows there, not in a window of its own.
      const QString key = job->status == repositories::TranscriptStatus::paused ? "glyph-paused" : "glyph-running";
      auto* glyph = shown("carousel-continue")->findChild<QWidget*>(key);
      ASSERT_NE(glyph, nullptr);
      // A widget created without a parent becomes a window of its own, and showing one could take
      // the activation away from the flyout.
      EXPECT_FALSE(glyph->isWindow());
      EXPECT_TRUE(glyph->isVisible());
    }
    // This check comes before the flyout is used, since the pointer is null if it was deleted
    // during the saves.
    ASSERT_TRUE(flyout) << "the flyout was closed";
    EXPECT_TRUE(flyout->isVisible());
    // Closed by hand so the next case opens its own flyout with no other one on screen.
    flyout->close();
  }
}

TEST_F(HomeTest, ACardsProgressBarTellsScreenReadersWhatItMeasuresAndHowFar) {
  auto library = std::make_shared<HandFedLibrary>();
  open(library);
  // Three of ten hours, which gives the 30 expected in both the spoken text and the numeric value
  // below.
  Book started = emma(std::chrono::hours(3));
  library->feed->add(HomeFeed{.continueListening = {started}});
  ASSERT_TRUE(test::waitUntil([&] { return shown("carousel-continue") != nullptr; }));
  QWidget* bar = nullptr;
  // The bar is found by its accessible role and not by an object name, the way a screen reader
  // would meet it.
  for (QWidget* w : find("carousel-continue")->findChildren<QWidget*>()) {
    if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(w);
        node && node->role() == QAccessible::ProgressBar) {
      bar = w;
    }
  }
  ASSERT_NE(bar, nullptr);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(bar);
  EXPECT_EQ(node->text(QAccessible::Name), "Listening progress");
  EXPECT_EQ(node->text(QAccessible::Value), "30% listened");
  // Assistive tools read numbers through the value interface, so the text alone is not enough; the
  // interface is checked for null before it is used.
  ASSERT_NE(node->valueInterface(), nullptr);
  EXPECT_DOUBLE_EQ(node->valueInterface()->currentValue().toDouble(), 30);
  EXPECT_DOUBLE_EQ(node->valueInterface()->maximumValue().toDouble(), 100);
  // The card's node holds it, so a reader walking the card meets it.
  bool reached = false;
  // Climbs from the bar through its accessible parents until it meets the carousel or runs out of
  // nodes. A break in the chain leaves the flag false.
  for (QAccessibleInterface* up = node->parent(); up && !reached; up = up->parent()) {
    reached = up->object() == find("carousel-continue");
  }
  EXPECT_TRUE(reached);
}

TEST_F(HomeTest, RecentRowLinesAndPlayOnlyForReadyBooks) {
  auto library = std::make_shared<HandFedLibrary>();
  open(library);
  Book adding, failed;
  adding.id = "a";
  adding.title = "Adding";
  adding.author = "X";
  // A fraction from 0 to 1, shown as a whole percentage: 0.42 becomes "42%".
  adding.importProgress = 0.42;
  failed.id = "f";
  failed.title = "Failed";
  failed.author = "Y";
  failed.importError = "bad file";
  library->feed->add(HomeFeed{.recentlyAdded = {adding, failed}});
  ASSERT_TRUE(test::waitUntil([&] { return shown("carousel-recent") != nullptr; }));
  // The wording is checked through recentLine() directly, so a failure points to the text and not
  // to the layout of the cards.
  EXPECT_EQ(recentLine(adding), "Adding to your library, 42%");
  EXPECT_EQ(recentLine(failed), "Could not be added");
  Book ready = adding;
  // Clearing the progress is what makes the copy a ready book; its line then falls back to author
  // and length.
  ready.importProgress.reset();
  // 125 minutes split into two whole hours and five left over, hence "2h 5m".
  ready.duration = std::chrono::minutes(125);
  EXPECT_EQ(recentLine(ready), "X · 2h 5m");
  const auto captions = find("carousel-recent")->findChildren<QWidget*>("meta-caption");
  ASSERT_EQ(captions.size(), 2);
  // One book is still being added and the other failed, so neither can be played and the row must
  // hold no button at all.
  EXPECT_TRUE(find("carousel-recent")->findChildren<QWidget*>("cover-play").isEmpty());
}

// The Continue listening cards as shown, left to right.
std::vector<CoverCard*> continueCards(QWidget* row) {
  std::vector<CoverCard*> cards;
  for (QWidget* w : row->findChildren<QWidget*>("cover-card")) {
    // Cards are matched by type as well as by name, and those hidden inside the row are skipped.
    if (auto* c = dynamic_cast<CoverCard*>(w); c && c->isVisibleTo(row)) cards.push_back(c);
  }
  // findChildren() follows the widget tree, which need not match the order on screen, so the cards
  // are sorted by where they sit in the row.
  std::sort(cards.begin(), cards.end(), [row](CoverCard* a, CoverCard* b) {
    return a->mapTo(row, QPoint()).x() < b->mapTo(row, QPoint()).x();
  });
  return cards;
}

TEST_F(HomeTest, ASavedPositionRedrawsOnlyTheCardOfItsBook) {
  auto library = std::make_shared<HandFedLibrary>();
  open(library);
  std::vector<Book> started;
  // Three equal books that differ in id and title, so a change to one can be told from a change to
  // the shelf as a whole.
  for (const char* id : {"a", "b", "c"}) {
    Book book;
    book.id = id;
    book.title = QString("Book ") + id;
    book.author = "Ann";
    book.duration = std::chrono::hours(2);
    book.position = std::chrono::minutes(10);
    started.push_back(book);
  }
  library->feed->add(HomeFeed{.continueListening = started});
  ASSERT_TRUE(test::waitUntil([&] { return shown("carousel-continue") != nullptr; }));
  QApplication::processEvents();  // the window's own layout settles first
  // Widgets already waiting to be deleted are cleared out now, so that any deletion seen later is
  // caused by the next feed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* row = find("carousel-continue");
  const std::vector<CoverCard*> before = continueCards(row);
  ASSERT_EQ(before.size(), 3u);
  const QPointer<QWidget> rowBefore(row);
  // These become null when their cards are destroyed. That is how the test tells a card that was
  // kept from a new one drawn in the same place.
  QPointer<CoverCard> a(before[0]), b(before[1]), c(before[2]);

  // Playback saves the first book's place: the shelf holds the same books.
  started[0].position = std::chrono::minutes(70);
  // The ids and their order are unchanged and only the first book's position differs, from 10 to
  // 70 minutes, so just one card needs replacing.
  library->feed->add(HomeFeed{.continueListening = started});
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(rowBefore) << "the row itself stays";
  EXPECT_TRUE(b && c) << "the other books' cards stay as they are";
  EXPECT_FALSE(a) << "the saved book's card is drawn again";
  const std::vector<CoverCard*> after = continueCards(find("carousel-continue"));
  ASSERT_EQ(after.size(), 3u);
  // Comparing pointers shows that these are the very same widgets, still in their second and third
  // places.
  EXPECT_EQ(after[1], b.data());
  EXPECT_EQ(after[2], c.data());

  // Another order is another shelf: built again.
  std::swap(started[0], started[1]);
  library->feed->add(HomeFeed{.continueListening = started});
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Neither swapped book changed in itself, so the loss of this card can only come from the shelf
  // being rebuilt for its new order.
  EXPECT_FALSE(b);
}

// A book whose audio files are gone looks on Home as it does in the Library:
// a grey cover with the Missing mark and no Play; once its files are back the
// card is drawn as any other.
TEST_F(HomeTest, ACardOfABookWhoseFilesAreGoneShowsTheMissingMark) {
  // The flag is shared with the file check below, so the test can bring the files back later
  // without building the provider again.
  auto gone = std::make_shared<bool>(true);
  std::shared_ptr<desktoplibrary::FileHealthIndex> health;
  env.set("VN_NOW", "2026-03-02T11:59:00");
  auto library = std::make_shared<HandFedLibrary>();
  // Replaces the file health index with one over the real library environment but with a made-up
  // existence check: a file exists whenever the flag is false, whatever its path.
  build({repositories::libraryRepositoryProvider.overrideWithValue(library),
         desktoplibrary::fileHealthProvider.overrideWith([gone, &health](services::Ref& ref) {
           std::shared_ptr<desktoplibrary::LibraryEnvironment> libraryEnv =
               ref.watch(desktoplibrary::libraryEnvironmentProvider);
           health = std::make_shared<desktoplibrary::FileHealthIndex>(
               libraryEnv->database.get(), [gone](QString) -> QCoro::Task<bool> { co_return !*gone; },
               libraryEnv->resolvePath);
           // The returned pointer has a deleter that does nothing, but its captures hold both the
           // index and the environment. The index was given a raw database pointer, so the
           // environment must live as long as the page uses the index.
           std::shared_ptr<desktoplibrary::FileHealthIndex> held(health.get(), [keep = health, libraryEnv](auto*) {});
           return held;
         })});
  // The library has to be ready before the page asks about files, or the lost book might not be
  // found in it.
  test::await(registry->read(desktoplibrary::libraryEnvironmentProvider)->ready());
  page = show(new HomePage(*registry));

  // The first book is in the library with its files gone; the second is not
  // one the library checks.
  const std::vector<Book> catalogue = repositories::mockCatalogue();
  Book lost = catalogue.front();
  // The position is cleared, so the card's look does not depend on how far the demo book happened
  // to be played.
  lost.position = {};
  Book other = lost;
  // An id the library does not know, so the made-up check must not mark this book even though it
  // reports every file as gone.
  other.id = "not-in-the-library";
  other.title = "Elsewhere";
  // The lost book stands in both rows, so each shelf has to follow the file check for itself.
  library->feed->add(HomeFeed{.continueListening = {lost}, .recentlyAdded = {lost, other}});
  ASSERT_TRUE(test::waitUntil([&] { return shown("carousel-recent") != nullptr; }));
  // All cards share one object name, so a card is picked by its accessible name, which begins with
  // the title. It returns null when the row has no such card.
  const auto cardOf = [&](const char* row, const QString& title) -> CoverCard* {
    for (QWidget* w : find(row)->findChildren<QWidget*>("cover-card")) {
      auto* card = dynamic_cast<CoverCard*>(w);
      if (card && card->accessibleName().startsWith(title)) return card;
    }
    return nullptr;
  };
  // False means either no mark or no card, so a test that expects no mark also has to show that
  // the card is there.
  const auto marked = [&](const char* row, const QString& title) {
    CoverCard* card = cardOf(row, title);
    return card && card->findChild<QWidget*>("missing-pill") != nullptr;
  };
  for (const char* row : {"carousel-continue", "carousel-recent"}) {
    SCOPED_TRACE(row);
    // The files are checked asynchronously, and the card may first be drawn without the mark.
    ASSERT_TRUE(test::waitUntil([&] { return marked(row, lost.title); }));
    CoverCard* card = cardOf(row, lost.title);
    EXPECT_TRUE(card->findChild<QWidget*>("missing-pill")->isVisibleTo(card));
    EXPECT_EQ(card->findChild<QWidget*>("cover-play"), nullptr) << "a book without its files offers no Play";
    // The cover's upper half, above the mark, is grey.
    EXPECT_GT(test::greyShare(card->grab(QRect(0, 0, card->width(), card->width() / 2)).toImage()), 0.95);
  }
  EXPECT_FALSE(marked("carousel-recent", other.title));
  // Also proves that the card exists, which the negative check above cannot do alone.
  EXPECT_NE(cardOf("carousel-recent", other.title)->findChild<QWidget*>("cover-play"), nullptr);

  // The files come back and the library checks them again.
  *gone = false;
  // Changing the flag alone tells the index nothing; it looks again only when asked to check the
  // id.
  test::await(health->checkIds({lost.id}));
  // The card may be missing for a moment while it is redrawn, so the wait asks for both a card and
  // no mark on it.
  ASSERT_TRUE(test::waitUntil([&] { return cardOf("carousel-recent", lost.title) && !marked("carousel-recent", lost.title); }));
  EXPECT_NE(cardOf("carousel-recent", lost.title)->findChild<QWidget*>("cover-play"), nullptr);
  EXPECT_FALSE(marked("carousel-continue", lost.title));
}

TEST_F(HomeTest, ADamagedLibraryFileIsNotWaitedFor) {
  auto library = std::make_shared<HandFedLibrary>();
  open(library);
  const auto bodyOf = [&] {
    QStringList texts;
    for (auto* label : find("home-error")->findChildren<QLabel*>()) texts << label->text();
    return texts.join(' ');
  };
  // 26 is SQLite's code for a file that is not a database. Retrying cannot mend that, so the page
  // must not suggest it.
  library->feed->addError(std::make_exception_ptr(db::SqliteException(26, "file is not a database")));
  ASSERT_TRUE(test::waitUntil([&] { return shown("home-error") != nullptr; }));
  // All labels are joined into one text first, so the test does not depend on which label holds
  // the sentence.
  EXPECT_TRUE(bodyOf().contains("The library file on this PC is damaged, so Varnolet left it as it is.")) << bodyOf().toStdString();
  EXPECT_FALSE(bodyOf().contains("Try again in a moment"));
}

TEST_F(HomeTest, ALibraryFileThatCannotBeOpenedSaysWhatHelps) {
  struct Case {
    int code;
    const char* says;
  };
  // The last code is an extended one: SQLITE_IOERR is 10, and 10 << 8 adds 2560, giving 2570. Its
  // low eight bits are still 10, so the message has to be chosen by the primary code and not by
  // the whole number.
  const Case cases[] = {
      {SQLITE_CANTOPEN, "Varnolet isn't allowed to open the library file on this PC."},
      {SQLITE_READONLY, "Check that your account can read and change Varnolet's folder"},
      {SQLITE_BUSY, "Another program is holding the library file on this PC."},
      {SQLITE_FULL, "This PC is out of disk space, so Varnolet could not open the library."},
      {SQLITE_IOERR | (10 << 8), "Check that the drive with Varnolet's folder is connected and working"},
  };
  auto library = std::make_shared<HandFedLibrary>();
  open(library);
  const auto bodyOf = [&] {
    QStringList texts;
    // The panel may be absent before the first error or while it is replaced; the helper then
    // gives an empty text and the wait simply goes on.
    if (auto* shownError = shown("home-error")) {
      for (auto* label : shownError->findChildren<QLabel*>()) texts << label->text();
    }
    return texts.join(' ');
  };
  // All errors go to the same page one after another, so each message must also replace the one
  // before it.
  for (const Case& c : cases) {
    library->feed->addError(std::make_exception_ptr(db::SqliteException(c.code, "refused")));
    const QString says = QString::fromUtf8(c.says);
    // An expectation and not an assertion, so one wrong message does not hide the results of the
    // remaining codes.
    EXPECT_TRUE(test::waitUntil([&] { return bodyOf().contains(says); })) << c.code << ": " << bodyOf().toStdString();
    const QString body = bodyOf();
    EXPECT_FALSE(body.contains("Try again in a moment")) << c.code;
  }
}

}  // namespace
}  // namespace vn::home

namespace vn::home {
namespace {

TEST(HomeFeedOfALargeLibrary, EachShelfHoldsItsNewestTwentyBooks) {
  const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
  std::vector<Book> books;
  for (int i = 0; i < 2000; ++i) {
    Book book;
    book.id = QString::number(i);
    // One minute apart, so a higher number is always a newer book and no two share a time.
    book.addedAt = start.addSecs(60 * i);
    book.duration = std::chrono::hours(3);
    // Every other book started, each played a minute after the one before.
    if (i % 2 == 0) {
      // Even numbers are started, five minutes into three hours, and odd ones are untouched. Each
      // shelf therefore has 1000 candidates, far more than it may show.
      book.position = std::chrono::minutes(5);
      book.lastPlayedAt = start.addDays(30).addSecs(60 * i);
    }
    books.push_back(book);
  }
  const HomeFeed feed = repositories::buildHomeFeed(books);
  ASSERT_EQ(feed.continueListening.size(), 20u) << "a shelf shows a handful; See all opens the rest";
  ASSERT_EQ(feed.recentlyAdded.size(), 20u);
  EXPECT_EQ(feed.continueListening.front().id, "1998");
  // Twenty even numbers counted down from 1998: 1998 - 2 * 19 = 1960.
  EXPECT_EQ(feed.continueListening.back().id, "1960");
  EXPECT_EQ(feed.recentlyAdded.front().id, "1999");
  // Started books are left out of this shelf, so it runs over the odd numbers: 1999 - 2 * 19 =
  // 1961. If they were counted too, the last one would be 1980.
  EXPECT_EQ(feed.recentlyAdded.back().id, "1961");
}

// Fixture for the carousel and the cover card. row() shows a carousel of plain, named widgets in a
// 1000 by 600 window, so paging and building can be tested without books or covers.
struct CarouselTest : ::testing::Test, test::ScreenRig {
  BookCarousel* row(int count) {
    build({}, {1000, 600});
    auto* carousel = new BookCarousel(
        count,
        [](QWidget* parent, int i, qreal width) {
          auto* card = new QWidget(parent);
          // The index in the name lets a test ask whether a particular card has been built.
          card->setObjectName(QString("card-%1").arg(i));
          // The 66 is the room under a square cover and must match the figure given to the
          // carousel below, which sizes its own height from it.
          card->setFixedSize(int(width), int(width + 66));
          return card;
        },
        66, "Recently added");
    show(carousel);
    return carousel;
  }
};

TEST_F(CarouselTest, PagingStopsAtTheEndsAndArrowsFollowHover) {
  auto* carousel = row(10);
  // The card width comes from the row's width less one gutter, not from the full width of the
  // window.
  EXPECT_NEAR(carousel->cardWidth(), carouselCardWidth(carousel->width() - kit::ShellMetrics::of(carousel).gutter()), 0.01);
  // The height is the card plus 32 pixels of spare room, rounded up so that a fractional card
  // width does not lose its last row of pixels.
  EXPECT_EQ(carousel->height(), int(std::ceil(66 + carousel->cardWidth() + 32)));
  EXPECT_FALSE(carousel->canBack());
  EXPECT_TRUE(carousel->canForward());
  EXPECT_TRUE(carousel->edgeFaded());
  EXPECT_FALSE(shown("carousel-forward"));  // not hovered
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), carousel->mapToGlobal(QPointF(5, 5)));
  // The event is sent straight to the widget, so hovering does not depend on where the real
  // pointer is.
  QApplication::sendEvent(carousel, &enter);
  EXPECT_TRUE(shown("carousel-forward"));
  EXPECT_FALSE(shown("carousel-back"));
  // The limit of 20 turns a carousel that never reaches its end into a failed check instead of an
  // endless loop.
  for (int i = 0; i < 20 && carousel->canForward(); ++i) carousel->page(1);
  EXPECT_EQ(carousel->offset(), carousel->maxOffset());
  EXPECT_FALSE(shown("carousel-forward"));
  EXPECT_TRUE(shown("carousel-back"));
  // Five pixels is less than a page, so going back has to stop at zero and not run below it.
  carousel->setOffset(5);
  carousel->page(-1);
  EXPECT_EQ(carousel->offset(), 0);
  // A pixel from the start still counts as the start.
  carousel->setOffset(1);
  EXPECT_FALSE(carousel->canBack());
}

TEST_F(CarouselTest, CardsAreBuiltAsTheyComeNearTheView) {
  auto* carousel = row(40);
  const auto built = [&](int i) { return carousel->findChild<QWidget*>(QString("card-%1").arg(i)) != nullptr; };
  EXPECT_TRUE(built(0));
  EXPECT_TRUE(built(3)) << "the part of the next card that shows, and a little beyond";
  EXPECT_FALSE(built(39));
  // Forty cards were asked for, but only those in or near the view may exist yet.
  EXPECT_LT(carousel->builtCards(), 10);
  const int before = carousel->builtCards();
  // The row is as long as all its cards from the start.
  const int step = int(carousel->cardWidth()) + 24;
  // The start of the last card lies 39 steps in, so the row must scroll at least that far less its
  // own width, although that card is not built yet.
  EXPECT_GE(carousel->maxOffset(), 39 * step - carousel->width());
  // Jumps to the end in one go, so the cards in the middle never come near the view.
  carousel->setOffset(carousel->maxOffset());
  QApplication::processEvents();
  EXPECT_TRUE(built(39));
  EXPECT_FALSE(built(20)) << "the cards scrolled past are never built";
  // Two views' worth of cards, at the start and at the end, and two to spare.
  EXPECT_LT(carousel->builtCards(), 2 * before + 2);
}

// With motion on, the arrows fade in and out with the hover over 150 ms.
TEST_F(CarouselTest, TheArrowsFadeWithTheHover) {
  auto* carousel = row(10);
  // The rig keeps motion off by default, so a test of the fade has to turn it on before the hover
  // starts.
  setMotion(true);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), carousel->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(carousel, &enter);
  QWidget* forward = find("carousel-forward");
  auto* fade = kit::FadeToggle::of(forward);
  ASSERT_NE(fade, nullptr);
  // Holding the animation lets the test set its time by hand, so the frames do not depend on how
  // fast the machine runs.
  test::holdAnimations(carousel);
  QVariantAnimation* a = fade->animation();
  ASSERT_EQ(a->duration(), 150);
  const auto [start, middle, end] = test::framesOf(carousel, a);
  // A middle frame unlike both ends proves a gradual fade; an arrow that switched at once would
  // match one of them.
  EXPECT_NE(middle, start);
  EXPECT_NE(middle, end);
  EXPECT_FALSE(forward->testAttribute(Qt::WA_TransparentForMouseEvents));

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(carousel, &leave);
  // Leaving sets the fade going again, so it has to be held once more before its frames are taken.
  test::holdAnimations(carousel);
  EXPECT_TRUE(forward->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a fading arrow takes no press";
  // 75 is half of the 150 ms: the arrow is already fading but must still be there.
  EXPECT_NE(test::grabAt(carousel, a, 75), end);
  EXPECT_TRUE(forward->isVisible());
  EXPECT_EQ(test::grabAt(carousel, a, 150), start);
  // At the end the arrow is hidden outright, not just drawn fully transparent.
  EXPECT_FALSE(forward->isVisible());

  setMotion(false);
  QApplication::sendEvent(carousel, &enter);
  EXPECT_EQ(fade->opacity(), 1.0) << "at once under reduced motion";
  EXPECT_EQ(carousel->grab().toImage(), end);
}

// The cover card's play button fades in and out over 150 ms.
TEST_F(CarouselTest, TheCoverPlayButtonFadesWithTheHover) {
  build();
  auto* caption = new MetaCaption("Emma", {"Jane Austen"});
  caption->setFixedHeight(52);
  auto* button = new kit::VnIconButton(kit::icons::close, "Play Emma");
  button->setObjectName("cover-play");
  auto* card =
      show(new CoverCard({"Emma", "Jane Austen", std::nullopt, std::nullopt, std::nullopt, [] {}}, 200, caption, button));
  // Focus is cleared and a leave event sent so the card starts at rest, whatever the window did to
  // it when it was shown.
  card->clearFocus();
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(card, &leave);
  EXPECT_FALSE(shown("cover-play"));
  setMotion(true);
  // The point is measured from the content rectangle, since the card widget is larger than the
  // card it draws and its margin does not count as hovering.
  const QPointF over = card->contentRect().topLeft() + QPointF(5, 5);
  QEnterEvent enter(over, over, card->mapToGlobal(over));
  QApplication::sendEvent(card, &enter);
  auto* fade = kit::FadeToggle::of(card->playButton());
  ASSERT_NE(fade, nullptr);
  test::holdAnimations(card);
  QVariantAnimation* a = fade->animation();
  ASSERT_EQ(a->duration(), 150);
  const auto frames = test::framesOf(card, a);
  EXPECT_NE(frames.middle, frames.start);
  EXPECT_NE(frames.middle, frames.end);
  QApplication::sendEvent(card, &leave);
  test::holdAnimations(card);
  EXPECT_TRUE(card->playButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
  // Moves the held fade to its last frame, after which the button must be hidden and not only
  // transparent.
  test::grabAt(card, a, 150);
  EXPECT_FALSE(shown("cover-play"));

  setMotion(false);
  QApplication::sendEvent(card, &enter);
  EXPECT_TRUE(shown("cover-play"));
  EXPECT_EQ(fade->opacity(), 1.0) << "at once under reduced motion";
}

TEST_F(CarouselTest, CardsThatFitShowNoArrowsAndNoFade) {
  // Even at 280 pixels each, two cards and their gap take 584, well within the 1000 pixel window,
  // so there is nowhere to scroll and hovering must not bring up an arrow.
  auto* carousel = row(2);
  EXPECT_FALSE(carousel->canBack());
  EXPECT_FALSE(carousel->canForward());
  EXPECT_FALSE(carousel->edgeFaded());
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), carousel->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(carousel, &enter);
  EXPECT_FALSE(shown("carousel-forward"));
  EXPECT_FALSE(shown("carousel-back"));
}

}  // namespace
}  // namespace vn::home

namespace vn::home {
namespace {

// A hovered card of a row grows past its own place and lifts into the room
// above it, and nothing of it is cut: the strips beside and above the card,
// bare while it rests, show the grown cover and caption.
TEST_F(CarouselTest, AHoveredCardInARowIsNotCutAtItsEdges) {
  build({}, {1000, 600});
  auto* carousel = new BookCarousel(
      4,
      [](QWidget* parent, int i, qreal width) -> QWidget* {
        auto* caption = new MetaCaption(QString("Book %1").arg(i), {"An Author"});
        // Of the 66 pixels under the cover, 14 are the space above the caption, which leaves 52
        // for the caption itself.
        caption->setFixedHeight(66 - 14);
        return new CoverCard({QString("Book %1").arg(i), "An Author", std::nullopt, std::nullopt, std::nullopt, [] {}},
                             width, caption, nullptr, parent);
      },
      66, "Recently added");
  show(carousel);
  std::vector<CoverCard*> cards;
  ASSERT_TRUE(test::waitUntil([&] {
    // The list is started afresh on every poll, otherwise the same cards would be counted again
    // and again until there seemed to be three.
    cards.clear();
    for (QWidget* w : carousel->findChildren<QWidget*>("cover-card")) {
      if (auto* c = dynamic_cast<CoverCard*>(w); c && c->isVisibleTo(carousel)) cards.push_back(c);
    }
    return cards.size() >= 3;
  }));
  std::sort(cards.begin(), cards.end(), [carousel](CoverCard* a, CoverCard* b) {
    return a->mapTo(carousel, QPoint()).x() < b->mapTo(carousel, QPoint()).x();
  });
  CoverCard* card = cards[1];  // away from the faded ends of the row
  card->clearFocus();
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(card, &leave);
  // The card's resting place in the row's own coordinates. It is taken from the content rectangle,
  // because the widget around it has extra room to grow into.
  const QRect place(card->mapTo(carousel, card->contentRect().topLeft().toPoint()), card->contentRect().size().toSize());
  EXPECT_EQ(place.width(), int(carousel->cardWidth())) << "the card keeps its width";
  // The second card starts after the gutter, one card and one 24 pixel gap, so the extra room
  // around each widget must not push the cards apart.
  EXPECT_EQ(place.left(), int(kit::ShellMetrics::of(carousel).gutter()) + int(carousel->cardWidth()) + 24)
      << "and its place in the row";
  EXPECT_EQ(place.top(), 8);
  // The picture at rest is taken before the hover and is what the strips are compared with.
  const QImage rest = carousel->grab().toImage();
  const QPoint inside = card->contentRect().center().toPoint();
  QEnterEvent enter(inside, inside, card->mapToGlobal(QPointF(inside)));
  QApplication::sendEvent(card, &enter);
  // If the card did not grow, comparing the strips would say nothing about clipping, so the test
  // stops here.
  ASSERT_DOUBLE_EQ(card->scale(), CoverCard::kRaisedScale);  // motion is off in the rig: at once
  const QImage raised = carousel->grab().toImage();
  const auto strip = [](const QImage& image, const QRect& r) { return image.copy(r); };
  // The strips are two pixels wide because the growth is small: at a scale of 1.015 a card 280
  // wide gains 4.2 pixels, about two on each side.
  const QRect left(place.left() - 2, place.top(), 2, place.height());
  // QRect::right() is the last column inside the rectangle, so one is added to start just beyond
  // it.
  const QRect right(place.right() + 1, place.top(), 2, place.height());
  // The cover is square, so the caption begins one card width plus the 14 pixel space below the
  // top.
  const QRect captionLeft(place.left() - 2, place.top() + place.width() + 14, 2, 66 - 14);
  const QRect above(place.left(), place.top() - 4, place.width(), 4);
  for (const QRect& r : {left, right, captionLeft, above}) {
    SCOPED_TRACE(testing::Message() << r.x() << "," << r.y() << " " << r.width() << "x" << r.height());
    EXPECT_NE(strip(raised, r), strip(rest, r)) << "the grown card is drawn there";
  }
  // The pointer over the room beside the card is not over the card.
  QApplication::sendEvent(card, &leave);
  // One pixel from the left lies within the widget but outside the content rectangle, so an enter
  // event there must not raise the card.
  QEnterEvent besides(QPointF(1, inside.y()), QPointF(1, inside.y()), card->mapToGlobal(QPointF(1, inside.y())));
  QApplication::sendEvent(card, &besides);
  EXPECT_EQ(card->scale(), 1.0);
}

TEST_F(CarouselTest, CoverCardGrowsAndLiftsWhileHovered) {
  build();
  auto* caption = new MetaCaption("Emma", {"Jane Austen"});
  // The same 52 pixels a caption gets in a row, so the card has its usual proportions.
  caption->setFixedHeight(52);
  auto* card = show(new CoverCard({"Emma", "Jane Austen", std::nullopt, std::nullopt, std::nullopt, [] {}}, 200, caption));
  card->clearFocus();  // the window gives its first control the focus
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(card, &leave);
  EXPECT_EQ(card->scale(), 1.0);
  EXPECT_EQ(card->lift(), 0.0);
  const QPointF over = card->contentRect().topLeft() + QPointF(5, 5);
  QEnterEvent enter(over, over, card->mapToGlobal(over));
  QApplication::sendEvent(card, &enter);
  EXPECT_DOUBLE_EQ(card->scale(), 1.015);  // motion is off in the rig: at once
  // The lift follows the card's height, 1.5% of it, so a taller card rises further.
  EXPECT_DOUBLE_EQ(card->lift(), 0.015 * card->contentRect().height());
  EXPECT_EQ(card->accessibleName(), "Emma by Jane Austen");
  QTest::mousePress(card, Qt::LeftButton, {}, QPoint(20, 20));
  // Pressing shrinks the card below its resting size, and the press wins over the hover while the
  // button is down.
  EXPECT_DOUBLE_EQ(card->scale(), 0.985);
  QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(20, 20));
  // The pointer is still over the card after the release, so it returns to the hovered size and
  // not to 1.0.
  EXPECT_DOUBLE_EQ(card->scale(), 1.015);
}

}  // namespace
}  // namespace vn::home
