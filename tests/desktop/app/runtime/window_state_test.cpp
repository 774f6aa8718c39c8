// The saved placement record, the restore plan, placing and saving, against a
// scripted window platform and a real preference store in memory.
#include "desktop/app/runtime/window_state.h"
#include "tests/support/await_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace vn::runtime {
namespace {

using namespace std::chrono_literals;

// A window that lands where it is told (or somewhere else, when scripted).
class FakeWindow : public WindowPlatform {
 public:
  // The monitors a test plugs in; an empty list stands for a moment when none is reported.
  std::vector<DisplayArea> screens;
  QRectF rect{0, 0, 1440, 900};
  double scale = 1.0;
  bool fullScreen = false;
  bool maximized = false;
  bool minimized = false;
  QPointF drift;  // added to every placement
  int placements = 0;

  std::vector<DisplayArea> displays() const override { return screens; }
  WindowBounds bounds() const override { return {rect, scale}; }
  bool isFullScreen() const override { return fullScreen; }
  bool isMaximized() const override { return maximized; }
  bool isMinimized() const override { return minimized; }
  // Turns logical units into native pixels the way a scaled monitor does: at scale 1.5 a width of
  // 200 becomes 300. Rounding comes before the drift, so the drift is in whole native pixels.
  void setLogicalBounds(const QRectF& logical) override {
    // Counts attempts, which is how the tests see whether a placement was accepted or tried again.
    ++placements;
    rect = QRectF(std::round(logical.left() * scale), std::round(logical.top() * scale),
                  std::round(logical.width() * scale), std::round(logical.height() * scale))
               .translated(drift);
  }
  void fire(WindowEvent e) { emit windowEvent(e); }
};

// Spins the event loop until `done` holds, at most `limit`; answers `done()`.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limit.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // Asks once more after the time is up, so a condition that came true in the last round still
  // counts.
  return done();
}

// A saved window (built by a function: brace-built records trip a false
// uninitialised-value warning of the compiler).
SavedWindow sw(QRectF rect, double scale, bool maximized, const char* display) {
  SavedWindow w;
  w.rect = rect;
  w.scale = scale;
  w.maximized = maximized;
  w.display = QString::fromLatin1(display);
  return w;
}

DisplayArea display(const char* id, QRectF area, double scale = 1.0, bool primary = false) {
  return {id, area, scale, primary};
}

// Runs the event loop for the full time, for checks that something does not happen; timers would
// not fire in a plain sleep.
void spinFor(std::chrono::milliseconds ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(SavedWindow, ParsesOnlyAcceptableRecords) {
  // A record with all its keys; the rejected ones below differ from an acceptable record in one
  // respect.
  const QString good = R"({"v":1,"x":10,"y":20,"w":800,"h":600,"scale":1.5,"maximized":true,"display":"HDMI-1"})";
  const auto saved = SavedWindow::tryParse(good);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->rect, QRectF(10, 20, 800, 600));
  EXPECT_TRUE(saved->maximized);
  EXPECT_EQ(saved->display, "HDMI-1");
  // The version must be 1, a width of 99 is too small, scales of 0.4 and 8.5 lie outside the
  // range, and x may not reach 100001. A number written as text is refused, as is JSON that is not
  // an object or does not parse.
  for (const char* bad : {R"({"v":2,"x":0,"y":0,"w":800,"h":600,"scale":1})",
                          R"({"v":1,"x":0,"y":0,"w":99,"h":600,"scale":1})",
                          R"({"v":1,"x":0,"y":0,"w":800,"h":600,"scale":0.4})",
                          R"({"v":1,"x":0,"y":0,"w":800,"h":600,"scale":8.5})",
                          R"({"v":1,"x":100001,"y":0,"w":800,"h":600,"scale":1})",
                          R"({"v":1,"x":0,"y":0,"w":"800","h":600,"scale":1})", R"([1])", "{oops", ""}) {
    EXPECT_EQ(SavedWindow::tryParse(QString(bad)), std::nullopt) << bad;
  }
  EXPECT_EQ(SavedWindow::tryParse(std::nullopt), std::nullopt);
  // The brackets are balanced, so the text is well formed and it is the depth alone that gets it
  // refused.
  const QString deep = R"({"v":1,"x":0,"y":0,"w":800,"h":600,"scale":1,"display":)" + QString(10000, '[') +
                       QString(10000, ']') + "}";
  EXPECT_EQ(SavedWindow::tryParse(deep), std::nullopt) << "nested past the depth cap";
  const QString huge = R"({"v":1,"x":0,"y":0,"w":800,"h":600,"scale":1,"display":")" + QString(100000, 'd') + "\"}";
  EXPECT_EQ(SavedWindow::tryParse(huge), std::nullopt) << "larger than a placement record can be";
  // The optional keys are treated more gently than the numbers: a wrong type gives false or no
  // display, and the record stays usable. A scale of exactly 8 is still accepted.
  const auto odd = SavedWindow::tryParse(R"({"v":1,"x":0,"y":0,"w":800,"h":600,"scale":8,"maximized":"true","display":5})");
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->maximized);
  EXPECT_EQ(odd->display, std::nullopt);
}

