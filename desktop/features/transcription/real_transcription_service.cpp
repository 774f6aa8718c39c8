// The desktop transcription service: commands to the job queue, job views
// from its state or from disk, and the pace of running jobs.
#include "desktop/features/transcription/real_transcription_service.h"

#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/whisper/models/model_download_controller.h"
#include "shared/features/transcription/transcribe_jobs_controller.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vn::transcription {

using repositories::ModelDownloadProgress;
using repositories::TranscriptionJob;
using repositories::TranscriptionPhase;
using repositories::TranscriptStatus;
using JobStream = services::ValueStream<std::optional<TranscriptionJob>>;

namespace {

// Turns the queue's jobs into the views the screens watch and hands the screens' commands to the
// queue. A change in the queue starts a refresh for each watched book: it takes a copy of the
// queue's state, reads the book's files where the job alone can't answer, and gives both to view.
// The stream of the active job is picked from the queue's state alone, without touching the disk.
// Core is shared by the service, the stream connections and the refreshes in flight, so it can
// outlive the service object, and all views feed its one pace tracker.
bool transcribing(const QString& stage) {
  return stage == QLatin1String("transcribe") || stage == QLatin1String("transcribing");
}
// Decoding can carry on a measure but not begin one; see the condition in rate.
bool decoding(const QString& stage) {
  return stage == QLatin1String("decode") || stage == QLatin1String("decoding");
}

}  // namespace

// ---- pace ----

RunPaceTracker::RunPaceTracker(std::function<QDateTime()> now) : now_(std::move(now)) {
  // With no clock given, the local wall clock is used, so rate can call now_ without testing it.
  if (!now_) now_ = [] { return QDateTime::currentDateTime(); };
}

// Averages from the first measure of the run, not between the last two reports. A job first seen
// at 0.10 and at 0.16 thirty seconds later has gained 0.06, which gives 0.002 per second. The call
// changes the stored pace, so it both records and answers.
std::optional<double> RunPaceTracker::rate(const QString& bookId, bool running, const QString& stage,
                                           double progress) {
  auto it = paces_.find(bookId);
  // Transcribing may open a measure, while decoding only continues one that exists. Any other
  // stage, a stopped job or zero progress ends it.
  const bool measured = running && progress > 0 && (transcribing(stage) || (decoding(stage) && it != paces_.end()));
  if (!measured) {
    drop(bookId);
    return std::nullopt;
  }
  if (it != paces_.end() && it->second.lastProgress > progress) {
    paces_.erase(it);  // went backwards: a new run
    it = paces_.end();
  }
  if (it == paces_.end()) {
    // The first report only sets the baseline: there is no stretch to divide yet.
    paces_.emplace(bookId, Pace{now_(), progress, progress, std::nullopt});
    return std::nullopt;
  }
  Pace& pace = it->second;
  // Several streams may ask about the same progress. Returning the stored rate keeps it steady
  // between reports, where recomputing with a later clock would make it sink.
  if (progress == pace.lastProgress) return pace.rate;
  pace.lastProgress = progress;
  const qint64 elapsedMs = pace.startedAt.msecsTo(now_());
  const double gained = progress - pace.startProgress;
  // Both minimums must be met: a gain of 0.001 after 20 s still gives no rate, nor does a gain of
  // 0.05 after 10 s. The time limit also keeps zero and negative spans, as after a clock set back,
  // out of the division.
  pace.rate = elapsedMs >= kMinimumMs && gained >= kMinimumGain ? std::optional<double>(gained / (elapsedMs / 1000.0))
                                                                : std::nullopt;
  return pace.rate;
}

void RunPaceTracker::drop(const QString& bookId) { paces_.erase(bookId); }

// ---- the service ----

struct RealTranscriptionService::Core {
  RealTranscriptionServices services;
  RunPaceTracker pace;

  // The pace tracker takes its clock from the member, because the parameter has been moved from by
  // then. This relies on services being declared before pace.
  explicit Core(RealTranscriptionServices s) : services(std::move(s)), pace(services.now) {}

  std::optional<whisper::ModelDownloadState> downloadState() const {
    if (!services.downloads) return std::nullopt;
    return services.downloads->state();
  }

