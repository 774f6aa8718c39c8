// A themed window, a registry with demo tools whose slow operations the test
// completes by hand, and finders for keyed widgets and their texts.
#pragma once

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/transcription/mock_transcription_tools.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/util/async/promise.h"
#include "shared/theme/display_settings.h"
#include "tests/support/wait_until.h"

#include <QLabel>
#include <QTest>
#include <QWidget>

#include <stdexcept>

#include <gtest/gtest.h>

namespace vn::transcription {

// Demo tools whose plan, folder, offer and speed-test run can be held back.
class HeldTools : public MockTranscriptionTools {
 public:
  // A gate left unset lets its call through at once. A test that wants to see the waiting state
  // must emplace the gate before the call is made, and complete it later to let the call go on.
  std::optional<async::Promise<std::monostate>> planGate;
  std::optional<async::Promise<std::monostate>> folderGate;
  std::optional<async::Promise<std::monostate>> askGate;
  std::optional<async::Promise<std::monostate>> runGate;
  // Read after the gate, so a held run can still be told to fail while it waits.
  bool runFails = false;
  int modelStateCalls = 0;
  // When unset, an import answers with a default ModelImportResult.
  std::optional<ModelImportResult> importAnswer;
  std::optional<async::Promise<std::monostate>> importGate;

  // Calls still waiting at a gate; the fixture lets them finish before the
  // tools go.
  int held = 0;

  // Holds the calling method until the gate completes. The count goes up before the wait and down
  // after it, so held is the number of calls that are suspended here, which TearDown relies on.
  QCoro::Task<void> pass(const std::optional<async::Promise<std::monostate>>& gate) {
    if (!gate) co_return;
    auto promise = *gate;
    ++held;
    auto waiting = promise.wait();
    co_await std::move(waiting);
    --held;
  }
  // Completes each gate that a test has set. A test may have completed the same gate already, so
  // complete has to accept a second call.
  void openGates() {
    for (auto* gate : {&planGate, &folderGate, &askGate, &runGate, &importGate}) {
      if (*gate) (*gate)->complete({});
    }
  }

  int planCalls = 0;

  bool planFails = false;

  // The call is counted before the gate, so a test can see that it was made while it is still
  // held. The failure flag and the plan are read after the gate, so changes made during the wait
  // take effect.
  QCoro::Task<EnginePlan> enginePlan() override {
    ++planCalls;
    auto passing = pass(planGate);
    co_await std::move(passing);
    if (planFails) throw std::runtime_error("the probe did not answer");
    auto copy = plan;
    co_return copy;
  }
  QCoro::Task<QString> modelFolder() override {
    auto passing = pass(folderGate);
    co_await std::move(passing);
    auto copy = folder;
    co_return copy;
  }
  // Has no gate and answers from the installed set. The counter lets a test tell a fresh read from
  // a reused answer.
  QCoro::Task<ModelFileState> modelState(QString modelId) override {
    ++modelStateCalls;
    co_return ModelFileState{installed.contains(modelId)};
  }
  QCoro::Task<SpeedAsk> speedTestAsk() override {
    ++speedAskCalls;
    auto passing = pass(askGate);
    co_await std::move(passing);
    auto copy = ask;
    co_return copy;
  }
  // Sends no view of its own. Returning or throwing is separate from the progress that a test
  // reports through sendView.
  QCoro::Task<void> runSpeedTest() override {
    ++speedTestRuns;
    auto passing = pass(runGate);
    co_await std::move(passing);
    if (runFails) throw std::runtime_error("the test could not start");
  }
  // Reports half progress before it waits, so with importGate set the import stays at 0.5 for as
  // long as the test needs.
  QCoro::Task<ModelImportResult> importModel(QString path, std::function<void(double)> onProgress) override {
    importedFiles << path;
    onProgress(0.5);
    auto passing = pass(importGate);
    co_await std::move(passing);
    auto copy = importAnswer.value_or(ModelImportResult{});
    co_return copy;
  }
  // The test sends every speed-test view itself, a stop's too.
  void stopSpeedTest() override { ++speedTestStops; }
  void sendView(SpeedTestView view) { sendSpeedView(std::move(view)); }
};

// Records the books that were started without creating a job. watchActive and watch hand out the
// same stream, so a value put on it reaches the watchers of every book.
class Jobs : public repositories::TranscriptionService {
 public:
  bool isAvailable = true;
  QStringList started;
  std::shared_ptr<services::ValueStream<std::optional<repositories::TranscriptionJob>>> stream =
      std::make_shared<services::ValueStream<std::optional<repositories::TranscriptionJob>>>();
  bool available() const override { return isAvailable; }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<services::ValueStream<std::optional<repositories::TranscriptionJob>>> watchActive() override {
    return stream;
  }
  std::shared_ptr<services::ValueStream<std::optional<repositories::TranscriptionJob>>> watch(const QString&) override {
    return stream;
  }
  QCoro::Task<void> start(QString bookId) override {
    started << bookId;
    co_return;
  }
};

// The tools and jobs exist before the registry does, so a test can set gates, answers and flags
// first and then call makeRegistry.
struct TranscriptionFixture : ::testing::Test {
  std::shared_ptr<HeldTools> tools = std::make_shared<HeldTools>();
  std::shared_ptr<Jobs> jobs = std::make_shared<Jobs>();
  std::unique_ptr<services::Registry> registry;
  std::unique_ptr<QWidget> window;

