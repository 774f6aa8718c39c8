// The session-end bridge over a real in-process channel pair, the close hook
// on a real (offscreen) window, and the macOS quit hook.
#include "desktop/app/close/mac_quit_hook.h"
#include "desktop/app/close/session_end_bridge.h"
#include "desktop/app/close/window_close_hook.h"
#include "desktop/platform/window_manager.h"
#include "host/embedding/engine_api.h"
#include "host/embedding/message_transport.h"
#include "shared/core/storage/async_queue.h"
#include "tests/desktop/app/close/close_fixture.h"

#include <QTest>
#include <QWidget>

#include <stdexcept>

namespace vn::close {
namespace {

using namespace std::chrono_literals;
using embedding::ChannelValue;
using embedding::MethodChannel;
using embedding::MethodResponse;

// Drives a close from outside the coordinator: over a method channel, from a widget's close button
// and through the mac quit hook. The fixture builds a coordinator whose one task blocks on a
// latch, so a test can look at a close that is still running and then open release to let it end.
// The shared ran and finished members show how often the task and the finish ran. The mac quit
// test needs none of this and counts calls in plain lambdas.
struct CloseParts : test::LogFixture {
  QStringList ran;
  int finished = 0;
  std::shared_ptr<storage::Latch> release = std::make_shared<storage::Latch>();

  // One task that waits until the test releases it.
  std::shared_ptr<WindowCloseCoordinator> coordinator() {
    auto latch = release;
    CloseTask held{"held", [this, latch]() -> QCoro::Task<void> {
                     // The latch goes in as a parameter so that the inner coroutine's frame owns
                     // it. A capture would live in the lambda object, a temporary that is gone
                     // once this returns.
                     ran << "held";
                     return [](std::shared_ptr<storage::Latch> l) -> QCoro::Task<void> { co_await l->wait(); }(latch);
                   }};
    // 10 s for a step and 20 s overall, far above the 100 ms a test holds the task, so the latch
    // ends it and not a limit.
    return std::make_shared<WindowCloseCoordinator>(
        std::vector<CloseTask>{held},
        [this]() -> QCoro::Task<void> {
          ++finished;
          co_return;
        },
        CloseLimits{10000ms, 20000ms}, [] {});
  }
};

// The method name is copied into the coroutine frame; the channel is only pointed to and must
// outlive the call.
QCoro::Task<MethodResponse> callOn(MethodChannel* channel, QString method) { co_return co_await channel->call(method); }

TEST_F(CloseParts, EndSessionIsAnsweredAfterTheCloseAndJoinsARunningOne) {
  embedding::MessageTransport transport;
  auto c = coordinator();
  SessionEndBridge bridge(transport.appEnd(), [c] { return c->endSession(); });
  bridge.start();
  MethodChannel host(transport.hostEnd(), QString::fromLatin1(embedding::kSessionChannel));

  // An unknown method gets an empty success, not an error, and starts no close.
  const MethodResponse other = vn::test::await(callOn(&host, "somethingElse"));
  EXPECT_TRUE(other.isSuccess() && other.value.isNull());
  EXPECT_FALSE(c->closing());

  bool quitDone = false;
  // QCoro tasks start at once, so the close is already under way when the session end arrives
  // below.
  auto quit = [](std::shared_ptr<WindowCloseCoordinator> co, bool* done) -> QCoro::Task<void> {
    co_await co->close();
    *done = true;
  }(c, &quitDone);
  std::optional<MethodResponse> answer;
  auto ending = [](MethodChannel* channel, std::optional<MethodResponse>* out) -> QCoro::Task<void> {
    *out = co_await callOn(channel, "endSession");
  }(&host, &answer);
  // Turns the event loop so that a premature answer could arrive; without it the next check would
  // prove little.
  QTest::qWait(100);
  EXPECT_FALSE(answer.has_value()) << "no answer while the close runs";
  release->open();
  QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
  EXPECT_TRUE(answer->isSuccess() && answer->value.isNull());
  EXPECT_TRUE(quitDone);
  EXPECT_EQ(ran, QStringList{"held"}) << "one run";
  EXPECT_EQ(finished, 1);

  bridge.stop();
  // After stop, the call that succeeded above is reported as not implemented.
  EXPECT_TRUE(vn::test::await(callOn(&host, "endSession")).isNotImplemented());
}

struct HookTest : CloseParts {
  QWidget widget;
  // Declared after widget, whose address it takes, so it is also destroyed first.
  desktopplatform::WindowManager window{&widget};
  void SetUp() override {
    CloseParts::SetUp();
    widget.resize(320, 240);
    widget.show();
  }
};

TEST_F(HookTest, TheCloseButtonAsksTheInterceptFirst) {
  auto c = coordinator();
  int asked = 0;
  bool absorb = true;
  WindowCloseHook hook(&window, c, [&]() -> QCoro::Task<bool> {
    ++asked;
    const bool answer = absorb;
    co_return answer;
  });
  // Attaching switches close prevention on; the press below then leaves the widget visible and
  // reaches the intercept.
  hook.attach();
  EXPECT_TRUE(window.preventClose());
  widget.close();
  EXPECT_TRUE(widget.isVisible()) << "close prevention keeps the window";
  QTRY_COMPARE_WITH_TIMEOUT(asked, 1, 10000);
  EXPECT_FALSE(c->closing()) << "absorbed: the application keeps running";

  // The second press is asked about too (asked is 2), gets false and starts the close. The third
  // finds it running and skips the intercept, so asked stays 2.
  absorb = false;
  widget.close();
  QTRY_VERIFY_WITH_TIMEOUT(c->closing(), 10000);
  widget.close();  // a second press during the close
  release->open();
  QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 10000);
  EXPECT_EQ(asked, 2) << "a close under way is not intercepted";
  EXPECT_EQ(ran, QStringList{"held"});
  hook.detach();
}

TEST_F(HookTest, AFailingInterceptIsLoggedAndTheCloseRuns) {
  auto c = coordinator();
  // Opened in advance, so the held task ends at once when awaited.
  release->open();
  WindowCloseHook hook(&window, c, []() -> QCoro::Task<bool> {
    throw std::runtime_error("the window cannot hide");
    // Never reached, but it makes the lambda a coroutine: the exception travels in the task and
    // surfaces where it is awaited.
    co_return true;
  });
  vn::test::await(hook.closeRequested());
  EXPECT_EQ(finished, 1);
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, "close:intercept");
}

