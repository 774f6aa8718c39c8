// Updating the app on the user's word: the check against the update server's
// manifest, the download and its checks, and the hand-off to the installer,
// as one state machine; and the providers it reads.
#pragma once

#include "desktop/features/updates/update_downloader.h"
#include "desktop/features/updates/update_state.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>

namespace vn::updates {

// The update server's host, used for the manifest's address, the rule its
// installer address must meet, and the row's "Couldn't reach" line.
inline constexpr char kDefaultUpdateHost[] = "updates.varnolet.app";
extern const services::Provider<QString> updateHostProvider;

// The running version, as the releases number it.
extern const services::Provider<sync::AppVersion> currentAppVersionProvider;
// One client for the check and the download, made on first use.
extern const services::Provider<std::shared_ptr<UpdateClient>> updateClientProvider;
// The folder installers are downloaded to: "Varnolet" inside the user's own
// private temporary folder (not created here). Throws when that folder is unsafe.
using UpdateFolder = std::function<QString()>;
extern const services::Provider<UpdateFolder> updateDirProvider;

// Starts `file` with `arguments` as a process of its own, its working folder
// being the file's, and completes once it has started; throws when it cannot.
using InstallerLauncher = std::function<QCoro::Task<void>(QString file, QStringList arguments)>;
extern const services::Provider<InstallerLauncher> installerLauncherProvider;

// How the app ends once the installer runs; the real set closes through the
// window close coordinator, the default does nothing.
using AppQuit = std::function<QCoro::Task<void>()>;
extern const services::Provider<AppQuit> appQuitProvider;

// The installer's silent-update switches, in order.
const QStringList& installerArguments();

class UpdateController final : public services::Notifier<UpdateState> {
 public:
  explicit UpdateController(services::Registry& registry) : Notifier(UpdateIdle{}), registry_(registry) {}

  // From idle, up to date or a failure: asks the server and publishes the
  // verdict. In any other state it does nothing.
  QCoro::Task<void> check();
  // From ready: downloads, then launches; from downloaded: launches. Only on
  // Windows, whose installer the releases carry; elsewhere it does nothing.
  QCoro::Task<void> install();
  // While downloading: asks the download to stop.
  void cancel();

  bool cancelRequested() const { return cancelRequested_; }

 private:
  QCoro::Task<UpdateState> fetchVerdict();
  QCoro::Task<void> download(UpdateManifest manifest);
  QCoro::Task<void> launch();
  void progress(const UpdateManifest& manifest, qint64 received, qint64 total);

  services::Registry& registry_;
  bool cancelRequested_ = false;
};

extern const services::NotifierProvider<UpdateController> updateControllerProvider;

}  // namespace vn::updates
