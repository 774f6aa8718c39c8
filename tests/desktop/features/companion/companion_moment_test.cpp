// The companion's moment: the order of the rules, bedtime hours, the seen
// stamp written once per moment, and the provider over a real library file,
// with its failure shown as no moment at all on the greeting's companion.
#include "desktop/features/companion/companion_moment.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/companion/companion_greeting_lead.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/l10n/app_localizations.h"
#include "shared/theme/display_settings.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/wait_until.h"

namespace vn::desktopcompanion {
namespace {

using K = CompanionMomentKind;

// Gives a local time in March 2026 from day, hour and optional minute, so at(10, 11) is 11:00 on
// 10 March. The month is fixed, which lets the cases below be compared by day and hour alone.
QDateTime at(int day, int hour, int minute = 0) { return {QDate(2026, 3, day), QTime(hour, minute)}; }

// Within a block the same inputs are changed step by step and copied into the list, so a case
// carries over whatever the earlier steps of its block have set.
TEST(PickCompanionMoment, TheFirstRuleThatHoldsDecides) {
  const QDateTime now = at(10, 11);
  struct Case {
    const char* name;
    MomentInputs in;
    K want;
  };
  // Sets nothing but the clock. With lastSeen left unset, the inputs stand for a companion that
  // has not been shown yet.
  auto base = [&] {
    MomentInputs in;
    in.now = now;
    return in;
  };
  std::vector<Case> cases;
  {
    auto in = base();  // first run, a book finished three hours ago
    in.finishedAt = now.addSecs(-3 * 3600);
    in.finishedTitle = "Emma";
    cases.push_back({"finished lately", in, K::bookFinished});
    // Thirty hours is too old for a companion not shown before, while three hours was recent
    // enough. The book stays in the inputs for the next case too, where the streak wins because
    // the book no longer counts.
    in.finishedAt = now.addSecs(-30 * 3600);
    cases.push_back({"finished long ago, no streak", in, K::none});
    in.streak = 4;
    cases.push_back({"finished long ago, a streak", in, K::streakKept});
  }
  {
    auto in = base();  // seen yesterday evening; a chapter this morning and a streak
    // The chapter at 08:00 today lies after the last showing at 21:00 yesterday, so it is news.
    // The streak of 5 would hold as well, which makes this a test of the order.
    in.lastSeen = at(9, 21);
    in.chapterCompletedAt = at(10, 8);
    in.streak = 5;
    cases.push_back({"the chapter outranks the streak", in, K::chapterDone});
  }
  {
    auto in = base();  // seen earlier today, a streak, nothing new
    in.now = at(10, 23);
    // The last showing was at 09:00 on the same day. That is why the 21:00 case below yields
    // nothing although the streak is 5: the streak is not told twice in a day.
    in.lastSeen = at(10, 9);
    in.streak = 5;
    in.bedtimeHour = isBedtimeHour(23, 8, 22);
    cases.push_back({"23:00 is bedtime", in, K::bedtime});
    in.now = at(10, 21);
    in.bedtimeHour = isBedtimeHour(21, 8, 22);
    cases.push_back({"21:00 is not", in, K::none});
    in.now = at(10, 15);
    // Turned off by hand so that the running sleep timer is the sole reason for bedtime in the
    // middle of the afternoon.
    in.bedtimeHour = false;
    in.sleepTimerActive = true;
    cases.push_back({"a sleep timer at 15:00", in, K::bedtime});
  }
  {
    auto in = base();
    // Eight days away earns the welcome and six days do not, so the limit lies between them. With
    // a streak of 1 both absences give the streak instead, which shows that it ranks above the
    // welcome.
    in.lastSeen = now.addDays(-8);
    cases.push_back({"eight days away", in, K::welcomeBack});
    in.lastSeen = now.addDays(-6);
    cases.push_back({"six days away", in, K::none});
    in.streak = 1;
    cases.push_back({"six days away with a streak", in, K::streakKept});
    in.lastSeen = now.addDays(-8);
    cases.push_back({"eight days away with a streak", in, K::streakKept});
  }
  {
    auto in = base();
    in.lastSeen = at(10, 9);
    // The same instant as lastSeen does not count as new; one minute later, at 09:01, it does.
    // With a comparison that let equal times through, something already shown could be announced
    // again.
    in.characterCreatedAt = at(10, 9);
    in.characterName = "Knightley";
    cases.push_back({"a character made exactly at the last showing", in, K::none});
    in.characterCreatedAt = at(10, 9, 1);
    cases.push_back({"a character made after it", in, K::metCharacter});
    // The quote at 10:00 is newer than the character at 09:01, yet the character wins: the order
    // of the rules decides, not which event came last.
    in.quoteAt = at(10, 10);
    cases.push_back({"the character outranks the quote", in, K::metCharacter});
    // With the character gone, the quote left over from the previous case is the next thing that
    // is new since 09:00.
    in.characterCreatedAt.reset();
    cases.push_back({"a quote kept", in, K::quoteKept});
  }
  for (const Case& c : cases) EXPECT_EQ(pickCompanionMoment(c.in).kind, c.want) << c.name;

  // The table compares kinds alone. These two check that the details travel with the pick: the
  // title for a finished book and the number of days for a streak.
  auto finished = base();
  finished.finishedAt = now.addSecs(-60);
  finished.finishedTitle = "Emma";
  EXPECT_EQ(pickCompanionMoment(finished).bookTitle, "Emma");
  auto streak = base();
  streak.streak = 12;
  EXPECT_EQ(pickCompanionMoment(streak).streakDays, 12);
}

// The second argument is the hour the quiet time ends and the third the hour it starts: (8, 22)
// runs from 22:00 over midnight to 08:00. Of that span just 22 and 23 count, since the hours after
// midnight come before noon.
TEST(IsBedtimeHour, InsideTheQuietHoursFromNoonOn) {
  for (int h = 0; h < 24; ++h) {
    EXPECT_EQ(isBedtimeHour(h, 8, 22), h == 22 || h == 23) << h << " with the defaults";
    // Here the span does not cross midnight. The end hour is left out, so 13 and 14 count and 15
    // does not.
    EXPECT_EQ(isBedtimeHour(h, 15, 13), h == 13 || h == 14) << h << " quiet 13 to 15";
    // Quiet from 0 to 6 holds no hour from noon on, so even 3 o'clock, well inside the span, gives
    // false.
    EXPECT_FALSE(isBedtimeHour(h, 6, 0)) << h << " quiet before noon only";
    // Equal start and end mean an empty span, not a whole day.
    EXPECT_FALSE(isBedtimeHour(h, 22, 22)) << h << " no quiet hours";
  }
}

TEST(CompanionMomentText, PosesEffectsAndLines) {
  const auto strings = l10n::lookupAppLocalizations(l10n::Locale("en"));
  struct Case {
    // Filled by position: kind, then book title, then character name. The character's row
    // therefore needs std::nullopt in the title's place. The streak row gives no number of days
    // and still reads "Day 1."
    CompanionMoment moment;
    CompanionPose pose;
    CompanionFxSet fx;
    std::optional<QString> line;
  } cases[] = {
      {{K::none}, CompanionPose::rest, {}, std::nullopt},
      {{K::bookFinished, "Emma"}, CompanionPose::pleased, {CompanionFx::star}, "Emma, finished."},
      {{K::chapterDone}, CompanionPose::look, {CompanionFx::bookmark}, "Chapter done."},
      {{K::streakKept}, CompanionPose::pleased, {CompanionFx::star}, "Day 1."},
      {{K::metCharacter, std::nullopt, "Mr. Knightley"}, CompanionPose::look, {CompanionFx::card}, "Met Mr. Knightley."},
      {{K::quoteKept}, CompanionPose::rest, {CompanionFx::strip}, "Kept that one."},
      {{K::bedtime}, CompanionPose::asleep, {CompanionFx::z}, "Sleep well, Ada."},
      {{K::welcomeBack}, CompanionPose::rest, {}, "Welcome back, Ada."},
  };
  // The name is handed to note() for every row, but it shows up in the bedtime and welcome lines
  // alone. The kind is printed as a number when a check fails.
  for (const Case& c : cases) {
    EXPECT_EQ(c.moment.pose(), c.pose) << int(c.moment.kind);
    EXPECT_EQ(c.moment.fx(), c.fx) << int(c.moment.kind);
    EXPECT_EQ(c.moment.note(*strings, "Ada"), c.line) << int(c.moment.kind);
  }
}

// A test prepares store, now and database first and calls build() afterwards. The window is
// declared last, so it and the widgets it owns are destroyed before the registry they were given.
struct MomentFixture : ::testing::Test {
  QTemporaryDir dir;
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<prefs::PreferenceStore> store = prefs::PreferenceStore::inMemory();
  QDateTime now = at(10, 11);
  std::unique_ptr<services::Registry> registry;
  QWidget window;

