// The silent and the macOS notifier, the choice by platform, the icon path,
// the system's notification settings and the notifier's provider.
#include "desktop/platform/notifications/desktop_notifier.h"

#include "desktop/platform/notifications/freedesktop_notifier.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/services/inert_defaults.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <stdexcept>

namespace vn::notifications {

// Picks the notifier for a platform and backs the simpler ones. macOS gets MacNotifier, whose
// gateway throws, so it never becomes ready and answers false to toasts; other platforms get the
// D-Bus notifier with the icon found beside the executable. The provider itself starts with
// NoopNotifier, which only records what it is given. The settings functions split by platform in
// the same way.
QCoro::Task<bool> NoopNotifier::show(QString title, QString body) {
  shown_.emplace_back(std::move(title), std::move(body));
  co_return false;
}

QCoro::Task<bool> NoopNotifier::showWithTarget(QString title, QString body, std::optional<QString> payload) {
  shown_.emplace_back(std::move(title), std::move(body));
  // A missing payload is stored too, so `payloads_` has one entry for each call of this method,
  // while `shown_` also holds the toasts that came through `show`.
  payloads_.push_back(std::move(payload));
  co_return false;
}

namespace {

// The macOS notification centre as this build reaches it.
[[noreturn]] void macGateway() { throw std::runtime_error("macOS notifications need macOS"); }

}  // namespace

QCoro::Task<bool> MacNotifier::init() {
  if (ready_) co_return true;
  try {
    macGateway();
  } catch (const std::exception& e) {
    ready_ = false;
    // Since `ready_` stays false, each later init or toast tries the gateway again and logs again.
    reason_ = QString::fromLatin1(kReason);
    diagnostics::AppLog::error(QStringLiteral("mac notifier: init"), e);
  }
  co_return ready_;
}

QCoro::Task<bool> MacNotifier::showWithTarget(QString, QString, std::optional<QString>) {
  // The inherited `show` also ends up here, with no payload. A failed init answers false before an
  // id is taken.
  if (!co_await init()) co_return false;
  ++nextId_;
  try {
    macGateway();
  } catch (const std::exception& e) {
    diagnostics::AppLog::error(QStringLiteral("mac notifier: show"), e);
  }
  co_return false;
}

std::optional<QString> toastIconPath(const QString& executablePath) {
  // An executable at /opt/app/run gives /opt/app/data/assets/branding/varnolet_mark.png, so for an
  // absolute path the working directory plays no part.
  const QString path = QFileInfo(executablePath).absoluteDir().filePath(QStringLiteral("data/assets/branding/varnolet_mark.png"));
  // A folder of that name also counts as no icon.
  if (!QFileInfo(path).isFile()) return std::nullopt;
  return path;
}

std::shared_ptr<DesktopNotifier> desktopNotifierFor(platform::VnPlatform platform) {
  if (platform == platform::VnPlatform::macos) return std::make_shared<MacNotifier>();
  return std::make_shared<FreedesktopNotifier>(QDBusConnection::sessionBus(),
                                               toastIconPath(QCoreApplication::applicationFilePath()));
}

bool canOpenOsNotificationSettings(platform::VnPlatform platform, const desktopplatform::ProgramFinder& find) {
  if (platform == platform::VnPlatform::macos) return !find(QStringLiteral("open")).isEmpty();
  return desktopplatform::findSettingsProgram(desktopplatform::SettingsPage::notifications, find).has_value();
}

void openOsNotificationSettings(platform::VnPlatform platform) {
  if (platform == platform::VnPlatform::macos) {
    // Looked up again at each call rather than kept from the earlier check; when `open` is not
    // found, nothing is started.
    const QString open = QStandardPaths::findExecutable(QStringLiteral("open"));
    if (!open.isEmpty()) {
      QProcess::startDetached(open, {QStringLiteral("x-apple.systempreferences:com.apple.preference.notifications")});
    }
    return;
  }
  desktopplatform::openSettingsPage(desktopplatform::SettingsPage::notifications);
}

const services::Provider<std::shared_ptr<DesktopNotifier>> desktopNotifierProvider{
    "desktopNotifierProvider",
    [](services::Ref&) -> std::shared_ptr<DesktopNotifier> { return std::make_shared<NoopNotifier>(); }};
VN_INERT_DEFAULT(desktopNotifierProvider)

}  // namespace vn::notifications