  // Whether the job's view is built from the job itself. A finished run
  // over some chapters says nothing of the others: its book shows what its
  // files hold.
  static bool fromJob(const JobState* job) { return job && (job->isActive() || (job->done && !job->chapterIdxs)); }

  // Builds the view from the job where fromJob allows it, otherwise from stored. It also updates
  // or drops the book's pace, so it is not a pure conversion.
  TranscriptionJob view(const QString& bookId, const JobState* job, const StoredTranscriptState& stored) {
    TranscriptionJob out;
    out.bookId = bookId;
    if (!fromJob(job)) {
      pace.drop(bookId);
      out.status = stored.status;
      out.progress = stored.progress;
      out.phase = TranscriptionPhase::none;
      return out;
    }
    if (job->done) {
      pace.drop(bookId);
      // Only a partial state overrules a finished run. The empty state, which pick passes and a
      // failed read leaves, falls through to synced.
      if (stored.status == TranscriptStatus::partial) {
        // Chapters added since the run finished have no transcript yet.
        out.status = stored.status;
        out.progress = stored.progress;
        out.phase = TranscriptionPhase::none;
        return out;
      }
      out.status = TranscriptStatus::synced;
      out.progress = 0;
      out.phase = TranscriptionPhase::none;
      return out;
    }
    // The order settles overlaps: failure wins over pause, and both win over the running flag.
    if (job->isFailed()) {
      out.status = TranscriptStatus::failed;
    } else if (job->stage == QLatin1String(job_stage::kPaused)) {
      out.status = TranscriptStatus::paused;
    } else {
      out.status = job->running ? TranscriptStatus::running : TranscriptStatus::queued;
    }
    std::optional<whisper::ModelDownloadState> download;
    if (job->waitingForModel) download = downloadState();
    // Waiting for another window is tested first, so it wins even if the job also waits for its
    // model.
    if (job->message == QLatin1String("waiting_other_window")) {
      out.phase = TranscriptionPhase::waitingOtherWindow;
    } else if (job->waitingForModel) {
      // Only a download of the job's own model counts. While a different model is being fetched,
      // the job shows as preparing.
      const bool fetching = download && download->downloading && download->model == job->model;
      out.phase = fetching ? TranscriptionPhase::downloadingModel : TranscriptionPhase::preparing;
    } else {
      out.phase = transcribing(job->stage) ? TranscriptionPhase::transcribing : TranscriptionPhase::preparing;
    }
    out.progress = std::clamp(job->progress, 0.0, 1.0);
    // Without an error the job's message takes this field, so a filled error does not by itself
    // mean the job failed; the status tells that.
    out.error = job->error ? job->error : job->message;
    out.activeChapterIdx = job->activeChapterIdx;
    out.chapterIdxs = job->chapterIdxs;
    if (out.status == TranscriptStatus::running) {
      out.rate = pace.rate(bookId, job->running, job->stage, out.progress);
    }
    // This phase is chosen only when download holds a value, so it can be dereferenced here
    // without a test.
    if (out.phase == TranscriptionPhase::downloadingModel) {
      out.modelDownload = ModelDownloadProgress{std::clamp(download->progress, 0.0, 1.0)};
    }
    return out;
  }

  // Coverage files come before the book's row: a row marked ready still gives partial if its files
  // have started and are not complete. The shared pointer is taken by value so that Core lives as
  // long as the suspended coroutine.
  static QCoro::Task<StoredTranscriptState> stored(std::shared_ptr<Core> core, QString bookId) {
    const auto dao = core->services.books ? core->services.books() : nullptr;
    if (!dao) co_return StoredTranscriptState{};
    const auto book = co_await dao->findById(bookId);
    if (!book) co_return StoredTranscriptState{};
    const transcripts::TranscriptProgress progress =
        co_await transcripts::readTranscriptProgress(*dao, bookId, core->services.sidecars);
    if (progress.started) {
      if (progress.complete) co_return StoredTranscriptState{TranscriptStatus::synced, 1.0};
      co_return StoredTranscriptState{TranscriptStatus::partial, progress.fraction()};
    }
    // Reached only when no coverage has started. The row then decides alone: ready means synced,
    // and a path without the ready mark means partial at 0.
    if (book->transcriptReady) co_return StoredTranscriptState{TranscriptStatus::synced, 1.0};
    if (book->transcriptPath) co_return StoredTranscriptState{TranscriptStatus::partial, 0.0};
    co_return StoredTranscriptState{};
  }

