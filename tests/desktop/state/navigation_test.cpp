// Route stack, modal state, the sidebar rule, and shell metrics.
#include "desktop/state/navigation.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "tests/support/await_task.h"

#include <QCoreApplication>
#include <QLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>

namespace vn::state {
namespace {

using services::Registry;

// Counting the calls beside the last stack lets the test tell a publish of an equal stack from no
// publish at all.
struct Published {
  int count = 0;
  RouteStack last;
};

TEST(Navigation, StackOperations) {
  Registry registry;
  auto nav = registry.notifier(navigationProvider);
  QObject context;
  Published seen;
  // Watching does not deliver the current value: the count is still 0 after the failed pop below,
  // so it holds changes alone.
  registry.watch(navigationProvider, &context, [&](const RouteStack& s) {
    ++seen.count;
    seen.last = s;
  });
  EXPECT_EQ(nav->state(), RouteStack{TabRoute{Destination::home}});
  EXPECT_FALSE(nav->pop());
  EXPECT_EQ(seen.count, 0) << "pop at the root publishes nothing";

  nav->push(BookRoute{"a", BookTab::chapters});
  nav->push(BookRoute{"a", BookTab::details});  // same book, other tab
  // Two pushes, one publish: a push compares the book id with the top route, and a different tab
  // does not make it a new page.
  EXPECT_EQ(seen.count, 1);
  nav->push(BookRoute{"b"});
  // The home tab, book a and book b: the skipped push left no entry.
  EXPECT_EQ(nav->state().size(), 3u);
  EXPECT_EQ(nav->destination(), Destination::home) << "the tab under the book pages";
  EXPECT_TRUE(nav->pop());
  EXPECT_EQ(std::get<BookRoute>(nav->top()).bookId, "a");

  // Replaces the whole stack, so the page of book a that was still open is gone and there is
  // nothing left to pop.
  nav->go(Destination::library);
  EXPECT_EQ(nav->state(), RouteStack{TabRoute{Destination::library}});
  const int before = seen.count;
  nav->go(Destination::library);
  EXPECT_EQ(seen.count, before + 1) << "go publishes every time";
  EXPECT_FALSE(nav->canPop());
  EXPECT_EQ(destinationFromName("insights"), Destination::insights);
  // The lookup is case-sensitive and reports an unknown name as an empty optional.
  EXPECT_EQ(destinationFromName("Insights"), std::nullopt);
}

TEST(Navigation, OneModalAtATime) {
  Registry registry;
  auto modal = registry.notifier(modalProvider);
  EXPECT_EQ(modal->state(), nullptr);
  modal->open(SettingsModalRequest{SettingsSection::phone});
  auto first = modal->state();
  modal->open(SettingsModalRequest{SettingsSection::phone});
  // Compares the pointers, not what they point to: both requests name the same section, yet a
  // watcher must see a change.
  EXPECT_NE(modal->state(), first) << "every request is a new one";
  modal->open(AddAudiobookModalRequest{true});
  ASSERT_TRUE(std::holds_alternative<AddAudiobookModalRequest>(*modal->state()));
  EXPECT_TRUE(std::get<AddAudiobookModalRequest>(*modal->state()).pick);
  modal->close();
  EXPECT_EQ(modal->state(), nullptr);
}

TEST(Sidebar, ModeFollowsTheTopRouteAndWidth) {
  struct Case {
    AppRoute top;
    double width;
    const char* mode;
  };
  // 1200 is the lowest full width and 1199.9 is already narrow. NaN fails every less-than
  // comparison, so it counts as wide. A book page on top gives detail at either width.
  for (const Case& c : {Case{TabRoute{}, 1200, ""}, Case{TabRoute{}, 1199.9, "narrow"},
                        Case{TabRoute{}, std::nan(""), ""}, Case{BookRoute{"x"}, 1600, "detail"},
                        Case{BookRoute{"x"}, 800, "detail"}}) {
    EXPECT_EQ(sidebarModeFor(c.top, c.width), c.mode) << c.width;
  }
}

TEST(ShellMetrics, GutterFollowsTheMetricsAboveIt) {
  QWidget root;
  auto* child = new QWidget;
  auto* gutter = new kit::Gutter(child, &root);
  EXPECT_EQ(kit::ShellMetrics::of(child).width, 1440) << "no metrics above: the default width";
  EXPECT_EQ(kit::ShellMetrics::of(child).dockInset, 0);
  EXPECT_EQ(gutter->layout()->contentsMargins().left(), 32);
  // The gutter was built before this call, so it has to hear of new metrics and reset its own
  // margins. 1279 gives 24 a side, while 1280 below gives 32.
  kit::ShellMetrics::provide(&root, {1279, 16});
  EXPECT_EQ(kit::ShellMetrics::of(child).dockInset, 16);
  EXPECT_EQ(gutter->layout()->contentsMargins().left(), 24);
  EXPECT_EQ(gutter->layout()->contentsMargins().top(), 0);
  kit::ShellMetrics::provide(&root, {1280, 0});
  EXPECT_EQ(gutter->layout()->contentsMargins().right(), 32);
}

}  // namespace
}  // namespace vn::state
