// One speed test, from the plan to the saved result.
#include "shared/core/whisper/speed/speed_test_runner.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/core/util/async/wait_any.h"
#include "shared/core/util/clock/clock.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/engine/speed_rules.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "shared/core/whisper/progress_block.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace vn::whisper {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Breadcrumbs carry candidate ids, model ids and error type names; the full error text goes out
// with the signals in go() and save() instead.
void crumb(const QString& text) { diagnostics::AppLog::breadcrumb(QStringLiteral("speed test: ") + text); }

// Rounds to a whole percent: 0.876 gives "88".
QString percentOf(double share) { return QString::number(static_cast<qint64>(std::llround(share * 100))); }

// Makes one model ready and turns a throw into false, so `out` is completed on both paths and the
// wait in model() can end. The parameters are taken by value because model() starts this without
// awaiting it, and it may still be running when model() has moved on after a stop.
QCoro::Task<void> settleReady(std::function<QCoro::Task<bool>(EngineModel, std::function<void(double)>)> ensure,
                              EngineModel model, std::function<void(double)> onProgress, async::Promise<bool> out) {
  bool ready = false;
  std::exception_ptr error;
  try {
    auto ensuring = ensure(model, std::move(onProgress));
    ready = co_await std::move(ensuring);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    crumb(engineModelId(model) + QStringLiteral(" could not be made ready (") +
          diagnostics::AppLog::errorTypeName(error) + u')');
    ready = false;
  }
  out.complete(ready);
}

// Sorts its own copy. An odd count gives the middle value ({3, 1, 2} gives 2), an even count the
// mean of the two middle ones ({1, 2, 3, 4} gives 2.5). The list must not be empty, since the even
// branch reads the element before the middle.
double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

// The state of one test, made fresh by run() and shared by the coroutines below it. What outlives
// a test, such as the stop flag and the open rig, sits in the runner.
struct SpeedTestRunner::Run {
  HardwareRead hardware;
  SpeedKey key;
  DesktopEnginePrefs prefs;
  bool forcedCpu = false;
  bool gpuMarkedBad = false;
  SpeedSample sample;
  double sampleSeconds = 0;
  // The lowest word overlap heard so far for the candidate being timed; speed() sets it back to
  // 1.0 for each candidate.
  double overlap = 1.0;
  SpeedTestPlan plan;
  // In the order measured. rival() reads it while the test runs, and end() picks the result from
  // it.
  std::vector<SpeedSetup> measured;
  // skipped, hung and crashed are separate reasons for an incomplete test; end() ranks them. Of
  // the three, hung alone stops the loops, through over().
  bool skipped = false;
  bool hung = false;
  bool crashed = false;
  // The candidate being tried. It is cleared after a device ends normally, so when a throw leaves
  // device() it still names the candidate for the error signal.
  std::optional<QString> at;
  // Progress is stepsDone / totalSteps. A model's preparation is one step and each candidate of a
  // device is one more. totalSteps shrinks when a model turns out to need no visible download.
  qint64 stepsDone = 0;
  qint64 totalSteps = 0;
  // The highest share reported so far; report() does not let it fall.
  double shown = 0;
  // What cut the latest try short, for the reason a failed test gives.
  std::optional<SpeedTestSnag> snag;
  milliseconds snagLimit{0};

  void snagged(SpeedTestSnag what, milliseconds limit = milliseconds{0}) {
    snag = what;
    snagLimit = limit;
  }
};

// Fills the empty members once, so the rest of the code can call these four without a check.
// onStatus and markCardBad stay optional and are tested where they are used.
SpeedTestRunner::SpeedTestRunner(SpeedTestRunnerParts parts) : parts_([&] {
  SpeedTestRunnerParts p = std::move(parts);
  if (!p.openRig) p.openRig = [](CrewSetup setup, RigOptions options) {
    return CrewSpeedRig::open(std::move(setup), std::move(options));
  };
  if (!p.crashIfAsked) p.crashIfAsked = [](const QString&) {};
  if (!p.forgetChoice) p.forgetChoice = [] {};
  if (!p.clock) p.clock = clock::systemClock();
  return p;
}()) {}

