// The speed card and the model files card, shown offscreen over demo tools.
#include "desktop/features/transcription/transcription_settings_cards.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/features/transcription/transcription_copy.h"
#include "tests/desktop/features/transcription/transcription_fixture.h"

#include <QVBoxLayout>

namespace vn::transcription {
namespace {

// Gives each phase the same model, device, count and progress, so that a difference on the card
// comes from the phase or the trouble alone. Tests also use it to work out the expected status
// text.
SpeedTestView viewOf(SpeedTestPhase phase, std::optional<SpeedTestTrouble> trouble = std::nullopt) {
  SpeedTestView v;
  v.phase = phase;
  v.progress = 0.4;
  v.model = QStringLiteral("large");
  v.onProcessor = true;
  v.pieces = 2;
  v.trouble = trouble;
  return v;
}

// Call makeRegistry before show, which uses both the registry and the window. The window is the
// card's parent and deletes it, so the pointer here owns nothing and is not valid after TearDown.
struct SpeedCardTest : TranscriptionFixture {
  SpeedCard* card = nullptr;
  void show() {
    card = new SpeedCard(*registry, window.get());
    card->resize(600, 300);
    card->show();
  }
};

TEST_F(SpeedCardTest, ResultAreaFollowsThePlanAndTheSavedResult) {
  // The gate must be in place before the card is made, or the plan would arrive at once and the
  // checking state could not be seen.
  tools->planGate.emplace();
  makeRegistry(true);
  show();
  EXPECT_NE(keyed("speed-card"), nullptr);
  EXPECT_TRUE(textsOf("speed-card").contains("Speed on this PC"));
  // No saved result while the plan loads: the area stays empty.
  EXPECT_NE(keyed("speed-checking"), nullptr);
  EXPECT_EQ(keyed("speed-none"), nullptr);
  tools->planGate->complete({});
  // The card changes when the held call resumes, so the test waits for the widget instead of
  // checking straight after complete.
  ASSERT_TRUE(test::waitUntil([&] { return keyed("speed-none") != nullptr; }));
  EXPECT_EQ(textsOf("speed-none"), QStringList{"Not measured yet."});
  EXPECT_TRUE(actionable("run-speed-test"));
}

// The ten hour line is 600 minutes divided by the speed: 600 / 12 is 50 minutes, and 600 / 4.3 is
// about 139.5, which the quarter hour step turns into 2 h 15 min. The speed drops an empty
// decimal, so 12.0 shows as 12.
TEST_F(SpeedCardTest, SavedResultLines) {
  tools->result = SpeedResultView{12.0, QStringLiteral("turbo"), false, QStringLiteral("NVIDIA GeForce GTX 1650"), 3, false};
  makeRegistry(true);
  show();
  EXPECT_EQ(textsOf("speed-result"), (QStringList{"12\u00d7 real time", "A 10 hour book takes about 50 min.",
                                                  "3 at once on NVIDIA GeForce GTX 1650"}));
  EXPECT_EQ(textsOf("speed-times"), QStringList{"12\u00d7 real time"});
  EXPECT_EQ(textsOf("speed-ten-hours"), QStringList{"A 10 hour book takes about 50 min."});
  EXPECT_EQ(textsOf("speed-setup"), QStringList{"3 at once on NVIDIA GeForce GTX 1650"});
  tools->result = SpeedResultView{4.3, QStringLiteral("large"), true, {}, 1, false};
  // The saved result is changed behind the card's back, and the done view makes the card read it
  // again. The check follows without a wait, so this has to happen during the call.
  tools->sendView(viewOf(SpeedTestPhase::done));
  const QString small = TranscriptionCopy::modelName(QStringLiteral("large"));
  EXPECT_EQ(textsOf("speed-result"), (QStringList{"4.3\u00d7 real time", "A 10 hour book takes about 2 h 15 min.",
                                                  small + " model on the processor"}));
}

// Follows the card through its two states. It is starting from the press until the first view
// arrives, and watching from that view until one reports the end. runGate keeps the run call open
// all the while.
TEST_F(SpeedCardTest, RunFollowsTheTestToItsTrouble) {
  tools->runGate.emplace();
  makeRegistry(true);
  show();
  click("run-speed-test");
  EXPECT_EQ(tools->speedTestRuns, 1);
  EXPECT_TRUE(card->starting());
  // Between the press and the first report the button is disabled.
  EXPECT_FALSE(actionable("run-speed-test"));
  // The first report ends the starting state, even though the run call has not returned.
  tools->sendView(viewOf(SpeedTestPhase::trying));
  EXPECT_FALSE(card->starting());
  EXPECT_TRUE(card->watching());
  EXPECT_NE(keyed("speed-progress"), nullptr);
  EXPECT_TRUE(textsOf("speed-card").contains(*TranscriptionCopy::speedStatus(viewOf(SpeedTestPhase::trying))));
  // Stopping just counts the call in these tools. The card keeps watching until a view tells it
  // that the test is over, which the test sends itself.
  click("stop-speed-test");
  EXPECT_EQ(tools->speedTestStops, 1);
  tools->sendView(viewOf(SpeedTestPhase::failed, SpeedTestTrouble::busy));
  EXPECT_FALSE(card->watching());
  EXPECT_EQ(textsOf("speed-problem"), QStringList{"A transcription is running. Try again when it has finished."});
  EXPECT_EQ(keyed("speed-progress"), nullptr);
  // Now the run call returns as well, after the trouble has been shown, and the button has to
  // become usable again.
  tools->runGate->complete({});
  ASSERT_TRUE(test::waitUntil([&] { return actionable("run-speed-test"); }));
  // A failed view of a test the card does not follow changes nothing.
  tools->sendView(viewOf(SpeedTestPhase::failed, SpeedTestTrouble::stopped));
  // The text about the running transcription must stay. Had the late view been taken, its stopped
  // trouble would have replaced busy.
  EXPECT_EQ(textsOf("speed-problem"), QStringList{"A transcription is running. Try again when it has finished."});
}

TEST_F(SpeedCardTest, UnavailableTranscriptionDisablesTheRun) {
  jobs->isAvailable = false;
  makeRegistry(true);
  show();
  // actionable is also false for a missing button, so this check makes sure that the next one
  // really means "disabled".
  ASSERT_NE(keyed("run-speed-test"), nullptr);
  EXPECT_FALSE(actionable("run-speed-test"));
}

// The saved result already carries the "could not finish" sentence. When a new run fails the same
// way, the card records the trouble but must not show the sentence a second time under
// speed-problem.
TEST_F(SpeedCardTest, ResultWithoutSetupHidesTheCouldNotFinishTrouble) {
  tools->result = SpeedResultView{0, {}, false, {}, 0, true};
  tools->runFails = true;
  makeRegistry(true);
  show();
  EXPECT_EQ(textsOf("speed-could-not-finish"), QStringList{"The test could not finish."});
  click("run-speed-test");
  // Waits on the card's own state and not on a widget, because here the expected outcome is that
  // no new widget appears.
  ASSERT_TRUE(test::waitUntil([&] { return card->trouble() == SpeedTestTrouble::couldNotFinish; }));
  EXPECT_EQ(keyed("speed-problem"), nullptr);
  EXPECT_EQ(textsOf("speed-could-not-finish"), QStringList{"The test could not finish."});
}

// Here there is no saved result to carry the message, so the same failure must appear under
// speed-problem. A run call that throws before any view also has to end the starting state, or the
// button would stay disabled.
TEST_F(SpeedCardTest, FailedRunCallShowsCouldNotFinish) {
  tools->runFails = true;
  makeRegistry(true);
  show();
  click("run-speed-test");
  ASSERT_TRUE(test::waitUntil([&] { return keyed("speed-problem") != nullptr; }));
  EXPECT_EQ(textsOf("speed-problem"), QStringList{"The test could not finish."});
  EXPECT_FALSE(card->starting());
  EXPECT_TRUE(actionable("run-speed-test"));
}

struct ModelFilesTest : TranscriptionFixture {
  ModelFilesCard* card = nullptr;
  std::optional<QString> picked;
  int picks = 0;
  // The picker reads picked when it is called, so a test can change the answer between two clicks.
  // Leaving it unset acts as a cancelled dialog, and picks shows that the dialog was asked for at
  // all.
  void makeWithPicker(std::optional<bool> online) {
    makeRegistry(online, {modelFilePickerProvider.overrideWithValue([this]() -> QCoro::Task<std::optional<QString>> {
      ++picks;
      auto copy = picked;
      co_return copy;
    })});
  }
  void show() {
    card = new ModelFilesCard(*registry, window.get());
    card->resize(700, 500);
    card->show();
  }
};

// The row has its own waiting state while the folder is held. The offline sentence belongs to the
// same label as the explanation, so both are checked as one text.
TEST_F(ModelFilesTest, FolderRowWaitsForTheFolderAndTellsWhenOffline) {
  tools->folderGate.emplace();
  makeWithPicker(false);
  show();
  EXPECT_TRUE(textsOf("model-files-intro").first().startsWith(
      "The first transcription downloads its model once from Hugging Face (huggingface.co). After that"));
  EXPECT_TRUE(textsOf("model-folder").contains("Looking for the model folder"));
  EXPECT_NE(keyed("model-folder-ring"), nullptr);
  tools->folderGate->complete({});
  ASSERT_TRUE(test::waitUntil([&] { return textsOf("model-folder").contains(tools->folder); }));
  EXPECT_TRUE(textsOf("model-folder").contains("Where the models are kept. You are offline."));
  EXPECT_TRUE(textsOf("model-import-row").contains("Import a model file"));
}

TEST_F(ModelFilesTest, UnansweredOnlineCheckIsNotOffline) {
  makeWithPicker(std::nullopt);
  show();
  ASSERT_TRUE(test::waitUntil([&] { return textsOf("model-folder").contains(tools->folder); }));
  // contains on a string list compares whole entries, so this also proves that "You are offline."
  // was not added while the look-up is still loading.
  EXPECT_TRUE(textsOf("model-folder").contains("Where the models are kept."));
}

// The id "large" goes with the label "Small", which is why the result line names a Small model.
TEST_F(ModelFilesTest, ImportOfACorrectFileReadsTheModelStateAgain) {
  picked = QStringLiteral("ggml-small.en-q5_1.bin");
  tools->importGate.emplace();
  ModelImportResult ok;
  ok.row = EngineCatalog::byId(QStringLiteral("large"));
  tools->importAnswer = ok;
  makeWithPicker(true);
  show();
  QObject keepAlive;
  // Watching keeps the model state in use, so its first read can be counted. After the import the
  // count must reach 2, which shows that the state was read again and the old answer was not kept.
  registry->watch(modelStateProvider(QStringLiteral("large")), &keepAlive, [](const auto&) {});
  ASSERT_TRUE(test::waitUntil([&] { return tools->modelStateCalls == 1; }));
  click("import-model");
  // 0.5 is what the demo tools report before they stop at importGate, so the progress row and the
  // busy button can be checked without a race.
  ASSERT_TRUE(test::waitUntil([&] { return card->importProgress() == 0.5; }));
  EXPECT_NE(keyed("import-progress"), nullptr);
  EXPECT_TRUE(textsOf("import-progress").contains("Copying the model file"));
  EXPECT_TRUE(dynamic_cast<kit::VnButtonBase*>(keyed("import-model"))->busy());
  tools->importGate->complete({});
  ASSERT_TRUE(test::waitUntil([&] { return card->resultText().has_value(); }));
  EXPECT_EQ(textsOf("import-result"), QStringList{"Small model is on this PC."});
  EXPECT_FALSE(card->failed());
  EXPECT_EQ(keyed("import-progress"), nullptr);
  EXPECT_TRUE(test::waitUntil([&] { return tools->modelStateCalls == 2; }));
  EXPECT_EQ(tools->importedFiles, QStringList{"ggml-small.en-q5_1.bin"});
}

// Covers two clicks on one card. The first picks nothing and must neither start an import nor
// leave a result line.
TEST_F(ModelFilesTest, ImportProblemsAndACancelledPicker) {
  makeWithPicker(true);
  show();
  click("import-model");
  ASSERT_TRUE(test::waitUntil([&] { return picks == 1; }));
  EXPECT_TRUE(tools->importedFiles.isEmpty());
  EXPECT_EQ(keyed("import-result"), nullptr);

  picked = QStringLiteral("turbo-q8.bin");
  ModelImportResult wrong;
  wrong.row = EngineCatalog::byId(QStringLiteral("turbo"));
  wrong.problem = ImportProblem::wrongCompression;
  wrong.check.signature = whisper::GgmlSignature{51866, 1280, 32, 4, 7};
  tools->importAnswer = wrong;
  click("import-model");
  // The cancelled pick left no result text, so a value here must come from the second click.
  ASSERT_TRUE(test::waitUntil([&] { return card->resultText().has_value(); }));
  EXPECT_TRUE(card->failed());
  // The message names both the compression that was found and the file that is wanted. The file
  // name is taken from engineModelFileName, so the test follows the catalogue if that name
  // changes.
  EXPECT_EQ(textsOf("import-result"),
            QStringList{"That is the Turbo model stored as q8_0. Varnolet uses the smaller q5_0 file, " +
                        whisper::engineModelFileName(whisper::EngineModel::turbo) + "."});
}

}  // namespace
}  // namespace vn::transcription