  // The order matters. Held calls are released and awaited while the widgets and tools still
  // exist, then the window goes with its child widgets, and last the registry those widgets were
  // built with.
  void TearDown() override {
    tools->openGates();
    EXPECT_TRUE(test::waitUntil([&] { return tools->held == 0; }));
    window.reset();
    registry.reset();
  }

  // `online`: none keeps the look-up unanswered.
  void makeRegistry(std::optional<bool> online, std::vector<services::Override> more = {}) {
    // The online look-up is either a settled value or stays loading, which lets a test tell
    // "offline" from "not known yet".
    std::vector<services::Override> overrides{
        transcriptionToolsProvider.overrideWithValue(tools),
        repositories::transcriptionServiceProvider.overrideWithValue(jobs),
        repositories::onlineProvider.overrideWith([online](services::Ref&) {
          return std::make_shared<services::FutureNotifier<bool>>(
              online ? services::AsyncValue<bool>::data(*online) : services::AsyncValue<bool>::loading());
        })};
    for (auto& o : more) overrides.push_back(std::move(o));
    registry = std::make_unique<services::Registry>(std::move(overrides));
    window = std::make_unique<QWidget>();
    desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    theme::provideDisplaySettings(window.get(), {false, false});
    window->resize(720, 640);
    window->show();
  }

  // Looks up by object name and skips widgets hidden within the window. A null result therefore
  // means absent or hidden, which is what the tests mean by "not shown". If several share a key,
  // the first visible one is returned.
  QWidget* keyed(const QString& key) const {
    for (QWidget* w : window->findChildren<QWidget*>(key)) {
      if (w->isVisibleTo(window.get())) return w;
    }
    return nullptr;
  }
  // The texts of the labels inside a keyed widget (or the label itself).
  QStringList textsOf(const QString& key) const {
    // A missing widget gives an empty list, so a comparison fails with a readable message. Labels
    // below the widget are included without a visibility check.
    QStringList out;
    QWidget* w = keyed(key);
    if (!w) return out;
    if (auto* label = qobject_cast<QLabel*>(w)) out << label->text();
    for (QLabel* label : w->findChildren<QLabel*>()) out << label->text();
    return out;
  }
  // False also covers a missing widget and one that is not a VnPressable, so a test for "disabled"
  // should first check that the widget exists.
  bool actionable(const QString& key) const {
    auto* pressable = dynamic_cast<kit::VnPressable*>(keyed(key));
    return pressable && pressable->isActionable();
  }
  void click(const QString& key) const {
    QWidget* w = keyed(key);
    // ASSERT leaves this helper and not the test that called it, so the test goes on after a
    // missing key with the failure recorded.
    ASSERT_NE(w, nullptr) << key.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
};

}  // namespace vn::transcription
