// The real service set's transcription: saving the settings configures the
// one engine, a chapter added back transcribes from its row's menu, and the
// refreshers and the run's writer reach the transcript views the screens read.
#include "tests/desktop/app/runtime/real_services_fixture.h"

#include "desktop/data/library/real_retranscribers.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/repositories/map_book.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/transcription/transcription_board.h"
#include "desktop/features/transcription/transcription_dialogs.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/transcripts/changed/transcripts_changed.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/features/transcription/speed_test_service.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QTest>

namespace vn::runtime {
namespace {

using transcription::test::eventually;
using transcription::test::kA;
using transcriptlines::chapterTranscriptProvider;
using vn::test::await;

TEST_F(RealServicesTest, SavingTheSettingsConfiguresTheOneEngineTheSpeedTestAndTheScreensRead) {
  const std::shared_ptr<whisper::DesktopEngine> engine = real().read(whisper::desktopEngineProvider);
  ASSERT_TRUE(engine->prefs().gpuAllowed);
  auto repository = real().read(settings::settingsRepositoryProvider);
  settings::AppSettings changed = repository->load();
  changed.useGpu = false;
  changed.engineModel = QStringLiteral("base");
  await(repository->save(changed));
  EXPECT_EQ(engine->prefs(), (whisper::DesktopEnginePrefs{whisper::EngineModel::base, false}));

  const auto inputs = await(real().read(transcription::speedTestServiceProvider)->read());
  EXPECT_EQ(inputs.prefs, engine->prefs()) << "the speed test plans on the registry's engine";
  const transcription::EnginePlan plan = await(real().read(transcription::transcriptionToolsProvider)->enginePlan());
  EXPECT_EQ(plan.modelId, "base");
  EXPECT_EQ(plan.gpuProblem, transcription::gpuProblemName(transcription::GpuProblem::turnedOff))
      << "the screens read the same engine";
  EXPECT_EQ(services::Registry(realDataOverrides(paths_, prefs_)).read(whisper::desktopEngineProvider)->prefs(),
            whisper::DesktopEnginePrefs{})
      << "another service set has an engine of its own";
}

// The book as left by a chapter removed and added back: its other chapters
// transcribed, the new row without a transcript, the flag cleared. "Transcribe
// this chapter" from the row's menu, through the real service set and queue:
// the run writes the chapter, and the book is whole and ready again, not
// stuck as failed.
TEST_F(RealServicesTest, TranscribingTheAddedChapterFromItsMenuLeavesTheBookReady) {
  addChapteredBook(kA, 3);
  for (int k : {0, 2}) writeComplete(kA, k, 60'000, QString("f%1").arg(k), "separateFiles");
  await(dao_->setTranscriptReady(kA, false));
  OverrideList overrides = realOverFixture();
  // The start flow's questions answered as a user who starts at once.
  transcription::TranscriptionDialogs answers;
  answers.speedTest = [](QWidget*, QString, int, std::function<QCoro::Task<bool>()>)
      -> QCoro::Task<std::optional<transcription::SpeedAskAnswer>> { co_return transcription::SpeedAskAnswer::now; };
  answers.startNotice = [](QWidget*, transcription::StartNotice) -> QCoro::Task<bool> { co_return true; };
  overrides.push_back(transcription::transcriptionDialogsProvider.overrideWithValue(answers));
  registry_ = std::make_unique<services::Registry>(std::move(overrides));

  const repositories::Book book =
      repositories::mapBook(*registry_->read(storage::appPathsProvider), *await(dao_->findById(kA)), std::nullopt);
  const std::vector<repositories::Chapter> chapters = repositories::mapChapters(await(dao_->chaptersFor(kA)));
  ASSERT_EQ(chapters.size(), 3u);
  QWidget window;
  window.resize(400, 120);
  auto* cell = new transcription::ChapterTranscriptCell(*registry_, book, chapters[1], false, &window);
  cell->resize(200, 40);
  window.show();
  ASSERT_TRUE(eventually([&] { return cell->status().has_value() && cell->actionable(); }));
  QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
  ASSERT_TRUE(eventually([&] { return cell->menu() != nullptr; }));
  auto* start = cell->menu()->findChild<kit::VnPressable*>(QStringLiteral("chapter-menu-start"));
  ASSERT_NE(start, nullptr) << "the added chapter offers Transcribe this chapter";
  start->activate();

  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; })) << "the chapter is queued and run";
  writeComplete(kA, 1, 60'000, "f1", "separateFiles", 3);
  // What the engine ends a run with when its scope left chapters out.
  engine_->last().send(whisper::TranscribeProgress::error(whisper::progress_text::kScopeIncomplete, 0.4));
  ASSERT_TRUE(eventually([&] { return !job(kA) || (!job(kA)->running && controller().activeBook() != kA); }));
  EXPECT_FALSE(job(kA) && job(kA)->isFailed()) << "the book is not left failed";
  EXPECT_TRUE(await(dao_->findById(kA))->transcriptReady) << "transcript_ready follows the files";
  EXPECT_TRUE(eventually([&] {
    const auto shown = registry_->read(repositories::bookProvider(kA));
    return shown.value && shown.value->transcript == repositories::TranscriptStatus::synced;
  })) << "the book page reads it as transcribed, so Open read along is on";
}

TEST_F(RealServicesTest, TheRefreshersReloadTheTranscriptViewsTheReaderWatches) {
  addChapteredBook(kA, 2);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles", 2);
  QObject reader;
  real().watch(chapterTranscriptProvider({kA, 0}), &reader, [](const auto&) {});
  real().watch(transcriptlines::transcriptLinesProvider(kA), &reader, [](const auto&) {});
  ASSERT_TRUE(eventually([&] { return chapterWords() == 2; }));

  // The start-up repair: a replace cut between its two renames left the new
  // file as a backup beside an older temporary one.
  const QString file = *transcripts::chapterTranscriptFile(*paths_, kA, 0);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles", 3);
  ASSERT_TRUE(QFile::rename(file, file + ".backup-200"));
  writeFile(file + ".tmp-150", "[]");
  await(repairTranscriptFilesStep(real()));
  ASSERT_TRUE(QFile::exists(file)) << "the backup was restored";
  EXPECT_TRUE(eventually([&] { return chapterWords() == 3; })) << "the repair's refresh reaches the reader's view";

  // A run wrote the chapter again; its writer reports the write.
  writeComplete(kA, 0, 60'000, "f0", "separateFiles", 4);
  EXPECT_EQ(chapterWords(), 3) << "kept until invalidated";
  transcripts::chapterTranscriptsChanged(real(), kA, {0});
  EXPECT_TRUE(eventually([&] { return chapterWords() == 4; })) << "the writer's report reaches the reader's view";

  // Transcribing the chapter again removes its file.
  await(desktoplibrary::realChapterRetranscriber(real()).call(kA, 0));
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_TRUE(eventually([&] { return chapterWords() == 0; })) << "transcribe again reaches the reader's view";
  const auto lines = real().read(transcriptlines::transcriptLinesProvider(kA));
  EXPECT_TRUE(lines.value && lines.value->empty()) << "and the book's lines";
}

// A run's writer reports each write of a chapter's file itself, so the queue
// that hears of the write must not send the views after it a second time.
TEST_F(RealServicesTest, TheQueueOverTheRealSetLeavesTheTranscriptViewsToTheRunsWriter) {
  addChapteredBook(kA, 2);
  auto routed = std::make_shared<int>(-1);  // its first build is no report
  const services::Provider<int> filesRouted{"filesRouted", [routed](services::Ref& ref) {
                                              ref.watch(transcripts::transcriptFilesProvider(kA));
                                              return ++*routed;
                                            }};
  QObject view;
  real().watch(filesRouted, &view, [](int) {});

  // The queue as the real set wires it, on the fixture's scripted runs.
  transcription::TranscribeJobsServices wired = transcription::transcribeJobsServicesOf(real());
  const transcription::TranscribeJobsServices scripted = services();
  wired.engine = scripted.engine;
  wired.chooseModel = scripted.chooseModel;
  wired.waitForModel = scripted.waitForModel;
  wired.ensureModelInstalled = scripted.ensureModelInstalled;
  wired.clock = scripted.clock;
  auto queue = std::make_shared<transcription::TranscribeJobsController>(std::move(wired));
  ASSERT_EQ(await(queue->enqueue(kA, {})), transcription::EnqueueResult::enqueued);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));

  whisper::TranscribeProgress written = transcription::test::event("transcribe", 0.5, "Syncing Chapter 1...");
  written.transcriptUpdated = true;
  written.chapterIndex = 0;
  engine_->last().send(written);
  written.chapterIndex = 1;
  engine_->last().send(written);
  engine_->last().send(transcription::test::doneEvent(4));
  ASSERT_TRUE(eventually([&] { return queue->state().job(kA) && queue->state().job(kA)->done; }));
  transcription::test::settle();
  EXPECT_EQ(*routed, 0) << "each write reaches the views once, from the writer";
  queue->dispose();
}

}  // namespace
}  // namespace vn::runtime
