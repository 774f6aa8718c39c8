// The speed-test runner over a real speed-test store and scripted rigs whose
// passes answer with chosen speeds and words: how far it adds pieces, what it
// records as bad, what it saves at each kind of end, and its status reports.
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "shared/core/whisper/speed/speed_test_runner.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <QTemporaryDir>

#include <map>

namespace vn::whisper {
namespace {

using namespace std::chrono_literals;
using vn::test::await;

// Binary units in qint64, so products such as 8 * kGiB (8589934592) do not overflow a 32-bit int.
constexpr qint64 kMiB = 1048576;
constexpr qint64 kGiB = 1024 * kMiB;
constexpr double kSampleSeconds = 10.0;
const QStringList kSampleWords{"it's", "a", "test", "of", "speed"};

// What the scripted rigs answer: a speed per device name and piece count,
// and the words heard per device name.
struct Script {
  // Speed counts audio seconds of all pieces together per second of wall time. The key has no
  // model in it, so turbo and large run equally fast on the same device in one script.
  std::map<std::pair<QString, qint64>, double> speeds;
  std::map<QString, QStringList> words;
  std::map<QString, RoundOutcome> outcomes;  // per "<device>|<pieces>": replaces the timed answer
  std::map<QString, qint64> freeBytes;       // per device; -1 when absent
  qint64 stateBytes = 0;
  std::vector<std::chrono::milliseconds> limits;  // of every timed pass
  // One entry per opened rig, not per piece: pieces added to a rig later leave it unchanged.
  std::vector<QString> opened;                    // device names, per rig
  int warmUps = 0;
  int closes = 0;
  // While set and not completed, it parks each warm-up, which keeps a run under way for as long as
  // a test needs it.
  std::optional<async::Promise<std::monostate>> hold;  // warm-ups wait for it
  std::function<void(const QString&, qint64)> onPass;  // device, pieces
};

// A rig that does no work and takes no real time: it reports the wall time that the script's speed
// implies. It shares the script with the test, so changes made during a run show in its next
// answer, and what it records stays readable after the rig is gone.
class ScriptedRig final : public SpeedRig {
 public:
  ScriptedRig(std::shared_ptr<Script> script, QString device) : script_(std::move(script)), device_(std::move(device)) {}

  QCoro::Task<RigStart> addPiece() override {
    ++pieces_;
    co_return RigStart::ok;
  }
  QCoro::Task<RoundOutcome> warmUp(std::vector<float>, int) override {
    ++script_->warmUps;
    if (script_->hold) {
      // The copy must share its state with the promise in the script, because the test completes
      // that one while this coroutine waits on the copy.
      const async::Promise<std::monostate> hold = *script_->hold;
      co_await hold.wait();
    }
    // A warm-up hears with one piece only, so it returns one word list, though the wall time still
    // follows from the number of pieces in the rig.
    co_return answer(1);
  }
  QCoro::Task<RoundOutcome> pass(std::vector<float>, std::chrono::milliseconds limit, bool, int) override {
    script_->limits.push_back(limit);
    // Runs before the answer is looked up, so a hook can change the script for this very pass.
    // Warm-ups do not call it, which lets a test treat a round differently from the warm-up before
    // it.
    if (script_->onPass) script_->onPass(device_, pieces_);
    co_return answer(pieces_);
  }
  void stop() override {}
  async::Promise<std::monostate> close() override {
    ++script_->closes;
    async::Promise<std::monostate> done;
    done.complete(std::monostate{});
    return done;
  }
  std::vector<qint64> stateBytes() const override {
    // Only devices named "Card ..." report state memory; the processor's pieces report 0 whatever
    // the script says.
    const qint64 each = device_.startsWith(QStringLiteral("Card")) ? script_->stateBytes : 0;
    return std::vector<qint64>(static_cast<std::size_t>(pieces_), each);
  }
  qint64 lastFreeBytes() const override {
    auto it = script_->freeBytes.find(device_);
    return it == script_->freeBytes.end() ? -1 : it->second;
  }

