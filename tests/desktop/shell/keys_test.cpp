// The shell's keys: the speed, volume and mute rules, every binding of the
// key table against the demo player, the playback keys standing down in a
// text field, and the window answering them before a control a click focused.
#include <QLineEdit>

#include "desktop/data/repositories/mock_library.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/shell/shell_keys.h"
#include "desktop/shell/sidebar.h"
#include "desktop/state/search_focus.h"
#include "tests/desktop/shell/shell_fixture.h"
#include "tests/support/wait_until.h"

namespace vn::shell::test {
namespace {

using state::searchFocusProvider;

using namespace std::chrono_literals;
using state::Destination;
using state::TabRoute;

// A speed that lies between steps is first matched to the closest step, and the move goes one step
// on from there. For 1.1 the distances are 0.05 to 1.15 and 0.1 to 1.0, so faster gives 1.25 and
// slower gives 1.0. Speeds beyond the ends count as the end step: 3.0 acts like 2.0. No value
// means there is no step left in that direction.
TEST(ShellKeys, SpeedStepsFromTheNearestStep) {
  struct Case {
    double speed;
    std::optional<double> faster;
    std::optional<double> slower;
  };
  const std::vector<Case> cases{
      {1.0, 1.15, 0.8},
      {1.1, 1.25, 1.0},  // nearest is 1.15
      {2.0, std::nullopt, 1.75},
      {0.8, 1.0, std::nullopt},
      {3.0, std::nullopt, 1.75},
      {0.5, 1.0, std::nullopt},
      {0.9, 1.0, std::nullopt},  // halfway: a tie keeps the lower step
      {std::nan(""), 1.0, std::nullopt},  // not a number keeps the first step
  };
  for (const Case& c : cases) {
    EXPECT_EQ(steppedSpeed(true, c.speed), c.faster) << c.speed;
    EXPECT_EQ(steppedSpeed(false, c.speed), c.slower) << c.speed;
  }
}

TEST(ShellKeys, VolumeStepsWithinTheBoostLimitAndMuteRemembers) {
  struct Case {
    double volume;
    bool up;
    bool boost;
    double want;
  };
  for (const Case& c : {Case{1.0, true, false, 1.0}, Case{1.0, true, true, 1.05}, Case{1.98, true, true, 2.0},
                        Case{0.03, false, true, 0.0}, Case{0.5, false, false, 0.45}}) {
    // Compared with a small tolerance, since steps of 0.05 have no exact binary form.
    EXPECT_NEAR(steppedVolume(c.volume, c.up, c.boost), c.want, 1e-9) << c.volume << (c.up ? " up" : " down");
  }
  double v = 1.0;
  // Twenty steps cover the way from 1.0 to 2.0; the other twenty press against the ceiling and
  // must not pass it.
  for (int i = 0; i < 40; ++i) v = steppedVolume(v, true, true);
  EXPECT_DOUBLE_EQ(v, 2.0) << "holding Up climbs to 2.0 and stops";

  // toggle takes the current volume and returns the one to set. A volume above 0 is remembered and
  // answered with 0; at 0 the remembered one is handed back and forgotten, which is why the third
  // call finds nothing and falls back to 1.0.
  MuteToggle mute;
  EXPECT_EQ(mute.toggle(0.7), 0.0);
  EXPECT_EQ(mute.toggle(0.0), 0.7) << "unmute restores the remembered volume";
  EXPECT_FALSE(mute.remembered().has_value());
  EXPECT_EQ(mute.toggle(0.0), 1.0) << "nothing remembered: full volume";
}

TEST(ShellKeys, ActivatorsMatchExactlyTheirModifiers) {
  const auto event = [](Qt::Key key, Qt::KeyboardModifiers m, const QString& text = {}, bool repeat = false) {
    return QKeyEvent(QEvent::KeyPress, key, m, text, repeat);
  };
  // The empty last field makes this one match by key code; the question mark below carries a
  // character and is matched by that instead.
  const KeyActivator left{Qt::Key_Left, Qt::NoModifier, {}};
  EXPECT_TRUE(left.matches(event(Qt::Key_Left, Qt::NoModifier)));
  EXPECT_TRUE(left.matches(event(Qt::Key_Left, Qt::KeypadModifier))) << "the keypad flag is no modifier";
  EXPECT_TRUE(left.matches(event(Qt::Key_Left, Qt::NoModifier, {}, true))) << "repeats fire again";
  EXPECT_FALSE(left.matches(event(Qt::Key_Left, Qt::ShiftModifier)));
  EXPECT_FALSE(left.matches(event(Qt::Key_Left, Qt::ControlModifier)));
  const KeyActivator primary = primaryActivator(Qt::Key_F, platform::VnPlatform::windows);
  EXPECT_TRUE(primary.matches(event(Qt::Key_F, Qt::ControlModifier)));
  EXPECT_FALSE(primary.matches(event(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier)));
  // Which modifier is primary depends on the platform passed in, not on the one the test runs on:
  // Control for windows, Meta for macos.
  EXPECT_TRUE(primaryActivator(Qt::Key_F, platform::VnPlatform::macos).matches(event(Qt::Key_F, Qt::MetaModifier)));
  const KeyActivator question{Qt::Key_Question, Qt::NoModifier, QStringLiteral("?")};
  EXPECT_TRUE(question.matches(event(Qt::Key_Question, Qt::ShiftModifier, "?"))) << "by the character it types";
  // Shift is let through for a character, as many layouts need it to type one, but Control still
  // makes it a different shortcut.
  EXPECT_FALSE(question.matches(event(Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier, "?")));
  EXPECT_TRUE(isPrimaryModifierPressed(platform::VnPlatform::windows, Qt::ControlModifier));
  EXPECT_FALSE(isPrimaryModifierPressed(platform::VnPlatform::macos, Qt::ControlModifier));
  // Seventeen rows give one binding and the row for 1 to 4 gives four, so 17 + 4 = 21. A new
  // binding has to raise this number.
  EXPECT_EQ(shellBindings(platform::VnPlatform::windows).size(), 21u) << "18 rows, Primary+1 to 4 four keys";
}

// The checks build on one another: each expected value follows from the keys pressed before it, so
// a key added in the middle shifts what comes after.
TEST_F(ShellFixture, PlaybackKeysDriveTheNowPlayingController) {
  build();
  auto player = controller();
  // Asks the player anew at each use; a stored snapshot would keep the values from before the key.
  auto snapshot = [&] { return player->current(); };
  ASSERT_TRUE(snapshot().book);
  const auto start = snapshot().position;

  press(Qt::Key_Space);
  EXPECT_TRUE(snapshot().playing);
  // Leaves the player paused, so the place holds still and the seeks can be compared exactly: 30 s
  // on, then two steps back, end 30 s before the start.
  press(Qt::Key_Space);
  EXPECT_FALSE(snapshot().playing);
  press(Qt::Key_Right);
  EXPECT_EQ(snapshot().position, start + 30s);
  press(Qt::Key_Left);
  press(Qt::Key_Left);
  EXPECT_EQ(snapshot().position, start - 30s);

  // The volume goes from 1.0 to 1.05, then down twice over 1.0 to 0.95. Passing 1.0 upwards works
  // only with boost on.
  press(Qt::Key_Up);
  EXPECT_NEAR(snapshot().volume, 1.05, 1e-9) << "boost is on in the demo settings";
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  EXPECT_NEAR(snapshot().volume, 0.95, 1e-9);
  press(Qt::Key_M);
  EXPECT_EQ(snapshot().volume, 0.0);
  // The second M has to bring back 0.95, the volume just before muting, and not full volume.
  press(Qt::Key_M);
  EXPECT_NEAR(snapshot().volume, 0.95, 1e-9);

  // With Control the same arrows change the speed: 1.0 to 1.15, back to 1.0, then 0.8, where a
  // further press has no step to go to.
  press(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(snapshot().speed, 1.15);
  press(Qt::Key_Down, Qt::ControlModifier);
  press(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(snapshot().speed, 0.8);
  press(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(snapshot().speed, 0.8) << "no step below the slowest";
}

TEST_F(ShellFixture, ChapterKeysMoveBetweenChaptersAndStopAtTheEnds) {
  build();
  auto player = controller();
  // The demo player sits in chapter 34 of 61; the shell keeps its neighbours loaded.
  QApplication::processEvents();
  // The index counts from 0, so chapter 34 is index 33 and the last of the 61 is index 60.
  ASSERT_EQ(player->current().chapter->index, 33);
  press(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(player->current().chapter->index, 34);
  EXPECT_TRUE(player->current().playing) << "the chapter plays";
  // From index 34 it takes 26 presses to reach 60; the remaining four must change nothing.
  for (int i = 0; i < 30; ++i) press(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(player->current().chapter->index, 60) << "nothing after the last chapter";
  // Two presses go back two chapters, from 60 to 58, so a press moves to the chapter before and
  // does not restart the current one.
  press(Qt::Key_Left, Qt::ShiftModifier);
  press(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(player->current().chapter->index, 58);
}

TEST_F(ShellFixture, ChapterKeysDoNothingWithNothingPlaying) {
  // The demo controller made with false holds no book and no chapter, so the chapter keys have no
  // neighbour to go to and must leave it that way.
  build({repositories::nowPlayingControllerProvider.overrideWithValue(
      std::make_shared<repositories::MockNowPlayingController>(false))});
  press(Qt::Key_Right, Qt::ShiftModifier);
  press(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_FALSE(controller()->current().book.has_value());
  EXPECT_FALSE(controller()->current().chapter.has_value());
}

TEST_F(ShellFixture, NavigationKeysOpenPagesAndModals) {
  build();
  struct Case {
    Qt::Key key;
    Destination destination;
  };
  // Home comes last, so key 1 too has another destination to leave.
  for (const Case& c : {Case{Qt::Key_2, Destination::library}, Case{Qt::Key_3, Destination::discover},
                        Case{Qt::Key_4, Destination::insights}, Case{Qt::Key_1, Destination::home}}) {
    // Each round starts with a modal open over a pushed book page, so the key has to close the one
    // and drop the other, not merely switch the tab.
    modal()->open(state::ShortcutsModalRequest{});
    nav()->push(state::BookRoute{"demo-1", state::BookTab::chapters});
    press(c.key, Qt::ControlModifier);
    EXPECT_EQ(modalState(), nullptr) << "any modal closes first";
    ASSERT_TRUE(std::holds_alternative<TabRoute>(top()));
    EXPECT_EQ(std::get<TabRoute>(top()).destination, c.destination);
    // A single entry is left: the destination replaces the history, and the book page is not kept
    // under it.
    EXPECT_EQ(registry->read(state::navigationProvider).size(), 1u);
  }

  press(Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_TRUE(isOpen<state::ShortcutsModalRequest>(modalState()));
  // Closed in between, so that the question mark has to open the modal by itself.
  modal()->close();
  QTest::keyClick(keyTarget(), '?');
  EXPECT_TRUE(isOpen<state::ShortcutsModalRequest>(modalState()));
  // The shortcuts modal is still open here. Ctrl+O puts its own request in its place, and
  // Ctrl+Comma does the same to that one, with no close needed between them.
  press(Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(isOpen<state::AddAudiobookModalRequest>(modalState()));
  // The pick flag is part of what the key asks for, beyond the kind of modal.
  EXPECT_TRUE(std::get<state::AddAudiobookModalRequest>(*modalState()).pick);
  press(Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(isOpen<state::SettingsModalRequest>(modalState()));
  EXPECT_EQ(std::get<state::SettingsModalRequest>(*modalState()).section, state::SettingsSection::readingProfile);
  modal()->close();

  ASSERT_TRUE(registry->read(settings::settingsProvider).sidebarExpanded);
  press(Qt::Key_Backslash, Qt::ControlModifier);
  EXPECT_FALSE(registry->read(settings::settingsProvider).sidebarExpanded) << "the wide layout's setting flips";
  // The setting and the sidebar on screen are checked separately: the key changes the first, and
  // the second has to follow it.
  EXPECT_FALSE(shell->sidebar()->expanded());
  press(Qt::Key_Backslash, Qt::ControlModifier);
  EXPECT_TRUE(shell->sidebar()->expanded());
}

// Moves through several pages and a modal, each of which may have taken the focus with it when it
// went. Keys go to wherever the focus is, so each further key shows that the focus still lies
// somewhere the window hears.
TEST_F(ShellFixture, TheKeysStillWorkAfterThePageThatHeldTheFocusIsGone) {
  build();
  press(Qt::Key_2, Qt::ControlModifier);
  ASSERT_EQ(std::get<TabRoute>(top()).destination, Destination::library);
  press(Qt::Key_1, Qt::ControlModifier);
  ASSERT_EQ(std::get<TabRoute>(top()).destination, Destination::home);
  press(Qt::Key_4, Qt::ControlModifier);
  EXPECT_EQ(std::get<TabRoute>(top()).destination, Destination::insights);
  press(Qt::Key_2, Qt::ControlModifier);
  press(Qt::Key_3, Qt::ControlModifier);
  press(Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_TRUE(isOpen<state::ShortcutsModalRequest>(modalState()));
  modal()->close();
  QApplication::processEvents();
  // Read after the last page change and the closed modal, so the difference comes from the one
  // seek below.
  const auto before = controller()->current().position;
  press(Qt::Key_Right);
  EXPECT_EQ(controller()->current().position, before + std::chrono::seconds(30));
}

TEST_F(ShellFixture, AfterAClickOnADockControlTheArrowsStillSeek) {
  build();
  // A different kind of action for each click: play or pause, two seeks and a chapter change.
  // After any of them the arrows must belong to the window and not to the clicked button.
  for (const char* key : {"dock-play-pause", "dock-rewind", "dock-forward", "dock-next-chapter"}) {
    QWidget* control = shown(key);
    ASSERT_NE(control, nullptr) << key;
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    QApplication::processEvents();
    // The demo player moves on in real time while it plays: held still, the
    // seeks alone move the place.
    controller()->pause();
    // Taken after the click, because rewind, forward and next chapter move the place themselves.
    // Right and then Left must come back to exactly this point.
    const auto before = controller()->current().position;
    press(Qt::Key_Right);
    EXPECT_EQ(controller()->current().position, before + std::chrono::seconds(30)) << key;
    press(Qt::Key_Left);
    EXPECT_EQ(controller()->current().position, before) << key;
  }
}

TEST_F(ShellFixture, AControlFocusedByAClickLeavesThePlaybackKeysToTheWindow) {
  build();
  auto player = controller();
  // The ASSERT inside leaves the lambda alone, so a missing widget is reported as a failure but
  // the test runs on.
  const auto click = [&](QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
  };

  // A chapter row of the book page: it plays.
  nav()->push(state::BookRoute{"pride-and-prejudice", state::BookTab::chapters});
  ASSERT_TRUE(vn::test::waitUntil([&] { return shown("chapter-2") != nullptr; }));
  click(shown("chapter-2"));
  ASSERT_EQ(player->current().chapter->index, 2);
  // The chapter plays: the demo position moves on by itself between the keys.
  const auto near = [&](std::chrono::milliseconds want) {
    return std::abs((player->current().position - want).count()) < 2000;
  };
  const auto start = player->current().position;
  press(Qt::Key_Right);
  EXPECT_TRUE(near(start + 30s)) << "Right skips, not walks the rows";
  press(Qt::Key_Left);
  EXPECT_TRUE(near(start));
  press(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(player->current().speed, 1.15);
  press(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(player->current().speed, 1.0);
  ASSERT_TRUE(player->current().playing);
  // Had the focused row taken the key, it would have started its chapter again and the player
  // would still be playing.
  press(Qt::Key_Space);
  EXPECT_FALSE(player->current().playing) << "Space pauses instead of pressing the row again";
  EXPECT_EQ(player->current().chapter->index, 2);

  // A dock button: Space plays or pauses and does not skip again.
  click(shown("dock-forward"));
  // Read after the click, so the click's own skip is already in it. If Space pressed the button
  // once more, the place would be 30 s further on.
  const auto skipped = player->current().position;
  const bool playing = player->current().playing;
  press(Qt::Key_Space);
  EXPECT_EQ(player->current().playing, !playing);
  EXPECT_EQ(player->current().position, skipped);
}

TEST_F(ShellFixture, AControlReachedWithTheKeyboardKeepsItsOwnKeys) {
  build();
  auto player = controller();
  QWidget* forward = shown("dock-forward");
  ASSERT_NE(forward, nullptr);
  // The focus reason is what sets this apart from a click: a control reached by Tab is being used
  // by keyboard and is offered its keys first.
  forward->setFocus(Qt::TabFocusReason);
  const auto before = player->current();
  press(Qt::Key_Space);
  EXPECT_EQ(player->current().position, before.position + 30s) << "Space presses the button it tabbed to";
  // Space went to the button alone; had the window answered it as well, playing would have
  // flipped.
  EXPECT_EQ(player->current().playing, before.playing);
  press(Qt::Key_Right);
  // The 30 s from Space on the button and 30 s from Right in the window add up to 60 s.
  EXPECT_EQ(player->current().position, before.position + 60s) << "keys it does not bind still reach the window";
}

TEST_F(ShellFixture, InATextFieldThePlaybackKeysTypeAndTheNavigationKeysStillAct) {
  build();
  nav()->go(Destination::library);
  // The search focus state names the field of the page on show, so the test needs no widget name.
  // The cast gives null if that page has registered no line edit.
  auto* field = qobject_cast<QLineEdit*>(registry->read(searchFocusProvider)->target());
  ASSERT_NE(field, nullptr);
  field->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(field->hasFocus());
  auto player = controller();
  const auto before = player->current();

  QTest::keyClicks(field, "ab");
  press(Qt::Key_Space);
  QTest::keyClick(field, '?');
  // Four characters, with the space and the question mark typed instead of pausing or opening the
  // shortcuts. The cursor stands at 4, so two presses of Left put it at 2.
  EXPECT_EQ(field->text(), "ab ?");
  press(Qt::Key_Left);
  press(Qt::Key_Left);
  EXPECT_EQ(field->cursorPosition(), 2) << "arrows move the cursor";
  press(Qt::Key_Up);
  press(Qt::Key_M);
  press(Qt::Key_Up, Qt::ControlModifier);
  // Compares the whole player state at once, so a change of place, volume, speed or playing by any
  // of the keys above would show.
  EXPECT_EQ(player->current(), before) << "no playback key acted";
  EXPECT_EQ(modalState(), nullptr) << "? typed its character";

  // The library's field still has the focus here, which is the point: navigation keys are not held
  // back by typing.
  press(Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(std::get<TabRoute>(top()).destination, Destination::discover);
  modal()->open(state::ProfileModalRequest{state::ProfileSection::account});
  // Read again, since the change of page brings another field and the pointer from the library
  // page must not be used any more.
  auto* discoverField = qobject_cast<QLineEdit*>(registry->read(searchFocusProvider)->target());
  discoverField->setFocus(Qt::MouseFocusReason);
  press(Qt::Key_Escape);
  EXPECT_EQ(modalState(), nullptr) << "Esc closes the modal from a text field";
  press(Qt::Key_F, Qt::ControlModifier);
  // Discover has a search field of its own, so the search key has no reason to leave for another
  // page.
  EXPECT_EQ(std::get<TabRoute>(top()).destination, Destination::discover);
}

// A page that builds a part again takes the focused control away with it; the
// focus passes on to the next control with the reason a Tab would give. That
// control did not come by the keyboard: the window still answers its keys.
TEST_F(ShellFixture, FocusPassedOnFromAControlThatWentAwayLeavesThePlaybackKeysToTheWindow) {
  build();
  auto player = controller();
  nav()->push(state::BookRoute{"pride-and-prejudice", state::BookTab::chapters});
  ASSERT_TRUE(vn::test::waitUntil([&] { return shown("book-play") != nullptr && shown("chapter-2") != nullptr; }));
  // The page's build may have let the window go inactive; the focus needs it.
  window->activateWindow();
  // Qt reports a focus widget just for the active window, so without this wait hasFocus below
  // could fail for reasons that have nothing to do with the keys.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QWidget* play = shown("book-play");
  play->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(play->hasFocus());
  // Hiding the parent hides the focused button with it, and Qt then looks for the next control to
  // give the focus to.
  play->parentWidget()->hide();
  QWidget* heir = QApplication::focusWidget();
  ASSERT_NE(heir, nullptr);
  // These three checks make sure the case is really set up: the focus did move, to another
  // control, and that control is inside the shell.
  ASSERT_NE(heir, play);
  ASSERT_TRUE(shell->isAncestorOf(heir)) << "the focus stays in the page";

  const auto before = player->current();
  press(Qt::Key_Right);
  EXPECT_EQ(player->current().position, before.position + 30s) << "Right skips";
  press(Qt::Key_Down, Qt::ControlModifier);
  // One step down from 1.0; the later Ctrl+Up has to bring it back to 1.0.
  EXPECT_DOUBLE_EQ(player->current().speed, 0.8) << "Ctrl+Down slows down";
  press(Qt::Key_Space);
  EXPECT_EQ(player->current().playing, !before.playing) << "Space plays or pauses";
  // A control that took the keys for itself could have passed the focus along with an arrow, so an
  // unchanged focus shows the window answered first.
  EXPECT_EQ(QApplication::focusWidget(), heir) << "nothing walked the focus on";

  // The same when the part goes in the turn of the playback key that changed it.
  press(Qt::Key_Space);
  ASSERT_EQ(player->current().playing, before.playing) << "paused again, so the place holds still";
  QWidget* row = shown("chapter-2");
  ASSERT_NE(row, nullptr);
  row->setFocus(Qt::MouseFocusReason);
  // The place before the key: Right is to leave it 30 s further on, and the final Left is to bring
  // it back here.
  const auto skipped = player->current().position;
  // Sent straight to the row, with the hide directly after it and the pending events handled last,
  // so the row goes away before the effects of the key have been worked off.
  QTest::keyClick(row, Qt::Key_Right);
  row->hide();
  QApplication::processEvents();
  QWidget* next = QApplication::focusWidget();
  ASSERT_NE(next, nullptr);
  ASSERT_NE(next, row);
  EXPECT_EQ(player->current().position, skipped + 30s);
  // The new holder of the focus got it without a Tab from the user, so speed and seek keys must
  // still go to the window.
  press(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(player->current().speed, 1.0) << "Ctrl+Up speeds up";
  press(Qt::Key_Left);
  EXPECT_EQ(player->current().position, skipped) << "Left skips back";
  EXPECT_EQ(QApplication::focusWidget(), next) << "nothing walked the focus on";
}

}  // namespace
}  // namespace vn::shell::test
