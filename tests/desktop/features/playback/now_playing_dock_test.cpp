// The now-playing dock over the demo playback controller and demo
// transcription service, real widgets offscreen, grabbed at the widths the
// width classes change at.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "desktop/data/repositories/mock_library.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/playback/chapter_nav.h"
#include "desktop/features/playback/now_playing_dock.h"
#include "desktop/features/playback/playback_rules.h"
#include "desktop/features/playback/volume_panel.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/vn_buttons.h"
#include "desktop/ui/kit/vn_popups.h"
#include "desktop/ui/kit/vn_pressable.h"
#include "desktop/ui/kit/vn_toast.h"
#include "tests/desktop/features/library/screen_rig.h"

namespace vn::playback {
namespace {

using namespace std::chrono_literals;
using repositories::Book;
using repositories::Chapter;

// A library with one book of `chapters` chapters, each a minute long; its
// chapter list can be made to fail.
class OneBookLibrary : public test::HandFedLibrary {
 public:
  bool fail = false;
  int count = 12;
  QCoro::Task<std::vector<Chapter>> chapters(QString) override {
    if (fail) throw std::runtime_error("unreadable");
    std::vector<Chapter> list;
    for (int i = 0; i < count; ++i) list.push_back({i, QStringLiteral("Chapter %1").arg(i + 1), i * 60000ms, 60s});
    co_return list;
  }
};

Book theBook(int chapters) {
  Book b;
  b.id = QStringLiteral("b1");
  b.title = QStringLiteral("The Long Road");
  b.author = QStringLiteral("A. Writer");
  b.duration = std::chrono::minutes(chapters);
  b.chapterCount = chapters;
  return b;
}

struct DockRig {
  test::ScreenRig rig;
  std::shared_ptr<OneBookLibrary> library = std::make_shared<OneBookLibrary>();
  std::shared_ptr<repositories::MockNowPlayingController> controller =
      std::make_shared<repositories::MockNowPlayingController>(false);
  std::shared_ptr<repositories::MockTranscriptionService> transcription =
      std::make_shared<repositories::MockTranscriptionService>();
  NowPlayingDock* dock = nullptr;

  void build(int width, int chapterIndex = 4) {
    rig.build({repositories::libraryRepositoryProvider.overrideWithValue(library),
               repositories::nowPlayingControllerProvider.overrideWithValue(controller),
               repositories::transcriptionServiceProvider.overrideWithValue(transcription)},
              {width, 400});
    const Book book = theBook(library->count);
    controller->load(book, Chapter{chapterIndex, QStringLiteral("Chapter %1").arg(chapterIndex + 1),
                                   chapterIndex * 60000ms, 60s},
                     false);
    dock = new NowPlayingDock(*rig.registry);
    dock->setFixedSize(width, NowPlayingDock::kHeight);
    rig.window->layout()->setAlignment(Qt::AlignBottom);
    rig.show(dock);
    settle();
  }
  void settle() {
    test::waitUntil([&] { return !rig.registry->read(repositories::chaptersProvider(QStringLiteral("b1"))).isLoading(); });
    // The play button's accent fill fades in.
    auto* play = dynamic_cast<kit::VnIconButton*>(rig.find(QStringLiteral("dock-play-pause")));
    test::waitUntil([&] { return play->fillColor().alpha() == 255; });
    QApplication::processEvents();
  }
  QWidget* shown(const char* key) const { return rig.shown(QString::fromLatin1(key)); }
  kit::VnPressable* pressable(const char* key) const {
    return dynamic_cast<kit::VnPressable*>(rig.find(QString::fromLatin1(key)));
  }
  void grab(const QString& name) const {
    const QImage image = dock->grab().toImage();
    EXPECT_FALSE(image.isNull());
    image.save(QDir::current().filePath(name));
  }
  kit::VnFlyout* openFlyout() const {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<kit::VnFlyout*>(w); f && f->isVisible()) return f;
    return nullptr;
  }
};

TEST(NowPlayingDockLayout, WidthClassesAtTheNamedWidths) {
  struct Case {
    int width;
    bool chapterButtons, separate, labels;
  };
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
    EXPECT_EQ(r.shown("ctl-more") != nullptr, !c.separate);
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
    EXPECT_EQ(controls.right() + 1, c.width - 20);
    EXPECT_LE(controls.width(), layout.room);
  }
}

