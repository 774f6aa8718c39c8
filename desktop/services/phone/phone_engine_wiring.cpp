// The phone engine's hooks into the transcription queue.
#include "desktop/services/phone/phone_engine_wiring.h"

#include "desktop/data/repositories/app_providers.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/util/async/promise.h"
#include "shared/core/whisper/models/model_download_controller.h"
#include "shared/features/transcription/transcribe_jobs_controller.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"

#include <QCoro/QCoroSignal>

#include <map>
#include <tuple>

namespace vn::phone {

using phoneengine::PhoneQueueHooks;
using transcription::EnqueueResult;
using transcription::transcribeJobsControllerProvider;
using States = PhoneQueueHooks::States;

// Builds the hooks through which the phone job engine drives and follows the desktop's
// transcription queue. Queue commands first wait on the restore latch, then call the jobs
// controller. Job states, both the current map and the stream, come from one LiveJobStates shared
// by the hooks, and the remaining time comes from a job stream with a limit on the wait. Disposing
// the cell clears a shared alive flag, which the state, time and download hooks test before they
// touch the registry, and closes the stream.
const services::Provider<std::shared_ptr<storage::Latch>> transcriptionRestoredProvider{
    "transcriptionRestoredProvider", [](services::Ref&) { return std::make_shared<storage::Latch>(); }};

// One shared object, so the flag set during shutdown is seen by whoever read this provider
// earlier.
const services::Provider<std::shared_ptr<PhoneJobsQuit>> phoneJobsQuitProvider{
    "phoneJobsQuitProvider", [](services::Ref&) { return std::make_shared<PhoneJobsQuit>(); }};

const services::Provider<PhoneJobsTuning> phoneJobsTuningProvider{"phoneJobsTuningProvider",
                                                                  [](services::Ref&) { return PhoneJobsTuning{}; }};

namespace {

// Keyed by book id; emplace keeps the first job if two carry the same one.
States statesOf(const transcription::TranscribeJobsState& state) {
  States map;
  for (const transcription::JobState& job : state.jobs()) map.emplace(job.bookId, job);
  return map;
}

// What of a model download the stream follows; progress alone is left out.
using DownloadKey = std::tuple<bool, std::optional<whisper::EngineModel>, bool, std::optional<QString>>;

// Two states that differ only in progress, say 40 and 41 percent, give equal keys and so count as
// no change.
DownloadKey keyOf(const whisper::ModelDownloadState& s) { return {s.downloading, s.model, s.installed, s.error}; }

// The live stream of the queue's job states: subscribed while anyone
// listens; a new listener gets the current map at once, and every listener
// gets the map after each change of the queue and each start, end, failure
// or install of a model download.
class LiveJobStates {
 public:
  LiveJobStates(services::Registry* registry, std::shared_ptr<bool> alive)
      : registry_(registry), alive_(std::move(alive)) {}

  // The flag must be tested before the registry is used, as the stream can be held longer than the
  // cell that made it.
  States current() const {
    if (!*alive_) return {};
    return statesOf(registry_->read(transcribeJobsControllerProvider));
  }

  // Returns a handle that ends the subscription when its last copy goes, or null once the stream
  // is closed. The first listener also starts the two registry watches, which later ones share.
  std::shared_ptr<void> listen(std::function<void(const States&)> listener) {
    if (!*alive_ || closed_) return nullptr;
    const int id = nextId_++;
    listeners_.emplace(id, std::move(listener));
    if (!context_) subscribe();
    // The first call happens before the handle is returned, so the listener cannot release its
    // subscription from within it.
    const States now = current();
    if (const auto it = listeners_.find(id); it != listeners_.end()) it->second(now);
    std::weak_ptr<bool> held = token_;
    // The handle points to nothing and exists for its deleter, so it tests false even while the
    // subscription is live.
    return std::shared_ptr<void>(nullptr, [this, id, held](void*) {
      // An expired token means this object is gone, and then its members must not be touched.
      if (held.expired()) return;
      listeners_.erase(id);
      // Dropping the context ends both watches once nobody listens; the next listener makes a new
      // one.
      if (listeners_.empty()) context_.reset();
    });
  }

  void close() {
    // Set first, so that nothing released while the listeners are cleared can add to the stream or
    // join it again.
    closed_ = true;
    listeners_.clear();
    context_.reset();
  }

  // Expires the token before the members are destroyed, so a handle released while the listeners
  // are torn down does nothing.
  ~LiveJobStates() { token_.reset(); }

 private:
  void subscribe() {
    context_ = std::make_unique<QObject>();
    registry_->watch(transcribeJobsControllerProvider, context_.get(),
                     [this](const transcription::TranscribeJobsState& state) { add(statesOf(state)); });
    // Taken before the watch starts, so a callback that brings the same download state is dropped
    // by the comparison below.
    lastDownload_ = keyOf(registry_->read(whisper::modelDownloadControllerProvider));
    registry_->watch(whisper::modelDownloadControllerProvider, context_.get(),
                     [this](const whisper::ModelDownloadState& state) {
                       const DownloadKey key = keyOf(state);
                       if (key == lastDownload_) return;
                       lastDownload_ = key;
                       // The job map may be the same as last time; it is sent again so that
                       // listeners notice the change in the download.
                       add(current());
                     });
  }

