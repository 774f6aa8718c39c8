// The profile modal offscreen over a real library file and preferences in
// memory: its frame and sections, the display name saved on Enter, the
// companion button, the Listening figures from the library with and without
// the reading nook, and the shelf keys that open the finished books.
#include "desktop/features/modal/profile_modal.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop/data/insights/insights_providers.h"
#include "desktop/data/library/library_controller.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/companion/reading_nook.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "desktop/ui/kit/text/vn_clamped_text.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/theme/display_settings.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/wait_until.h"

namespace vn::modal {
namespace {

using state::ProfileSection;

// Exercises the profile window from the outside: two tests of pure text helpers come first, then
// tests that look widgets up by object name and press or type into them. A shared fixture replaces
// the database, preferences, settings repository, insights and clock in a registry, then builds
// the modal inside a real window. Data and companion must be put in place before open(), because
// that is where the registry is built and the modal starts reading. Results are read back from the
// recording settings repository, from the registry's modal and navigation state, or from the
// labels themselves. Figures that arrive asynchronously are polled with waitUntil.
TEST(UserProfileInitials, FirstLettersOfTheFirstAndLastWords) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"blue heron", "BH"}, {"north wind fox", "NF"}, {"otter", "O"}, {"   ", ""},
      {"  ada   lovelace ", "AL"}, {"élan vital", "ÉV"}, {"𝒜da byron", "𝒜B"},
  };
  // Runs of blanks make no empty words, so "  ada   lovelace " gives A and L, and a name of blanks
  // gives an empty string. The last row starts with a character outside the basic plane, which
  // takes two QChars, so a letter cut by single QChar would be half a character.
  for (const Case& c : cases) {
    settings::UserProfile p;
    p.name = QString::fromUtf8(c.name);
    EXPECT_EQ(p.initials(), QString::fromUtf8(c.want)) << c.name;
  }
}

// The singular belongs to exactly 1; zero takes the plural like 12 does.
TEST(ProfileTexts, FiguresAndTheShelfTooltip) {
  EXPECT_EQ(streakFigure(0), "0 days");
  EXPECT_EQ(streakFigure(1), "1 day");
  EXPECT_EQ(streakFigure(12), "12 days");
  EXPECT_EQ(shelfKeysTooltip(0), "0 finished books. Open in Library");
  EXPECT_EQ(shelfKeysTooltip(1), "1 finished book. Open in Library");
  EXPECT_EQ(shelfKeysTooltip(7), "7 finished books. Open in Library");
}

// A profile the test sets, and the profile writes it is asked for.
class ProfileSettings final : public settings::MockSettingsRepository {
 public:
  // Handed out as a copy on each profile() call, so a test changes it before open() for the modal
  // to be built from it.
  settings::UserProfile shown;
  std::vector<QString> names;
  settings::UserProfile profile() override { return shown; }
  // Stores the name exactly as it came, blanks included, so a test can see what the modal passed
  // on. The companion argument is ignored and shown stays as it was, which means a recorded save
  // does not change the profile read afterwards.
  QCoro::Task<void> updateProfile(std::optional<companion::CompanionSpec>, std::optional<QString> name) override {
    if (name) names.push_back(*name);
    co_return;
  }
};

// Members are destroyed in reverse order, so the fixture lets go of the database before the
// temporary folder declared first is deleted.
struct ProfileFixture : ::testing::Test {
  QTemporaryDir dir;
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<prefs::PreferenceStore> store = prefs::PreferenceStore::inMemory();
  std::shared_ptr<ProfileSettings> repository = std::make_shared<ProfileSettings>();
  std::unique_ptr<services::Registry> registry;
  std::unique_ptr<QWidget> window;
  // Owned by the window it is parented to. A test may delete it early, since a deleted QWidget
  // leaves its parent's child list; the pointer is then set to null.
  ProfileModal* modal = nullptr;
  int closed = 0;