 private:
  // Looks up a scripted outcome first, then a speed. Wall time is pieces * 10 s / speed, rounded
  // to a microsecond: two pieces at 2.2 take 20 / 2.2 = 9.090909 s, from which the runner gets
  // back 2.2 within the 1e-6 that the tests allow.
  RoundOutcome answer(qint64 count) const {
    // The key uses the pieces in the rig, not count, so a scripted outcome replaces the warm-up's
    // answer as well as the rounds'.
    const auto scripted = script_->outcomes.find(device_ + u'|' + QString::number(pieces_));
    if (scripted != script_->outcomes.end()) return scripted->second;
    const auto speed = script_->speeds.find({device_, pieces_});
    // A device and piece count without a script fails like an engine error. A test that leaves one
    // out therefore sees a failed try, not a made-up speed.
    if (speed == script_->speeds.end()) return RoundOutcome::failed(QStringLiteral("no script"));
    const auto wall = std::chrono::microseconds(
        static_cast<qint64>(static_cast<double>(pieces_) * kSampleSeconds / speed->second * 1e6 + 0.5));
    const auto heard = script_->words.find(device_);
    const QStringList words = heard == script_->words.end() ? kSampleWords : heard->second;
    return RoundOutcome::timed(wall, std::vector<QStringList>(static_cast<std::size_t>(count), words));
  }

  std::shared_ptr<Script> script_;
  QString device_;
  // A rig opens with one piece already in it; the first addPiece makes it two.
  qint64 pieces_ = 1;
};

// The name is the key the scripts use: card(0) is "Card 0". Its ordinal is also the number in
// setup ids such as "large|gpu0|1".
HardwareDevice card(qint64 ordinal, bool integrated = false) {
  return HardwareDevice{QStringLiteral("Card %1").arg(ordinal), false, integrated, ordinal, ordinal, 8 * kGiB,
                        6 * kGiB};
}

// Describes a PC with 8 logical and 4 physical cores. Without cards the probe counts as failed.
// The best ordinal comes from the first card alone and is -1 if that card is integrated, so the
// order of the cards matters.
HardwareRead hardware(std::vector<HardwareDevice> cards = {}) {
  HardwareRead read;
  read.probeOk = !cards.empty();
  read.cpuName = QStringLiteral("Fake CPU");
  read.logical = 8;
  read.physical = 4;
  read.processor = OsProcessor{QStringLiteral("Fake CPU"), 8};
  // Has to come before the move below, which takes the contents of cards.
  read.bestOrdinal = cards.empty() || cards.front().integrated ? -1 : static_cast<int>(cards.front().gpuOrdinal);
  read.devices = std::move(cards);
  return read;
}

// Each test gets its own store, clock, script and folder, and the lists below collect what the
// runner passes to its callbacks. Several tests run more than once and replace script_ or clear
// statuses_ in between, while the store and the log lines carry over unless replaced too.
class SpeedRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = await(SpeedTestStore::open(prefs_, dir_.filePath(QStringLiteral("speed_test_candidate.json")), clock_));
  }

