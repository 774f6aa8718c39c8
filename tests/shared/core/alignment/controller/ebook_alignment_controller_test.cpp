// The alignment jobs controller on a real database file and books folder,
// running the real pipeline with the spelling stand-in model: recovery,
// start failures, one start for two requests, a full run to a published
// file, a long run's partial files, pause and resume of the same row, and a
// refused progress update.
#include "shared/core/alignment/controller/ebook_alignment_controller.h"

#include "shared/core/acoustic/wav2vec2_model_unavailable.h"
#include "shared/core/alignment/inputs/ebook_sync_benchmark.h"
#include "shared/core/platform/wakelock/screen_wake_lock.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/shared/core/alignment/jobs/ebook_sync_fixture.h"
#include "tests/support/alignment/spelling_model.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/next_turn.h"
#include "tests/support/wait_until.h"

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include <set>

namespace vn::alignmentcontroller {
namespace {

using vn::test::await;

// Drives one controller through whole jobs and checks three places that must agree: the stage it
// shows, the job and book rows in the database, and the files in the books folder. The fixture's
// make() wires the controller to counters, logs and hooks; a test sets a hook to step in while the
// model is fetched, at the run's last step or at a publication. Tests prepare books, rows and
// files, call make(), enqueue or resume, and wait on the event loop for a stage. That stage can
// show before the run has let go of its progress entry, so some tests wait for that as well.
const char* const kPrinted[] = {"The quick brown fox jumps over the lazy dog, near the riverbank.",
                                "Seven wizards quietly packed boxes with golden liquor jugs today.",
                                "Bright morning sunlight filled every corner of that small house."};

class EbookAlignmentControllerTest : public alignmentjobs::test::EbookSyncFixture {
 protected:
  void SetUp() override {
    EbookSyncFixture::SetUp();
    useAppBooksFolder();
  }
  // The controller's callbacks capture this fixture, so it has to go first, while the members and
  // the base fixture's state they use are still there.
  void TearDown() override {
    controller.reset();
    EbookSyncFixture::TearDown();
  }
  // A book (45 s unless told) whose e-book document speaks the spelled passages.
  void addAlignableBook(const QString& id, qint64 durationMs = 45000) {
    addBook(id, durationMs);
    writeFile(id + QStringLiteral(".mp3"), "audio");
    writeFile(id + QStringLiteral(".epub"), "ebook");
    // The stored hash is that of the exact bytes written to the .epub above. Tests that add a job
    // row by hand use the same hash when the job should match the book, so the two must change
    // together.
    db::BooksCompanion hash;
    hash.ebookHash = std::optional<QString>(storage::sha256Hex("ebook"));
    setBook(id, hash);
    nlohmann::ordered_json blocks = nlohmann::ordered_json::array();
    for (int i = 0; i < 3; ++i) {
      blocks.push_back({{"id", "p" + std::to_string(i)}, {"chapter", 0}, {"order", i}, {"type", "paragraph"},
                        {"text", kPrinted[i]}});
    }
    const nlohmann::ordered_json doc{{"version", 5}, {"format", "epub"}, {"language", "en"}, {"blocks", blocks}};
    writeFile(id + QStringLiteral(".ebook.document.json"), QByteArray::fromStdString(doc.dump()));
    // The same sentences as in the document, but in lower case and without punctuation, as the
    // model will spell them. The script is shared with the pipelines, so a later call replaces the
    // entries for every book.
    script->entries = {{QStringLiteral("the quick brown fox jumps over the lazy dog near the riverbank"), 10},
                       {QStringLiteral("seven wizards quietly packed boxes with golden liquor jugs today"), 35},
                       {QStringLiteral("bright morning sunlight filled every corner of that small house"), 35}};
  }
  // Builds the controller and replaces the one held in the member, so it must run before a test
  // touches controller directly. The callbacks read flags and hooks when called, so a test can
  // still change them after this.
  EbookAlignmentController& make() {
    EbookAlignmentControllerDeps deps;
    deps.db = db;
    deps.store = store;
    deps.background = background;
    deps.paths = paths;
    deps.lease = lease;
    deps.requireModel = [this](acoustic::Wav2Vec2ModelProgressCallback onProgress) -> QCoro::Task<QString> {
      // Counted before the hook runs, so a request that the hook makes fail is counted too. As
      // this is a coroutine, an exception from the hook reaches the controller through the awaited
      // task.
      ++modelRequests;
      if (beforeModel) beforeModel();
      if (onProgress) co_await onProgress(acoustic::Wav2Vec2ModelDownloadProgress{1, 1});
      co_return QStringLiteral("model.onnx");
    };
    deps.createPipeline = [this](audioingest::LeaseHold) {
      alignmentpipeline::EbookSyncPipelineOptions options;
      options.decode = [this](QString, qint64, qint64 durationMs) -> QCoro::Task<std::vector<float>> {
        if (decodeFails) throw std::runtime_error("the decoder broke");
        // Silence at 16 samples per millisecond, so 45000 ms gives 720000 samples. The words come
        // from the script and not from the sound.
        co_return std::vector<float>(static_cast<size_t>(durationMs * 16), 0.f);
      };
      options.inference = std::make_unique<acoustic::Wav2Vec2Inference>(
          acoustic::Wav2Vec2ModelManager(
              alignmentpipeline::test::spellingModelSources(dir.filePath(QStringLiteral("model")))),
          alignmentpipeline::test::spellingLoader(script), 1);
      options.modelSha256 = QString(64, QLatin1Char('a'));
      options.paths = paths;
      // Counts pipelines built, not runs started: a run stopped while its model is fetched leaves
      // it at 0.
      ++pipelines;
      return std::make_unique<alignmentpipeline::EbookSyncPipeline>(std::move(options));
    };
    deps.onPublished = [this](const QString& bookId) {
      published << bookId;
      if (atPublish) atPublish(bookId);
    };
    deps.playerState = [this] { return playerNow; };
    deps.hasNowPlaying = [this] { return bookLoaded; };
    deps.screenWake = screenWake;
    deps.watchPlayer = [this](std::function<void(const audio::PlayerState&)> onState) -> std::shared_ptr<void> {
      onPlayerState = std::move(onState);
      // The int is only a token. The controller holds the shared pointer and the fixture a weak
      // one, so playerWatch expires exactly when the last holder drops the watch.
      auto watch = std::make_shared<int>(0);
      playerWatch = watch;
      return watch;
    };
    // A bool is printed as 0 or 1 here, so acquiring while the player plays is logged as "acquire
    // 1".
    deps.keepAlive.acquire = [this](bool playing) { keepAlive << QStringLiteral("acquire %1").arg(playing); };
    deps.keepAlive.release = [this] { keepAlive << QStringLiteral("release"); };
    deps.keepAlive.setBookState = [this](bool playing, bool withBook) {
      keepAlive << QStringLiteral("book %1 %2").arg(playing).arg(withBook);
    };
    controller = std::make_unique<EbookAlignmentController>(std::move(deps));
    // Watches for a job's last step on every change. The slot is called directly within the
    // signal, so the hook acts before the controller goes on to publish.
    QObject::connect(controller.get(), &services::NotifierBase::changed, controller.get(), [this] {
      if (!atRunEnd) return;
      for (const auto& [id, job] : controller->state().jobs) {
        // The insert stands last in the condition, so a book is recorded only once it is at its
        // last step; further changes at that step find it there and do not run the hook again.
        if (job.detail == QLatin1String("verifying") && job.progress >= 1.0 && ended.insert(id).second) atRunEnd(id);
      }
    });
    return *controller;
  }
  // Runs the event loop until `done` holds, for at most 20 s.
  static bool waitUntil(const std::function<bool()>& done) { return vn::test::waitUntil(done, std::chrono::seconds(20)); }
  // Returns a copy, or nothing when the controller shows no job for the book, so a test can tell
  // an unknown book from one in some stage.
  std::optional<EbookAlignmentJob> shown(const QString& bookId) {
    const auto& jobs = controller->state().jobs;
    const auto it = jobs.find(bookId);
    if (it == jobs.end()) return std::nullopt;
    return it->second;
  }
  bool stageIs(const QString& bookId, EbookAlignmentJobStage stage) {
    const auto job = shown(bookId);
    return job && job->stage == stage;
  }

