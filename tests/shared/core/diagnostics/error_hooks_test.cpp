// Worker reports, toolkit errors and detached coroutines reach the log.
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/services/registry.h"
#include "shared/core/storage/path_source.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/data_folder/app_log_lines.h"

#include <QCoro/QCoroTimer>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace vn::diagnostics {
namespace {

// Checks that failures from worker messages, Qt's message output, detached coroutines and registry
// watchers end up as lines in the log. The fixture opens a scoped log in a temporary folder, the
// tests provoke failures, and lines() reads the file back. installErrorHandlers() has to run
// before a toolkit, coroutine or watcher failure is provoked, while workerErrorListener is called
// directly.
class ErrorHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.emplace(dir_.path());
  }
  void TearDown() override {
    // Ends the scoped log while its folder still exists. The declaration order of dir_ and log_
    // gives the same order on destruction.
    log_.reset();
  }
  std::vector<nlohmann::json> lines() { return vn::test::appLogLines(dir_.path()); }
  QTemporaryDir dir_;
  std::optional<test::ScopedAppLog> log_;
};

TEST_F(ErrorHooksTest, WorkerReportsAreLoggedByShape) {
  struct Case {
    QVariant message;
    const char* feature;
    const char* error;
    const char* stack;  // nullptr: no stack key
  };
  // A list of two is a valid payload even when both values are null: it gets a default error and
  // an empty stack. Any other shape is malformed and gets no stack key, so "" and nullptr mean
  // different things here.
  const Case cases[] = {
      {QVariantList{"decoder crashed", "#0 decode"}, "worker", "decoder crashed", "#0 decode"},
      {QVariantList{QVariant(), QVariant()}, "worker", "Unknown worker error", ""},
      {QVariantList{"only one"}, "worker-error-listener", "Malformed worker error payload", nullptr},
      {QVariant("text"), "worker-error-listener", "Malformed worker error payload", nullptr},
  };
  for (const Case& c : cases) workerErrorListener(c.message);
  auto logged = lines();
  ASSERT_EQ(logged.size(), std::size(cases));
  for (std::size_t i = 0; i < logged.size(); ++i) {
    EXPECT_EQ(logged[i]["feature"], cases[i].feature) << i;
    EXPECT_EQ(logged[i]["error"], cases[i].error) << i;
    if (cases[i].stack) {
      EXPECT_EQ(logged[i]["stack"], cases[i].stack) << i;
    } else {
      EXPECT_FALSE(logged[i].contains("stack")) << i;
    }
  }
}

TEST_F(ErrorHooksTest, ToolkitErrorsAndDetachedFailuresAreLogged) {
  installErrorHandlers();
  {
    test::StderrCapture quiet;
    qCritical("a widget lost its parent");
    qWarning("just a warning");
    // The lambda must capture nothing. Its closure is a temporary that is gone before the
    // coroutine resumes, so a captured value would be read after its end.
    runDetached([]() -> QCoro::Task<void> {
      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
      throw std::runtime_error("late failure");
    }());
    // The coroutine's timer fires only while an event loop runs. Thirty milliseconds leave room
    // for the 1 ms sleep, the throw and the logging.
    QEventLoop loop;
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
  }
  auto logged = lines();
  ASSERT_EQ(logged.size(), 2u) << "warnings are not errors";
  EXPECT_EQ(logged[0]["feature"], "toolkit");
  EXPECT_EQ(logged[0]["error"], "a widget lost its parent");
  EXPECT_EQ(logged[1]["feature"], "platform");
  EXPECT_EQ(logged[1]["error"], "late failure");
}

class Level : public services::Notifier<int> {
 public:
  Level() : Notifier(0) {}
  // Gives the test a public way to publish a value through setState.
  void set(int v) { setState(v); }
};

const services::NotifierProvider<Level> levelProvider{"levelProvider",
                                                      [](services::Ref&) { return std::make_shared<Level>(); }};
// Read when the provider builds its value. Changing it notifies nobody, so the test has to call
// invalidate() afterwards.
int gSource = 0;
const services::Provider<int> sourceProvider{"sourceProvider", [](services::Ref&) { return gSource; }};

// A watcher whose callback throws is logged, under the provider's name, and
// the watchers after it still hear of the change, whether a notifier
// published it or an invalidation rebuilt the cell.
TEST_F(ErrorHooksTest, AThrowingWatchIsLoggedAndTheNextWatcherStillHears) {
  installErrorHandlers();
  services::Registry registry;
  QObject context;
  int levels = 0;
  int sources = 0;
  // The throwing watcher is registered before the counting one for each provider, so the second
  // hears the change only if the first one's exception is caught between them.
  registry.watch(levelProvider, &context, [](const int&) { throw std::runtime_error("the view broke"); });
  registry.watch(levelProvider, &context, [&](const int& v) { levels = v; });
  registry.watch(sourceProvider, &context, [](const int&) { throw std::runtime_error("the list broke"); });
  registry.watch(sourceProvider, &context, [&](const int& v) { sources = v; });

  registry.notifier(levelProvider)->set(3);
  EXPECT_EQ(levels, 3) << "the notifier's next watcher";
  gSource = 5;
  registry.invalidate(sourceProvider);
  // Checked without running an event loop, so the rebuild and its callbacks happen inside
  // invalidate().
  EXPECT_EQ(sources, 5) << "the rebuilt cell's next watcher";
  registry.notifier(levelProvider)->set(4);
  EXPECT_EQ(levels, 4) << "the registry goes on after a failure";
  EXPECT_EQ(registry.read(sourceProvider), 5);

  auto logged = lines();
  // One line for each change: set(3), the invalidation and set(4). Registering a watcher does not
  // call it, or there would be more. A watcher that threw stays registered, as the third line
  // shows.
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0]["feature"], "registry-watch");
  EXPECT_EQ(logged[0]["error"], "levelProvider: the view broke");
  EXPECT_EQ(logged[1]["error"], "sourceProvider: the list broke");
  EXPECT_EQ(logged[2]["error"], "levelProvider: the view broke");
}

}  // namespace
}  // namespace vn::diagnostics
