// The speed test mode: the application's runner with its own rules over a
// store in a temporary folder, watched through the rigs it opens.
#include "bench/speed_test_mode.h"

#include "bench/bench_support.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/services/registry.h"
#include "shared/core/whisper/crew/speed_rig.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/engine/speed_rules.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "shared/core/whisper/speed/speed_test_runner.h"
#include "shared/features/transcription/speed_sample.h"
#include "shared/features/transcription/speed_test_service.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace vn::bench {

namespace {

using whisper::CrewSetup;
using whisper::RigOpening;
using whisper::RigOptions;
using whisper::RigStart;
using whisper::RoundOutcome;
using whisper::SpeedRig;
using whisper::SpeedTestStore;

// The plan names this model and the file of --model stands in for it: an
// English model that never needs the card, so the plan holds the processor
// alone, as it does for a user who picked tiny.
constexpr whisper::EngineModel kPlanned = whisper::EngineModel::tiny;
constexpr qint64 kSampleRate = 16000;

qint64 msOf(std::chrono::microseconds wall) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(wall).count();
}

// What the rigs timed of the candidate under test. Its line is printed once
// the runner has moved on from it: by then the store holds its setup, or the
// runner refused it.
class Watch {
 public:
  Watch(std::shared_ptr<SpeedTestStore> store, whisper::SpeedKey key, QStringList sampleWords)
      : store_(std::move(store)), key_(std::move(key)), sampleWords_(std::move(sampleWords)) {}

  void status(const whisper::SpeedTestStatus& status) {
    if (status.stage != whisper::SpeedTestStage::trying || !status.model || !status.device) return;
    // The bar moves within a candidate too; only a new candidate starts a line.
    const QString id = whisper::candidateId(*status.model, *status.device, status.pieces);
    if (current_ && current_->id == id) return;
    print();
    current_.emplace();
    current_->id = id;
    current_->pieces = status.pieces;
  }

  void timed(const RoundOutcome& round, bool warmUp, int threads) {
    if (!current_) return;
    Candidate& candidate = *current_;
    candidate.threads = threads;
    if (!round.wall) {
      candidate.untimed = round.toString();
    } else if (warmUp) {
      candidate.warmUpMs = msOf(*round.wall);
    } else {
      candidate.roundMs.push_back(msOf(*round.wall));
    }
    // The runner's own measure of what a piece heard, for the line alone.
    for (const QStringList& words : round.words.value_or(std::vector<QStringList>{})) {
      const double share = whisper::SpeedRules::wordOverlap(words, sampleWords_);
      candidate.heard = std::min(candidate.heard.value_or(share), share);
    }
  }

  // Prints the candidate under test if a rig ran a round of it.
  void print() {
    const std::optional<Candidate> done = std::exchange(current_, std::nullopt);
    if (!done || done->threads == 0) return;
    nlohmann::json line = {{"candidate", done->id.toStdString()},
                           {"pieces", done->pieces},
                           {"threadsPerPiece", done->threads},
                           {"roundMs", done->roundMs}};
    if (done->warmUpMs) line["warmUpMs"] = *done->warmUpMs;
    if (done->untimed) line["untimed"] = done->untimed->toStdString();
    if (done->heard) line["heard"] = hundredths(*done->heard);
    const std::optional<whisper::SpeedSetup> setup = recorded(done->id);
    line["kept"] = setup.has_value();
    if (setup) {
      line["speed"] = hundredths(setup->speed);
    } else {
      line["bad"] = store_->badFor(key_.fingerprint).contains(done->id);
    }
    printLine(line);
  }

 private:
  struct Candidate {
    QString id;
    qint64 pieces = 0;
    int threads = 0;  // 0 until a round ran
    std::optional<qint64> warmUpMs;
    std::vector<qint64> roundMs;
    std::optional<QString> untimed;
    std::optional<double> heard;
  };

  // The setup the runner recorded for the candidate in this run.
  std::optional<whisper::SpeedSetup> recorded(const QString& id) const {
    const std::optional<whisper::SpeedPartial> partial = store_->partialFor(key_);
    if (!partial) return std::nullopt;
    for (const whisper::SpeedSetup& setup : partial->setups) {
      if (setup.id() == id) return setup;
    }
    return std::nullopt;
  }

