// The now-playing dock over the demo playback controller and demo
// transcription service, real widgets offscreen, grabbed at the widths the
// width classes change at.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QTest>

#include "desktop/data/repositories/mock_library.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/playback/chapter_nav.h"
#include "desktop/features/playback/now_playing_dock.h"
#include "desktop/features/playback/now_playing_dock_pieces.h"
#include "desktop/ui/playback/playback_rules.h"
#include "desktop/ui/playback/volume_panel.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/theme/display_settings.h"
#include "tests/desktop/features/library/screen_rig.h"
#include "tests/support/playback/hand_playback.h"
#include "tests/support/send_hover.h"
#include "tests/support/stepped_animation.h"

#include <QCoro/QCoroSignal>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

namespace vn::playback {
namespace {

using namespace std::chrono_literals;
using repositories::Book;
using repositories::Chapter;

// A library with one book of `chapters` chapters, each a minute long; its
// chapter list can be made to fail.
class OneBookLibrary : public test::HandFedLibrary {
 public:
  // Looked at after the wait on the gate, so it may be set while a request is still held.
  bool fail = false;
  // Read when the chapter list is asked for; tests that want another length set it before build().
  int count = 12;
  // While set and closed, the chapter list stays loading.
  std::shared_ptr<async::AsyncGate> hold;
  QCoro::Task<std::vector<Chapter>> chapters(QString) override {
    // The local copy keeps the gate alive across the suspension even if hold is replaced. An open
    // gate is passed without waiting, since a signal that has already been sent would never
    // arrive.
    if (auto gate = hold; gate && !gate->isOpen()) co_await qCoro(gate.get(), &async::AsyncGate::done);
    // Thrown inside a coroutine, so it reaches whoever awaits the task and not the plain caller.
    if (fail) throw std::runtime_error("unreadable");
    std::vector<Chapter> list;
    for (int i = 0; i < count; ++i) list.push_back({i, QStringLiteral("Chapter %1").arg(i + 1), i * 60000ms, 60s});
    co_return list;
  }
};

// The duration is one minute per chapter, which matches the lengths the library hands out.
Book theBook(int chapters) {
  Book b;
  b.id = QStringLiteral("b1");
  b.title = QStringLiteral("The Long Road");
  b.author = QStringLiteral("A. Writer");
  b.duration = std::chrono::minutes(chapters);
  b.chapterCount = chapters;
  return b;
}

// The dock in an offscreen window over the demo controller, the demo transcription service and the
// one-book library. The tests keep shared handles to all three, so they can drive from outside
// what the dock shows.
struct DockRig {
  test::ScreenRig rig;
  // Where the grabs of a run go, for a look when a case fails; gone with the rig.
  QTemporaryDir grabs;
  std::shared_ptr<OneBookLibrary> library = std::make_shared<OneBookLibrary>();
  std::shared_ptr<repositories::MockNowPlayingController> controller =
      std::make_shared<repositories::MockNowPlayingController>(false);
  std::shared_ptr<repositories::MockTranscriptionService> transcription =
      std::make_shared<repositories::MockTranscriptionService>();
  NowPlayingDock* dock = nullptr;

