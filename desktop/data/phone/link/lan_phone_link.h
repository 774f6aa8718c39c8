// The real phone link: it owns the pairing controller, the phone API, the
// LAN server and the desktop identity; listens while pairing is open, a
// phone is paired or pending, or a phone was forgotten in the last 30 days;
// retries a failed bind; keeps the offered addresses fresh; announces the
// desktop to a paired phone; and publishes what the screens show.
#pragma once

#include "desktop/data/phone/link/device_secret_store.h"
#include "desktop/data/phone/link/discovery.h"
#include "desktop/data/phone/link/identity_store.h"
#include "desktop/data/phone/link/lan_server.h"
#include "desktop/data/phone/link/link_services.h"
#include "desktop/data/phone/link/paired_phone_store.h"
#include "desktop/data/phone/link/pairing_controller.h"
#include "desktop/data/phone/link/phone_api.h"
#include "desktop/data/phone/link/phone_jobs_service.h"
#include "desktop/data/phone/link/phone_link.h"
#include "shared/core/util/async/liveness.h"
#include "shared/core/util/async/shared_task.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vn::phonelink {

struct LanPhoneLinkSetup {
  std::shared_ptr<DeviceSecretStore> secrets;
  // Builds the server once, around the link's request handler.
  std::function<std::unique_ptr<LanServer>(ApiHandler)> serverFactory;
  std::function<QCoro::Task<QStringList>()> pairingHosts = currentPairingHosts;
  std::shared_ptr<UdpAnnouncer> announcer;        // none: no announcements
  std::shared_ptr<DnsSdAdvertiser> advertiser;    // none: no DNS-SD record
  std::function<void(QStringList)> hostsChanged;  // after the first refresh
  QString desktopName;
  // The phone job side; without `create` the link serves pairing only.
  PhoneJobsSetup jobs;
  // The library pull and the place exchange; none: not offered.
  LibraryPullSetup library;
  PlaceExchangeSetup progress;
  // The content routes over the services attached now (called each time one
  // is attached or detached); none: no content route exists.
  std::function<std::shared_ptr<const ContentRoutes>(PairingController&, std::shared_ptr<PhoneJobsService>,
                                                     std::shared_ptr<LibraryPullService>,
                                                     std::shared_ptr<PlaceExchangeService>)>
      contentRoutes;
  // Whether this desktop can transcribe (the job features are offered).
  bool canTranscribe = true;
  std::shared_ptr<clock::Clock> clock;
  // Runs before the stored pairing is restored into the controller, as part
  // of that step: a failure there fails the start as a failed restore does,
  // so a test can show the start failing and the next one trying again.
  std::function<QCoro::Task<void>()> beforeRestore;
};

