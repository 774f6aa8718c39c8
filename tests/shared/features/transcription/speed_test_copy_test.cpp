// The speed test's texts and its crash hook's reading of the environment
// value.
#include "shared/core/platform/platform_caps.h"
#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/whisper/engine/speed_test_plan.h"
#include "shared/features/transcription/speed_test_crash.h"
#include "shared/features/transcription/speed_test_view.h"
#include "shared/features/transcription/transcription_copy.h"

#include <gtest/gtest.h>

namespace vn::transcription {
namespace {

// Follows the speed test from the engine's status to the words on screen, and checks separately
// when a forced crash is wanted. speedTestViewOf turns a status into a view of plain values,
// speedResultViewOf does so for a result, and TranscriptionCopy makes text from the view. The text
// tests build their views by hand, while the last test goes through both steps. Statuses, results
// and views are all filled in by the tests, so no engine, model or device is needed.
SpeedTestView trying(std::optional<QString> model, bool onProcessor, qint64 pieces, QString device = {}) {
  SpeedTestView view;
  view.phase = SpeedTestPhase::trying;
  view.model = std::move(model);
  view.onProcessor = onProcessor;
  view.pieces = pieces;
  view.device = std::move(device);
  return view;
}

TEST(SpeedTestCopyTest, TryingTexts) {
  // The stored id "large" names the model shown as "Small".
  struct Case {
    SpeedTestView view;
    QString text;
  };
  // On the processor the model is named if there is one, and the count is left out when it is 1 or
  // less. An id without a display name, such as "odd", is shown as it stands. On another device
  // the model is not named, and an unknown device drops the "on" part too.
  const std::vector<Case> cases{
      {trying(std::nullopt, true, 1), "Trying 1 at a time on the processor"},
      {trying(std::nullopt, true, 3), "Trying 3 at once on the processor"},
      {trying(QStringLiteral("large"), true, 1), "Trying Small on the processor"},
      {trying(QStringLiteral("large"), true, 2), "Trying Small, 2 at once on the processor"},
      {trying(QStringLiteral("odd"), true, 0), "Trying odd on the processor"},
      {trying(QStringLiteral("large"), false, 2, "Card A"), "Trying 2 at once on Card A"},
      {trying(QStringLiteral("large"), false, 1), "Trying 1 at a time"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranscriptionCopy::speedTrying(c.view), c.text);
    // While trying, the general status line has to be the same text as the special one.
    EXPECT_EQ(TranscriptionCopy::speedStatus(c.view), c.text);
  }
}

TEST(SpeedTestCopyTest, StatusLineByPhase) {
  SpeedTestView view;
  view.model = QStringLiteral("turbo");
  view.phase = SpeedTestPhase::downloading;
  EXPECT_EQ(TranscriptionCopy::speedStatus(view), "Downloading Turbo");
  // A download whose model is not known still gets a line, just without a name.
  view.model.reset();
  EXPECT_EQ(TranscriptionCopy::speedStatus(view), "Downloading");
  // These phases have no line at all, which callers get as none and not as an empty text.
  for (SpeedTestPhase phase : {SpeedTestPhase::idle, SpeedTestPhase::done, SpeedTestPhase::failed}) {
    view.phase = phase;
    EXPECT_EQ(TranscriptionCopy::speedStatus(view), std::nullopt);
  }
  EXPECT_EQ(TranscriptionCopy::benchmarkTitle(platform::VnPlatform::windows), "Speed on this PC");
  // Zero pieces reads like one, so the text never says "0 at once".
  EXPECT_EQ(TranscriptionCopy::pieces(0), "1 at a time");
  EXPECT_EQ(TranscriptionCopy::pieces(4), "4 at once");
}

TEST(SpeedTestCopyTest, CrashWantedOnlyForTheMatchingPieceCount) {
  struct Case {
    const char* value;
    const char* label;
    bool wanted;
  };
  // The last part of the label is the piece count, and the value has to be the same whole number.
  // Blanks around the value are ignored, but "2.0" and "two" are not whole numbers, and "12" does
  // not match 2 although it ends in it. Zero and negative counts are refused even when both sides
  // agree.
  const std::vector<Case> cases{
      {"2", "large|cpu|2", true},   {" 2 \t", "large|gpu0|2", true}, {"2", "large|cpu|1", false},
      {"1", "large|cpu|1", true},   {"0", "large|cpu|0", false},     {"-2", "large|cpu|-2", false},
      {"two", "large|cpu|2", false}, {"", "large|cpu|2", false},     {"2.0", "large|cpu|2", false},
      {"12", "large|cpu|2", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speedTestCrashWanted(QString::fromLatin1(c.label), QByteArray(c.value)), c.wanted)
        << c.value << " " << c.label;
  }
}

TEST(SpeedTestCopyTest, StatusesBecomeViews) {
  whisper::SpeedTestStatus status;
  status.stage = whisper::SpeedTestStage::trying;
  status.fraction = 0.4;
  status.model = whisper::EngineModel::base;
  // The true in second place marks the device as the processor and comes out as onProcessor in the
  // view.
  status.device = whisper::HardwareDevice{QStringLiteral("Fake CPU"), true};
  status.pieces = 3;
  SpeedTestView view = speedTestViewOf(status);
  EXPECT_EQ(view.phase, SpeedTestPhase::trying);
  EXPECT_DOUBLE_EQ(view.progress, 0.4);
  EXPECT_EQ(view.model, QStringLiteral("base"));
  EXPECT_EQ(view.device, "Fake CPU");
  EXPECT_TRUE(view.onProcessor);
  EXPECT_EQ(view.pieces, 3);
  // Result and trouble stay none while a try is running, so a view can't show an outcome too
  // early.
  EXPECT_EQ(view.result, std::nullopt);
  EXPECT_EQ(view.trouble, std::nullopt);

  struct Case {
    whisper::SpeedTestProblem problem;
    SpeedTestTrouble trouble;
  };
  // Only busy and stopped keep a trouble of their own. The other three fold into couldNotFinish,
  // and it takes the cause, tested further down, to tell them apart.
  for (const Case& c : {Case{whisper::SpeedTestProblem::busy, SpeedTestTrouble::busy},
                        Case{whisper::SpeedTestProblem::stopped, SpeedTestTrouble::stopped},
                        Case{whisper::SpeedTestProblem::hung, SpeedTestTrouble::couldNotFinish},
                        Case{whisper::SpeedTestProblem::nothingMeasured, SpeedTestTrouble::couldNotFinish},
                        Case{whisper::SpeedTestProblem::nothingToTest, SpeedTestTrouble::couldNotFinish}}) {
    whisper::SpeedTestStatus failed;
    failed.stage = whisper::SpeedTestStage::failed;
    failed.problem = c.problem;
    EXPECT_EQ(speedTestViewOf(failed).trouble, c.trouble) << whisper::toString(c.problem).toStdString();
    EXPECT_EQ(speedTestViewOf(failed).device, QString()) << "no device: empty";
  }

  whisper::SpeedResult none{std::nullopt, true, false, {}};
  // Without a measured setup the speed and pieces are 0, the names are empty and the last member
  // turns true. With a setup, as below, it is false.
  EXPECT_EQ(speedResultViewOf(none), (SpeedResultView{0, {}, false, {}, 0, true}));
  whisper::SpeedSetup setup;
  setup.model = whisper::EngineModel::turbo;
  setup.device = whisper::HardwareDevice{QStringLiteral("Card 0"), false, false, 0, 0};
  setup.pieces = 2;
  setup.speed = 12.5;
  status.stage = whisper::SpeedTestStage::done;
  status.result = whisper::SpeedResult{setup, true, false, {}};
  // The status still carries "Fake CPU" from the try above, but the result takes its device from
  // the setup, so "Card 0" is expected.
  EXPECT_EQ(speedTestViewOf(status).result, (SpeedResultView{12.5, QStringLiteral("turbo"), false, "Card 0", 2, false}));
}

TEST(SpeedTestCopyTest, AFailedTestSaysWhyAndWhatToDo) {
  using whisper::SpeedTestSnag;
  using namespace std::chrono_literals;
  struct Case {
    std::optional<SpeedTestSnag> snag;
    std::chrono::milliseconds limit;
    whisper::SpeedTestProblem problem;
    std::optional<SpeedTestCause> cause;
    QString text;  // none: no reason
  };
  // The common ending of the texts that ask for another run, kept in one place so that the rows
  // show only what differs.
  const QString again = QStringLiteral("run the speed test again in Settings.");
  // A snag decides the cause. Without one the problem does: nothingToTest has its own text, while
  // stopped and nothingMeasured give no reason. The limit is shown in whole seconds and not cut,
  // so 20500 ms reads as 21 s. Rows whose text names no time pass 0 s, except noAnswer, whose
  // limit of 120 s must not appear.
  const std::vector<Case> cases{
      {SpeedTestSnag::overTime, 120s, whisper::SpeedTestProblem::nothingMeasured, SpeedTestCause::overTime,
       "A try ran past its time limit of 120 s, so it could not be timed. Other programs are probably keeping the "
       "processor busy: close them or let them finish, then " +
           again},
      {SpeedTestSnag::overTime, 20500ms, whisper::SpeedTestProblem::nothingMeasured, SpeedTestCause::overTime,
       "A try ran past its time limit of 21 s, so it could not be timed. Other programs are probably keeping the "
       "processor busy: close them or let them finish, then " +
           again},
      {SpeedTestSnag::noStart, 120s, whisper::SpeedTestProblem::hung, SpeedTestCause::noStart,
       "The transcription engine did not start within 120 s. Close other busy programs, then " + again},
      {SpeedTestSnag::noAnswer, 120s, whisper::SpeedTestProblem::hung, SpeedTestCause::noAnswer,
       "The transcription engine stopped answering during a try, so the test ended and that setup will not be "
       "used. To time the others, " +
           again},
      {SpeedTestSnag::engineFailed, 0s, whisper::SpeedTestProblem::nothingMeasured, SpeedTestCause::engineFailed,
       "The transcription engine could not run a try with this model. Check the model in Settings, then " + again},
      {SpeedTestSnag::misheard, 0s, whisper::SpeedTestProblem::nothingMeasured, SpeedTestCause::misheard,
       "The model did not hear the test recording well enough to be timed. Choose another model in Settings, then " +
           again},
      {SpeedTestSnag::modelMissing, 0s, whisper::SpeedTestProblem::nothingMeasured, SpeedTestCause::modelMissing,
       "The model could not be made ready. Download or import it in Settings, then " + again},
      {std::nullopt, 0s, whisper::SpeedTestProblem::nothingToTest, SpeedTestCause::nothingToTest,
       "Nothing on this computer can be tested with the current settings."},
      {std::nullopt, 0s, whisper::SpeedTestProblem::stopped, std::nullopt, QString()},
      {std::nullopt, 0s, whisper::SpeedTestProblem::nothingMeasured, std::nullopt, QString()},
  };
  for (const Case& c : cases) {
    whisper::SpeedTestStatus failed;
    failed.stage = whisper::SpeedTestStage::failed;
    failed.problem = c.problem;
    failed.snag = c.snag;
    // The limit travels with the status, so the text quotes the limit that applied to this test
    // and not a fixed number.
    failed.limit = c.limit;
    const SpeedTestView view = speedTestViewOf(failed);
    EXPECT_EQ(view.cause, c.cause) << c.text.toStdString();
    // A missing text becomes an empty one here, which is how the rows without a reason are
    // written.
    EXPECT_EQ(TranscriptionCopy::speedCause(view).value_or(QString()), c.text);
  }
}

}  // namespace
}  // namespace vn::transcription