  // Makes the dock with a paused book. The chapter index counts from zero: the default 4 is
  // "Chapter 5", starting at 4:00. Changes to the library's count or failure must come before this
  // call.
  void build(int width, int chapterIndex = 4) {
    rig.build({repositories::libraryRepositoryProvider.overrideWithValue(library),
               repositories::nowPlayingControllerProvider.overrideWithValue(controller),
               repositories::transcriptionServiceProvider.overrideWithValue(transcription)},
              {width, 400});
    const Book book = theBook(library->count);
    // Loaded before the dock is made, so its first layout already has a book and a chapter.
    controller->load(book, Chapter{chapterIndex, QStringLiteral("Chapter %1").arg(chapterIndex + 1),
                                   chapterIndex * 60000ms, 60s},
                     false);
    dock = new NowPlayingDock(*rig.registry);
    dock->setFixedSize(width, NowPlayingDock::kHeight);
    rig.window->layout()->setAlignment(Qt::AlignBottom);
    rig.show(dock);
    settle();
  }
  // Waits until the dock has stopped changing by itself, so that labels, widths and grabs are
  // steady. It needs the dock to exist.
  void settle() {
    // A failed list ends the wait too. With a list held back by the gate this would run until the
    // wait gives up.
    test::waitUntil([&] { return !rig.registry->read(repositories::chaptersProvider(QStringLiteral("b1"))).isLoading(); });
    // The play button's accent fill fades in.
    auto* play = dynamic_cast<kit::VnIconButton*>(rig.find(QStringLiteral("dock-play-pause")));
    test::waitUntil([&] { return play->fillColor().alpha() == 255; });
    QApplication::processEvents();
  }
  // The layout tests read a null from here as "not on screen", while find() is used where the
  // widget itself is wanted.
  QWidget* shown(const char* key) const { return rig.shown(QString::fromLatin1(key)); }
  kit::VnPressable* pressable(const char* key) const {
    return dynamic_cast<kit::VnPressable*>(rig.find(QString::fromLatin1(key)));
  }
  void grab(const QString& name) const { save(dock, name); }
  // Draws the widget and stores the picture under the temporary folder. The check is that
  // something was drawn; the file itself is compared with nothing.
  void save(QWidget* widget, const QString& name) const {
    const QImage image = widget->grab().toImage();
    EXPECT_FALSE(image.isNull());
    image.save(QDir(grabs.path()).filePath(name));
  }
  kit::VnFlyout* openFlyout() const {
    // A flyout is a window of its own and not a child of the dock, so the search covers the whole
    // application. One left open by an earlier test would be found here as well.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<kit::VnFlyout*>(w); f && f->isVisible()) return f;
    return nullptr;
  }
};

TEST(NowPlayingDockLayout, WidthClassesAtTheNamedWidths) {
  // What each width keeps: the chapter buttons, the separate volume, appearance and queue buttons,
  // and the text labels.
  struct Case {
    int width;
    bool chapterButtons, separate, labels;
  };
  // Room is given up in steps. At 950 the chapter buttons go, at 850 the three separate buttons
  // give way to the "more" button, and at 780 the labels go too.
  for (const Case& c : {Case{1040, true, true, true}, Case{950, true, false, true}, Case{850, false, false, true},
                        Case{780, false, false, false}}) {
    SCOPED_TRACE(c.width);
    DockRig r;
    r.build(c.width);
    r.grab(QStringLiteral("now_playing_dock_%1.png").arg(c.width));
    EXPECT_EQ(r.shown("dock-prev-chapter") != nullptr, c.chapterButtons);
    EXPECT_EQ(r.shown("dock-next-chapter") != nullptr, c.chapterButtons);
    EXPECT_EQ(r.shown("ctl-volume") != nullptr, c.separate);
    EXPECT_EQ(r.shown("ctl-appearance") != nullptr, c.separate);
    EXPECT_EQ(r.shown("dock-queue") != nullptr, c.separate);
    // The opposite of the three lines above: the "more" button stands in for the separate ones and
    // never beside them.
    EXPECT_EQ(r.shown("ctl-more") != nullptr, !c.separate);
    // These stay at every width tried, however narrow.
    for (const char* key : {"dock-rewind", "dock-play-pause", "dock-forward", "dock-scrubber", "dock-remaining",
                            "dock-controls", "dock-group-playback", "dock-group-divider", "dock-group-book",
                            "ctl-speed", "ctl-sleep", "ctl-chapters", "dock-read-along", "dock-main"}) {
      EXPECT_TRUE(r.shown(key)) << key;
    }
    const auto layout = r.dock->transportLayout();
    EXPECT_EQ(layout.classes.compact, !c.labels);
    EXPECT_TRUE(layout.fits);
    EXPECT_EQ(r.rig.find("ctl-chapters")->accessibleName(), QStringLiteral("Chapters, 5 of 12"));
    // The controls sit right-aligned inside the pill.
    const QRect controls = r.rig.find("dock-controls")->geometry();
    // QRect::right() is one less than the true edge, hence the + 1. In a 1040-pixel dock the
    // controls end at 1020, 20 pixels short of the side.
    EXPECT_EQ(controls.right() + 1, c.width - 20);
    // The room the layout worked out must hold what was really laid out.
    EXPECT_LE(controls.width(), layout.room);
  }
}

TEST(NowPlayingDockLayout, TheTitleKeepsItsRoomBesideARunningSleepTimerAndATwoDigitCount) {
  // The dock of a 1440-pixel window, then narrower ones.
  for (int width : {1040, 950, 850, 780}) {
    SCOPED_TRACE(width);
    DockRig r;
    // Set before build(), which takes both the book's length and the chapter list from it.
    r.library->count = 24;
    r.build(width, 16);  // "17/24"
    r.controller->setSleepTimer(45min);
    // The wait is for the pill's new text, because that is what widens the controls and presses on
    // the title.
    ASSERT_TRUE(test::waitUntil([&] { return r.rig.find("ctl-sleep")->accessibleName() == "Sleep timer, 45 minutes left"; }));
    QApplication::processEvents();
    r.grab(QStringLiteral("now_playing_dock_sleep_%1.png").arg(width));
    QWidget* title = r.shown("dock-title");
    ASSERT_NE(title, nullptr) << "the title is shown";
    // The title may be cut short, but at none of these widths may it shrink below 64 pixels.
    EXPECT_GE(title->width(), 64);
    EXPECT_TRUE(r.shown("ctl-sleep"));
    // The title area and the controls do not overlap.
    const QRect titleBox(title->mapTo(r.dock, QPoint(0, 0)), title->size());
    const QWidget* controls = r.rig.find("dock-controls");
    EXPECT_LT(titleBox.right(), controls->mapTo(r.dock, QPoint(0, 0)).x());
  }
}

TEST(NowPlayingDockLayout, ThePillsGetTheRoomTheirTextNeeds) {
  DockRig r;
  r.build(1040);
  // A running timer gives the sleep pill text, so it is measured at more than its bare size.
  r.controller->setSleepTimer(15min);
  // The labels differ in length, so a width kept from the previous speed would be too small for a
  // longer one.
  for (const double speed : {1.0, 1.5, 1.75, 2.0}) {
    r.controller->setSpeed(speed);
    QApplication::processEvents();
    EXPECT_EQ(dynamic_cast<kit::VnPressable*>(r.rig.find("ctl-speed"))->accessibleName(),
              QStringLiteral("Playback speed ") + formatting::formatSpeed(speed));
    // A pill narrower than its own size hint draws its label cut short ("1...." for 1.5×).
    for (const char* key : {"ctl-speed", "ctl-sleep", "ctl-chapters", "dock-read-along"}) {
      QWidget* pill = r.rig.find(QString::fromLatin1(key));
      ASSERT_TRUE(pill) << key;
      EXPECT_GE(pill->width(), pill->sizeHint().width()) << key << " at " << speed;
      EXPECT_GE(pill->height(), pill->sizeHint().height()) << key << " at " << speed;
    }
  }
  r.save(r.rig.find("ctl-speed"), QStringLiteral("now_playing_speed_chip.png"));
}

TEST(NowPlayingDockTransport, LabelsAndActions) {
  DockRig r;
  // Starts at the first chapter, so there is a next one and no previous one.
  r.build(1040, 0);
  const ChapterNav nav = r.rig.registry->read(chapterNavProvider);
  EXPECT_FALSE(nav.previous);
  ASSERT_TRUE(nav.next);
  EXPECT_EQ(nav.next->index, 1);
  // Twenty seconds is a length without an icon of its own.
  auto update = r.rig.registry->notifier(settings::settingsProvider)->update([](settings::AppSettings s) {
    s.skipBackSeconds = 20;
    return s;
  });
  QApplication::processEvents();
  auto* rewind = r.pressable("dock-rewind");
  EXPECT_EQ(rewind->accessibleName(), QStringLiteral("Rewind 20 seconds (Left arrow)"));
  // The icon falls back to 30 while the spoken label keeps the true 20.
  EXPECT_EQ(dynamic_cast<kit::VnIconButton*>(rewind)->icon(), kit::icons::skipBack(30));
  auto* prev = r.pressable("dock-prev-chapter");
  EXPECT_EQ(prev->accessibleName(), QStringLiteral("No previous chapter (Shift+Left)"));
  EXPECT_FALSE(prev->isActionable());
  auto* next = r.pressable("dock-next-chapter");
  EXPECT_EQ(next->accessibleName(), QStringLiteral("Next chapter: Chapter 2 (Shift+Right)"));
  EXPECT_EQ(r.pressable("dock-play-pause")->accessibleName(), QStringLiteral("Play (Space)"));

  r.pressable("dock-play-pause")->activate();
  EXPECT_TRUE(test::waitUntil([&] { return r.pressable("dock-play-pause")->accessibleName() == "Pause (Space)"; }));
  // Paused again so that the clock does not run on during the exact sums below.
  r.controller->pause();

  // 50 s less the 20 s set above leaves 30 s.
  r.controller->seekInChapter(50s);
  rewind->activate();
  EXPECT_EQ(r.controller->current().chapterElapsed(), 30s);

  next->activate();
  EXPECT_TRUE(test::waitUntil([&] { return r.controller->current().chapter->index == 1; }));
  // The chapter change reaches the controller first and the button afterwards, so the button gets
  // a wait of its own.
  EXPECT_TRUE(test::waitUntil([&] { return r.pressable("dock-prev-chapter")->isActionable(); }));
  EXPECT_EQ(r.pressable("dock-prev-chapter")->accessibleName(), QStringLiteral("Previous chapter: Chapter 1 (Shift+Left)"));
}

// What a screen reader finds in the dock: buttons it can press, the seek bar
// as a slider with its place and length, and a seek through it.
TEST(NowPlayingDockSemantics, ButtonsPressAndTheSeekBarTellsAndTakesItsPlace) {
  DockRig r;
  r.build(1040, 2);
  r.controller->seekInChapter(15s);
  QAccessibleInterface* seek = QAccessible::queryAccessibleInterface(r.rig.find("dock-scrubber"));
  ASSERT_NE(seek, nullptr);
  EXPECT_EQ(seek->role(), QAccessible::Slider);
  EXPECT_EQ(seek->text(QAccessible::Name), QStringLiteral("Seek"));
  QAccessibleValueInterface* value = seek->valueInterface();
  ASSERT_NE(value, nullptr);
  // The demo player places 15 s in by its own chapters; the bar follows the chapter it reports.
  const auto now = r.controller->current();
  ASSERT_TRUE(now.chapter);
  // The expected length and place are taken from the controller's report, in seconds with
  // fractions, as the slider gives them.
  const double length = std::chrono::duration<double>(now.chapter->duration).count();
  const double in = std::chrono::duration<double>(now.chapterElapsed()).count();
  EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), length) << "the chapter's length, in seconds";
  EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0);
  // Half a second of slack, because the bar follows the controller with a delay and not in the
  // same step.
  EXPECT_TRUE(test::waitUntil([&] { return std::abs(value->currentValue().toDouble() - in) < 0.5; }))
      << value->currentValue().toDouble() << " for " << in;
  // The spoken value is a clock time made from the nearest whole second, not the raw number.
  EXPECT_EQ(seek->text(QAccessible::Value), formatting::formatClock(std::chrono::seconds(std::llround(in))));
  // Setting the value through the accessibility interface must seek just as a drag does. In a
  // 60-second chapter this would be 45 s.
  value->setCurrentValue(length * 0.75);
  EXPECT_TRUE(test::waitUntil([&] {
    const double at = std::chrono::duration<double>(r.controller->current().chapterElapsed()).count();
    return std::abs(at - length * 0.75) < 0.5;
  })) << "a reader's seek lands three quarters in";

  for (const char* key : {"dock-rewind", "dock-forward", "ctl-speed", "ctl-sleep", "ctl-chapters", "dock-read-along"}) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(r.rig.find(QString::fromLatin1(key)));
    ASSERT_NE(a, nullptr) << key;
    EXPECT_EQ(a->role(), QAccessible::Button) << key;
    EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())) << key;
  }
  QAccessibleInterface* play = QAccessible::queryAccessibleInterface(r.rig.find("dock-play-pause"));
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->role(), QAccessible::Button);
  EXPECT_EQ(play->text(QAccessible::Name), QStringLiteral("Play (Space)"));
  ASSERT_NE(play->actionInterface(), nullptr);
  // The press goes through the accessibility action and not the mouse, and must still start
  // playback.
  play->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(test::waitUntil([&] { return r.controller->current().playing; }));
}

