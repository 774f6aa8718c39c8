// The reading nook and its keepsake shelf: how many spines fit, their colours
// and letters, the together-since line, the companion's size and place, and
// the nook over a real library file, drawn offscreen.
#include "desktop/features/companion/reading_nook.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/companion/keepsake_shelf.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/theme/display_settings.h"
#include "shared/theme/vn_colors.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/wait_until.h"

namespace vn::desktopcompanion {
namespace {

TEST(KeepsakeShelf, FitsWhatTheWidthHoldsAndCountsTheRest) {
  int measured = 0;
  // Stands in for measuring real text at 7 per character and counts its calls, so the test can
  // tell whether the label was measured at all.
  const auto label = [&measured](int count) {
    ++measured;
    return QString("+%1").arg(count).size() * 7.0;  // "+5" is 14 wide
  };
  // A spine takes 11 of the width. Five spines in 54 would need 55, so room for the label and its
  // gap comes off first, 14 + 6, and three spines fit in the remaining 34. At width 10 that
  // remainder is negative and the count must be 0.
  struct Case {
    qreal width;
    int total;
    int want;
    bool measures;
  } cases[] = {
      {300, 0, 0, false},
      {1000, 30, 24, true},   // never more than 24; the label measured for all 30
      {55, 5, 5, false},      // 5 × 11 fits exactly
      {54, 5, 3, true},       // (54 - (14 + 6)) / 11 = 3.09
      {10, 5, 0, true},       // not even one beside the label
      {std::numeric_limits<qreal>::infinity(), 40, 24, false},
  };
  for (const Case& c : cases) {
    // Starts again for each case, since the lambda adds to one shared counter.
    measured = 0;
    EXPECT_EQ(KeepsakeShelf::fitCount(c.width, c.total, label), c.want) << c.width << " " << c.total;
    EXPECT_EQ(measured > 0, c.measures) << c.width << " " << c.total;
  }
}

// The fixed hash values pin the colours: with another hash, books on the shelf would change
// colour.
TEST(KeepsakeShelf, SpineColoursComeFromTheHashOfTheId) {
  EXPECT_EQ(fnv1a32(""), 0x811C9DC5u);
  EXPECT_EQ(fnv1a32("a"), 0xE40C292Cu);
  EXPECT_EQ(fnv1a32("foobar"), 0xBF9CF968u);
  EXPECT_EQ(fnv1a32("é"), 0x1E9DE8C1u) << "over the UTF-8 bytes";
  // The order matters because the hash modulo 6 is the index. For "a" that is 0xE40C292C % 6 = 4,
  // so the fifth colour, 0xFFF2D4CF.
  const QRgb palette[] = {0xFFC98A6A, 0xFF6F3825, 0xFFE9C9B5, 0xFFD9DED0, 0xFFF2D4CF, 0xFFE9DAB2};
  for (const char* id : {"a", "book-1", "0b6c0f4e-90a1-4a26-9a53-2f1b3c1d7e11"}) {
    EXPECT_EQ(keepsakeTintFor(id).rgba(), palette[fnv1a32(id) % 6]) << id;
    EXPECT_EQ(keepsakeTintFor(id), keepsakeTintFor(QString(id))) << "the same every time";
  }
  // The first character is put in upper case, and an empty title gives an empty letter. The first
  // character is what a reader sees as one: the emoji below consists of several code points that
  // must not be split.
  EXPECT_EQ(KeepsakeShelf::spineLetter("emma"), "E");
  EXPECT_EQ(KeepsakeShelf::spineLetter(""), "");
  EXPECT_EQ(KeepsakeShelf::spineLetter(QString::fromUtf8("👩‍🚀 Space")), QString::fromUtf8("👩‍🚀"))
      << "a whole emoji, joiner and all";
}

// Store and database are set before build(), which hands them to the registry. The window is
// declared last, so a nook inside it is destroyed before the registry it was given.
struct NookFixture : ::testing::Test {
  QTemporaryDir dir;
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<prefs::PreferenceStore> store = prefs::PreferenceStore::inMemory();
  std::unique_ptr<services::Registry> registry;
  QWidget window;
  void SetUp() override {
    database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    theme::provideDisplaySettings(&window, {true, false});
    theme::provideAppTheme(&window, theme::AppTheme::light());
    window.resize(400, 300);
  }
  // The clock stands still at 19:40 on 12 October 2026. The extra overrides are put behind the
  // standard ones.
  void build(std::vector<services::Override> extra = {}) {
    std::vector<services::Override> o{db::databaseProvider.overrideWithValue(database),
                                      prefs::sharedPrefsProvider.overrideWithValue(store),
                                      repositories::clockProvider.overrideWithValue(
                                          [] { return QDateTime(QDate(2026, 10, 12), QTime(19, 40)); })};
    o.insert(o.end(), extra.begin(), extra.end());
    registry = std::make_unique<services::Registry>(std::move(o));
  }
  // The id also names the spine widget, as in spine-b0, and daysAgo sets the order on the shelf. A
  // book is added and finished at the same time.
  void finishBook(const QString& id, const QString& title, int daysAgo) {
    const QDateTime at = QDateTime(QDate(2026, 10, 12), QTime(9, 0)).addDays(-daysAgo);
    db::BooksCompanion::InsertOptions o;
    o.finishedAt = std::optional<QDateTime>(at);
    test::await(database->insert(database->books(), db::BooksCompanion::insert(id, title, id + ".mp3", 60000, at, o)));
  }
  // Stores one session with a fixed id, so a test calls this once with the total it wants.
  void listen(qint64 ms) {
    db::ListeningSessionsCompanion::InsertOptions o;
    o.totalPlayedMs = ms;
    test::await(database->insert(database->listeningSessions(),
                                 db::ListeningSessionsCompanion::insert("s1", "b0", QDateTime(QDate(2026, 10, 1), QTime(8, 0)), o)));
  }
};

// Hours are rounded down: 59 minutes stay below one hour, 61 minutes read as 1 h, and 10 hours and
// 5 ms as 10 h.
TEST_F(NookFixture, TheLineSaysHowLongTheCompanionAndTheUserHaveListenedTogether) {
  const QDateTime since(QDate(2026, 9, 1), QTime(0, 0));
  EXPECT_EQ(togetherSinceLine(&window, since, 59 * 60 * 1000),
            QString::fromUtf8("Together since 1 Sep 2026 · less than an hour listened"));
  EXPECT_EQ(togetherSinceLine(&window, since, 61 * 60 * 1000), QString::fromUtf8("Together since 1 Sep 2026 · 1 h listened"));
  EXPECT_EQ(togetherSinceLine(&window, since, 10 * 3'600'000 + 5), QString::fromUtf8("Together since 1 Sep 2026 · 10 h listened"));
}

TEST_F(NookFixture, ShowsTheCompanionTheFinishedBooksAndTheHoursOfTheLibrary) {
  store = prefs::PreferenceStore::inMemory(
      {{"profile_companion", R"({"id":"fox","tint":"sage","since":"2026-09-01T00:00:00.000"})"}});
  // The loop's number is both the id and the days since finishing, so b0 is the newest and b29 the
  // oldest.
  for (int i = 0; i < 30; ++i) finishBook(QString("b%1").arg(i), QString("Book %1").arg(i), i);
  listen(2 * 3'600'000 + 1);
  build();
  ReadingNookOptions options;
  int taps = 0;
  options.onShelfTap = [&taps] { ++taps; };
  auto* nook = new ReadingNook(*registry, options, &window);
  // The sizes below follow from this width: 336 × 9 / 16 is a height of 189, and 55 % of that is
  // about 104, so the companion takes the limit of 96.
  nook->setFixedWidth(336);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The hours come from the library and arrive after the nook has been made. The one extra
  // millisecond in the session must not show.
  ASSERT_TRUE(test::waitUntil([&] { return nook->line()->text().contains("2 h listened"); })) << nook->line()->text().toStdString();
  EXPECT_EQ(nook->line()->objectName(), "companion-together-since");
  EXPECT_EQ(nook->line()->text(), QString::fromUtf8("Together since 1 Sep 2026 · 2 h listened"));
  EXPECT_EQ(nook->avatar()->spec().id, "fox");
  EXPECT_EQ(nook->scene()->height(), 189) << "16:9 of 336";
  EXPECT_EQ(nook->avatar()->avatarSize(), 96) << "the smaller of 96 and 55 % of 189";
  EXPECT_EQ(nook->avatar()->x(), 74) << "22 % of the width";
  // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge. 189
  // less 18.9 gives 170.
  EXPECT_EQ(nook->avatar()->geometry().bottom() + 1, 170) << "10 % of the height above the bottom";
  // Waited for separately, because the books need not arrive together with the hours.
  ASSERT_TRUE(test::waitUntil([&] { return nook->shelf()->shownCount() > 0; }));
  KeepsakeShelf* shelf = nook->shelf();
  // Twelve in from both sides: 336 - 24 leaves 312. The 24 spines take 264 of it, and 30 - 24
  // gives the "+6".
  EXPECT_EQ(shelf->geometry(), QRect(12, 12, 312, 40));
  EXPECT_EQ(shelf->shownCount(), 24);
  EXPECT_EQ(shelf->moreLabel(), "+6");
  // The newest stands rightmost, the oldest shown leftmost.
  auto* newest = shelf->findChild<QWidget*>("spine-b0");
  auto* oldest = shelf->findChild<QWidget*>("spine-b23");
  ASSERT_TRUE(newest && oldest);
  EXPECT_GT(newest->x(), oldest->x());
  EXPECT_EQ(shelf->findChild<QWidget*>("spine-b24"), nullptr);
  QTest::mouseClick(shelf, Qt::LeftButton, {}, QPoint(2, 20));
  EXPECT_EQ(taps, 1) << "the whole strip takes taps, empty space too";

  // Compares points of the drawn picture instead of exact colours, so the check does not depend on
  // particular shades. The second pair lies on the middle line, x = 168, at two heights.
  const QImage shot = nook->grab().toImage();
  EXPECT_NE(shot.pixel(0, 0), shot.pixel(20, 30)) << "the scene's corner is rounded off the wall";
  EXPECT_NE(shot.pixel(168, 150), shot.pixel(168, 60)) << "the room's floor and wall";
}

TEST_F(NookFixture, TheVisionProfileGetsABiggerCompanionAndTheDyslexiaProfileUprightText) {
  store = prefs::PreferenceStore::inMemory({{"accessibility_profile", "vision"}});
  build();
  auto* nook = new ReadingNook(*registry, {}, &window);
  // At 480 wide the scene is 270 high, and 55 % of it is 148.5, so the profile's limit of 120
  // decides.
  nook->setFixedWidth(480);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(nook->avatar()->avatarSize(), 120) << "the smaller of 120 and 55 % of 270";
  EXPECT_EQ(nook->avatar()->spec().id, "cat") << "no companion stored: the default";

  theme::VnTextStyle italic;
  italic.families = {"Newsreader"};
  italic.italic = true;
  // The style must come back unchanged under the vision profile, italics included.
  EXPECT_EQ(companionProseStyle(*registry, italic), italic) << "only the dyslexia profile changes it";
  store = prefs::PreferenceStore::inMemory({{"accessibility_profile", "dyslexia"}});
  build();
  // Built again with the new store, the dyslexia profile swaps the font family as well as dropping
  // the italics.
  const theme::VnTextStyle upright = companionProseStyle(*registry, italic);
  EXPECT_FALSE(upright.italic);
  EXPECT_NE(upright.families, italic.families);
}

}  // namespace
}  // namespace vn::desktopcompanion
