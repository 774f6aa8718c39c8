// The first geometry and the one-shot launcher against a scripted window.
#include "desktop/app/runtime/window_launch.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::runtime {
namespace {

// Checks how the first window size follows from the work area, with the fallback, the capture size
// and the window options.
TEST(InitialWindow, FollowsThePrimaryWorkArea) {
  struct Case {
    QRectF area;
    Placement want;
  };
  for (const Case& c : {
           // Fields are size, minimum and forced bounds. A margin of 48 is kept while it leaves at
           // least the minimum: 1100 x 760 gives 1052 x 712. At 1366 x 700 the height would be
           // 652, below 680, so the window fills the area and gets bounds. A width of 1000 also
           // lowers the minimum width to 1000.
           Case{QRectF(0, 0, 1920, 1040), {{1440, 900}, {1024, 680}, std::nullopt}},
           Case{QRectF(0, 0, 1100, 760), {{1052, 712}, {1024, 680}, std::nullopt}},
           Case{QRectF(0, 0, 1072, 728), {{1024, 680}, {1024, 680}, std::nullopt}},
           Case{QRectF(0, 0, 1366, 700), {{1366, 700}, {1024, 680}, QRectF(0, 0, 1366, 700)}},
           Case{QRectF(50, 20, 1000, 700), {{1000, 700}, {1000, 680}, QRectF(50, 20, 1000, 700)}},
       }) {
    EXPECT_EQ(placementForWorkArea(c.area), c.want) << c.area.width() << "x" << c.area.height();
  }
  EXPECT_EQ(placementForWorkArea(std::nullopt), Placement{}) << "a failure falls back to 1440 x 900";
  EXPECT_EQ(capturePlacement(), (Placement{{1024, 680}, {1024, 680}, std::nullopt}));
  const auto options = windowOptionsFor({1440, 900}, true, {1024, 680});
  EXPECT_EQ(options.title, "Varnolet");
  EXPECT_TRUE(options.titleBarHidden);
}

// What the window was asked to do, in order, and which of the calls shall fail. The flags are set
// by position in one test, so their order matters.
struct Script {
  std::vector<std::string> calls;
  bool failShow = false;
  bool failPlaced = false;
  bool failBounds = false;
};

class ScriptedWindow : public LaunchWindow {
 public:
  explicit ScriptedWindow(Script& s) : s_(s) {}
  QCoro::Task<void> show() override { return step("show", s_.failShow); }
  QCoro::Task<void> focus() override { return step("focus", false); }
  QCoro::Task<void> maximize() override { return step("maximize", false); }
  QCoro::Task<void> setBounds(QRectF) override { return step("setBounds", s_.failBounds); }
  QCoro::Task<void> placed() override { return step("placed", s_.failPlaced); }

 private:
  // The call is recorded before it can fail, so a refused step is in the list too. The name is
  // taken by value, which keeps it in the coroutine's own frame.
  QCoro::Task<void> step(std::string name, bool fail) {
    s_.calls.push_back(name);
    if (fail) throw std::logic_error(name + " refused");
    co_return;
  }
  Script& s_;
};

TEST(WindowLaunch, PlacesBuildsShowsAndRunsInOrder) {
  Script script;
  QStringList crumbs;
  // The plan is maximized, hence the maximize call. No first bounds are given, hence no setBounds
  // in the list.
  WindowLaunch launch(std::make_shared<ScriptedWindow>(script), nullptr, RestorePlan{QRectF(0, 0, 800, 600), 1.0, true},
                      std::nullopt, [&](const QString& c) { crumbs << c; });
  bool ran = false;
  test::await(launch.open(
      [&]() -> QCoro::Task<OverrideList> {
        script.calls.push_back("build");
        co_return OverrideList{};
      },
      [&](OverrideList) { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_EQ(script.calls, (std::vector<std::string>{"build", "show", "focus", "maximize", "placed"}));
  test::await(launch.show());
  // The five calls of open() are still the only ones, because the launcher remembers that the
  // window was shown.
  EXPECT_EQ(script.calls.size(), 5u) << "a second show does nothing";
  EXPECT_TRUE(crumbs.isEmpty());
}

TEST(WindowLaunch, BuilderFailureStillShowsAndSendsPlacedOnce) {
  Script script;
  WindowLaunch launch(std::make_shared<ScriptedWindow>(script), nullptr, std::nullopt, QRectF(0, 0, 1366, 700),
                      [](const QString&) {});
  bool ran = false;
  // The builder's failure reaches the caller, but after the window was shown, and the run callback
  // is skipped because there are no overrides to give it.
  EXPECT_THROW(test::await(launch.open([]() -> QCoro::Task<OverrideList> { throw std::runtime_error("no store"); co_return {}; },
                                       [&](OverrideList) { ran = true; })),
               std::runtime_error);
  EXPECT_FALSE(ran);
  // Both the normal path and the failure path could send placed, so the count is checked and not
  // just its presence.
  EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "placed"), 1);
  EXPECT_EQ(script.calls.front(), "setBounds") << "a small screen's bounds come first";
}

TEST(WindowLaunch, StepFailuresBecomeBreadcrumbs) {
  // Show, placed and bounds all refuse. None of them may stop the launch, so open() must return
  // normally.
  Script script{{}, true, true, true};
  QStringList crumbs;
  WindowLaunch launch(std::make_shared<ScriptedWindow>(script), nullptr, std::nullopt, QRectF(0, 0, 10, 10),
                      [&](const QString& c) { crumbs << c; });
  test::await(launch.open([]() -> QCoro::Task<OverrideList> { co_return OverrideList{}; }, [](OverrideList) {}));
  // A breadcrumb has the step and the type of the exception, not its message. The refused
  // setBounds is reported as "place".
  EXPECT_EQ(crumbs, (QStringList{"window: place failed (std::logic_error)", "window: show failed (std::logic_error)",
                                 "window: placed failed (std::logic_error)"}));
  EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "focus"), 0) << "a failed show skips the rest";
}

}  // namespace
}  // namespace vn::runtime
