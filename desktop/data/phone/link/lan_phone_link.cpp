// The real phone link: start, listening, addresses, announcements and the
// published state.
#include "desktop/data/phone/link/lan_phone_link.h"

#include "desktop/data/phone/link/phone_link_names.h"
#include "shared/core/util/async/run_steps.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/sync/link/pairing_link.h"

#include <QDateTime>

namespace vn::phonelink {

using std::chrono::milliseconds;

namespace {

// Logs a failure of background work under its tag; the caller goes on.
QCoro::Task<void> guarded(QString tag, QCoro::Task<void> work) {
  // QCoro starts a task eagerly, so the work is already running when it arrives here. Its
  // exception is rethrown at this await, which is why the try has to enclose the await.
  try {
    co_await std::move(work);
  } catch (...) {
    logPhoneLinkFailure(tag, std::current_exception());
  }
}

}  // namespace

// Members are initialised in the order the class declares them. clock_ and both stores read
// setup_, and the three timers come from clock_, so setup_ must be declared before clock_ and
// clock_ before the timers.
LanPhoneLink::LanPhoneLink(LanPhoneLinkSetup setup)
    : setup_(std::move(setup)),
      clock_(setup_.clock ? setup_.clock : clock::systemClock()),
      store_(*setup_.secrets),
      identityStore_(*setup_.secrets, [](std::exception_ptr e) { logPhoneLinkFailure(QStringLiteral("phone.identity"), e); }),
      tickTimer_(clock_->createTimer()),
      bindRetryTimer_(clock_->createTimer()),
      announceTimer_(clock_->createTimer()) {
  PairingSetup pairing;
  pairing.saveRecords = [this](std::vector<PairedPhoneRecord> records) { return store_.save(std::move(records)); };
  // An empty time deletes the stored entry instead of writing a value.
  pairing.saveLastForget = [this](std::optional<qint64> ms) {
    return ms ? store_.saveLastForgetAtMs(*ms) : store_.clearLastForgetAtMs();
  };
  pairing.onSaveError = [](std::exception_ptr e) { logPhoneLinkFailure(QStringLiteral("phone.records.save"), e); };
  // Evaluated at each call, so the words follow the services present at that moment. With jobs_,
  // library_ and canTranscribe but no progress_ the list is jobs1, jobs.cover1, library1.
  // progress_ without a usable job side adds nothing.
  pairing.features = [this] {
    QStringList words;
    if (jobs_ && setup_.canTranscribe) words << QStringLiteral("jobs1") << QStringLiteral("jobs.cover1");
    if (library_) words << QStringLiteral("library1");
    if (jobs_ && setup_.canTranscribe && progress_) words << QStringLiteral("progress1");
    return words;
  };
  pairing.freeBytes = setup_.jobs.freeBytes;
  pairing.jobLanguages = setup_.jobs.jobLanguages;
  // The controller shares the link's clock because forgetWindowOpen() subtracts the controller's
  // last forget time from clock_'s present time.
  pairing.clock = clock_;
  controller_ = std::make_unique<PairingController>(std::move(pairing));
  controller_->onChange = [this] { onControllerChanged(); };
  controller_->onEvent = [this](const PairingEvent& event) { onControllerEvent(event); };
  // Needs controller_, which the new API is built on. No service exists yet, so this first API has
  // no content routes. It must be in place before the server's handler can read api_.
  rebuildApi();
  server_ = setup_.serverFactory([this](ApiRequest request) -> QCoro::Task<ApiResponse> {
    // api_ is read once per request and the copy keeps that PhoneApi alive until the answer is
    // done, even if rebuildApi() replaces api_ meanwhile. The next request gets the new one.
    auto api = api_;
    auto answering = api->handle(std::move(request));
    co_return co_await std::move(answering);
  });
}

LanPhoneLink::~LanPhoneLink() {
  // Ended before dispose(), so a coroutine that resumes from now on sees run.ended() and leaves
  // the members alone. It also makes dispose() skip the detached server stop.
  liveness_.end();
  dispose();
}

// Swaps in an API that matches the services present now. It runs whenever a service arrives and
// when the job side is given up after a failed start, so a change to jobs_, library_ or progress_
// must come before the call. Services that are absent are passed on as null pointers.
void LanPhoneLink::rebuildApi() {
  std::shared_ptr<const ContentRoutes> routes;
  if ((jobs_ || library_ || progress_) && setup_.contentRoutes) {
    routes = setup_.contentRoutes(*controller_, jobs_, library_, progress_);
  }
  api_ = std::make_shared<PhoneApi>(
      *controller_, [](std::exception_ptr e) { logPhoneLinkFailure(QStringLiteral("phone.api"), e); }, std::move(routes));
}

// Lets a running task go on without an awaiter. The link is the context object of the connection,
// so the empty callback is tied to its lifetime.
void LanPhoneLink::detach(QCoro::Task<void> task) {
  QCoro::connect(std::move(task), this, [] {});
}

// ---- start

QCoro::Task<void> LanPhoneLink::start() {
  // The token is taken before the first await and asked after it. Once it has ended, `this` may be
  // gone, so each run check in this class comes before any member is read.
  const auto run = liveness_.run();
  auto loading = load();
  co_await std::move(loading);
  // The link may have been closed and freed while its records loaded.
  if (run.ended()) co_return;
  // The result of load() is not looked at: the job side is awaited even when the records could not
  // be loaded.
  auto jobs = startedJobs();
  co_await std::move(jobs);
}

// ---- the job side: made once and started once; a failure is not retried
// while the link lives.

QCoro::Task<bool> LanPhoneLink::createJobs() {
  // The shared task stays in jobsCreation_ for good, so runJobs() and ensureListening() wait for
  // the same creation and a later caller gets the same answer, false included.
  if (!jobsCreation_) {
    // The lambda captures nothing and takes its data as parameters. Parameters are copied into the
    // coroutine's frame, while captures would live in `make`, which is destroyed at the end of
    // this block, possibly before the coroutine finishes.
    auto make = [](LanPhoneLink* self, async::Liveness::Run run) -> QCoro::Task<bool> {
      if (!self->setup_.jobs.create) co_return false;
      std::shared_ptr<PhoneJobsService> made;
      try {
        auto creating = self->setup_.jobs.create();
        made = co_await std::move(creating);
      } catch (...) {
        logPhoneLinkFailure(QStringLiteral("phone.jobs.create"), std::current_exception());
        co_return false;
      }
      // The run is checked before self->shutDown_, because self may already be freed. A factory
      // that yields null counts as having no job side.
      if (run.ended() || !made) co_return false;
      // shutdown() and dispose() look at jobs_, which this service never reached, so it has to be
      // disposed of here.
      if (self->shutDown_) {
        auto disposing = guarded(QStringLiteral("phone.jobs.flush"), made->dispose());
        co_await std::move(disposing);
        co_return false;
      }
      self->jobs_ = std::move(made);
      // Attached at once: the routes wait for its start (at most 10 s).
      self->rebuildApi();
      co_return true;
    };
    jobsCreation_.emplace(make(this, liveness_.run()));
  }
  auto waiting = jobsCreation_->wait();
  co_return co_await std::move(waiting);
}

// Creation and start are separate steps: ensureListening() waits for the creation alone, while
// startedJobs() waits for this whole run.
QCoro::Task<bool> LanPhoneLink::runJobs() {
  const auto run = liveness_.run();
  auto creating = createJobs();
  const bool made = co_await std::move(creating);
  if (run.ended() || !made || shutDown_ || !jobs_) co_return false;
  // This copy keeps the service alive across the awaits, whatever happens to jobs_ in the
  // meantime.
  std::shared_ptr<PhoneJobsService> jobs = jobs_;
  try {
    auto starting = jobs->start();
    co_await std::move(starting);
  } catch (...) {
    logPhoneLinkFailure(QStringLiteral("phone.jobs.start"), std::current_exception());
    // A failed start leaves the job side unattached: its routes answer as
    // if it did not exist.
    if (!run.ended()) {
      // With jobs_ empty, the rebuilt API gets no job service and the features callback stops
      // offering the job words. jobsRun_ keeps its false result, so startedJobs() returns null
      // from then on.
      jobs_.reset();
      rebuildApi();
    }
    co_return false;
  }
  if (run.ended() || shutDown_) co_return false;
  // Attached after a successful start. The first callback replaces both cached values before
  // publishing, since build() reads them from the members. The second turns a finished job into an
  // event and names the phone paired at that time, or "Phone" when none is.
  jobsRelay_ = jobs->relay({[this](std::vector<PhoneJobView> views, QSet<QString> uploaded) {
                              jobViews_ = std::move(views);
                              uploadedBookIds_ = std::move(uploaded);
                              publishState();
                            },
                            [this](QString title, bool ready, std::optional<sync::WireJobErrorCode> code) {
                              if (streamsClosed()) return;
                              const QString phone = controller_->active() ? controller_->active()->name : QStringLiteral("Phone");
                              if (ready) {
                                emitEvent(PhoneJobReady{phone, title});
                              } else {
                                emitEvent(PhoneJobFailed{phone, title, code});
                              }
                            }});
  followLibrary(jobs);
  co_return true;
}

void LanPhoneLink::beginJobs() {
  // Safe to call repeatedly: the first call starts the run and later ones find jobsRun_ filled.
  // After a shutdown it does nothing, so jobsRun_ may still be empty then.
  if (!shutDown_ && !jobsRun_) jobsRun_.emplace(runJobs());
}

QCoro::Task<bool> LanPhoneLink::createLibrary() {
  if (!libraryCreation_) {
    auto make = [](LanPhoneLink* self, async::Liveness::Run run) -> QCoro::Task<bool> {
      if (!self->setup_.library) co_return false;
      std::shared_ptr<LibraryPullService> made;
      try {
        auto creating = self->setup_.library();
        made = co_await std::move(creating);
      } catch (...) {
        logPhoneLinkFailure(QStringLiteral("phone.library.create"), std::current_exception());
        co_return false;
      }
      if (run.ended() || !made) co_return false;
      // As with the job side, a library that arrives after the shutdown was not yet in library_
      // and must be disposed of on the spot.
      if (self->shutDown_) {
        made->dispose();
        co_return false;
      }
      self->library_ = std::move(made);
      // The callback carries its own run token, so a change reported after the link's end does not
      // reach self. shutdown() and dispose() drop this subscription before they dispose of the
      // library.
      self->libraryFollow_ = self->library_->followChanges([self, run] {
        if (!run.ended()) self->publishState();
      });
      self->rebuildApi();
      // build() derives libraryAvailable, the refused books and the pull phones from library_, so
      // its arrival changes the published state.
      self->publishState();
      co_return true;
    };
    libraryCreation_.emplace(make(this, liveness_.run()));
  }
  auto waiting = libraryCreation_->wait();
  co_return co_await std::move(waiting);
}

QCoro::Task<bool> LanPhoneLink::createProgress() {
  if (!progressCreation_) {
    auto make = [](LanPhoneLink* self, async::Liveness::Run run) -> QCoro::Task<bool> {
      if (!self->setup_.progress) co_return false;
      std::shared_ptr<PlaceExchangeService> made;
      try {
        auto creating = self->setup_.progress();
        made = co_await std::move(creating);
      } catch (...) {
        logPhoneLinkFailure(QStringLiteral("phone.progress.create"), std::current_exception());
        co_return false;
      }
      // The order of the tests matters: self is read last, when the run is known to be alive. A
      // late service is simply let go here.
      if (run.ended() || !made || self->shutDown_) co_return false;
      self->progress_ = std::move(made);
      // The API is rebuilt but nothing is published, because build() does not read progress_.
      self->rebuildApi();
      co_return true;
    };
    progressCreation_.emplace(make(this, liveness_.run()));
  }
  auto waiting = progressCreation_->wait();
  co_return co_await std::move(waiting);
}

// A book inserted for a live job and deleted while the application was
// closed is missing from the first list: it is noticed then.
void LanPhoneLink::followLibrary(const std::shared_ptr<PhoneJobsService>& jobs) {
  // Set before subscribing, because the first list delivered is compared with these ids.
  initialLibraryIds_ = jobs->insertedBookIds();
  if (!setup_.jobs.liveBookIds) return;
  try {
    libraryIdsSubscription_ = setup_.jobs.liveBookIds(
        [this, run = liveness_.run()](QStringList ids) {
          if (!run.ended()) libraryChanged(ids);
        },
        [](std::exception_ptr e) { logPhoneLinkFailure(QStringLiteral("phone.jobs.library"), e); });
  } catch (...) {
    logPhoneLinkFailure(QStringLiteral("phone.jobs.library"), std::current_exception());
  }
}

void LanPhoneLink::libraryChanged(const QStringList& ids) {
  if (shutDown_ || !jobs_) return;
  const QSet<QString> now(ids.begin(), ids.end());
  // The comparison base is the previous list, or the ids inserted for jobs when no list has come
  // yet. With inserted ids {a, b}, a first list {b, c} reports a as deleted; a following list {c}
  // then reports b.
  const QSet<QString> before = lastLibraryIds_.value_or(initialLibraryIds_.value_or(QSet<QString>{}));
  // Stored before the loop, so the next list is compared with this one and a deletion is reported
  // once.
  lastLibraryIds_ = now;
  for (const QString& id : before) {
    if (!now.contains(id)) detach(guarded(QStringLiteral("phone.jobs.bookDeleted"), jobs_->bookDeleted(id)));
  }
}

QCoro::Task<std::shared_ptr<PhoneJobsService>> LanPhoneLink::startedJobs() {
  // This return also protects the wait below: after a shutdown beginJobs() does not fill jobsRun_,
  // and the optional could be empty.
  if (shutDown_) co_return std::shared_ptr<PhoneJobsService>();
  beginJobs();
  const auto run = liveness_.run();
  auto waiting = jobsRun_->wait();
  const bool started = co_await std::move(waiting);
  if (run.ended() || !started || shutDown_) co_return std::shared_ptr<PhoneJobsService>();
  co_return std::shared_ptr<PhoneJobsService>(jobs_);  // a copy: QCoro moves from an lvalue
}

QCoro::Task<bool> LanPhoneLink::load() {
  // Callers that arrive during a load join it, and after a success they get the stored true at
  // once. Only a failure empties loading_, in runLoad(), so that the next call makes a new
  // attempt.
  if (!loading_) loading_.emplace(runLoad());
  auto waiting = loading_->wait();
  co_return co_await std::move(waiting);
}

QCoro::Task<bool> LanPhoneLink::runLoad() {
  const auto run = liveness_.run();
  try {
    auto starting = runStart();
    co_await std::move(starting);
    co_return true;
  } catch (...) {
    logPhoneLinkFailure(QStringLiteral("phone.start"), std::current_exception());
  }
  // The next start or opening of the view tries again.
  if (!run.ended()) loading_.reset();
  co_return false;
}

QCoro::Task<void> LanPhoneLink::runStart() {
  if (shutDown_) co_return;
  const auto run = liveness_.run();
  // The services are built beside the start; it does not wait for them.
  beginJobs();
  QCoro::connect(createLibrary(), this, [](bool) {});
  QCoro::connect(createProgress(), this, [](bool) {});
  bool readFailed = false;
  // The callback refers to a local of this coroutine. That holds because the reading is awaited to
  // its end in the same frame.
  auto reading = store_.load([&readFailed](std::exception_ptr e) {
    readFailed = true;
    logPhoneLinkFailure(QStringLiteral("phone.records.load"), e);
  });
  std::vector<PairedPhoneRecord> records = co_await std::move(reading);
  if (run.ended()) co_return;
  // Cleared only when the read failed and gave nothing. A read that reported an error but still
  // returned records counts as known. recoverPhoneJobs() relies on this flag before it deletes
  // anything.
  recordsKnown_ = !(readFailed && records.empty());
  auto forgetting = store_.loadLastForgetAtMs();
  std::optional<qint64> lastForget = co_await std::move(forgetting);
  if (run.ended()) co_return;
  // A stored time up to kFutureSlackMs ahead is kept; forgetWindowOpen() allows for the same
  // slack.
  if (lastForget && *lastForget - clock_->nowMs() > kFutureSlackMs) {
    // A time well ahead of the clock would hold the listener open for
    // months: drop it.
    lastForget.reset();
    auto clearing = guarded(QStringLiteral("phone.records.save"), store_.clearLastForgetAtMs());
    co_await std::move(clearing);
    if (run.ended()) co_return;
  }
  if (shutDown_) co_return;
  // While this is set, onControllerChanged() publishes but makes no listening decision. The one
  // decision follows below, once the restored records are complete. The catch clears the flag, or
  // later changes would not lead to a decision either.
  restoring_ = true;
  try {
    if (setup_.beforeRestore) {
      // A failure here is rethrown and fails the whole load before the controller has received any
      // record. runLoad() logs it and lets a later call try again.
      auto preparing = setup_.beforeRestore();
      co_await std::move(preparing);
    }
    auto restoring = controller_->restore(std::move(records), lastForget);
    co_await std::move(restoring);
  } catch (...) {
    if (!run.ended()) restoring_ = false;
    throw;
  }
  if (run.ended()) co_return;
  restoring_ = false;
  // Set before publishing, as the state carries it. The listening decision is awaited too, so a
  // finished load means that the first attempt to listen is over.
  ready_ = true;
  publishState();
  auto reconciling = reconcile();
  co_await std::move(reconciling);
}

// ---- the pairing view

QCoro::Task<void> LanPhoneLink::openPairingView() {
  if (shutDown_) co_return;
  const auto run = liveness_.run();
  // Each opening gets its own token. Closing the view supersedes it, so an opening that was still
  // waiting returns without overwriting the flags the close has set.
  const auto view = viewRuns_.newRun();
  starting_ = true;
  publishState();
  auto loading = load();
  const bool loaded = co_await std::move(loading);
  if (run.ended() || view.ended()) co_return;
  // Must come before reconcile(): with no phone paired and no window open, this flag can be the
  // only reason shouldListen() finds to bind the server.
  viewOpen_ = true;
  if (!loaded) {
    // build() shows the server error only with viewOpen_ set and starting_ cleared, so all three
    // flags are settled before publishing.
    serverError_ = true;
    starting_ = false;
    publishState();
    co_return;
  }
  auto reconciling = reconcile();
  co_await std::move(reconciling);
  if (run.ended() || view.ended()) co_return;
  // The pairing window opens only on a bound port. If binding failed, serverError_ is already set
  // and build() shows that instead.
  if (!shutDown_ && port_ && viewOpen_) controller_->openWindow();
  starting_ = false;
  publishState();
}

void LanPhoneLink::closePairingView() { endPairingView(false); }

void LanPhoneLink::leavePairingView() { endPairingView(true); }

// Closing ends the pairing window; leaving the view keeps it open while a
// shared link still uses it.
void LanPhoneLink::endPairingView(bool leaving) {
  if (shutDown_) return;
  viewRuns_.supersede();
  // The flags are cleared before the controller is told, so that a change it reports is judged
  // with the view already closed. The reconcile() at the end then stops the server, unless a
  // window, a paired or pending phone or the forget window still needs it.
  viewOpen_ = false;
  starting_ = false;
  serverError_ = false;
  if (leaving) {
    controller_->leaveView();
  } else {
    controller_->closeWindow();
  }
  publishState();
  detach(reconcile());
}

std::optional<QString> LanPhoneLink::renewLink() {
  // Tested before a token is renewed, so a token is not replaced when no usable link could be made
  // from the new one.
  if (!identity_ || !port_ || hosts_.isEmpty()) return std::nullopt;
  const auto token = controller_->renewLinkToken();
  return token ? linkFor(*token) : std::nullopt;
}

QCoro::Task<void> LanPhoneLink::confirmCodes() {
  auto confirming = controller_->confirmSas();
  co_await std::move(confirming);
}

// The id is taken by value because the coroutine may resume after the caller's string is gone. The
// other coroutines here that take a phone id do the same.
QCoro::Task<void> LanPhoneLink::cancelPhoneJob(QString jobId) {
  auto starting = startedJobs();
  const std::shared_ptr<PhoneJobsService> jobs = co_await std::move(starting);
  if (!jobs) co_return;
  try {
    auto cancelling = jobs->cancelJob(std::move(jobId));
    co_await std::move(cancelling);
  } catch (...) {
    logPhoneLinkFailure(QStringLiteral("phone.jobs.cancel"), std::current_exception());
  }
}

QCoro::Task<void> LanPhoneLink::removePullPhone(QString phoneId) {
  if (!setup_.library || shutDown_) co_return;
  const auto run = liveness_.run();
  // Waits for a creation still under way, so a removal asked for early reaches the library once it
  // exists. The answer is not needed; library_ is checked instead.
  auto creating = createLibrary();
  co_await std::move(creating);
  if (run.ended() || !library_ || shutDown_) co_return;
  auto removing = guarded(QStringLiteral("phone.library.roster"), library_->removePullPhone(std::move(phoneId)));
  co_await std::move(removing);
}

// Data of phones is dropped only when the paired records could be read,
// and never in a run whose secrets live in memory: the records this run
// sees are not the ones the next start will read.
QCoro::Task<void> LanPhoneLink::recoverPhoneJobs() {
  if (shutDown_) co_return;
  const auto run = liveness_.run();
  auto loading = load();
  const bool loaded = co_await std::move(loading);
  if (run.ended() || !loaded || !recordsKnown_ || setup_.secrets->memoryOnly() || shutDown_) co_return;
  auto places = forgetUnpairedProgress();
  co_await std::move(places);
  if (run.ended() || shutDown_) co_return;
  auto forgetting = forgetUnpairedPhones();
  co_await std::move(forgetting);
}

QCoro::Task<void> LanPhoneLink::forgetProgress(QString phoneId) {
  if (!setup_.progress || shutDown_) co_return;
  const auto run = liveness_.run();
  auto creating = createProgress();
  co_await std::move(creating);
  if (run.ended() || !progress_ || shutDown_) co_return;
  auto forgetting = guarded(QStringLiteral("phone.progress.forget"), progress_->forgetPhone(std::move(phoneId)));
  co_await std::move(forgetting);
}

QCoro::Task<void> LanPhoneLink::forgetUnpairedProgress() {
  if (!setup_.progress || shutDown_) co_return;
  const auto run = liveness_.run();
  auto creating = createProgress();
  co_await std::move(creating);
  if (run.ended() || !progress_ || shutDown_) co_return;
  // Read after the await, so a phone paired while the service was being made is kept.
  const QSet<QString> kept = keptPhoneIds();
  auto forgetting = guarded(QStringLiteral("phone.progress.forget"),
                            progress_->forgetPhonesExcept(std::set<QString>(kept.begin(), kept.end())));
  co_await std::move(forgetting);
}

// Forgetting removes the phone from the roster; an undone pairing does too,
// unless that phone is the one paired again; a phone ending the pairing
// itself keeps its place in it.
void LanPhoneLink::pullPhoneRemoved(const PhoneRemoved& removed) {
  const bool paired = controller_->active() && controller_->active()->phoneId == removed.record.phoneId;
  if (removed.cause == UnpairCause::forget || (removed.cause == UnpairCause::undo && !paired)) {
    detach(removePullPhone(removed.record.phoneId));
  }
}

// ---- forgetting the data of phones that are no longer paired

QSet<QString> LanPhoneLink::keptPhoneIds() const {
  // The phones whose data must stay: the paired one, and the one just replaced, whose pairing can
  // still be restored by an undo.
  QSet<QString> keep;
  if (controller_->active()) keep.insert(controller_->active()->phoneId);
  if (deferredForget_) keep.insert(*deferredForget_);
  return keep;
}

QCoro::Task<void> LanPhoneLink::forgetJobs(QString phoneId) {
  if (shutDown_) co_return;
  auto starting = startedJobs();
  const std::shared_ptr<PhoneJobsService> jobs = co_await std::move(starting);
  if (!jobs) co_return;
  auto forgetting = guarded(QStringLiteral("phone.jobs.forget"), jobs->forgetPhone(std::move(phoneId)));
  co_await std::move(forgetting);
}

QCoro::Task<void> LanPhoneLink::forgetUnpairedPhones() {
  auto starting = startedJobs();
  const std::shared_ptr<PhoneJobsService> jobs = co_await std::move(starting);
  if (!jobs) co_return;
  // Taken once the job side has started. Phones are then forgotten one after the other, and a
  // failure is logged without stopping the rest.
  const QSet<QString> keep = keptPhoneIds();
  for (const QString& phoneId : jobs->phonesWithLiveJobs()) {
    if (keep.contains(phoneId)) continue;
    auto forgetting = guarded(QStringLiteral("phone.jobs.forget"), jobs->forgetPhone(phoneId));
    co_await std::move(forgetting);
  }
}

void LanPhoneLink::forgetRemoved(const QString& phoneId) {
  detach(forgetJobs(phoneId));
  detach(forgetProgress(phoneId));
}

void LanPhoneLink::settleDeferredForget(const std::optional<QString>& phoneId) {
  // The member is emptied before anything is forgotten, so one replaced phone is settled once. If
  // it is the phone now paired, as after an undo, its data stays.
  const std::optional<QString> deferred = std::exchange(deferredForget_, std::nullopt);
  if (deferred && deferred != phoneId) forgetRemoved(*deferred);
}

// A phone replaced by another keeps its jobs through the undo window.
void LanPhoneLink::onActivated(const PhoneActivated& activated) {
  // An earlier replacement is settled first, since there is room for one deferred phone. When A is
  // replaced by B and then B by C, the activation of C forgets A, and B becomes the deferred one.
  settleDeferredForget(activated.record.phoneId);
  if (activated.previous && activated.previous->phoneId != activated.record.phoneId) {
    deferredForget_ = activated.previous->phoneId;
  }
}

void LanPhoneLink::onRemoved(const PhoneRemoved& removed) {
  const std::optional<QString> paired =
      controller_->active() ? std::optional<QString>(controller_->active()->phoneId) : std::nullopt;
  settleDeferredForget(paired);
  // A phone that is still the paired one keeps its data, as when an older record of the same phone
  // is removed.
  if (removed.record.phoneId != paired) forgetRemoved(removed.record.phoneId);
  pullPhoneRemoved(removed);
}


// ---- listening

bool LanPhoneLink::forgetWindowOpen() const {
  const auto last = controller_->lastForgetAtMs();
  if (!last) return false;
  const qint64 since = clock_->nowMs() - *last;
  // A slightly negative age, from a clock that was set back, still counts as inside the window.
  // The lower bound is inclusive and the upper one is not: at exactly kForgetWindowMs the window
  // is over.
  return since >= -kFutureSlackMs && since < kForgetWindowMs;
}

bool LanPhoneLink::shouldListen() const {
  return viewOpen_ || controller_->windowOpen() || controller_->active() || controller_->pending() || forgetWindowOpen();
}

QCoro::Task<void> LanPhoneLink::reconcile() {
  // A call while a decision waits for its turn joins that decision.
  if (queuedReconcile_) {
    auto joined = queuedReconcile_->wait();
    co_await std::move(joined);
    co_return;
  }
  // The turn is given up as soon as the decision ends, not when the last
  // awaiting frame goes. A step may begin at once when the chain is idle, so
  // it is marked as queued by number, before it is made.
  const quint64 number = ++reconcileNumber_;
  // Say the number is 7. If the chain is idle, the step runs inside the constructor below and sets
  // this back to 0, so the step is not stored as queued. If it has to wait, 7 is still here
  // afterwards, the step is stored, and it clears both fields when its turn comes.
  queuedNumber_ = number;
  async::SharedTask<bool> step([](LanPhoneLink* self, async::Liveness::Run run, quint64 number,
                                  std::shared_ptr<async::SerialChain::Turn> turn) -> QCoro::Task<bool> {
    auto waited = turn->wait();
    co_await std::move(waited);
    if (run.ended()) co_return false;
    if (self->queuedNumber_ == number) {
      // Begun: later calls queue a new decision.
      self->queuedNumber_ = 0;
      self->queuedReconcile_.reset();
    }
    {
      auto deciding = self->runReconcile();
      co_await std::move(deciding);
    }
    turn.reset();
    co_return true;
  }(this, liveness_.run(), number, std::shared_ptr<async::SerialChain::Turn>(reconciles_.take())));
  if (queuedNumber_ == number) queuedReconcile_ = step;
  auto waiting = step.wait();
  co_await std::move(waiting);
}

// The decision is taken here, at the step's turn. Failures end in the log, so callers waiting for
// reconcile() are not handed an exception from listening.
QCoro::Task<void> LanPhoneLink::runReconcile() {
  if (shutDown_) co_return;
  try {
    if (shouldListen()) {
      auto listening = ensureListening();
      co_await std::move(listening);
    } else {
      auto stopping = stopListening();
      co_await std::move(stopping);
    }
  } catch (...) {
    logPhoneLinkFailure(QStringLiteral("phone.listen"), std::current_exception());
  }
}

QCoro::Task<void> LanPhoneLink::ensureListening() {
  if (port_) co_return;
  const auto run = liveness_.run();
  // Phones learn the features of every service whose creation succeeded.
  beginJobs();
  auto creating = async::runSteps(
      run,
      {[this]() -> QCoro::Task<void> {
         // The result is dropped on purpose, here and in the next two steps: a service that could
         // not be made does not keep the server from listening.
         auto jobs = createJobs();
         co_await std::move(jobs);
       },
       [this]() -> QCoro::Task<void> {
         if (!setup_.library) co_return;
         auto library = createLibrary();
         co_await std::move(library);
       },
       [this]() -> QCoro::Task<void> {
         if (!setup_.progress) co_return;
         auto progress = createProgress();
         co_await std::move(progress);
       }},
      [this] { return shutDown_; });
  if (!co_await std::move(creating)) co_return;
  try {
    // The identity is loaded once and kept, so listening again after a stop reuses it and the
    // pairings are not dropped a second time.
    if (!identity_) {
      auto loading = identityStore_.loadOrCreate();
      IdentityLoad loaded = co_await std::move(loading);
      if (run.ended() || shutDown_) co_return;
      if (loaded.created) {
        // Phones pinned the old identity's key: every pairing is void.
        auto dropping = dropOldIdentityPhones();
        co_await std::move(dropping);
        if (run.ended() || shutDown_) co_return;
      }
      identity_ = loaded.identity;
      controller_->bindIdentity(sync::DesktopDescriptor::ofThisDesktop(identity_->id(), setup_.desktopName),
                                identity_->fingerprint());
      // Asked again because dropping the old pairings may have removed the one reason to listen.
      if (!shouldListen()) {
        publishState();
        co_return;
      }
    }
    auto binding = server_->start(identity_->securityContext());
    const int port = co_await std::move(binding);
    if (run.ended()) co_return;
    // Set before the hosts are refreshed: advertising and announcing both require a port.
    port_ = port;
    serverError_ = false;
    stopBindRetry();
    // Forced, because hosts_ survives a stop. An unchanged list would otherwise not be advertised
    // again after the server was rebound.
    auto refreshing = refreshHosts(true);
    co_await std::move(refreshing);
    if (run.ended()) co_return;
    // Restarted with the server, so the time spent not listening is not taken for a sleep of the
    // computer.
    lastTick_ = clock_->nowMs();
    tickTimer_->start(milliseconds(kTickMs), [this] { tick(); });
  } catch (...) {
    if (run.ended()) co_return;
    // Reached by a failed identity load as well as by a failed bind. The log test must come before
    // scheduleBindRetry(), which raises bindAttempts_.
    serverError_ = true;
    // One entry per run of retries.
    if (bindAttempts_ == 0) logPhoneLinkFailure(QStringLiteral("phone.listen"), std::current_exception());
    scheduleBindRetry();
  }
  publishState();
}

QCoro::Task<void> LanPhoneLink::dropOldIdentityPhones() {
  const auto run = liveness_.run();
  controller_->dropAllRecords();
  auto dropping = async::runSteps(run, {[this]() -> QCoro::Task<void> {
                                          // The steps run in this order so that the controller's
                                          // own saves are flushed before the store is cleared.
                                          auto flushing = controller_->flush();
                                          co_await std::move(flushing);
                                        },
                                        [this]() -> QCoro::Task<void> {
                                          auto clearing = guarded(QStringLiteral("phone.records.save"), store_.clearAll());
                                          co_await std::move(clearing);
                                        },
                                        [this]() -> QCoro::Task<void> {
                                          auto forgetting = guarded(QStringLiteral("phone.records.save"),
                                                                    store_.clearLastForgetAtMs());
                                          co_await std::move(forgetting);
                                        }});
  if (!co_await std::move(dropping)) co_return;
  // An identity made in memory replaces none that phones pinned.
  if (setup_.secrets->memoryOnly()) co_return;
  // Detached, since both wait for services to be ready and listening should not be held up by
  // that. The dropped phones are no longer active, so their data is not kept on that account.
  detach(forgetUnpairedPhones());
  detach(forgetUnpairedProgress());
}

void LanPhoneLink::scheduleBindRetry() {
  // No retry runs while the pairing view is open or opening. Closing the view calls reconcile(),
  // and if that attempt fails, the retries start from there.
  if (shutDown_ || bindRetryTimer_->isActive() || port_ || !shouldListen() || viewOpen_ || starting_) return;
  static constexpr qint64 kDelays[] = {5'000, 15'000, 60'000};
  // The first retry comes after 5 s, the second after 15 s, and the third and later ones after 60
  // s each. A successful bind or a stop returns the count to 0.
  const qint64 delay = kDelays[std::min(bindAttempts_, 2)];
  ++bindAttempts_;
  bindRetryTimer_->start(milliseconds(delay), [this] {
    // Checked again when the timer fires, because the view may have been opened since it was set.
    if (shutDown_ || viewOpen_ || starting_) return;
    detach(reconcile());
  });
}

void LanPhoneLink::stopBindRetry() {
  bindRetryTimer_->stop();
  bindAttempts_ = 0;
}

QCoro::Task<void> LanPhoneLink::stopListening() {
  // The timers are stopped before the port is looked at: a pending bind retry exists exactly when
  // there is no port.
  tickTimer_->stop();
  stopBindRetry();
  announceTimer_->stop();
  if (!port_) co_return;
  // Cleared before the server has stopped, so the published state and the announcements treat the
  // link as closed at once. A later decision to listen waits behind this one in the chain and
  // binds after the stop is done.
  port_.reset();
  stopAdvertising();
  publishState();
  auto stopping = server_->stop();
  co_await std::move(stopping);
}

void LanPhoneLink::tick() {
  if (shutDown_) return;
  // The forget window runs out by time alone, without an event, so this check is what notices it.
  // The timer is not set again here; ensureListening() restarts it with the next bind.
  if (!shouldListen()) {
    detach(reconcile());
    return;
  }
  const qint64 now = clock_->nowMs();
  // A long gap means the computer slept: offer the addresses afresh.
  const bool gap = lastTick_ && now - *lastTick_ > kGapMs;
  lastTick_ = now;
  // After a gap the refresh is forced, which advertises and announces again even if the addresses
  // are the same.
  detach(refreshHosts(gap));
  tickTimer_->start(milliseconds(kTickMs), [this] { tick(); });
}

QCoro::Task<void> LanPhoneLink::refreshHosts(bool force) {
  const auto run = liveness_.run();
  QStringList hosts;
  try {
    auto listing = setup_.pairingHosts ? setup_.pairingHosts() : []() -> QCoro::Task<QStringList> { co_return {}; }();
    hosts = co_await std::move(listing);
  } catch (...) {
    // The refresh goes on with an empty list, so advertising stops and an open pairing window
    // shows noNetwork until a later tick finds addresses.
    logPhoneLinkFailure(QStringLiteral("phone.hosts"), std::current_exception());
  }
  if (run.ended() || shutDown_) co_return;
  // The dual-stack any-address serves IPv6 too; only an IPv4 socket cannot.
  const auto bound = server_->boundAddress();
  // The colon tells the families apart: the text of an IPv6 address contains one, that of an IPv4
  // address does not. Without a bound address the IPv6 hosts are left out too.
  if (!bound || bound->protocol() == QAbstractSocket::IPv4Protocol) {
    hosts.removeIf([](const QString& host) { return host.contains(u':'); });
  }
  // The order counts: the same addresses in another order are a change, since the first one is
  // published as the host.
  const bool changed = hosts.join(u',') != hosts_.join(u',');
  const bool first = !hostsRefreshed_;
  hostsRefreshed_ = true;
  hosts_ = hosts;
  // hosts_ is stored even when there is no port; advertising waits for one.
  if (port_ && (changed || force)) {
    if (hosts_.isEmpty()) {
      stopAdvertising();
    } else {
      advertise();
    }
  }
  if (changed || force) announceBurst();
  // The first list is not reported, as there is no earlier one that it could differ from. An
  // exception from the callback is swallowed so that the state is still published below.
  if (changed && !first && setup_.hostsChanged) {
    try {
      setup_.hostsChanged(hosts_);
    } catch (...) {
      diagnostics::ignoreFailure("phone.hostsChanged");
    }
  }
  if (changed) publishState();
}

// ---- discovery

void LanPhoneLink::advertise() {
  if (!setup_.advertiser || shutDown_ || !identity_ || !port_) return;
  detach(guarded(QStringLiteral("phone.bonjour"),
                 setup_.advertiser->advertise(bonjourInstanceName(setup_.desktopName), *port_,
                                              bonjourTxt(identity_->id(), identity_->fingerprint(), hosts_))));
}

void LanPhoneLink::stopAdvertising() {
  if (!setup_.advertiser) return;
  detach(guarded(QStringLiteral("phone.bonjour"), setup_.advertiser->stop()));
}

bool LanPhoneLink::announceWanted() const {
  // Announcements need a paired phone and at least one IPv4 address, besides a running server.
  // announce() repeats this test before it reads identity_ and port_.
  return setup_.announcer && !shutDown_ && port_ && identity_ && controller_->active() && !ipv4Only(hosts_).isEmpty();
}

void LanPhoneLink::announceNow() { announceBurst(); }

void LanPhoneLink::announceBurst() {
  announceTimer_->stop();
  announceStep_ = 0;
  announceFailureReported_ = false;
  scheduleAnnounce();
}

void LanPhoneLink::scheduleAnnounce() {
  if (!announceWanted()) return;
  static constexpr qint64 kOffsets[] = {0, 2'000, 5'000, 10'000, 20'000};
  // The offsets count from the start of the burst, so each delay is the difference to the one
  // before: 0, 2, 3, 5 and 10 s. Announcements go out at 0, 2, 5, 10 and 20 s, then every 30 s, at
  // 50, 80 and so on.
  const qint64 delay = announceStep_ < 5 ? kOffsets[announceStep_] - (announceStep_ > 0 ? kOffsets[announceStep_ - 1] : 0)
                                         : 30'000;
  announceTimer_->start(milliseconds(delay), [this] {
    // The step stays at 5, which selects the steady 30 s interval. The timer is set again after
    // each announcement until announceWanted() turns false; syncAnnounce() or a new burst takes it
    // up again.
    if (announceStep_ < 5) ++announceStep_;
    detach(announce());
    scheduleAnnounce();
  });
}

QCoro::Task<void> LanPhoneLink::announce() {
  if (!announceWanted()) co_return;
  const auto run = liveness_.run();
  sync::AnnouncePacket packet;
  packet.id = identity_->id();
  packet.fp = identity_->fingerprint().txtPrefix();
  packet.p = *port_;
  const QStringList v4 = ipv4Only(hosts_);
  // The packet lists at most four addresses, while send() is given all of them. With six IPv4
  // addresses the packet carries the first four.
  packet.ips = v4.mid(0, 4);
  try {
    auto sending = setup_.announcer->send(packet, v4);
    co_await std::move(sending);
  } catch (...) {
    // One log entry per burst: announceBurst() clears the flag, and repeated failures in between
    // stay silent.
    if (!run.ended() && !announceFailureReported_) {
      announceFailureReported_ = true;
      logPhoneLinkFailure(QStringLiteral("phone.announce"), std::current_exception());
    }
  }
}

// Called after each controller change. A timer that is already running is left alone, so ordinary
// changes do not start the quick sequence over.
void LanPhoneLink::syncAnnounce() {
  if (!announceWanted()) {
    announceTimer_->stop();
  } else if (!announceTimer_->isActive()) {
    announceBurst();
  }
}

// ---- the controller

void LanPhoneLink::onControllerChanged() {
  const bool open = controller_->windowOpen();
  if (lastWindowOpen_ && !open) viewOpen_ = false;  // the window closed by itself
  lastWindowOpen_ = open;
  publishState();
  if (!restoring_) detach(reconcile());
  syncAnnounce();
  // Once the undo time is gone the replaced phone cannot come back, so its data is now forgotten,
  // unless that phone is the one paired.
  if (deferredForget_ && !controller_->undoDeadlineMs()) {
    settleDeferredForget(controller_->active() ? std::optional<QString>(controller_->active()->phoneId) : std::nullopt);
  }
}

void LanPhoneLink::onControllerEvent(const PairingEvent& event) {
  if (streamsClosed()) return;
  if (const auto* activated = std::get_if<PhoneActivated>(&event)) {
    // Without an undo period the time given is the present, so the event offers nothing to undo.
    const qint64 until = controller_->undoDeadlineMs().value_or(clock_->nowMs());
    emitEvent(PhonePaired{activated->record.name, activated->record.phoneId, QDateTime::fromMSecsSinceEpoch(until)});
    onActivated(*activated);
    return;
  }
  // std::get throws for any other alternative, so a new kind of PairingEvent needs its own branch
  // above.
  const auto& removed = std::get<PhoneRemoved>(event);
  std::optional<PairedPhoneSummary> now;
  if (controller_->active()) now = PairedPhoneSummary::of(*controller_->active());
  emitEvent(PhoneUnpaired{removed.record.name, removed.record.phoneId, removed.cause, now});
  onRemoved(removed);
}

// ---- the published state

std::optional<QString> LanPhoneLink::linkFor(const QString& token) const {
  if (!identity_ || !port_) return std::nullopt;
  sync::PairingLink link{1, setup_.desktopName, identity_->id(), hosts_, *port_, identity_->fingerprint(), token};
  return link.toUriString();
}

// Builds the whole state anew from the members and changes nothing. Whoever changes a member read
// here must call publishState() afterwards for the change to be seen.
PhoneLinkState LanPhoneLink::build() const {
  PhoneLinkState state;
  state.ready = ready_;
  state.jobs = jobViews_;
  state.uploadedBookIds = uploadedBookIds_;
  if (library_) {
    state.libraryAvailable = true;
    state.refusedBookIds = library_->refusedBookIds();
    state.pullPhones = library_->pullPhones();
  }
  if (controller_->active()) state.paired = PairedPhoneSummary::of(*controller_->active());
  // The order of the branches decides: an opening under way hides an earlier server error, and a
  // server error hides the window's stage. If none applies, the view keeps its default.
  if (starting_) {
    state.view = PairingView::starting;
  } else if (viewOpen_ && serverError_) {
    state.view = PairingView::serverError;
  } else if (controller_->windowOpen() && controller_->viewShown()) {
    switch (controller_->stage()) {
      case WindowStage::comparing: state.view = PairingView::comparing; break;
      case WindowStage::finishing: state.view = PairingView::finishing; break;
      default: {
        const auto token = controller_->currentToken();
        // A code is shown only if a link can be made from it, so addresses, identity, port and
        // token are all required. In the comparing and finishing stages a lost network does not
        // change the view.
        if (hosts_.isEmpty() || !identity_ || !port_ || !token) {
          state.view = PairingView::noNetwork;
        } else {
          state.view = PairingView::showingCode;
          state.pairingLink = linkFor(*token);
        }
      }
    }
  }
  if (!hosts_.isEmpty()) state.host = hosts_.first();
  state.port = port_;
  if (controller_->pending()) state.pendingName = controller_->pending()->name;
  if (const auto compare = controller_->compare()) {
    state.compareName = compare->phoneName;
    state.compareDigits = compare->digits;
    state.compareDeadline = QDateTime::fromMSecsSinceEpoch(compare->expiresAtMs);
  }
  state.canExtendCompare = controller_->canExtendCompare();
  state.compareStops = controller_->compareStops();
  state.notice = controller_->notice();
  state.pairingsEndAtClose = setup_.secrets && setup_.secrets->memoryOnly();
  if (const auto until = controller_->undoDeadlineMs()) state.undoUntil = QDateTime::fromMSecsSinceEpoch(*until);
  return state;
}

void LanPhoneLink::publishState() { publish(build()); }

// ---- the end

QCoro::Task<void> LanPhoneLink::shutdown() {
  if (shutDown_) co_return;
  // Set before anything else, so coroutines that resume during the awaits below stop at their
  // shutDown_ checks. A second call returns at once and does not wait for the first.
  shutDown_ = true;
  // Dropped without forgetting: the data of a phone still in its undo time is not deleted on
  // closing.
  deferredForget_.reset();
  jobsRelay_.reset();
  libraryIdsSubscription_.reset();
  viewRuns_.supersede();
  tickTimer_->stop();
  bindRetryTimer_->stop();
  announceTimer_->stop();
  if (setup_.announcer) setup_.announcer->close();
  controller_->closeWindow();
  // The advertiser gets at most 2 s; it may never answer.
  std::optional<async::SharedTask<bool>> advertising;
  if (setup_.advertiser) {
    // Started now and awaited at the very end, so its waiting time overlaps with the other steps.
    // The advertiser is passed as a shared pointer by value, which keeps it alive in the
    // coroutine's frame.
    auto stopAd = [](std::shared_ptr<DnsSdAdvertiser> advertiser) -> QCoro::Task<bool> {
      auto stopping = guarded(QStringLiteral("phone.bonjour"), advertiser->stop());
      co_await std::move(stopping);
      co_return true;
    };
    advertising.emplace(stopAd(setup_.advertiser));
  }
  const auto run = liveness_.run();
  // Waiting status polls answer before the server stops.
  if (jobs_) jobs_->endLongPolls();
  // The order matters: the server stops first, so the services are not disposed of while it still
  // takes requests. The library and the jobs follow, and the controller writes its records last.
  auto stepping = async::runSteps(run, {[this]() -> QCoro::Task<void> {
                                          auto stopping = server_->stop();
                                          co_await std::move(stopping);
                                        },
                                        [this]() -> QCoro::Task<void> {
                                          port_.reset();
                                          libraryFollow_.reset();
                                          if (library_) library_->dispose();
                                          // The engine run gets 2 s at most; then the engine writes what is left.
                                          if (!jobsRun_ || jobsRun_->isReady()) co_return;
                                          auto running = gateOpenedWithin(jobsRun_->gate(), clock_, kShutdownWait);
                                          co_await std::move(running);
                                        },
                                        [this]() -> QCoro::Task<void> {
                                          if (!jobs_) co_return;
                                          auto disposing = guarded(QStringLiteral("phone.jobs.flush"), jobs_->dispose());
                                          co_await std::move(disposing);
                                        },
                                        [this]() -> QCoro::Task<void> {
                                          auto flushing = controller_->flush();
                                          co_await std::move(flushing);
                                        }});
  if (!co_await std::move(stepping)) co_return;
  // Follows the flush in the last step, so the records are written before the controller is
  // disposed of.
  controller_->dispose();
  if (advertising && !advertising->isReady()) {
    auto stopped = gateOpenedWithin(advertising->gate(), clock_, kShutdownWait);
    co_await std::move(stopped);
  }
}

// The variant without waiting, used by the destructor. After a shutdown() only the streams are
// left to close. Otherwise it does the same work in one go, and the job flush and the advertiser's
// stop are detached instead of awaited.
void LanPhoneLink::dispose() {
  if (!shutDown_) {
    shutDown_ = true;
    deferredForget_.reset();
    jobsRelay_.reset();
    libraryIdsSubscription_.reset();
    viewRuns_.supersede();
    tickTimer_->stop();
    bindRetryTimer_->stop();
    announceTimer_->stop();
    if (setup_.announcer) setup_.announcer->close();
    if (jobs_) jobs_->endLongPolls();
    if (jobs_) detach(guarded(QStringLiteral("phone.jobs.flush"), jobs_->dispose()));
    libraryFollow_.reset();
    if (library_) library_->dispose();
    controller_->dispose();
    stopAdvertising();
    // Skipped when the destructor has already ended the liveness.
    if (!liveness_.ended()) detach(server_->stop());
  }
  closeStreams();
}

}  // namespace vn::phonelink
