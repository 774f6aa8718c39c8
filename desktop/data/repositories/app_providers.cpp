// The application providers and the few operations behind them.
#include "desktop/data/repositories/app_providers.h"
#include "shared/core/services/inert_defaults.h"

#include "desktop/data/repositories/mock_library.h"
#include "shared/core/prefs/engine_models/model_host.h"

#include <QCoro/QCoroSignal>
#include <QHostInfo>
#include <QTimer>

#include <stdexcept>

namespace vn::repositories {

using services::Ref;

// Providers here name one another only inside their lambdas, which run when a provider is read, so
// the order of the definitions in this file does not matter as long as nothing is read during
// static initialisation.
const services::Provider<std::chrono::milliseconds> demoLibraryDelayProvider{
    "demoLibraryDelayProvider", [](Ref&) { return MockLibraryRepository::kDelay; }};

const services::Provider<std::shared_ptr<LibraryRepository>> libraryRepositoryProvider{
    "libraryRepositoryProvider", [](Ref& ref) -> std::shared_ptr<LibraryRepository> {
      // The delay is watched rather than taken from the constant, so an override of
      // demoLibraryDelayProvider reaches the repository.
      return std::make_shared<MockLibraryRepository>(mockScenarioFromEnvironment(), ref.watch(demoLibraryDelayProvider));
    }};
VN_INERT_DEFAULT(libraryRepositoryProvider)

const services::Provider<std::shared_ptr<NowPlayingController>> nowPlayingControllerProvider{
    "nowPlayingControllerProvider", [](Ref&) -> std::shared_ptr<NowPlayingController> {
      return std::make_shared<MockNowPlayingController>(mockScenarioFromEnvironment() != MockScenario::empty);
    }};
VN_INERT_DEFAULT(nowPlayingControllerProvider)

const services::Provider<std::shared_ptr<TranscriptionService>> transcriptionServiceProvider{
    "transcriptionServiceProvider",
    [](Ref&) -> std::shared_ptr<TranscriptionService> { return std::make_shared<MockTranscriptionService>(); }};
VN_INERT_DEFAULT(transcriptionServiceProvider)

const services::NotifierProvider<ActiveJobNotifier> activeTranscriptionProvider{
    "activeTranscriptionProvider",
    [](Ref& ref) { return std::make_shared<ActiveJobNotifier>(ref.watch(transcriptionServiceProvider)->watchActive()); }};

const services::NotifierProviderFamily<ActiveJobNotifier, QString> transcriptionJobProvider{
    "transcriptionJobProvider",
    [](Ref& ref, const QString& bookId) {
      // Read again when the book's chapters change: a chapter added, removed
      // or moved changes what its files hold.
      ref.watch(chaptersProvider(bookId));
      // The chapters' value is not used above; watching them only ties this job stream to them, so
      // that a change there calls watch() afresh.
      return std::make_shared<ActiveJobNotifier>(ref.watch(transcriptionServiceProvider)->watch(bookId));
    },
    services::Lifetime::autoDispose};

const services::NotifierProviderFamily<FutureNotifier<std::vector<Chapter>>, QString> chaptersProvider{
    "chaptersProvider", [](Ref& ref, const QString& bookId) {
      // One answer per build: unlike the book below, which follows a stream, the list stays as it
      // was fetched until this provider is built again.
      return std::make_shared<FutureNotifier<std::vector<Chapter>>>(ref.watch(libraryRepositoryProvider)->chapters(bookId));
    }};

const services::NotifierProviderFamily<StreamNotifier<Book>, QString> bookProvider{
    "bookProvider", [](Ref& ref, const QString& bookId) {
      return std::make_shared<StreamNotifier<Book>>(ref.watch(libraryRepositoryProvider)->watchBook(bookId));
    }};

const services::NotifierProvider<StreamNotifier<HomeFeed>> homeFeedProvider{
    "homeFeedProvider",
    [](Ref& ref) { return std::make_shared<StreamNotifier<HomeFeed>>(ref.watch(libraryRepositoryProvider)->watchHomeFeed()); }};

// The base class is initialised before controller_, so current() is read while the parameter still
// holds the controller; the move comes after it. The current snapshot seeds the state, so a reader
// has one before the first change.
PlaybackNotifier::PlaybackNotifier(std::shared_ptr<NowPlayingController> controller)
    : Notifier(controller->current()), controller_(std::move(controller)) {
  // With `this` as the context object, the connection ends with the notifier even if the
  // controller lives on.
  connect(controller_.get(), &NowPlayingController::changes, this,
          [this](const PlaybackSnapshot& snapshot) { setState(snapshot); });
}

const services::NotifierProvider<PlaybackNotifier> playbackProvider{
    "playbackProvider", [](Ref& ref) { return std::make_shared<PlaybackNotifier>(ref.watch(nowPlayingControllerProvider)); }};

namespace {
// Changes only when the answer changes, so the dock does not rebuild on every snapshot.
const services::Provider<bool> playbackHasBookProvider{
    "playbackHasBookProvider", [](Ref& ref) { return ref.watch(playbackProvider).book.has_value(); }};
}  // namespace

const services::Provider<bool> dockVisibleProvider{
    "dockVisibleProvider", [](Ref& ref) {
      // Both providers are watched before the early return, so a change in either one re-evaluates
      // the answer whichever branch was taken last time.
      const bool hasBook = ref.watch(playbackHasBookProvider);
      const AsyncValue<HomeFeed> feed = ref.watch(homeFeedProvider);
      if (!hasBook || !feed.value) return false;
      return !(feed.value->continueListening.empty() && feed.value->recentlyAdded.empty());
    }};

const services::Provider<bool> dockLipVisibleProvider{
    "dockLipVisibleProvider", [](Ref& ref) {
      const auto active = ref.watch(activeTranscriptionProvider);
      // Two layers of optional: the outer is empty until the stream has delivered, the inner is
      // empty when it reported that no job runs.
      return active.value.has_value() && active.value->has_value();
    }};

namespace {

// One look-up that answers once: the first of the result and the time limit.
class HostLookup : public QObject {
  Q_OBJECT
 public:
  HostLookup(const QString& host, std::chrono::milliseconds limit) {
    if (limit <= std::chrono::milliseconds::zero()) {
      finish(false);  // no time to look anything up
      return;
    }
    // The timer and the look-up both use this object as context, so neither calls back once it is
    // destroyed.
    QTimer::singleShot(limit, this, [this] { finish(false); });
    lookupId_ = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
      finish(info.error() == QHostInfo::NoError && !info.addresses().isEmpty());
    });
  }
  // After a time-out the look-up may still be running; aborting drops its result.
  ~HostLookup() override { QHostInfo::abortHostLookup(lookupId_); }
  bool done() const { return done_; }
  bool answer() const { return answer_; }