  // Prepares just the data. No window exists yet, so a test can still add books, sessions or a
  // companion before it calls open().
  void SetUp() override {
    database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
    repository->shown.name = "Ada Lovelace";
  }
  void open(ProfileSection section) {
    // The registry takes the pointers held at this moment, so a store swapped in later would go
    // unseen. The clock stands at 12 October 2026, 19:40, which makes October the current month
    // for the listening figures.
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        db::databaseProvider.overrideWithValue(database), prefs::sharedPrefsProvider.overrideWithValue(store),
        settings::settingsRepositoryProvider.overrideWithValue(repository),
        // The badges read the library file, as in the real app, not the demo's invented history.
        insights::insightsRepositoryProvider.overrideWith(insights::realInsightsRepository),
        repositories::clockProvider.overrideWithValue([] { return QDateTime(QDate(2026, 10, 12), QTime(19, 40)); })});
    window = std::make_unique<QWidget>();
    // Theme and display settings go onto the window before the modal is created, so they can
    // already be found while its constructor builds the child widgets.
    desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    theme::provideDisplaySettings(window.get(), {true, false});
    window->resize(1400, 900);
    modal = new ProfileModal(*registry, section, [this] { ++closed; }, window.get());
    // No layout sizes the modal here, so it is given the window's 1400 by 900 by hand; that is
    // wide enough for the layout whose tabs stay hidden.
    modal->resize(window->size());
    window->show();
    // A failed ASSERT in a helper returns from the helper alone; the calling test would carry on
    // with what was built so far.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();
  }
  // The modal was built on a reference to the registry, so the window that owns it goes first.
  void TearDown() override {
    window.reset();
    registry.reset();
  }
  template <class W = QWidget>
  W* keyed(const QString& key) const {
    // Searches the whole tree below the window, hidden widgets included, and gives null when no
    // child has both the name and the type W.
    return window->findChild<W*>(key);
  }
  // Both lookups are dereferenced unchecked, so the figure has to exist; while a section is still
  // loading, test for its container first.
  QString value(const QString& stat) const {
    return keyed(QStringLiteral("profile-stat-") + stat)->findChild<kit::VnClampedText*>("profile-stat-value")->text();
  }
  // The finish date of 1 October falls in the fixture clock's month. The id also forms the file
  // name, so two books in one test need different ids.
  void finishBook(const QString& id) {
    const QDateTime when(QDate(2026, 10, 1), QTime(9, 0));
    db::BooksCompanion::InsertOptions o;
    o.finishedAt = std::optional<QDateTime>(when);
    test::await(database->insert(database->books(), db::BooksCompanion::insert(id, "Emma", id + ".mp3", 60000, when, o)));
  }
  // Sessions are all booked on "b1", whether or not finishBook has added that book; ms is the time
  // played.
  void listen(const QString& id, const QDateTime& start, qint64 ms) {
    db::ListeningSessionsCompanion::InsertOptions o;
    o.totalPlayedMs = ms;
    test::await(database->insert(database->listeningSessions(), db::ListeningSessionsCompanion::insert(id, "b1", start, o)));
  }
  // Sets the companion in both places it can be read from, the profile and the encoded preference.
  // It replaces the store, so it must run before open() hands the store to the registry.
  void withCompanion() {
    const companion::CompanionSpec fox{"fox", companion::CompanionTint::sage, QDateTime(QDate(2026, 9, 1), QTime(0, 0))};
    repository->shown.companion = fox;
    store = prefs::PreferenceStore::inMemory({{"profile_companion", fox.encode()}});
  }
};