  // db is passed while the members are built, before SetUp runs, but the lambda puts off asking
  // for the books folder until the store calls it.
  std::shared_ptr<alignmentjobs::EbookSyncRepository> store =
      std::make_shared<alignmentjobs::EbookSyncRepository>(db, [this] { return books(); });
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(0);
  std::shared_ptr<audioingest::AudioProcessingLease> lease = std::make_shared<audioingest::AudioProcessingLease>();
  std::shared_ptr<background::BackgroundProgressController> background =
      std::make_shared<background::BackgroundProgressController>(
          clock, background::desktopBackgroundProgressDisplay(), [] { return QStringLiteral("Varnolet"); });
  std::shared_ptr<alignmentpipeline::test::SpellingScript> script =
      std::make_shared<alignmentpipeline::test::SpellingScript>();
  std::function<void()> beforeModel;
  // Runs once for a book, as its run reports its last step: after the
  // pipeline's own checks, before the run's result is published.
  std::function<void(const QString& bookId)> atRunEnd;
  // Runs at each publication the controller announces, partial or final.
  std::function<void(const QString& bookId)> atPublish;
  bool decodeFails = false;
  int modelRequests = 0;
  int pipelines = 0;
  QStringList published;
  // The player the keep-alive follows, and what the keep-alive was told.
  audio::PlayerState playerNow;
  bool bookLoaded = false;
  std::function<void(const audio::PlayerState&)> onPlayerState;
  std::weak_ptr<void> playerWatch;
  QStringList keepAlive;
  // The screen wake lock's switches.
  struct SwitchLog final : wakelock::ScreenWakeLock {
    void toggle(bool enable) override { switches.push_back(enable); }
    std::vector<bool> switches;
  };
  // Has to be declared before screenWake, whose initializer takes it; background depends on clock
  // in the same way.
  std::shared_ptr<SwitchLog> wakeLock = std::make_shared<SwitchLog>();
  std::shared_ptr<wakelock::ScreenWakeHolds> screenWake = std::make_shared<wakelock::ScreenWakeHolds>(wakeLock);
  std::unique_ptr<EbookAlignmentController> controller;
  std::set<QString> ended;