TEST_F(HookTest, OnMacTheCloseButtonOnlyHides) {
  // True means the press was absorbed, as with the intercepts above.
  EXPECT_TRUE(vn::test::await(macInterceptClose(&window)));
  EXPECT_FALSE(widget.isVisible());
}

TEST_F(HookTest, WithoutPreventionTheWindowClosesAndTheDestroyerIsTheFinish) {
  widget.close();
  EXPECT_FALSE(widget.isVisible());
  // No destroyer is set yet, so destroy throws; once one is set, destroy calls it.
  EXPECT_THROW(window.destroy(), std::logic_error);
  int destroyed = 0;
  window.setDestroyer([&] { ++destroyed; });
  window.destroy();
  EXPECT_EQ(destroyed, 1);
}

TEST(MacQuitHook, TheSystemsQuitRunsTheCloseAndTheFinishThenDoesNothing) {
  int closes = 0;
  QList<AppExitType> exits;
  ExitRequestHandler handler;
  int listeners = 0;
  auto factory = [&](ExitRequestHandler h) -> std::shared_ptr<void> {
    handler = std::move(h);
    ++listeners;
    return std::make_shared<int>(0);
  };
  auto systemExit = [&](AppExitType type) -> QCoro::Task<AppExitResponse> {
    exits << type;
    co_return AppExitResponse::exit;
  };
  auto exitAction = [&]() -> QCoro::Task<void> {
    ++closes;
    co_return;
  };
  auto hook = std::make_shared<MacQuitHook>(exitAction, systemExit, factory);
  hook->attach();
  // A second attach must not register a second listener.
  hook->attach();
  EXPECT_EQ(listeners, 1);
  // The system has not asked yet, so finish has to request the exit itself, with required.
  vn::test::await(hook->finish());
  EXPECT_EQ(exits, QList<AppExitType>{AppExitType::required}) << "a close the system did not ask for";

  ASSERT_TRUE(handler);
  // The system's request runs the exit action first and then answers exit. It also marks the hook,
  // so the finish below requests nothing and exits keeps its single entry.
  EXPECT_EQ(vn::test::await(handler()), AppExitResponse::exit);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(hook->systemAskedToExit());
  vn::test::await(hook->finish());
  EXPECT_EQ(exits.size(), 1) << "the system exits by itself";
  hook->detach();
  EXPECT_FALSE(hook->attached());
}

}  // namespace
}  // namespace vn::close