TEST(NowPlayingDockLayout, ThePillsGetTheRoomTheirTextNeeds) {
  DockRig r;
  r.build(1040);
  r.controller->setSleepTimer(15min);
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
  r.rig.find("ctl-speed")->grab().save(QDir::current().filePath("now_playing_speed_chip.png"));
}

TEST(NowPlayingDockTransport, LabelsAndActions) {
  DockRig r;
  r.build(1040, 0);
  const ChapterNav nav = r.rig.registry->read(chapterNavProvider);
  EXPECT_FALSE(nav.previous);
  ASSERT_TRUE(nav.next);
  EXPECT_EQ(nav.next->index, 1);
  auto update = r.rig.registry->notifier(settings::settingsProvider)->update([](settings::AppSettings s) {
    s.skipBackSeconds = 20;
    return s;
  });
  QApplication::processEvents();
  auto* rewind = r.pressable("dock-rewind");
  EXPECT_EQ(rewind->accessibleName(), QStringLiteral("Rewind 20 seconds (Left arrow)"));
  EXPECT_EQ(rewind->property("iconSeconds").toInt(), 30);
  auto* prev = r.pressable("dock-prev-chapter");
  EXPECT_EQ(prev->accessibleName(), QStringLiteral("No previous chapter (Shift+Left)"));
  EXPECT_FALSE(prev->isActionable());
  auto* next = r.pressable("dock-next-chapter");
  EXPECT_EQ(next->accessibleName(), QStringLiteral("Next chapter: Chapter 2 (Shift+Right)"));
  EXPECT_EQ(r.pressable("dock-play-pause")->accessibleName(), QStringLiteral("Play (Space)"));

  r.pressable("dock-play-pause")->activate();
  EXPECT_TRUE(test::waitUntil([&] { return r.pressable("dock-play-pause")->accessibleName() == "Pause (Space)"; }));
  r.controller->pause();

  r.controller->seekInChapter(50s);
  rewind->activate();
  EXPECT_EQ(r.controller->current().chapterElapsed(), 30s);

  next->activate();
  EXPECT_TRUE(test::waitUntil([&] { return r.controller->current().chapter->index == 1; }));
  EXPECT_TRUE(test::waitUntil([&] { return r.pressable("dock-prev-chapter")->isActionable(); }));
  EXPECT_EQ(r.pressable("dock-prev-chapter")->accessibleName(), QStringLiteral("Previous chapter: Chapter 1 (Shift+Left)"));
}

TEST(NowPlayingDockScrubber, SeeksOnceAtTheEndOfADrag) {
  DockRig r;
  r.build(1040, 2);
  auto* slider = r.rig.find("dock-scrubber");
  auto* remaining = dynamic_cast<QLabel*>(r.rig.find("dock-remaining"));
  ASSERT_TRUE(slider && remaining);
  EXPECT_EQ(remaining->text(), QStringLiteral("-1:00"));
  int seeks = 0;
  QObject::connect(r.controller.get(), &repositories::NowPlayingController::changes, slider, [&] { ++seeks; });
  const int y = slider->height() / 2;
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(10, y));
  QMouseEvent move(QEvent::MouseMove, QPointF(slider->width() / 2, y), slider->mapToGlobal(QPointF(slider->width() / 2, y)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(slider, &move);
  EXPECT_EQ(seeks, 0);
  // While dragging, the times follow the pointer.
  const QString left = remaining->text();
  EXPECT_NE(left, QStringLiteral("-1:00"));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, y));
  EXPECT_EQ(seeks, 1);
  // Chapter 3 starts at 2:00 on the book's timeline.
  const auto elapsed = r.controller->current().position - 120s;
  EXPECT_GT(elapsed, 10s);
  EXPECT_LT(elapsed, 50s);
  EXPECT_EQ(QStringLiteral("-") + formatting::formatClock(60s - std::chrono::duration_cast<std::chrono::seconds>(elapsed)),
            left);
}