TEST(NowPlayingDockScrubber, SeeksOnceAtTheEndOfADrag) {
  DockRig r;
  r.build(1040, 2);
  auto* slider = r.rig.find("dock-scrubber");
  auto* remaining = dynamic_cast<QLabel*>(r.rig.find("dock-remaining"));
  ASSERT_TRUE(slider && remaining);
  // At the start of a one-minute chapter the whole minute is left.
  EXPECT_EQ(remaining->text(), QStringLiteral("-1:00"));
  int seeks = 0;
  // Connected after the set-up, so loading the book is not counted. The slider is the context
  // object, so the connection ends with it.
  QObject::connect(r.controller.get(), &repositories::NowPlayingController::changes, slider, [&] { ++seeks; });
  const int y = slider->height() / 2;
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(10, y));
  // A move during a drag: no button changes, but the left one is reported as held down.
  QMouseEvent move(QEvent::MouseMove, QPointF(slider->width() / 2, y), slider->mapToGlobal(QPointF(slider->width() / 2, y)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(slider, &move);
  // The drag has moved the handle without touching the player. Seeking on each move would make the
  // sound jump about.
  EXPECT_EQ(seeks, 0);
  // While dragging, the times follow the pointer.
  const QString left = remaining->text();
  EXPECT_NE(left, QStringLiteral("-1:00"));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, y));
  // The release gives one change for the whole drag, however many moves it had.
  EXPECT_EQ(seeks, 1);
  // Chapter 3 starts at 2:00 on the book's timeline.
  const auto elapsed = r.controller->current().position - 120s;
  // The middle of the bar is about 30 s in. The range is wide because the bar's ends need not meet
  // the widget's edges.
  EXPECT_GT(elapsed, 10s);
  EXPECT_LT(elapsed, 50s);
  // The time shown while dragging must be the one the seek leads to. Fractions are dropped first:
  // 30.4 s elapsed counts as 30 and leaves 30.
  EXPECT_EQ(QStringLiteral("-") + formatting::formatClock(60s - std::chrono::duration_cast<std::chrono::seconds>(elapsed)),
            left);
}