  // Builds a runner whose outside parts are all fakes, apart from the store. The callbacks hold a
  // plain pointer to the fixture, so the runner must not be used after the test ends. The thread
  // count limits how many processor pieces can be tried: with 1 thread there is just one.
  std::shared_ptr<SpeedTestRunner> runner(qint64 threads = 8) {
    SpeedTestRunnerParts parts;
    parts.store = store_;
    parts.threads = threads;
    parts.ensureModel = [this](EngineModel model, std::function<void(double)> progress) -> QCoro::Task<bool> {
      // Half of the download is reported even for a model that then turns out not ready.
      progress(0.5);
      co_return !notReady_.contains(engineModelId(model));
    };
    parts.modelPath = [](EngineModel model) -> QCoro::Task<QString> { co_return engineModelFileName(model); };
    parts.modelBytes = [](EngineModel model) { return model == EngineModel::turbo ? 1600 * kMiB : 3000 * kMiB; };
    parts.markCardBad = [this](const QString& reason, const HardwareDevice& device) {
      cardsMarked_ << reason + QStringLiteral(" / ") + device.name;
    };
    parts.onStatus = [this](const SpeedTestStatus& status) {
      // The report is kept before the throw, so statuses_ stays complete even when the listener
      // fails.
      statuses_.push_back(status);
      if (listenerThrows_) throw std::runtime_error("listener");
    };
    parts.openRig = [this](CrewSetup setup, RigOptions) -> QCoro::Task<RigOpening> {
      const QString device = setup.deviceName;
      // Reads script_ at the time a rig opens, so a script replaced between runs applies to the
      // next rigs, even those of a runner built earlier.
      script_->opened.push_back(device);
      co_return RigOpening{RigStart::ok, std::make_shared<ScriptedRig>(script_, device), QString()};
    };
    parts.crashIfAsked = [this](const QString& candidate) {
      // Looks at the disk at the moment of the hook, since the marker file is gone again once the
      // run has ended.
      markerAtCrashHook_ << (QFile::exists(store_->markerFile()) ? candidate : QStringLiteral("no marker"));
    };
    parts.forgetChoice = [this] { ++forgotten_; };
    parts.clock = clock_;
    return std::make_shared<SpeedTestRunner>(std::move(parts));
  }

  // Runs to the end and returns the outcome. The key is made from the same hardware and
  // preferences as the run; a test that later asks the store for the result must build its key
  // from those same values.
  SpeedTestOutcome run(const std::shared_ptr<SpeedTestRunner>& r, const HardwareRead& hw,
                       DesktopEnginePrefs prefs = {std::nullopt, false}) {
    return await(r->run(false, false, hw, SpeedKey::of(hw, prefs, false), prefs, sample()));
  }
  static SpeedSample sample() {
    // 160000 zero samples, 16000 for each of the 10 seconds. The scripted rigs ignore the audio,
    // so only its length and the word list matter.
    return SpeedSample{std::vector<float>(static_cast<std::size_t>(kSampleSeconds * 16000), 0.0f), kSampleWords};
  }
  // An empty list does not prove that nothing was measured, as saving a result drops the partial
  // run. The log lines checked by measuredCrumb still tell after that.
  std::vector<QString> measuredIds(const HardwareRead& hw, const DesktopEnginePrefs& prefs) const {
    std::vector<QString> ids;
    if (auto partial = store_->partialFor(SpeedKey::of(hw, prefs, false))) {
      for (const SpeedSetup& s : partial->setups) ids.push_back(s.id());
    }
    return ids;
  }
  // Whether a measured setup was logged: "speed test: SpeedSetup(<id>, …".
  static bool measuredCrumb(const QString& id) {
    // The comma after the id makes the match exact: without it "large|cpu|1" would also match
    // "large|cpu|10".
    return !diagnostics::AppLog::breadcrumbs().filter("speed test: SpeedSetup(" + id + ", ").isEmpty();
  }
  static bool hasCrumb(const QString& text) {
    // The log keeps its lines cut to a limit, so the expected text is cut the same way; a longer
    // one would otherwise never match.
    return diagnostics::AppLog::breadcrumbs().contains(
        diagnostics::AppLog::truncate(text, diagnostics::AppLog::kCrumbLimit));
  }

  // Declared before log_, whose initializer takes a path from it. It is also destroyed after log_,
  // so the folder outlives the log that lives in it.
  QTemporaryDir dir_;
  vn::test::ScopedAppLog log_{dir_.filePath(QStringLiteral("support"))};
  std::shared_ptr<prefs::PreferenceStore> prefs_ = prefs::PreferenceStore::inMemory();
  std::shared_ptr<clock::ManualClock> clock_ = std::make_shared<clock::ManualClock>(1714558830456);
  std::shared_ptr<SpeedTestStore> store_;
  std::shared_ptr<Script> script_ = std::make_shared<Script>();
  std::vector<SpeedTestStatus> statuses_;
  QStringList cardsMarked_;
  QStringList markerAtCrashHook_;
  QSet<QString> notReady_;
  bool listenerThrows_ = false;
  int forgotten_ = 0;
};

