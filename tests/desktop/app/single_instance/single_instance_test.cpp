// The single-instance hand-over over a real in-process channel with a fake
// host end: the start-up files, "ready", each forward, failures, and the
// provider's open action reaching the Add audiobook dialog and the add flow.
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/app/host_messenger.h"
#include "desktop/app/single_instance/single_instance_bridge.h"
#include "desktop/services/add/add_controller.h"
#include "desktop/app/host_hand_over.h"
#include "desktop/state/navigation.h"
#include "host/embedding/engine_api.h"
#include "host/embedding/message_transport.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/path_source.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/channels/fake_host_channel.h"

namespace {

using namespace vn;
using namespace vn::singleinstance;
using diagnostics::AppLog;
using embedding::ChannelList;
using embedding::ChannelValue;
using embedding::MethodCall;
using embedding::MethodChannel;
using embedding::MethodResponse;
using embedding::MethodResult;

// The debug lines written while it lives.
class DebugLines {
 public:
  // A handler passed to qInstallMessageHandler is a plain function pointer, so the lambda can't
  // capture `this` and finds the live object through the static current_. Messages of other types
  // are dropped while the object lives, because the previous handler is not called. Keep one
  // instance alive at a time: there is a single current_, and the destructor sets it to null.
  DebugLines() {
    current_ = this;
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtDebugMsg && current_) current_->lines.push_back(text);
    });
  }
  ~DebugLines() {
    // The old handler goes back before current_ is cleared, so later messages no longer reach this
    // object.
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  QStringList lines;

 private:
  static inline DebugLines* current_ = nullptr;
  QtMessageHandler previous_;
};

// Members are built in declaration order and some depend on earlier ones: log_ writes below dir_,
// and host_ is constructed from the host end of transport_. Keep that order when adding fields.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.emplace(dir_.path());
    // startupFiles() outlives a single test, so it is emptied on both sides of each test; a path
    // left behind would show up in the next start.
    startupFiles().clear();
  }
  void TearDown() override {
    startupFiles().clear();
    log_.reset();
  }
  // The titles of the add flow's one-by-one adds, in the order they start,
  // while `context` lives.
  QStringList& followAdds(services::Registry& registry, QObject* context) {
    // Each AddImporting state delivered appends one title. The caller gets a reference to the
    // fixture's list, so it sees later titles without asking again.
    registry.watch(add::addControllerProvider, context, [this](const add::AddState& s) {
      if (const auto* importing = add::stateAs<add::AddImporting>(s)) added_ << importing->title;
    });
    return added_;
  }
  QStringList added_;
  OpenAction recorder() {
    return [this](QStringList paths) -> QCoro::Task<void> {
      // The paths are recorded before the throw, so an open that fails still shows in `opened`.
      // The co_return below makes this lambda a coroutine, which puts the exception in the
      // returned task for whoever awaits it.
      opened.push_back(paths);
      if (failOpen) throw std::runtime_error("the add flow is broken");
      co_return;
    };
  }
  std::vector<std::string> loggedFeatures() {
    std::vector<std::string> out;
    // A line without a feature adds an empty string instead of being skipped, so an unexpected log
    // line still breaks a comparison with an empty list.
    for (const auto& line : vn::test::appLogLines(dir_.path())) out.push_back(line.value("feature", ""));
    return out;
  }

  QTemporaryDir dir_;
  std::optional<test::ScopedAppLog> log_;
  embedding::MessageTransport transport_;
  vn::test::FakeHostChannel host_{transport_.hostEnd(), QString::fromLatin1(embedding::kInstanceChannel), "ready"};
  std::vector<QStringList> opened;
  bool failOpen = false;
};

TEST(FilesFromArgs, KeepsEveryNonEmptyArgumentNotBeginningWithADash) {
  // Of seven arguments three survive. The leading dash alone decides, so "-/looks/like/a/path" is
  // dropped although it resembles a path, while the repeated "/books/a.m4b" stays twice and the
  // order is kept.
  EXPECT_EQ(filesFromArgs({"-x", "", "/books/a.m4b", "--word", "-/looks/like/a/path", "C:\\b c\\d.mp3", "/books/a.m4b"}),
            (QStringList{"/books/a.m4b", "C:\\b c\\d.mp3", "/books/a.m4b"}));
  EXPECT_EQ(filesFromArgs({}), QStringList{});
}

