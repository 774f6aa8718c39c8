// What the phone job engine is built from: its stores and helpers, the
// desktop transcription queue as it uses it, and where it reports; and the
// answer of a create request.
#pragma once

#include "shared/core/sync/job_records.h"
#include "shared/features/transcription/job_state.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vn::clock {
class Clock;
}

namespace vn::db {
class BookDao;
}

namespace vn::storage {
class AppPaths;
class BookLifecycleLock;
}

namespace vn::phoneengine {

class BookMatcher;
class PhoneJobCovers;
class PhoneJobStore;
class ResultSnapshots;
class TransferReceiver;
class UploadedBookImporter;

// A failure of the engine's own work: the error's type and a fixed note.
// "PhoneJobEngineFailure: <type>", or "PhoneJobEngineFailure: <note> (<type>)".
struct PhoneJobEngineFailure {
  QString errorType;
  QString note;
  QString toString() const;
};

// The desktop transcription queue as the engine uses it. The four queue
// calls wait for the queue's restore at start-up before they act. Callbacks
// left empty count as an unavailable queue (no states, nothing running, a
// queue call that fails).
struct PhoneQueueHooks {
  using States = std::map<QString, transcription::JobState>;
  std::function<QCoro::Task<transcription::EnqueueResult>(QString bookId)> enqueue;
  std::function<QCoro::Task<transcription::EnqueueResult>(QString bookId)> resumeTranscription;
  std::function<QCoro::Task<void>(QString bookId)> pauseTranscription;
  // Completes once the book's transcription has stopped.
  std::function<QCoro::Task<void>(QString bookId)> cancelTranscription;
  std::function<States()> currentJobs;
  // Calls `listener` with every change of the queue until the answer is
  // released.
  std::function<std::shared_ptr<void>(std::function<void(const States&)> listener)> listenLive;
  // Remaining time of the book's running transcription; none also on a
  // time-out.
  std::function<QCoro::Task<std::optional<std::chrono::milliseconds>>(QString bookId)> liveEta;
  std::function<bool(whisper::EngineModel model)> modelDownloading;
  std::function<QCoro::Task<bool>(QString modelId)> modelInstalled;
  std::function<bool()> quitting;
  // Tells the desktop's views that these chapters' transcripts changed.
  std::function<void(QString bookId, std::set<int> chapters)> refreshTranscripts;
  // Completes once the queue has restored its own jobs at start-up; none:
  // at once.
  std::function<QCoro::Task<void>()> transcriptionRestored;
};

struct PhoneJobEngineParts {
  // The data folder whose books' transcripts the steps keep and put back;
  // required.
  std::shared_ptr<const storage::AppPaths> paths;
  // The registry's per-book lock table; required.
  std::shared_ptr<storage::BookLifecycleLock> locks;
  std::shared_ptr<PhoneJobStore> store;
  std::shared_ptr<TransferReceiver> receiver;
  std::shared_ptr<BookMatcher> matcher;
  // Turns a job's committed uploads into a book; none: uploaded jobs stay
  // queued with their files kept.
  std::shared_ptr<UploadedBookImporter> importer;
  std::shared_ptr<PhoneJobCovers> covers;  // none: covers are not taken
  std::shared_ptr<ResultSnapshots> snapshots;  // none: no results are kept
  std::shared_ptr<db::BookDao> dao;            // none: no book is looked up
  std::shared_ptr<clock::Clock> clock;         // none: the wall clock
  // Whether the desktop's speech engine knows only English; none: it does not.
  std::function<bool()> englishOnly;
  PhoneQueueHooks queue;
  // Background failures; none: not reported.
  std::function<void(const QString& tag, const PhoneJobEngineFailure&)> onError;
  // Application-log breadcrumbs; none: not written.
  std::function<void(const QString& text)> breadcrumb;
  // Random version-4 UUIDs; none: QUuid.
  std::function<QString()> newId;
  // The id of the model the desktop's engine would choose now; none: "large".
  std::function<QCoro::Task<QString>()> modelName;
};

// The answer of a create request: whether a job was made, and the answer.
struct JobCreated {
  bool created = false;
  sync::JobCreateResponse response;
};

}  // namespace vn::phoneengine