// Must equal the cpuName that hardware() sets, because the rig for the processor is opened under
// that name and looks up its script with it.
const QString kCpu = QStringLiteral("Fake CPU");

TEST_F(SpeedRunnerTest, PiecesAreAddedWhileEachGainsFivePercent) {
  // From 2.0 to 2.2 is a gain of 10%, so a third piece is tried; from 2.2 to 2.25 is about 2.3%,
  // so the fourth is not, although it is scripted at 9.0. For the choice, 0.95 * 2.25 = 2.1375:
  // two pieces at 2.2 reach that, one at 2.0 does not.
  script_->speeds = {{{kCpu, 1}, 2.0}, {{kCpu, 2}, 2.2}, {{kCpu, 3}, 2.25}, {{kCpu, 4}, 9.0}};
  const HardwareRead hw = hardware();
  const SpeedTestOutcome outcome = run(runner(), hw);
  EXPECT_EQ(outcome.problem, std::nullopt);
  ASSERT_TRUE(outcome.result && outcome.result->setup);
  EXPECT_EQ(outcome.result->setup->id(), "large|cpu|2") << "2.25 is within 0.95 of the fastest; fewer pieces win";
  EXPECT_NEAR(outcome.result->setup->speed, 2.2, 1e-6);
  EXPECT_EQ(outcome.result->setup->threads, 4) << "8 threads over 2 pieces";
  EXPECT_TRUE(outcome.result->complete);
  EXPECT_FALSE(outcome.result->askAgain);
  EXPECT_EQ(store_->current(SpeedKey::of(hw, {std::nullopt, false}, false)), outcome.result);
  // One rig serves all three piece counts; it grows by a piece at a time and is closed once.
  EXPECT_EQ(script_->opened, (std::vector<QString>{kCpu}));
  EXPECT_EQ(script_->closes, 1);
  EXPECT_EQ(forgotten_, 1);
  EXPECT_EQ(markerAtCrashHook_, (QStringList{"large|cpu|1", "large|cpu|2", "large|cpu|3"}))
      << "the marker is written before the crash hook runs";
  EXPECT_FALSE(QFile::exists(store_->markerFile()));
  EXPECT_TRUE(hasCrumb("speed test: done; " + outcome.result->setup->toString()));

  ASSERT_FALSE(statuses_.empty());
  EXPECT_EQ(statuses_.back().stage, SpeedTestStage::done);
  EXPECT_EQ(statuses_.back().fraction, 1.0);
  double last = 0;
  for (const SpeedTestStatus& s : statuses_) {
    EXPECT_GE(s.fraction, last) << s.toString().toStdString();
    last = s.fraction;
  }
  // The fake reports half of the download and the bar shows 10%, so the model's step is a fifth of
  // the bar in this run.
  EXPECT_EQ(statuses_[0].toString(), "SpeedTestStatus(downloading 10% large)");
}

TEST_F(SpeedRunnerTest, WarmUpLengthSetsTheRoundsAndTheirLimit) {
  struct Case {
    double speed;  // one piece over the 10 s sample
    std::vector<std::chrono::milliseconds> limits;
  };
  // A speed of 10/9 makes the warm-up 9 s long: one round follows, with a limit of 36 s, four
  // times the warm-up. A speed of 10/3 makes it 3 s: two rounds follow, each with 20 s rather than
  // 12 s.
  const std::vector<Case> cases{{10.0 / 9.0, {36s}}, {10.0 / 3.0, {20s, 20s}}};
  for (const Case& c : cases) {
    script_ = std::make_shared<Script>();
    script_->speeds = {{{kCpu, 1}, c.speed}};
    const SpeedTestOutcome outcome = run(runner(1), hardware());
    EXPECT_EQ(script_->limits, c.limits);
    ASSERT_TRUE(outcome.result && outcome.result->setup);
    EXPECT_NEAR(outcome.result->setup->speed, c.speed, 1e-6);
  }
}