  void add(const States& states) {
    if (closed_ || !*alive_) return;
    // A listener may let go of its subscription while being told.
    std::vector<std::function<void(const States&)>> told;
    // These copies do not depend on the map, so a listener dropped by an earlier one is still told
    // in this round, and one added meanwhile waits for the next.
    for (const auto& [id, listener] : listeners_) told.push_back(listener);
    for (const auto& listener : told) listener(states);
  }

  services::Registry* registry_;
  std::shared_ptr<bool> alive_;
  std::map<int, std::function<void(const States&)>> listeners_;
  int nextId_ = 0;
  std::unique_ptr<QObject> context_;
  DownloadKey lastDownload_;
  bool closed_ = false;
  std::shared_ptr<bool> token_ = std::make_shared<bool>(true);
};

using JobStream = services::ValueStream<std::optional<repositories::TranscriptionJob>>;

// The remaining time the stream's first value gives; false while it has none.
bool settleEta(const services::AsyncValue<std::optional<repositories::TranscriptionJob>>& latest,
               const async::Promise<std::optional<std::chrono::milliseconds>>& answer) {
  using Kind = services::AsyncValue<std::optional<repositories::TranscriptionJob>>::Kind;
  // Still loading without an error means undecided, and the caller goes on waiting. An error, no
  // job or a job without an estimate all settle the answer as none.
  if (latest.kind == Kind::loading && !latest.hasError()) return false;
  std::optional<std::chrono::milliseconds> eta;
  if (!latest.hasError() && latest.value && *latest.value) {
    if (const auto seconds = (*latest.value)->liveEta()) eta = std::chrono::milliseconds(*seconds);
  }
  answer.complete(eta);
  return true;
}

// Tries the value the stream already has, then waits for an update for at most the given time.
QCoro::Task<std::optional<std::chrono::milliseconds>> firstEta(std::shared_ptr<JobStream> stream,
                                                                std::chrono::milliseconds wait) {
  async::Promise<std::optional<std::chrono::milliseconds>> answer;
  if (!settleEta(stream->latest(), answer)) {
    // Local to this block, so the connection ends when the wait does, whether by an answer or by
    // the time running out.
    QObject context;
    QObject::connect(stream.get(), &services::StreamSignals::updated, &context,
                     [stream, answer] { settleEta(stream->latest(), answer); });
    auto gate = answer.gate();
    co_await qCoro(gate.get(), &async::AsyncGate::done, wait);
  }
  // A wait that ran out gives none, which the caller cannot tell from a job that has no estimate.
  if (!answer.isCompleted()) co_return std::nullopt;
  co_return answer.value();
}

}  // namespace

phoneengine::PhoneQueueHooks phoneEngineWiring(services::Ref& ref, std::chrono::milliseconds liveEtaWait) {
  services::Registry* registry = &ref.registry();
  auto alive = std::make_shared<bool>(true);
  const std::shared_ptr<storage::Latch> restored = ref.read(transcriptionRestoredProvider);
  auto live = std::make_shared<LiveJobStates>(registry, alive);
  ref.onDispose([alive, live] {
    *alive = false;
    live->close();
  });
  // Looks the controller up at each call, so no hook holds on to one.
  auto jobs = [registry] { return registry->notifier(transcribeJobsControllerProvider); };

  PhoneQueueHooks hooks;
  hooks.enqueue = afterRestore<EnqueueResult>(restored, [jobs](QString bookId) { return jobs()->enqueue(std::move(bookId)); });
  hooks.resumeTranscription =
      afterRestore<EnqueueResult>(restored, [jobs](QString bookId) { return jobs()->resumeScoped(std::move(bookId)); });
  // The queue's pause returns at once; the coroutine only gives it the task shape that
  // afterRestore awaits.
  hooks.pauseTranscription = afterRestore<void>(restored, [jobs](QString bookId) -> QCoro::Task<void> {
    jobs()->pause(bookId);
    co_return;
  });
  hooks.cancelTranscription =
      afterRestore<void>(restored, [jobs](QString bookId) { return jobs()->cancelAndWait(std::move(bookId)); });
  hooks.currentJobs = [live] { return live->current(); };
  hooks.listenLive = [live](std::function<void(const States&)> listener) { return live->listen(std::move(listener)); };
  hooks.liveEta = [registry, alive, liveEtaWait](QString bookId) -> QCoro::Task<std::optional<std::chrono::milliseconds>> {
    if (!*alive) co_return std::nullopt;
    std::shared_ptr<JobStream> stream;
    try {
      stream = registry->read(repositories::transcriptionServiceProvider)->watch(bookId);
    } catch (...) {
      // A watch that cannot be started is noted and answered as no estimate, so the engine sees no
      // failure.
      diagnostics::ignoreFailure("phone.jobs.eta");
    }
    if (!stream) co_return std::nullopt;
    auto asking = firstEta(std::move(stream), liveEtaWait);
    co_return co_await std::move(asking);
  };
  hooks.modelDownloading = [registry, alive](whisper::EngineModel model) {
    if (!*alive) return false;
    const whisper::ModelDownloadState state = registry->read(whisper::modelDownloadControllerProvider);
    // True only for the model asked about: while another one downloads, the answer is false.
    return state.downloading && state.model == model;
  };
  hooks.transcriptionRestored = [restored]() -> QCoro::Task<void> { co_await restored->wait(); };
  return hooks;
}

}  // namespace vn::phone