class LanPhoneLink : public PhoneLink {
  Q_OBJECT
 public:
  static constexpr qint64 kTickMs = 15'000;
  static constexpr qint64 kGapMs = 45'000;
  static constexpr qint64 kForgetWindowMs = 2'592'000'000;
  static constexpr qint64 kFutureSlackMs = 86'400'000;
  // What shutdown waits at most for the engine run and for the DNS-SD stop.
  static constexpr std::chrono::milliseconds kShutdownWait{2'000};

  explicit LanPhoneLink(LanPhoneLinkSetup setup);
  ~LanPhoneLink() override;

  QCoro::Task<void> start() override;
  QCoro::Task<void> openPairingView() override;
  void closePairingView() override;
  void leavePairingView() override;
  void newQrCode() override { controller_->newQrCode(); }
  std::optional<QString> renewLink() override;
  QCoro::Task<void> confirmCodes() override;
  void rejectCodes() override { controller_->rejectSas(); }
  void extendCompare() override { controller_->extendSasLocally(); }
  void dismissNotice() override { controller_->clearNotice(); }
  QCoro::Task<bool> undoPairing() override { return controller_->undoActivation(); }
  QCoro::Task<void> forgetPhone() override { return controller_->forget(); }
  QCoro::Task<void> cancelPhoneJob(QString jobId) override;
  QCoro::Task<void> recoverPhoneJobs() override;
  QCoro::Task<void> removePullPhone(QString phoneId) override;
  void touch() override { controller_->touch(); }
  QCoro::Task<void> shutdown() override;
  void dispose() override;
  // Restarts the announcements (the firewall let them through).
  void announceNow();

  PairingController& controller() { return *controller_; }
  // The started job side, or none (no setup, creation or start failed, or
  // shut down).
  QCoro::Task<std::shared_ptr<PhoneJobsService>> startedJobs();
  bool listening() const { return port_.has_value(); }

 private:
  QCoro::Task<bool> load();
  QCoro::Task<bool> runLoad();
  QCoro::Task<void> runStart();
  bool shouldListen() const;
  bool forgetWindowOpen() const;
  QCoro::Task<void> reconcile();
  QCoro::Task<void> runReconcile();
  QCoro::Task<void> ensureListening();
  QCoro::Task<void> stopListening();
  QCoro::Task<void> dropOldIdentityPhones();
  void scheduleBindRetry();
  void stopBindRetry();
  void tick();
  QCoro::Task<void> refreshHosts(bool force);
  void advertise();
  void stopAdvertising();
  bool announceWanted() const;
  void announceBurst();
  void scheduleAnnounce();
  QCoro::Task<void> announce();
  void syncAnnounce();
  void onControllerChanged();
  void onControllerEvent(const PairingEvent& event);
  void endPairingView(bool leaving);
  void publishState();
  PhoneLinkState build() const;
  std::optional<QString> linkFor(const QString& token) const;
  void detach(QCoro::Task<void> task);
  QCoro::Task<bool> createJobs();
  // A new phone API over what is attached now.
  void rebuildApi();
  QCoro::Task<bool> runJobs();
  void beginJobs();
  // The job side is attached: it follows the library's books from here on.
  void followLibrary(const std::shared_ptr<PhoneJobsService>& jobs);
  void libraryChanged(const QStringList& ids);
  // A phone's jobs (and places) go, unless it is paired again meanwhile.
  void onActivated(const PhoneActivated& activated);
  void onRemoved(const PhoneRemoved& removed);
  void settleDeferredForget(const std::optional<QString>& phoneId);
  void forgetRemoved(const QString& phoneId);
  QCoro::Task<void> forgetJobs(QString phoneId);
  QCoro::Task<void> forgetUnpairedPhones();
  // The library pull and the place exchange: each made once.
  QCoro::Task<bool> createLibrary();
  QCoro::Task<bool> createProgress();
  QCoro::Task<void> forgetProgress(QString phoneId);
  QCoro::Task<void> forgetUnpairedProgress();
  void pullPhoneRemoved(const PhoneRemoved& removed);
  QSet<QString> keptPhoneIds() const;

  LanPhoneLinkSetup setup_;
  std::shared_ptr<clock::Clock> clock_;
  PairedPhoneStore store_;
  IdentityStore identityStore_;
  std::unique_ptr<PairingController> controller_;
  std::shared_ptr<PhoneApi> api_;
  std::unique_ptr<LanServer> server_;

  bool ready_ = false;
  bool recordsKnown_ = true;
  bool restoring_ = false;
  bool viewOpen_ = false;
  bool starting_ = false;
  bool serverError_ = false;
  // The opening of the pairing view: opening it again, closing it or the
  // link ending replaces the one under way.
  async::Liveness viewRuns_;
  bool lastWindowOpen_ = false;
  std::optional<DesktopIdentity> identity_;
  std::optional<int> port_;
  QStringList hosts_;
  bool hostsRefreshed_ = false;
  std::optional<qint64> lastTick_;
  int bindAttempts_ = 0;
  std::optional<async::SharedTask<bool>> loading_;
  std::shared_ptr<PhoneJobsService> jobs_;
  std::shared_ptr<void> jobsRelay_;
  std::shared_ptr<void> libraryIdsSubscription_;
  std::optional<QSet<QString>> initialLibraryIds_;
  std::optional<QSet<QString>> lastLibraryIds_;
  std::optional<QString> deferredForget_;
  std::shared_ptr<LibraryPullService> library_;
  std::shared_ptr<void> libraryFollow_;
  std::optional<async::SharedTask<bool>> libraryCreation_;
  std::shared_ptr<PlaceExchangeService> progress_;
  std::optional<async::SharedTask<bool>> progressCreation_;
  std::vector<PhoneJobView> jobViews_;
  QSet<QString> uploadedBookIds_;
  std::optional<async::SharedTask<bool>> jobsCreation_;
  std::optional<async::SharedTask<bool>> jobsRun_;
  async::SerialChain reconciles_;
  std::optional<async::SharedTask<bool>> queuedReconcile_;
  quint64 reconcileNumber_ = 0;
  quint64 queuedNumber_ = 0;
  int announceStep_ = 0;
  bool announceFailureReported_ = false;
  bool shutDown_ = false;

  std::unique_ptr<clock::ClockTimer> tickTimer_;
  std::unique_ptr<clock::ClockTimer> bindRetryTimer_;
  std::unique_ptr<clock::ClockTimer> announceTimer_;
  async::Liveness liveness_;
};

}  // namespace vn::phonelink
