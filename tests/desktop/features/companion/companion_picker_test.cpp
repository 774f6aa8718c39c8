// The companion picker over the real window stack offscreen: its start from
// the profile, the grid's keys, Enter and Escape, saving once, a failing save,
// the preview's breathing and settle, and the spring it settles with.
#include "desktop/features/companion/companion_picker_dialog.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/companion/companion_avatar.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "desktop/ui/kit/motion/spring_simulation.h"
#include "shared/core/lifecycle/app_lifecycle.h"
#include "shared/theme/display_settings.h"
#include "tests/support/wait_until.h"

namespace vn::desktopcompanion {
namespace {

using companion::CompanionSpec;
using companion::CompanionTint;

// Records what it is asked to store; holds each save until released, and
// fails it when told to.
class RecordingSettings final : public settings::MockSettingsRepository {
 public:
  // Holds companions whose save went through; a refused save leaves no entry here.
  std::vector<CompanionSpec> stored;
  bool fail = false;
  // Keeps a save in flight for as long as it is true, so a test can look at the dialog while it is
  // saving.
  bool hold = false;
  // The call is counted before the wait, so a second save started during a held one would show up
  // in calls at once. Sleeping in 5 ms steps hands control back to the event loop, which lets the
  // test go on sending keys. Failure is decided after the release.
  QCoro::Task<void> updateProfile(std::optional<CompanionSpec> companion, std::optional<QString>) override {
    ++calls;
    while (hold) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (fail) throw std::runtime_error("the preference store refused the write");
    if (companion) stored.push_back(*companion);
  }
  // Counts attempts, including held and refused ones, where stored counts successes.
  int calls = 0;
};

// The window comes after the registry, so a dialog still open at the end of a test is destroyed
// while its registry exists. The clock reads now at each call, so moving it takes effect at once.
struct PickerFixture : ::testing::Test {
  std::shared_ptr<RecordingSettings> repository = std::make_shared<RecordingSettings>();
  std::shared_ptr<lifecycle::ManualAppLifecycle> app = std::make_shared<lifecycle::ManualAppLifecycle>();
  QDateTime now{QDate(2026, 10, 12), QTime(19, 40)};
  std::unique_ptr<services::Registry> registry;
  QWidget window;
  CompanionPickerDialog* dialog = nullptr;

  // The window has to be on screen before a dialog opens, because the tests send their keys to
  // whichever widget has the focus.
  void SetUp() override {
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        settings::settingsRepositoryProvider.overrideWithValue(repository),
        lifecycle::appLifecycleProvider.overrideWithValue(app),
        repositories::clockProvider.overrideWithValue([this] { return now; })});
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    motion(false);
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Provides the display settings to the window again with the given reduced motion value. A test
  // that wants it calls this before open().
  void motion(bool reduced) { theme::provideDisplaySettings(&window, {reduced, false}); }
  // The window owns the dialog. Pending events are worked off so that focus and layout are in
  // place before the first key.
  void open(std::optional<CompanionSpec> initial) {
    dialog = new CompanionPickerDialog(*registry, std::move(initial), &window);
    QApplication::processEvents();
  }
  QWidget* keyed(const QString& key) const { return window.findChild<QWidget*>(key); }
  // Goes to the focused widget and not to the dialog, so the tests also cover that the focus sits
  // where keys are handled. Something must have the focus.
  void key(int k) { QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k)); }
  // Searches the window's children instead of using the dialog member, which still holds the old
  // address after the dialog has been deleted.
  bool gone() const { return window.findChild<CompanionPickerDialog*>() == nullptr; }
};