TEST_F(SingleInstanceTest, StartOpensTheCommandLineFilesThenTheQueuedOnesAsOneList) {
  struct Case {
    const char* what;
    QStringList startup;
    // An empty optional leaves the fake host without an answer for "ready", which differs from a
    // success carrying null.
    std::optional<MethodResponse> ready;
    std::vector<QStringList> opened;
    QStringList debug;
    std::vector<std::string> logged;
  };
  // In each row command-line files come first and queued ones follow in the same single open.
  // Entries that are not text are skipped: 7 and "/fwd/d.m4b" give one file. With nothing to open,
  // neither the action nor the debug line happens. A missing handler is not logged, while an error
  // answer is logged under "single instance: ready"; both still open the command-line files.
  const std::vector<Case> cases = {
      {"files and two forwards",
       {"/cmd/a.m4b"},
       MethodResponse::success(ChannelValue::fromTexts({"/fwd/b.mp3", "/fwd/c.varnolet"})),
       {{"/cmd/a.m4b", "/fwd/b.mp3", "/fwd/c.varnolet"}},
       {"single-instance: request with 3 file(s)"},
       {}},
      {"no files at all", {}, MethodResponse::success(ChannelList{}), {}, {}, {}},
      {"a number among the queued paths",
       {},
       MethodResponse::success(ChannelList{ChannelValue(7), ChannelValue("/fwd/d.m4b")}),
       {{"/fwd/d.m4b"}},
       {"single-instance: request with 1 file(s)"},
       {}},
      {"null for the queue", {"/cmd/a.m4b"}, MethodResponse::success(), {{"/cmd/a.m4b"}},
       {"single-instance: request with 1 file(s)"}, {}},
      {"no host handler", {"/cmd/a.m4b", "/cmd/b.m4b"}, std::nullopt, {{"/cmd/a.m4b", "/cmd/b.m4b"}},
       {"single-instance: request with 2 file(s)"}, {}},
      {"an error answer", {"/cmd/a.m4b"}, MethodResponse::error("busy", "not now"), {{"/cmd/a.m4b"}},
       {"single-instance: request with 1 file(s)"}, {"single instance: ready"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is reset, its file deleted and logging started again, so loggedFeatures() sees just
    // the lines of the current row.
    AppLog::resetForTests();
    QFile::remove(dir_.filePath("diagnostics/app.log.ndjson"));
    test::await(AppLog::init(*log_->paths()));
    opened.clear();
    host_.calls.clear();
    host_.answer(c.ready);
    // The list must be filled before start(), which reads and empties it.
    startupFiles() = c.startup;
    SingleInstanceBridge bridge(transport_.appEnd(), recorder());
    // Capturing begins just before start(), so debug output from the set-up is not counted.
    DebugLines debug;
    test::await(bridge.start());
    // Emptied by start(), so the same files can't be opened a second time from this list.
    EXPECT_TRUE(startupFiles().isEmpty());
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(debug.lines, c.debug);
    if (c.ready) {
      EXPECT_EQ(host_.methods(), QStringList{"ready"});
    }
    EXPECT_EQ(loggedFeatures(), c.logged);
    bridge.stop();
  }
}

TEST_F(SingleInstanceTest, EachForwardIsHandledAndAnsweredWithNull) {
  // An empty queue makes start() open nothing, so what `opened` holds afterwards comes from the
  // forwards.
  host_.answer(MethodResponse::success(ChannelList{}));
  SingleInstanceBridge bridge(transport_.appEnd(), recorder());
  test::await(bridge.start());
  struct Case {
    const char* what;
    ChannelValue argument;
    std::vector<QStringList> opened;
    QString debug;
  };
  // A forward writes its debug line even with 0 files, unlike the start, which stays silent then.
  // The open action is still not called for an empty list or null, and a bool beside a path is
  // left out of the count.
  const std::vector<Case> cases = {
      {"two paths", ChannelValue::fromTexts({"/x/a.m4b", "/x/b.m4b"}), {{"/x/a.m4b", "/x/b.m4b"}},
       "single-instance: request with 2 file(s)"},
      {"a path and a bool", ChannelList{ChannelValue("/x/c.m4b"), ChannelValue(true)}, {{"/x/c.m4b"}},
       "single-instance: request with 1 file(s)"},
      {"an empty list", ChannelList{}, {}, "single-instance: request with 0 file(s)"},
      {"null", ChannelValue(), {}, "single-instance: request with 0 file(s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opened.clear();
    DebugLines debug;
    const MethodResponse answer = host_.send("openFiles", c.argument);
    EXPECT_TRUE(answer.isSuccess());
    EXPECT_TRUE(answer.value.isNull());
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(debug.lines, QStringList{c.debug});
  }
  // A method other than "openFiles" is also answered with a null success, not with "not
  // implemented".
  const MethodResponse other = host_.send("focus", ChannelValue(1));
  EXPECT_TRUE(other.isSuccess() && other.value.isNull());
}

TEST_F(SingleInstanceTest, AFailedOpenIsTheForwardsErrorAndLaterForwardsStillWork) {
  host_.answer(MethodResponse::success(ChannelList{}));
  SingleInstanceBridge bridge(transport_.appEnd(), recorder());
  test::await(bridge.start());
  // The flag is read each time the action runs, so flipping it changes the action the bridge
  // already holds.
  failOpen = true;
  const MethodResponse failed = host_.send("openFiles", ChannelValue::fromTexts({"/x/a.m4b"}));
  ASSERT_TRUE(failed.isError());
  EXPECT_TRUE(failed.errorMessage.contains("the add flow is broken"));
  failOpen = false;
  EXPECT_TRUE(host_.send("openFiles", ChannelValue::fromTexts({"/x/b.m4b"})).isSuccess());
  // Both lists appear because recorder() stores the paths before it throws; the second one shows
  // that the handler survived the failure.
  EXPECT_EQ(opened, (std::vector<QStringList>{{"/x/a.m4b"}, {"/x/b.m4b"}}));
}

TEST_F(SingleInstanceTest, AfterStopForwardsFindNoHandler) {
  host_.answer(MethodResponse::success(ChannelList{}));
  SingleInstanceBridge bridge(transport_.appEnd(), recorder());
  test::await(bridge.start());
  bridge.stop();
  // "Not implemented" is the answer of a channel without a handler, which tells a removed handler
  // apart from one that failed.
  EXPECT_TRUE(host_.send("openFiles", ChannelValue::fromTexts({"/x/a.m4b"})).isNotImplemented());
  EXPECT_TRUE(opened.empty());
}

bool addDone(services::Registry& registry) {
  // stateAs gives a null pointer when the controller is in some other state.
  return add::stateAs<add::AddDone>(registry.read(add::addControllerProvider)) != nullptr;
}

TEST_F(SingleInstanceTest, TheProviderOpensTheAddDialogWithoutThePickerAndHandsThePathsOver) {
  host_.answer(MethodResponse::success(ChannelValue::fromTexts({"/fwd/b.mp3"})));
  startupFiles() = {"/cmd/a.m4b"};
  // The deleter does nothing because transport_ owns its app end; a normal deleter would destroy
  // an object the pointer does not own.
  std::shared_ptr<embedding::Messenger> messenger(&transport_.appEnd(), [](embedding::Messenger*) {});
  services::Registry registry({app::hostMessengerProvider.overrideWithValue(messenger),
                               repositories::demoLibraryDelayProvider.overrideWithValue(std::chrono::milliseconds(0))});
  QObject context;
  // Following starts before the bridge provider is first watched, so the titles of the first
  // hand-over can't be missed.
  QStringList& added = followAdds(registry, &context);
  registry.watch(app::singleInstanceBridgeProvider, &transport_,
                 [](const std::shared_ptr<SingleInstanceBridge>&) {});
  // The hand-over runs through the event loop, so the test keeps it turning for up to 5 seconds
  // instead of checking at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return addDone(registry); }, 5000));
  EXPECT_EQ(added, (QStringList{"a.m4b", "b.mp3"})) << "the demo library adds them one by one, in order";
  const state::ModalState modal = registry.read(state::modalProvider);
  ASSERT_TRUE(modal);
  const auto* request = std::get_if<state::AddAudiobookModalRequest>(modal.get());
  ASSERT_NE(request, nullptr);
  // The paths are already known, so the dialog request must not ask for the file picker.
  EXPECT_FALSE(request->pick);

  EXPECT_TRUE(host_.send("openFiles", ChannelValue::fromTexts({"/fwd/c.m4b"})).isSuccess());
  // AddDone may still be left from the first hand-over, so the wait also needs the third title
  // before it can end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return added.size() == 3 && addDone(registry); }, 5000));
  EXPECT_EQ(added.back(), "c.m4b");

  // Disposing the provider stops the bridge.
  registry.invalidate(app::singleInstanceBridgeProvider);
  // Events still pending are delivered here, while the registry and context exist.
  QCoreApplication::processEvents();
}

TEST_F(SingleInstanceTest, WithoutAHostTheProviderStillOpensTheCommandLineFiles) {
  startupFiles() = {"/cmd/a.m4b"};
  // The messenger provider is not overridden here, unlike in the test above, so no channel to the
  // fake host is set up.
  services::Registry registry({repositories::demoLibraryDelayProvider.overrideWithValue(std::chrono::milliseconds(0))});
  QObject context;
  QStringList& added = followAdds(registry, &context);
  registry.read(app::singleInstanceBridgeProvider);
  ASSERT_TRUE(QTest::qWaitFor([&] { return addDone(registry); }, 5000));
  EXPECT_EQ(added, QStringList{"a.m4b"});
  // Running without a host is an ordinary case and leaves no log entry.
  EXPECT_TRUE(loggedFeatures().empty());
}

}  // namespace