  // What the files of a book whose whole run finished say: partial when some
  // chapter has no complete transcript (one added after the run), else the
  // empty state, which leaves the run's own view.
  static QCoro::Task<StoredTranscriptState> shortOfTheRun(std::shared_ptr<Core> core, QString bookId) {
    const auto dao = core->services.books ? core->services.books() : nullptr;
    if (!dao) co_return StoredTranscriptState{};
    const transcripts::TranscriptProgress progress =
        co_await transcripts::readTranscriptProgress(*dao, bookId, core->services.sidecars);
    // Files that have not started at all are not reported as partial, so the finished run still
    // shows as synced.
    if (progress.started && !progress.complete) co_return StoredTranscriptState{TranscriptStatus::partial, progress.fraction()};
    co_return StoredTranscriptState{};
  }

  // One refresh of a watch stream; a later refresh wins over a slower one.
  static QCoro::Task<void> refresh(std::shared_ptr<Core> core, std::weak_ptr<JobStream> weak, QString bookId,
                                   std::shared_ptr<int> generation) {
    // Numbered before the first await. If refreshes 1 and 2 overlap, the counter stands at 2, and
    // 1 is thrown away whenever it finishes.
    const int mine = ++*generation;
    // A copy, kept across the awaits: job points into it, and the view is built from the same
    // state that decided which files to read.
    const TranscribeJobsState state = core->services.jobs->state();
    const JobState* job = state.job(bookId);
    StoredTranscriptState stored;
    try {
      // A job that is active and not done matches neither branch, so its view goes out without
      // waiting for the disk.
      if (!fromJob(job)) {
        stored = co_await Core::stored(core, bookId);
      } else if (job->done) {
        stored = co_await Core::shortOfTheRun(core, bookId);
      }
    } catch (...) {
      // A failed read counts as knowing nothing: a finished run still shows as synced, and a book
      // without a job shows the default state.
      stored = StoredTranscriptState{};
    }
    auto stream = weak.lock();
    // The stream may have been released, or a newer refresh started, while the files were being
    // read.
    if (!stream || mine != *generation) co_return;
    stream->add(core->view(bookId, state.job(bookId), stored));
  }

  std::optional<TranscriptionJob> pick() {
    static constexpr TranscriptStatus kRanked[] = {TranscriptStatus::running, TranscriptStatus::queued,
                                                   TranscriptStatus::paused, TranscriptStatus::failed};
    std::optional<TranscriptionJob> best;
    // 4 is the rank std::find yields for a status outside the list, such as synced, so those never
    // win. The strict comparison keeps the first of equals: paused, queued, queued gives the first
    // queued job.
    int bestRank = 4;
    for (const JobState& job : services.jobs->state().jobs()) {
      const TranscriptionJob view = this->view(job.bookId, &job, StoredTranscriptState{});
      const auto at = std::find(std::begin(kRanked), std::end(kRanked), view.status);
      const int rank = int(at - std::begin(kRanked));
      if (rank < bestRank) {
        bestRank = rank;
        best = view;
      }
    }
    return best;
  }

  bool someJobWaitsForModel() const {
    const auto& jobs = services.jobs->state().jobs();
    return std::any_of(jobs.begin(), jobs.end(), [](const JobState& job) { return job.waitingForModel; });
  }
};

RealTranscriptionService::RealTranscriptionService(RealTranscriptionServices services)
    : core_(std::make_shared<Core>(std::move(services))) {}

// Releases only the service's own share of Core; connections and coroutines that copied the
// pointer keep it until they end.
RealTranscriptionService::~RealTranscriptionService() = default;

bool RealTranscriptionService::available() const { return core_->services.available; }

std::optional<QString> RealTranscriptionService::unavailableReason() const {
  if (available()) return std::nullopt;
  const platform::VnPlatform on = core_->services.platform;
  const QString platform = on == platform::VnPlatform::macos ? QStringLiteral("Mac") : platform::VnWords::systemName(on);
  return "Transcription is not available in this version of Varnolet for " + platform + " yet.";
}