TEST_F(SpeedRunnerTest, RivalsFloorAndCardRoomEndADeviceEarly) {
  // Large on the card at 9, then the processor at 3 with one piece only.
  const HardwareRead withCard = hardware({card(0)});
  const DesktopEnginePrefs large{EngineModel::large, true};
  // The two-piece speeds are there as bait: 9.5 on the card and 6.0 on the processor would be
  // measured if the runner did not end each device after its first piece.
  script_->speeds = {{{"Card 0", 1}, 9.0}, {{"Card 0", 2}, 9.5}, {{kCpu, 1}, 3.0}, {{kCpu, 2}, 6.0}};
  script_->stateBytes = 500 * kMiB;
  // The sum needed is 1012 MiB, so 1000 MiB falls just short.
  script_->freeBytes["Card 0"] = 1000 * kMiB;  // below 500 MiB + 512 MiB after the first piece
  run(runner(), withCard, large);
  EXPECT_EQ(measuredIds(withCard, large), std::vector<QString>{}) << "the saved result drops the partial run";
  const auto result = store_->current(SpeedKey::of(withCard, large, false));
  ASSERT_TRUE(result && result->setup);
  EXPECT_EQ(result->setup->id(), "large|gpu0|1");
  EXPECT_EQ(script_->opened, (std::vector<QString>{"Card 0", kCpu}));
  EXPECT_TRUE(measuredCrumb("large|cpu|1"));
  EXPECT_FALSE(measuredCrumb("large|cpu|2"));
  EXPECT_FALSE(measuredCrumb("large|gpu0|2"));

  // Turbo under the floor: no second piece at 2.5.
  script_ = std::make_shared<Script>();
  const HardwareRead integrated = hardware({card(0, true)});
  // Both models get these speeds on the card. At 2.5 turbo gets no second piece, while large goes
  // on to two pieces at 5.0 and wins.
  script_->speeds = {{{"Card 0", 1}, 2.5}, {{"Card 0", 2}, 5.0}, {{kCpu, 1}, 1.0}};
  // Plenty of room, so that only the floor can keep turbo from its second piece.
  script_->freeBytes["Card 0"] = 6 * kGiB;
  const SpeedTestOutcome floor = run(runner(2), integrated, DesktopEnginePrefs{});
  EXPECT_TRUE(measuredCrumb("turbo|gpu0|1"));
  EXPECT_FALSE(measuredCrumb("turbo|gpu0|2"));
  ASSERT_TRUE(floor.result && floor.result->setup);
  EXPECT_EQ(floor.result->setup->id(), "large|gpu0|2") << "turbo under the floor does not count";
}

TEST_F(SpeedRunnerTest, AShortHearingIsBadAndTheNextDeviceStillRuns) {
  const HardwareRead withCard = hardware({card(0)});
  const DesktopEnginePrefs large{EngineModel::large, true};
  // The processor gains nothing from a second piece, so one piece is the expected choice there.
  script_->speeds = {{{"Card 0", 1}, 9.0}, {{kCpu, 1}, 3.0}, {{kCpu, 2}, 3.0}};
  // Two of the five sample words are heard, in a pass that is otherwise timed normally at 9.0.
  script_->words["Card 0"] = QStringList{"it's", "a", "nope", "nope", "nope"};  // 40%
  const SpeedTestOutcome outcome = run(runner(), withCard, large);
  EXPECT_EQ(store_->badFor(withCard.fingerprint()), (std::set<QString>{"large|gpu0|1"}));
  EXPECT_TRUE(hasCrumb("speed test: large|gpu0|1 heard 40% of the sample (5 words); it is bad on this PC"));
  ASSERT_TRUE(outcome.result && outcome.result->setup);
  EXPECT_EQ(outcome.result->setup->id(), "large|cpu|1");
  // Mishearing counts against the candidate alone; a hang, by contrast, also marks the card.
  EXPECT_TRUE(cardsMarked_.isEmpty());
}

