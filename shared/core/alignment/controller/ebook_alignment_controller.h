// EbookAlignmentController: runs read-along alignment jobs. A request for a
// book becomes a job row (the job store), waits in a first-in first-out
// queue, and runs one at a time through the alignment pipeline inside the
// registry's audio processing lease; progress goes to the job row, to the
// background-progress registry ("ebook:<bookId>") and to this notifier's
// state. At construction it recovers from a process that ended while jobs
// were queued or running: they come back paused, never resumed by
// themselves. Main thread only.
#pragma once

#include "shared/core/acoustic/wav2vec2_model_manager.h"
#include "shared/core/alignment/controller/ebook_alignment_job.h"
#include "shared/core/alignment/jobs/ebook_sync_repository.h"
#include "shared/core/alignment/pipeline/ebook_sync_pipeline.h"
#include "shared/core/audio/audio_player.h"
#include "shared/core/audio_ingest/audio_processing_lease.h"
#include "shared/core/background/background_progress_controller.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/core/util/async/liveness.h"
#include "shared/core/util/async/shared_task.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vn::db {
class AppDatabase;
}
namespace vn::wakelock {
class ScreenWakeHolds;
}
namespace vn::audio {
class AudioSourceResolver;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::alignmentcontroller {

// What a controller is built on; the defaults of ebookAlignmentControllerProvider are the application's.
struct EbookAlignmentControllerDeps {
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<alignmentjobs::EbookSyncRepository> store;
  std::shared_ptr<audio::AudioSourceResolver> resolver;  // may be absent
  std::shared_ptr<background::BackgroundProgressController> background;
  // A pipeline for one run; `hold` is the run's hold on the audio processing
  // lease, which its audio decoding passes on. By default: the audio
  // decoder's chunk decoding, the resolver, these paths and a fresh model
  // inference.
  std::function<std::unique_ptr<alignmentpipeline::EbookSyncPipeline>(audioingest::LeaseHold hold)> createPipeline;
  // The verified model file for a job (a fresh model manager each time).
  std::function<QCoro::Task<QString>(acoustic::Wav2Vec2ModelProgressCallback)> requireModel;
  // After a publish: reload the book's reader document and its live row.
  std::function<void(const QString& bookId)> onPublished;
  std::shared_ptr<storage::AppPaths> paths;  // the books folder and stored paths; required
  // The lease each run, and the default pipeline's decoding, runs in;
  // required (std::invalid_argument without it).
  std::shared_ptr<audioingest::AudioProcessingLease> lease;
  // The player, for the transcription keep-alive while a run holds the
  // machine awake: its state now, whether a book is loaded, and a watch of
  // its states (ended by releasing the answer). None: never playing.
  std::function<audio::PlayerState()> playerState;
  std::function<bool()> hasNowPlaying;
  std::function<std::shared_ptr<void>(std::function<void(const audio::PlayerState&)>)> watchPlayer;
  // The holds on the screen wake lock a run takes; none: no hold.
  std::shared_ptr<wakelock::ScreenWakeHolds> screenWake;
  // The transcription keep-alive's calls (a keep-alive of the controller's own
  // by default; the registry's binds the registry's).
  struct KeepAlive {
    std::function<void(bool playing)> acquire;
    std::function<void()> release;
    std::function<void(bool playing, bool withBook)> setBookState;
  };
  KeepAlive keepAlive;
};

class EbookAlignmentController : public services::Notifier<EbookAlignmentJobsState> {
 public:
  explicit EbookAlignmentController(EbookAlignmentControllerDeps deps);
  ~EbookAlignmentController() override;

  // A failure code ("book_missing", "import_not_ready", "audio_missing",
  // "ebook_missing", "cancelled") or none. A second call while one for the
  // book is in flight shares it.
  QCoro::Task<std::optional<QString>> start(QString bookId);
  // start without waiting; a failure shows the book as failed.
  void enqueue(QString bookId);
  // Stops the book with "paused", without waiting.
  void pause(QString bookId);
  QCoro::Task<void> resume(QString bookId);
  // Completes once the stop is written and the book's run, if any, has ended.
  QCoro::Task<void> cancelAndWait(QString bookId);
  void dispose();

  // Completes when the recovery of construction has finished.
  QCoro::Task<void> recovered();

  struct Book;

 private:
  Book& book(const QString& bookId);
  bool stopped(const QString& bookId);
  QCoro::Task<void> recover();
  QCoro::Task<std::optional<QString>> startFor(QString bookId, int generation);
  void enqueueJob(db::EbookSyncJob job);
  void show(const db::EbookSyncJob& row, std::optional<QString> status = std::nullopt);
  void put(EbookAlignmentJob job);
  QCoro::Task<void> drain();
  QCoro::Task<void> runJob(db::EbookSyncJob job);
  QCoro::Task<void> body(db::EbookSyncJob job, db::Book row, audioingest::LeaseHold hold);
  QCoro::Task<void> finish(db::EbookSyncJob job, QString code);
  QCoro::Task<void> stop(QString bookId, QString reason);
  void registerBackground(const db::Book& row, background::BgKind kind);
  void takeKeepAwake();
  void releaseKeepAwake();

  EbookAlignmentControllerDeps deps_;
  std::optional<async::SharedTask<bool>> recovery_;
  std::deque<db::EbookSyncJob> queue_;
  std::optional<db::EbookSyncJob> running_;
  std::unique_ptr<alignmentpipeline::EbookSyncPipeline> pipeline_;
  std::map<QString, std::unique_ptr<Book>> books_;
  bool keepAwake_ = false;
  std::shared_ptr<void> playerWatch_;
  bool disposed_ = false;
  async::Liveness liveness_;
};

// Created on first read and kept for the process.
extern const services::NotifierProvider<EbookAlignmentController> ebookAlignmentControllerProvider;

}  // namespace vn::alignmentcontroller
