// What screens show of a speed test: its phase, progress, the candidate under
// test, the saved result and what went wrong.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vn::whisper {
struct SpeedResult;
struct SpeedTestStatus;
}  // namespace vn::whisper

namespace vn::transcription {

enum class SpeedTestPhase { idle, downloading, trying, done, failed };
enum class SpeedTestTrouble { busy, couldNotFinish, stopped };
// Why a test that could not finish ended: a try ran past its time limit, the
// engine did not start within its limit, failed to run a try or stopped
// answering, a piece heard too little of the sample, a model could not be
// made ready, or nothing here could be tested.
enum class SpeedTestCause { overTime, noStart, engineFailed, noAnswer, misheard, modelMissing, nothingToTest };

struct SpeedResultView {
  double speed = 0;  // times real time
  QString model;     // the model id; empty when none
  bool onProcessor = false;
  QString device;
  qint64 pieces = 0;
  bool noSetup = false;  // the saved result holds no setup

  bool operator==(const SpeedResultView&) const = default;
};

struct SpeedTestView {
  SpeedTestPhase phase = SpeedTestPhase::idle;
  double progress = 0;
  std::optional<QString> model;  // the model id of the candidate
  QString device;                // empty when none
  bool onProcessor = false;
  qint64 pieces = 0;
  std::optional<SpeedResultView> result;
  std::optional<SpeedTestTrouble> trouble;
  std::optional<SpeedTestCause> cause;
  qint64 limitSeconds = 0;  // the time limit the cause names; 0 when none

  bool operator==(const SpeedTestView&) const = default;
};

// The shown form of a saved result: its setup's speed, model, device and
// pieces, or the no-setup flag.
SpeedResultView speedResultViewOf(const whisper::SpeedResult& result);
// A status as screens show it: the stage as the phase; busy and stopped as
// themselves, every other problem as could not finish.
SpeedTestView speedTestViewOf(const whisper::SpeedTestStatus& status);

}  // namespace vn::transcription