// Asked after waits and between candidates. A hang ends the whole test, not just the device it
// happened on.
bool SpeedTestRunner::over(const Run& run) const { return stopped_ || run.hung; }

// Works out what to try, leaving the candidates known to be bad to planSpeedTest. A key for a
// graphics card that is marked bad or whose probe failed gives an empty plan at once, so the
// processor is not tested under that key either.
SpeedTestPlan SpeedTestRunner::plan(bool forcedCpu, bool gpuMarkedBad, const HardwareRead& hardware,
                                    const SpeedKey& key, const DesktopEnginePrefs& prefs) const {
  if (key.gpu && (gpuMarkedBad || !hardware.probeOk)) return SpeedTestPlan{};
  // Two lists are joined because device() files a bad processor candidate under the processor's
  // fingerprint and a bad card candidate under the key's.
  QSet<QString> bad;
  for (const QString& id : parts_.store->badFor(key.fingerprint)) bad.insert(id);
  for (const QString& id : parts_.store->badFor(hardware.processorFingerprint())) bad.insert(id);
  return planSpeedTest(bad, parts_.threads, forcedCpu, gpuMarkedBad, hardware, parts_.modelBytes, prefs);
}

// The entry of a test. A second call while one is going returns `busy` and leaves the first
// untouched. Both ways out clear running_ and drop the rig, so a throw does not block the next
// test.
QCoro::Task<SpeedTestOutcome> SpeedTestRunner::run(bool forcedCpu, bool gpuMarkedBad, HardwareRead hardware,
                                                   SpeedKey key, DesktopEnginePrefs prefs, SpeedSample sample) {
  // Keeps the runner alive across the awaits, even if the caller lets go of it.
  auto self = shared_from_this();
  if (running_) co_return SpeedTestOutcome{std::nullopt, SpeedTestProblem::busy};
  running_ = true;
  auto r = std::make_shared<Run>();
  r->hardware = std::move(hardware);
  r->key = std::move(key);
  r->prefs = prefs;
  r->forcedCpu = forcedCpu;
  r->gpuMarkedBad = gpuMarkedBad;
  // Must come before the sample is moved from. At 16000 samples a second, 160000 samples are 10
  // seconds.
  r->sampleSeconds = static_cast<double>(sample.samples.size()) / 16000.0;
  r->sample = std::move(sample);
  SpeedTestOutcome outcome;
  try {
    auto going = go(r);
    outcome = co_await std::move(going);
  } catch (...) {
    running_ = false;
    rig_.reset();
    throw;
  }
  running_ = false;
  rig_.reset();
  co_return outcome;
}

// Can be called at any point of a test. The flag is set before the signal completes, so a
// coroutine woken by the signal already sees stopped_. The signal ends a wait for a model and
// cancels a rig that is still opening; a rig already open is told directly. run() does not clear
// the flag, so a test started afterwards ends at once as stopped.
void SpeedTestRunner::stop() {
  stopped_ = true;
  stopSignal_.complete(std::monostate{});
  if (rig_) rig_->stop();
}

