// The root view, its theme choice, the frame reporting to the recovery, and
// the start-up error view.
#include "desktop/shell/varnolet_app.h"

#include "desktop/app/app_providers.h"
#include "desktop/app/frame_scheduler.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/add/host_hand_over.h"
#include "desktop/features/companion/motion_policy.h"
#include "desktop/features/notifications/desktop_notifications.h"
#include "desktop/platform/system_brightness.h"
#include "desktop/shell/app_shell.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "desktop/theme/vn_type.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace vn::shell {

const services::Provider<ShellFactory> appShellFactoryProvider{
    "appShellFactoryProvider", [](services::Ref&) -> ShellFactory {
      return [](services::Registry& registry) -> QWidget* { return new AppShell(registry); };
    }};

VarnoletApp::VarnoletApp(std::unique_ptr<services::Registry> registry, std::optional<dev::CaptureConfig> capture,
                         QWidget* parent)
    : QWidget(parent), registry_(std::move(registry)) {
  setObjectName(QStringLiteral("root-view"));
  services::ProviderScope::attach(this, registry_.get());
  // Watched in this order; watching keeps each alive for the run.
  registry_->watch(notifications::desktopNotificationsProvider, this,
                   [](const std::shared_ptr<notifications::DesktopNotifications>&) {});
  registry_->watch(app::runtimeHooksProvider, this, [](const app::RuntimeService&) {});
  registry_->watch(add::singleInstanceBridgeProvider, this,
                   [](const std::shared_ptr<singleinstance::SingleInstanceBridge>&) {});
  registry_->read(app::frameSchedulerProvider)->setDrivenByView(true);

  // Only the theme choice restyles the window; other settings leave it alone.
  registry_->watch(settings::settingsProvider, this, [this](const settings::AppSettings& s) {
    if (static_cast<int>(s.theme) != themePreference_) applyTheme(static_cast<int>(s.theme));
  });
  applyTheme(static_cast<int>(registry_->read(settings::settingsProvider).theme));
  // Animations stop everywhere below while the system says no.
  desktopcompanion::followMotionPolicy(this, registry_->read(desktopcompanion::motionPolicyProvider));
  // The window's texts are English whatever the system's locale.
  QLocale::setDefault(QLocale(QLocale::English));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  shell_ = registry_->read(appShellFactoryProvider)(*registry_);
  if (capture) {
    frame_ = new dev::CaptureFrame(*capture, *registry_, shell_, this, capture->timing);
    layout->addWidget(frame_);
  } else {
    layout->addWidget(shell_);
  }
  installEventFilter(this);
}

VarnoletApp::~VarnoletApp() {
  // Views go before the services they watch.
  delete layout();
  qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void VarnoletApp::applyTheme(int themePreference) {
  themePreference_ = themePreference;
  const auto preference = static_cast<settings::ThemePreference>(themePreference);
  bool dark = preference == settings::ThemePreference::dark;
  if (preference == settings::ThemePreference::system) {
    // The system's setting is followed only while the choice is "system".
    if (!systemBrightness_.active()) {
      systemBrightness_ = registry_->watch(desktopplatform::systemBrightnessProvider, this,
                                           [this](theme::Brightness) { applyTheme(themePreference_); });
    }
    dark = registry_->read(desktopplatform::systemBrightnessProvider) == theme::Brightness::dark;
  } else {
    systemBrightness_.cancel();
  }
  desktoptheme::installVnTheme(this, desktoptheme::buildVnTheme(dark ? desktoptheme::VnPalette::dark() : desktoptheme::VnPalette::light()));
}

bool VarnoletApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && event->type() == QEvent::Paint && !frameQueued_) {
    // The frame is drawn once this paint has finished.
    frameQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      frameQueued_ = false;
      registry_->read(app::frameSchedulerProvider)->frameDrawn();
    });
  }
  return QWidget::eventFilter(watched, event);
}

StartupErrorView::StartupErrorView(const QString& failure, const QString& logPath, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("startup-error"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(48, 48, 48, 48);
  auto* heading = new QLabel(QStringLiteral("Varnolet could not start"), this);
  heading->setObjectName(QStringLiteral("startup-error-title"));
  QFont font = heading->font();
  font.setPointSizeF(font.pointSizeF() * 1.6);
  font.setBold(true);
  heading->setFont(font);
  auto* text = new QLabel(failure, this);
  text->setObjectName(QStringLiteral("startup-error-text"));
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* where = new QLabel(logPath.isEmpty() ? QStringLiteral("The log could not be opened.")
                                             : QStringLiteral("Details are in the log: ") + logPath,
                           this);
  where->setObjectName(QStringLiteral("startup-error-log"));
  where->setWordWrap(true);
  where->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addStretch(1);
  layout->addWidget(heading);
  layout->addWidget(text);
  layout->addWidget(where);
  layout->addStretch(2);
}

}  // namespace vn::shell