  // Shared body of the tests that change something at the run's end. It must return void because
  // it uses ASSERT macros.
  void endsNeedingAttention(const std::function<void(QString)>& change, const QString& code);
};

TEST_F(EbookAlignmentControllerTest, TheKeepAliveIsToldThePlayersRealStateWhileARunHoldsIt) {
  addAlignableBook(QStringLiteral("b"));
  playerNow = audio::PlayerState{true, audio::ProcessingState::ready};
  bookLoaded = true;
  bool sawWatch = false;
  beforeModel = [&] {
    // While the run holds the machine awake, every player state is passed on.
    sawWatch = !playerWatch.expired() && onPlayerState;
    // Calling an empty std::function throws, which would end the run as a failure; returning lets
    // sawWatch report the missing watch instead.
    if (!onPlayerState) return;
    onPlayerState(audio::PlayerState{false, audio::ProcessingState::ready});
    onPlayerState(audio::PlayerState{false, audio::ProcessingState::idle});
    onPlayerState(audio::PlayerState{true, audio::ProcessingState::buffering});
  };
  make().enqueue(QStringLiteral("b"));
  ASSERT_TRUE(waitUntil([&] { return stageIs(QStringLiteral("b"), EbookAlignmentJobStage::complete); }));
  // The hold is released after the finished stage is shown, so the list is complete only once
  // "release" is in it.
  ASSERT_TRUE(waitUntil([&] { return keepAlive.contains(QStringLiteral("release")); }));
  EXPECT_TRUE(sawWatch);
  // bookLoaded stays true throughout, yet the idle state gives "book 0 0": an idle player counts
  // as having no book. Ready and buffering both count as having one, so the other two lines end in
  // 1.
  EXPECT_EQ(keepAlive, (QStringList{"acquire 1", "book 0 1", "book 0 0", "book 1 1", "release"}));
  EXPECT_TRUE(playerWatch.expired()) << "the watch ends with the hold";
}

TEST_F(EbookAlignmentControllerTest, RecoveryPausesInterruptedJobsAndCleansTheBooksFolder) {
  addBook(QStringLiteral("b"));
  addBook(QStringLiteral("c"));
  addBook(QStringLiteral("d"));
  // This book is marked as queued but has no job row, so nothing could ever run it; recovery puts
  // it back to "ready_to_align".
  db::BooksCompanion queued;
  queued.ebookAlignmentState = QStringLiteral("queued");
  setBook(QStringLiteral("d"), queued);
  addJob(QStringLiteral("run"), QStringLiteral("b"), QStringLiteral("running"));
  // Made with 2, while the paused job that later stays paused is made with 3: recovery does not
  // leave this one resumable but ends it as "pipeline_changed". The finished row below also has 2
  // and is left alone.
  addJob(QStringLiteral("old"), QStringLiteral("c"), QStringLiteral("paused"), 2);
  addJob(QStringLiteral("done"), QStringLiteral("c"), QStringLiteral("ready"), 2, -10);
  // Five fates for files: a temporary one goes even though its job exists, a checkpoint and an
  // aligned file with a job row stay, one whose job "gone" has no row goes, and the name without a
  // job id stays.
  writeFile(QStringLiteral("b.run.ebook-sync.checkpoint.json.tmp"), "x");
  writeFile(QStringLiteral("b.run.ebook-sync.checkpoint.json"), "x");
  writeFile(QStringLiteral("c.done.ebook-sync.aligned.json"), "x");
  writeFile(QStringLiteral("x.gone.ebook-sync.aligned.json"), "x");
  writeFile(QStringLiteral("b.ebook.aligned.json"), "legacy");

  // The rows and files above must be in place before make(), since recovery works on what the new
  // controller finds.
  await(make().recovered());
  EXPECT_EQ(job(QStringLiteral("run")).status, QStringLiteral("paused"));
  EXPECT_EQ(job(QStringLiteral("run")).errorCode, QStringLiteral("interrupted"));
  EXPECT_EQ(job(QStringLiteral("old")).status, QStringLiteral("needs_attention"));
  EXPECT_EQ(job(QStringLiteral("old")).errorCode, QStringLiteral("pipeline_changed"));
  EXPECT_EQ(job(QStringLiteral("done")).status, QStringLiteral("ready"));
  EXPECT_EQ(book(QStringLiteral("d")).ebookAlignmentState, QStringLiteral("ready_to_align"));
  EXPECT_FALSE(exists(QStringLiteral("b.run.ebook-sync.checkpoint.json.tmp")));
  EXPECT_TRUE(exists(QStringLiteral("b.run.ebook-sync.checkpoint.json")));
  EXPECT_TRUE(exists(QStringLiteral("c.done.ebook-sync.aligned.json")));
  EXPECT_FALSE(exists(QStringLiteral("x.gone.ebook-sync.aligned.json")));
  EXPECT_TRUE(exists(QStringLiteral("b.ebook.aligned.json")));
  EXPECT_TRUE(stageIs(QStringLiteral("b"), EbookAlignmentJobStage::paused));
  // Book "c" has two rows; the one needing attention is shown, not the finished one.
  EXPECT_TRUE(stageIs(QStringLiteral("c"), EbookAlignmentJobStage::needsAttention));
}

TEST_F(EbookAlignmentControllerTest, AStartFailureIsShownAndWritesNothing) {
  addBook(QStringLiteral("plain"), 60000, false);
  make().enqueue(QStringLiteral("plain"));
  ASSERT_TRUE(waitUntil([&] { return stageIs(QStringLiteral("plain"), EbookAlignmentJobStage::failed); }));
  EXPECT_EQ(shown(QStringLiteral("plain"))->errorCode, QStringLiteral("ebook_missing"));
  // The failed stage exists only in the controller's state. No row was written, so there is
  // nothing to resume or recover.
  EXPECT_EQ(jobCount(), 0);
}

TEST_F(EbookAlignmentControllerTest, TwoRequestsStartOneRunThatPublishes) {
  addAlignableBook(QStringLiteral("b"));
  make().enqueue(QStringLiteral("b"));
  // Sent before the event loop turns again, so the first request has not finished; it must join
  // that start and not add a second row or pipeline.
  controller->enqueue(QStringLiteral("b"));
  ASSERT_TRUE(waitUntil([&] { return stageIs(QStringLiteral("b"), EbookAlignmentJobStage::complete); }));
  EXPECT_EQ(jobCount(), 1);
  EXPECT_EQ(pipelines, 1);
  const db::Book b = book(QStringLiteral("b"));
  EXPECT_EQ(b.ebookAlignmentState, QStringLiteral("complete"));
  ASSERT_TRUE(b.ebookAlignmentArtifactPath.has_value());
  EXPECT_TRUE(b.ebookAlignmentArtifactPath->endsWith(QLatin1String(".ebook-sync.aligned.json")));
  EXPECT_TRUE(exists(*b.ebookAlignmentArtifactPath));
  // One entry only: 45 s is too short for a partial file, so the finished one is the sole
  // publication.
  EXPECT_EQ(published, QStringList{QStringLiteral("b")});
  // The run shows its finished stage before it lets go of its progress entry
  // and its keep-awake.
  EXPECT_TRUE(waitUntil([&] {
    return background->job(QStringLiteral("ebook:b")) == nullptr && screenWake->count() == 0;
  }));
  EXPECT_EQ(wakeLock->switches, (std::vector<bool>{true, false})) << "the screen stayed on for the run";
}

// A 240 s book is timed far enough for a partial file at 180 s and again at
// its end; each is published on the book before the finished file replaces it.
TEST_F(EbookAlignmentControllerTest, ALongRunPublishesItsPartialFilesOnTheBookBeforeTheFinishedOne) {
  const QString id = QStringLiteral("long");
  addAlignableBook(id, 240000);
  const alignmentpipeline::test::TwelvePassages passages = alignmentpipeline::test::twelvePassages();
  nlohmann::ordered_json blocks = nlohmann::ordered_json::array();
  for (int i = 0; i < passages.paragraphs.size(); ++i) {
    blocks.push_back({{"id", "p" + std::to_string(i)}, {"chapter", 0}, {"order", i}, {"type", "paragraph"},
                      {"text", passages.paragraphs[i].toStdString()}});
  }
  // Replaces the three entries set by addAlignableBook, and the document written below replaces
  // its file. Both must happen before the run starts, and must describe the same twelve passages.
  script->entries = passages.entries;
  const nlohmann::ordered_json doc{{"version", 5}, {"format", "epub"}, {"language", "en"}, {"blocks", blocks}};
  writeFile(id + QStringLiteral(".ebook.document.json"), QByteArray::fromStdString(doc.dump()));

  struct Seen {
    QString state;
    QString file;
    bool fileThere = false;
  };
  std::vector<Seen> seen;
  // Reads the row and looks for the file at the moment of each announcement. This requires both to
  // be in place before the controller announces them, and catches partial files that may be gone
  // by the end.
  atPublish = [&](const QString& bookId) {
    const db::Book b = book(bookId);
    const QString file = b.ebookAlignmentArtifactPath.value_or(QString());
    seen.push_back({b.ebookAlignmentState, file, !file.isEmpty() && exists(file)});
  };
  make().enqueue(id);
  ASSERT_TRUE(waitUntil([&] { return stageIs(id, EbookAlignmentJobStage::complete); }));
  // Asserted, not expected, because the checks below index the list. It also requires the last
  // announcement to come no later than the complete stage.
  ASSERT_EQ(seen.size(), 3u) << "two partial files, then the finished one";
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(seen[i].state, QStringLiteral("partial")) << i;
    EXPECT_TRUE(seen[i].fileThere) << seen[i].file.toStdString();
  }
  EXPECT_EQ(seen[2].state, QStringLiteral("complete"));
  EXPECT_TRUE(seen[2].file.endsWith(QLatin1String(".ebook-sync.aligned.json"))) << seen[2].file.toStdString();
  EXPECT_TRUE(seen[2].fileThere);
}

TEST_F(EbookAlignmentControllerTest, PauseAndResumeRequeueTheSameRow) {
  addAlignableBook(QStringLiteral("b"));
  bool paused = false;
  beforeModel = [&] {
    // The resumed run asks for the model again; without this guard it would be paused a second
    // time and never finish.
    if (paused) return;
    paused = true;
    controller->pause(QStringLiteral("b"));
  };
  make().enqueue(QStringLiteral("b"));
  // The stage and the stored row are both awaited, as either may change first. The count is
  // checked before the row is read, so the empty result of a book without jobs is never
  // dereferenced.
  ASSERT_TRUE(waitUntil([&] { return stageIs(QStringLiteral("b"), EbookAlignmentJobStage::paused) && jobCount() == 1 &&
                                     job(await(store->latestForBook(QStringLiteral("b")))->id).status ==
                                         QLatin1String("paused"); }));
  const QString id = await(store->latestForBook(QStringLiteral("b")))->id;
  // Lets the paused run wind down completely, so that the resume does not meet its remains.
  ASSERT_TRUE(waitUntil([&] { return background->job(QStringLiteral("ebook:b")) == nullptr; }));
  EXPECT_EQ(pipelines, 0);
  await(controller->resume(QStringLiteral("b")));
  ASSERT_TRUE(waitUntil([&] { return stageIs(QStringLiteral("b"), EbookAlignmentJobStage::complete); }));
  EXPECT_EQ(jobCount(), 1);
  // The finished row says "ready" where the book and the stage say "complete". The unchanged id
  // shows that the resume reused the row.
  EXPECT_EQ(job(id).status, QStringLiteral("ready"));
}

TEST_F(EbookAlignmentControllerTest, ARefusedProgressUpdateCancelsTheRun) {
  addAlignableBook(QStringLiteral("b"));
  beforeModel = [&] {
    db::BooksCompanion replaced;
    // The job was made for the old hash. Changing the book's hash while the model is fetched makes
    // the store refuse the next progress update.
    replaced.ebookHash = std::optional<QString>(QStringLiteral("replaced"));
    setBook(QStringLiteral("b"), replaced);
  };
  make().enqueue(QStringLiteral("b"));
  // An empty progress list is also true before the run begins, so the two counters are needed to
  // show that it got as far as building its pipeline.
  ASSERT_TRUE(waitUntil([&] { return modelRequests == 1 && pipelines == 1 && background->jobs().empty(); }));
  const db::EbookSyncJob row = *await(store->latestForBook(QStringLiteral("b")));
  EXPECT_EQ(row.status, QStringLiteral("running"));  // the refused update wrote nothing
  EXPECT_FALSE(row.sourceIdentity.has_value());
  EXPECT_NE(book(QStringLiteral("b")).ebookAlignmentState, QStringLiteral("complete"));
  EXPECT_TRUE(published.isEmpty());
}

// Every way a run fails leaves its row needing attention with a code the
// book page can explain, logged under its own tag.
TEST_F(EbookAlignmentControllerTest, ARunsFailureBecomesTheRowsCodeAndItsLogTag) {
  // The log lives in the same data folder as the books.
  vn::test::ScopedAppLog log(dir.path());
  using acoustic::Wav2Vec2ModelUnavailable;
  struct Case {
    const char* why;
    std::function<void()> model;  // throws as the model is fetched
    bool decodeFails;
    QString code;
    QString tag;
  };
  // The code follows the error's message and the tag its type. All four model errors share one
  // type and one tag, but the interrupted download becomes "processing_failed", while messages on
  // a missing file, a checksum or an integrity check become "model_unavailable".
  const Case cases[] = {
      {"a model left out of the build",
       [] { throw Wav2Vec2ModelUnavailable("The timing model is missing from this build."); }, false,
       "model_unavailable", "ebook-sync-model"},
      {"a model file that fails its checksum", [] { throw Wav2Vec2ModelUnavailable("Model checksum mismatch."); },
       false, "model_unavailable", "ebook-sync-model"},
      {"a model file that fails its integrity check",
       [] { throw Wav2Vec2ModelUnavailable("Model failed the integrity check."); }, false, "model_unavailable",
       "ebook-sync-model"},
      {"a model download that broke off", [] { throw Wav2Vec2ModelUnavailable("The download was interrupted."); },
       false, "processing_failed", "ebook-sync-model"},
      {"any other error", [] { throw std::runtime_error("out of sorts"); }, false, "processing_failed", "ebook-sync"},
      {"the pipeline's own error", {}, true, "audio_decode_failed", "ebook-sync-audio_decode_failed"},
  };
  make();
  int n = 0;
  for (const Case& c : cases) {
    const QString id = QStringLiteral("b%1").arg(++n);
    addAlignableBook(id);
    // Empty in the last case, so the fetch succeeds and the run goes on to the decoder, which then
    // throws.
    beforeModel = c.model;
    decodeFails = c.decodeFails;
    controller->enqueue(id);
    ASSERT_TRUE(waitUntil([&] { return stageIs(id, EbookAlignmentJobStage::needsAttention); })) << c.why;
    EXPECT_EQ(shown(id)->errorCode.value_or("none").toStdString(), c.code.toStdString()) << c.why;
    const db::EbookSyncJob row = *await(store->latestForBook(id));
    EXPECT_EQ(row.status, QStringLiteral("needs_attention")) << c.why;
    EXPECT_EQ(row.errorCode.value_or("none").toStdString(), c.code.toStdString()) << c.why;
    // The hook and the flag are shared by all cases, so a run has to be over before the next case
    // changes them. This also keeps the log lines in case order.
    ASSERT_TRUE(waitUntil([&] { return background->job(QStringLiteral("ebook:") + id) == nullptr; })) << c.why;
  }
  EXPECT_TRUE(published.isEmpty());
  QStringList tags;
  for (const nlohmann::json& line : vn::test::appLogLines(dir.path())) {
    const QString feature = QString::fromStdString(line.value("feature", ""));
    if (feature.startsWith(QLatin1String("ebook-sync"))) tags << feature;
  }
  QStringList wanted;
  for (const Case& c : cases) wanted << c.tag;
  // Compares the whole sequence, so a failure logged twice, not at all or out of order is caught
  // as well as a wrong tag.
  EXPECT_EQ(tags.join(' ').toStdString(), wanted.join(' ').toStdString());
}

// Changes `change` makes to the book as its run reports its last step, after
// the pipeline's own checks: the run ends needing attention with `code`,
// and nothing is published.
void EbookAlignmentControllerTest::endsNeedingAttention(const std::function<void(QString)>& change, const QString& code) {
  const QString id = QStringLiteral("b");
  addAlignableBook(id);
  make();
  atRunEnd = change;
  controller->enqueue(id);
  ASSERT_TRUE(waitUntil([&] { return stageIs(id, EbookAlignmentJobStage::needsAttention); }));
  // Without this check, a run that failed earlier with the same code would pass although the
  // change was never made.
  ASSERT_EQ(ended.count(id), 1u) << "the change came at the run's end";
  EXPECT_EQ(shown(id)->errorCode.value_or("none").toStdString(), code.toStdString());
  std::optional<db::EbookSyncJob> ran;
  // Looks through all rows because the hook may have added one with an "other-" id for the same
  // book; the latest row need not be the one that ran.
  for (const db::EbookSyncJob& row : await(db->select(db->ebookSyncJobs(), db::Query{}))) {
    if (row.bookId == id && !row.id.startsWith(QLatin1String("other-"))) ran = row;
  }
  ASSERT_TRUE(ran.has_value());
  EXPECT_EQ(ran->status, QStringLiteral("needs_attention"));
  EXPECT_EQ(ran->errorCode.value_or("none").toStdString(), code.toStdString());
  EXPECT_NE(book(id).ebookAlignmentState, QStringLiteral("complete"));
  EXPECT_TRUE(published.isEmpty());
  EXPECT_TRUE(waitUntil([&] { return background->job(QStringLiteral("ebook:") + id) == nullptr; }));
}

// New audio bytes: the timings belong to other audio.
TEST_F(EbookAlignmentControllerTest, AudioReplacedAsTheRunEndsIsASourceChange) {
  // The file held "audio" when the run began, so the audio no longer matches at the last step,
  // though the e-book and the row are untouched.
  endsNeedingAttention([this](QString id) { writeFile(id + QStringLiteral(".mp3"), "other audio"); },
                       QStringLiteral("source_changed"));
}

// A second unfinished job of the book: the store refuses the publication.
TEST_F(EbookAlignmentControllerTest, AnotherUnfinishedJobAsTheRunEndsMakesItStale) {
  endsNeedingAttention(
      [this](QString id) {
        // Started here, the write reaches the database before the run's publication does.
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1714557600);
        // Only started, not awaited, because this runs inside the controller's change signal. The
        // new row "other-b" has the book's current e-book hash, so being unfinished is what puts
        // it in the way.
        QCoro::connect(db->insert(db->ebookSyncJobs(),
                                  db::EbookSyncJobsCompanion::insert(QStringLiteral("other-") + id, id, QStringLiteral("initial"),
                                                                     QStringLiteral("paused"), storage::sha256Hex("ebook"), 3,
                                                                     QStringLiteral("paused"), at, at)),
                       controller.get(), [] {});
      },
      QStringLiteral("stale_job"));
}

