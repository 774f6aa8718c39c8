// The download controller over a real manager and the TLS test server: its
// state table, the background entry, the notification, and waiters that
// only their own model completes.
#include "shared/core/background/background_progress_controller.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/notifications/notification_service.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/core/whisper/models/model_download_controller.h"
#include "tests/shared/core/whisper/model_download_support.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <gtest/gtest.h>

namespace vn::whisper {
namespace {

using test::ScriptedAnswer;

// Runs a ModelDownloadController over a real ModelManager whose sources come from DownloadFixture,
// with background entries that draw nothing and preferences held in memory. A test scripts the
// server with serve(), calls waitFor(), start() or ensureInstalled(), and turns the event loop
// until state() shows the moment it needs. Server, controller and test share one thread, so checks
// made between two waits see a download standing still. serve() has to come before a download,
// because it fills the address list the sources hand out.
class NoDisplay : public background::BackgroundProgressDisplay {
 public:
  void show(const background::BgJob&, int) override {}
  void stop() override {}
};

class ControllerTest : public DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    log_.emplace(dir_.filePath(QStringLiteral("support")));
  }
  void TearDown() override {
    // log_ is declared after controller_, so the destructor alone would drop the log first.
    // Resetting both here turns that order round, and the controller never outlives the log it may
    // write to.
    controller_.reset();
    log_.reset();
  }
  ModelDownloadController& controller() {
    // Built on first use, so a test can still set preferences and plant files before the
    // controller exists. The sources read the fixture's addresses through a callback, so a serve()
    // made later counts as well.
    if (!controller_) {
      controller_ = std::make_shared<ModelDownloadController>(std::make_shared<ModelManager>(sources()), background_,
                                                              std::make_shared<notifications::NotificationService>(prefs_));
    }
    return *controller_;
  }
  const ModelDownloadState& state() { return controller().state(); }
  // Serves a tiny model that arrives in slow pieces, so a test can act while it runs: the pieces
  // go out on this thread's event loop, so none goes while a test acts between two waits.
  static ScriptedAnswer slowly() {
    ScriptedAnswer a = whole();
    // 10000 bytes in pieces of 500 make 20 pieces, which at 10 ms each keep the download running
    // for about 0.2 s.
    a.pieceBytes = 500;
    a.pieceDelayMs = 10;
    return a;
  }
  bool finished() { return !state().downloading && (state().installed || state().error); }
  // Waits for `model`, keeping the answer or the failure's text.
  QCoro::Task<void> waitInto(EngineModel model, std::optional<EngineModel>* answer,
                             std::optional<QString>* failure = nullptr) {
    // A failed wait ends here, so the task completes normally and the test reads the outcome from
    // its own variables. The task writes through these pointers, so the variables are declared
    // before it and outlive it.
    try {
      *answer = co_await controller().waitFor(model);
    } catch (const ModelDownloadError& e) {
      if (failure) *failure = QString::fromUtf8(e.what());
    }
  }

  std::shared_ptr<prefs::PreferenceStore> prefs_ = prefs::PreferenceStore::inMemory();
  std::shared_ptr<background::BackgroundProgressController> background_ =
      std::make_shared<background::BackgroundProgressController>(std::make_shared<clock::ManualClock>(),
                                                                 std::make_shared<NoDisplay>(),
                                                                 [] { return QStringLiteral("Varnolet"); });
  std::shared_ptr<ModelDownloadController> controller_;
  std::optional<test::ScopedAppLog> log_;
};

TEST_F(ControllerTest, StartsIdle) {
  // Asking for the state builds the controller, so this also shows that building one starts no
  // download.
  EXPECT_EQ(state(), ModelDownloadState{});
  EXPECT_EQ(ModelDownloadController::backgroundId(EngineModel::turbo), "model:turbo");
}

