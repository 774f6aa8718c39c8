// The phone engine's hooks into the real transcription queue (over a real
// library file, with a scripted book run): queue calls wait for the
// start-up restore; the live stream of job states; the remaining time; the
// model downloads; and the job setup's free space, languages, book ids and
// the parts it hands on. Also the engine's languages and model name, and the
// recent uploads.
#include "desktop/data/phone/jobs/desktop_engine_language.h"
#include "desktop/data/phone/jobs/phone_job_cells.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/services/phone/phone_engine_wiring.h"
#include "desktop/services/phone/phone_jobs_setup.h"
#include "desktop/services/phone/phone_uploads.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/models/model_download_controller.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"
#include "tests/support/wait_until.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace vn::phone {
namespace {

using namespace std::chrono_literals;
using phoneengine::PhoneQueueHooks;
using transcription::EnqueueResult;
using transcription::test::eventually;
using transcription::test::kA;
using transcription::test::kB;
using vn::test::await;

// Download states set by hand: a real download needs the network.
class HandSetDownloads : public whisper::ModelDownloadController {
 public:
  // The base gets three null collaborators, so tests change the state through put() and start no
  // download.
  HandSetDownloads() : ModelDownloadController(nullptr, nullptr, nullptr) {}
  void put(whisper::ModelDownloadState state) { setState(std::move(state)); }
};

// A transcription service whose streams the test fills.
class HandFedService : public repositories::TranscriptionService {
 public:
  using Stream = services::ValueStream<std::optional<repositories::TranscriptionJob>>;
  bool available() const override { return true; }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<Stream> watchActive() override { return std::make_shared<Stream>(); }
  // One stream per book, made on first request and handed out again afterwards. A test can
  // therefore feed watch(kB) and the hooks see the same values, whichever of them asked first. A
  // book that is not fed keeps a stream without a value.
  std::shared_ptr<Stream> watch(const QString& bookId) override {
    auto& stream = streams[bookId];
    if (!stream) stream = std::make_shared<Stream>();
    return stream;
  }
  std::map<QString, std::shared_ptr<Stream>> streams;
};

// The hooks made in a cell of their own, as the link's cell makes them.
const services::Provider<std::shared_ptr<PhoneQueueHooks>> hooksCell{
    "testPhoneHooks", [](services::Ref& ref) {
      // The 200 ms bounds how long a remaining time is waited for, which keeps the case of a
      // silent stream quick.
      return std::make_shared<PhoneQueueHooks>(phoneEngineWiring(ref, 200ms));
    }};

// Joins the queue controller and database of the base fixture with hand-set downloads and a
// hand-fed service, all in one registry made on first use.
class WiringTest : public transcription::test::TranscribeJobsTest {
 protected:
  void TearDown() override {
    // The registry's cells hold the base fixture's controller and database, so they are let go
    // before the base tears those down.
    registry_.reset();
    TranscribeJobsTest::TearDown();
  }
  services::Registry& registry() {
    if (!registry_) {
      // Called for its effect: the base fixture has to make its controller before controller_ is
      // copied on the next line.
      controller();
      auto jobs = controller_;
      registry_ = std::make_unique<services::Registry>(std::vector<services::Override>{
          transcription::transcribeJobsControllerProvider.overrideWith([jobs](services::Ref&) { return jobs; }),
          whisper::modelDownloadControllerProvider.overrideWith([this](services::Ref&) { return downloads_; }),
          repositories::transcriptionServiceProvider.overrideWithValue(
              std::shared_ptr<repositories::TranscriptionService>(service_)),
          db::databaseProvider.overrideWithValue(db_),
      });
    }
    return *registry_;
  }
  // The reference points into the cell and ends with it; a test that drops the cell has to copy
  // the hooks first.
  PhoneQueueHooks& hooks() { return *registry().read(hooksCell); }
  // Opens the gate that queue calls wait behind. A test that awaits a queue call without this
  // would hang.
  void restored() { registry().read(transcriptionRestoredProvider)->open(); }