  // Opens a new library in the temporary folder and turns animations off for the window, so that
  // no check has to wait for a transition.
  void SetUp() override {
    database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    theme::provideDisplaySettings(&window, {true, false});
  }
  // Store and database are taken as they are at this moment; replacing the members later has no
  // effect on this registry. The clock is different: it reads the member at each call, so a test
  // can move time on after building.
  void build() {
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        db::databaseProvider.overrideWithValue(database), prefs::sharedPrefsProvider.overrideWithValue(store),
        repositories::clockProvider.overrideWithValue([this] { return now; })});
  }
  // The book gets the fixed id b1, so this serves for one book per library. The same time is used
  // for adding and for finishing it.
  void finishBook(const QString& title, const QDateTime& when) {
    db::BooksCompanion::InsertOptions o;
    o.finishedAt = std::optional<QDateTime>(when);
    test::await(database->insert(database->books(), db::BooksCompanion::insert("b1", title, "b1.mp3", 60000, when, o)));
  }
  // The first read starts the provider, and the wait lets it get past loading. The result may be
  // data or an error; callers check which.
  services::AsyncValue<CompanionMoment> settled() {
    EXPECT_TRUE(test::waitUntil([&] { return !registry->read(companionMomentProvider).isLoading(); }));
    return registry->read(companionMomentProvider);
  }
};