TEST_F(ProfileFixture, TheFrameHoldsFourSectionsAndFollowsLaterRequests) {
  open(ProfileSection::account);
  EXPECT_EQ(modal->title(), "Profile");
  EXPECT_EQ(modal->cardSize(), QSize(980, 620));
  EXPECT_NE(keyed("profile-account"), nullptr);
  QStringList labels;
  // Children come back in the order they were added, so the list checks the order of the sections
  // as well as their names. Counting hidden pressables too would let the second set of tabs into
  // it.
  for (auto* p : modal->findChildren<kit::VnPressable*>()) {
    if (!p->isVisibleTo(window.get())) continue;  // the narrow layout's tabs are hidden
    if (p->accessibleName() == "Account" || p->accessibleName() == "Listening" || p->accessibleName() == "Badges" ||
        p->accessibleName() == "Notifications")
      labels << p->accessibleName();
  }
  EXPECT_EQ(labels, (QStringList{"Account", "Listening", "Badges", "Notifications"}));
  modal->setRequest(ProfileSection::notifications);
  // The request is followed through the registry of widgets by name, so the test waits for the new
  // section's root instead of expecting it in the same call.
  ASSERT_TRUE(test::waitUntil([&] { return keyed("profile-notifications") != nullptr; }));
  EXPECT_EQ(modal->section(), ProfileSection::notifications);
  modal->setRequest(ProfileSection::stats);
  ASSERT_TRUE(test::waitUntil([&] { return keyed("profile-listening") != nullptr; }));
  EXPECT_EQ(closed, 0) << "switching keeps the modal open";
}

// Every section's icon shows, plain and selected: a glyph no font has is
// drawn by the kit, never left out.
TEST_F(ProfileFixture, EverySectionShowsItsIconPlainAndSelected) {
  open(ProfileSection::account);
  // Pixels of the entry's icon square that stand out from the row's fill.
  const auto iconInk = [&](int index) {
    auto* entry = keyed(QStringLiteral("modal-nav-%1").arg(index));
    // ASSERT macros return void and cannot be used in a lambda that returns int. The failure is
    // recorded by hand, and the 0 also fails the ink check of the caller.
    if (!entry) {
      ADD_FAILURE() << "no section entry " << index;
      return 0;
    }
    const QImage row = entry->grab().toImage();
    // The grabbed image is in device pixels while the geometry is in logical ones, so each
    // coordinate is multiplied by the ratio: at 2.0, x = 12 becomes pixel 24.
    const qreal dpr = row.devicePixelRatio();
    constexpr int kSide = 18;
    const QRect icon(12, (entry->height() - kSide) / 2, kSide, kSide);
    // Sampled 4 pixels from the left edge, before the icon begins at 12, at half height. Taking it
    // from the same grab gives a selected row its own fill as the baseline.
    const int background = qGray(row.pixel(int(4 * dpr), int(entry->height() / 2 * dpr)));
    int ink = 0;
    // A pixel counts when its grey value differs from the fill by more than 40 of 255, so faint
    // smoothing at the edges adds nothing; each hit adds 1.
    for (int y = int(icon.top() * dpr); y < int(icon.bottom() * dpr); ++y)
      for (int x = int(icon.left() * dpr); x < int(icon.right() * dpr); ++x)
        ink += std::abs(qGray(row.pixel(x, y)) - background) > 40;
    return ink;
  };
  const ProfileSection sections[] = {ProfileSection::account, ProfileSection::stats, ProfileSection::badges,
                                     ProfileSection::notifications};
  // Four selections times four entries: each icon is measured once selected and three times plain.
  for (int selected = 0; selected < 4; ++selected) {
    modal->setRequest(sections[selected]);
    ASSERT_TRUE(test::waitUntil([&] { return modal->section() == sections[selected]; }));
    // Lets the repaint for the new selection run before the rows are grabbed.
    QApplication::processEvents();
    for (int i = 0; i < 4; ++i) EXPECT_GT(iconInk(i), 12) << "entry " << i << (i == selected ? " selected" : " plain");
  }
}

TEST_F(ProfileFixture, EnterSavesTheDisplayNameAndAnEmptyOneNothing) {
  open(ProfileSection::account);
  auto* box = keyed<QLineEdit>("profile-name");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Ada Lovelace");
  EXPECT_EQ(box->accessibleName(), "Display name");
  box->setFocus();
  // Enter on blanks alone must record nothing. The empty check further down covers this key press
  // and the later loss of focus together.
  box->setText("   ");
  QTest::keyClick(box, Qt::Key_Return);
  box->setText("  Grace Hopper ");
  box->clearFocus();
  QApplication::processEvents();
  EXPECT_TRUE(repository->names.empty()) << "leaving the box saves nothing";
  auto* unsaved = keyed<QLabel>("profile-name-unsaved");
  ASSERT_NE(unsaved, nullptr);
  EXPECT_FALSE(unsaved->isHidden()) << "but says so";
  EXPECT_EQ(unsaved->text(), "Not saved yet. Press Enter to save your name.");
  // The note depends on the text differing from the stored name, so typing the old name back hides
  // it without any save.
  box->setText("Ada Lovelace");
  EXPECT_TRUE(unsaved->isHidden()) << "the stored name again: nothing to say";
  box->setText("  Grace Hopper ");
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Return);
  // Waiting for exactly one entry also shows that the earlier Enter on blanks did not add one
  // late.
  ASSERT_TRUE(test::waitUntil([&] { return repository->names.size() == 1; }));
  EXPECT_EQ(repository->names[0], "  Grace Hopper ") << "the repository trims it";
}