  std::shared_ptr<HandSetDownloads> downloads_ = std::make_shared<HandSetDownloads>();
  std::shared_ptr<HandFedService> service_ = std::make_shared<HandFedService>();
  std::unique_ptr<services::Registry> registry_;
};

TEST_F(WiringTest, QueueCallsWaitForTheRestoreThenRunWithTheirBook) {
  addBook(kA, 60'000);
  std::optional<EnqueueResult> answer;
  auto asking = hooks().enqueue(kA);
  // The call is started but not awaited, because awaiting it here would block on a gate this test
  // has not opened yet. The callback records the answer when it comes.
  QCoro::connect(std::move(asking), &controller(), [&](EnqueueResult r) { answer = r; });
  EXPECT_FALSE(vn::test::waitUntil([&] { return answer.has_value(); }, 200ms)) << "nothing reaches the queue before the restore";
  // Checks the queue itself as well: the call is held back, and not merely late with its answer.
  EXPECT_EQ(job(kA), nullptr);
  restored();
  ASSERT_TRUE(eventually([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, EnqueueResult::enqueued);
  ASSERT_NE(job(kA), nullptr);
  EXPECT_EQ(hooks().currentJobs().count(kA), 1u);
  // After the restore the calls run at once: a pause, a resume, a cancel.
  await(hooks().pauseTranscription(kA));
  // A paused job stays in the queue under its stage, while a cancelled one is removed altogether.
  EXPECT_EQ(job(kA)->stage, "paused");
  EXPECT_EQ(await(hooks().resumeTranscription(kA)), EnqueueResult::enqueued);
  await(hooks().cancelTranscription(kA));
  EXPECT_EQ(job(kA), nullptr);
  EXPECT_THROW(await(hooks().enqueue("not-a-book-id")), std::invalid_argument) << "the queue's refusal comes back";
}

TEST_F(WiringTest, TheLiveStreamStartsWithTheMapAndFollowsQueueAndDownloadChanges) {
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  restored();
  await(hooks().enqueue(kA));
  std::vector<PhoneQueueHooks::States> seen;
  std::shared_ptr<void> listening = hooks().listenLive([&](const PhoneQueueHooks::States& s) { seen.push_back(s); });
  // No settling comes before this check, so the first map has to be delivered during listenLive
  // itself.
  ASSERT_EQ(seen.size(), 1u) << "the current map at once";
  EXPECT_EQ(seen[0].count(kA), 1u);
  await(hooks().enqueue(kB));
  // Looks at the newest map, since other changes of the queue may be published before the one that
  // holds kB.
  ASSERT_TRUE(eventually([&] { return !seen.empty() && seen.back().count(kB) == 1; }));

  struct Step {
    const char* what;
    std::function<void(whisper::ModelDownloadState&)> change;
    // Whether the change must reach listeners. Start, installation and failure do; byte counts and
    // progress do not, or a long download would flood them with unchanged job states.
    bool adds;
  };
  // Carried from step to step, so each change builds on the last: the failure, for example,
  // arrives with installed already true and downloading false.
  whisper::ModelDownloadState download;
  const Step steps[] = {
      {"start", [](auto& s) { s.model = whisper::EngineModel::base, s.downloading = true; }, true},
      {"progress", [](auto& s) { s.progress = 0.4, s.receivedBytes = 4'000, s.totalBytes = 10'000; }, false},
      {"more progress", [](auto& s) { s.progress = 0.7, s.receivedBytes = 7'000; }, false},
      {"installed", [](auto& s) { s.downloading = false, s.installed = true; }, true},
      {"failure", [](auto& s) { s.error = QStringLiteral("The download stopped."); }, true},
  };
  for (const Step& step : steps) {
    const std::size_t before = seen.size();
    step.change(download);
    downloads_->put(download);
    // Gives a late call time to arrive, without which the steps that expect no call would pass too
    // early.
    transcription::test::settle();
    EXPECT_EQ(seen.size() > before, step.adds) << step.what;
  }
  // The installed step cleared the flag, although the state still names base as its model.
  EXPECT_FALSE(hooks().modelDownloading(whisper::EngineModel::base));
  download.downloading = true;
  downloads_->put(download);
  EXPECT_TRUE(hooks().modelDownloading(whisper::EngineModel::base));
  EXPECT_FALSE(hooks().modelDownloading(whisper::EngineModel::large));

  // A second listener also gets the map at once; letting go ends the calls.
  std::vector<PhoneQueueHooks::States> second;
  std::shared_ptr<void> other = hooks().listenLive([&](const PhoneQueueHooks::States& s) { second.push_back(s); });
  EXPECT_EQ(second.size(), 1u);
  // Dropping the returned handle is what ends the calls; there is no separate unsubscribe.
  listening.reset();
  other.reset();
  const std::size_t total = seen.size();
  // A real change of the queue, which would have added a map had the first listener still been
  // attached.
  await(hooks().cancelTranscription(kB));
  transcription::test::settle();
  EXPECT_EQ(seen.size(), total);

  // Once the link's cell is gone: no states and nothing added.
  std::vector<PhoneQueueHooks::States> late;
  // This handle is held to the end of the test, so the silence below comes from the cell's end and
  // not from a released listener.
  std::shared_ptr<void> after = hooks().listenLive([&](const PhoneQueueHooks::States& s) { late.push_back(s); });
  // A copy, because hooks() refers into the cell that the next line destroys.
  PhoneQueueHooks kept = hooks();
  registry().invalidate(hooksCell);
  EXPECT_TRUE(kept.currentJobs().empty());
  // The last state put was a running download of base, so the false comes from the cell being
  // gone.
  EXPECT_FALSE(kept.modelDownloading(whisper::EngineModel::base));
  const std::size_t lateCount = late.size();
  // The call still completes on the kept copy, but what it does to the queue reaches no listener.
  // The count is compared with its earlier value because the first map was already delivered.
  await(kept.enqueue(kB));
  transcription::test::settle();
  EXPECT_EQ(late.size(), lateCount);
}

TEST_F(WiringTest, TheRemainingTimeIsTheJobsOrNoneWithinTheWait) {
  QElapsedTimer timer;
  timer.start();
  // kA's stream is made on request and not fed, so this answer is the wait running out.
  EXPECT_EQ(await(hooks().liveEta(kA)), std::nullopt) << "a stream that never gives a value";
  // Ten times the 200 ms wait: room for a slow machine, yet short enough to catch a call that
  // hangs.
  EXPECT_LT(timer.elapsed(), 2'000);
  service_->watch(kB)->add(std::nullopt);
  EXPECT_EQ(await(hooks().liveEta(kB)), std::nullopt) << "no job";
  repositories::TranscriptionJob running;
  running.bookId = kB;
  running.progress = 0.5;
  running.rate = 0.01;
  service_->watch(kB)->add(running);
  // Half the book is left at a rate of 0.01 a second: 0.5 / 0.01 = 50 s, or 50,000 ms.
  EXPECT_EQ(await(hooks().liveEta(kB)), std::optional<std::chrono::milliseconds>(50'000ms));
  service_->watch(kB)->addError(std::make_exception_ptr(std::runtime_error("gone")));
  // An error on the stream becomes an empty answer: it is not thrown, and the running job seen
  // before is not used in its place.
  EXPECT_EQ(await(hooks().liveEta(kB)), std::nullopt);
}

// Follows the job setup from before its job side exists, through creation and start, to disposal.
// Free space and the store's phase tell these stages apart.
TEST_F(WiringTest, TheJobSetupTellsFreeSpaceOnlyOnceMadeFollowsTheBooksAndHandsOnItsParts) {
  addBook(kA, 60'000);
  const services::Provider<std::shared_ptr<phonelink::PhoneJobsSetup>> setupCell{
      "testJobsSetup",
      [](services::Ref& ref) { return std::make_shared<phonelink::PhoneJobsSetup>(realPhoneJobsSetup(ref)); }};
  std::shared_ptr<phonelink::PhoneJobsSetup> setup = registry().read(setupCell);
  EXPECT_EQ(setup->freeBytes(), std::nullopt) << "no documents root before the job side is made";
  EXPECT_EQ(setup->jobLanguages(), QStringList{"en"});

  std::vector<QStringList> ids;
  std::shared_ptr<void> following = setup->liveBookIds([&](QStringList list) { ids.push_back(list); }, {});
  ASSERT_TRUE(eventually([&] { return !ids.empty(); }));
  EXPECT_EQ(ids.back(), QStringList{kA});
  addBook(kB, 60'000);
  ASSERT_TRUE(eventually([&] { return ids.back().size() == 2; }));
  // A soft deletion: the row stays, and the live ids have to leave it out. Raw SQL does not say
  // what it touched, so the changed table is named for the watchers to read again.
  await(db_->customUpdate(QStringLiteral("UPDATE books SET deleted_at = 5 WHERE id = ?"), db::sqlArgs(kA),
                          {{QStringLiteral("books"), db::UpdateKind::update}}));
  ASSERT_TRUE(eventually([&] { return ids.back() == QStringList{kB}; }));

  EXPECT_EQ(registry().read(phoneJobStorePhaseProvider), PhoneJobStorePhase::unused);
  std::shared_ptr<phonelink::PhoneJobsService> made = await(setup->create());
  ASSERT_TRUE(made);
  // Bundle work and chapter edits read the parts the job side is made of.
  auto engine = std::dynamic_pointer_cast<phoneengine::PhoneJobEngine>(made);
  ASSERT_TRUE(engine);
  // These three compare identity. If the engine had a store, matcher or importer of its own, code
  // reading the cells would work on different objects from the running jobs.
  EXPECT_EQ(engine->store(), registry().read(phoneJobStoreProvider));
  EXPECT_EQ(engine->matcher(), registry().read(phoneBookMatcherProvider));
  EXPECT_EQ(engine->importer(), registry().read(uploadedBookImporterProvider));
  // Creating the job side moves the phase from unused to loading; it takes start() to bring it to
  // loaded.
  EXPECT_EQ(registry().read(phoneJobStorePhaseProvider), PhoneJobStorePhase::loading);
  await(engine->start());
  ASSERT_TRUE(eventually([&] { return registry().read(phoneJobStorePhaseProvider) == PhoneJobStorePhase::loaded; }));
  EXPECT_TRUE(setup->freeBytes().has_value());
  // Disposed while the registry and the parts the engine shares with it still exist.
  await(made->dispose());
}

TEST_F(WiringTest, ABurstOfBooksAddedIsReadOnceForTheLiveBookIdsNotOnceABook) {
  addBook(kA, 60'000);
  const services::Provider<std::shared_ptr<phonelink::PhoneJobsSetup>> setupCell{
      "testBurstJobsSetup", [](services::Ref& ref) {
        return std::make_shared<phonelink::PhoneJobsSetup>(realPhoneJobsSetup(ref));
      }};
  std::shared_ptr<phonelink::PhoneJobsSetup> setup = registry().read(setupCell);
  std::vector<QStringList> ids;
  std::shared_ptr<void> following = setup->liveBookIds([&](QStringList list) { ids.push_back(list); }, {});
  ASSERT_TRUE(eventually([&] { return !ids.empty(); }));
  // Lists delivered for the first book are left out of the count below.
  const std::size_t first = ids.size();
  // What an import does: one book after another, each awaited.
  constexpr int kAdded = 40;
  // Each insert is awaited, so the database sees 40 separate writes and the merging has to happen
  // on the reading side.
  for (int i = 0; i < kAdded; ++i) addBook(QStringLiteral("burst-%1").arg(i), 1'000);
  ASSERT_TRUE(eventually([&] { return ids.back().size() == kAdded + 1; }));
  // Three leaves room for a burst that is split by timing; one read per book would give about 40.
  EXPECT_LE(ids.size() - first, 3u) << "the whole library read again for every book added";
}

TEST(DesktopEngineLanguage, TheLanguagesFollowThePreferredModel) {
  services::Registry registry;
  auto engine = registry.read(whisper::desktopEngineProvider);
  struct Case {
    std::optional<whisper::EngineModel> model;
    QStringList languages;
  };
  for (const Case& c : {Case{std::nullopt, {"en"}}, Case{whisper::EngineModel::multilingual, {"*"}},
                        Case{whisper::EngineModel::base, {"en"}}, Case{whisper::EngineModel::turbo, {"en"}}}) {
    // Set again for each case on the same registry, so the languages have to be taken from the
    // engine's present preference and not remembered from the first read.
    engine->configure({c.model, false});
    EXPECT_EQ(desktopJobLanguages(registry), c.languages);
    // The two answers must agree: English only holds exactly when the list is "en" alone.
    EXPECT_EQ(desktopEnglishOnlyEngine(registry), c.languages == QStringList{"en"});
  }
}

TEST(DesktopEngineLanguage, TheModelNameIsTheChoiceOrThePreferredOneWhenTheChoiceIsLate) {
  // Kept to be put back at the end, and cleared so that the surrounding environment does not
  // decide the engine's choice.
  const QByteArray forced = qgetenv("VARNOLET_FORCE_CPU");
  qunsetenv("VARNOLET_FORCE_CPU");
  // Longer than both the 300 ms wait and the 1,200 ms limit below, so an answer within the limit
  // cannot have sat out the probe.
  qputenv("VARNOLET_PROBE_TIMEOUT_MS", "1500");
  // A graphics-card probe that never answers.
  QTemporaryDir dir;
  const QString probe = dir.filePath("slow_probe");
  {
    QFile file(probe);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // With exec the shell becomes the sleep, so stopping the probe's process stops the sleep too
    // and leaves no child behind.
    file.write("#!/bin/sh\nexec sleep 30\n");
    // Closing writes the script out, and Linux refuses to run a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  auto engine = std::make_shared<whisper::DesktopEngine>(probe);
  services::Registry registry({whisper::desktopEngineProvider.overrideWithValue(engine)});
  engine->configure({whisper::EngineModel::base, false});
  EXPECT_EQ(await(desktopWhisperModelName(registry, 300ms)), "base") << "the processor's choice comes at once";

  // The card may be used and the probe hangs: the answer does not wait.
  for (const auto& [preferred, want] : {std::pair{std::optional(whisper::EngineModel::multilingual), "multilingual"},
                                        {std::optional<whisper::EngineModel>(), "large"}}) {
    engine->configure({preferred, true});
    QElapsedTimer timer;
    timer.start();
    // The choice is not ready within 300 ms, so the name falls back to the preferred model, or to
    // large when there is no preference.
    EXPECT_EQ(await(desktopWhisperModelName(registry, 300ms)), want);
    EXPECT_LT(timer.elapsed(), 1'200);
    await(engine->choose());  // the hung probe is stopped before the next case
  }
  qunsetenv("VARNOLET_PROBE_TIMEOUT_MS");
  // A null array means the variable was unset at the start, so it is left unset.
  if (!forced.isNull()) qputenv("VARNOLET_FORCE_CPU", forced);
}

// Time moves by hand. Job a gets chunks at 0 and 60 s and b at 90 s, so a ends at 60 + 120 = 180 s
// and b at 210 s.
TEST(PhoneUploads, AJobStaysUntil120SecondsAfterItsLastChunk) {
  auto clock = std::make_shared<clock::ManualClock>(1'000'000);
  PhoneUploadsNotifier uploads(clock);
  int published = 0;
  QObject::connect(&uploads, &services::NotifierBase::changed, [&] { ++published; });
  uploads.chunkStored("a");
  clock->advance(60s);
  uploads.chunkStored("a");  // the same job: only its timer starts again
  // The second chunk renews a's time but leaves the list as it was, so no change is published.
  EXPECT_EQ(published, 1);
  clock->advance(30s);
  uploads.chunkStored("b");
  EXPECT_EQ(uploads.state(), (std::vector<QString>{"a", "b"}));
  clock->advance(89s);  // 179 s after the first chunk of a, 119 s after its second
  EXPECT_EQ(uploads.state(), (std::vector<QString>{"a", "b"}));
  clock->advance(1s);
  EXPECT_EQ(uploads.state(), std::vector<QString>{"b"});
  clock->advance(30s);
  EXPECT_TRUE(uploads.state().empty());
  uploads.dispose();
  uploads.chunkStored("c");
  EXPECT_TRUE(uploads.state().empty()) << "nothing after the cell went";
}

// The services keep copies of their own; the record must agree with them.
TEST(PhoneJobsTuning, TheRecordAgreesWithTheServicesOwnCopies) {
  // Copied into a value, as the temporary registry ends with this statement.
  const PhoneJobsTuning tuning = services::Registry().read(phoneJobsTuningProvider);
  EXPECT_EQ(tuning.chunkBytes, phoneengine::kChunkSize);
  // Compares bare tick counts, so a change of the duration's unit would fail here as well as a
  // change of its length.
  EXPECT_EQ(tuning.retentionEvery.count(), phoneengine::PhoneJobEngine::kRetentionEveryMs);
}

}  // namespace
}  // namespace vn::phone