  std::shared_ptr<SpeedTestStore> store_;
  whisper::SpeedKey key_;
  QStringList sampleWords_;
  std::optional<Candidate> current_;
};

QCoro::Task<RoundOutcome> watched(std::shared_ptr<Watch> watch, QCoro::Task<RoundOutcome> round, bool warmUp,
                                  int threads) {
  const RoundOutcome outcome = co_await std::move(round);
  watch->timed(outcome, warmUp, threads);
  co_return outcome;
}

// The crew's rig as the runner opens it, telling the watch what each round
// timed; the runner closes it once the device's last candidate is done.
class WatchedRig final : public SpeedRig {
 public:
  WatchedRig(std::shared_ptr<SpeedRig> rig, std::shared_ptr<Watch> watch)
      : rig_(std::move(rig)), watch_(std::move(watch)) {}

  QCoro::Task<RigStart> addPiece() override { return rig_->addPiece(); }
  QCoro::Task<RoundOutcome> warmUp(std::vector<float> samples, int threads) override {
    return watched(watch_, rig_->warmUp(std::move(samples), threads), true, threads);
  }
  QCoro::Task<RoundOutcome> pass(std::vector<float> samples, std::chrono::milliseconds limit, bool warmUp,
                                 int threads) override {
    return watched(watch_, rig_->pass(std::move(samples), limit, warmUp, threads), warmUp, threads);
  }
  void stop() override { rig_->stop(); }
  async::Promise<std::monostate> close() override {
    watch_->print();
    return rig_->close();
  }
  std::vector<qint64> stateBytes() const override { return rig_->stateBytes(); }
  qint64 lastFreeBytes() const override { return rig_->lastFreeBytes(); }

 private:
  const std::shared_ptr<SpeedRig> rig_;
  const std::shared_ptr<Watch> watch_;
};

QCoro::Task<RigOpening> openWatched(std::shared_ptr<Watch> watch, CrewSetup setup, RigOptions options) {
  QCoro::Task<RigOpening> opening = whisper::CrewSpeedRig::open(std::move(setup), std::move(options));
  RigOpening opened = co_await std::move(opening);
  if (opened.rig) opened.rig = std::make_shared<WatchedRig>(opened.rig, watch);
  co_return opened;
}

QCoro::Task<whisper::SpeedSample> bundledSample() {
  try {
    QCoro::Task<whisper::SpeedSample> loading = transcription::loadSpeedSample();
    whisper::SpeedSample sample = co_await std::move(loading);
    co_return sample;
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string(error.what()) + "; give --wav FILE");
  }
}

// The words the model hears in the sample, from one warm-up on a rig like
// the runner's. A benchmark model hears its own script whatever it is given,
// so against the sample's text every candidate would hear too little and be
// refused; against these, the test times the model as a user's would be.
// One thread: the words do not depend on the threads, and a single thread
// keeps its pace on a busy machine, where a piece of many threads can take
// minutes.
QCoro::Task<QStringList> heardBy(CrewSetup setup, std::vector<float> samples) {
  constexpr int threads = 1;
  setup.threads = threads;
  QCoro::Task<RigOpening> opening = whisper::CrewSpeedRig::open(std::move(setup));
  const RigOpening opened = co_await std::move(opening);
  if (opened.start != RigStart::ok) {
    throw std::runtime_error("the model did not start: " + opened.toString().toStdString());
  }
  QCoro::Task<RoundOutcome> hearing = opened.rig->warmUp(std::move(samples), threads);
  const RoundOutcome heard = co_await std::move(hearing);
  QCoro::Task<void> closing = opened.rig->close().wait();
  co_await std::move(closing);
  if (!heard.wall || !heard.words || heard.words->empty()) {
    throw std::runtime_error("the model could not transcribe the sample: " + heard.toString().toStdString());
  }
  co_return heard.words->front();
}

QCoro::Task<bool> installed() { co_return true; }
QCoro::Task<QString> fileOf(QString model) { co_return model; }