TEST_F(SpeedRunnerTest, AHangMarksTheCandidateAndTheCardAndEndsTheTest) {
  const HardwareRead withCard = hardware({card(0)});
  const DesktopEnginePrefs large{EngineModel::large, true};
  script_->speeds = {{{"Card 0", 1}, 9.0}, {{kCpu, 1}, 3.0}};
  // False means that the pieces did not answer their abort. The first piece has no such entry, so
  // it is measured normally at 9.0 before the hang.
  script_->outcomes["Card 0|2"] = RoundOutcome::timedOutWith(false);
  script_->freeBytes["Card 0"] = 6 * kGiB;
  const SpeedTestOutcome outcome = run(runner(), withCard, large);
  EXPECT_EQ(outcome.problem, SpeedTestProblem::hung);
  ASSERT_TRUE(outcome.result && outcome.result->setup);
  EXPECT_EQ(outcome.result->setup->id(), "large|gpu0|1");
  EXPECT_FALSE(outcome.result->complete);
  // A hang leaves the result incomplete yet does not ask again, unlike a stop by the user, which
  // saves an incomplete result with askAgain set.
  EXPECT_FALSE(outcome.result->askAgain);
  EXPECT_EQ(store_->badFor(withCard.fingerprint()), (std::set<QString>{"large|gpu0|2"}));
  EXPECT_EQ(cardsMarked_, (QStringList{"speed test: large|gpu0|2 did not answer its abort / Card 0"}));
  EXPECT_EQ(script_->opened, (std::vector<QString>{"Card 0"})) << "the processor is not tried after a hang";
  EXPECT_EQ(statuses_.back().stage, SpeedTestStage::failed);
  EXPECT_EQ(statuses_.back().problem, SpeedTestProblem::hung);
}