// Penguin is tile 9 of the catalogue and sage is the fourth tint, index 3. The preview is drawn in
// full, not as the single glyph.
TEST_F(PickerFixture, OpensCentredAtTheProfilesCompanionWithTheGridFocused) {
  open(CompanionSpec{"penguin", CompanionTint::sage, QDateTime(QDate(2026, 1, 2), QTime(3, 4))});
  EXPECT_EQ(dialog->panel()->size(), QSize(640, 500));
  EXPECT_EQ(dialog->panel()->geometry().center(), window.rect().center());
  EXPECT_EQ(dialog->selected(), 9);
  EXPECT_EQ(dialog->tint(), 3);
  EXPECT_TRUE(dialog->grid()->hasFocus());
  EXPECT_TRUE(dialog->gridFocused());
  for (const char* id : companion::kCompanionIds) EXPECT_NE(keyed(QString("companion-tile-") + id), nullptr) << id;
  for (const char* tint : {"cream", "clay", "rose", "sage"}) EXPECT_NE(keyed(QString("companion-tint-") + tint), nullptr);
  EXPECT_NE(keyed("companion-picker-close"), nullptr);
  EXPECT_EQ(dialog->preview()->avatarSize(), 120);
  EXPECT_EQ(dialog->preview()->spec().id, "penguin");
  EXPECT_FALSE(dialog->preview()->glyphOnly());
}

TEST_F(PickerFixture, ArrowsMoveThroughTheCatalogueWithoutWrapping) {
  open(std::nullopt);
  EXPECT_EQ(dialog->selected(), 0) << "no companion starts at the cat";
  EXPECT_EQ(dialog->tint(), 0);
  // The steps build on one another. The 14 tiles stand in rows of seven: Down from 1 gives 8, and
  // a further Down would be 15, past the last index 13, so it stays at 8.
  struct Step {
    int key;
    int want;
  } steps[] = {
      {Qt::Key_Left, 0},  {Qt::Key_Up, 0},    {Qt::Key_Right, 1}, {Qt::Key_Down, 8},  {Qt::Key_Down, 8},
      {Qt::Key_Up, 1},    {Qt::Key_End, 13},  {Qt::Key_Right, 13}, {Qt::Key_Home, 0}, {Qt::Key_Right, 1},
  };
  for (const Step& s : steps) {
    key(s.key);
    EXPECT_EQ(dialog->selected(), s.want) << s.key;
  }
  // The steps above end at tile 1, so six more to the right reach 7, the first tile of the second
  // row.
  for (int i = 0; i < 6; ++i) key(Qt::Key_Right);
  EXPECT_EQ(dialog->selected(), 7) << "right on the first row's last tile goes on to the second row";
  EXPECT_TRUE(dialog->keyboardNav());
  QTest::mouseClick(keyed("companion-tile-deer"), Qt::LeftButton);
  EXPECT_EQ(dialog->selected(), 10);
  EXPECT_FALSE(dialog->keyboardNav()) << "a click hides the focus ring";
  EXPECT_EQ(dialog->preview()->spec().id, "deer");
}

TEST_F(PickerFixture, EnterSavesOnceAndClosesAndTheTintAloneKeepsTheDate) {
  const QDateTime since(QDate(2026, 1, 2), QTime(3, 4));
  open(CompanionSpec{"fox", CompanionTint::cream, since});
  QTest::mouseClick(keyed("companion-tint-rose"), Qt::LeftButton);
  EXPECT_EQ(dialog->tint(), 2);
  EXPECT_EQ(dialog->preview()->spec().tint, CompanionTint::rose);
  // Holding the save keeps the dialog in its saving state while the second Enter arrives;
  // otherwise the first save might have finished before it.
  repository->hold = true;
  key(Qt::Key_Return);
  key(Qt::Key_Enter);
  EXPECT_TRUE(dialog->saving());
  EXPECT_EQ(dialog->preview()->options().pose, CompanionPose::pleased);
  // The held save notices the change at its next 5 ms step, is stored, and the dialog closes.
  repository->hold = false;
  ASSERT_TRUE(test::waitUntil([&] { return gone(); }));
  EXPECT_EQ(repository->calls, 1) << "Enter twice stores once";
  ASSERT_EQ(repository->stored.size(), 1u);
  // Compares the whole record: the same animal, the new tint, and the date of 2 January as it was.
  EXPECT_EQ(repository->stored[0], (CompanionSpec{"fox", CompanionTint::rose, since}));
}

TEST_F(PickerFixture, WithoutACompanionTheSaveTimeBecomesTheDate) {
  open(std::nullopt);
  key(Qt::Key_Right);
  // Moved between opening and saving, so the two times can be told apart: the date must be
  // 19:41:30, not the 19:40 at which the dialog opened.
  now = now.addSecs(90);
  QTest::mouseClick(keyed("companion-picker-save"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return gone(); }));
  ASSERT_EQ(repository->stored.size(), 1u);
  EXPECT_EQ(repository->stored[0].id, "bear");
  EXPECT_EQ(repository->stored[0].since, now);
}

