// The start flow, the start notice and transcribing a whole book again.
#include "desktop/features/transcription/start_flow.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/features/transcription/transcription_texts.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/util/async/promise.h"
#include "shared/core/util/async/wait_any.h"
#include "shared/core/util/async/with_timeout.h"

#include <algorithm>
#include <exception>

namespace vn::transcription {

using services::AsyncValue;
using Clock = std::chrono::steady_clock;

// Set through markShown() when the user answers the speed test offer with `now`. fetchOffer then
// offers nothing. Dismissing the offer or taking the test does not set it here.
const services::NotifierProvider<SpeedAskShown> speedAskShownProvider{
    "speedAskShownProvider", [](services::Ref&) { return std::make_shared<SpeedAskShown>(); }};

const services::Provider<StartFlowTimings> startFlowTimingsProvider{"startFlowTimingsProvider",
                                                                    [](services::Ref&) { return StartFlowTimings{}; }};

namespace {

// Wraps the result so that an empty optional can stand for a time-out. For a bool this keeps "no
// answer in time" apart from a real false.
template <class T>
QCoro::Task<std::optional<T>> asOptional(QCoro::Task<T> task) {
  co_return co_await std::move(task);
}

// The engine plan, or a failure when it takes longer than `limit`.
QCoro::Task<EnginePlan> planWithin(std::shared_ptr<TranscriptionTools> tools, std::chrono::milliseconds limit) {
  auto timed = async::withTimeout(asOptional(tools->enginePlan()), limit);
  const std::optional<EnginePlan> plan = co_await std::move(timed);
  if (!plan) throw std::runtime_error("the engine plan did not come in time");
  co_return *plan;
}

// Keeps the look-up alive while it waits for it, at most `limit`; a time-out
// or a failure counts as online.
QCoro::Task<bool> isOnline(services::Registry& registry, std::chrono::milliseconds limit) {
  async::Promise<bool> answer;
  auto keepAlive = std::make_unique<QObject>();
  // The callbacks share the promise, so whichever reports first settles the wait below. The watch
  // is tied to keepAlive, which lives in this coroutine until it returns.
  registry.watch(
      repositories::onlineProvider, keepAlive.get(),
      [answer](const AsyncValue<bool>& v) {
        if (v.kind == AsyncValue<bool>::Kind::data) answer.complete(*v.value);
        if (v.hasError()) answer.complete(true);
      },
      [answer](std::exception_ptr) { answer.complete(true); });
  try {
    // An answer that is already known is returned at once; only a look-up still loading goes on to
    // the timed wait.
    const AsyncValue<bool> now = registry.read(repositories::onlineProvider);
    if (now.kind == AsyncValue<bool>::Kind::data) co_return *now.value;
    if (now.hasError()) co_return true;
  } catch (...) {
    co_return true;
  }
  auto timed = async::withTimeout(asOptional(answer.wait()), limit);
  const std::optional<bool> online = co_await std::move(timed);
  co_return online.value_or(true);
}

// True only for this very model: a download of another one does not count, and neither does a
// download state that is loading or failed.
bool downloadingModel(services::Registry& registry, const QString& modelId) {
  const AsyncValue<ModelDownloadView> view = registry.read(modelDownloadProvider);
  return view.kind == AsyncValue<ModelDownloadView>::Kind::data && view.value->downloading &&
         view.value->modelId == modelId;
}

// A notice that cannot be gathered must not keep the book from starting, so a failure or a late
// plan counts as having nothing to tell.
QCoro::Task<std::optional<StartNotice>> noticeOrNone(services::Registry& registry, std::chrono::milliseconds duration,
                                                     bool askLong) {
  try {
    auto notice = startNoticeFor(registry, duration, askLong);
    co_return co_await std::move(notice);
  } catch (...) {
    co_return std::nullopt;
  }
}

// The offer as it arrives, with the moment it did.
struct OfferState {
  std::optional<SpeedAsk> ask;
  Clock::time_point arrived;
  async::AsyncGate gate;
};

QCoro::Task<void> fetchOffer(std::shared_ptr<TranscriptionTools> tools, bool alreadyAnswered,
                             std::shared_ptr<OfferState> state) {
  SpeedAsk ask = SpeedAsk::none();
  if (!alreadyAnswered) {
    try {
      auto asking = tools->speedTestAsk();
      ask = co_await std::move(asking);
    } catch (...) {
      // A failed look-up is treated as no offer, so the gate below still opens and nobody waits
      // for the full time.
      ask = SpeedAsk::none();
    }
  }
  // The offer and its time are stored before the gate opens, because askAndNotice reads both as
  // soon as it finds the gate open.
  state->ask = ask;
  state->arrived = Clock::now();
  state->gate.open();
}

struct AskAndNotice {
  SpeedAsk ask;
  std::optional<StartNotice> notice;
};

// The offer counts only when it came within `overall` of the start and within
// `afterNotice` of the notice being ready.
QCoro::Task<AskAndNotice> askAndNotice(services::Registry& registry, std::shared_ptr<TranscriptionTools> tools,
                                       bool askLong, std::chrono::milliseconds duration) {
  const StartFlowTimings timings = registry.read(startFlowTimingsProvider);
  const Clock::time_point started = Clock::now();
  // Shared with the detached fetch, which may finish after this function has stopped waiting and
  // returned.
  auto offer = std::make_shared<OfferState>();
  // Started before the notice is gathered, so the two overlap and the offer adds little or no
  // waiting.
  diagnostics::runDetached(fetchOffer(tools, registry.read(speedAskShownProvider), offer));
  auto gathering = noticeOrNone(registry, duration, askLong);
  std::optional<StartNotice> notice = co_await std::move(gathering);
  const Clock::time_point noticeReady = Clock::now();
  // Suppose overall is 3000 ms and afterNotice is 500 ms. A notice ready at 1000 ms allows a 500
  // ms wait, one ready at 2800 ms allows 200 ms, and one ready at 3500 ms gives a negative rest
  // that is clamped to 0, so there is no wait.
  const auto overallLeft = std::chrono::duration_cast<std::chrono::milliseconds>(started + timings.overall - noticeReady);
  const auto wait = std::clamp(overallLeft, std::chrono::milliseconds{0}, timings.afterNotice);
  if (!offer->gate.isOpen() && wait.count() > 0) {
    auto waiting = async::waitForAny({&offer->gate}, wait);
    co_await std::move(waiting);
  }
  SpeedAsk ask = SpeedAsk::none();
  // An open gate is not enough, since gathering the notice may itself have run past the limit.
  // With overall at 3000 ms, an offer that came at 3200 ms is dropped even if the notice was ready
  // only at 4000 ms.
  if (offer->gate.isOpen() && offer->arrived <= started + timings.overall &&
      offer->arrived <= noticeReady + timings.afterNotice) {
    ask = *offer->ask;
  }
  co_return AskAndNotice{ask, std::move(notice)};
}

void toast(const QPointer<QWidget>& context, const QString& title, const QString& message = {}) {
  // The widget may have been destroyed while a flow was waiting; the message is then dropped.
  if (!context) return;
  kit::VnToastOptions options;
  options.message = message;
  kit::showVnToast(context, title, options);
}

// The estimate is optional in the question to the user: a late plan, an unknown speed or any
// failure gives none, and the dialog is shown without it.
QCoro::Task<std::optional<QString>> estimateText(services::Registry& registry, std::chrono::milliseconds duration,
                                                 platform::VnPlatform platform) {
  try {
    auto tools = registry.read(transcriptionToolsProvider);
    auto planning = planWithin(tools, registry.read(startFlowTimingsProvider).estimate);
    const EnginePlan plan = co_await std::move(planning);
    const std::optional<SpeedEstimate> estimate = speedForPlan(*tools, plan);
    if (!estimate) co_return std::nullopt;
    co_return copy::retranscribeEstimate(estimate->timeFor(duration), platform);
  } catch (...) {
    co_return std::nullopt;
  }
}

// Runs the restart and tells its outcome in a toast. A failure is stored in the shared pointer and
// thrown again, so confirmAndStart stops and confirmAndRestart can recognise it.
QCoro::Task<void> restartAndTell(QPointer<QWidget> context, StartAction restart, QString title,
                                 std::shared_ptr<std::exception_ptr> failure) {
  try {
    auto running = restart();
    co_await std::move(running);
  } catch (...) {
    *failure = std::current_exception();
  }
  if (*failure) {
    toast(context, QStringLiteral("Couldn't start again"),
          QStringLiteral("The old transcript was not changed. Try again in a moment."));
    std::rethrow_exception(*failure);
  }
  toast(context, copy::retranscribeQueued(title));
}

// The start flow without the long-book notice, with the restart reporting
// its own outcome in a toast; a failed restart ends the flow quietly.
QCoro::Task<void> confirmAndRestart(QPointer<QWidget> context, services::Registry& registry,
                                    std::chrono::milliseconds duration, StartAction restart, QString title) {
  auto failure = std::make_shared<std::exception_ptr>();
  // The lambda is no coroutine itself: it passes copies to restartAndTell, whose parameters then
  // live as long as the restart runs.
  StartAction wrapped = [context, restart, title, failure]() { return restartAndTell(context, restart, title, failure); };
  try {
    auto flow = confirmAndStart(context, registry, duration, wrapped, title, false);
    co_await std::move(flow);
  } catch (...) {
    // The user has already been told of the stored failure, so it ends here. Any other exception,
    // such as one from a dialog, goes on to the caller.
    if (*failure && std::current_exception() == *failure) co_return;
    throw;
  }
}

}  // namespace

// Gathers what the user should know before a start, or none when the book is not long and no
// download is needed. A plan that fails or comes too late throws; noticeOrNone turns that into no
// notice.
QCoro::Task<std::optional<StartNotice>> startNoticeFor(services::Registry& registry, std::chrono::milliseconds duration,
                                                       bool askLong) {
  // askLong set to false silences only the length check; a missing model is still reported.
  const bool isLong = askLong && needsLongNotice(duration);
  auto tools = registry.read(transcriptionToolsProvider);
  const StartFlowTimings timings = registry.read(startFlowTimingsProvider);
  auto planning = planWithin(tools, timings.overall);
  const EnginePlan plan = co_await std::move(planning);
  // A plan naming a model that the catalogue does not know falls back to the default one for a
  // card.
  const EngineModelInfo model = EngineCatalog::byId(plan.modelId).value_or(EngineCatalog::defaultOnCard());
  auto reading = tools->modelState(plan.modelId);
  const ModelFileState state = co_await std::move(reading);
  // A model that is already being downloaded needs no second question.
  const bool needsDownload = !state.installed && !downloadingModel(registry, plan.modelId);
  if (!isLong && !needsDownload) co_return std::nullopt;

  const std::optional<SpeedEstimate> estimate = speedForPlan(*tools, plan);
  bool online = true;
  QString folder;
  // The connection and the folder matter only for a download. Without one, the notice keeps online
  // as true and the folder empty, and neither is waited for.
  if (needsDownload) {
    auto checking = isOnline(registry, timings.online);
    online = co_await std::move(checking);
    auto locating = tools->modelFolder();
    folder = co_await std::move(locating);
  }
  StartNotice notice;
  notice.isLong = isLong;
  notice.needsDownload = needsDownload;
  notice.duration = duration;
  notice.model = model;
  notice.folder = folder;
  notice.online = online;
  // Without an estimate, the notice's time, source and label stay at their defaults.
  if (estimate) {
    notice.estimate = estimate->timeFor(duration);
    notice.source = estimate->source;
    notice.label = estimate->label;
  }
  co_return notice;
}

// Shows at most one dialog, the speed test offer or else the notice, and then starts. Returns true
// once the start is done or was left to the test dialog, and false when the user declined or the
// widget is gone. The registry is held by reference across the waits, so it must outlive the flow.
QCoro::Task<bool> confirmAndStart(QPointer<QWidget> context, services::Registry& registry,
                                  std::chrono::milliseconds duration, StartAction start, QString title, bool askLong) {
  auto tools = registry.read(transcriptionToolsProvider);
  auto shown = registry.notifier(speedAskShownProvider);
  const TranscriptionDialogs dialogs = registry.read(transcriptionDialogsProvider);
  auto gathering = askAndNotice(registry, tools, askLong, duration);
  const AskAndNotice gathered = co_await std::move(gathering);
  // With the model missing and no connection, the offer is skipped and the notice is shown
  // instead.
  const bool downloadBlocked = gathered.notice && gathered.notice->needsDownload && !gathered.notice->online;

  if (gathered.ask.offered() && !downloadBlocked) {
    // Gathering took time, and a dialog needs a widget that still exists.
    if (!context) co_return false;
    auto startWithTest = [tools, start]() { return tools->startWithSpeedTest(start); };
    auto asking = dialogs.speedTest(context, title, gathered.ask.minutes, startWithTest);
    const std::optional<SpeedAskAnswer> answer = co_await std::move(asking);
    if (!answer) co_return false;
    // The dialog has already run the start through startWithTest; calling start() here as well
    // would start the book twice.
    if (*answer == SpeedAskAnswer::test) co_return true;
    // Marked before the start, so the answer is remembered even if starting then fails.
    shown->markShown();
    auto starting = start();
    co_await std::move(starting);
    co_return true;
  }
  if (gathered.notice) {
    if (!context) co_return false;
    auto telling = dialogs.startNotice(context, *gathered.notice);
    const bool go = co_await std::move(telling);
    if (!go) co_return false;
  }
  // Reached when there was nothing to ask or the user agreed to the notice. With nothing to ask,
  // the start goes ahead even if the widget has gone.
  auto starting = start();
  co_await std::move(starting);
  co_return true;
}

// Asks first, with the estimate if there is one, and only then enters the start flow, which may
// show a dialog of its own. The old transcript is not touched before both are agreed to.
QCoro::Task<void> retranscribeBookFlow(QPointer<QWidget> context, services::Registry& registry, RetranscribeBook book) {
  const platform::VnPlatform platform = registry.read(platform::vnPlatformProvider);
  auto estimating = estimateText(registry, book.duration, platform);
  const std::optional<QString> estimate = co_await std::move(estimating);
  if (!context) co_return;
  const TranscriptionDialogs dialogs = registry.read(transcriptionDialogsProvider);
  auto asking = dialogs.retranscribe(context, estimate);
  const bool again = co_await std::move(asking);
  // Checked again because the widget can disappear while the question is open.
  if (!again || !context) co_return;
  auto tools = registry.read(transcriptionToolsProvider);
  StartAction restart = [tools, id = book.id]() { return tools->retranscribeBook(id); };
  auto restarting = confirmAndRestart(context, registry, book.duration, restart, book.title);
  co_await std::move(restarting);
}

QCoro::Task<void> transcribeChapterFlow(QPointer<QWidget> context, services::Registry& registry, ChapterRequest chapter) {
  auto tools = registry.read(transcriptionToolsProvider);
  // The chapter goes along as a set of one: index 4 asks for {4}.
  StartAction start = [tools, id = chapter.bookId, index = chapter.chapterIndex]() {
    return tools->transcribeChapters(id, {index});
  };
  auto flow = confirmAndStart(context, registry, chapter.duration, start, chapter.title);
  co_await std::move(flow);
}

QCoro::Task<void> retranscribeChapterFlow(QPointer<QWidget> context, services::Registry& registry,
                                          ChapterRequest chapter) {
  auto tools = registry.read(transcriptionToolsProvider);
  const platform::VnPlatform platform = registry.read(platform::vnPlatformProvider);
  auto estimating = estimateText(registry, chapter.duration, platform);
  const std::optional<QString> estimate = co_await std::move(estimating);
  if (!context) co_return;
  const TranscriptionDialogs dialogs = registry.read(transcriptionDialogsProvider);
  // Without a dialog to confirm with, nothing is restarted.
  if (!dialogs.retranscribeChapter) co_return;
  auto asking = dialogs.retranscribeChapter(context, chapter.title, estimate);
  const bool again = co_await std::move(asking);
  if (!again || !context) co_return;
  StartAction restart = [tools, id = chapter.bookId, index = chapter.chapterIndex]() {
    return tools->retranscribeChapter(id, index);
  };
  auto restarting = confirmAndRestart(context, registry, chapter.duration, restart, chapter.title);
  co_await std::move(restarting);
}

namespace {

// The context arrives as a QPointer and the request by value, so both stay valid through the
// waits; a destroyed widget simply reads as null.
QCoro::Task<void> startBook(services::Registry* registry, QPointer<QWidget> context, StartRequest request) {
  auto jobs = registry->read(repositories::transcriptionServiceProvider);
  StartAction start = [jobs, id = request.bookId]() { return jobs->start(id); };
  auto flow = confirmAndStart(context, *registry, request.duration, start, request.title);
  co_await std::move(flow);
}

}  // namespace

const services::Provider<StartTranscription> startTranscriptionProvider{
    "startTranscriptionProvider", [](services::Ref& ref) -> StartTranscription {
      // The returned function keeps this plain pointer, so it must not be called, or still be
      // running, once the registry is gone.
      services::Registry* registry = &ref.registry();
      return [registry](QWidget* context, StartRequest request) { return startBook(registry, context, request); };
    }};

}  // namespace vn::transcription
