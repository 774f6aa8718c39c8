// The quit prompt offscreen: its height from the lines of running work, the
// lines and their keys, Cancel and Quit, and a quit that nothing can undo.
#include "desktop/features/quit/quit_prompt.h"

#include "desktop/ui/modal/vn_modal.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "shared/theme/display_settings.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <gtest/gtest.h>

namespace vn::quit {
namespace {

// The height grows by 62 for a further line: 208 for one, 270 for two, and 208 + 6 * 62 = 580 for
// seven. Eight lines would come to 642, so the cap of 600 takes over there and still holds at
// twelve.
TEST(QuitPromptTest, HeightFollowsTheLinesWithinItsBounds) {
  const std::pair<int, int> cases[] = {{1, 208}, {2, 270}, {7, 580}, {8, 600}, {12, 600}};
  for (const auto& [lines, height] : cases) EXPECT_EQ(quitPromptHeight(lines), height) << lines;
}

TEST(QuitPromptTest, OpenCancelAndAQuitThatStays) {
  QuitPromptNotifier prompt;
  prompt.open();
  // A repeated open leaves the state as one open would, so a single cancel is enough to close the
  // prompt again.
  prompt.open();
  EXPECT_EQ(prompt.state(), (QuitPromptState{true, false}));
  prompt.cancel();
  EXPECT_EQ(prompt.state(), (QuitPromptState{false, false}));
  prompt.open();
  EXPECT_EQ(prompt.quitting(), (QuitPromptState{true, true}));
  // Once quitting is set, cancel has no effect. A cancel that cleared the flag would show after
  // the next open as {true, false}.
  prompt.cancel();
  prompt.open();
  EXPECT_EQ(prompt.state(), (QuitPromptState{true, true}));
}

// Mounts the host on a shown window, with two fixed items and a quit action that just counts its
// runs. Tests drive it through prompt() or the widgets' own controls, then check both the
// notifier's state and what keyed() finds.
struct HostFixture : ::testing::Test {
  std::vector<QuitItem> items{{RunKind::transcription, "Transcribing Emma, 42% done. It stops now and carries on from here the next time you open Varnolet."},
                              {RunKind::playing, "Playing Persuasion. It stops and your place is saved."}};
  int quits = 0;
  std::unique_ptr<services::Registry> registry;
  std::unique_ptr<QWidget> window;
  // Owned by the window as its child, so it is gone once TearDown resets the window.
  QuitPromptHost* host = nullptr;

  void SetUp() override {
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        quitItemsProvider.overrideWith([this](services::Ref&) { return items; }),
        quitActionProvider.overrideWithValue([this]() -> QCoro::Task<void> {
          // The body never awaits, so one run of the action adds exactly one to quits and finishes
          // without suspending.
          ++quits;
          co_return;
        })});
    window = std::make_unique<QWidget>();
    // Theme and display settings go on the window before the host is created as its child, so no
    // part of the host is built without them.
    desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    theme::provideDisplaySettings(window.get(), {true, false});
    window->resize(1200, 800);
    host = new QuitPromptHost(*registry, window.get());
    // No layout manages the window, so the host is given its full 1200 by 800 area by hand.
    host->setGeometry(window->rect());
    window->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The host was built on a reference to the registry, so the window that owns it has to go
    // first.
    window.reset();
    registry.reset();
  }
  // Several widgets may carry the same key, such as a hidden one beside its successor, so this
  // returns the first that would show within the window, or null if there is none.
  QWidget* keyed(const QString& key) const {
    for (QWidget* w : window->findChildren<QWidget*>(key)) {
      if (w->isVisibleTo(window.get())) return w;
    }
    return nullptr;
  }
  auto prompt() { return registry->notifier(quitPromptProvider); }
};

TEST_F(HostFixture, TheHostShowsThePromptOnlyWhileOpen) {
  EXPECT_NE(keyed("no-quit-prompt"), nullptr);
  EXPECT_EQ(keyed("quit-prompt"), nullptr);
  EXPECT_TRUE(host->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the shell gets the input";
  prompt()->open();
  QApplication::processEvents();
  auto* frame = dynamic_cast<modal::VnModal*>(keyed("quit-prompt"));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->title(), "Quit Varnolet?");
  // Two items give quitPromptHeight(2), which is 270.
  EXPECT_EQ(frame->card()->size(), QSize(560, 270));
  EXPECT_EQ(frame->mapTo(window.get(), QPoint(0, 0)).y(), 40);
  EXPECT_EQ(keyed("quit-line-0")->accessibleName(), items[0].text);
  EXPECT_NE(keyed("quit-line-1"), nullptr);
  EXPECT_EQ(keyed("quit-line-2"), nullptr);

  dynamic_cast<kit::VnSecondaryButton*>(keyed("quit-cancel"))->activate();
  EXPECT_FALSE(prompt()->state().open);
  // The state changes at once but the frame may leave the screen later, so its absence is waited
  // for and not checked directly.
  ASSERT_TRUE(test::waitUntil([&] { return keyed("quit-prompt") == nullptr; }));
  EXPECT_NE(keyed("no-quit-prompt"), nullptr);
}