TEST_F(PickerFixture, AFailingSaveLeavesTheDialogOpenWithTheChoices) {
  open(std::nullopt);
  key(Qt::Key_End);
  repository->fail = true;
  key(Qt::Key_Return);
  // Waits for the refused save to end. The dialog must still be there with the last tile chosen,
  // and the pose goes from pleased back to rest.
  ASSERT_TRUE(test::waitUntil([&] { return !dialog->saving(); }));
  EXPECT_FALSE(gone());
  EXPECT_EQ(dialog->selected(), 13);
  EXPECT_EQ(dialog->preview()->options().pose, CompanionPose::rest);
}

TEST_F(PickerFixture, EscapeCancelAndCloseEachCloseWithoutStoring) {
  for (const char* way : {"escape", "companion-picker-cancel", "companion-picker-close", "barrier"}) {
    open(std::nullopt);
    // Makes a choice first, so that closing has something to throw away.
    key(Qt::Key_Right);
    if (QString(way) == "escape") {
      key(Qt::Key_Escape);
    } else if (QString(way) == "barrier") {
      // A 640 by 500 panel centred in a 1000 by 700 window leaves 180 at the left and 100 at the
      // top, so (5, 5) hits the area around it.
      QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    } else {
      QTest::mouseClick(keyed(way), Qt::LeftButton);
    }
    // The dialog must be gone before the next round opens another, since the lookups by key search
    // the whole window.
    ASSERT_TRUE(test::waitUntil([&] { return gone(); })) << way;
  }
  EXPECT_EQ(repository->calls, 0);
}

TEST_F(PickerFixture, ThePreviewBreathesInTheForegroundAndSettlesAfterAPick) {
  open(std::nullopt);
  EXPECT_TRUE(dialog->breathing());
  app->set(lifecycle::AppLifecycleState::paused);
  EXPECT_FALSE(dialog->breathing()) << "in the background it keeps still";
  app->set(lifecycle::AppLifecycleState::resumed);
  EXPECT_TRUE(dialog->breathing());
  // A new pick starts the spring on the preview. Once it ends, the scale must be exactly 1.0, with
  // no remainder left from the motion.
  key(Qt::Key_Right);
  EXPECT_TRUE(dialog->settling());
  ASSERT_TRUE(test::waitUntil([&] { return !dialog->settling(); }));
  EXPECT_DOUBLE_EQ(dialog->preview()->contentScale(), 1.0);
}

TEST_F(PickerFixture, ReducedMotionNeitherBreathesNorSprings) {
  // Set before opening, so the dialog meets reduced motion from its start. The pick itself still
  // works, as the last check shows.
  motion(true);
  open(std::nullopt);
  EXPECT_FALSE(dialog->breathing());
  key(Qt::Key_Right);
  EXPECT_FALSE(dialog->settling());
  EXPECT_EQ(dialog->selected(), 1);
}

TEST(SpringSimulation, DipsAndComesBackWithASmallOvershoot) {
  const kit::SpringSimulation spring;  // mass 1, stiffness 170, damping 22, 0 to 1 from rest
  EXPECT_DOUBLE_EQ(spring.x(0), 0);
  EXPECT_DOUBLE_EQ(spring.dx(0), 0);
  double peak = 0;
  double t = 0;
  // Walks in steps of 1 ms and notes the highest value. The bound of 2 seconds ends the loop even
  // if the spring does not settle, and the time check below then fails.
  for (; t < 2 && !spring.isDone(t); t += 0.001) peak = std::max(peak, spring.x(t));
  EXPECT_GT(peak, 1.0);
  // 22 / (2 × √170) is about 0.84. A spring with that ratio overshoots by roughly 0.7 percent, so
  // the peak is near 1.007.
  EXPECT_LT(peak, 1.01) << "damping ratio 0.84: a percent at most";
  EXPECT_GT(t, 0.4);
  EXPECT_LT(t, 1.2) << "settled within about a second";
  EXPECT_NEAR(spring.x(t), 1.0, 0.001);
}

}  // namespace
}  // namespace vn::desktopcompanion
