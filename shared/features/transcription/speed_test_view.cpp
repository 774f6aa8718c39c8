// What screens show of a speed test status.
#include "shared/features/transcription/speed_test_view.h"

#include "shared/core/whisper/engine/speed_test_plan.h"

namespace vn::transcription {

using whisper::SpeedTestProblem;
using whisper::SpeedTestSnag;
using whisper::SpeedTestStage;

// Turns speed test statuses and saved results into plain view values: model ids, device names,
// numbers and the screens' own enums. speedTestViewOf translates a status and calls
// speedResultViewOf for the result it may carry. Parts the source lacks keep the view's defaults,
// so screens can tell them from real values.
SpeedResultView speedResultViewOf(const whisper::SpeedResult& result) {
  SpeedResultView view;
  // Without a setup only the flag is set; speed, model and device keep their defaults and mean
  // nothing.
  if (!result.setup) {
    view.noSetup = true;
    return view;
  }
  const whisper::SpeedSetup& setup = *result.setup;
  view.speed = setup.speed;
  view.model = whisper::engineModelId(setup.model);
  view.onProcessor = setup.device.onProcessor;
  view.device = setup.device.name;
  view.pieces = setup.pieces;
  return view;
}

SpeedTestView speedTestViewOf(const whisper::SpeedTestStatus& status) {
  SpeedTestView view;
  // Has no default case, so compilers that check enum switches can point out a stage added later.
  switch (status.stage) {
    case SpeedTestStage::idle: view.phase = SpeedTestPhase::idle; break;
    case SpeedTestStage::downloading: view.phase = SpeedTestPhase::downloading; break;
    case SpeedTestStage::trying: view.phase = SpeedTestPhase::trying; break;
    case SpeedTestStage::done: view.phase = SpeedTestPhase::done; break;
    case SpeedTestStage::failed: view.phase = SpeedTestPhase::failed; break;
  }
  view.progress = status.fraction;
  if (status.model) view.model = whisper::engineModelId(*status.model);
  if (status.device) {
    view.device = status.device->name;
    view.onProcessor = status.device->onProcessor;
  }
  view.pieces = status.pieces;
  if (status.result) view.result = speedResultViewOf(*status.result);
  if (status.problem) {
    switch (*status.problem) {
      case SpeedTestProblem::busy: view.trouble = SpeedTestTrouble::busy; break;
      case SpeedTestProblem::stopped: view.trouble = SpeedTestTrouble::stopped; break;
      // Takes in nothingToTest and nothingMeasured, among others; the cause below tells the former
      // apart.
      default: view.trouble = SpeedTestTrouble::couldNotFinish; break;
    }
  }
  // A snag is the more exact reason, so it takes precedence over the problem when naming the
  // cause.
  if (status.snag) {
    switch (*status.snag) {
      case SpeedTestSnag::overTime: view.cause = SpeedTestCause::overTime; break;
      case SpeedTestSnag::noStart: view.cause = SpeedTestCause::noStart; break;
      case SpeedTestSnag::engineFailed: view.cause = SpeedTestCause::engineFailed; break;
      case SpeedTestSnag::noAnswer: view.cause = SpeedTestCause::noAnswer; break;
      case SpeedTestSnag::misheard: view.cause = SpeedTestCause::misheard; break;
      case SpeedTestSnag::modelMissing: view.cause = SpeedTestCause::modelMissing; break;
    }
    // Rounds up to whole seconds, so a limit of 1500 ms shows as 2 and never as less than the real
    // limit.
    view.limitSeconds = std::chrono::ceil<std::chrono::seconds>(status.limit).count();
  } else if (status.problem == SpeedTestProblem::nothingToTest) {
    view.cause = SpeedTestCause::nothingToTest;
  }
  return view;
}

}  // namespace vn::transcription
