// The tray over QSystemTrayIcon (a StatusNotifierItem on Linux desktops): the
// icon file beside the executable, its tooltip, a context menu built from
// menu entries, and the icon's clicks as tray events.
#pragma once

#include "desktop/app/tray/tray_platform.h"

#include <QPointer>
#include <QSet>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QMenu;

namespace vn::tray {

// data/assets/tray_icon.ico beside the executable.
QString defaultTrayIconFile();

class TrayManagerPlatform final : public TrayPlatform {
  Q_OBJECT
 public:
  using Availability = std::function<bool()>;
  // `available` says whether the desktop shows tray icons at all.
  explicit TrayManagerPlatform(QString iconFile = defaultTrayIconFile(),
                               Availability available = &QSystemTrayIcon::isSystemTrayAvailable);
  ~TrayManagerPlatform() override;

  // Sets the icon from the file, then the tooltip; false when the desktop has
  // no tray, the file does not load as an image, or the icon is removed.
  QCoro::Task<bool> show(QString tooltip) override;
  void setToolTip(const QString& text) override;
  void popUpMenu(const std::vector<TrayMenuEntry>& entries) override;
  void remove() override;

  QSystemTrayIcon* icon() const { return icon_; }
  QMenu* menu() const { return menu_.get(); }

 private:
  void onActivated(QSystemTrayIcon::ActivationReason reason);
  void onChosen(const QString& key);

  QString iconFile_;
  Availability available_;
  QPointer<QSystemTrayIcon> icon_;
  std::unique_ptr<QMenu> menu_;
  QSet<QString> menuKeys_;
};

}  // namespace vn::tray