// A request for a book that already has a paused job only shows that job:
// it is not run and nothing is written.
TEST_F(EbookAlignmentControllerTest, AnEnqueueOverAPausedJobOnlyShowsIt) {
  addAlignableBook(QStringLiteral("b"));
  // The hash matches the book and recovery leaves the row paused, so nothing but the pause itself
  // keeps this job from running.
  addJob(QStringLiteral("old"), QStringLiteral("b"), QStringLiteral("paused"), 3, 0, storage::sha256Hex("ebook"));
  const db::EbookSyncJob before = job(QStringLiteral("old"));
  // The start an enqueue makes, awaited: it has claimed the job and decided.
  EXPECT_EQ(await(make().start(QStringLiteral("b"))), std::nullopt);
  ASSERT_TRUE(shown(QStringLiteral("b")).has_value());
  EXPECT_EQ(shown(QStringLiteral("b"))->stage, EbookAlignmentJobStage::paused) << "shown as it is, not queued";
  EXPECT_EQ(jobCount(), 1);
  EXPECT_EQ(job(QStringLiteral("old")), before) << "the row is as it was";
  // Gives work queued by the start a chance to run; checking the counters at once could miss a run
  // about to begin.
  ASSERT_TRUE(vn::test::nextTurn());
  EXPECT_EQ(modelRequests, 0);
  EXPECT_EQ(pipelines, 0);
  EXPECT_EQ(background->job(QStringLiteral("ebook:b")), nullptr);
}