// The caller owns the stream. One generation counter serves all refreshes of this stream, so
// streams for the same book don't cancel each other's.
std::shared_ptr<JobStream> RealTranscriptionService::watch(const QString& bookId) {
  auto stream = std::make_shared<JobStream>();
  auto generation = std::make_shared<int>(0);
  std::weak_ptr<JobStream> weak = stream;
  const std::shared_ptr<Core> core = core_;
  diagnostics::runDetached(Core::refresh(core, weak, bookId, generation));
  // The stream is the connection's context, so the connection ends with it. The lambda holds it
  // weakly, since a strong pointer stored in its own connection would keep it alive.
  QObject::connect(core->services.jobs.get(), &services::NotifierBase::changed, stream.get(),
                   [core, weak, bookId, generation] { diagnostics::runDetached(Core::refresh(core, weak, bookId, generation)); });
  if (core->services.downloads) {
    QObject::connect(core->services.downloads.get(), &services::NotifierBase::changed, stream.get(),
                     [core, weak, bookId, generation] {
                       const JobState* job = core->services.jobs->state().job(bookId);
                       // Download progress matters only to a job that waits for its model; without
                       // this test each report could read the book's files again.
                       if (job && job->waitingForModel) {
                         diagnostics::runDetached(Core::refresh(core, weak, bookId, generation));
                       }
                     });
  }
  return stream;
}

std::shared_ptr<JobStream> RealTranscriptionService::watchActive() {
  auto stream = std::make_shared<JobStream>();
  std::weak_ptr<JobStream> weak = stream;
  const std::shared_ptr<Core> core = core_;
  // pick does not suspend, so the stream already holds a value when the caller gets it, and no
  // generation counter is needed.
  stream->add(core->pick());
  QObject::connect(core->services.jobs.get(), &services::NotifierBase::changed, stream.get(), [core, weak] {
    if (auto s = weak.lock()) s->add(core->pick());
  });
  if (core->services.downloads) {
    QObject::connect(core->services.downloads.get(), &services::NotifierBase::changed, stream.get(), [core, weak] {
      auto s = weak.lock();
      if (s && core->someJobWaitsForModel()) s->add(core->pick());
    });
  }
  return stream;
}

QCoro::Task<void> RealTranscriptionService::start(QString bookId) {
  if (!available()) co_return;
  // A copy of the pointer keeps the controller alive across the awaits, even if the service is
  // destroyed meanwhile.
  auto jobs = core_->services.jobs;
  QCoro::Task<EnqueueResult> queued = jobs->enqueue(bookId);
  EnqueueResult result = co_await std::move(queued);
  // The queue skips a paused book, whether the user paused it or a crash
  // did; asking for it to be transcribed is the user's resume.
  if (result == EnqueueResult::pausedByUser) {
    // The resume repeats the job's own scope: a job paused over chapters 3 and 4 goes on with
    // those two, and an empty scope stands for the whole book.
    const JobState* job = jobs->state().job(bookId);
    std::optional<ChapterScope> scope = job ? job->chapterIdxs : std::nullopt;
    QCoro::Task<EnqueueResult> resumed = jobs->resumeScoped(bookId, std::move(scope));
    result = co_await std::move(resumed);
  }
  // Checks the answer of the resume too, if there was one. Other results are not reported to the
  // caller.
  if (result == EnqueueResult::ownedByDesktop) {
    throw std::runtime_error("another device is transcribing this book");
  }
}

QCoro::Task<void> RealTranscriptionService::pause(QString bookId) {
  if (!available()) co_return;
  core_->services.jobs->pause(bookId);
}

QCoro::Task<void> RealTranscriptionService::resume(QString bookId) {
  if (!available()) co_return;
  auto jobs = core_->services.jobs;
  const JobState* job = jobs->state().job(bookId);
  // Copied out of the job before anything suspends, and before bookId is moved into the call.
  std::optional<ChapterScope> scope = job ? job->chapterIdxs : std::nullopt;
  QCoro::Task<EnqueueResult> resumed = jobs->resumeScoped(std::move(bookId), std::move(scope));
  co_await std::move(resumed);
}

QCoro::Task<void> RealTranscriptionService::cancel(QString bookId) {
  if (!available()) co_return;
  auto jobs = core_->services.jobs;
  // Unlike pause, this finishes only once the queue's own cancel task has finished.
  QCoro::Task<void> cancelled = jobs->cancelAndWait(std::move(bookId));
  co_await std::move(cancelled);
}

}  // namespace vn::transcription