TEST_F(ProfileFixture, ANameLeftUnsavedWhenTheProfileClosesIsToldAndCanStillBeSaved) {
  open(ProfileSection::account);
  auto* box = keyed<QLineEdit>("profile-name");
  ASSERT_NE(box, nullptr);
  box->setText("Grace Hopper");
  // Destroys the modal directly, without its close callback, so the notice has to come from the
  // teardown itself and live in the window, which outlasts the modal.
  delete modal;  // closed without Enter
  modal = nullptr;
  kit::VnToastEntry* toast = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    // The type is tested with dynamic_cast on every widget, and a toast already marked removed is
    // passed over so that a leaving one is not taken for the new one.
    for (QWidget* w : window->findChildren<QWidget*>())
      if (auto* t = dynamic_cast<kit::VnToastEntry*>(w); t && !t->removed()) toast = t;
    return toast != nullptr;
  })) << "the dropped edit is told";
  QStringList texts;
  for (QLabel* l : toast->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("Your name was not saved")) << texts.join('|').toStdString();
  EXPECT_TRUE(repository->names.empty()) << "closing alone saves nothing";
  auto* save = toast->findChild<kit::VnPressable*>("toast-action");
  ASSERT_NE(save, nullptr);
  // The modal is gone by now, so the action has to carry the typed name itself.
  save->activate();
  ASSERT_TRUE(test::waitUntil([&] { return repository->names.size() == 1; }));
  EXPECT_EQ(repository->names[0], "Grace Hopper");
}

TEST_F(ProfileFixture, AnUnchangedNameClosesInSilence) {
  open(ProfileSection::account);
  delete modal;
  modal = nullptr;
  // An absence cannot be waited for. Two rounds of events give a queued step, and a step queued by
  // it, the chance to raise a toast before the search.
  QApplication::processEvents();
  QApplication::processEvents();
  for (QWidget* w : window->findChildren<QWidget*>()) EXPECT_EQ(dynamic_cast<kit::VnToastEntry*>(w), nullptr);
}

TEST_F(ProfileFixture, SettingsReplacesTheProfileWithTheReadingProfileSettings) {
  open(ProfileSection::account);
  // The fixture builds the modal directly and the provider knows nothing of it; registering a
  // profile request first gives the settings something to replace.
  registry->notifier(state::modalProvider)->open(state::ProfileModalRequest{ProfileSection::account});
  auto* settings = keyed<kit::VnPressable>("profile-settings");
  ASSERT_NE(settings, nullptr);
  settings->activate();
  const state::ModalState shown = registry->read(state::modalProvider);
  ASSERT_NE(shown, nullptr);
  // get_if yields null when the state holds another kind of request, so this line is the check
  // that the profile was replaced.
  const auto* request = std::get_if<state::SettingsModalRequest>(shown.get());
  ASSERT_NE(request, nullptr) << "the settings take the profile's place";
  EXPECT_EQ(request->section, state::SettingsSection::readingProfile);
}