TEST_F(HostFixture, TheLinesAndButtonsStandClearOfTheCardsEdges) {
  prompt()->open();
  QApplication::processEvents();
  auto* frame = dynamic_cast<modal::VnModal*>(keyed("quit-prompt"));
  ASSERT_NE(frame, nullptr);
  QWidget* card = frame->card();
  // The buttons have no useful geometry until they are laid out, so the measuring waits for a real
  // width.
  ASSERT_TRUE(test::waitUntil([&] { return keyed("quit-confirm") && keyed("quit-confirm")->width() > 0; }));
  for (const char* key : {"quit-line-0", "quit-line-1", "quit-cancel", "quit-confirm"}) {
    QWidget* w = keyed(QString::fromLatin1(key));
    ASSERT_NE(w, nullptr) << key;
    // Positions are mapped into the card so that they compare with its own width and height.
    // QRect's right and bottom name the last pixel inside: on the 560 wide card a 24 pixel margin
    // puts right at 535, within the limit of 536.
    const QRect inCard(w->mapTo(card, QPoint(0, 0)), w->size());
    EXPECT_GE(inCard.left(), 24) << key << " touches the left edge";
    EXPECT_LE(inCard.right(), card->width() - 24) << key << " touches the right edge";
    EXPECT_LE(inCard.bottom(), card->height() - 24) << key << " touches the bottom edge";
  }
  // Takes the 16 by 20 area at the first line's top left corner and wants it wholly inside the
  // margins. The top margin is left at 0, since the lines are held clear of the sides and bottom
  // here.
  const QRect icon(keyed("quit-line-0")->mapTo(card, QPoint(0, 0)), QSize(16, 20));
  EXPECT_TRUE(card->rect().adjusted(24, 0, -24, -24).contains(icon));
}

TEST_F(HostFixture, ReturnPressesQuitAndEscapeCancels) {
  prompt()->open();
  QApplication::processEvents();
  QWidget* frame = keyed("quit-prompt");
  ASSERT_NE(frame, nullptr);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The key goes straight to the frame, so the test does not depend on which widget has the focus.
  QApplication::sendEvent(frame, &escape);
  EXPECT_FALSE(prompt()->state().open);
  // The old frame must be gone before reopening, or keyed() could return it in place of the new
  // one.
  ASSERT_TRUE(test::waitUntil([&] { return keyed("quit-prompt") == nullptr; }));

  prompt()->open();
  QApplication::processEvents();
  frame = keyed("quit-prompt");
  ASSERT_NE(frame, nullptr);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(frame, &enter);
  EXPECT_TRUE(enter.isAccepted());
  ASSERT_TRUE(test::waitUntil([&] { return quits == 1; })) << "Return quits";
  EXPECT_TRUE(dynamic_cast<kit::VnPrimaryButton*>(keyed("quit-confirm"))->busy());
  QApplication::sendEvent(frame, &enter);  // a second Return while quitting
  // Gives a second run of the action the chance to happen before the count is checked.
  QApplication::processEvents();
  EXPECT_EQ(quits, 1) << "no second quit";
}

TEST_F(HostFixture, QuitRunsTheActionAndNothingClosesThePromptAfter) {
  prompt()->open();
  QApplication::processEvents();
  dynamic_cast<kit::VnPrimaryButton*>(keyed("quit-confirm"))->activate();
  ASSERT_TRUE(test::waitUntil([&] { return quits == 1; }));
  EXPECT_EQ(prompt()->state(), (QuitPromptState{true, true}));
  auto* confirm = dynamic_cast<kit::VnPrimaryButton*>(keyed("quit-confirm"));
  EXPECT_TRUE(confirm->busy());
  EXPECT_FALSE(dynamic_cast<kit::VnSecondaryButton*>(keyed("quit-cancel"))->isActionable());
  // Tries both ways out, the frame's own close and the notifier's cancel. The prompt must still
  // stand after events have run, because the quit is already under way.
  dynamic_cast<modal::VnModal*>(keyed("quit-prompt"))->close();
  prompt()->cancel();
  QApplication::processEvents();
  EXPECT_NE(keyed("quit-prompt"), nullptr);
}

}  // namespace
}  // namespace vn::quit