nlohmann::json savedLine(const std::optional<whisper::SpeedResult>& saved,
                         const std::optional<whisper::SpeedTestProblem>& problem) {
  nlohmann::json line = {{"saved", nullptr}};
  if (saved && saved->setup) {
    const whisper::SpeedSetup& setup = *saved->setup;
    line["saved"] = {{"model", whisper::engineModelId(setup.model).toStdString()},
                     {"device", setup.device.name.toStdString()},
                     {"pieces", setup.pieces},
                     {"threads", setup.threads},
                     {"speed", hundredths(setup.speed)}};
  }
  if (saved) line["complete"] = saved->complete;
  if (problem) {
    line["problem"] = whisper::speedTestProblemName(*problem).toStdString();
    // The runner says why in its breadcrumbs.
    std::vector<std::string> crumbs;
    for (const QString& crumb : diagnostics::AppLog::breadcrumbs().filter(QStringLiteral("speed test: "))) {
      crumbs.push_back(crumb.toStdString());
    }
    line["log"] = crumbs;
  }
  return line;
}

}  // namespace

QCoro::Task<void> speedTest(QString model, std::vector<float> samples, int threads) {
  const bool bundled = samples.empty();
  whisper::SpeedSample sample;
  if (bundled) {
    QCoro::Task<whisper::SpeedSample> loading = bundledSample();
    sample = co_await std::move(loading);
  } else {
    sample.samples = std::move(samples);
  }

  QTemporaryDir folder;
  if (!folder.isValid()) throw std::runtime_error("no temporary folder");
  const std::shared_ptr<prefs::PreferenceStore> preferences =
      prefs::PreferenceStore::openFile(folder.filePath(QStringLiteral("preferences.json")));
  QCoro::Task<std::shared_ptr<SpeedTestStore>> opening =
      SpeedTestStore::open(preferences, folder.filePath(QString::fromLatin1(SpeedTestStore::kMarkerFileName)));
  const std::shared_ptr<SpeedTestStore> store = co_await std::move(opening);

  // The hardware, the key and the prefs as the service reads them before a
  // test, with the card turned off in the engine's settings.
  services::Registry registry;
  registry.read(whisper::desktopEngineProvider)->configure(whisper::DesktopEnginePrefs{kPlanned, false});
  const transcription::SpeedTestService service(&registry, true);
  QCoro::Task<transcription::SpeedTestService::Inputs> reading = service.read(true);
  const transcription::SpeedTestService::Inputs in = co_await std::move(reading);

  const CrewSetup setup{model, QStringLiteral("en"), false, -1, false, 1, threads, in.hw.cpuName};
  QElapsedTimer hearingTime;
  hearingTime.start();
  QCoro::Task<QStringList> hearing = heardBy(setup, sample.samples);
  sample.words = co_await std::move(hearing);
  const qint64 hearingMs = hearingTime.elapsed();
  printLine({{"mode", "speedTest"},
             {"sample", bundled ? "bundled" : "wav"},
             {"sampleMs", qint64(sample.samples.size()) * 1000 / kSampleRate},
             {"sampleWords", sample.words.size()},
             {"wordsFrom", "one transcription of the sample by this model"},
             {"hearingMs", hearingMs},
             {"device", in.hw.cpuName.toStdString()},
             {"threads", threads}});

  auto watch = std::make_shared<Watch>(store, in.key, sample.words);
  whisper::SpeedTestRunnerParts parts;
  parts.store = store;
  parts.threads = threads;
  parts.ensureModel = [](whisper::EngineModel, std::function<void(double)>) { return installed(); };
  parts.modelPath = [model](whisper::EngineModel) { return fileOf(model); };
  parts.modelBytes = [bytes = QFileInfo(model).size()](whisper::EngineModel) { return bytes; };
  parts.onStatus = [watch](const whisper::SpeedTestStatus& status) { watch->status(status); };
  parts.openRig = [watch](CrewSetup crew, RigOptions options) {
    return openWatched(watch, std::move(crew), std::move(options));
  };
  const auto runner = std::make_shared<whisper::SpeedTestRunner>(std::move(parts));
  QElapsedTimer testTime;
  testTime.start();
  QCoro::Task<whisper::SpeedTestOutcome> running =
      runner->run(in.forcedCpu, in.gpuMarkedBad, in.hw, in.key, in.prefs, std::move(sample));
  const whisper::SpeedTestOutcome outcome = co_await std::move(running);
  const qint64 testMs = testTime.elapsed();
  watch->print();
  nlohmann::json saved = savedLine(store->current(in.key), outcome.problem);
  saved["testMs"] = testMs;
  printLine(saved);
  preferences->waitForWrites();
}

}  // namespace vn::bench
