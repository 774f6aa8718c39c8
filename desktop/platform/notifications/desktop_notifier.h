// The desktop notifier: the one sender of system notifications. It sets the
// system's notifications up, shows a toast with or without a tap payload,
// hands back the payloads of tapped toasts, and says why notifications
// cannot be used. Everything runs on the main thread.
#pragma once

#include "desktop/platform/system_settings.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vn::notifications {

class DesktopNotifier : public QObject {
  Q_OBJECT
 public:
  ~DesktopNotifier() override = default;
  // Sets the notifier up when it is not yet ready; true when it is ready.
  virtual QCoro::Task<bool> init() = 0;
  // A toast without payload; true when the system accepted it. Never throws.
  virtual QCoro::Task<bool> show(QString title, QString body) {
    return showWithTarget(std::move(title), std::move(body), std::nullopt);
  }
  // A toast whose tap hands `payload` back through `tapped`. Never throws.
  virtual QCoro::Task<bool> showWithTarget(QString title, QString body, std::optional<QString> payload) = 0;
  // None while ready; otherwise the reason shown to the user.
  virtual std::optional<QString> unavailableReason() const = 0;
  virtual bool isReady() const = 0;

 signals:
  // The payload of a tapped toast; toasts without a payload, or with an empty
  // one, never emit.
  void tapped(const QString& payload);
};

// Shows nothing and answers false, recording what it was asked to show: the
// notifier of demo data and tests.
class NoopNotifier final : public DesktopNotifier {
 public:
  static constexpr char kReason[] = "Notifications are not set up in this build.";

  QCoro::Task<bool> init() override { co_return false; }
  QCoro::Task<bool> show(QString title, QString body) override;
  QCoro::Task<bool> showWithTarget(QString title, QString body, std::optional<QString> payload) override;
  std::optional<QString> unavailableReason() const override { return QString::fromLatin1(kReason); }
  bool isReady() const override { return false; }

  const std::vector<std::pair<QString, QString>>& shown() const { return shown_; }
  const std::vector<std::optional<QString>>& payloads() const { return payloads_; }

 private:
  std::vector<std::pair<QString, QString>> shown_;
  std::vector<std::optional<QString>> payloads_;
};

// The macOS notifier, compiled into every build: reached anywhere else, its
// gateway fails at once with "macOS notifications need macOS", so it is never
// ready and shows nothing ("mac notifier: init" / "mac notifier: show").
class MacNotifier final : public DesktopNotifier {
 public:
  static constexpr char kReason[] = "Notifications are off for Varnolet. Turn them on in System Settings > Notifications.";

  QCoro::Task<bool> init() override;
  QCoro::Task<bool> showWithTarget(QString title, QString body, std::optional<QString> payload) override;
  std::optional<QString> unavailableReason() const override { return reason_; }
  bool isReady() const override { return ready_; }

 private:
  bool ready_ = false;
  std::optional<QString> reason_;
  qint64 nextId_ = 0;
};

// The notifier of `platform`: on `windows` the system's notifications over
// the session bus, with the branding icon beside the running program.
std::shared_ptr<DesktopNotifier> desktopNotifierFor(platform::VnPlatform platform);

// <executable's folder>/data/assets/branding/varnolet_mark.png when that file
// exists, else none.
std::optional<QString> toastIconPath(const QString& executablePath);

// Whether this desktop has a settings program for notifications; without one
// the screens show no button for it.
bool canOpenOsNotificationSettings(platform::VnPlatform platform,
                                   const desktopplatform::ProgramFinder& find = desktopplatform::pathFinder());

// Opens the system's notification settings with a fixed command and no
// shell; any failure is ignored.
void openOsNotificationSettings(platform::VnPlatform platform);

// The one notifier of the process; a NoopNotifier unless the real set
// replaces it.
extern const services::Provider<std::shared_ptr<DesktopNotifier>> desktopNotifierProvider;

}  // namespace vn::notifications
