// The engine choice over the fake probe: today's rule, the processor
// fallback, card health, jobs that name their model, and saved speed tests.
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "tests/shared/core/whisper/engine_test_support.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

namespace vn::whisper {
namespace {

using test::await;

constexpr qint64 kGiB = 1073741824;

// Builds on the probe fixture, whose `engine_`, `env_`, `fakeOutput` and `runs` these tests steer:
// a test sets the probe's answer first, then asks the engine to choose.
class EngineTest : public ProbeFixture {
 protected:
  DesktopEngineChoice choose() { return await(engine_->choose()); }
  // The default name has spaces around it on purpose; the choices below expect it trimmed.
  void withCard(const QString& name = QStringLiteral("  NVIDIA Card A "), qint64 bytes = 8 * kGiB) {
    fakeOutput(cardLine(name, bytes));
  }
};

TEST(DesktopEngineChoiceText, TheBreadcrumbForm) {
  // The fields are filled by position: `vk` is 0 and the card's ordinal is 1, different values so
  // that a swap would show in the text.
  DesktopEngineChoice gpu{EngineModel::turbo, true, "Card A", 0, 1, 2, 0, 0, true, "GPU Card A (8.0 GiB)"};
  EXPECT_EQ(gpu.toString(), "DesktopEngineChoice(turbo, gpu1 Card A, vk=0, pieces=2, dtw=true: GPU Card A (8.0 GiB))");
  DesktopEngineChoice cpu{EngineModel::large, false, "Fake CPU", -1, -1, 3, 4, 0, false, "why"};
  EXPECT_EQ(cpu.toString(), "DesktopEngineChoice(large, cpu, pieces=3, threads=4, dtw=false: why)");
  // A device name holding a placeholder must come out unchanged; text built by chained
  // `QString::arg` calls could replace it with a later argument.
  gpu.device = QStringLiteral("odd %1 name");
  EXPECT_EQ(gpu.toString(), "DesktopEngineChoice(turbo, gpu1 odd %1 name, vk=0, pieces=2, dtw=true: GPU Card A (8.0 GiB))");
}

TEST_F(EngineTest, ForcedCpuFollowsTheVariable) {
  withCard();
  // Unset, empty and "0" all leave the card in use, while "1" and "yes" both force the processor.
  // The optional keeps unset apart from empty.
  const std::pair<std::optional<QByteArray>, bool> cases[] = {
      {std::nullopt, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const auto& [value, forced] : cases) {
    if (value) {
      env_.set("VARNOLET_FORCE_CPU", *value);
    } else {
      env_.unset("VARNOLET_FORCE_CPU");
    }
    // The choice is cached, so without this each round would get the answer of the round before.
    engine_->forgetChoice();
    EXPECT_EQ(DesktopEngine::forcedCpu(), forced);
    EXPECT_EQ(engine_->cardMayBeUsed(), !forced);
    const DesktopEngineChoice c = choose();
    EXPECT_EQ(c.gpu, !forced) << (value ? value->toStdString() : "unset");
    if (forced) {
      EXPECT_EQ(c.reason, "forced by VARNOLET_FORCE_CPU");
      // The automatic model is turbo on a card but large on the processor.
      EXPECT_EQ(c.model, EngineModel::large);
      EXPECT_FALSE(c.dtw);
    }
  }
}

TEST_F(EngineTest, AnAutomaticModelOnACard) {
  withCard();
  const DesktopEngineChoice c = choose();
  EXPECT_EQ(c, (DesktopEngineChoice{EngineModel::turbo, true, "NVIDIA Card A", 0, 0, 1, 0, 0, true,
                                    "GPU NVIDIA Card A (8.0 GiB)"}));
  EXPECT_TRUE(hasCrumb("desktop engine: " + c.toString()));
  EXPECT_EQ(choose(), c);
  // Two calls to `choose` and a single probe run: the second answer came from the cache.
  EXPECT_EQ(runs(), 1) << "cached";
}

TEST_F(EngineTest, TheProcessorRules) {
  struct Case {
    const char* what;
    QString output;
    const char* exit;
    const char* hang;
    QString reason;
  };
  // A card with 2 GiB gives the same reason as no card at all. A non-zero exit code is reported in
  // place of the probe's own error text, which is used only when the exit code is 0.
  const Case cases[] = {
      {"no card", cardLine(), "0", "0", "no discrete Vulkan GPU with enough memory"},
      {"a small card", cardLine("Small", 2 * kGiB), "0", "0", "no discrete Vulkan GPU with enough memory"},
      {"exit 2", "{\"ok\":false,\"error\":\"x\"}", "2", "0", "GPU probe failed: probe exit code 2"},
      {"reported failure", "{\"ok\":false,\"error\":\"no back ends\"}", "0", "0", "GPU probe failed: no back ends"},
  };
  for (const Case& c : cases) {
    // A new engine for each case, so that neither a cached choice nor an earlier hardware read
    // hides the new probe output.
    freshEngine();
    fakeOutput(c.output);
    env_.set("VN_FAKE_PROBE_EXIT", c.exit);
    const DesktopEngineChoice choice = choose();
    EXPECT_FALSE(choice.gpu) << c.what;
    EXPECT_EQ(choice.reason, c.reason) << c.what;
    EXPECT_EQ(choice.model, EngineModel::large) << c.what;
    // On the processor both card numbers are -1, since 0 would name a real card.
    EXPECT_EQ(choice.vk, -1);
    EXPECT_EQ(choice.gpuOrdinal, -1);
    EXPECT_FALSE(choice.dtw);
  }
  freshEngine();
  env_.unset("VN_FAKE_PROBE_EXIT");
  fakeOutput(cardLine());
  EXPECT_EQ(choose().device, "Fake CPU") << "the probe's processor name";
}

TEST_F(EngineTest, AHangingProbeIsTheVulkanHangGuard) {
  env_.set("VN_FAKE_PROBE_HANG", "1");
  // Shortens the wait to 200 ms so the hanging probe is given up quickly.
  env_.set("VARNOLET_PROBE_TIMEOUT_MS", "200");
  const DesktopEngineChoice c = choose();
  EXPECT_FALSE(c.gpu);
  EXPECT_TRUE(c.reason.startsWith("GPU probe timed out after ")) << c.reason.toStdString();
  // Only the start and the end of the reason are compared; the milliseconds between them are left
  // open.
  EXPECT_TRUE(c.reason.endsWith("ms (Vulkan hang guard)")) << c.reason.toStdString();
  EXPECT_EQ(c.device, "") << "no probe answer names the processor";
}

TEST_F(EngineTest, SettingsAndModels) {
  withCard();
  engine_->configure({EngineModel::base, true});
  EXPECT_EQ(choose().model, EngineModel::base);
  // The card is still used, but `dtw` is off for base where the automatic turbo choice has it on.
  EXPECT_FALSE(choose().dtw);
  EXPECT_TRUE(choose().gpu);

  engine_->configure({EngineModel::turbo, false});
  const DesktopEngineChoice off = choose();
  EXPECT_FALSE(off.gpu);
  EXPECT_EQ(off.reason, "graphics card turned off in Settings");
  EXPECT_EQ(off.model, EngineModel::large) << "turbo needs the card";
  EXPECT_FALSE(engine_->cardMayBeUsed());
  // The probe has already seen a card, yet with the card turned off `hardwareNow` answers as if
  // there were only a processor.
  EXPECT_EQ(engine_->hardwareNow()->fingerprint(), HardwareRead::processorOnly().fingerprint());

  engine_->configure({EngineModel::tiny, false});
  EXPECT_EQ(choose().model, EngineModel::tiny);
  // No named model means an automatic one, which is large without the card.
  engine_->configure({std::nullopt, false});
  EXPECT_EQ(choose().model, EngineModel::large);
}

TEST_F(EngineTest, ConfigureWithTheSamePrefsKeepsTheChoice) {
  withCard();
  const DesktopEngineChoice first = choose();
  // Forcing the processor would change any fresh choice, so getting the first one back below
  // proves that the cache was used.
  env_.set("VARNOLET_FORCE_CPU", "1");
  engine_->configure({std::nullopt, true});
  EXPECT_EQ(choose(), first) << "unchanged prefs keep the cached choice";
  engine_->configure({std::nullopt, false});
  EXPECT_FALSE(choose().gpu);
}

TEST_F(EngineTest, EveryCardUnhealthyNeedsNoProbe) {
  withCard();
  // Without a card name the mark covers every card, so any name asked about afterwards counts as
  // unhealthy.
  engine_->markGpuUnhealthy(QStringLiteral("worker start failed: boom"));
  EXPECT_TRUE(engine_->gpuMarkedUnhealthy());
  EXPECT_TRUE(engine_->gpuUnhealthy(QStringLiteral("anything")));
  const DesktopEngineChoice c = choose();
  EXPECT_FALSE(c.gpu);
  EXPECT_EQ(c.reason, "GPU failed earlier this session");
  EXPECT_EQ(runs(), 0) << "the probe did not run";
  EXPECT_TRUE(hasCrumb(
      "desktop engine: every GPU marked unhealthy (worker start failed: boom)"));
}

TEST_F(EngineTest, OneUnhealthyCard) {
  withCard();
  EXPECT_TRUE(choose().gpu);
  // The name is given with spaces around it, and the mark still matches the trimmed name.
  engine_->markGpuUnhealthy(QStringLiteral("engine failed mid-run"), QStringLiteral(" NVIDIA Card A "));
  EXPECT_TRUE(engine_->gpuUnhealthy(QStringLiteral("NVIDIA Card A")));
  EXPECT_FALSE(engine_->gpuUnhealthy(QStringLiteral("Other")));
  // The earlier choice was cached with this card, so the mark has to drop it as well as record the
  // name.
  const DesktopEngineChoice c = choose();
  EXPECT_FALSE(c.gpu) << "the mark forgot the cached choice";
  EXPECT_EQ(c.reason, "GPU failed earlier this session");
  EXPECT_TRUE(hasCrumb(
      "desktop engine: NVIDIA Card A marked unhealthy (engine failed mid-run)"));
}

TEST_F(EngineTest, AJobThatNamesItsModel) {
  withCard();
  const DesktopEngineChoice base = choose();
  const DesktopEngineChoice run = await(engine_->chooseFor(EngineModel::base));
  EXPECT_EQ(run.model, EngineModel::base);
  EXPECT_TRUE(run.gpu);
  EXPECT_EQ(run.vk, base.vk);
  EXPECT_EQ(run.device, base.device);
  EXPECT_FALSE(run.dtw);
  // The card and its numbers come from the ordinary choice; the model, `dtw` and the reason are
  // set for this job.
  EXPECT_EQ(run.reason, "base named by the job on NVIDIA Card A");
  EXPECT_TRUE(hasCrumb("desktop engine run: " + run.toString()));
  EXPECT_EQ(choose(), base) << "not cached";
  // When the job names the model the engine would pick anyway, the ordinary choice comes back
  // unchanged, its reason included.
  EXPECT_EQ(await(engine_->chooseFor(EngineModel::turbo)), base);

  freshEngine();
  env_.set("VN_FAKE_PROBE_EXIT", "2");
  EXPECT_EQ(await(engine_->chooseFor(EngineModel::tiny)).reason, "tiny named by the job on the processor");
}

TEST_F(EngineTest, HardwareReadsFollowTheProbe) {
  withCard();
  EXPECT_FALSE(engine_->hardwareNow().has_value()) << "before the first probe";
  const HardwareRead read = await(engine_->hardware());
  EXPECT_TRUE(read.probeOk);
  // The fingerprint gives the card's memory in MiB: 8 GiB is 8192, and the 12 GiB card below is
  // 12288.
  EXPECT_EQ(read.fingerprint(), "hw1|cpu=Fake CPU/16/8|gpu=0:NVIDIA Card A:8192");
  EXPECT_EQ(engine_->hardwareNow(), read);
  fakeOutput(cardLine("Card B", 12 * kGiB));
  // The argument `true` forces a new probe, which is why the new card is seen and the run count
  // reaches 2.
  EXPECT_EQ(await(engine_->hardware(true)).fingerprint(), "hw1|cpu=Fake CPU/16/8|gpu=0:Card B:12288");
  EXPECT_EQ(runs(), 2);
}

// A saved speed test refines today's rule.
class SavedSetupTest : public EngineTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because the lines after it already use the fake probe and the
    // engine.
    EngineTest::SetUp();
    withCard(QStringLiteral("Card A"));
    store_ = await(SpeedTestStore::open(prefs_, dir_.filePath(QStringLiteral("marker.json"))));
    engine_->attachSpeedTestStore(store_);
  }
  // The result is stored under the hardware, the prefs and the forced-processor flag. `prefs` must
  // therefore equal what the engine is configured with, or `choose` will not find the result.
  void save(SpeedSetup setup, DesktopEnginePrefs prefs = {}) {
    const HardwareRead read = await(engine_->hardware());
    const SpeedKey key = SpeedKey::of(read, prefs, DesktopEngine::forcedCpu());
    await(store_->saveResult(key, SpeedResult{std::move(setup), true, false, at_}));
    // A choice made before the save would otherwise stay cached and hide the new result.
    engine_->forgetChoice();
  }
  static SpeedSetup onCard(EngineModel model, qint64 ordinal, QString name, qint64 pieces) {
    // The 2 and the 700 reappear in the choice as its thread count and the number after it, as the
    // first saved-setup test shows.
    return SpeedSetup{model, HardwareDevice{std::move(name), false, false, ordinal, 0, 8 * kGiB, 0}, pieces, 2, 9.0,
                      700};
  }
  static SpeedSetup onProcessor(EngineModel model, qint64 pieces) {
    return SpeedSetup{model, HardwareDevice{QStringLiteral("Fake CPU"), true, false, -1, -1, 0, 0}, pieces, 3, 4.0, 0};
  }