TEST(NowPlayingDockFlyouts, SpeedListSelectsAndSets) {
  DockRig r;
  r.build(1040);
  r.controller->setSpeed(1.0);
  r.pressable("ctl-speed")->activate();
  auto* flyout = r.openFlyout();
  ASSERT_TRUE(flyout);
  EXPECT_EQ(flyout->property("flyoutOffset").toInt(), 16);
  QImage(flyout->grab().toImage()).save(QDir::current().filePath("now_playing_speed_flyout.png"));
  EXPECT_TRUE(flyout->findChild<QWidget*>("speed-1.0")->property("selected").toBool());
  EXPECT_FALSE(flyout->findChild<QWidget*>("speed-1.15")->property("selected").toBool());
  EXPECT_LE(flyout->width(), 200);
  // Every row is wide enough for its label beside the tick.
  for (double step : kSpeedSteps) {
    auto* row = flyout->findChild<QWidget*>(speedKey(step));
    ASSERT_TRUE(row);
    const auto style = desktoptheme::VnTypeContext::type(row).body();
    EXPECT_GE(row->width(), 10 + 24 + dockTextWidth(formatting::formatSpeed(step), style) + 10)
        << formatting::formatSpeed(step).toStdString();
  }
  const QRect trigger(r.rig.find("ctl-speed")->mapToGlobal(QPoint()), r.rig.find("ctl-speed")->size());
  EXPECT_EQ(flyout->geometry().bottom() + 1, trigger.top() - 16);
  dynamic_cast<kit::VnPressable*>(flyout->findChild<QWidget*>("speed-1.5"))->activate();
  EXPECT_TRUE(test::waitUntil([&] { return r.openFlyout() == nullptr; }));
  EXPECT_EQ(r.controller->current().speed, 1.5);
}

TEST(NowPlayingDockFlyouts, ChapterListOpensNearTheCurrentRow) {
  DockRig r;
  r.build(1040, 10);
  r.pressable("ctl-chapters")->activate();
  auto* flyout = r.openFlyout();
  ASSERT_TRUE(flyout);
  auto* list = flyout->findChild<QWidget*>("chapter-flyout");
  ASSERT_TRUE(list);
  EXPECT_TRUE(flyout->findChild<QWidget*>("flyout-chapter-10")->property("current").toBool());
  QImage(flyout->grab().toImage()).save(QDir::current().filePath("now_playing_chapter_flyout.png"));
  // The rows span the list, so the titles have room beside the numbers.
  auto* rowTen = flyout->findChild<QWidget*>("flyout-chapter-10");
  EXPECT_GE(rowTen->width(), flyout->findChild<QWidget*>("chapter-flyout-scroll")->width() - 40);
  EXPECT_EQ(flyout->findChild<QWidget*>("chapter-flyout-scroll")->property("initialScroll").toInt(), 280);
  dynamic_cast<kit::VnPressable*>(flyout->findChild<QWidget*>("flyout-chapter-3"))->activate();
  EXPECT_TRUE(test::waitUntil([&] { return r.openFlyout() == nullptr; }));
  EXPECT_EQ(r.controller->current().chapter->index, 3);
}

TEST(NowPlayingDockFlyouts, FailedChapterListShowsAnEmptyNav) {
  DockRig r;
  r.library->fail = true;
  r.build(1040, 4);
  EXPECT_FALSE(r.pressable("dock-prev-chapter")->isActionable());
  EXPECT_FALSE(r.pressable("dock-next-chapter")->isActionable());
  EXPECT_EQ(r.pressable("dock-next-chapter")->accessibleName(), QStringLiteral("No next chapter (Shift+Right)"));
  EXPECT_EQ(r.rig.find("ctl-chapters")->accessibleName(), QStringLiteral("Chapters"));
  r.pressable("ctl-chapters")->activate();
  auto* flyout = r.openFlyout();
  ASSERT_TRUE(flyout);
  auto* note = flyout->findChild<QLabel*>("chapter-flyout-note");
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text(), QStringLiteral("Chapters didn't load."));
  flyout->close();
}

