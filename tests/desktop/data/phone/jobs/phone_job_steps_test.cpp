// Each step of the phone job engine built alone over the core and only the
// steps below it, over a real library database and phone folder: the
// running step tells the steps above it what they need through the core's
// step events, and every step above does its work with just what it takes.
#include "desktop/data/phone/jobs/phone_job_core.h"
#include "desktop/data/phone/jobs/phone_job_creation.h"
#include "desktop/data/phone/jobs/phone_job_redo.h"
#include "desktop/data/phone/jobs/phone_job_retention.h"
#include "desktop/data/phone/jobs/phone_job_running.h"
#include "desktop/data/phone/jobs/phone_job_uploads.h"
#include "shared/core/util/async/shared_task.h"

#include "tests/desktop/data/phone/jobs/job_engine_fixture.h"
#include "tests/support/audio/audio_fixtures.h"

#include <QObject>

namespace vn::phoneengine {
namespace {

using namespace testing;
using transcription::JobState;

class PhoneJobStepTest : public JobPartsFixture {
 protected:
  void SetUp() override {
    JobPartsFixture::SetUp();
    core = std::make_unique<PhoneJobCore>(
        makeParts(), context, [](const std::vector<PhoneJobView>&) {},
        [this](const PhoneJobEvent& event) { published << toString(event); });
  }
  // What the engine's dispose does for the steps that exist.
  void TearDown() override {
    core->disposed = true;
    core->stop();
    core->endLongPolls();
    if (running) running->stop();
    await(core->settleSteps(core->coverSteps));
    await(core->settleSteps(core->keepSteps));
    await(core->parts.store->flush());
    core->liveness.end();
    retention.reset();
    creation.reset();
    uploads.reset();
    redo.reset();
    running.reset();
    core.reset();
    JobPartsFixture::TearDown();
  }

  void buildRunning() { running = std::make_unique<PhoneJobRunning>(*core); }
  void buildRedo() {
    buildRunning();
    redo = std::make_unique<PhoneJobRedo>(*core, *running);
  }
  void buildUploads() {
    buildRunning();
    uploads = std::make_unique<PhoneJobUploads>(*core, *running);
  }
  void buildCreation() {
    buildRedo();
    uploads = std::make_unique<PhoneJobUploads>(*core, *running);
    creation = std::make_unique<PhoneJobCreation>(*core, *running, *redo, *uploads);
  }
  void buildRetention() {
    buildCreation();
    retention = std::make_unique<PhoneJobRetention>(*core, *running, *redo, *creation);
  }
  // The start the engine gives its steps: the queue is followed and judging
  // opens.
  void openJudging() {
    running->listen();
    await(running->openJudging());
  }

  // A job of the desktop book `bookId` that the running step tracks.
  std::shared_ptr<PhoneJob> trackedJob(const QString& jobId, const QString& bookId) {
    auto job = sharedJob(jobId);
    job->state = PhoneJobState::queued;
    job->desktopBookId = bookId;
    job->bookInsertedAtMs = clock->nowMs();
    store->putJob(job);
    return job;
  }
  bool enqueued(const QString& bookId) {
    return test::waitUntil([&] { return queue->calls.contains("enqueue " + bookId); });
  }
  std::string failed() const { return errors.join("; ").toStdString(); }