TEST(NowPlayingDockFlyouts, SpeedListSelectsAndSets) {
  DockRig r;
  r.build(1040);
  // Sets a known speed first, so that the selected row is certain.
  r.controller->setSpeed(1.0);
  r.pressable("ctl-speed")->activate();
  auto* flyout = r.openFlyout();
  ASSERT_TRUE(flyout);
  // The gap when there is no lip; the lip test expects a larger one.
  EXPECT_EQ(flyout->property("flyoutOffset").toInt(), 16);
  r.save(flyout, QStringLiteral("now_playing_speed_flyout.png"));
  EXPECT_TRUE(flyout->findChild<QWidget*>("speed-1.0")->property("selected").toBool());
  EXPECT_FALSE(flyout->findChild<QWidget*>("speed-1.15")->property("selected").toBool());
  EXPECT_LE(flyout->width(), 200);
  // Every row is wide enough for its label beside the tick.
  for (double step : kSpeedSteps) {
    auto* row = flyout->findChild<QWidget*>(speedKey(step));
    ASSERT_TRUE(row);
    // The text style is read from the row itself, so the label is measured as the row draws it.
    const auto style = desktoptheme::VnTypeContext::type(row).body();
    // The least width is the label plus 44 pixels: 10 at each end and 24 beside the text.
    EXPECT_GE(row->width(), 10 + 24 + dockTextWidth(formatting::formatSpeed(step), style) + 10)
        << formatting::formatSpeed(step).toStdString();
  }
  // In screen coordinates, because the flyout's geometry is that of a separate window.
  const QRect trigger(r.rig.find("ctl-speed")->mapToGlobal(QPoint()), r.rig.find("ctl-speed")->size());
  // bottom() is one pixel short of the edge, hence the + 1. The flyout ends 16 pixels above the
  // pill.
  EXPECT_EQ(flyout->geometry().bottom() + 1, trigger.top() - 16);
  dynamic_cast<kit::VnPressable*>(flyout->findChild<QWidget*>("speed-1.5"))->activate();
  // Choosing a row also closes the flyout, which can take a moment.
  EXPECT_TRUE(test::waitUntil([&] { return r.openFlyout() == nullptr; }));
  EXPECT_EQ(r.controller->current().speed, 1.5);
}

TEST(NowPlayingDockFlyouts, ChapterListOpensNearTheCurrentRow) {
  DockRig r;
  // Index 10 is the eleventh of twelve chapters, so a list opened at its top would be far from it.
  r.build(1040, 10);
  r.pressable("ctl-chapters")->activate();
  auto* flyout = r.openFlyout();
  ASSERT_TRUE(flyout);
  auto* list = flyout->findChild<QWidget*>("chapter-flyout");
  ASSERT_TRUE(list);
  EXPECT_TRUE(flyout->findChild<QWidget*>("flyout-chapter-10")->property("current").toBool());
  r.save(flyout, QStringLiteral("now_playing_chapter_flyout.png"));
  // The rows span the list, so the titles have room beside the numbers.
  auto* rowTen = flyout->findChild<QWidget*>("flyout-chapter-10");
  // Allows 40 pixels for whatever stands beside the rows in the scroll area.
  EXPECT_GE(rowTen->width(), flyout->findChild<QWidget*>("chapter-flyout-scroll")->width() - 40);
  // The list starts well down and not at the top, so the current row is near at hand.
  EXPECT_EQ(flyout->findChild<QWidget*>("chapter-flyout-scroll")->property("initialScroll").toInt(), 280);
  dynamic_cast<kit::VnPressable*>(flyout->findChild<QWidget*>("flyout-chapter-3"))->activate();
  EXPECT_TRUE(test::waitUntil([&] { return r.openFlyout() == nullptr; }));
  EXPECT_EQ(r.controller->current().chapter->index, 3);
}

// A book of 2,000 chapters opens its chapter list with rows made only around
// the current one; scrolling reaches the last and a press plays it.
TEST(NowPlayingDockFlyouts, ALongChapterListMakesOnlyTheRowsInView) {
  DockRig r;
  // Set before build(), so that both the book and its chapter list have 2,000 entries.
  r.library->count = 2000;
  r.build(1040, 1500);
  r.pressable("ctl-chapters")->activate();
  auto* flyout = r.openFlyout();
  ASSERT_TRUE(flyout);
  const auto rowsMade = [&] {
    // Rows dropped with deleteLater() remain children until their deletion event is handled.
    // Without this they would be counted as still made.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int made = 0;
    // Counts by name, since each row is called flyout-chapter- and its index. The comparison adds
    // one for each match.
    for (QWidget* w : flyout->findChildren<QWidget*>()) made += w->objectName().startsWith(QStringLiteral("flyout-chapter-"));
    return made;
  };
  // The rows may come after the flyout opens, so the current one is waited for before it is read.
  ASSERT_TRUE(test::waitUntil([&] { return flyout->findChild<QWidget*>("flyout-chapter-1500") != nullptr; }));
  EXPECT_TRUE(flyout->findChild<QWidget*>("flyout-chapter-1500")->property("current").toBool());
  EXPECT_LT(rowsMade(), 40);
  auto* scroll = flyout->findChild<QScrollArea*>("chapter-flyout-scroll");
  ASSERT_TRUE(scroll);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  ASSERT_TRUE(test::waitUntil([&] { return flyout->findChild<QWidget*>("flyout-chapter-1999") != nullptr; }));
  // Still under 40 after the jump: the rows around 1,500 have been let go and not kept beside the
  // new ones.
  EXPECT_LT(rowsMade(), 40);
  dynamic_cast<kit::VnPressable*>(flyout->findChild<QWidget*>("flyout-chapter-1999"))->activate();
  EXPECT_TRUE(test::waitUntil([&] { return r.openFlyout() == nullptr; }));
  EXPECT_EQ(r.controller->current().chapter->index, 1999);
}

TEST(NowPlayingDockFlyouts, FailedChapterListShowsAnEmptyNav) {
  DockRig r;
  // Set before build(). The settling there still ends, because a failed list is no longer loading.
  r.library->fail = true;
  r.build(1040, 4);
  EXPECT_FALSE(r.pressable("dock-prev-chapter")->isActionable());
  EXPECT_FALSE(r.pressable("dock-next-chapter")->isActionable());
  EXPECT_EQ(r.pressable("dock-next-chapter")->accessibleName(), QStringLiteral("No next chapter (Shift+Right)"));
  // Without a list there is nothing to count against, so the "5 of 12" part is left out.
  EXPECT_EQ(r.rig.find("ctl-chapters")->accessibleName(), QStringLiteral("Chapters"));
  r.pressable("ctl-chapters")->activate();
  auto* flyout = r.openFlyout();
  ASSERT_TRUE(flyout);
  auto* note = flyout->findChild<QLabel*>("chapter-flyout-note");
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text(), QStringLiteral("Chapters didn't load."));
  // Closed by hand because no row is chosen here. openFlyout() looks through the whole application
  // and could otherwise find this one in a later test.
  flyout->close();
}