TEST(SavedWindow, WritesItsKeysInOrder) {
  const SavedWindow w{QRectF(-5, 10, 800, 600), 1.25, false, std::nullopt};
  // The text is compared exactly: the rectangle is written with a decimal even for whole numbers,
  // the version without one, and a missing display as null.
  EXPECT_EQ(w.toJson(), R"({"v":1,"x":-5.0,"y":10.0,"w":800.0,"h":600.0,"scale":1.25,"maximized":false,"display":null})");
  EXPECT_EQ(SavedWindow::tryParse(w.toJson()), w);
}

// Rectangles are native pixels while the minimum is logical, so on a monitor at scale 1.5 the
// minimum of 1024 x 680 becomes 1536 x 1020.
TEST(PlanRestore, FitsTheSavedWindowToTheMonitors) {
  const QSizeF minimum(1024, 680);
  const auto left = display("L", QRectF(0, 0, 1920, 1040), 1.0, true);
  const auto right = display("R", QRectF(1920, 0, 1920, 1040), 1.5);
  struct Case {
    const char* what;
    SavedWindow saved;
    std::vector<DisplayArea> displays;
    std::optional<RestorePlan> want;
  };
  // Stranded on R: the size rises to 1536 x 1020 and the left edge is 1920 + (1920 - 1536) / 2 =
  // 2112. Growing from 1.0 to 1.5 gives 1800 x 1200, with the height cut to 1040; around the
  // centre at 2700 the left edge would be 1800, so it is moved to 1920. In the equal overlap 500
  // pixels lie on either side, and the minimum width puts the left edge at 1920 - 1024 = 896.
  const std::vector<Case> cases{
      {"fits as saved", sw(QRectF(100, 50, 1200, 800), 1.0, true, "L"), {left}, RestorePlan{QRectF(100, 50, 1200, 800), 1.0, true}},
      {"no monitors", sw(QRectF(100, 50, 1200, 800), 1.0, false, "L"), {}, std::nullopt},
      {"stranded: centred on its own monitor", sw(QRectF(9000, 9000, 1200, 800), 1.5, false, "R"), {left, right},
       RestorePlan{QRectF(2112, 10, 1536, 1020), 1.5, false}},
      {"stranded: the primary when its monitor is gone", sw(QRectF(9000, 9000, 1200, 800), 1.0, false, "X"), {right, left},
       RestorePlan{QRectF(360, 120, 1200, 800), 1.0, false}},
      {"scale 1.0 to 1.5 grows about the centre", sw(QRectF(2100, 100, 1200, 800), 1.0, false, "R"), {right},
       RestorePlan{QRectF(1920, 0, 1800, 1040), 1.5, false}},
      {"a 1% scale change changes nothing", sw(QRectF(100, 50, 1200, 800), 1.01, false, "L"), {left},
       RestorePlan{QRectF(100, 50, 1200, 800), 1.0, false}},
      {"too large: shrunk to the work area", sw(QRectF(0, 0, 2500, 1500), 1.0, false, "L"), {left},
       RestorePlan{QRectF(0, 0, 1920, 1040), 1.0, false}},
      {"hanging off the right edge: pulled back", sw(QRectF(1500, 100, 1200, 800), 1.0, false, "L"), {left},
       RestorePlan{QRectF(720, 100, 1200, 800), 1.0, false}},
      {"equal overlap: the first monitor wins", sw(QRectF(1420, 0, 1000, 700), 1.0, false, "R"),
       {left, display("R", QRectF(1920, 0, 1920, 1040), 1.0)}, RestorePlan{QRectF(896, 0, 1024, 700), 1.0, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(planRestore(c.saved, c.displays, minimum), c.want) << c.what;
  // The saved 300 x 200 is first raised to the minimum, which does not fit into 900 x 600, so the
  // work area has the last word.
  const auto small = display("S", QRectF(0, 0, 900, 600), 1.0, true);
  EXPECT_EQ(planRestore(sw(QRectF(0, 0, 300, 200), 1.0, false, "S"), {small}, minimum),
            (RestorePlan{QRectF(0, 0, 900, 600), 1.0, false}))
      << "a minimum larger than the work area is cut to it";
}

TEST(PlanRestore, HelpersRoundAndNudge) {
  EXPECT_EQ(roundHalfAway(2.5), 3);
  EXPECT_EQ(roundHalfAway(-2.5), -3);
  // Values are moved 0.01 away from zero before the division, and zero itself moves up.
  // Multiplying back gives 300.01 for 300, which lands on the right pixel whether it is rounded or
  // cut.
  EXPECT_EQ(logicalForNative(QRectF(0, -10, 300, 150), 1.5),
            QRectF(0.01 / 1.5, -10.01 / 1.5, 300.01 / 1.5, 150.01 / 1.5));
  // A rectangle that touches no monitor has no best one; planRestore then has to choose by name or
  // by the primary flag.
  EXPECT_EQ(bestDisplay(QRectF(5000, 5000, 10, 10), {display("A", QRectF(0, 0, 100, 100))}), std::nullopt);
}

class ControllerTest : public ::testing::Test {
 protected:
  // Two monitors side by side at the same scale, so x = 1920 is the border between L and R.
  ControllerTest() : store_(prefs::PreferenceStore::inMemory()) {
    window_.screens = {display("L", QRectF(0, 0, 1920, 1040), 1.0, true), display("R", QRectF(1920, 0, 1920, 1040))};
  }
  std::unique_ptr<WindowStateController> make() {
    // Short times keep the waits below small. The controller holds a plain pointer to window_,
    // which is fine because the fixture outlives the controllers made in a test.
    return std::make_unique<WindowStateController>(&window_, WindowStateStore(store_),
                                                   WindowStateController::Timing{50ms, 10ms, 100ms});
  }
  // Reads through a new store object, so the tests see what was really written to the preferences
  // and not what the controller remembers.
  std::optional<SavedWindow> stored() const { return WindowStateStore(store_).load(); }
  FakeWindow window_;
  std::shared_ptr<prefs::PreferenceStore> store_;
};

TEST_F(ControllerTest, PlacesByThePlanWithinThreeTries) {
  auto controller = make();
  const RestorePlan plan{QRectF(100, 50, 1200, 800), 1.0, false};
  test::await(controller->apply(plan));
  EXPECT_EQ(window_.placements, 1);
  // The deviation is the sum of both axes: 5 + 4 = 9 is over the limit, so all three tries are
  // used and the count goes from 1 to 4.
  window_.drift = QPointF(5, 4);  // 9 pixels off: never accepted
  test::await(controller->apply(plan));
  EXPECT_EQ(window_.placements, 4);
  // 4 + 4 = 8 is just within the limit, so one try is enough and the count becomes 5.
  window_.drift = QPointF(4, 4);  // 8 pixels off: accepted
  test::await(controller->apply(plan));
  EXPECT_EQ(window_.placements, 5);
}

TEST_F(ControllerTest, PlanComesFromTheStoredRecord) {
  auto controller = make();
  EXPECT_EQ(controller->plan(QSizeF(1024, 680)), std::nullopt) << "nothing stored";
  // Written behind the controller's back; the same controller finds it on the next call, so plan()
  // reads the record when asked.
  test::await(store_->setString("desktop_window_state",
                                SavedWindow{QRectF(100, 50, 1200, 800), 1.0, true, "L"}.toJson()));
  EXPECT_EQ(controller->plan(QSizeF(1024, 680)), (RestorePlan{QRectF(100, 50, 1200, 800), 1.0, true}));
  window_.screens.clear();
  EXPECT_EQ(make()->plan(QSizeF(1024, 680)), std::nullopt) << "no monitors";
}

TEST_F(ControllerTest, SavesOnceAfterABurstAndNotWhileMinimisedOrFullScreen) {
  auto controller = make();
  controller->start();
  // Set before the events fire, because a save takes the rectangle from the window and not from
  // the event.
  window_.rect = QRectF(200, 100, 1300, 850);
  for (int i = 0; i < 5; ++i) window_.fire(WindowEvent::moved);
  ASSERT_TRUE(waitUntil([&] { return stored().has_value(); }));
  EXPECT_EQ(stored()->rect, QRectF(200, 100, 1300, 850));
  EXPECT_EQ(stored()->display, "L");

  window_.rect = QRectF(300, 100, 1300, 850);
  // Starts a save for left = 300 that must not happen yet, since the window is minimized next.
  window_.fire(WindowEvent::resized);
  window_.fire(WindowEvent::minimized);  // cancels the pending save
  window_.minimized = true;
  spinFor(250ms);  // the poll skips a minimised window too
  EXPECT_EQ(stored()->rect.left(), 200);
  window_.minimized = false;
  window_.fullScreen = true;
  window_.fire(WindowEvent::enteredFullScreen);
  // Even an explicit flush keeps the old record here, so the full-screen rectangle cannot replace
  // the normal one.
  test::await(controller->flush());
  EXPECT_EQ(stored()->rect.left(), 200) << "nothing is saved in full screen";
  window_.fullScreen = false;
  window_.fire(WindowEvent::leftFullScreen);
  // Leaving full screen starts a save by itself, and the position 300 set earlier is stored at
  // last.
  EXPECT_TRUE(waitUntil([&] { return stored()->rect.left() == 300; }));
}

TEST_F(ControllerTest, SuspensionNestsAndTheLastResumeSaves) {
  auto controller = make();
  controller->start();
  controller->suspend();
  // A second suspension on top of the first: saving stays off until both were taken back by a
  // resume.
  controller->suspend();
  window_.rect = QRectF(400, 100, 1300, 850);
  window_.fire(WindowEvent::moved);
  test::await(controller->flush());
  controller->resume();
  spinFor(150ms);
  EXPECT_EQ(stored(), std::nullopt) << "still suspended after one resume";
  // No window event follows, so the save seen below comes from the last resume itself and picks up
  // the move made while suspended.
  controller->resume();
  ASSERT_TRUE(waitUntil([&] { return stored().has_value(); }));
  EXPECT_EQ(stored()->rect.left(), 400);
}

TEST_F(ControllerTest, MaximisedOnAnotherMonitorMovesTheNormalRectangleThere) {
  auto controller = make();
  window_.rect = QRectF(100, 100, 1200, 800);
  // Stores the normal rectangle on L first; the maximized save below needs it as its starting
  // point.
  test::await(controller->flush());
  window_.maximized = true;
  // A maximized window reports the whole work area of R. Storing that as the normal rectangle
  // would lose the size to return to.
  window_.rect = QRectF(1920, 0, 1920, 1040);
  test::await(controller->flush());
  const auto saved = stored();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->maximized);
  EXPECT_EQ(saved->display, "R");
  // The size stays 1200 x 800 and is centred on R: 1920 + (1920 - 1200) / 2 = 2280 and (1040 -
  // 800) / 2 = 120.
  EXPECT_EQ(saved->rect, QRectF(2280, 120, 1200, 800)) << "moved into the second monitor";
  // Saving again in the same state must give the same text, so the normal rectangle does not
  // wander from one save to the next.
  const QString before = *store_->getString("desktop_window_state");
  test::await(controller->flush());
  EXPECT_EQ(*store_->getString("desktop_window_state"), before);
}

}  // namespace
}  // namespace vn::runtime