TEST_F(ControllerTest, ADownloadRunsToInstalled) {
  serve([](const test::ReceivedRequest&) { return slowly(); });
  // A QCoro task runs at once up to its first suspension, so the wait starts the download by
  // itself. The task is kept and awaited only after the checks in mid-download.
  auto waiter = controller().waitFor(EngineModel::tiny);
  ASSERT_TRUE(waitUntil([&] { return state().downloading && state().receivedBytes > 0; }));
  EXPECT_EQ(state().model, EngineModel::tiny);
  EXPECT_EQ(state().totalBytes, kSize);
  // The pointer is used only until the loop turns again, since the entry is gone once the download
  // has ended.
  const background::BgJob* job = background_->job("model:tiny");
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->kind, background::BgKind::model);
  EXPECT_EQ(job->title, "Tiny");
  EXPECT_EQ(job->route, "/home");
  EXPECT_TRUE(job->cancelAction);
  EXPECT_TRUE(job->onRetry);

  EXPECT_EQ(test::await(std::move(waiter)), EngineModel::tiny);
  // In order: model, downloading, fraction, received, total, installed, error.
  EXPECT_EQ(state(), (ModelDownloadState{EngineModel::tiny, false, 1.0, kSize, kSize, true, std::nullopt}));
  EXPECT_EQ(background_->job("model:tiny"), nullptr);
  EXPECT_TRUE(QFile::exists(target()));
}