TEST(NowPlayingDockLip, FollowsTheActiveJob) {
  DockRig r;
  r.build(1040);
  EXPECT_FALSE(r.shown("dock-lip"));
  // The dock's size is fixed, so the room for the lip has to be given here before the job starts.
  r.dock->setFixedSize(1040, NowPlayingDock::kHeightWithLip);
  auto started = r.transcription->start(QStringLiteral("b1"));
  ASSERT_TRUE(test::waitUntil([&] { return r.shown("dock-lip") != nullptr; }));
  // The lip comes in with a transition, so the main part reaches its lowered place some time after
  // the lip is first shown.
  EXPECT_TRUE(test::waitUntil([&] { return r.rig.find("dock-main")->y() == kLipVisible; }));
  for (const char* key : {"dock-lip-progress", "dock-lip-pause", "dock-lip-cancel"}) EXPECT_TRUE(r.shown(key)) << key;
  // Retry is kept off the lip while a job runs.
  EXPECT_FALSE(r.shown("dock-lip-retry"));
  auto* pause = r.pressable("dock-lip-pause");
  EXPECT_EQ(pause->accessibleName(), QStringLiteral("Pause transcription"));
  EXPECT_EQ(r.pressable("dock-lip-cancel")->accessibleName(), QStringLiteral("Cancel transcription"));
  QAccessibleInterface* progress = QAccessible::queryAccessibleInterface(r.shown("dock-lip-progress"));
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->role(), QAccessible::ProgressBar);
  EXPECT_EQ(progress->text(QAccessible::Name), QStringLiteral("Transcription progress"));
  r.grab(QStringLiteral("now_playing_dock_lip.png"));

  pause->activate();
  // The same button turns into Resume, so the pointer taken earlier is still the right one.
  EXPECT_TRUE(test::waitUntil([&] { return pause->accessibleName() == QStringLiteral("Resume transcription"); }));
  EXPECT_EQ(r.transcription->job(QStringLiteral("b1"))->status, repositories::TranscriptStatus::paused);

  // Flyouts rise by the lip's visible part.
  r.pressable("ctl-sleep")->activate();
  auto* flyout = r.openFlyout();
  ASSERT_TRUE(flyout);
  // Without the lip this was 16. The extra 36 keeps the flyout clear of it.
  EXPECT_EQ(flyout->property("flyoutOffset").toInt(), 52);
  EXPECT_TRUE(flyout->findChild<QWidget*>("sleep-off")->property("selected").toBool());
  dynamic_cast<kit::VnPressable*>(flyout->findChild<QWidget*>("sleep-15"))->activate();
  EXPECT_TRUE(test::waitUntil([&] { return r.openFlyout() == nullptr; }));
  ASSERT_TRUE(r.controller->current().sleepTimer);
  EXPECT_TRUE(test::waitUntil([&] { return r.rig.find("ctl-sleep")->accessibleName() == "Sleep timer, 15 minutes left"; }));

  // Cancels a job that is paused at this moment, and the lip must go all the same.
  r.pressable("dock-lip-cancel")->activate();
  EXPECT_TRUE(test::waitUntil([&] { return r.shown("dock-lip") == nullptr; }));
}

TEST(NowPlayingDockProblems, APlaybackProblemIsToldOnceInAnErrorToast) {
  // Built without DockRig, because this test hands the dock whole snapshots one by one and needs
  // no demo player.
  test::ScreenRig rig;
  auto playback = std::make_shared<test::HandPlayback>();
  rig.build({repositories::nowPlayingControllerProvider.overrideWithValue(
                std::shared_ptr<repositories::NowPlayingController>(playback))},
            {1040, 500});
  auto* dock = rig.show(new NowPlayingDock(*rig.registry));
  // Reads the live toasts among the window's direct children, leaving out removed entries and
  // those without a card.
  const auto toasts = [&] {
    QStringList told;
    for (QWidget* w : rig.window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (auto* t = dynamic_cast<kit::VnToastEntry*>(w); t && !t->removed() && t->card()) told << t->card()->accessibleName();
    return told;
  };
  // A snapshot without a problem, so that the failure after it is a change.
  repositories::PlaybackSnapshot playing;
  playing.book = theBook(3);
  playing.playing = true;
  playback->show(playing);
  QApplication::processEvents();
  EXPECT_TRUE(toasts().isEmpty());

  repositories::PlaybackSnapshot stopped = playing;
  stopped.playing = false;
  stopped.problem = QStringLiteral("No sound device could be opened.");
  playback->show(stopped);
  ASSERT_TRUE(test::waitUntil([&] { return toasts().size() == 1; }));
  EXPECT_TRUE(toasts().front().startsWith(QStringLiteral("Couldn't play The Long Road"))) << toasts().front().toStdString();
  EXPECT_TRUE(toasts().front().contains(stopped.problem));
  // The button goes back to its "play" label, so the user can try again from there.
  EXPECT_EQ(dock->findChild<QWidget*>(QStringLiteral("dock-play-pause"))->toolTip(), playPauseLabel(false));

  // The position differs, so this is a new snapshot, but the problem is the same text and must not
  // be told again.
  stopped.position = 1000ms;  // later snapshots of the same failure
  playback->show(stopped);
  QApplication::processEvents();
  EXPECT_EQ(toasts().size(), 1);

  // No events are processed between these two snapshots, so the trouble-free one has to be noticed
  // as it arrives. It is what makes the same text a new failure.
  playback->show(playing);  // the next try plays, then fails again
  playback->show(stopped);
  EXPECT_TRUE(test::waitUntil([&] { return toasts().size() == 2; }));
}

}  // namespace
}  // namespace vn::playback

