// The speed test's pure rules: the plan for this PC, the expected length,
// the timed rounds and their limit, the word overlap, and the records'
// text forms.
#include "shared/core/whisper/engine/speed_rules.h"
#include "shared/core/whisper/engine/speed_test_plan.h"

#include <gtest/gtest.h>

namespace vn::whisper {
namespace {

using namespace std::chrono_literals;

constexpr qint64 kMiB = 1048576;
constexpr qint64 kGiB = 1024 * kMiB;

// One number serves as the name suffix, the GPU ordinal and the Vulkan index, so plans can be
// checked by name ("Card 1") and bad candidates named by ordinal ("gpu1").
HardwareDevice card(qint64 ordinal, qint64 totalBytes, qint64 freeBytes, bool integrated = false) {
  return HardwareDevice{QStringLiteral("Card %1").arg(ordinal), false, integrated, ordinal, ordinal, totalBytes,
                        freeBytes};
}

// bestOrdinal names a card by its ordinal, not by its place in the list; -1 stands for no best
// card. The thread count the plan uses is passed to planSpeedTest separately, so logical = 8 does
// not set it.
HardwareRead readWith(std::vector<HardwareDevice> cards, int bestOrdinal) {
  HardwareRead read;
  read.probeOk = true;
  read.cpuName = QStringLiteral("Fake CPU");
  read.logical = 8;
  read.devices = std::move(cards);
  read.bestOrdinal = bestOrdinal;
  return read;
}

// Any model other than turbo counts as 3000 MiB, which keeps the memory sums below easy to follow.
qint64 sizes(EngineModel model) { return model == EngineModel::turbo ? 1600 * kMiB : 3000 * kMiB; }

// Flattens a plan to "model|device name" with its piece limit, in plan order. The floor and
// cardBusy flags are lost here, so tests must check them on the plan itself.
std::vector<std::pair<QString, qint64>> shape(const SpeedTestPlan& plan) {
  std::vector<std::pair<QString, qint64>> out;
  for (const ModelPlan& m : plan.models) {
    for (const DevicePlan& d : m.devices) {
      out.emplace_back(engineModelId(m.model) + u'|' + d.device.name, d.maxPieces);
    }
  }
  return out;
}

// The expected values are half the threads, rounded down and held between 1 and 4: 7 gives 3, 16
// stops at 4, and 0 still gives 1.
TEST(SpeedRulesTest, ProcessorPieceLimitFollowsThreads) {
  const std::vector<std::pair<qint64, qint64>> cases{{16, 4}, {8, 4}, {7, 3}, {6, 3}, {5, 2},
                                                     {4, 2}, {3, 1}, {1, 1}, {0, 1}};
  for (auto [threads, limit] : cases) EXPECT_EQ(processorPieceLimit(threads), limit) << threads;
}

// The engine room is 912 MiB and turbo's extra is 240 MiB. With the fake sizes large needs 3912
// MiB and turbo 2752 MiB, and the free memory in the card tests is chosen around these two
// numbers.
TEST(SpeedRulesTest, CardNeedAddsEngineRoomAndTurboExtra) {
  EXPECT_EQ(cardNeedBytes(EngineModel::large, sizes), 3000 * kMiB + 956301312);
  EXPECT_EQ(cardNeedBytes(EngineModel::turbo, sizes), 1600 * kMiB + 956301312 + 251658240);
}

TEST(SpeedRulesTest, BadCandidatesTrimTheProcessorLimit) {
  // A default read has no processor name, which is why the expected shapes end in a bare "large|".
  const HardwareRead cpuOnly = HardwareRead{};
  const DesktopEnginePrefs noCard{std::nullopt, false};
  struct Case {
    QSet<QString> bad;
    std::vector<std::pair<QString, qint64>> expected;
  };
  // Eight threads allow 4 pieces. The lowest bad piece count cuts the limit to one below it, even
  // when higher counts are not marked: bad 2 leaves 1. Bad 1 leaves nothing to try, so the device
  // and its model drop out of the plan.
  const std::vector<Case> cases{
      {{}, {{"large|", 4}}},
      {{QStringLiteral("large|cpu|2")}, {{"large|", 1}}},
      {{QStringLiteral("large|cpu|3"), QStringLiteral("large|cpu|4")}, {{"large|", 2}}},
      {{QStringLiteral("large|cpu|1")}, {}},
  };
  for (const Case& c : cases) {
    const SpeedTestPlan plan = planSpeedTest(c.bad, 8, false, false, cpuOnly, sizes, noCard);
    EXPECT_EQ(shape(plan), c.expected);
    EXPECT_FALSE(plan.floor);
    EXPECT_FALSE(plan.cardBusy);
  }
  // With its only device gone, the plan must equal a default one, with no leftover model entry and
  // no flag set.
  const SpeedTestPlan empty = planSpeedTest({QStringLiteral("large|cpu|1")}, 8, false, false, cpuOnly, sizes, noCard);
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.steps(), 0);
  EXPECT_EQ(empty, SpeedTestPlan{});
  // Three threads allow a single piece, so there is one step.
  EXPECT_EQ(planSpeedTest({}, 3, false, false, cpuOnly, sizes, noCard).steps(), 1);
}

TEST(SpeedRulesTest, BestCardTooFullMeansCardBusy) {
  // 500 MiB free is below even turbo's 2752 MiB. A usable best card that is merely full gives an
  // empty plan with cardBusy set; it does not fall back to the processor.
  const HardwareRead read = readWith({card(0, 8 * kGiB, 500 * kMiB)}, 0);
  const SpeedTestPlan plan = planSpeedTest({}, 8, false, false, read, sizes, DesktopEnginePrefs{});
  EXPECT_TRUE(plan.cardBusy);
  EXPECT_FALSE(plan.floor);
  EXPECT_TRUE(plan.models.empty());
}

TEST(SpeedRulesTest, AutomaticModelWithOnlyAnIntegratedCardUsesTheFloor) {
  // 3 GiB free fits turbo (about 2.7 GiB) but not large (about 3.9 GiB).
  const HardwareRead read = readWith({card(0, 4 * kGiB, 3 * kGiB, true)}, -1);
  const SpeedTestPlan plan = planSpeedTest({}, 8, false, false, read, sizes, DesktopEnginePrefs{});
  // No best card (-1) while an integrated one can hold turbo: turbo is tried there and large on
  // the processor, and the floor flag marks that turbo must later prove fast enough.
  EXPECT_TRUE(plan.floor);
  ASSERT_EQ(plan.models.size(), 2u);
  EXPECT_EQ(plan.models[0].model, EngineModel::turbo);
  EXPECT_EQ(plan.models[1].model, EngineModel::large);
  const std::vector<std::pair<QString, qint64>> expected{{"turbo|Card 0", 4}, {"large|Fake CPU", 4}};
  EXPECT_EQ(shape(plan), expected);
  // Each piece count from 1 up to a device's limit is a step: 4 + 4.
  EXPECT_EQ(plan.steps(), 8);
}

TEST(SpeedRulesTest, DiscreteCardsPushIntegratedOnesOutAndTurboStaysOffTheProcessor) {
  // Card 0 has room for turbo but is integrated, and card 2 has no free memory, so card 1 alone is
  // left. Its place as first in the list differs from its ordinal.
  const HardwareRead read =
      readWith({card(1, 8 * kGiB, 6 * kGiB), card(0, 2 * kGiB, 5 * kGiB, true), card(2, 8 * kGiB, 0)}, 1);
  const SpeedTestPlan turbo = planSpeedTest({}, 8, false, false, read, sizes, DesktopEnginePrefs{});
  EXPECT_FALSE(turbo.floor);
  const std::vector<std::pair<QString, qint64>> turboShape{{"turbo|Card 1", 4}};
  EXPECT_EQ(shape(turbo), turboShape);

  // An explicit choice of large is tried on the card and on the processor. Bad "large|gpu1|3"
  // limits the card to 2 pieces, while six threads give the processor 3.
  const SpeedTestPlan large =
      planSpeedTest({QStringLiteral("large|gpu1|3")}, 6, false, false, read, sizes,
                    DesktopEnginePrefs{EngineModel::large, true});
  const std::vector<std::pair<QString, qint64>> largeShape{{"large|Card 1", 2}, {"large|Fake CPU", 3}};
  EXPECT_EQ(shape(large), largeShape);
}

TEST(SpeedRulesTest, CardNotUsableFallsBackToLargeOnTheProcessor) {
  const HardwareRead read = readWith({card(0, 8 * kGiB, 6 * kGiB)}, 0);
  // The copy keeps the card and its free memory, so probeOk alone decides the last case.
  HardwareRead failedProbe = read;
  failedProbe.probeOk = false;
  struct Case {
    bool forced;
    bool markedBad;
    const HardwareRead* hw;
    DesktopEnginePrefs prefs;
  };
  // Each row blocks the card in one way: by preference, by force, by a bad mark or by a failed
  // probe. The outcome is the same, and none of them sets the floor.
  const std::vector<Case> cases{{false, false, &read, {std::nullopt, false}},
                                {true, false, &read, {}},
                                {false, true, &read, {}},
                                {false, false, &failedProbe, {}}};
  for (const Case& c : cases) {
    const SpeedTestPlan plan = planSpeedTest({}, 8, c.forced, c.markedBad, *c.hw, sizes, c.prefs);
    const std::vector<std::pair<QString, qint64>> expected{{"large|Fake CPU", 4}};
    EXPECT_EQ(shape(plan), expected);
    EXPECT_FALSE(plan.floor);
  }
}

TEST(SpeedRulesTest, ExpectedDurationCountsDevicesAndTheDownload) {
  auto planWith = [](bool integrated) {
    return SpeedTestPlan{{ModelPlan{EngineModel::large,
                                    {DevicePlan{card(0, kGiB, kGiB, integrated), 4},
                                     DevicePlan{HardwareDevice{QStringLiteral("cpu"), true}, 2}}}},
                         false,
                         false};
  };
  // The same six steps take 10 s longer with a discrete card than with an integrated one. The
  // download adds 10 s for 100 MiB, or 100 ms per MiB, even when the plan is empty.
  EXPECT_EQ(SpeedRules::expectedDuration(planWith(false), 0), 90s);
  EXPECT_EQ(SpeedRules::expectedDuration(planWith(true), 0), 80s);
  EXPECT_EQ(SpeedRules::expectedDuration(planWith(false), 104857600), 100s);
  EXPECT_EQ(SpeedRules::expectedDuration(SpeedTestPlan{}, 1048576), 100ms);
}

TEST(SpeedRulesTest, RoundsAndTheirLimit) {
  // Eight seconds is the inclusive border: from there one round is enough, and one microsecond
  // less asks for two.
  EXPECT_EQ(SpeedRules::timedRounds(9s), 1);
  EXPECT_EQ(SpeedRules::timedRounds(8s), 1);
  EXPECT_EQ(SpeedRules::timedRounds(7999999us), 2);
  // The values fit four times the duration times the rounds, but at least 20 s: 3 s twice gives 24
  // s, 3 s once would give 12 s and is raised to 20 s.
  EXPECT_EQ(SpeedRules::roundCap(3s, 2), 24s);
  EXPECT_EQ(SpeedRules::roundCap(3s, 1), 20s);
  EXPECT_EQ(SpeedRules::roundCap(9s, 1), 36s);
}

TEST(SpeedRulesTest, WordOverlap) {
  struct Case {
    QStringList heard;
    QStringList sample;
    double overlap;
  };
  // Word order does not count, and a word matches only as often as it occurs on both sides: "a a"
  // against "a b" is one match of two. The longer list divides, so extra heard words lower the
  // score: two matches of four give 0.5. A sample without words scores 1.0 whatever was heard.
  const std::vector<Case> cases{
      {{QStringLiteral("It\u2019s"), "a", "test."}, {"its", "a", "test"}, 1.0},
      {{"a", "a"}, {"a", "b"}, 0.5},
      {{"anything"}, {}, 1.0},
      {{}, {"--", "..."}, 1.0},
      {{}, {"one"}, 0.0},
      {{"test", "a", "it's"}, {"It's", "a", "test"}, 1.0},
      {{"one", "two", "three", "four"}, {"one", "two"}, 0.5},
      {{"Grüße,welt"}, {"grüße", "WELT"}, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(SpeedRules::wordOverlap(c.heard, c.sample), c.overlap) << c.heard.join(u' ').toStdString();
  }
  // Apostrophes vanish without splitting a word, other punctuation splits it, and an entry of
  // punctuation alone yields no word.
  EXPECT_EQ(SpeedRules::plainWords({"It's", "Rock-'n'-Roll!", "42", "..."}),
            QStringList({"its", "rock", "n", "roll", "42"}));
}

TEST(SpeedRulesTest, TextForms) {
  EXPECT_EQ(SpeedTestNeed::none().toString(), "SpeedTestNeed.none");
  // The half second is not rounded up here, whereas a progress of 0.375 further down prints as
  // 38%.
  EXPECT_EQ(SpeedTestNeed::askFor(90500ms, false).toString(), "SpeedTestNeed.ask(90 s)");
  EXPECT_EQ(SpeedTestNeed::askFor(100s, true).toString(), "SpeedTestNeed.ask(100 s, download)");
  EXPECT_NE(SpeedTestNeed::askFor(100s, true), SpeedTestNeed::askFor(100s, false));
  EXPECT_EQ(toString(SpeedTestStage::done), "SpeedTestStage.done");
  EXPECT_EQ(toString(SpeedTestProblem::nothingToTest), "SpeedTestProblem.nothingToTest");
  EXPECT_EQ(SpeedTestStatus::resting().toString(), "SpeedTestStatus(idle 0%)");
  SpeedTestStatus trying{SpeedTestStage::trying, 0.375, EngineModel::large,
                         HardwareDevice{QStringLiteral("Fake CPU"), true}, 2, std::nullopt, std::nullopt};
  EXPECT_EQ(trying.toString(), "SpeedTestStatus(trying 38% large Fake CPU x2)");
  // Absent model, device and pieces leave no gap in the text; the problem follows the percentage
  // directly.
  SpeedTestStatus failed{SpeedTestStage::failed, 1.0, std::nullopt, std::nullopt, 0, std::nullopt,
                         SpeedTestProblem::stopped};
  EXPECT_EQ(failed.toString(), "SpeedTestStatus(failed 100% stopped)");
}

}  // namespace
}  // namespace vn::whisper