TEST_F(ControllerTest, AFailureShowsTheCatalogueTextAndFailsTheWaiters) {
  // German keeps the two texts apart: the state shows the translated one, while the exception and
  // the log carry the raw "HTTP 500".
  test::await(prefs_->setString(QStringLiteral("app_locale"), QStringLiteral("de")));
  serve([](const test::ReceivedRequest&) { return ScriptedAnswer(500, {}, "down"); });
  try {
    test::await(controller().waitFor(EngineModel::tiny));
    FAIL() << "the wait should fail";
  } catch (const ModelDownloadError& e) {
    EXPECT_STREQ(e.what(), "HTTP 500") << "the raw text";
  }
  EXPECT_FALSE(state().downloading);
  EXPECT_EQ(state().error, "Download fehlgeschlagen");
  EXPECT_FALSE(state().installed);
  const background::BgJob* job = background_->job("model:tiny");
  EXPECT_TRUE(job == nullptr || job->onRetry) << "marked failed with a retry";
  // The log is written in the background, so without this wait the file could be read before the
  // line is in it.
  diagnostics::AppLog::waitForWrites();
  QFile log(*diagnostics::AppLog::filePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray lines = log.readAll();
  EXPECT_TRUE(lines.contains("\"feature\":\"model-download\"")) << lines.toStdString();
  EXPECT_TRUE(lines.contains("model=tiny HTTP 500")) << lines.toStdString();
}

TEST_F(ControllerTest, AnInstalledModelAnswersAtOnceAndStartsNothing) {
  serve([](const test::ReceivedRequest&) { return whole(); });
  // Installed is judged by length, more than half the nominal size, so the 10000 served bytes
  // would not count. The padding brings the file to 20 MiB.
  write(target(), modelBytes().leftJustified(20 * 1048576, '\0'));
  EXPECT_EQ(test::await(controller().waitFor(EngineModel::tiny)), EngineModel::tiny);
  // Gives a request sent by mistake the time to reach the server before the count is checked.
  settle();
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_EQ(state(), ModelDownloadState{});
}

TEST_F(ControllerTest, StartingTheRunningModelAgainChangesNothing) {
  serve([](const test::ReceivedRequest&) { return slowly(); });
  test::await(controller().start(EngineModel::tiny));
  ASSERT_TRUE(waitUntil([&] { return state().receivedBytes > 0; }));
  test::await(controller().start(EngineModel::tiny));
  ASSERT_TRUE(waitUntil([&] { return finished(); }));
  EXPECT_TRUE(state().installed);
  // A restart by the second start() would have shown up as a second request.
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST_F(ControllerTest, CancelLeavesWaitersPendingUntilALaterDownload) {
  serve([](const test::ReceivedRequest&) { return slowly(); });
  std::optional<EngineModel> got;
  auto waiter = waitInto(EngineModel::tiny, &got);
  ASSERT_TRUE(waitUntil([&] { return state().receivedBytes > 0; }));
  test::await(controller().cancel());
  EXPECT_FALSE(state().downloading);
  EXPECT_EQ(state().error, std::nullopt);
  EXPECT_EQ(background_->job("model:tiny"), nullptr);
  EXPECT_TRUE(QFile::exists(part())) << "a stopped download keeps its part";
  settle();
  EXPECT_FALSE(got.has_value()) << "still waiting";

  // The first wait was never repeated: a plain start() of the same model is enough to complete it.
  test::await(controller().start(EngineModel::tiny));
  ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
  EXPECT_EQ(*got, EngineModel::tiny);
  // The Range header shows that the new download went on from the kept part.
  EXPECT_TRUE(server_->requests().back().header("range").startsWith("bytes="));
}

TEST_F(ControllerTest, AWaiterIsCompletedOnlyByItsOwnModel) {
  serve([](const test::ReceivedRequest&) { return slowly(); });
  std::optional<EngineModel> tiny;
  std::optional<EngineModel> base;
  auto waitTiny = waitInto(EngineModel::tiny, &tiny);
  ASSERT_TRUE(waitUntil([&] { return state().receivedBytes > 0; }));
  // A second model replaces the running download.
  auto waitBase = waitInto(EngineModel::base, &base);
  ASSERT_TRUE(waitUntil([&] { return base.has_value(); }));
  // Checked as soon as base ends, while the slow second run for tiny still has pieces to come.
  EXPECT_FALSE(tiny.has_value()) << "base finishing does not answer a wait for tiny";
  // The fixture gives the same address and expectation for each model, so base installs from the
  // same bytes under its own name.
  EXPECT_TRUE(QFile::exists(inFolder("ggml-base.en-q5_1.bin")));
  // Then the controller goes back to the model that is still waited for.
  ASSERT_TRUE(waitUntil([&] { return tiny.has_value(); }));
  EXPECT_TRUE(QFile::exists(target()));
}

TEST_F(ControllerTest, EnsureInstalledFromTheAssets) {
  write(dir_.filePath("bundle/assets/models/ggml-tiny.en-q5_1.bin"), modelBytes().leftJustified(20 * 1048576, '\0'));
  test::await(controller().ensureInstalled(EngineModel::tiny));
  // Installed, yet with fraction and byte counts at 0, because the file was copied and no download
  // ran.
  EXPECT_EQ(state(), (ModelDownloadState{EngineModel::tiny, false, 0.0, 0, 0, true, std::nullopt}));
  EXPECT_TRUE(QFile::exists(target()));
}

TEST_F(ControllerTest, EnsureInstalledStartsTheDownloadOtherwise) {
  serve([](const test::ReceivedRequest&) { return whole(); });
  test::await(controller().ensureInstalled(EngineModel::tiny));
  // ensureInstalled() returns once the download is started, not when it is done, so the end needs
  // a wait of its own.
  EXPECT_TRUE(state().downloading);
  ASSERT_TRUE(waitUntil([&] { return finished(); }));
  EXPECT_TRUE(state().installed);
}

TEST_F(ControllerTest, DisposeFailsEveryWaiter) {
  serve([](const test::ReceivedRequest&) { return slowly(); });
  std::optional<EngineModel> answer;
  std::optional<QString> failure;
  // The failure pointer is needed here: without it waitInto() would swallow the exception and
  // leave nothing to wait for.
  auto waiter = waitInto(EngineModel::tiny, &answer, &failure);
  ASSERT_TRUE(waitUntil([&] { return state().receivedBytes > 0; }));
  controller().dispose();
  ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
  EXPECT_EQ(*failure, "controller disposed");
  settle();
  EXPECT_FALSE(QFile::exists(target()));
}

}  // namespace
}  // namespace vn::whisper
