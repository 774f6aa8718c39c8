// Settings > Transcription offscreen over the demo tools: the machine row,
// the model cards with their downloads, the device choice and what each
// choice changes in the settings.
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/transcription/transcription_screen_texts.h"
#include "desktop/features/transcription/transcription_settings_pane.h"
#include "shared/core/platform/platform_caps.h"
#include "tests/desktop/features/transcription/transcription_fixture.h"
#include "tests/support/await_task.h"

#include <QApplication>
#include <QEnterEvent>

namespace vn::transcription {
namespace {

struct PaneTest : TranscriptionFixture {
  std::unique_ptr<SettingsTranscriptionPane> pane;

  void open() {
    if (!registry) makeRegistry(true);
    pane = std::make_unique<SettingsTranscriptionPane>(*registry, window.get());
    pane->resize(640, 1600);
    pane->show();
    settle();
  }
  void TearDown() override {
    pane.reset();
    TranscriptionFixture::TearDown();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  settings::AppSettings settings() { return registry->notifier(settings::settingsProvider)->state(); }
  void setModel(const QString& id) {
    test::await(registry->notifier(settings::settingsProvider)->update([id](settings::AppSettings s) {
      s.engineModel = id;
      return s;
    }));
    settle();
  }
  bool selected(const QString& key) {
    auto* card = dynamic_cast<ChoiceCard*>(keyed(key));
    return card && card->selected();
  }
  void download(ModelDownloadView view) {
    tools->watchModelDownload()->add(std::move(view));
    settle();
  }
};

TEST_F(PaneTest, AnUnknownModelIdSelectsAutomaticAndNoCard) {
  makeRegistry(true);
  open();
  setModel(QStringLiteral("whisper-huge"));
  EXPECT_TRUE(selected("model-auto"));
  for (const char* key : {"model-turbo", "model-large", "model-base", "model-tiny"}) EXPECT_FALSE(selected(key)) << key;
  setModel(QStringLiteral("base"));
  EXPECT_FALSE(selected("model-auto"));
  EXPECT_TRUE(selected("model-base"));
  EXPECT_EQ(keyed("transcription-unavailable"), nullptr);
}

TEST_F(PaneTest, WithoutAUsableCardTurboIsDimmedAndAutomaticNamesSmall) {
  tools->plan = EnginePlan{QStringLiteral("large"), false, QStringLiteral("Fake CPU"), QStringLiteral("noCard"), {}, 0};
  tools->installed.clear();
  open();
  auto* turbo = keyed("model-turbo");
  ASSERT_NE(turbo, nullptr);
  EXPECT_FALSE(turbo->isEnabled());
  EXPECT_NE(keyed("model-turbo-needs-card"), nullptr);
  EXPECT_EQ(keyed("model-turbo-download"), nullptr);
  EXPECT_NE(keyed("model-large-download"), nullptr);
  EXPECT_EQ(keyed("model-large-needs-card"), nullptr);
  EXPECT_TRUE(textsOf("model-auto").contains(copy::modelAutomaticHelper(QStringLiteral("Small"), false,
                                                                         registry->read(platform::vnPlatformProvider))));
  EXPECT_EQ(textsOf("engine-plan-title"), QStringList{copy::gpuHeadline(tools->plan)});
}

TEST_F(PaneTest, AFailedPlanShowsTheProcessorAndKeepsTurboSelectable) {
  tools->planFails = true;
  open();
  ASSERT_TRUE(test::waitUntil([&] { return textsOf("engine-plan-title") == QStringList{"Using the processor"}; }));
  EXPECT_EQ(textsOf("engine-plan-description"), QStringList{"The graphics card check did not finish."});
  EXPECT_TRUE(keyed("model-turbo")->isEnabled());
}

TEST_F(PaneTest, DownloadsShowOnTheirOwnCardAndEndByReadingTheFileAgain) {
  tools->installed = {QStringLiteral("turbo")};
  open();
  ASSERT_NE(keyed("model-large-download"), nullptr);
  ModelDownloadView running{QStringLiteral("large"), true, 0.4, 40, 100, false};
  download(running);
  EXPECT_EQ(textsOf("model-large-status"), QStringList{copy::modelDownloading(0.4)});
  ASSERT_NE(keyed("model-large-download-progress"), nullptr);
  EXPECT_EQ(keyed("model-large-download"), nullptr);
  // Every other download button is there but does nothing while one runs.
  for (const char* key : {"model-base-download", "model-tiny-download"}) {
    auto* button = dynamic_cast<kit::VnPressable*>(keyed(QString::fromLatin1(key)));
    ASSERT_NE(button, nullptr) << key;
    EXPECT_FALSE(button->isActionable()) << key;
  }

  // It fails: "Download failed" with "Try again" on that card only.
  download(ModelDownloadView{QStringLiteral("large"), false, 0.4, 40, 100, true});
  EXPECT_EQ(textsOf("model-large-status"), QStringList{"Download failed"});
  auto* retry = dynamic_cast<kit::VnPressable*>(keyed("model-large-download"));
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(retry->isActionable());
  EXPECT_NE(textsOf("model-base-status"), QStringList{"Download failed"});
  retry->activate();
  ASSERT_TRUE(test::waitUntil([&] { return tools->downloadedModels == QStringList{"large"}; }));

  // A second run that ends well: the file state is read again and shows it.
  download(running);
  const int reads = tools->modelStateCalls;
  tools->installed.insert(QStringLiteral("large"));
  download(ModelDownloadView{QStringLiteral("large"), false, 1.0, 100, 100, false});
  ASSERT_TRUE(test::waitUntil([&] { return tools->modelStateCalls > reads; }));
  settle();
  EXPECT_EQ(textsOf("model-large-status"), QStringList{copy::modelStatus(registry->read(platform::vnPlatformProvider), true)});
  EXPECT_EQ(keyed("model-large-download"), nullptr);
}

TEST_F(PaneTest, TheDeviceChoiceChangesOnlyTheCardSwitch) {
  open();
  setModel(QStringLiteral("tiny"));
  EXPECT_TRUE(selected("device-automatic"));
  click("device-processor");
  ASSERT_TRUE(test::waitUntil([&] { return !settings().useGpu; }));
  settle();
  EXPECT_TRUE(selected("device-processor"));
  EXPECT_EQ(settings().engineModel, "tiny");
  click("device-automatic");
  ASSERT_TRUE(test::waitUntil([&] { return settings().useGpu; }));
  settle();
  EXPECT_EQ(settings().engineModel, "tiny");
  click("model-auto");
  ASSERT_TRUE(test::waitUntil([&] { return settings().engineModel == "auto"; }));
}

TEST_F(PaneTest, AChoiceCardRisesOnHoverAtOnceOnlyWithReducedMotion) {
  makeRegistry(true);
  for (const bool reduced : {false, true}) {
    theme::provideDisplaySettings(window.get(), {reduced, false});
    int taps = 0;
    auto* card = new ChoiceCard(false, [&taps] { ++taps; }, QStringLiteral("Card"), window.get());
    card->resize(200, 60);
    card->show();
    // The pointer may rest where the card appears.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    ASSERT_TRUE(test::waitUntil([&] { return card->raised() == 0.0; }));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), card->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(card, &enter);
    if (reduced) {
      EXPECT_DOUBLE_EQ(card->raised(), 1.0);
    } else {
      EXPECT_LT(card->raised(), 1.0) << "it animates";
      EXPECT_TRUE(test::waitUntil([&] { return card->raised() == 1.0; }));
    }
    card->activate();
    EXPECT_EQ(taps, 1);
    delete card;
  }
  auto* selected = new ChoiceCard(true, {}, QStringLiteral("Chosen"), window.get());
  EXPECT_DOUBLE_EQ(selected->raised(), 1.0);
  EXPECT_FALSE(selected->isActionable());
  delete selected;
}

TEST_F(PaneTest, AnUnavailableServiceShowsItsNoticeAndNoDownloads) {
  jobs->isAvailable = false;
  tools->installed.clear();
  open();
  EXPECT_TRUE(textsOf("transcription-unavailable").contains("Transcription is not available."));
  EXPECT_EQ(keyed("model-large-download"), nullptr);
}

}  // namespace
}  // namespace vn::transcription