namespace vn::playback {
namespace {

// Motion on: the rig's window asks for reduced motion unless told otherwise.
void allowMotion(DockRig& r) { theme::provideDisplaySettings(r.rig.window.get(), {false, false}); }

// A running transition held still, to be stepped by hand.
QVariantAnimation* held(QVariantAnimation* animation) {
  // Only a running animation is paused. A null or a stopped one is handed back as it is, so the
  // caller can check for it.
  if (animation && animation->state() == QAbstractAnimation::Running) animation->pause();
  return animation;
}

// Moves an animation to a given time and returns the widget as drawn then. Going to the full
// duration also stops the animation and sends its finished signal, so whatever follows the end of
// a transition has happened by the time of the grab.
QImage at(QVariantAnimation* animation, int ms, QWidget* shot) {
  animation->setCurrentTime(ms);
  QApplication::processEvents();
  return shot->grab().toImage();
}

TEST(NowPlayingDockMotion, TheDockSlidesUpAndFadesInAndLeavesFaster) {
  DockRig r;
  r.build(1040);
  allowMotion(r);
  QWidget* window = r.rig.window.get();
  // The first call is not a change the user should see move, so no animation runs.
  r.dock->setShown(true);  // the first time: at once
  EXPECT_EQ(r.dock->showAnimation()->state(), QAbstractAnimation::Stopped);
  // The picture at rest, to compare with after the dock has left and come back.
  const QImage shown = window->grab().toImage();

  r.dock->setShown(false);
  QVariantAnimation* out = held(r.dock->showAnimation());
  ASSERT_EQ(out->duration(), 120);
  // Hiding waits for the end of the transition; hiding at once would leave nothing to fade.
  EXPECT_TRUE(r.dock->isVisible()) << "still on its way out";
  const QImage outStart = at(out, 0, window);
  const QImage outMid = at(out, 60, window);
  const QImage outEnd = at(out, 120, window);
  // Reaching 120 ms ended the animation, and that hides the widget.
  EXPECT_FALSE(r.dock->isVisible());
  // The middle differs from both ends, so this is a real transition and not a jump at either end.
  EXPECT_NE(outMid, outStart);
  EXPECT_NE(outMid, outEnd);

  r.dock->setShown(true);
  QVariantAnimation* in = held(r.dock->showAnimation());
  // Coming in takes about twice as long as leaving.
  ASSERT_EQ(in->duration(), 250);
  const QImage inStart = at(in, 0, window);
  auto* effect = dynamic_cast<kit::OffsetFadeEffect*>(r.dock->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->opacity(), 0);
  EXPECT_NEAR(effect->offsetY(), NowPlayingDock::kHeight / 4.0, 0.5) << "a quarter of its height lower";
  const QImage inMid = at(in, 125, window);
  EXPECT_GT(effect->opacity(), 0.5) << "eased out: most of the way in at half time";
  EXPECT_LT(effect->opacity(), 1);
  const QImage inEnd = at(in, 250, window);
  // The first picture coming in is the last one going out, so nothing flashes at the turn.
  EXPECT_EQ(inStart, outEnd);
  EXPECT_NE(inMid, inStart);
  EXPECT_NE(inMid, inEnd);
  // Back at rest the window matches the picture taken before it all, with no trace of the effect.
  EXPECT_EQ(inEnd, shown);
  EXPECT_TRUE(r.dock->isVisible());

  // The first flag is reduced motion, switched on for the rest of the test.
  theme::provideDisplaySettings(window, {true, false});
  r.dock->setShown(false);
  EXPECT_FALSE(r.dock->isVisible()) << "reduced motion: gone at once";
  r.dock->setShown(true);
  EXPECT_TRUE(r.dock->isVisible());
  EXPECT_EQ(window->grab().toImage(), shown);
}

TEST(NowPlayingDockMotion, TheLipRisesAndFadesInAndKeepsItsRoomWhileItLeaves) {
  DockRig r;
  r.build(1040);
  allowMotion(r);
  // The full height is given before the job starts, so the lip's movement is not mixed with a
  // resize.
  r.dock->setFixedSize(1040, NowPlayingDock::kHeightWithLip);
  QApplication::processEvents();
  auto started = r.transcription->start(QStringLiteral("b1"));
  ASSERT_TRUE(test::waitUntil([&] { return r.shown("dock-lip") != nullptr; }));
  // Held as soon as the lip shows, so the steps below do not depend on how fast the test runs.
  QVariantAnimation* in = held(r.dock->lipAnimation());
  ASSERT_EQ(in->duration(), 200);
  // The dock asks for its full height from the start of the transition, not from its end.
  EXPECT_EQ(r.dock->wantedHeight(), NowPlayingDock::kHeightWithLip);
  // The shimmer of the working text is held too, so only the lip moves.
  QVariantAnimation* shimmer = held(r.rig.find("dock-lip-shimmer")->findChild<QVariantAnimation*>());
  ASSERT_NE(shimmer, nullptr);
  QWidget* lip = r.rig.find("dock-lip");
  auto* effect = dynamic_cast<kit::OffsetFadeEffect*>(lip->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  // Grabbed through the dock's parent, which draws the lip's effect.
  QWidget* window = r.rig.window.get();
  const QImage start = at(in, 0, window);
  // 48 × 0.45 is 21.6 pixels below its place, with half a pixel of slack.
  EXPECT_NEAR(effect->offsetY(), 48 * 0.45, 0.5);
  const QImage mid = at(in, 100, window);
  EXPECT_GT(effect->opacity(), 0);
  EXPECT_LT(effect->opacity(), 1);
  EXPECT_GT(effect->offsetY(), 0);
  const QImage end = at(in, 200, window);
  EXPECT_NE(mid, start);
  EXPECT_NE(mid, end);
  EXPECT_NE(end, start);
  // Switched off and not merely set to full opacity and no offset.
  EXPECT_FALSE(effect->isEnabled()) << "at rest the lip is drawn as it is";

  r.pressable("dock-lip-cancel")->activate();
  // The earlier transition was run to its end and so is stopped. Any other state means the leaving
  // one has begun.
  ASSERT_TRUE(test::waitUntil([&] { return r.dock->lipAnimation()->state() != QAbstractAnimation::Stopped; }));
  QVariantAnimation* out = held(r.dock->lipAnimation());
  ASSERT_EQ(out->duration(), 120);
  // Giving up the height at once would drop the main part while the lip is still to be seen.
  EXPECT_EQ(r.dock->wantedHeight(), NowPlayingDock::kHeightWithLip) << "the lip's room stays while it leaves";
  EXPECT_EQ(r.rig.find("dock-main")->y(), kLipVisible);
  const QImage outMid = at(out, 60, window);
  EXPECT_NE(outMid, end);
  // Running the transition to its end is what hides the lip and gives its room back, as the next
  // three lines check.
  at(out, 120, window);
  EXPECT_FALSE(r.shown("dock-lip"));
  EXPECT_EQ(r.dock->wantedHeight(), NowPlayingDock::kHeight);
  EXPECT_EQ(r.rig.find("dock-main")->y(), 0);
}

TEST(NowPlayingDockMotion, TheWorkingLipTextShimmersUnlessMotionIsReduced) {
  DockRig r;
  r.build(1040);
  r.dock->setFixedSize(1040, NowPlayingDock::kHeightWithLip);
  auto started = r.transcription->start(QStringLiteral("b1"));
  ASSERT_TRUE(test::waitUntil([&] { return r.shown("dock-lip") != nullptr; }));
  auto* shimmer = dynamic_cast<kit::ShimmerText*>(r.rig.find("dock-lip-shimmer"));
  ASSERT_NE(shimmer, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return r.rig.find("dock-lip-text")->property("working").toBool(); }));
  // allowMotion() has not been called yet, so the rig's reduced motion still holds.
  EXPECT_FALSE(shimmer->ticking()) << "reduced motion: the text stands still";