TEST(NowPlayingDockLip, FollowsTheActiveJob) {
  DockRig r;
  r.build(1040);
  EXPECT_FALSE(r.shown("dock-lip"));
  r.dock->setFixedSize(1040, NowPlayingDock::kHeightWithLip);
  auto started = r.transcription->start(QStringLiteral("b1"));
  ASSERT_TRUE(test::waitUntil([&] { return r.shown("dock-lip") != nullptr; }));
  EXPECT_TRUE(test::waitUntil([&] { return r.rig.find("dock-main")->y() == kLipVisible; }));
  for (const char* key : {"dock-lip-progress", "dock-lip-pause", "dock-lip-cancel"}) EXPECT_TRUE(r.shown(key)) << key;
  EXPECT_FALSE(r.shown("dock-lip-retry"));
  auto* pause = r.pressable("dock-lip-pause");
  EXPECT_EQ(pause->accessibleName(), QStringLiteral("Pause transcription"));
  EXPECT_EQ(r.pressable("dock-lip-cancel")->accessibleName(), QStringLiteral("Cancel transcription"));
  r.grab(QStringLiteral("now_playing_dock_lip.png"));

  pause->activate();
  EXPECT_TRUE(test::waitUntil([&] { return pause->accessibleName() == QStringLiteral("Resume transcription"); }));
  EXPECT_EQ(r.transcription->job(QStringLiteral("b1"))->status, repositories::TranscriptStatus::paused);

  // Flyouts rise by the lip's visible part.
  r.pressable("ctl-sleep")->activate();
  auto* flyout = r.openFlyout();
  ASSERT_TRUE(flyout);
  EXPECT_EQ(flyout->property("flyoutOffset").toInt(), 52);
  EXPECT_TRUE(flyout->findChild<QWidget*>("sleep-off")->property("selected").toBool());
  dynamic_cast<kit::VnPressable*>(flyout->findChild<QWidget*>("sleep-15"))->activate();
  EXPECT_TRUE(test::waitUntil([&] { return r.openFlyout() == nullptr; }));
  ASSERT_TRUE(r.controller->current().sleepTimer);
  EXPECT_TRUE(test::waitUntil([&] { return r.rig.find("ctl-sleep")->accessibleName() == "Sleep timer, 15 minutes left"; }));

  r.pressable("dock-lip-cancel")->activate();
  EXPECT_TRUE(test::waitUntil([&] { return r.shown("dock-lip") == nullptr; }));
}

// Playback as a test hands it over, snapshot by snapshot.
class HandFedPlayback : public repositories::NowPlayingController {
 public:
  repositories::PlaybackSnapshot now;
  repositories::PlaybackSnapshot current() const override { return now; }
  void play() override {}
  void pause() override {}
  void toggle() override {}
  void seekBy(std::chrono::milliseconds) override {}
  void setVolume(double) override {}
  void setSpeed(double) override {}
  void show(repositories::PlaybackSnapshot next) {
    now = std::move(next);
    emit changes(now);
  }
};

TEST(NowPlayingDockProblems, APlaybackProblemIsToldOnceInAnErrorToast) {
  test::ScreenRig rig;
  auto playback = std::make_shared<HandFedPlayback>();
  rig.build({repositories::nowPlayingControllerProvider.overrideWithValue(
                std::shared_ptr<repositories::NowPlayingController>(playback))},
            {1040, 500});
  auto* dock = rig.show(new NowPlayingDock(*rig.registry));
  const auto toasts = [&] {
    QStringList told;
    for (QWidget* w : rig.window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (auto* t = dynamic_cast<kit::VnToastEntry*>(w); t && !t->removed() && t->card()) told << t->card()->accessibleName();
    return told;
  };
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
  EXPECT_EQ(dock->findChild<QWidget*>(QStringLiteral("dock-play-pause"))->toolTip(), playPauseLabel(false));

  stopped.position = 1000ms;  // later snapshots of the same failure
  playback->show(stopped);
  QApplication::processEvents();
  EXPECT_EQ(toasts().size(), 1);

  playback->show(playing);  // the next try plays, then fails again
  playback->show(stopped);
  EXPECT_TRUE(test::waitUntil([&] { return toasts().size() == 2; }));
}

}  // namespace
}  // namespace vn::playback