 signals:
  void finished();

 private:
  // The first call wins: with a 3 s limit, a look-up that ends after 3.1 s finds done_ set and
  // changes nothing. Both fields are written before the signal, because the waiting coroutine
  // reads answer() when it resumes.
  void finish(bool answer) {
    if (done_) return;
    done_ = true;
    answer_ = answer;
    emit finished();
  }
  int lookupId_ = -1;
  bool done_ = false;
  bool answer_ = false;
};

}  // namespace

QCoro::Task<bool> hostResolves(QString host, std::chrono::milliseconds limit) {
  auto lookup = std::make_unique<HostLookup>(host, limit);
  // A zero limit finishes inside the constructor, before anyone can listen, so waiting for the
  // signal then would never end.
  if (!lookup->done()) co_await qCoro(lookup.get(), &HostLookup::finished);
  co_return lookup->answer();
}

const services::NotifierProvider<FutureNotifier<bool>> onlineProvider{
    "onlineProvider",
    [](Ref&) {
      // Failure and time-out arrive as the value false, not as an error. Only the name is looked
      // up; no connection to the host is opened.
      return std::make_shared<FutureNotifier<bool>>(
          hostResolves(QString::fromLatin1(whisper::kModelDownloadHost), std::chrono::seconds(3)));
    },
    services::Lifetime::autoDispose};

Clock clockFromText(const QString& text) {
  // An unset and an empty variable both land here; this clock reads the time anew on every call.
  if (text.isEmpty()) return [] { return QDateTime::currentDateTime(); };
  QDateTime fixed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!fixed.isValid()) {
    // A bare date such as 2024-05-01 means the start of that day in local time.
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid()) fixed = date.startOfDay();
  }
  if (!fixed.isValid()) {
    throw std::invalid_argument(("VN_NOW is not an ISO 8601 date-time: " + text).toStdString());
  }
  // The instant is captured by value, so this clock stands still: every call returns the same
  // time.
  return [fixed] { return fixed; };
}

const services::Provider<Clock> clockProvider{
    "clockProvider", [](Ref&) { return clockFromText(qEnvironmentVariable("VN_NOW")); }};

// Reads the system time directly, so VN_NOW does not shift it.
const services::Provider<QDateTime> launchedAtProvider{"launchedAtProvider",
                                                       [](Ref&) { return QDateTime::currentDateTime(); }};

}  // namespace vn::repositories

#include "app_providers.moc"