// A job needing attention whose e-book has changed since cannot go back to
// the queue: the resume does nothing.
TEST_F(EbookAlignmentControllerTest, AResumeTheStoreRefusesDoesNothing) {
  addAlignableBook(QStringLiteral("b"));
  // Same as the resumable job in the test above except for its status and a hash that differs from
  // the book's, which is why the store refuses it.
  addJob(QStringLiteral("old"), QStringLiteral("b"), QStringLiteral("needs_attention"), 3, 0,
         QStringLiteral("the e-book it was made for"));
  const db::EbookSyncJob before = job(QStringLiteral("old"));
  await(make().resume(QStringLiteral("b")));
  EXPECT_EQ(job(QStringLiteral("old")), before) << "still needing attention";
  EXPECT_EQ(jobCount(), 1);
  ASSERT_TRUE(shown(QStringLiteral("b")).has_value()) << "the recovery shows the book's newest row";
  EXPECT_EQ(shown(QStringLiteral("b"))->stage, EbookAlignmentJobStage::needsAttention) << "not queued again";
  EXPECT_EQ(modelRequests, 0);
  EXPECT_EQ(pipelines, 0);
}

TEST_F(EbookAlignmentControllerTest, CancellingARunningJobStopsItAndMarksItsRowCancelled) {
  addAlignableBook(QStringLiteral("b"));
  std::optional<QCoro::Task<void>> cancelling;
  bool cancelled = false;
  beforeModel = [&] {
    // Also holds the task: cancelAndWait ends only after the run does, and the run is waiting for
    // this hook, so awaiting it here would never finish.
    if (cancelling) return;
    // The task starts at once and runs up to its first wait, so the cancel is requested before the
    // hook returns. The lambda captures nothing and takes pointers instead, since parameters are
    // copied into the coroutine, while captures would die with the temporary lambda.
    cancelling.emplace([](EbookAlignmentController* c, bool* done) -> QCoro::Task<void> {
      co_await c->cancelAndWait(QStringLiteral("b"));
      *done = true;
    }(controller.get(), &cancelled));
  };
  make().enqueue(QStringLiteral("b"));
  // Waits for the flag and not for the stage, so the checks below run only after cancelAndWait has
  // returned.
  ASSERT_TRUE(waitUntil([&] { return cancelled; })) << "the cancel waits for the run to end";
  EXPECT_TRUE(stageIs(QStringLiteral("b"), EbookAlignmentJobStage::cancelled));
  const db::EbookSyncJob row = *await(store->latestForBook(QStringLiteral("b")));
  EXPECT_EQ(row.status, QStringLiteral("cancelled"));
  EXPECT_EQ(pipelines, 0) << "a stop before the model is ready never builds the pipeline";
  EXPECT_TRUE(published.isEmpty());
  EXPECT_NE(book(QStringLiteral("b")).ebookAlignmentState, QStringLiteral("complete"));
}

}  // namespace
}  // namespace vn::alignmentcontroller
