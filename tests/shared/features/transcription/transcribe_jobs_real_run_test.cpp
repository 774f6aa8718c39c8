// The job queue on the engine's real book run: a missing book, and a missing
// model that is asked for three times before the job fails.
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"

#include "shared/core/whisper/engine/desktop_engine_choice.h"
#include "shared/core/whisper/models/model_manager.h"
#include "shared/core/whisper/service/transcription_service.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"

#include <QDir>

namespace vn::transcription::test {
namespace {

// Puts the real transcription service behind the job queue through engineOverride_, sharing the
// fixture's database access, resolver and paths. The models folder exists but stays empty, so a
// run that needs a model has to ask for it.
class RealRunTest : public TranscribeJobsTest {
 protected:
  void SetUp() override {
    TranscribeJobsTest::SetUp();
    QDir().mkpath(dir_.filePath("models"));
    whisper::ModelSources sources = whisper::ModelSources::application([this] { return dir_.filePath("models"); });
    // This path lies in a folder that is not created here, so no bundled model can stand in for
    // the missing one.
    sources.assetFile = [this](const QString&) { return dir_.filePath("no-assets/model.bin"); };
    auto models = std::make_shared<whisper::ModelManager>(std::move(sources));
    whisper::TranscriptionParts parts;
    parts.chooseEngine = [](EngineModel model) -> QCoro::Task<whisper::DesktopEngineChoice> {
      whisper::DesktopEngineChoice choice;
      choice.model = model;
      co_return choice;
    };
    // An empty optional means the free space is unknown, so the outcome does not depend on the
    // disk of the machine running the test.
    parts.freeDiskBytes = [](const QString&) { return std::optional<qint64>(); };
    parts.lockRetry = std::chrono::milliseconds(50);
    service_ = std::make_shared<whisper::TranscriptionService>(
        dao_, models, resolver_, nullptr, paths_, std::make_shared<audioingest::AudioProcessingLease>(), parts);
    engineOverride_ = bookRunEngineOver(service_);
    chosen_ = EngineModel::tiny;
  }
  std::shared_ptr<whisper::TranscriptionService> service_;
};

// The book is not added first, yet enqueue still accepts it: the failure comes from the run, as
// the job's error stage.
TEST_F(RealRunTest, ABookTheEngineCannotFindFailsWithItsText) {
  EXPECT_EQ(enqueue(kA), EnqueueResult::enqueued);
  ASSERT_TRUE(eventually([&] { return job(kA) && job(kA)->stage == job_stage::kError; }));
  EXPECT_EQ(job(kA)->error, std::optional<QString>(whisper::progress_text::kBookNotFound));
  // The wake hold may be released a little after the error shows, so this is waited for, not
  // checked at once.
  ASSERT_TRUE(eventually([&] { return !controller().wakeHeld(); }));
  EXPECT_FALSE(prefs_->containsKey(job_key::kNativeStartGuard));
}

TEST_F(RealRunTest, AMissingModelIsAskedForThreeTimesThenTheJobFails) {
  // The book has to exist here, or the run would end with the book-not-found text before asking
  // for a model.
  addBook(kB, 60'000);
  EXPECT_EQ(enqueue(kB), EnqueueResult::enqueued);
  ASSERT_TRUE(eventually([&] { return job(kB)->stage == job_stage::kError; }));
  EXPECT_EQ(job(kB)->error, std::optional<QString>(job_code::kModelUnavailable));
  EXPECT_EQ(installs_, 3);
  EXPECT_EQ(controller().activeBook(), std::nullopt);
}

}  // namespace
}  // namespace vn::transcription::test