  std::shared_ptr<prefs::PreferenceStore> prefs_ = prefs::PreferenceStore::inMemory();
  std::shared_ptr<SpeedTestStore> store_;
  // A fixed time, because the day becomes part of the expected reasons.
  QDateTime at_ = QDateTime(QDate(2024, 5, 1), QTime(12, 0));
};

TEST_F(SavedSetupTest, ACardSetupOfThisHardware) {
  save(onCard(EngineModel::turbo, 0, QStringLiteral("Card A"), 2));
  const DesktopEngineChoice c = choose();
  EXPECT_EQ(c, (DesktopEngineChoice{EngineModel::turbo, true, "Card A", 0, 0, 2, 2, 700, true,
                                    "speed test 2024-05-01: 2 at once on Card A"}));
}

TEST_F(SavedSetupTest, ACardWithAnotherNameAtTheSameOrdinalIsIgnored) {
  // The ordinal alone is not enough to recognise a card: the name must match too, or the setup is
  // passed over and the rule decides.
  save(onCard(EngineModel::turbo, 0, QStringLiteral("Card Z"), 2));
  EXPECT_EQ(choose().reason, "GPU Card A (8.0 GiB)");
}

TEST_F(SavedSetupTest, AnUnhealthyCardIsIgnored) {
  save(onCard(EngineModel::turbo, 0, QStringLiteral("Card A"), 2));
  // The hardware is unchanged, so the saved result is still found, but its card may no longer be
  // used.
  engine_->markGpuUnhealthy(QStringLiteral("x"), QStringLiteral("Card A"));
  EXPECT_EQ(choose().reason, "GPU failed earlier this session");
}

TEST_F(SavedSetupTest, AProcessorSetup) {
  save(onProcessor(EngineModel::large, 2));
  // The rule picks turbo on the card; an automatic model takes the saved large only when the rule fell back.
  EXPECT_EQ(choose().reason, "GPU Card A (8.0 GiB)");
  engine_->configure({EngineModel::large, true});
  // Saved again under the new prefs, since the first result belongs to the automatic ones. With
  // large named by the user, the saved processor setup now wins over the card.
  save(onProcessor(EngineModel::large, 2), {EngineModel::large, true});
  const DesktopEngineChoice c = choose();
  EXPECT_EQ(c, (DesktopEngineChoice{EngineModel::large, false, "Fake CPU", -1, -1, 2, 3, 0, false,
                                    "speed test 2024-05-01: 2 at once on Fake CPU"}));
}

TEST_F(SavedSetupTest, AProcessorSetupWhenTheRuleFellBack) {
  fakeOutput(cardLine());  // no card: the rule falls back to large on the processor
  freshEngine();
  // The new engine starts without a store, so it is attached again before saving.
  engine_->attachSpeedTestStore(store_);
  save(onProcessor(EngineModel::base, 3));
  EXPECT_EQ(choose().reason, "speed test 2024-05-01: 3 at once on Fake CPU");
  // With an automatic model the saved setup also brings its own model, base, in place of the
  // rule's large.
  EXPECT_EQ(choose().model, EngineModel::base);
}

TEST_F(SavedSetupTest, TurboOnTheProcessorIsNeverUsed) {
  fakeOutput(cardLine());
  freshEngine();
  engine_->attachSpeedTestStore(store_);
  save(onProcessor(EngineModel::turbo, 1));
  EXPECT_EQ(choose().reason, "no discrete Vulkan GPU with enough memory");
}

TEST_F(SavedSetupTest, AnEmptyProcessorNameReadsTheProcessor) {
  // The probe gives no processor name. The saved setup does hold one, yet the reason says "the
  // processor", so the name comes from the current hardware read.
  fakeOutput("{\"ok\":true,\"cpu\":{\"logical\":4,\"physical\":2},\"devices\":[]}");
  freshEngine();
  engine_->attachSpeedTestStore(store_);
  save(onProcessor(EngineModel::large, 1));
  EXPECT_EQ(choose().reason, "speed test 2024-05-01: 1 at once on the processor");
}

TEST_F(SavedSetupTest, AnotherModelInThePrefsIgnoresTheSetup) {
  engine_->configure({EngineModel::base, true});
  // The key matches the prefs, so the result is found, but its turbo setup does not fit the base
  // model the user named.
  save(onCard(EngineModel::turbo, 0, QStringLiteral("Card A"), 2), {EngineModel::base, true});
  EXPECT_EQ(choose().reason, "GPU Card A (8.0 GiB)");
  EXPECT_EQ(choose().model, EngineModel::base);
}

TEST_F(SavedSetupTest, ASetupWithoutAResultSetupKeepsTheRule) {
  const HardwareRead read = await(engine_->hardware());
  // Saved directly because `save` always stores a setup. A result whose setup is empty is accepted
  // by the store and leaves the rule's choice as it was.
  await(store_->saveResult(SpeedKey::of(read, {}, false), SpeedResult{std::nullopt, true, false, at_}));
  EXPECT_EQ(choose().reason, "GPU Card A (8.0 GiB)");
}

}  // namespace
}  // namespace vn::whisper