TEST_F(MomentFixture, PicksFromTheLibraryAndKeepsThePickUntilRefreshed) {
  finishBook("Emma", now.addSecs(-2 * 3600));
  // Finished at 09:00 on 10 March, the book lies after this stamp of 20:00 the evening before, so
  // it is news.
  store = prefs::PreferenceStore::inMemory({{"companion_last_seen_at", "2026-03-09T20:00:00.000"}});
  build();
  const auto moment = settled();
  ASSERT_EQ(moment.kind, services::AsyncValue<CompanionMoment>::Kind::data);
  EXPECT_EQ(moment.value->kind, K::bookFinished);
  EXPECT_EQ(moment.value->bookTitle, "Emma");

  // The first call stamps 11:00. The second comes with the clock at 11:01 and must leave the stamp
  // alone.
  markCompanionMomentSeen(*registry);
  now = now.addSecs(60);
  markCompanionMomentSeen(*registry);
  // Waits for the old stamp to be replaced, because the write need not be finished when the call
  // returns.
  ASSERT_TRUE(test::waitUntil([&] { return store->getString("companion_last_seen_at") != "2026-03-09T20:00:00.000"; }));
  EXPECT_EQ(store->getString("companion_last_seen_at"), "2026-03-10T11:00:00.000") << "one stamp per moment";
  EXPECT_EQ(registry->read(companionMomentProvider).value->kind, K::bookFinished) << "the pick stays";

  // A refresh reads the new stamp: the book is no longer news.
  registry->invalidate(companionMomentProvider);
  registry->notifier(companionMomentSeenProvider)->set(false);
  // The stamp now says 11:00 and the book was finished at 09:00, so it was already there at the
  // last showing.
  EXPECT_EQ(settled().value->kind, K::none);
}

TEST_F(MomentFixture, AnUnreadableStampCountsAsNeverSeen) {
  // Twenty-three hours before is 12:00 on 9 March, just inside the day that applies when there is
  // no last showing to compare with.
  finishBook("Emma", now.addSecs(-23 * 3600));
  store = prefs::PreferenceStore::inMemory({{"companion_last_seen_at", "yesterday-ish"}});
  build();
  EXPECT_EQ(settled().value->kind, K::bookFinished) << "within the first 24 hours";
}

TEST_F(MomentFixture, AFailingLibraryGivesTheGreetingNoMoment) {
  // A library file in a folder that is not there cannot be opened.
  database = std::make_shared<db::AppDatabase>(
      std::make_unique<db::InlineConnection>(dir.filePath("missing/library.sqlite")));
  // Built after the database was swapped, so the provider meets the library that fails to open.
  build();
  EXPECT_TRUE(settled().hasError());
  auto* lead = new CompanionGreetingLead(*registry, &window);
  EXPECT_EQ(lead->moment().kind, K::none);
  EXPECT_EQ(lead->avatar()->options().pose, CompanionPose::rest);
  EXPECT_TRUE(lead->avatar()->options().fx.empty());
  const auto strings = l10n::lookupAppLocalizations(l10n::Locale("en"));
  EXPECT_EQ(CompanionGreetingLead::noteOf(*registry, *strings, "Ada"), std::nullopt);
}

TEST_F(MomentFixture, TheGreetingsCompanionTakesThePoseAndStampsOnceAfterItIsShown) {
  // At 23:00, inside the default quiet hours and with the last showing at 09:00 the same day,
  // bedtime is the expected pick.
  now = at(10, 23);
  store = prefs::PreferenceStore::inMemory({{"companion_last_seen_at", "2026-03-10T09:00:00.000"},
                                            {"profile_companion", R"({"id":"raccoon","tint":"rose","since":"2026-01-01T00:00:00.000"})"}});
  build();
  auto* lead = new CompanionGreetingLead(*registry, &window);
  EXPECT_EQ(lead->avatar()->avatarSize(), 48);
  EXPECT_EQ(lead->avatar()->spec().id, "raccoon");
  // The pick arrives after the widget has been made, so pose and blanket are checked once the
  // widget has taken it over.
  ASSERT_TRUE(test::waitUntil([&] { return lead->moment().kind == K::bedtime; }));
  EXPECT_EQ(lead->avatar()->options().pose, CompanionPose::asleep);
  EXPECT_TRUE(lead->avatar()->options().blanket);
  const auto strings = l10n::lookupAppLocalizations(l10n::Locale("en"));
  EXPECT_EQ(CompanionGreetingLead::noteOf(*registry, *strings, "Ada"), "Sleep well, Ada.");
  // First the seen flag is raised, then the stamp must reach the store. It carries the test
  // clock's 23:00, not the real time.
  ASSERT_TRUE(test::waitUntil([&] { return registry->read(companionMomentSeenProvider); }));
  ASSERT_TRUE(test::waitUntil([&] { return store->getString("companion_last_seen_at") == "2026-03-10T23:00:00.000"; }));
}

}  // namespace
}  // namespace vn::desktopcompanion