TEST_F(SpeedRunnerTest, AFailedTestNamesWhatCutItsLastTryShort) {
  // The first piece's warm-up runs past its 120 s limit, its pieces answer
  // the abort: nothing is measured and the failure names the limit.
  struct Case {
    const char* what;
    std::function<void(Script&)> arrange;
    SpeedTestProblem problem;
    SpeedTestSnag snag;
    std::chrono::milliseconds limit;
  };
  const std::vector<Case> cases{
      {"a warm-up over its limit",
       [](Script& s) { s.outcomes[kCpu + QStringLiteral("|1")] = RoundOutcome::timedOutWith(true); },
       SpeedTestProblem::nothingMeasured, SpeedTestSnag::overTime, 120s},
      {"pieces that ignore their abort",
       [](Script& s) { s.outcomes[kCpu + QStringLiteral("|1")] = RoundOutcome::timedOutWith(false); },
       SpeedTestProblem::hung, SpeedTestSnag::noAnswer, 120s},
      {"an engine error", [](Script& s) { s.outcomes[kCpu + QStringLiteral("|1")] = RoundOutcome::failed("boom"); },
       SpeedTestProblem::nothingMeasured, SpeedTestSnag::engineFailed, 0s},
      {"a piece that hears too little", [](Script& s) { s.words[kCpu] = QStringList{"no"}; },
       SpeedTestProblem::nothingMeasured, SpeedTestSnag::misheard, 0s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A store of its own: a case may mark its candidate bad.
    prefs_ = prefs::PreferenceStore::inMemory();
    // The case's text doubles as the name of its marker file, so the cases do not share one.
    store_ = await(SpeedTestStore::open(prefs_, dir_.filePath(QString::fromLatin1(c.what) + ".json"), clock_));
    script_ = std::make_shared<Script>();
    script_->speeds = {{{kCpu, 1}, 2.0}};
    // Applied after the speeds are set: a case only adds its fault to a script that would
    // otherwise succeed at 2.0.
    c.arrange(*script_);
    statuses_.clear();
    const SpeedTestOutcome outcome = run(runner(), hardware());
    EXPECT_EQ(outcome.problem, c.problem);
    ASSERT_FALSE(statuses_.empty());
    const SpeedTestStatus& last = statuses_.back();
    EXPECT_EQ(last.stage, SpeedTestStage::failed);
    EXPECT_EQ(last.snag, c.snag);
    EXPECT_EQ(last.limit, c.limit);
  }

  // A round over its limit after a timed warm-up names the round's limit.
  prefs_ = prefs::PreferenceStore::inMemory();
  store_ = await(SpeedTestStore::open(prefs_, dir_.filePath(QStringLiteral("round.json")), clock_));
  script_ = std::make_shared<Script>();
  script_->speeds = {{{kCpu, 1}, 2.0}};
  // The warm-up is answered before any pass, so it is timed at 10 / 2.0 = 5 s. The hook then
  // plants the timeout just before the first round looks up its answer.
  script_->onPass = [this](const QString&, qint64) {
    script_->outcomes[kCpu + QStringLiteral("|1")] = RoundOutcome::timedOutWith(true);
  };
  statuses_.clear();
  run(runner(), hardware());
  EXPECT_EQ(statuses_.back().snag, SpeedTestSnag::overTime);
  EXPECT_EQ(statuses_.back().limit, 20s) << "a 5 s warm-up gives rounds of 20 s";

  // A model that could not be made ready, and a stop, which says nothing more.
  notReady_.insert(QStringLiteral("large"));
  statuses_.clear();
  run(runner(), hardware());
  EXPECT_EQ(statuses_.back().snag, SpeedTestSnag::modelMissing);
  notReady_.clear();
  const auto early = runner();
  early->stop();
  statuses_.clear();
  run(early, hardware());
  EXPECT_EQ(statuses_.back().snag, std::nullopt);
}

TEST_F(SpeedRunnerTest, TheBarMovesWithinACandidate) {
  // One piece on one thread: its warm-up and two rounds are thirds of its step.
  script_->speeds = {{{kCpu, 1}, 10.0 / 3.0}};
  run(runner(1), hardware());
  std::vector<double> trying;
  for (const SpeedTestStatus& s : statuses_) {
    if (s.stage == SpeedTestStage::trying) trying.push_back(s.fraction);
  }
  ASSERT_EQ(trying.size(), 3u);
  EXPECT_NEAR(trying[0], 0.5, 1e-9) << "the model is ready: one of two steps";
  EXPECT_NEAR(trying[1], (1 + 1.0 / 3) / 2, 1e-9) << "after the warm-up";
  EXPECT_NEAR(trying[2], (1 + 2.0 / 3) / 2, 1e-9) << "after the first round";
}

TEST_F(SpeedRunnerTest, EmptyPlansEndWithoutMeasuring) {
  // Every candidate bad: the safe result, complete.
  const HardwareRead cpu = hardware();
  const DesktopEnginePrefs noCard{std::nullopt, false};
  // Processor candidates are kept bad under the processor's own fingerprint. Marking one piece is
  // enough to empty the plan, although 8 threads would leave room for more pieces.
  await(store_->markBad(cpu.processorFingerprint(), QStringLiteral("large|cpu|1")));
  const SpeedTestOutcome bad = run(runner(), cpu, noCard);
  EXPECT_EQ(bad.problem, SpeedTestProblem::nothingMeasured);
  ASSERT_TRUE(bad.result);
  EXPECT_FALSE(bad.result->setup);
  EXPECT_TRUE(bad.result->complete);
  EXPECT_TRUE(hasCrumb("speed test: every candidate is bad on this PC"));

  // A best card without room: nothing tested or saved.
  HardwareDevice full = card(0);
  full.freeBytes = 500 * kMiB;
  const HardwareRead busyCard = hardware({full});
  const SpeedTestOutcome busy = run(runner(), busyCard, DesktopEnginePrefs{});
  EXPECT_EQ(busy, (SpeedTestOutcome{std::nullopt, SpeedTestProblem::nothingToTest}));
  EXPECT_FALSE(store_->current(SpeedKey::of(busyCard, DesktopEnginePrefs{}, false)));
  // The script is the same for both halves, so this covers the first run too: neither opened a
  // rig.
  EXPECT_TRUE(script_->opened.empty());
}

TEST_F(SpeedRunnerTest, StopsAndABusyRunner) {
  // Stopped before the run: nothing saved.
  const auto early = runner();
  // A stop that comes before the run is remembered and ends that run at once.
  early->stop();
  const SpeedTestOutcome stopped = run(early, hardware());
  EXPECT_EQ(stopped, (SpeedTestOutcome{std::nullopt, SpeedTestProblem::stopped}));
  EXPECT_TRUE(script_->opened.empty());

  // A second run while one is under way is busy; the first goes on.
  script_->speeds = {{{kCpu, 1}, 2.0}, {{kCpu, 2}, 3.0}, {{kCpu, 3}, 3.0}};
  script_->hold = async::Promise<std::monostate>();
  const auto r = runner();
  const HardwareRead hw = hardware();
  const DesktopEnginePrefs prefs{std::nullopt, false};
  std::optional<SpeedTestOutcome> first;
  // The lambda captures nothing and takes its values as parameters, since those are copied into
  // the coroutine's frame. Captures would live in the temporary lambda, which is gone when this
  // statement ends while the coroutine still waits. The outcome goes out through a pointer, so
  // first must outlive the task.
  auto running = [](std::shared_ptr<SpeedTestRunner> r, HardwareRead hw, DesktopEnginePrefs prefs,
                    std::optional<SpeedTestOutcome>* out) -> QCoro::Task<void> {
    auto task = r->run(false, false, hw, SpeedKey::of(hw, prefs, false), prefs, sample());
    *out = co_await std::move(task);
  }(r, hw, prefs, &first);
  // The task starts without being awaited and is now parked in its first warm-up.
  ASSERT_TRUE(r->running());
  const std::size_t reports = statuses_.size();
  EXPECT_EQ(run(r, hw, prefs), (SpeedTestOutcome{std::nullopt, SpeedTestProblem::busy}));
  EXPECT_EQ(statuses_.size(), reports) << "a busy answer reports nothing";
  // Stop during the second piece: the first is saved, to be asked again.
  script_->onPass = [&](const QString&, qint64 pieces) {
    // The scripted rig ignores stop, so this pass still answers with 3.0. The second piece would
    // beat the first at 2.0, yet it is not counted because the stop came during its measurement.
    if (pieces == 2) r->stop();
  };
  // The promise stays in the script once completed, so the second piece's warm-up does not wait.
  script_->hold->complete(std::monostate{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 20000));
  EXPECT_EQ(first->problem, SpeedTestProblem::stopped);
  ASSERT_TRUE(first->result && first->result->setup);
  EXPECT_EQ(first->result->setup->id(), "large|cpu|1");
  EXPECT_FALSE(first->result->complete);
  EXPECT_TRUE(first->result->askAgain);
}

TEST_F(SpeedRunnerTest, AThrowingListenerAndAModelNotReadyDoNotStopTheTest) {
  listenerThrows_ = true;
  script_->speeds = {{{kCpu, 1}, 2.0}};
  const SpeedTestOutcome outcome = run(runner(1), hardware());
  ASSERT_TRUE(outcome.result && outcome.result->setup);
  EXPECT_TRUE(hasCrumb("speed test: a listener threw std::runtime_error"));

  listenerThrows_ = false;
  notReady_.insert(QStringLiteral("large"));
  const HardwareRead withCard = hardware({card(0, true)});
  script_ = std::make_shared<Script>();
  script_->speeds = {{{"Card 0", 1}, 6.0}};
  // Zero is a real reading, unlike the -1 of a device without an entry, and leaves no room for a
  // second piece on the card.
  script_->freeBytes["Card 0"] = 0;
  const SpeedTestOutcome skipped = run(runner(1), withCard, DesktopEnginePrefs{});
  EXPECT_TRUE(hasCrumb("speed test: large is skipped"));
  ASSERT_TRUE(skipped.result && skipped.result->setup);
  EXPECT_EQ(skipped.result->setup->id(), "turbo|gpu0|1");
  EXPECT_FALSE(skipped.result->complete);
  EXPECT_TRUE(skipped.result->askAgain) << "a skipped model asks again";
}

}  // namespace
}  // namespace vn::whisper