  QObject context;
  std::unique_ptr<PhoneJobCore> core;
  std::unique_ptr<PhoneJobRunning> running;
  std::unique_ptr<PhoneJobRedo> redo;
  std::unique_ptr<PhoneJobUploads> uploads;
  std::unique_ptr<PhoneJobCreation> creation;
  std::unique_ptr<PhoneJobRetention> retention;
  QStringList published;
};

// The running step alone: it drives and judges jobs with no step above it,
// and tells what happened only through the core's step events, each at its
// moment.
TEST_F(PhoneJobStepTest, RunningTellsTheStepsAboveOnlyThroughTheCoresEvents) {
  buildRunning();
  QStringList heard;
  PhoneJobStepEvents& events = core->stepEvents;
  events.untracked.listen([&](const PhoneJob& job) { heard << "untracked " + job.jobId; });
  events.judgingOpened.listen([&] { heard << "judging opened"; });
  events.queueChanged.listen([&](const PhoneQueueHooks::States& states) {
    QStringList books;
    for (const auto& [bookId, state] : states) books << bookId;
    heard << "queue " + books.join(",");
  });
  events.redoDue = [&](QString jobId) -> QCoro::Task<void> {
    // Before the book goes to the queue.
    heard << "redo due " + jobId + " after " + QString::number(queue->calls.size()) + " queue calls";
    co_return;
  };

  openJudging();
  EXPECT_EQ(heard, QStringList{"judging opened"});
  const auto job = trackedJob("j1", kBook);
  job->redoChapters = std::vector<qint64>{0};
  running->drive("j1");
  ASSERT_TRUE(enqueued(kBook)) << failed();
  EXPECT_EQ(heard.value(1), "redo due j1 after 0 queue calls");

  queue->publish(kBook, JobState{});
  EXPECT_EQ(heard.value(2), "queue " + kBook);
  ASSERT_TRUE(test::waitUntil([&] { return store->job("j1")->queuePos.has_value(); })) << failed();

  // An ending the core writes is heard by the running step, which lets the
  // job go.
  core->fail(job, sync::WireJobErrorCode::engineFailed);
  EXPECT_EQ(store->job("j1")->state, PhoneJobState::failed);
  EXPECT_EQ(heard.value(3), "untracked j1");
  EXPECT_EQ(heard.size(), 4) << heard.join(" | ").toStdString();
  EXPECT_EQ(published, QStringList{"EngineJobFailed(engine_failed)"});
}

// The redo step over the running step alone: a due redo copies the
// desktop's transcripts aside and wipes them in the library, and a failing
// job falls back to the put-back transcripts and ends ready.
TEST_F(PhoneJobStepTest, RedoKeepsTheTranscriptsAsideAndTakesOverAFailingJob) {
  desktopModel = QStringLiteral("base");
  buildRedo();
  const QString book = QStringLiteral("5e0c2b11-7a61-4c4e-9f3a-1b2c3d4e5f78");
  addBook(book, 20'000, {{"r1.mp3", QByteArray(900, '1')}, {"r2.mp3", QByteArray(900, '2')}}, 1000);
  transcribe(book, 0, 10'000);
  transcribe(book, 1, 10'000);
  await(dao->setTranscriptReady(book, true));
  const QByteArray original = readAll(paths->chapterTranscript(book, 0));
  ASSERT_EQ(await(redo->redoPlan(book)), (std::set<int>{0, 1}));

  const auto job = trackedJob("j1", book);
  job->redoChapters = std::vector<qint64>{0, 1};
  ASSERT_TRUE(core->stepEvents.redoDue) << "the redo step listens for due redos";
  await(core->stepEvents.redoDue("j1"));
  EXPECT_TRUE(store->job("j1")->redoBegun);
  EXPECT_EQ(readAll(store->redoDir() + "/" + book + "/0.transcript.json"), original);
  EXPECT_FALSE(QFileInfo::exists(paths->chapterTranscript(book, 0)));
  EXPECT_FALSE(await(dao->findById(book))->transcriptReady);

  core->fail(job, sync::WireJobErrorCode::storageFull);
  ASSERT_TRUE(test::waitUntil([&] { return isTerminal(store->job("j1")->state); })) << failed();
  EXPECT_EQ(store->job("j1")->state, PhoneJobState::ready) << failed();
  EXPECT_EQ(readAll(paths->chapterTranscript(book, 0)), original);
  EXPECT_FALSE(QFileInfo::exists(store->redoDir() + "/" + book));
}

// The uploads step over the running step alone: once the last file of a job
// is committed, the book is in the library and the job goes to the queue.
TEST_F(PhoneJobStepTest, UploadsInsertTheBookOfTheLastCommitAndHandItToTheQueue) {
  buildUploads();
  openJudging();
  const QString wav = dir.filePath("tone.wav");
  vn::test::makeSineFile(wav, 10'000);
  const QByteArray tone = readAll(wav);
  sync::JobSource source = sourceOf("f1", tone);
  source.mime = "audio/wav";
  const sync::JobCreateRequest request = requestFor("c1", {source});
  auto job = sharedJob("j1");
  job->book = request.book;
  job->sources = request.sources;
  job->state = PhoneJobState::waitingUpload;
  const QString book = QStringLiteral("5e0c2b11-7a61-4c4e-9f3a-1b2c3d4e5f79");
  job->desktopBookId = book;
  store->putJob(job);
  await(core->parts.receiver->createTransfer("j1", source.fileId, source.sha256, source.size, 8'388'608, 0));
  const QString tid = store->transfersForJob("j1").front()->tid;

  const ChunkOutcome stored =
      await(uploads->putChunk("phone-a", tid, 0, bodyOf(tone), tone.size(), storage::sha256Hex(tone)));
  ASSERT_EQ(stored.kind(), Kind::stored) << stored.toString().toStdString();
  const CommitResult committed = await(uploads->commit("phone-a", tid, {storage::sha256Hex(tone)}));
  EXPECT_EQ(committed.kind(), CommitResult::Kind::committed) << committed.toString().toStdString();

  ASSERT_TRUE(enqueued(book)) << failed();
  EXPECT_TRUE(await(dao->findById(book)).has_value());
  EXPECT_TRUE(store->job("j1")->bookInsertedAtMs.has_value());
  EXPECT_FALSE(store->job("j1")->pendingInsert);
  EXPECT_TRUE(core->wasUploaded(*store->job("j1")));
}

// The creation step over running, redo and uploads: a job for a desktop
// book is matched in the library, written to the phone folder and driven;
// the same request again is answered by the job it made.
TEST_F(PhoneJobStepTest, CreationMatchesWritesAndDrivesItsJob) {
  buildCreation();
  openJudging();
  const auto request = requestForDesktopBook("c1");
  const JobCreated made = await(creation->createJob("phone-a", request));
  ASSERT_TRUE(made.created) << failed();
  EXPECT_EQ(made.response.state, sync::WireJobState::queued);
  EXPECT_EQ(store->job(made.response.jobId)->desktopBookId, kBook);
  ASSERT_TRUE(enqueued(kBook)) << failed();
  EXPECT_TRUE(readAll(store->root() + "/jobs.json").contains(made.response.jobId.toUtf8()));

  const JobCreated again = await(creation->createJob("phone-a", request));
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.response.jobId, made.response.jobId);
}

// The retention step on top: cancelling a job the engine queued cancels its
// transcription, and a deleted book fails the book's jobs.
TEST_F(PhoneJobStepTest, RetentionCancelsTheQueueRunAndFailsTheJobsOfADeletedBook) {
  buildRetention();
  openJudging();
  const JobCreated first = await(creation->createJob("phone-a", requestForDesktopBook("c1")));
  ASSERT_TRUE(enqueued(kBook)) << failed();
  ASSERT_TRUE(test::waitUntil([&] { return store->job(first.response.jobId)->startedByEngine; })) << failed();
  await(retention->cancel("phone-a", first.response.jobId));
  EXPECT_EQ(store->job(first.response.jobId)->state, PhoneJobState::cancelled);
  EXPECT_TRUE(test::waitUntil([&] { return queue->calls.contains("cancel " + kBook); })) << queue->calls.join(", ").toStdString();

  const JobCreated second = await(creation->createJob("phone-a", requestForDesktopBook("c2")));
  ASSERT_EQ(second.response.state, sync::WireJobState::queued) << failed();
  await(retention->bookDeleted(kBook));
  const auto job = store->job(second.response.jobId);
  EXPECT_EQ(job->state, PhoneJobState::failed);
  ASSERT_TRUE(job->error.has_value());
  EXPECT_EQ(job->error->code, sync::WireJobErrorCode::bookDeletedOnPc);
}

}  // namespace
}  // namespace vn::phoneengine