TEST_F(ProfileFixture, TheCompanionButtonAndItsHelpFollowTheProfile) {
  struct Case {
    bool companion;
    bool unreadable;
    const char* button;
    const char* help;
  } cases[] = {
      {false, false, "Choose a companion", "Your initials are shown until you choose one."},
      {false, true, "Choose a companion", "Pairing a phone replaces it with the phone's companion."},
      {true, false, "Change companion", "Pairing a phone replaces it with the phone's companion."},
  };
  // The repository is shared by the rounds, so the companion is reset first. In the second row a
  // companion exists but cannot be read: the button offers a choice as if there were none, while
  // the help text is that of a profile with one.
  for (const Case& c : cases) {
    repository->shown.companion.reset();
    if (c.companion) repository->shown.companion = companion::CompanionSpec::defaults(QDateTime::currentDateTime());
    repository->shown.companionUnreadable = c.unreadable;
    open(ProfileSection::account);
    auto* button = keyed<kit::VnPressable>("profile-companion");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), c.button);
    auto labels = keyed("profile-account")->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == c.help; })) << c.button;
  }
}

TEST_F(ProfileFixture, ListeningShowsTheLibrarysFiguresSideBySideWithoutACompanion) {
  // The streak figure comes from the profile, not from the sessions below, which are on two days
  // that do not touch.
  repository->shown.streakDays = 1;
  finishBook("b1");
  // 90 minutes are 5,400,000 ms, shown as 1.5 h. Were the September session counted as well, the
  // figure would be 6.5 h.
  listen("s1", QDateTime(QDate(2026, 10, 3), QTime(20, 0)), 90 * 60 * 1000);
  listen("s2", QDateTime(QDate(2026, 9, 28), QTime(20, 0)), 5 * 3'600'000);  // last month
  open(ProfileSection::stats);
  // The row is tested first because value() dereferences what it finds; the && keeps it from
  // running until the figures exist.
  ASSERT_TRUE(test::waitUntil([&] { return keyed("profile-stats-row") && value("hours") == "1.5 h" && value("books") == "1"; }));
  EXPECT_EQ(value("streak"), "1 day");
  EXPECT_EQ(keyed("profile-nook"), nullptr);
  EXPECT_NE(keyed("profile-open-insights"), nullptr);
  static_cast<kit::VnPressable*>(keyed("profile-open-insights"))->activate();
  EXPECT_EQ(registry->notifier(state::navigationProvider)->destination(), state::Destination::insights);
}

TEST_F(ProfileFixture, WithACompanionTheNookStandsBesideTheFiguresAndItsShelfOpensTheFinishedBooks) {
  withCompanion();
  finishBook("b1");
  open(ProfileSection::stats);
  // With a companion the figures stand in a column, where the test without one finds a row.
  ASSERT_TRUE(test::waitUntil([&] { return keyed("profile-nook") && keyed("profile-stats-column"); }));
  auto* nook = keyed("profile-nook");
  EXPECT_EQ(nook->width(), 336);
  auto* keys = keyed("nook-shelf-keys");
  // The count is read from the library asynchronously, so the tooltip is polled until the one
  // finished book has arrived.
  ASSERT_TRUE(test::waitUntil([&] { return keys->toolTip() == "1 finished book. Open in Library"; }));
  // 312 is the nook's width of 336 less a margin of 12 on either side.
  EXPECT_EQ(keys->geometry(), QRect(12, 12, 312, 40));
  auto* line = keyed<QLabel>("companion-together-since");
  ASSERT_NE(line, nullptr);
  // No session was inserted, so the total is zero and the wording for less than an hour applies;
  // the date is the one withCompanion sets.
  EXPECT_EQ(line->text(), QString::fromUtf8("Together since 1 Sep 2026 · less than an hour listened on this PC"));
  // Puts a request into the provider so that its turning null after the key press proves the shelf
  // closed the modal.
  registry->notifier(state::modalProvider)->open(state::ProfileModalRequest{ProfileSection::stats});
  keys->setFocus(Qt::TabFocusReason);
  QTest::keyClick(keys, Qt::Key_Space);
  EXPECT_EQ(registry->read(state::modalProvider), nullptr) << "the modal closes";
  EXPECT_EQ(registry->notifier(state::navigationProvider)->destination(), state::Destination::library);
  EXPECT_EQ(registry->notifier(desktoplibrary::libraryControllerProvider)->state().query.filter,
            desktoplibrary::LibraryFilter::finished);
}

}  // namespace
}  // namespace vn::modal