  allowMotion(r);
  // Changing the setting is enough to start the sweep: the job is not restarted and the lip is not
  // made again.
  ASSERT_TRUE(test::waitUntil([&] { return shimmer->ticking(); }));
  EXPECT_EQ(shimmer->highlight(), kit::shimmerHighlight(desktoptheme::VnContext::vn(shimmer)));
  QVariantAnimation* sweep = held(shimmer->findChild<QVariantAnimation*>());
  ASSERT_EQ(sweep->duration(), 2000) << "a sweep every two seconds";
  // A tenth and two fifths of the way through the sweep, far enough apart for the bright part to
  // have moved.
  const QImage early = at(sweep, 200, shimmer);
  const QImage later = at(sweep, 800, shimmer);
  EXPECT_NE(early, later);

  r.transcription->pause(QStringLiteral("b1"));
  EXPECT_TRUE(test::waitUntil([&] { return !shimmer->ticking(); })) << "a paused job is not working";
}

// Every running 150 ms transition below `w`, held and moved to `ms`; `w` as drawn then.
QImage controlsAt(QWidget* w, int ms) {
  // The animations are found as child objects of the widget, so it need not offer them itself.
  for (QVariantAnimation* a : w->findChildren<QVariantAnimation*>()) {
    // The length picks out the control eases and leaves others, such as a shimmer, alone. Stopped
    // ones are skipped, so a finished ease is not played again.
    if (a->state() == QAbstractAnimation::Stopped || a->duration() != 150) continue;
    a->pause();
    // A time of 150 ends these animations, which is how the tests bring a control to rest.
    a->setCurrentTime(ms);
  }
  QApplication::processEvents();
  return w->grab().toImage();
}


// A pill shrinks to 0.97 while pressed and its fill, border and ink ease to
// their lit look, each over 150 ms; under reduced motion both come at once.
TEST(NowPlayingDockMotion, APillShrinksWhilePressedAndItsColoursEase) {
  DockRig r;
  r.build(1040);
  allowMotion(r);
  for (const char* key : {"ctl-chapters", "dock-read-along"}) {
    SCOPED_TRACE(key);
    auto* pill = dynamic_cast<dock::DockPill*>(r.rig.find(QString::fromLatin1(key)));
    ASSERT_NE(pill, nullptr);
    // Takes any hover away first, since a pill that is already lit would hide the effect of the
    // press.
    test::sendHover(pill, false);
    const QImage rest = pill->grab().toImage();
    QTest::mousePress(pill, Qt::LeftButton, {}, pill->rect().center());
    ASSERT_NE(test::runningAnimation(pill, 150), nullptr) << "the press is eased";
    const QImage start = controlsAt(pill, 0);
    EXPECT_EQ(pill->scale(), 1.0);
    EXPECT_EQ(pill->litAmount(), 0.0);
    // The first moment of the press looks just like rest, so the ease begins without a jump.
    EXPECT_EQ(start, rest);
    const QImage middle = controlsAt(pill, 75);
    // At half time the pill is between 0.97 and 1, as it would not be if it changed in one step.
    EXPECT_GT(pill->scale(), dock::DockPill::kPressedScale);
    EXPECT_LT(pill->scale(), 1.0);
    EXPECT_GT(pill->litAmount(), 0.5) << "eased out: most of the way at half time";
    EXPECT_LT(pill->litAmount(), 1.0);
    const QImage end = controlsAt(pill, 150);
    EXPECT_DOUBLE_EQ(pill->scale(), dock::DockPill::kPressedScale);
    EXPECT_EQ(pill->litAmount(), 1.0);
    EXPECT_NE(middle, start);
    EXPECT_NE(middle, end);
    QTest::mouseRelease(pill, Qt::LeftButton, {}, QPoint(-5, -5));  // let go outside: nothing opens
    // The release starts an ease of its own, which is run to its end here so that the next pill
    // starts clean.
    controlsAt(pill, 150);
    EXPECT_EQ(pill->scale(), 1.0) << "it grows back";
  }

  // An open flyout lights the pill too, and turns its ink to the accent over the same time.
  auto* chapters = dynamic_cast<dock::DockPill*>(r.rig.find("ctl-chapters"));
  test::sendHover(chapters, false);
  // Finishes whatever is left from the loop, so the animation found after set() was started by
  // set().
  controlsAt(chapters, 150);
  chapters->set(QStringLiteral("Chapters"), QStringLiteral("5/12"), true);
  ASSERT_NE(test::runningAnimation(chapters, 150), nullptr);
  controlsAt(chapters, 75);
  EXPECT_GT(chapters->openAmount(), 0.0);
  EXPECT_LT(chapters->openAmount(), 1.0);
  controlsAt(chapters, 150);
  EXPECT_EQ(chapters->openAmount(), 1.0);
  // The pill is neither hovered nor pressed here, so its lit look comes from being open.
  EXPECT_EQ(chapters->litAmount(), 1.0);
  chapters->set(QStringLiteral("Chapters"), QStringLiteral("5/12"), false);
  // Closed and at rest again before motion is reduced, so the press below has a full change to
  // make.
  controlsAt(chapters, 150);

  theme::provideDisplaySettings(r.rig.window.get(), {true, false});
  QTest::mousePress(chapters, Qt::LeftButton, {}, chapters->rect().center());
  EXPECT_DOUBLE_EQ(chapters->scale(), dock::DockPill::kPressedScale) << "reduced motion: at once";
  EXPECT_EQ(chapters->litAmount(), 1.0);
  // No animation may be started at all, not even a very short one.
  EXPECT_EQ(test::runningAnimation(chapters, 150), nullptr);
  QTest::mouseRelease(chapters, Qt::LeftButton, {}, QPoint(-5, -5));
  EXPECT_EQ(chapters->scale(), 1.0);
}

// The title area's hover fill comes and goes over 150 ms, at once under reduced motion.
TEST(NowPlayingDockMotion, TheTitleAreasHoverFillEasesInAndOut) {
  DockRig r;
  r.build(1040);
  allowMotion(r);
  auto* area = dynamic_cast<dock::HoverFillArea*>(r.rig.find("dock-title-area"));
  ASSERT_NE(area, nullptr);
  test::sendHover(area, false);
  // Ends a fade that taking the hover away may have started, so the rest picture is truly at rest.
  controlsAt(area, 150);
  const QImage rest = area->grab().toImage();
  test::sendHover(area, true);
  ASSERT_NE(test::runningAnimation(area, 150), nullptr);
  const QImage start = controlsAt(area, 0);
  EXPECT_EQ(area->fillAmount(), 0.0);
  const QImage middle = controlsAt(area, 75);
  EXPECT_GT(area->fillAmount(), 0.0);
  EXPECT_LT(area->fillAmount(), 1.0);
  const QImage full = controlsAt(area, 150);
  // No jump when the pointer enters: the first step of the fade is the rest picture.
  EXPECT_EQ(start, rest);
  EXPECT_NE(middle, start);
  EXPECT_NE(middle, full);
  EXPECT_NE(full, rest);
  test::sendHover(area, false);
  ASSERT_NE(test::runningAnimation(area, 150), nullptr) << "it fades out as well";
  EXPECT_NE(controlsAt(area, 75), rest);
  // After fading out the area is drawn exactly as before, with no tint left behind.
  EXPECT_EQ(controlsAt(area, 150), rest);

  theme::provideDisplaySettings(r.rig.window.get(), {true, false});
  test::sendHover(area, true);
  EXPECT_EQ(area->fillAmount(), 1.0) << "reduced motion: at once";
  // The end look is the same with and without motion; only the way there differs.
  EXPECT_EQ(area->grab().toImage(), full);
}

TEST(NowPlayingDockTransport, TheSkipIconsShowTheirSecondsOrThirty) {
  DockRig r;
  r.build(1040);
  // The skip length that is set, and the number expected on the icon.
  struct Case {
    int seconds;
    int icon;
  };
  std::map<int, QImage> drawn;
  // 20 and 90 have no icon of their own and show 30. The other five show their own number.
  for (const Case& c : {Case{10, 10}, Case{15, 15}, Case{20, 30}, Case{30, 30}, Case{45, 45}, Case{60, 60}, Case{90, 30}}) {
    SCOPED_TRACE(c.seconds);
    auto update = r.rig.registry->notifier(settings::settingsProvider)->update([&](settings::AppSettings s) {
      // Both directions are set together, so one pass checks the two buttons.
      s.skipBackSeconds = c.seconds;
      s.skipForwardSeconds = c.seconds;
      return s;
    });
    QApplication::processEvents();
    auto* rewind = dynamic_cast<kit::VnIconButton*>(r.rig.find("dock-rewind"));
    auto* forward = dynamic_cast<kit::VnIconButton*>(r.rig.find("dock-forward"));
    EXPECT_EQ(rewind->icon(), kit::icons::skipBack(c.icon));
    EXPECT_EQ(forward->icon(), kit::icons::skipForward(c.icon));
    EXPECT_EQ(rewind->accessibleName(), QStringLiteral("Rewind %1 seconds (Left arrow)").arg(c.seconds));
    // On the pill they sit on: the icons are drawn in the dock's light ink.
    const auto onPill = [](QWidget* w) { return w->parentWidget()->grab(w->geometry()).toImage(); };
    // Stored by the icon's number, so the cases for 20, 30 and 90 share an entry and the last one
    // drawn stays.
    drawn[c.icon] = onPill(rewind);
    EXPECT_NE(drawn[c.icon], onPill(forward)) << "back and ahead turn different ways";
  }
  for (int a : {10, 15, 30, 45, 60}) {
    for (int b : {10, 15, 30, 45, 60}) {
      // Takes each pair once and never an icon against itself: ten comparisons for five icons.
      if (a < b) {
        EXPECT_NE(drawn[a], drawn[b]) << a << " and " << b << " show their numbers";
      }
    }
  }
}

TEST(NowPlayingDockFlyouts, AChapterListStillLoadingShowsATurningRing) {
  DockRig r;
  // The gate starts closed and is set before the dock asks for its chapters, so the list stays
  // loading for as long as the test needs.
  r.library->hold = std::make_shared<async::AsyncGate>();
  // The steps of build() are repeated here without its settling, which waits for the chapter list
  // and would not be satisfied while the gate is shut.
  r.rig.build({repositories::libraryRepositoryProvider.overrideWithValue(r.library),
               repositories::nowPlayingControllerProvider.overrideWithValue(r.controller),
               repositories::transcriptionServiceProvider.overrideWithValue(r.transcription)},
              {1040, 400});
  r.controller->load(theBook(12), Chapter{0, QStringLiteral("Chapter 1"), 0ms, 60s}, false);
  r.dock = new NowPlayingDock(*r.rig.registry);
  r.dock->setFixedSize(1040, NowPlayingDock::kHeight);
  r.rig.show(r.dock);
  // The pill opens its flyout although there are no chapters to list yet.
  r.pressable("ctl-chapters")->activate();
  kit::VnFlyout* flyout = r.openFlyout();
  ASSERT_TRUE(flyout);
  auto* ring = flyout->findChild<kit::VnProgressRing*>(QStringLiteral("chapter-flyout-loading"));
  ASSERT_NE(ring, nullptr) << "a ring, not a bar";
  EXPECT_EQ(ring->size(), QSize(24, 24));
  // Measured from the flyout's content, so the ring is shown to keep 20 pixels from its top and
  // left edges.
  const QPoint inset = ring->mapTo(flyout->findChild<QWidget*>(QStringLiteral("chapter-flyout")), QPoint(0, 0));
  EXPECT_GE(inset.x(), 20);
  EXPECT_GE(inset.y(), 20);
  QVariantAnimation* turn = held(ring->findChild<QVariantAnimation*>());
  ASSERT_NE(turn, nullptr);
  // The two grabs may be taken in either order, since each sets its own time first.
  EXPECT_NE(at(turn, 100, ring), at(turn, 400, ring)) << "it turns";
  // Lets the waiting chapter request run on, so it is not left suspended when the rig is taken
  // down.
  r.library->hold->open();
}

}  // namespace
}  // namespace vn::playback