// Runs the plan model by model, then hands over to end(), or to empty() when there is no plan.
// Errors are kept in `error` and dealt with after the try block, because C++ does not allow
// co_await inside a catch handler.
QCoro::Task<SpeedTestOutcome> SpeedTestRunner::go(std::shared_ptr<Run> run) {
  if (stopped_) {
    auto ending = end(run);
    SpeedTestOutcome outcome = co_await std::move(ending);
    co_return outcome;
  }
  std::exception_ptr error;
  bool nothingPlanned = false;
  try {
    run->plan = plan(run->forcedCpu, run->gpuMarkedBad, run->hardware, run->key, run->prefs);
    if (run->plan.isEmpty()) {
      nothingPlanned = true;
    } else {
      auto beginning = parts_.store->beginRun(run->key);
      co_await std::move(beginning);
      // One step per model is added for making it ready. model() takes it back if no progress was
      // reported.
      run->totalSteps = run->plan.steps() + static_cast<qint64>(run->plan.models.size());
      for (const ModelPlan& m : run->plan.models) {
        if (over(*run)) break;
        auto measuring = model(run, m);
        co_await std::move(measuring);
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (nothingPlanned) {
    auto emptying = empty(run);
    SpeedTestOutcome outcome = co_await std::move(emptying);
    co_return outcome;
  }
  if (error) {
    // A crash does not throw away earlier measurements: end() can still pick and save a setup from
    // the candidates finished before it.
    run->crashed = true;
    const QString type = diagnostics::AppLog::errorTypeName(error);
    diagnostics::TelemetryKeys keys = diagnostics::TelemetryKeys::object();
    keys["speed_test_error"] = type.toStdString();
    diagnostics::AppLog::signal(QStringLiteral("SpeedTestFailed"),
                                QStringLiteral("the speed test hit ") + type +
                                    (run->at ? QStringLiteral(" at ") + *run->at : QString()),
                                keys, diagnostics::AppLog::errorText(error));
  }
  auto ending = end(run);
  SpeedTestOutcome outcome = co_await std::move(ending);
  co_return outcome;
}

// Tells apart two kinds of empty plan by planning again with no bad candidates. If that plan has
// something in it, the bad list alone emptied the first one, and a complete result without a setup
// is saved with askAgain false. Otherwise there was nothing to test, and nothing is saved.
QCoro::Task<SpeedTestOutcome> SpeedTestRunner::empty(std::shared_ptr<Run> run) {
  const SpeedTestPlan open = planSpeedTest({}, parts_.threads, run->forcedCpu, run->gpuMarkedBad, run->hardware,
                                           parts_.modelBytes, run->prefs);
  // The same test as in plan(): there the plan was emptied before the bad list was read, so the
  // bad list is not the reason.
  const bool cardRuledOut = run->key.gpu && (run->gpuMarkedBad || !run->hardware.probeOk);
  if (!cardRuledOut && !open.isEmpty()) {
    crumb(QStringLiteral("every candidate is bad on this PC"));
    auto saving = save(run, std::nullopt, true, false);
    std::optional<SpeedResult> saved = co_await std::move(saving);
    co_return finish(*run, std::move(saved), SpeedTestProblem::nothingMeasured);
  }
  if (run->plan.cardBusy) {
    crumb(QStringLiteral("the graphics card is busy (its memory is in use); nothing is tested or saved"));
  }
  co_return finish(*run, std::nullopt, SpeedTestProblem::nothingToTest);
}

// Makes one model ready, then measures it on each planned device in turn. A model that can't be
// made ready is skipped and the test goes on with the next one.
QCoro::Task<void> SpeedTestRunner::model(std::shared_ptr<Run> run, ModelPlan plan) {
  // Shared with the progress callback, which may still be called after this coroutine has ended.
  auto waitOver = std::make_shared<bool>(false);
  auto progressed = std::make_shared<bool>(false);
  std::weak_ptr<SpeedTestRunner> weak = weak_from_this();
  const EngineModel id = plan.model;
  auto onProgress = [weak, run, waitOver, progressed, id](double value) {
    auto self = weak.lock();
    // After a stop the download may go on, so late progress must not move the bar. Values that are
    // not finite are dropped here because std::clamp would let NaN through.
    if (!self || *waitOver || self->over(*run) || !std::isfinite(value)) return;
    *progressed = true;
    // With 2 of 10 steps done and the download at 0.5, the share is 2.5 / 10 = 0.25.
    const double share = (static_cast<double>(run->stepsDone) + std::clamp(value, 0.0, 1.0)) /
                         static_cast<double>(std::max<qint64>(run->totalSteps, 1));
    self->report(*run, SpeedTestStage::downloading, share, id);
  };
  const async::Promise<bool> ready;
  // Not awaited, so that a stop can end the wait below while the download is still going. Its copy
  // of the promise completes `ready` here.
  settleReady(parts_.ensureModel, id, onProgress, ready);
  // waitForAny takes raw pointers, so these locals keep the gates alive during the wait.
  const std::shared_ptr<async::AsyncGate> readyGate = ready.gate();
  const std::shared_ptr<async::AsyncGate> stopGate = stopSignal_.gate();
  auto waiting = async::waitForAny({readyGate.get(), stopGate.get()});
  co_await std::move(waiting);
  *waitOver = true;
  // After a stop the promise may still be open, so its value is read only once it is completed.
  const bool isReady = ready.isCompleted() && ready.value() && !stopped_;
  // From 2 of 10 steps, a download that showed progress leads to 3 of 10. Without progress the
  // step is taken out instead, giving 2 of 9.
  if (*progressed) {
    ++run->stepsDone;
  } else {
    --run->totalSteps;
  }
  if (!isReady || over(*run)) {
    // A stopped test is not a missing model, so neither the skip nor the snag is recorded then.
    if (!over(*run)) {
      run->skipped = true;
      run->snagged(SpeedTestSnag::modelMissing);
      crumb(engineModelId(id) + QStringLiteral(" is skipped"));
    }
    // The steps of the skipped devices count as done, so the bar does not lag behind for the
    // models that follow.
    for (const DevicePlan& d : plan.devices) run->stepsDone += d.maxPieces;
    co_return;
  }
  auto pathing = parts_.modelPath(id);
  const QString path = co_await std::move(pathing);
  for (const DevicePlan& d : plan.devices) {
    if (over(*run)) break;
    auto measuring = device(run, id, path, d);
    co_await std::move(measuring);
    run->at.reset();
  }
}

// The speed a new device has to compete with: the best of the same model so far, or none on its
// first device. When the plan has a floor and turbo has already reached it, the answer for other
// models is INFINITY, which makes device() stop after one piece: they still get one measurement,
// but no search for more pieces.
std::optional<double> SpeedTestRunner::rival(const Run& run, EngineModel model) const {
  if (run.plan.floor && model != EngineModel::turbo) {
    for (const SpeedSetup& s : run.measured) {
      if (s.model == EngineModel::turbo && s.speed >= SpeedRules::kTurboFloor) return INFINITY;
    }
  }
  std::optional<double> best;
  for (const SpeedSetup& s : run.measured) {
    if (s.model == model && (!best || s.speed > *best)) best = s.speed;
  }
  return best;
}

// Tries one model on one device with 1, 2, 3... pieces, up to maxPieces, on a single rig that
// grows by one piece each time. It ends early when a candidate fails, when a rival is clearly
// faster, when the card has no room, or when the last piece gained too little. The rig is closed
// and the marker deleted after a throw as well.
QCoro::Task<void> SpeedTestRunner::device(std::shared_ptr<Run> run, EngineModel model, QString path, DevicePlan plan) {
  const HardwareDevice& dev = plan.device;
  const QString fingerprint = dev.onProcessor ? run->hardware.processorFingerprint() : run->key.fingerprint;
  const std::optional<double> rivalSpeed = rival(*run, model);
  const qint64 start = run->stepsDone;
  bool markerWritten = false;
  qint64 largestState = 0;
  std::optional<double> previous;
  std::exception_ptr error;
  try {
    for (qint64 n = 1;; ++n) {
      if (over(*run)) break;
      const QString candidate = candidateId(model, dev, n);
      // Pieces on the processor share its threads: 8 threads over 3 pieces give 2 each, and never
      // less than 1. On a card each piece keeps the full count.
      const qint64 threads = dev.onProcessor && n > 1 ? std::max<qint64>(1, parts_.threads / n) : parts_.threads;
      run->stepsDone = start + n - 1;
      // The marker of the previous candidate goes first, so that one marker stands at a time.
      if (markerWritten) {
        auto deleting = parts_.store->deleteMarker();
        co_await std::move(deleting);
        markerWritten = false;
      }
      run->at = candidate;
      // Written before anything of the candidate is loaded. If the process dies during the try,
      // the marker is left undeleted and names the candidate and its fingerprint.
      auto marking = parts_.store->beginCandidate(run->key, candidate, fingerprint);
      co_await std::move(marking);
      markerWritten = true;
      parts_.crashIfAsked(candidate);
      if (over(*run)) break;
      report(*run, SpeedTestStage::trying, std::nullopt, model, dev, n);

      RigStart started = RigStart::failed;
      // The first candidate opens the rig with one piece; later ones add a piece to the same rig,
      // so the earlier pieces need no new load.
      if (!rig_) {
        CrewSetup setup{path, model == EngineModel::multilingual ? QStringLiteral("auto") : QStringLiteral("en"),
                        !dev.onProcessor, static_cast<int>(dev.gpuOrdinal), model == EngineModel::turbo, 1,
                        static_cast<int>(parts_.threads), dev.name};
        RigOptions options;
        options.loadLimit = kLoadLimit;
        options.cancelled = stopSignal_.gate();
        options.abortWait = kAbortWait;
        options.progress = std::make_shared<ProgressBlock>();
        options.clock = parts_.clock;
        if (parts_.markCardBad) {
          // Holds its own copies of the callback and the device, so it does not depend on this
          // coroutine's frame.
          options.markCardUnhealthy = [mark = parts_.markCardBad, dev](const QString& reason, const QString&) {
            mark(reason, dev);
          };
        }
        auto opening = parts_.openRig(std::move(setup), std::move(options));
        RigOpening opened = co_await std::move(opening);
        started = opened.start;
        if (started == RigStart::ok) rig_ = opened.rig;
      } else {
        // A local owner keeps the rig alive across the await.
        const std::shared_ptr<SpeedRig> rig = rig_;
        auto adding = rig->addPiece();
        started = co_await std::move(adding);
      }
      // Looked at before stopped_, so a load that hangs is put on the bad list even if the test
      // was stopped meanwhile.
      if (started == RigStart::hung) {
        run->snagged(SpeedTestSnag::noStart, kLoadLimit);
        auto hanging = hang(run, candidate, fingerprint, dev, QStringLiteral("did not start in time"));
        co_await std::move(hanging);
        break;
      }
      // After a stop a failed start may be the cancelled load, so it is not held against the
      // engine.
      if (!stopped_ && started == RigStart::failed) run->snagged(SpeedTestSnag::engineFailed);
      if (stopped_ || started != RigStart::ok || !rig_) break;
      const std::shared_ptr<SpeedRig> rig = rig_;
      const std::vector<qint64> states = rig->stateBytes();
      // The largest state seen on this device so far is saved with each setup.
      largestState = std::max(largestState, states.empty() ? 0 : states.back());

      auto timing = speed(run, rig, candidate, fingerprint, model, dev, n, threads);
      const std::optional<double> measured = co_await std::move(timing);
      // No value means that the test was stopped or that wall(), heard() or hang() has already
      // noted the reason. The device ends here.
      if (!measured) break;
      const SpeedSetup setup{model, dev, n, threads, *measured, largestState};
      // Stored right away, before the end of the test. If storing throws, the setup does not join
      // `measured` either.
      auto recording = parts_.store->recordMeasured(run->key, setup, run->plan.floor);
      co_await std::move(recording);
      run->measured.push_back(setup);
      crumb(setup.toString() + QStringLiteral(", words ") + percentOf(run->overlap) + u'%');

      // When even kRivalFactor times the speed of one piece stays below the rival, more pieces are
      // not tried. The one measurement is kept.
      if (n == 1 && rivalSpeed && *rivalSpeed > kRivalFactor * *measured) break;
      // The same shortcut against the floor: a turbo that far below it is not tried with more
      // pieces.
      if (n == 1 && run->plan.floor && model == EngineModel::turbo &&
          kRivalFactor * *measured < SpeedRules::kTurboFloor) {
        break;
      }
      bool room = dev.onProcessor;
      if (!room) {
        // Read again after the timed rounds, because the states fetched above date from before
        // them. The card must have room for one more state of the newest size plus a reserve.
        const std::vector<qint64> now = rig->stateBytes();
        const qint64 newest = now.empty() ? 0 : now.back();
        room = rig->lastFreeBytes() >= newest + kCardRoomBytes;
      }
      // One piece has nothing to be compared with, so it counts as a gain. From two on, the speed
      // must reach kMoreGain times that of the candidate before. A candidate that misses this
      // stays in `measured`; it just ends the search.
      const bool gained = n == 1 || (previous && *measured >= kMoreGain * *previous);
      previous = measured;
      if (!(n < plan.maxPieces && room && gained)) break;
    }
  } catch (...) {
    error = std::current_exception();
  }
  // Candidates not tried count as done: a start of 3 and a maxPieces of 4 give 7, however early
  // the loop ended.
  run->stepsDone = start + plan.maxPieces;
  // rig_ is emptied before the close is awaited, so a stop() in the meantime does not reach a
  // closing rig, and the next device opens its own.
  const std::shared_ptr<SpeedRig> rig = rig_;
  rig_.reset();
  if (rig) {
    const async::Promise<std::monostate> closing = rig->close();
    co_await closing.wait();
  }
  // Deleted after the close, so the marker also covers the time in which the rig shuts down.
  if (markerWritten) {
    auto deleting = parts_.store->deleteMarker();
    co_await std::move(deleting);
  }
  if (error) std::rethrow_exception(error);
}

// Times one candidate and returns how many seconds of audio it handles per second, or none if a
// pass was not usable. The warm-up is left out of the result, but its time sets the number of
// timed rounds and the limit of each.
QCoro::Task<std::optional<double>> SpeedTestRunner::speed(std::shared_ptr<Run> run, std::shared_ptr<SpeedRig> rig,
                                                          QString candidate, QString fingerprint, EngineModel model,
                                                          HardwareDevice device, qint64 pieces, qint64 threads) {
  run->overlap = 1.0;
  auto warming = rig->warmUp(run->sample.samples, static_cast<int>(threads));
  const RoundOutcome warm = co_await std::move(warming);
  auto checking = usable(run, warm, candidate, fingerprint, device, CrewSpeedRig::kWarmUpLimit);
  const std::optional<microseconds> warmWall = co_await std::move(checking);
  if (!warmWall) co_return std::nullopt;

  const int rounds = SpeedRules::timedRounds(*warmWall);
  const milliseconds cap = std::chrono::ceil<milliseconds>(SpeedRules::roundCap(*warmWall, pieces));
  // The bar moves within a candidate too: its warm-up and each round are a
  // share of its step.
  const auto within = [&](int passesDone) {
    // With 3 rounds there are 4 passes; at 4 of 10 steps the finished warm-up gives (4 + 1/4) / 10
    // = 0.425.
    const double share = (static_cast<double>(run->stepsDone) + static_cast<double>(passesDone) / (rounds + 1)) /
                         static_cast<double>(std::max<qint64>(run->totalSteps, 1));
    report(*run, SpeedTestStage::trying, share, model, device, pieces);
  };
  within(1);
  std::vector<double> seconds;
  for (int i = 0; i < rounds; ++i) {
    auto passing = rig->pass(run->sample.samples, cap, false, static_cast<int>(threads));
    const RoundOutcome round = co_await std::move(passing);
    auto roundChecking = usable(run, round, candidate, fingerprint, device, cap);
    const std::optional<microseconds> roundWall = co_await std::move(roundChecking);
    if (!roundWall) co_return std::nullopt;
    seconds.push_back(static_cast<double>(roundWall->count()) / 1000000.0);
    // The last round is not reported here: the step is complete then, and device() moves the count
    // on.
    if (i + 1 < rounds) within(i + 2);
  }
  // Each piece counts as one whole sample. Two pieces, a sample of 10 seconds and a median of 4
  // seconds give 2 * 10 / 4 = 5. The median keeps one odd round from deciding the result.
  co_return static_cast<double>(pieces) * run->sampleSeconds / medianOf(seconds);
}

// The time is checked before the words, so a pass that hung or ran over its limit is not also
// judged by what it heard.
QCoro::Task<std::optional<microseconds>> SpeedTestRunner::usable(std::shared_ptr<Run> run, RoundOutcome outcome,
                                                                 QString candidate, QString fingerprint,
                                                                 HardwareDevice device, milliseconds limit) {
  auto walling = wall(run, outcome, candidate, fingerprint, device, limit);
  const std::optional<microseconds> measured = co_await std::move(walling);
  if (!measured) co_return std::nullopt;
  auto hearing = heard(run, outcome, candidate, fingerprint);
  const bool wasHeard = co_await std::move(hearing);
  if (!wasHeard) co_return std::nullopt;
  co_return measured;
}

// Sorts out how a pass ended. One that ran out of time and did not answer its abort is a hang: the
// candidate is marked bad and the test ends. The other failures end the device without a bad mark.
QCoro::Task<std::optional<microseconds>> SpeedTestRunner::wall(std::shared_ptr<Run> run, RoundOutcome outcome,
                                                               QString candidate, QString fingerprint,
                                                               HardwareDevice device, milliseconds limit) {
  // Comes before the stop check, so a hang is recorded even when the user has stopped the test.
  if (outcome.timedOut && !outcome.answered) {
    run->snagged(SpeedTestSnag::noAnswer, limit);
    auto hanging = hang(run, candidate, fingerprint, device, QStringLiteral("did not answer its abort"));
    co_await std::move(hanging);
    co_return std::nullopt;
  }
  if (stopped_) co_return std::nullopt;
  // A time of zero is refused, since speed() divides by the median.
  if (outcome.wall && outcome.wall->count() > 0) co_return outcome.wall;
  if (outcome.timedOut) run->snagged(SpeedTestSnag::overTime, limit);
  else run->snagged(SpeedTestSnag::engineFailed);
  crumb(candidate + QStringLiteral(" ends its device (") + outcome.toString() + u')');
  co_return std::nullopt;
}

// Compares what was heard with the words of the sample. One list below kLeastOverlap is enough to
// mark the candidate bad for this fingerprint, however fast it was. An outcome without words has
// nothing to compare and passes.
QCoro::Task<bool> SpeedTestRunner::heard(std::shared_ptr<Run> run, RoundOutcome outcome, QString candidate,
                                         QString fingerprint) {
  if (!outcome.words) co_return true;
  for (const QStringList& words : *outcome.words) {
    const double overlap = SpeedRules::wordOverlap(words, run->sample.words);
    run->overlap = std::min(run->overlap, overlap);
    if (overlap < kLeastOverlap) {
      run->snagged(SpeedTestSnag::misheard);
      auto marking = parts_.store->markBad(fingerprint, candidate);
      co_await std::move(marking);
      crumb(candidate + QStringLiteral(" heard ") + percentOf(overlap) + QStringLiteral("% of the sample (") +
            QString::number(words.size()) + QStringLiteral(" words); it is bad on this PC"));
      co_return false;
    }
  }
  co_return true;
}

QCoro::Task<void> SpeedTestRunner::hang(std::shared_ptr<Run> run, QString candidate, QString fingerprint,
                                        HardwareDevice device, QString why) {
  // Set before the first await, so over() is already true for whatever runs in the meantime.
  run->hung = true;
  auto marking = parts_.store->markBad(fingerprint, candidate);
  co_await std::move(marking);
  crumb(candidate + u' ' + why + QStringLiteral("; it is bad on this PC and the test ends"));
  // A hang on the processor says nothing about the card, so the card is reported only when it ran
  // the candidate.
  if (!device.onProcessor && parts_.markCardBad) {
    parts_.markCardBad(QStringLiteral("speed test: ") + candidate + u' ' + why, device);
  }
}

// Decides what is saved and which problem is reported. The branches are in order of weight: a hang
// wins over a stop, a stop over a crash, a crash over a skipped model.
QCoro::Task<SpeedTestOutcome> SpeedTestRunner::end(std::shared_ptr<Run> run) {
  const std::optional<SpeedSetup> pick = SpeedRules::pickResult(run->measured, run->plan.floor);
  std::optional<SpeedResult> saved;
  std::optional<SpeedTestProblem> problem;
  bool doSave = false;
  bool complete = false;
  bool askAgain = false;
  if (run->hung) {
    // Saved even without a pick, as a result with no setup, and with askAgain false. A hang
    // therefore leaves a result behind, unlike a stop before the first measurement.
    doSave = true;
    problem = SpeedTestProblem::hung;
  } else if (stopped_) {
    doSave = !run->measured.empty();
    askAgain = true;
    problem = SpeedTestProblem::stopped;
  } else if (run->crashed) {
    doSave = pick.has_value();
    askAgain = true;
    problem = SpeedTestProblem::nothingMeasured;
  } else if (run->skipped) {
    // A skipped model alone is no problem if another one was measured: the test ends as done, but
    // the result is marked incomplete and to be asked again.
    doSave = pick.has_value();
    askAgain = true;
  } else {
    doSave = true;
    complete = true;
  }
  // A full test without a usable setup is still saved as complete, and the outcome says that
  // nothing was measured.
  if (!pick && !problem) problem = SpeedTestProblem::nothingMeasured;
  if (doSave) {
    auto saving = save(run, pick, complete, askAgain);
    saved = co_await std::move(saving);
  }
  const QString what = !saved ? QStringLiteral("nothing saved")
                       : !saved->setup ? QStringLiteral("the safe setup")
                                       : saved->setup->toString();
  crumb((problem ? speedTestProblemName(*problem) : QStringLiteral("done")) + QStringLiteral("; ") + what);
  co_return finish(*run, std::move(saved), problem);
}

// A failed save is signalled and returns none instead of throwing, so the test still reaches
// finish() and its last status is sent.
QCoro::Task<std::optional<SpeedResult>> SpeedTestRunner::save(std::shared_ptr<Run> run,
                                                              std::optional<SpeedSetup> setup, bool complete,
                                                              bool askAgain) {
  const SpeedResult result{std::move(setup), complete, askAgain,
                           QDateTime::fromMSecsSinceEpoch(parts_.clock->nowMs())};
  std::exception_ptr error;
  try {
    auto saving = parts_.store->saveResult(run->key, result);
    co_await std::move(saving);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    const QString type = diagnostics::AppLog::errorTypeName(error);
    diagnostics::TelemetryKeys keys = diagnostics::TelemetryKeys::object();
    keys["speed_test_error"] = type.toStdString();
    diagnostics::AppLog::signal(QStringLiteral("SpeedTestFailed"),
                                QStringLiteral("the speed test could not save its result (") + type + u')', keys,
                                diagnostics::AppLog::errorText(error));
    co_return std::nullopt;
  }
  try {
    // Comes after the save, so a choice made anew can find the stored result. A throw from here is
    // logged and does not undo the save.
    parts_.forgetChoice();
  } catch (...) {
    crumb(QStringLiteral("a listener threw ") + diagnostics::AppLog::errorTypeName(std::current_exception()));
  }
  co_return result;
}

// Sends the last status and returns the same result and problem to the caller.
SpeedTestOutcome SpeedTestRunner::finish(Run& run, std::optional<SpeedResult> result,
                                         std::optional<SpeedTestProblem> problem) {
  if (!problem) {
    report(run, SpeedTestStage::done, 1.0, std::nullopt, std::nullopt, 0, result);
  } else {
    // With no fraction given, the bar is worked out from the steps done. A stop hides the snag,
    // which may come from an earlier candidate and is not why the test ended.
    report(run, SpeedTestStage::failed, std::nullopt, std::nullopt, std::nullopt, 0, result, problem,
           problem == SpeedTestProblem::stopped ? std::nullopt : run.snag);
  }
  return SpeedTestOutcome{std::move(result), problem};
}

// Works out the share, from the steps if no fraction is given, and tells the listener. With no
// steps planned the share is 0, which avoids a division by zero.
void SpeedTestRunner::report(Run& run, SpeedTestStage stage, std::optional<double> fraction,
                             std::optional<EngineModel> model, std::optional<HardwareDevice> device, qint64 pieces,
                             std::optional<SpeedResult> result, std::optional<SpeedTestProblem> problem,
                             std::optional<SpeedTestSnag> snag) {
  const double share = fraction ? *fraction
                       : run.totalSteps < 1
                           ? 0.0
                           : static_cast<double>(run.stepsDone) / static_cast<double>(run.totalSteps);
  // A lower share leaves the bar where it was: after 0.5, a share of 0.44 still shows 0.5.
  if (std::isfinite(share)) run.shown = std::max(run.shown, std::clamp(share, 0.0, 1.0));
  const SpeedTestStatus status{stage,   run.shown, model, std::move(device), pieces, std::move(result),
                               problem, snag,      snag ? run.snagLimit : milliseconds{0}};
  if (!parts_.onStatus) return;
  // A throwing listener is logged and ignored; otherwise its error would reach go() and end the
  // test as a crash.
  try {
    parts_.onStatus(status);
  } catch (...) {
    crumb(QStringLiteral("a listener threw ") + diagnostics::AppLog::errorTypeName(std::current_exception()));
  }
}

}  // namespace vn::whisper
