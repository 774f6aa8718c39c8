// The root view, its theme choice, its frame reports, and the start-up error
// view.
#include "desktop/shell/varnolet_app.h"

#include "desktop/data/settings/app_settings.h"
#include "desktop/features/companion/motion_policy.h"
#include "desktop/services/notifications/desktop_notifications.h"
#include "desktop/platform/system_brightness.h"
#include "desktop/shell/app_shell.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/db/database_environment.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace vn::shell {

// Builds the root widget on top of the registry it owns: the registry is scoped to the widget, the
// start hook runs, the theme is applied, and then the shell is created from its factory. Settings
// changes and system brightness changes both end in applyTheme, which installs a freshly built
// theme on the view. Refused library writes come in through a listener and leave as a toast, while
// paints of the view leave as frameDrawn signals. The start-up error view stands apart and needs
// no registry.
const services::Provider<ShellFactory> appShellFactoryProvider{
    "appShellFactoryProvider", [](services::Ref&) -> ShellFactory {
      return [](services::Registry& registry) -> QWidget* { return new AppShell(registry); };
    }};

VarnoletApp::VarnoletApp(std::unique_ptr<services::Registry> registry, std::optional<dev::CaptureConfig> capture,
                         QWidget* parent, const Start& start)
    : QWidget(parent), registry_(std::move(registry)) {
  setObjectName(QStringLiteral("root-view"));
  services::ProviderScope::attach(this, registry_.get());
  // Runs with the registry already reachable through the view, but before the shell exists:
  // shell() and captureFrame() still return null in here.
  if (start) start(*this);

  // Only the theme choice restyles the window; other settings leave it alone.
  registry_->watch(settings::settingsProvider, this, [this](const settings::AppSettings& s) {
    if (static_cast<int>(s.theme) != themePreference_) applyTheme(static_cast<int>(s.theme));
  });
  // Applied directly rather than left to the watch above, so a theme is installed before the shell
  // is built.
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
  // The view filters its own events, so eventFilter sees a paint before the widget handles it.
  installEventFilter(this);

  // Saves that the library file refuses are told once, as a notice naming
  // the folder; a data folder that cannot be written at all is told at once,
  // before anything tries.
  writeRefusals_ = registry_->read(db::writeRefusalsProvider);
  writeRefusals_->setListener(
      [this](db::WriteRefusal kind, const QString& databasePath) { tellWriteRefusal(kind, databasePath); });
  const QString database = db::defaultDatabasePath(*registry_->read(storage::appPathsProvider));
  const QFileInfo folder(QFileInfo(database).absolutePath());
  const QFileInfo file(database);
  // A path that does not exist yet is passed over: it would not count as writable either, and a
  // first run would be told of a refusal that never happened.
  if ((folder.exists() && !folder.isWritable()) || (file.exists() && !file.isWritable())) {
    // Has to come after setListener, so that this view is there to be told.
    writeRefusals_->report(db::WriteRefusal::readOnly, database);
  }
}

// Every kind except diskFull gets the permissions text, so a new kind with another cause needs its
// own branch.
WriteRefusalNotice writeRefusalNotice(db::WriteRefusal kind, const QString& folder) {
  const QString where = QDir::toNativeSeparators(folder);
  if (kind == db::WriteRefusal::diskFull) {
    return {QStringLiteral("Varnolet can't save to your library"),
            QStringLiteral("The disk that holds ") + where +
                QStringLiteral(" is full. Books still play, but your place and changes are not saved until you free "
                               "some space.")};
  }
  return {QStringLiteral("Varnolet can't save to your library"),
          QStringLiteral("The folder ") + where +
              QStringLiteral(" can't be written to. Books still play, but your place and changes are not saved. "
                             "Check the folder's permissions.")};
}

void VarnoletApp::tellWriteRefusal(db::WriteRefusal kind, const QString& databasePath) {
  // The file name is dropped: for "/data/books/a.db" the notice names "/data/books". The finished
  // notice is captured by value, because the path reference may be gone when the timer fires.
  const WriteRefusalNotice notice = writeRefusalNotice(kind, QFileInfo(databasePath).absolutePath());
  // From the event loop, so a refusal found while the window is built shows
  // on the window once it is there.
  QTimer::singleShot(0, this, [this, notice] {
    kit::VnToastOptions options;
    options.tone = kit::VnToastTone::error;
    options.error = true;
    options.message = notice.message;
    options.duration = std::chrono::seconds(12);
    kit::showVnToast(this, notice.title, options);
  });
}

// Child widgets are deleted by hand because the QWidget base destructor, which would do it
// otherwise, runs after the members, registry_ among them, are already destroyed.
VarnoletApp::~VarnoletApp() {
  // The listener holds a plain pointer to this view, and the shared refusals object can have other
  // owners that outlive it.
  writeRefusals_->setListener({});
  // Views go before the services they watch.
  delete layout();
  // Direct children only: each deletes its own descendants, so a recursive list would hold
  // pointers that are already freed.
  qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void VarnoletApp::applyTheme(int themePreference) {
  // Stored first, since the brightness callback below and the settings watch both rely on the last
  // applied choice.
  themePreference_ = themePreference;
  const auto preference = static_cast<settings::ThemePreference>(themePreference);
  bool dark = preference == settings::ThemePreference::dark;
  if (preference == settings::ThemePreference::system) {
    // The system's setting is followed only while the choice is "system".
    if (!systemBrightness_.active()) {
      // The active() check keeps this to one subscription, also when the callback itself calls
      // back into applyTheme. The callback ignores the brightness it is given; the read below
      // fetches it.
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
  // Paints that arrive before the timer fires share one report: three in a row emit frameDrawn
  // once.
  if (watched == this && event->type() == QEvent::Paint && !frameQueued_) {
    // The frame is drawn once this paint has finished.
    frameQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      // Cleared before the signal, so a paint caused by a slot queues a report of its own.
      frameQueued_ = false;
      emit frameDrawn();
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
  // Relative to the default font: 10 points become 16.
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
  // Spare height is split one to two around the texts: of 300 spare pixels, 100 go above and 200
  // below.
  layout->addStretch(1);
  layout->addWidget(heading);
  layout->addWidget(text);
  layout->addWidget(where);
  layout->addStretch(2);
}

}  // namespace vn::shell
