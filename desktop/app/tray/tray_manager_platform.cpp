// QSystemTrayIcon behind the tray interface.
#include "desktop/app/tray/tray_manager_platform.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>

namespace vn::tray {

// Drives a QSystemTrayIcon and turns its activations and the menu's triggered actions into
// TrayEvent signals. The icon object exists from construction, but is shown only after show has
// loaded the image file. popUpMenu replaces the menu together with the set of keys that onChosen
// accepts. After remove the icon pointer is null, and the operations then return without doing
// anything.
QString defaultTrayIconFile() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets/tray_icon.ico"));
}

TrayManagerPlatform::TrayManagerPlatform(QString iconFile, Availability available)
    : iconFile_(std::move(iconFile)), available_(std::move(available)), icon_(new QSystemTrayIcon(this)) {
  connect(icon_, &QSystemTrayIcon::activated, this, &TrayManagerPlatform::onActivated);
}

TrayManagerPlatform::~TrayManagerPlatform() = default;

QCoro::Task<bool> TrayManagerPlatform::show(QString tooltip) {
  if (!icon_ || !available_ || !available_()) co_return false;
  QImageReader reader(iconFile_);
  const QImage image = reader.read();
  if (image.isNull()) co_return false;
  icon_->setIcon(QIcon(QPixmap::fromImage(image)));
  icon_->setToolTip(tooltip);
  icon_->show();
  co_return true;
}

void TrayManagerPlatform::setToolTip(const QString& text) {
  if (icon_) icon_->setToolTip(text);
}

void TrayManagerPlatform::popUpMenu(const std::vector<TrayMenuEntry>& entries) {
  if (!icon_) return;
  menuKeys_.clear();
  auto menu = std::make_unique<QMenu>();
  for (const TrayMenuEntry& entry : entries) {
    if (entry.separator) {
      menu->addSeparator()->setEnabled(false);
      continue;
    }
    menuKeys_.insert(entry.key);
    QAction* action = menu->addAction(entry.label);
    action->setData(entry.key);
    const QString key = entry.key;
    connect(action, &QAction::triggered, this, [this, key] { onChosen(key); });
  }
  // The icon does not own its context menu, menu_ does. Pointing the icon at the new menu first
  // means it never refers to the old one, which the next assignment destroys.
  icon_->setContextMenu(menu.get());
  menu_ = std::move(menu);
  menu_->popup(QCursor::pos());
}

void TrayManagerPlatform::remove() {
  if (!icon_) return;
  // Once disconnected, the icon can send no more clicks while it goes. Deleting it clears the
  // QPointer, so a second remove returns at once.
  disconnect(icon_, nullptr, this, nullptr);
  icon_->hide();
  delete icon_;
}

void TrayManagerPlatform::onActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::Trigger) emit event(TrayEvent::clicked());
  if (reason == QSystemTrayIcon::Context) emit event(TrayEvent::rightClicked());
}

void TrayManagerPlatform::onChosen(const QString& key) {
  if (menuKeys_.contains(key)) emit event(TrayEvent::menuChosen(key));
}

}  // namespace vn::tray
